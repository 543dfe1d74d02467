#include "platform/TRegistry.h"

#include "platform/FileWriting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QDateTime>
#include <QStringDecoder>
#include <QVariant>

#include <cerrno>
#include <optional>

namespace {

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");

struct Value {
    bool isInt = false;
    QString text;
    quint32 number = 0;
    // A line of the file that names this value but cannot be read (a file
    // cut off while it was written, a hand edit gone wrong, bytes that are no
    // UTF-8): kept byte for byte and written back unchanged until the value
    // is written anew.
    bool unreadable = false;
    QByteArray raw;
};

struct Key {
    QMap<QString, Value> values;
    // Lines of the key that cannot be read and name no value; kept as well.
    QList<QByteArray> unreadableLines;
    // A key line with stray bytes beside its brackets (a NUL a disk left
    // before the "["): its name reads, so the key and its values are used,
    // and the line is written back as it was until the file is written anew.
    // `beside` shows those bytes ("<00>").
    QByteArray rawLine;
    QString beside;
};

// A key line whose name cannot be read (it holds bytes that are no UTF-8),
// or a key of another root: the line and every line under it, kept byte for
// byte. The values under an unreadable key line belong to no key the program
// knows, so none of them is used.
struct RawKey {
    QByteArray line;
    QList<QByteArray> lines;
    bool unreadable = false;
    QString shown;             // the key's name, bytes that are no text as <XX>
    QString beside;            // bytes beside a readable name ("<00>"), when that is what cannot be read
    QStringList valueNames;    // the names that can be read of the values under it
};

// key path (canonical: no leading "\", case kept, compared case-insensitively)
// -> its values; the key "" holds the unreadable lines outside every key.
struct Store {
    QMap<QString, Key> keys;
    QList<RawKey> rawKeys;
    // The file's form where it is not the program's own (UTF-8, LF line
    // ends): its encoding, its line ends, nothing in it. Texts for the user.
    QStringList formProblems;
};

QString canonical(QString key)
{
    key.replace('/', '\\');
    while (key.startsWith('\\')) key.remove(0, 1);
    while (key.endsWith('\\')) key.chop(1);
    return key;
}

QString findKey(const Store &s, const QString &key)
{
    for (auto it = s.keys.constBegin(); it != s.keys.constEnd(); ++it)
        if (it.key().compare(key, Qt::CaseInsensitive) == 0) return it.key();
    return {};
}

// A quoted name or text value stands on one line of the file: a backslash
// and a double quote get a backslash before them, line breaks, tabs and other
// control characters (and the replacement character, which a line read from
// the file never holds) are written as \n, \r, \t or \uXXXX. unescape() reads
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
        } else if (u < 0x20 || u == 0x7f || u == 0x85 || u == 0x2028 || u == 0x2029 || u == 0xfffd) {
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

// The text of one line of the file (without its line end), or nothing when
// the line cannot be read as the program writes it: bytes that are no UTF-8,
// a control character other than the tab (the program writes them escaped),
// or the replacement character that stands for bytes already lost.
std::optional<QString> decodeLine(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) return std::nullopt;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if ((u < 0x20 && c != '\t') || u == 0x7f || c == QChar::ReplacementCharacter) return std::nullopt;
    }
    return text;
}

// A line that cannot be read, shown: what reads as text stays, every other
// byte is shown as <XX>.
QString shownBytes(QByteArrayView bytes)
{
    QString out;
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar b = uchar(bytes[i]);
        const qsizetype n = b < 0x80 ? 1 : (b >= 0xc2 && b <= 0xdf) ? 2 : (b >= 0xe0 && b <= 0xef) ? 3
                                         : (b >= 0xf0 && b <= 0xf4) ? 4 : 0;
        if (n > 0 && i + n <= bytes.size()) {
            if (const std::optional<QString> t = decodeLine(bytes.sliced(i, n))) {
                out += *t;
                i += n;
                continue;
            }
        }
        out += QStringLiteral("<%1>").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        ++i;
    }
    return out;
}

// Bytes at either end of a line that are neither text nor part of it (a
// NUL left by a disk or a copy, other control bytes, spaces): taken off to
// see what kind of line it is.
QByteArrayView withoutStrayBytes(QByteArrayView bytes)
{
    auto stray = [](char c) {
        const uchar u = uchar(c);
        return u <= 0x20 || u == 0x7f;
    };
    while (!bytes.isEmpty() && stray(bytes.front())) bytes = bytes.sliced(1);
    while (!bytes.isEmpty() && stray(bytes.back())) bytes.chop(1);
    return bytes;
}

// The name of the value of a line that cannot be read, when at least the
// name can be: "DB_PATH" of "DB_PATH"="…bytes that are no UTF-8…".
QString readableName(QByteArrayView bytes)
{
    QString name;
    Value v;
    parseValueLine(QString::fromUtf8(withoutStrayBytes(bytes)), &name, &v);
    return decodeLine(name.toUtf8()) ? name : QString();
}

QString unreadableFileText(const QString &path, const QString &reason)
{
    return QStringLiteral("設定ファイルを読み込めません。\r\n\r\n※") + path + QStringLiteral("\r\n") + reason;
}

// The file's bytes as UTF-8. A file in UTF-16 or UTF-32 (saved so by an
// editor or a Windows tool) shows itself by its byte-order mark, or without
// one by its first character (the program's files begin with "W") and the
// NUL bytes that make up a good part of it; it is read in its encoding and
// named in `problems`.
QByteArray asUtf8(const QByteArray &data, QStringList *problems)
{
    std::optional<QStringConverter::Encoding> e = QStringConverter::encodingForData(data);
    if (!e && data.count('\0') * 4 >= data.size()) {
        for (char16_t first : {u'W', u'[', u';', u'\r', u'\n'}) {
            e = QStringConverter::encodingForData(data, first);
            if (e) break;
        }
    }
    if (!e || *e == QStringConverter::Utf8) return data;
    QStringDecoder decoder(*e);
    const QString text = decoder.decode(data);
    *problems << QStringLiteral("文字コードが %1 です").arg(QString::fromLatin1(QStringConverter::nameForEncoding(*e)));
    return text.toUtf8();
}

// The lines of the file. Line ends other than the program's LF are read
// as well (CR+LF, CR alone, the two mixed) and named in `problems`. In a
// file with LF line ends a CR elsewhere stays in its line (and makes it
// unreadable).
QList<QByteArray> splitLines(const QByteArray &data, QStringList *problems)
{
    const qsizetype lf = data.count('\n');
    const qsizetype crlf = data.count("\r\n");
    if (lf == 0 && data.contains('\r')) {
        *problems << QStringLiteral("改行が CR です");
        return data.split('\r');
    }
    if (crlf > 0)
        *problems << (crlf == lf ? QStringLiteral("改行が CR+LF です") : QStringLiteral("改行に LF と CR+LF が混ざっています"));
    return data.split('\n');
}

// The whole file; a missing file is an empty store (a fresh profile). A file
// that exists but cannot be read fails: an empty store in its place would
// run on defaults and be written over the user's settings at the next write.
Store loadFile()
{
    Store s;
    const QString path = TRegistry::storeFile();
    const QFileInfo info(path);
    if (!info.exists()) return s;
    if (info.isDir()) throw RegistryError(unreadableFileText(path, QStringLiteral("ファイルではなくフォルダです。")));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw RegistryError(unreadableFileText(
            path, f.error() == QFileDevice::PermissionsError || !info.isReadable()
                      ? QStringLiteral("読み取りの権限がありません。")
                      : f.errorString()));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) throw RegistryError(unreadableFileText(path, f.errorString()));
    if (bytes.isEmpty()) s.formProblems << TRegistry::EmptyFileProblem();
    const QByteArray data = asUtf8(bytes, &s.formProblems);

    enum { Outside, Ours, Raw } where = Outside;
    QString current;
    bool first = true;
    for (const QByteArray &raw : splitLines(data, &s.formProblems)) {
        QByteArrayView bytes(raw);
        if (bytes.endsWith('\r')) bytes.chop(1);
        const bool header = first;
        first = false;
        if (header && bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
        const std::optional<QString> text = decodeLine(bytes);
        QString line = text ? text->trimmed() : QString();
        // A byte-order mark at the start of a later line (files joined, a
        // block pasted from a file that had one) is as invisible as the
        // file's own: a key line after it is that key's, not a stray line
        // of the key before.
        while (line.startsWith(QChar(0xFEFF))) line = line.mid(1).trimmed();
        if (text && (line.isEmpty() || line.startsWith(';'))) continue;
        if (header && (line.startsWith(QLatin1String("Windows Registry Editor")) || line == QLatin1String("REGEDIT4")))
            continue;
        // A key line with bytes that are no text, inside its name or beside
        // its brackets (a NUL before the "["), is still a key line: the
        // values after it are not taken for the key before.
        const QByteArrayView bare = withoutStrayBytes(bytes);
        const bool keyLine = text ? line.startsWith('[') : bare.startsWith('[');
        if (keyLine && (!text || line.endsWith(']'))) {
            QString k = text ? line.mid(1, line.size() - 2) : QString();
            QString beside;
            QByteArrayView name;
            if (!text) {
                name = bare.sliced(1);
                const bool closed = name.endsWith(']');
                if (closed) name.chop(1);
                // The name reads as text: what cannot be read lies beside it.
                if (const std::optional<QString> readable = decodeLine(name)) {
                    QByteArray stray = bytes.trimmed().toByteArray();
                    stray.replace(QByteArray(name.data(), name.size()), QByteArray());
                    stray.replace('[', QByteArray()).replace(']', QByteArray());
                    beside = shownBytes(stray).remove(QLatin1Char(' '));
                    // A key line cut off is no key, whatever lies beside it.
                    if (closed) k = *readable;
                }
            }
            if (k.startsWith(kRoot + '\\', Qt::CaseInsensitive)) {
                where = Ours;
                current = canonical(k.mid(kRoot.size() + 1));
                Key &key = s.keys[current];
                if (!text) {
                    key.rawLine = raw;
                    key.beside = beside;
                }
                continue;
            }
            // A key of another root is left alone; a key line that cannot
            // be read takes the lines under it along.
            RawKey rk;
            rk.line = raw;
            rk.unreadable = !text;
            rk.beside = beside;
            if (!text) {
                rk.shown = shownBytes(name);
                if (rk.shown.startsWith(kRoot + '\\', Qt::CaseInsensitive)) rk.shown = rk.shown.mid(kRoot.size());
            }
            s.rawKeys << rk;
            where = Raw;
            continue;
        }
        if (keyLine) {
            // A key line cut off: the values after it, if any, cannot be placed.
            where = Outside;
        }
        if (where == Raw) {
            RawKey &rk = s.rawKeys.last();
            rk.lines << raw;
            QString name;
            Value v;
            if (text) parseValueLine(line, &name, &v);
            else name = readableName(bytes);
            if (!name.isEmpty()) rk.valueNames << name;
            continue;
        }
        if (where == Outside) {
            // Text outside every key: the file was cut or mangled.
            s.keys[QString()].unreadableLines << raw;
            continue;
        }
        QString name;
        Value v;
        if (text && parseValueLine(line, &name, &v)) {
            s.keys[current].values[name] = v;
            continue;
        }
        if (!text) name = readableName(bytes);
        if (!name.isEmpty()) {
            v = Value();
            v.unreadable = true;
            v.raw = raw;
            s.keys[current].values[name] = v;
        } else {
            s.keys[current].unreadableLines << raw;
        }
    }
    return s;
}

QString writeFailure(const QString &path, const QString &cause)
{
    return QStringLiteral("設定ファイルに書き込めません。\r\n\r\n※") + path + QStringLiteral("\r\n") + cause;
}

// Why the file or its copy could not be written: the cause in the user's
// words (the settings file is named above it), else the writer's own.
QString writeCause(const FileWriting::Failure &f) { return f.error != 0 ? f.cause() : f.detail; }

// Writes bytes as the file `target` whole or not at all (FileWriting), into
// a folder made first where it is missing. The file holds the server's
// password: only its owner may read it, also where the file it replaced
// was readable by others. `what` goes before the cause of a failure.
void writeWhole(const QString &target, const QByteArray &bytes, const QString &what = QString())
{
    const QString path = TRegistry::storeFile();
    const QString folder = QFileInfo(target).absolutePath();
    if (const FileWriting::Failure f = FileWriting::makeFolder(folder))
        throw RegistryError(writeFailure(path, what + QStringLiteral("フォルダを作れません（") + f.folder + QStringLiteral("）。")));
    if (const FileWriting::Failure f = FileWriting::write(target, bytes, 0600))
        throw RegistryError(writeFailure(path, what + writeCause(f)));
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The file as it was, kept beside it under a name of its own before a
// held file is written anew: "ORVEK.reg.20250131-093000.bak".
QString keepCopy(const QString &path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = path + QLatin1Char('.') + stamp + QStringLiteral(".bak");
    for (int n = 2; QFileInfo::exists(copy); ++n)
        copy = path + QLatin1Char('.') + stamp + QLatin1Char('-') + QString::number(n) + QStringLiteral(".bak");
    const QString what = QStringLiteral("元のファイルの控えを作れません：");
    QFile from(path);
    if (!from.open(QIODevice::ReadOnly)) throw RegistryError(writeFailure(path, what + from.errorString()));
    const QByteArray bytes = from.readAll();
    if (from.error() != QFileDevice::NoError) throw RegistryError(writeFailure(path, what + from.errorString()));
    writeWhole(copy, bytes, what);
    return copy;
}

// The file is written whole or not at all: a crash or a full disk while
// writing leaves the old file whole. What could not be read is written back
// as it was read; `sound` leaves it out (the user confirmed a file the
// program could not read whole), together with the lines of another root
// that are no text.
void writeFile(const Store &s, bool sound)
{
    QByteArray out("Windows Registry Editor Version 5.00\n");
    if (!sound)
        for (const QByteArray &line : s.keys.value(QString()).unreadableLines) out += line + '\n';
    for (auto it = s.keys.constBegin(); it != s.keys.constEnd(); ++it) {
        if (it.key().isEmpty()) continue;
        QString text = QStringLiteral("\n[") + kRoot + QLatin1Char('\\') + it.key() + QStringLiteral("]\n");
        if (!sound && !it->rawLine.isEmpty()) {
            out += '\n' + it->rawLine + '\n';
            text.clear();
        }
        for (auto v = it->values.constBegin(); v != it->values.constEnd(); ++v) {
            if (v->unreadable) {
                if (sound) continue;
                out += text.toUtf8() + v->raw + '\n';
                text.clear();
                continue;
            }
            text += QLatin1Char('"') + escape(v.key()) + QStringLiteral("\"=");
            if (v->isInt)
                text += QStringLiteral("dword:") + QString::number(v->number, 16).rightJustified(8, '0') + '\n';
            else
                text += QLatin1Char('"') + escape(v->text) + QStringLiteral("\"\n");
        }
        out += text.toUtf8();
        if (!sound)
            for (const QByteArray &line : it->unreadableLines) out += line + '\n';
    }
    for (const RawKey &rk : s.rawKeys) {
        if (sound && rk.unreadable) continue;
        out += '\n' + rk.line + '\n';
        for (const QByteArray &line : rk.lines)
            if (!sound || decodeLine(line)) out += line + '\n';
    }
    writeWhole(TRegistry::storeFile(), out);
}

// The settings in memory in place of the file, while the file is held or a
// batch of changes is open: the file as it was read with every change since.
// `path` is the file they stand for; pointed at another file (a test), the
// store forgets them.
struct Memory {
    QString path;
    Store store;
    bool changed = false;
    bool held = false;
    // The open batch's starting point: what a batch not committed goes back to.
    bool inBatch = false;
    Store beforeBatch;
    bool changedBeforeBatch = false;
};

Memory &memory()
{
    static Memory m;
    return m;
}

Memory *activeMemory()
{
    Memory &m = memory();
    if (m.path.isEmpty()) return nullptr;
    if (m.path != TRegistry::storeFile()) {
        m = Memory();
        return nullptr;
    }
    return &m;
}

Memory &takeIntoMemory()
{
    if (Memory *m = activeMemory()) return *m;
    Memory &m = memory();
    m.store = loadFile();
    m.path = TRegistry::storeFile();
    return m;
}

Store load()
{
    if (const Memory *m = activeMemory()) return m->store;
    return loadFile();
}

void save(const Store &s)
{
    if (Memory *m = activeMemory()) {
        m->store = s;
        m->changed = true;
        return;
    }
    writeFile(s, false);
}

const Value *findValue(const Store &s, const QString &key, const QString &name)
{
    const QString k = findKey(s, key);
    if (k.isNull()) return nullptr;
    const auto key_ = s.keys.constFind(k);
    for (auto it = key_->values.constBegin(); it != key_->values.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return &it.value();
    return nullptr;
}

QString unreadableText(const QString &name) { return QStringLiteral("設定ファイルの値を読み込めません: ") + name; }

QString besideText(const QString &bytes)
{
    return QStringLiteral("（キーの行に文字でないバイト ") + bytes + QStringLiteral(" があります");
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
        s.keys[k];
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
    for (auto it = s.keys.constBegin(); it != s.keys.constEnd(); ++it) {
        const QString key = it.key().isEmpty() ? QString() : QLatin1Char('\\') + it.key();
        if (!it->beside.isEmpty()) out << key + besideText(it->beside) + QStringLiteral("）");
        for (auto v = it->values.constBegin(); v != it->values.constEnd(); ++v)
            if (v->unreadable) out << key + QLatin1Char('\\') + v.key();
        // A line that names no value is shown by its key alone: its text may
        // hold a password.
        if (!it->unreadableLines.isEmpty()) out << (key.isEmpty() ? QStringLiteral("（キーの外）") : key);
    }
    for (const RawKey &rk : s.rawKeys) {
        if (!rk.unreadable) continue;
        QString entry = rk.shown + (rk.beside.isEmpty() ? QStringLiteral("（キーの名前を読み込めません") : besideText(rk.beside));
        if (!rk.valueNames.isEmpty())
            entry += QStringLiteral("。このキーの値 ") + rk.valueNames.join(QStringLiteral("、")) + QStringLiteral(" は使いません");
        out << entry + QStringLiteral("）");
    }
    return out;
}

QStringList TRegistry::FormProblems() { return load().formProblems; }

QString TRegistry::WriteProblem()
{
    const QString path = storeFile();
    if (QFileInfo::exists(path)) return writeCause(FileWriting::writable(path));
    // No file yet (a first start): it is made with the folders above it
    // that are missing, from the nearest folder that is there.
    QString made = QFileInfo(path).absoluteFilePath();
    QString above = QFileInfo(made).absolutePath();
    while (!QFileInfo::exists(above) && QFileInfo(above).absolutePath() != above) {
        made = above;
        above = QFileInfo(above).absolutePath();
    }
    if (!QFileInfo(above).isDir()) return writeCause(FileWriting::Failure::of(ENOTDIR, above));
    return writeCause(FileWriting::writable(made));
}

QString TRegistry::EmptyFileProblem() { return QStringLiteral("ファイルが空です（0 バイト）"); }

void TRegistry::Hold() { takeIntoMemory().held = true; }

bool TRegistry::Held()
{
    const Memory *m = activeMemory();
    return m && m->held;
}

TRegistry::Batch::Batch()
{
    Memory &m = takeIntoMemory();
    Q_ASSERT(!m.inBatch);
    m.inBatch = true;
    m.beforeBatch = m.store;
    m.changedBeforeBatch = m.changed;
}

TRegistry::Batch::~Batch()
{
    if (!m_open) return;
    Memory *m = activeMemory();
    if (!m) return;
    m->store = m->beforeBatch;
    m->changed = m->changedBeforeBatch;
    m->inBatch = false;
    if (!m->held) memory() = Memory();
}

QString TRegistry::Batch::commit()
{
    Memory *m = activeMemory();
    if (!m_open || !m) return {};
    QString kept;
    if (m->held) {
        if (QFileInfo::exists(m->path)) {
            // A file that cannot be written gets no copy either.
            if (const FileWriting::Failure f = FileWriting::writable(m->path))
                throw RegistryError(writeFailure(m->path, writeCause(f)));
            kept = keepCopy(m->path);
        }
        try {
            writeFile(m->store, true);
        } catch (const RegistryError &) {
            QFile::remove(kept);
            throw;
        }
    } else if (m->changed) {
        writeFile(m->store, false);
    }
    memory() = Memory();
    m_open = false;
    return kept;
}

bool TRegistry::DeleteKey(const QString &key)
{
    Store s = load();
    const QString k = canonical(key);
    bool removed = false;
    for (auto it = s.keys.begin(); it != s.keys.end();) {
        if (it.key().compare(k, Qt::CaseInsensitive) == 0
            || it.key().startsWith(k + '\\', Qt::CaseInsensitive)) {
            it = s.keys.erase(it);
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
    auto &vals = s.keys[m_current].values;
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
    return s.keys.value(m_current).values.keys();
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
    auto &vals = s.keys[key].values;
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
