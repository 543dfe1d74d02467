// Minimal stand-ins for the settings reading, replaced by the full module.
#include "core/DMp.h"
#include "platform/TRegistry.h"

namespace {

// A missing, unreadable or empty value yields def, so an empty string stored on purpose can't be
// told from a missing one.
QString readText(TRegistry &r, const QString &name, const QString &def)
{
    QString v;
    try {
        v = r.ReadString(name);
    } catch (const RegistryError &) {
        v.clear();
    }
    return v.isEmpty() ? def : v;
}

// Anything that isn't clearly false counts as true, including a value that is missing or can't be
// read as text.
bool readFlag(TRegistry &r, const QString &name)
{
    QString v;
    try {
        v = r.ReadString(name);
    } catch (const RegistryError &) {
        return true;
    }
    if (v.isEmpty() || v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const int n = v.toInt(&ok);
    // A number is false only when it is 0: "0" gives false, "-1" gives true, and text that isn't
    // an integer, such as "abc", gives true.
    return !ok || n != 0;
}

int readInt(TRegistry &r, const QString &name, int def)
{
    try {
        return r.ReadInteger(name);
    } catch (const RegistryError &) {
        return def;
    }
}

} // namespace

bool TDM_p::ReadSettings()
{
    TRegistry r;
    r.OpenKey(REG_KEY + QStringLiteral("\\Path"), true);
    DB_PATH = readText(r, QStringLiteral("DB_PATH"), QString());
    // Unlike the other defaults here, which stay in memory, this one is written back, so the next
    // start finds the path stored. The write must come before CloseKey, while the Path key is
    // still open.
    if (DB_PATH.isEmpty()) {
        DB_PATH = ProgramDir() + QStringLiteral("/data/DATA.FDB");
        r.WriteString(QStringLiteral("DB_PATH"), DB_PATH);
    }
    BACKUP_PATH = readText(r, QStringLiteral("BACKUP_PATH"), GetMyDocFolderPath() + QStringLiteral("/Velhanko/Kivuna/backup"));
    GRID_PATH = readText(r, QStringLiteral("GRID_PATH"), GetMyDocFolderPath() + QStringLiteral("/Velhanko/Kivuna/grids"));
    SV_IP1 = readText(r, QStringLiteral("SV_IP1"), QStringLiteral("127"));
    SV_IP2 = readText(r, QStringLiteral("SV_IP2"), QStringLiteral("0"));
    SV_IP3 = readText(r, QStringLiteral("SV_IP3"), QStringLiteral("0"));
    SV_IP4 = readText(r, QStringLiteral("SV_IP4"), QStringLiteral("1"));
    SV_NAME = readText(r, QStringLiteral("SV_NAME"), QStringLiteral("localhost"));
    SV_CONNECT = readText(r, QStringLiteral("SV_CONNECT"), QStringLiteral("IP"));
    SV_PROTOCOL = readText(r, QStringLiteral("SV_PROTOCOL"), QStringLiteral("TCP"));
    r.CloseKey();

    r.OpenKey(REG_KEY + QStringLiteral("\\Kankyo"), true);
    // A missing mark reads as true, so a fresh registry reports a first start. It goes on doing so
    // until ClearFirstTime stores "False".
    const bool first = readFlag(r, QStringLiteral("FirstTime"));
    AUTO_LIST = readFlag(r, QStringLiteral("AUTO_LIST"));
    GRID_SAVE = readFlag(r, QStringLiteral("GRID_SAVE"));
    SHOW_HINT = readFlag(r, QStringLiteral("SHOW_HINT"));
    AUTO_BACKUP = readFlag(r, QStringLiteral("AUTO_BACKUP"));
    AUTO_REFRESH = readFlag(r, QStringLiteral("AUTO_REFRESH"));
    ENTER_KEY_COPY = readFlag(r, QStringLiteral("ENTER_KEY_COPY"));
    DataSelectFlg = readFlag(r, QStringLiteral("DataSelectFlg"));
    TITLE_FROM_COLOR = readInt(r, QStringLiteral("TITLE_FROM_COLOR"), 8421504);
    TITLE_COLOR = readInt(r, QStringLiteral("TITLE_COLOR"), 5066061);
    TITLE_FONT_COLOR = readInt(r, QStringLiteral("TITLE_FONT_COLOR"), 16777215);
    ENTER_COLOR = readInt(r, QStringLiteral("ENTER_COLOR"), 11927032);
    r.CloseKey();
    return first;
}

QString TDM_p::DatabaseText() const
{
    const bool ip = SV_CONNECT == QLatin1String("IP");
    const QString address = SV_IP1 + '.' + SV_IP2 + '.' + SV_IP3 + '.' + SV_IP4;
    if (SV_PROTOCOL == QLatin1String("TCP")) return (ip ? address : SV_NAME) + ':' + DB_PATH;
    return QStringLiteral("\\\\") + (ip ? address : SV_NAME) + '\\' + DB_PATH;
}

bool TDM_p::ServerIsThisMachine() const
{
    if (SV_CONNECT == QLatin1String("IP"))
        return SV_IP1 == QLatin1String("127") && SV_IP2 == QLatin1String("0") && SV_IP3 == QLatin1String("0");
    return SV_CONNECT == QLatin1String("NAME") && SV_NAME == QLatin1String("localhost");
}

void TDM_p::ClearFirstTime()
{
    TRegistry r;
    r.OpenKey(REG_KEY + QStringLiteral("\\Kankyo"), true);
    // readFlag must be able to read this text as false, or ReadSettings would go on returning
    // true.
    r.WriteString(QStringLiteral("FirstTime"), QStringLiteral("False"));
}

QRect TDM_p::FirstPlacement(const QRect &workArea)
{
    // One side over the limit is enough: a work area of 1920 x 1040 gives 1024 x 748 at the
    // origin, while exactly 1024 x 768 is returned unchanged.
    if (workArea.width() > 1024 || workArea.height() > 768) return QRect(0, 0, 1024, 748);
    return workArea;
}

QRect TDM_p::StoredPlacement(const QRect &fallback) const
{
    TRegistry r;
    r.OpenKey(REG_KEY + QStringLiteral("\\Fmain"), true);
    // All four reads share one try, so a single missing value discards the others and stored
    // numbers are never mixed with the fallback.
    try {
        const int left = r.ReadInteger(QStringLiteral("Left"));
        const int top = r.ReadInteger(QStringLiteral("Top"));
        const int width = r.ReadInteger(QStringLiteral("Width"));
        const int height = r.ReadInteger(QStringLiteral("Height"));
        return QRect(left, top, width, height);
    } catch (const RegistryError &) {
        return fallback;
    }
}
