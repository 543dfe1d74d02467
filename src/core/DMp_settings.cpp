// Settings of TDM_p: reading the registry at start-up, the flag rule, the
// database text, and the main window's placement.
#include "core/DMp.h"

#include <QDir>
#include <QFileInfo>

#include "data/Connection.h"
#include "platform/TRegistry.h"

namespace {

// A text value; a missing value or one of another type reads as empty.
QString readText(const TRegistry &reg, const QString &name)
{
    try {
        return reg.ReadString(name);
    } catch (const RegistryError &) {
        return {};
    }
}

QString textOr(const TRegistry &reg, const QString &name, const QString &def)
{
    const QString v = readText(reg, name);
    return v.isEmpty() ? def : v;
}

int integerOr(const TRegistry &reg, const QString &name, int def)
{
    try {
        return reg.ReadInteger(name);
    } catch (const RegistryError &) {
        return def;
    }
}

bool flagOf(const TRegistry &reg, const QString &name)
{
    if (!reg.ValueExists(name)) return true;
    try {
        return TDM_p::FlagValue(reg.ReadString(name));
    } catch (const RegistryError &) {
        // Stored as an integer: a number is True unless 0.
        return integerOr(reg, name, 1) != 0;
    }
}

void openKey(TRegistry &reg, const QString &key)
{
    if (!reg.OpenKey(key, true)) throw RegistryError(QStringLiteral("キーを開けません: ") + key);
}

} // namespace

QString TDM_p::RegKey(const QString &subKey) const
{
    return subKey.isEmpty() ? REG_KEY : REG_KEY + QLatin1Char('\\') + subKey;
}

QString TDM_p::DefaultDbPath() { return ProgramDir() + QStringLiteral("/data/DATA.FDB"); }
QString TDM_p::DefaultSamplePath() { return ProgramDir() + QStringLiteral("/data/SAMPLE.FDB"); }
QString TDM_p::DefaultBackupPath() { return GetMyDocFolderPath() + QStringLiteral("/Velhanko/Kivuna/backup"); }
bool TDM_p::BackupFolderReady(const QString &path)
{
    if (path.isEmpty()) return false;
    if (QDir::cleanPath(path) == QDir::cleanPath(DefaultBackupPath()) && !QFileInfo(path).isDir())
        QDir().mkpath(path);
    return QFileInfo(path).isDir();
}

QString TDM_p::DefaultGridPath() { return GetMyDocFolderPath() + QStringLiteral("/Velhanko/Kivuna/grids"); }

QStringList TDM_p::DefaultCustomColorTexts()
{
    QStringList l{QStringLiteral("E0E1FC"), QStringLiteral("FDE3E1"), QStringLiteral("EEEEEE"),
                  QStringLiteral("E1FFE2"), QStringLiteral("B5FDF8"), QStringLiteral("DFDFDF"),
                  QStringLiteral("E4FEE0"), QStringLiteral("D8E7FE")};
    while (l.size() < 16) l << QStringLiteral("FFFFFF");
    return l;
}

bool TDM_p::FlagValue(const QString &textIn)
{
    const QString text = textIn.trimmed();
    if (text.isEmpty()) return true;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const double n = text.toDouble(&ok);   // C locale: "0", "-1", "0.0", "1e3"
    if (ok) return n != 0.0;
    // Neither a Boolean word nor a number: the program never writes such a
    // value, so it is read like a missing one.
    return true;
}

bool TDM_p::ReadFlag(const QString &subKey, const QString &name) const
{
    TRegistry reg;
    openKey(reg, RegKey(subKey));
    return flagOf(reg, name);
}

void TDM_p::WriteFlag(const QString &subKey, const QString &name, bool value) const
{
    TRegistry reg;
    openKey(reg, RegKey(subKey));
    reg.WriteString(name, FlagText(value));
}

int TDM_p::ReadIntegerOr(const QString &subKey, const QString &name, int def) const
{
    TRegistry reg;
    openKey(reg, RegKey(subKey));
    return integerOr(reg, name, def);
}

void TDM_p::ClearFirstTime() const { WriteFlag(QStringLiteral("Kankyo"), QStringLiteral("FirstTime"), false); }

bool TDM_p::ReadSettings()
{
    // The settings file of an earlier run is read as it is. What the reading
    // would change (keys made, the default database at a first start) stays
    // in memory until it is known whether the file is as the program wrote
    // it: then it is written as before; otherwise the file is held, byte for
    // byte, until the user confirms the settings dialog.
    const bool earlierRun = QFileInfo::exists(TRegistry::storeFile());
    TRegistry::Batch reading;
    TRegistry reg;

    // Whatever of the file cannot be read is reported by the start-up and
    // taken as missing for this run.
    UNREADABLE_SETTINGS = TRegistry::UnreadableEntries();
    SETTINGS_FORM = TRegistry::FormProblems();
    // A file that cannot be written is read all the same and left as it is.
    SETTINGS_UNWRITABLE = TRegistry::WriteProblem();

    // "\Path"
    openKey(reg, RegKey(QStringLiteral("Path")));
    // Without DB_PATH (or with nothing but spaces in it) the default takes
    // its place below.
    DB_PATH = readText(reg, QStringLiteral("DB_PATH"));
    if (DB_PATH.trimmed().isEmpty()) DB_PATH.clear();
    DB_PATH_DEFAULTED = false;
    // The shop's own password of its database server; the fixed one without.
    Connection::setPassword(readText(reg, QStringLiteral("SV_PASSWORD")).toUtf8());
    BACKUP_PATH = textOr(reg, QStringLiteral("BACKUP_PATH"), DefaultBackupPath());
    BackupFolderReady(BACKUP_PATH);
    GRID_PATH = textOr(reg, QStringLiteral("GRID_PATH"), DefaultGridPath());
    SV_IP1 = textOr(reg, QStringLiteral("SV_IP1"), QStringLiteral("127"));
    SV_IP2 = textOr(reg, QStringLiteral("SV_IP2"), QStringLiteral("0"));
    SV_IP3 = textOr(reg, QStringLiteral("SV_IP3"), QStringLiteral("0"));
    SV_IP4 = textOr(reg, QStringLiteral("SV_IP4"), QStringLiteral("1"));
    SV_NAME = textOr(reg, QStringLiteral("SV_NAME"), QStringLiteral("localhost"));
    SV_CONNECT = textOr(reg, QStringLiteral("SV_CONNECT"), QStringLiteral("IP"));
    SV_PROTOCOL = textOr(reg, QStringLiteral("SV_PROTOCOL"), QStringLiteral("TCP"));
    // The program's own folder decides the default word size.
    OS_BIT = textOr(reg, QStringLiteral("OS_BIT"),
                    ProgramDir().contains(QLatin1String("Program Files (x86)"), Qt::CaseInsensitive)
                        ? QStringLiteral("64bit")
                        : QStringLiteral("32bit"));
    reg.CloseKey();

    // "\Kankyo"
    openKey(reg, RegKey(QStringLiteral("Kankyo")));
    const bool firstTime = flagOf(reg, QStringLiteral("FirstTime"));
    AUTO_LIST = flagOf(reg, QStringLiteral("AUTO_LIST"));
    GRID_SAVE = flagOf(reg, QStringLiteral("GRID_SAVE"));
    SHOW_HINT = flagOf(reg, QStringLiteral("SHOW_HINT"));
    AUTO_BACKUP = flagOf(reg, QStringLiteral("AUTO_BACKUP"));
    AUTO_REFRESH = flagOf(reg, QStringLiteral("AUTO_REFRESH"));
    ENTER_KEY_COPY = flagOf(reg, QStringLiteral("ENTER_KEY_COPY"));
    DataSelectFlg = flagOf(reg, QStringLiteral("DataSelectFlg"));
    TITLE_FROM_COLOR = integerOr(reg, QStringLiteral("TITLE_FROM_COLOR"), 8421504);
    TITLE_COLOR = integerOr(reg, QStringLiteral("TITLE_COLOR"), 5066061);
    TITLE_FONT_COLOR = integerOr(reg, QStringLiteral("TITLE_FONT_COLOR"), 16777215);
    READ_ONLY_COLOR = integerOr(reg, QStringLiteral("READ_ONLY_COLOR"), 15263976);
    GRID_COLOR = integerOr(reg, QStringLiteral("GRID_COLOR"), 14215166);
    ENTER_COLOR = integerOr(reg, QStringLiteral("ENTER_COLOR"), 11927032);
    SELECT_GRID_BORDER_COLOR = integerOr(reg, QStringLiteral("SELECT_GRID_BORDER_COLOR"), 15247206);
    SELECT_GRID_COLOR = integerOr(reg, QStringLiteral("SELECT_GRID_COLOR"), 16771281);
    APPEND_RECORD_COLOR = integerOr(reg, QStringLiteral("APPEND_RECORD_COLOR"), 15659007);
    BACKUP_COUNT_MAX = integerOr(reg, QStringLiteral("BACKUP_COUNT_MAX"), 20);
    SORT_ORDER = textOr(reg, QStringLiteral("SORT_ORDER"), QStringLiteral("登録順"));
    AUTO_BACKUP_DISPLAY = textOr(reg, QStringLiteral("AUTO_BACKUP_DISPLAY"), QStringLiteral("最小化"));
    reg.CloseKey();

    // No database named. In a damaged file the user's path may be what was
    // lost: no default takes its place (the start-up connects nothing). On a
    // first start (no settings file yet) the default is the database and is
    // written back. A settings file that exists comes from an earlier run
    // and did name one, until a cut write, an emptied file or a hand edit
    // lost it (also the FirstTime mark, which comes before it): the default
    // is opened, the start-up says so, and it is not written back, so that
    // the next start does not go on silently in another database than the
    // shop's.
    if (DB_PATH.isEmpty() && UNREADABLE_SETTINGS.isEmpty()) {
        DB_PATH = DefaultDbPath();
        if (earlierRun) {
            DB_PATH_DEFAULTED = true;
        } else {
            openKey(reg, RegKey(QStringLiteral("Path")));
            reg.WriteString(QStringLiteral("DB_PATH"), DB_PATH);
            reg.CloseKey();
        }
    }

    // "\PColor"
    openKey(reg, RegKey(QStringLiteral("PColor")));
    const QStringList defaults = DefaultCustomColorTexts();
    CustomColors.clear();
    for (int i = 0; i < 16; ++i) {
        const QString name = QStringLiteral("Color") + QChar(u'A' + i);
        CustomColors << name + QLatin1Char('=') + textOr(reg, name, defaults.at(i));
    }
    reg.CloseKey();

    // Whatever the start-up tells of the file holds it (of a missing one
    // only that it cannot be made: the run goes on the defaults in memory). A file held before stays held until the
    // settings dialog's OK, even where what was wrong has been written over
    // in memory since.
    if (!UNREADABLE_SETTINGS.isEmpty() || !SETTINGS_FORM.isEmpty() || DB_PATH_DEFAULTED || !SETTINGS_UNWRITABLE.isEmpty())
        TRegistry::Hold();
    else if (!TRegistry::Held())
        reading.commit();
    return firstTime;
}

TDM_p::SettingsNotice TDM_p::SettingsFileNotice() const
{
    const bool unreadable = !UNREADABLE_SETTINGS.isEmpty();
    const bool unwritable = !SETTINGS_UNWRITABLE.isEmpty();
    const bool damaged = unreadable || !SETTINGS_FORM.isEmpty() || DB_PATH_DEFAULTED;
    if (!damaged && !unwritable) return {};
    QString m = unreadable           ? QStringLiteral("設定ファイルに読み込めないキーまたは値があります。")
                : DB_PATH_DEFAULTED ? QStringLiteral("設定ファイルにデータベースの場所（DB_PATH）がありません。")
                : damaged           ? QStringLiteral("設定ファイルの形式が、Kivuna が書き出す形式と違います。")
                                    : QStringLiteral("設定ファイルに書き込めません。");
    m += QStringLiteral("\r\n\r\n※") + TRegistry::storeFile();
    if (unwritable && !damaged) m += QStringLiteral("\r\n") + SETTINGS_UNWRITABLE;
    for (const QString &problem : SETTINGS_FORM) m += QStringLiteral("\r\n　") + problem + QStringLiteral("。");
    for (const QString &entry : UNREADABLE_SETTINGS) m += QStringLiteral("\r\n　") + entry;
    if (unwritable && damaged) m += QStringLiteral("\r\n\r\nまた、設定ファイルに書き込めません：") + SETTINGS_UNWRITABLE;
    // Another encoding or other line ends are read all the same; a file
    // with nothing in it has nothing to read.
    if (!SETTINGS_FORM.isEmpty() && SETTINGS_FORM != QStringList{TRegistry::EmptyFileProblem()})
        m += QStringLiteral("\r\n\r\nKivuna は設定ファイルを文字コード UTF-8、改行 LF で書きます。読み込めた内容はそのまま使います。");

    if (unreadable && DB_PATH.isEmpty())
        m += QStringLiteral("\r\n\r\nデータベースの場所（DB_PATH）が分からないため、データベースに接続しません。\r\n"
                            "設定ファイルの読み込めない箇所を直してから、起動し直してください。");
    else if (unreadable)
        m += QStringLiteral("\r\n\r\n読み込めない値は、今回は既定値で動作します。");
    else if (DB_PATH_DEFAULTED)
        m += QStringLiteral("\r\n\r\n既定のデータベースを開きます：\r\n　") + DatabaseText()
             + QStringLiteral("\r\n\r\nいつものデータが表示されないときは、Kivuna を終了し、設定ファイルの [HKEY_CURRENT_USER")
             + RegKey(QStringLiteral("Path"))
             + QStringLiteral("] にある \"DB_PATH\" を確かめてください。\r\n"
                              "既定のデータベースを使い続けるときは、環境設定を開いて［OK］を押してください"
                              "（それまでは起動のたびにこのメッセージを表示します）。");

    // A first start whose settings file cannot be made runs on the defaults.
    const bool none = !QFileInfo::exists(TRegistry::storeFile());
    if (none) m += QStringLiteral("\r\n\r\n設定ファイルがまだないため、既定の設定で動作します。");
    m += QStringLiteral("\r\n\r\n環境設定で［OK］を押すまで、設定ファイルには何も書き込みません"
                        "（ウインドウの位置など、それまでに変わった設定は終了すると元に戻ります）。\r\n");
    if (unwritable) m += QStringLiteral("設定ファイルに書き込めるようにしてから");
    if (none) {
        m += QStringLiteral("［OK］を押すと、今の設定で設定ファイルを作ります。");
        return {m, unreadable};
    }
    m += QStringLiteral("［OK］を押すと、今の設定で設定ファイルを書き直し");
    if (unreadable) m += QStringLiteral("（読み込めない箇所は除きます）");
    m += QStringLiteral("、元のファイルは同じフォルダに名前を変えて残します。");
    return {m, unreadable};
}

QString TDM_p::DatabaseText() const { return DatabaseText(DB_PATH); }

QString TDM_p::DatabaseText(const QString &dbPath) const
{
    const bool byIp = SV_CONNECT == QLatin1String("IP");
    const QString ip = SV_IP1 + QLatin1Char('.') + SV_IP2 + QLatin1Char('.') + SV_IP3 + QLatin1Char('.') + SV_IP4;
    const QString host = byIp ? ip : SV_NAME;
    if (SV_PROTOCOL == QLatin1String("TCP")) return host + QLatin1Char(':') + dbPath;
    return QStringLiteral("\\\\") + host + QLatin1Char('\\') + dbPath;
}

bool TDM_p::ServerIsThisMachine() const
{
    if (SV_CONNECT == QLatin1String("IP"))
        return SV_IP1 == QLatin1String("127") && SV_IP2 == QLatin1String("0") && SV_IP3 == QLatin1String("0");
    if (SV_CONNECT == QLatin1String("NAME")) return SV_NAME == QLatin1String("localhost");
    return false;
}

QRect TDM_p::FirstPlacement(const QRect &workArea)
{
    if (workArea.width() > 1024 || workArea.height() > 768) return DefaultPlacement();
    return workArea;
}

std::optional<QRect> TDM_p::ReadStoredPlacement() const
{
    TRegistry reg;
    openKey(reg, RegKey(QStringLiteral("Fmain")));
    try {
        const int left = reg.ReadInteger(QStringLiteral("Left"));
        const int top = reg.ReadInteger(QStringLiteral("Top"));
        const int width = reg.ReadInteger(QStringLiteral("Width"));
        const int height = reg.ReadInteger(QStringLiteral("Height"));
        // Any stored integers make a rectangle (its right edge cannot overflow).
        constexpr int kFar = 1 << 24;
        return QRect(qBound(-kFar, left, kFar), qBound(-kFar, top, kFar), qBound(-kFar, width, kFar),
                     qBound(-kFar, height, kFar));
    } catch (const RegistryError &) {
        return std::nullopt;
    }
}

QRect TDM_p::StoredPlacement(const QRect &fallback) const { return ReadStoredPlacement().value_or(fallback); }

QRect TDM_p::Placement(bool firstTime, const QRect &workArea) const
{
    if (firstTime) return FirstPlacement(workArea);
    const std::optional<QRect> r = ReadStoredPlacement();
    if (!r) return DefaultPlacement();
    return FitPlacement(r->x(), r->y(), r->width(), r->height(), DefaultPlacement().size(), workArea);
}
