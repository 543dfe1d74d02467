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
};

// key path (canonical: no leading "\", case kept, compared case-insensitively) -> values
using Store = QMap<QString, QMap<QString, Value>>;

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

Store load()
{
    Store s;
    QFile f(TRegistry::storeFile());
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return s;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QString current;
    bool inKey = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(';')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            QString k = line.mid(1, line.size() - 2);
            if (k.startsWith(kRoot + '\\', Qt::CaseInsensitive)) {
                current = canonical(k.mid(kRoot.size() + 1));
                inKey = true;
                s[current];
            } else {
                inKey = false;
            }
            continue;
        }
        if (!inKey || !line.startsWith('"')) continue;
        // "name"=value
        qsizetype i = 1;
        while (i < line.size() && line[i] != '"') {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            ++i;
        }
        const QString name = unescape(line.mid(1, i - 1));
        if (i >= line.size() || i + 1 >= line.size() || line[i + 1] != '=') continue;
        const QString rhs = line.mid(i + 2);
        Value v;
        if (rhs.startsWith('"') && rhs.endsWith('"') && rhs.size() >= 2) {
            v.text = unescape(rhs.mid(1, rhs.size() - 2));
        } else if (rhs.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            bool ok = false;
            v.number = rhs.mid(6).toUInt(&ok, 16);
            if (!ok) continue;   // unreadable value: treated as missing
            v.isInt = true;
        } else {
            continue;
        }
        s[current][name] = v;
    }
    return s;
}

void save(const Store &s)
{
    const QString path = TRegistry::storeFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        throw RegistryError(QStringLiteral("設定ファイルに書き込めません: ") + path);
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    out << "Windows Registry Editor Version 5.00\n";
    for (auto it = s.constBegin(); it != s.constEnd(); ++it) {
        out << "\n[" << kRoot << '\\' << it.key() << "]\n";
        for (auto v = it.value().constBegin(); v != it.value().constEnd(); ++v) {
            out << '"' << escape(v.key()) << "\"=";
            if (v->isInt)
                out << "dword:" << QString::number(v->number, 16).rightJustified(8, '0') << '\n';
            else
                out << '"' << escape(v->text) << "\"\n";
        }
    }
    out.flush();
    if (!f.commit()) throw RegistryError(QStringLiteral("設定ファイルに書き込めません: ") + path);
}

const Value *findValue(const Store &s, const QString &key, const QString &name)
{
    const QString k = findKey(s, key);
    if (k.isNull()) return nullptr;
    const auto &vals = s[k];
    for (auto it = vals.constBegin(); it != vals.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return &it.value();
    return nullptr;
}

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
    auto &vals = s[m_current];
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
    return s.value(m_current).keys();
}

QString TRegistry::ReadString(const QString &name) const
{
    if (!m_open) throw RegistryError(QStringLiteral("キーが開かれていません。"));
    const Store s = load();
    const Value *v = findValue(s, m_current, name);
    if (!v) return {};
    if (v->isInt) throw RegistryError(QStringLiteral("値の型が不正です: ") + name);
    return v->text;
}

int TRegistry::ReadInteger(const QString &name) const
{
    if (!m_open) throw RegistryError(QStringLiteral("キーが開かれていません。"));
    const Store s = load();
    const Value *v = findValue(s, m_current, name);
    if (!v || !v->isInt) throw RegistryError(QStringLiteral("値の型が不正です: ") + name);
    return static_cast<int>(v->number);
}

namespace {
void putValue(const QString &key, const QString &name, const Value &v)
{
    Store s = load();
    auto &vals = s[key];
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
