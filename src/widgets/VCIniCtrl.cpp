/*
 * Stores and fetches named strings by section in one of three places: an ini file held in memory,
 * an ini file on disk or the registry. The control picks the place from its effective target and
 * uses the in-memory class for both ini kinds, keeping one object for the memory target and making
 * a short-lived one per call for the disk. Reading and writing pass strings on as they are;
 * EncodeValue and DecodeValue are separate steps for the caller.
 */
#include "widgets/VCIniCtrl.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include "platform/TRegistry.h"
#include "widgets/VCObject.h"
#include "widgets/VCSysIn.h"

// --------------------------------------------------------- in-memory ini file

TVCMemIniFile::TVCMemIniFile(const QString &FileName) : m_file(FileName) { load(); }

void TVCMemIniFile::Rename(const QString &FileName, bool Reload)
{
    // Without Reload the entries stay and the next UpdateFile writes them under the new name. With
    // it they are cleared first, since load adds to what is there.
    m_file = FileName;
    if (Reload) {
        Clear();
        load();
    }
}

void TVCMemIniFile::load()
{
    QFile f(m_file);
    if (m_file.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QTextStream in(&f);
    QString section;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Comment lines are not kept, so a file written by UpdateFile no longer has them.
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            section = line.mid(1, line.size() - 2);
            // m_sections keeps the first spelling and the order for writing, while m_data is keyed
            // in upper case so that lookups ignore case.
            if (!m_sections.contains(section, Qt::CaseInsensitive)) m_sections << section;
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign or with nothing before it. In "a=b=c" the first sign
        // counts, giving name "a" and value "b=c".
        if (eq <= 0) continue;
        m_data[section.toUpper()][line.left(eq).trimmed()] = line.mid(eq + 1);
    }
}

QString TVCMemIniFile::ReadString(const QString &Section, const QString &Ident, const QString &Default) const
{
    const auto s = m_data.constFind(Section.toUpper());
    if (s == m_data.constEnd()) return Default;
    // Names keep their own spelling in the map, so a search that ignores case has to walk through
    // them.
    for (auto it = s->constBegin(); it != s->constEnd(); ++it)
        if (it.key().compare(Ident, Qt::CaseInsensitive) == 0) return it.value();
    return Default;
}

bool TVCMemIniFile::ValueExists(const QString &Section, const QString &Ident) const
{
    // The marker serves as the default: getting it back means nothing was found. An entry with an
    // empty value therefore exists.
    const QString marker = QStringLiteral("\x01");
    return ReadString(Section, Ident, marker) != marker;
}

// Changes memory only; UpdateFile brings it to disk. An existing name keeps its spelling and gets
// the new value.
void TVCMemIniFile::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    if (!m_sections.contains(Section, Qt::CaseInsensitive)) m_sections << Section;
    auto &s = m_data[Section.toUpper()];
    for (auto it = s.begin(); it != s.end(); ++it)
        if (it.key().compare(Ident, Qt::CaseInsensitive) == 0) {
            it.value() = Value;
            return;
        }
    s.insert(Ident, Value);
}

bool TVCMemIniFile::UpdateFile() const
{
    // QSaveFile writes to a temporary file and replaces the real one on commit, so a failure
    // leaves the old file intact.
    QSaveFile f(m_file);
    if (m_file.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
    QTextStream out(&f);
    for (const QString &section : m_sections) {
        const auto s = m_data.constFind(section.toUpper());
        // Sections without entries are left out of the file.
        if (s == m_data.constEnd()) continue;
        out << '[' << section << "]\n";
        for (auto it = s->constBegin(); it != s->constEnd(); ++it) out << it.key() << '=' << it.value() << '\n';
        out << '\n';
    }
    // The text stream has its own buffer, which must reach the file before the commit.
    out.flush();
    return f.commit();
}

// ----------------------------------------------------------------- ini control

TVCIniCtrl::TVCIniCtrl(QObject *AOwner) : TVCCustomComponent(AOwner) {}

TVCIniCtrl::~TVCIniCtrl()
{
    if (FMemIni) {
        FMemIni->Clear();
        delete FMemIni;
        FMemIni = nullptr;
    }
}

void TVCIniCtrl::SetAlphaCounter(bool v)
{
    if (v != FAlphaCounter) FAlphaCounter = v;
    // Keeps the limit at 26 or less while the counter is on. Turning it off does not bring back
    // the earlier limit.
    if (FAlphaCounter && FMaxEntries > 26) FMaxEntries = 26;
}

void TVCIniCtrl::SetMaxEntries(int v)
{
    v = qBound(0, v, 255);
    if (v == FMaxEntries) return;
    // Too large a value is refused here, not cut: with the counter on, 300 becomes 255 above and
    // the old limit stays.
    if (FAlphaCounter && v > 26) return;
    FMaxEntries = v;
}

void TVCIniCtrl::SetIniFile(const QString &v)
{
    const QFileInfo fi(v);
    QString name = v;
    // "settings" and "settings." both become "settings.INI", while "settings.txt" stays. An empty
    // name is left empty so that IniFileName can derive one.
    if (VCIsBlank(fi.suffix()) && !v.isEmpty()) {
        // The extension changes to ".INI" (a lone trailing dot included).
        if (name.endsWith(QLatin1Char('.'))) name.chop(1);
        name += QStringLiteral(".INI");
    }
    FIniFile = name;
    // The entries in memory are kept and only the file name changes.
    if (FEffectiveTarget == itMemIniFile && FMemIni) FMemIni->Rename(FIniFile, false);
}

void TVCIniCtrl::SetNetUser(bool v)
{
    if (v == FNetUser) return;
    FNetUser = v;
    // Turning the option on fills User; turning it off leaves the name there.
    if (v) NetworkUserName(User);
}

void TVCIniCtrl::SetTarget(TVCIniTarget v)
{
    if (v == FTarget) return;
    FTarget = v;
    // itAuto means the registry. Reading and writing go by the effective target, not by FTarget.
    FEffectiveTarget = v == itAuto ? itRegistry : v;
    // Leaving the memory target discards its entries without writing them; entering it loads the
    // file.
    if (FEffectiveTarget != itMemIniFile) {
        if (FMemIni) {
            FMemIni->Clear();
            delete FMemIni;
            FMemIni = nullptr;
        }
    } else if (!FMemIni) {
        FMemIni = new TVCMemIniFile(IniFileName());
    }
}

void TVCIniCtrl::NetworkUserName(QString &Name) { Name = LogonUserName(); }

QString TVCIniCtrl::IniFileName()
{
    if (FIniFile.isEmpty()) {
        const QString program =
            QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QStringLiteral("kivuna");
        const QFileInfo fi(program);
        // The derived name is stored, so later calls reuse it. A program "/opt/app/tool.exe" gives
        // "/opt/app/tool.INI".
        FIniFile = fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".INI");
    }
    if (IniPrefix == ppFixed) return FIniFile;
    // With any other prefix only the file name is kept, and the folder comes from the prefix.
    return PrefixFolder(IniPrefix, true) + QFileInfo(FIniFile).fileName();
}

void TVCIniCtrl::EncodeValue(const QByteArray &Value, QByteArray &Result)
{
    // Set first, so that other modes, and a custom mode without a handler, return the value
    // unchanged.
    Result = Value;
    switch (CryptMode) {
    case icmKey: Result = VCScramble(Value, EncKey); break;
    case icmTextKey: Result = VCEncodeText64(VCScramble(Value, EncKey)); break;
    case icmCustom:
        if (OnEncodeString) OnEncodeString(this, Result);
        break;
    }
}

void TVCIniCtrl::DecodeValue(const QByteArray &Value, QByteArray &Result)
{
    Result = Value;
    switch (CryptMode) {
    case icmKey: Result = VCUnscramble(Value, EncKey); break;
    // Undoes the two steps of EncodeValue in reverse order: text decoding first, then
    // unscrambling.
    case icmTextKey: Result = VCUnscramble(VCDecodeText64(Value), EncKey); break;
    case icmCustom:
        if (OnDecodeString) OnDecodeString(this, Result);
        break;
    }
}

QString TVCIniCtrl::ReadString(const QString &Section, const QString &Ident, const QString &Default)
{
    switch (FEffectiveTarget) {
    case itMemIniFile: return FMemIni ? FMemIni->ReadString(Section, Ident, Default) : Default;
    // The file is read again on each call, so changes made to it elsewhere are seen.
    case itIniFile: return TVCMemIniFile(IniFileName()).ReadString(Section, Ident, Default);
    default: {
        TRegistry reg;
        if (!reg.OpenKey(RegPath + QLatin1Char('\\') + Section, false) || !reg.ValueExists(Ident)) return Default;
        try {
            return reg.ReadString(Ident);
        } catch (const std::exception &) {
            // A value that cannot be read as a string counts as missing.
            return Default;
        }
    }
    }
}

bool TVCIniCtrl::WriteString(const QString &Section, const QString &Ident, const QString &Value)
{
    switch (FEffectiveTarget) {
    case itMemIniFile:
        if (!FMemIni) return false;
        FMemIni->WriteString(Section, Ident, Value);
        return true;
    case itIniFile: {
        // Loading the file first keeps its other entries, as UpdateFile writes the whole content.
        TVCMemIniFile file(IniFileName());
        file.WriteString(Section, Ident, Value);
        return file.UpdateFile();
    }
    default:
        try {
            TRegistry reg;
            if (!reg.OpenKey(RegPath + QLatin1Char('\\') + Section, true)) return false;
            reg.WriteString(Ident, Value);
            return true;
        } catch (const std::exception &) {
            // Registry errors are reported as false, like a failed file write, and do not reach
            // the caller as exceptions.
            return false;
        }
    }
}
