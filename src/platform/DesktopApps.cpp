#include "platform/DesktopApps.h"

#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QUrl>

namespace {

QStringList pathList(const char *name, const QString &fallback)
{
    QStringList out;
    const QString value = qEnvironmentVariable(name);
    for (const QString &p : (value.isEmpty() ? fallback : value).split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(p)) out << QDir::cleanPath(p);
    return out;
}

QString homeFolder(const char *name, const QString &belowHome)
{
    const QString value = qEnvironmentVariable(name);
    if (!value.isEmpty() && QDir::isAbsolutePath(value)) return QDir::cleanPath(value);
    return QDir::homePath() + belowHome;
}

// The groups of a desktop entry or MIME applications list: group -> key -> value.
using IniGroups = QHash<QString, QHash<QString, QString>>;

IniGroups readIni(const QString &path)
{
    IniGroups groups;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
    QString group;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0 || group.isEmpty()) continue;
        const QString key = line.left(eq).trimmed();
        if (!groups[group].contains(key)) groups[group].insert(key, line.mid(eq + 1).trimmed());
    }
    return groups;
}

QStringList listValue(const QString &value) { return value.split(QLatin1Char(';'), Qt::SkipEmptyParts); }

// Installed desktop entries by their identifier: a file below an
// applications folder, its subfolders joined by "-"; the first folder that
// holds an identifier wins. Entries marked hidden count as removed.
struct Entries {
    QHash<QString, QString> path;   // identifier -> file
    QStringList order;              // identifiers as found
};

Entries installedEntries()
{
    Entries e;
    QSet<QString> seen;
    for (const QString &dir : DesktopApps::applicationFolders()) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
        while (it.hasNext()) {
            const QString file = it.next();
            QString id = QDir(dir).relativeFilePath(file);
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.contains(id)) continue;
            seen.insert(id);
            const IniGroups ini = readIni(file);
            const auto entry = ini.value(QStringLiteral("Desktop Entry"));
            if (entry.value(QStringLiteral("Hidden")) == QLatin1String("true")) continue;
            if (!entry.contains(QStringLiteral("Exec")) && entry.value(QStringLiteral("DBusActivatable")) != QLatin1String("true"))
                continue;
            e.path.insert(id, file);
            e.order << id;
        }
    }
    return e;
}

// The MIME applications lists, most important first.
QStringList mimeAppsLists()
{
    QStringList desktops;
    for (const QString &d : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops << d.toLower();
    QStringList dirs = DesktopApps::configFolders();
    dirs += DesktopApps::applicationFolders();
    QStringList out;
    for (const QString &dir : dirs) {
        for (const QString &d : desktops) out << dir + QLatin1Char('/') + d + QStringLiteral("-mimeapps.list");
        out << dir + QStringLiteral("/mimeapps.list");
    }
    return out;
}

QStringList typeNames(const QString &mimeType)
{
    QStringList names{mimeType};
    const QMimeType t = QMimeDatabase().mimeTypeForName(mimeType);
    if (t.isValid()) {
        if (!names.contains(t.name())) names << t.name();
        for (const QString &a : t.aliases())
            if (!names.contains(a)) names << a;
    }
    return names;
}

} // namespace

QStringList DesktopApps::configFolders()
{
    QStringList out{homeFolder("XDG_CONFIG_HOME", QStringLiteral("/.config"))};
    out += pathList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    out.removeDuplicates();
    return out;
}

QStringList DesktopApps::applicationFolders()
{
    QStringList out{homeFolder("XDG_DATA_HOME", QStringLiteral("/.local/share")) + QStringLiteral("/applications")};
    for (const QString &d : pathList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")))
        out << d + QStringLiteral("/applications");
    out.removeDuplicates();
    return out;
}

QString DesktopApps::applicationForType(const QString &mimeType)
{
    if (mimeType.isEmpty()) return QString();
    const QStringList types = typeNames(mimeType);
    const Entries entries = installedEntries();
    auto installed = [&](const QString &id) { return entries.path.contains(id); };

    // Defaults first; associations removed by a more important list stay
    // removed for the lists below it and for the entries' own claims.
    QSet<QString> removed;
    QStringList added;
    for (const QString &list : mimeAppsLists()) {
        const IniGroups ini = readIni(list);
        if (ini.isEmpty()) continue;
        for (const QString &t : types) {
            for (const QString &id : listValue(ini.value(QStringLiteral("Default Applications")).value(t)))
                if (installed(id) && !removed.contains(id)) return id;
            for (const QString &id : listValue(ini.value(QStringLiteral("Added Associations")).value(t)))
                if (!removed.contains(id) && !added.contains(id)) added << id;
            for (const QString &id : listValue(ini.value(QStringLiteral("Removed Associations")).value(t)))
                if (!added.contains(id)) removed.insert(id);
        }
    }
    for (const QString &id : std::as_const(added))
        if (installed(id)) return id;
    for (const QString &id : entries.order) {
        if (removed.contains(id)) continue;
        const QStringList claims =
            listValue(readIni(entries.path.value(id)).value(QStringLiteral("Desktop Entry")).value(QStringLiteral("MimeType")));
        for (const QString &t : types)
            if (claims.contains(t)) return id;
    }
    return QString();
}

QString DesktopApps::applicationForFile(const QString &path)
{
    const QMimeType t = QMimeDatabase().mimeTypeForFile(path);
    return t.isValid() ? applicationForType(t.name()) : QString();
}

bool DesktopApps::openFile(const QString &path)
{
    if (applicationForFile(path).isEmpty()) return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
