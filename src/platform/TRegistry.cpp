#include "platform/TRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>
#include <QVariant>

namespace {

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");

struct Value {
    bool isInt = false;
    QString text;
    quint32 number = 0;
    // A line of the file that names this value but cannot be read (a file
    // cut off while it was written, a hand edit gone wrong): kept as it was
    // and written back unchanged until the value is written anew.
    bool unreadable = false;
    QString raw;
};

struct Key {
    QMap<QString, Value> values;
    // Lines of the key that cannot be read and name no value; kept as well.
    QStringList unreadableLines;
};

// key path (canonical: no leading "\", case kept, compared case-insensitively)
// -> its values; the key "" holds the unreadable lines outside every key.
using Store = QMap<QString, Key>;
QString canonical(QString key)
{
    key.replace('/', '\\');
    while (key.startsWith('\\')) key.remove(0, 1);
    while (key.endsWith('\\')) key.chop(1);
    return key;
}

QString findKey(const Store &s, const QString &key)
{
    for (auto it = s.constBegin(); it != s.constEnd(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0) return it.key();
    return {};
}

// A quoted name or text value stands on one line of the file: a backslash
// and a double quote get a backslash before them, line breaks, tabs and other
// control characters are written as \n, \r, \t or \uXXXX. unescape() reads
// every form escape() writes (and a backslash before any other character as
// that character), so each value reads back as it was written.
QString unescape(const QString &in)
{
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '\\' || i + 1 >= in.size()) {
            out += in[i];
            continue;
        }
        const QChar c = in[++i];
        if (c == 'n') {
            out += '\n';
        } else if (c == 'r') {
            out += '\r';
        } else if (c == 't') {
            out += '\t';
        } else if (c == 'u' && i + 4 < in.size()) {
            bool ok = false;
            const ushort code = in.mid(i + 1, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 4;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
    return out;
}

QString escape(const QString &in)
{
    QString out;
    out.reserve(in.size());
    for (QChar c : in) {
        const ushort u = c.unicode();
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += QLatin1String("\\n");
        } else if (c == '\r') {
            out += QLatin1String("\\r");
        } else if (c == '\t') {
            out += QLatin1String("\\t");
        } else if (u < 0x20 || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029) {
            out += QStringLiteral("\\u") + QString::number(u, 16).rightJustified(4, '0');
        } else {
            out += c;
        }
    }
    return out;
}

// Reads a double-quoted text starting at `from` (which holds the opening
// quote). Returns the index after the closing quote, or -1 when the text
// does not end on this line.
qsizetype quotedEnd(const QString &line, qsizetype from)
{
    if (from >= line.size() || line[from] != '"') return -1;
    for (qsizetype i = from + 1; i < line.size(); ++i) {
        if (line[i] == '\\') {
            if (++i >= line.size()) return -1;
        } else if (line[i] == '"') {
            return i + 1;
        }
    }
    return -1;
}

// One line "name"=value of a key. False when the line cannot be read; name
// then holds the value's name when at least that could be read.
bool parseValueLine(const QString &line, QString *name, Value *v)
{
    name->clear();
    const qsizetype nameEnd = quotedEnd(line, 0);
    if (nameEnd < 0) return false;
    *name = unescape(line.mid(1, nameEnd - 2));
    if (nameEnd >= line.size() || line[nameEnd] != '=') return false;
    const QString rhs = line.mid(nameEnd + 1);
    if (rhs.startsWith('"')) {
        // The closing quote ends the line: a value cut off inside is not
        // taken for a shorter one.
        if (quotedEnd(rhs, 0) != rhs.size()) return false;
        v->text = unescape(rhs.mid(1, rhs.size() - 2));
        return true;
    }
    if (rhs.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        // Always eight hexadecimal digits, as written; fewer is a cut-off value.
        const QString digits = rhs.mid(6);
        bool ok = false;
        v->number = digits.toUInt(&ok, 16);
        if (!ok || digits.size() != 8) return false;
        v->isInt = true;
        return true;
    }
    return false;
}

Store load()
{
    Store s;
    QFile f(TRegistry::storeFile());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return s;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QString current;
    bool inKey = false;     // inside a key of ours
    bool foreign = false;   // inside a key of another root: left alone
    bool first = true;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        const bool header = first;
        first = false;
        if (line.isEmpty() || line.startsWith(';')) continue;
        if (header && (line.startsWith(QLatin1String("Windows Registry Editor")) || line == QLatin1String("REGEDIT4")))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            QString k = line.mid(1, line.size() - 2);
            inKey = k.startsWith(kRoot + '\\', Qt::CaseInsensitive);
            foreign = !inKey;
            if (inKey) {
                current = canonical(k.mid(kRoot.size() + 1));
                s[current];
            }
            continue;
        }
        if (line.startsWith('[')) {
            // A key line cut off: the values after it, if any, cannot be placed.
            inKey = foreign = false;
        }
        if (!inKey) {
            // Text outside every key: the file was cut or mangled.
            if (!foreign) s[QString()].unreadableLines << line;
            continue;
        }
        QString name;
        Value v;
        if (parseValueLine(line, &name, &v)) {
            s[current].values[name] = v;
        } else if (!name.isEmpty()) {
            v = Value();
            v.unreadable = true;
            v.raw = line;
            s[current].values[name] = v;
        } else {
            s[current].unreadableLines << line;
        }
    }
    return s;
}

// The file is written to a temporary file beside it, flushed to the disk and
// renamed over the old one, so that a crash or a full disk while writing
// leaves the old file whole. It holds the server's password, so only its
// owner may read it.
void save(const Store &s)
{
    const QString path = TRegistry::storeFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw RegistryError(QStringLiteral("設定ファイルに書き込めません: ") + path);
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    out << "Windows Registry Editor Version 5.00\n";
    for (const QString &line : s.value(QString()).unreadableLines) out << line << '\n';
    for (auto it = s.constBegin(); it != s.constEnd(); ++it) {
        if (it.key().isEmpty()) continue;
        out << "\n[" << kRoot << '\\' << it.key() << "]\n";
        for (auto v = it->values.constBegin(); v != it->values.constEnd(); ++v) {
            if (v->unreadable) {
                out << v->raw << '\n';
                continue;
            }
            out << '"' << escape(v.key()) << "\"=";
            if (v->isInt)
                out << "dword:" << QString::number(v->number, 16).rightJustified(8, '0') << '\n';
            else
                out << '"' << escape(v->text) << "\"\n";
        }
        for (const QString &line : it->unreadableLines) out << line << '\n';
    }
    out.flush();
    if (!f.commit()) throw RegistryError(QStringLiteral("設定ファイルに書き込めません: ") + path);
}

const Value *findValue(const Store &s, const QString &key, const QString &name)
{
    const QString k = findKey(s, key);
    if (k.isNull()) return nullptr;
    const auto key_ = s.constFind(k);
    for (auto it = key_->values.constBegin(); it != key_->values.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return &it.value();
    return nullptr;
}

QString unreadableText(const QString &name) { return QStringLiteral("設定ファイルの値を読み込めません: ") + name; }

} // namespace

TRegistry::TRegistry() = default;
TRegistry::~TRegistry() = default;

QString TRegistry::storeFile()
{
    const QByteArray env = qgetenv("KIVUNA_REGISTRY_FILE");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Velhanko/ORVEK.reg");
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    const QString k = canonical(key);
    Store s = load();
    const QString found = findKey(s, k);
    if (found.isNull()) {
        if (!canCreate) return false;
        s[k];
        save(s);
        m_current = k;
    } else {
        m_current = found;
    }
    m_open = true;
    return true;
}

void TRegistry::CloseKey()
{
    m_open = false;
    m_current.clear();
}

bool TRegistry::KeyExists(const QString &key) const
{
    return !findKey(load(), canonical(key)).isNull();
}

bool TRegistry::ValueExists(const QString &name) const
{
    return m_open && findValue(load(), m_current, name) != nullptr;
}

bool TRegistry::ValueUnreadable(const QString &name) const
{
    if (!m_open) return false;
    const Store s = load();
    const Value *v = findValue(s, m_current, name);
    return v && v->unreadable;
}

QStringList TRegistry::UnreadableEntries()
{
    QStringList out;
    const Store s = load();
    for (auto it = s.constBegin(); it != s.constEnd(); ++it) {
        const QString key = it.key().isEmpty() ? QString() : QLatin1Char('\\') + it.key();
        for (auto v = it->values.constBegin(); v != it->values.constEnd(); ++v)
            if (v->unreadable) out << key + QLatin1Char('\\') + v.key();
        // A line that names no value is shown by its key alone: its text may
        // hold a password.
        if (!it->unreadableLines.isEmpty()) out << (key.isEmpty() ? QStringLiteral("（キーの外）") : key);
    }
    return out;
}

bool TRegistry::DeleteKey(const QString &key)
{
    Store s = load();
    const QString k = canonical(key);
    bool removed = false;
    for (auto it = s.begin(); it != s.end();) {
        if (it.key().compare(k, Qt::CaseInsensitive) == 0
            || it.key().startsWith(k + '\\', Qt::CaseInsensitive)) {
            it = s.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed) save(s);
    return removed;
}

bool TRegistry::DeleteValue(const QString &name)
{
    if (!m_open) return false;
    Store s = load();
    auto &vals = s[m_current].values;
    for (auto it = vals.begin(); it != vals.end(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            vals.erase(it);
            save(s);
            return true;
        }
    }
    return false;
}

QStringList TRegistry::GetValueNames() const
{
    if (!m_open) return {};
    const Store s = load();
    return s.value(m_current).values.keys();
}

QString TRegistry::ReadString(const QString &name) const
{
    if (!m_open) throw RegistryError(QStringLiteral("キーが開かれていません。"));
    const Store s = load();
    const Value *v = findValue(s, m_current, name);
    if (!v) return {};
    if (v->unreadable) throw RegistryError(unreadableText(name));
    if (v->isInt) throw RegistryError(QStringLiteral("値の型が不正です: ") + name);
    return v->text;
}

int TRegistry::ReadInteger(const QString &name) const
{
    if (!m_open) throw RegistryError(QStringLiteral("キーが開かれていません。"));
    const Store s = load();
    const Value *v = findValue(s, m_current, name);
    if (v && v->unreadable) throw RegistryError(unreadableText(name));
    if (!v || !v->isInt) throw RegistryError(QStringLiteral("値の型が不正です: ") + name);
    return static_cast<int>(v->number);
}

namespace {
void putValue(const QString &key, const QString &name, const Value &v)
{
    Store s = load();
    auto &vals = s[key].values;
    for (auto it = vals.begin(); it != vals.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) { vals.erase(it); break; }
    vals[name] = v;
    save(s);
}
} // namespace

void TRegistry::WriteString(const QString &name, const QString &value)
{
    if (!m_open) throw RegistryError(QStringLiteral("キーが開かれていません。"));
    Value v;
    v.text = value;
    putValue(m_current, name, v);
}

void TRegistry::WriteInteger(const QString &name, int value)
{
    if (!m_open) throw RegistryError(QStringLiteral("キーが開かれていません。"));
    Value v;
    v.isInt = true;
    v.number = static_cast<quint32>(value);
    putValue(m_current, name, v);
}
