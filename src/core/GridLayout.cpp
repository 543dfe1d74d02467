/*
 * Builds the layout file paths and answers the folder and save questions that the Load and Save
 * templates ask before they touch a grid.
 */
#include "core/GridLayout.h"

#include "core/DMp.h"

#include <QDir>
#include <QFileInfo>

namespace GridLayout {

namespace {
QString folder()
{
    QString f = DM_p ? DM_p->GRID_PATH : QString();
    if (f.isEmpty()) f = TDM_p::DefaultGridPath();
    // Trailing slashes go as well, so FilePath() can add its own; a lone / stays.
    f.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (f.size() > 1 && f.endsWith(QLatin1Char('/'))) f.chop(1);
    return f;
}
}

QString FilePath(const QString &windowName, const QString &suffix)
{
    return folder() + QLatin1Char('/') + windowName + suffix + QStringLiteral(".grd");
}

bool Exists(const QString &windowName, const QString &suffix) { return QFileInfo::exists(FilePath(windowName, suffix)); }

bool EnsureFolder() { return QDir().mkpath(folder()); }

bool SaveWanted() { return !DM_p || DM_p->GRID_SAVE; }

} // namespace GridLayout
