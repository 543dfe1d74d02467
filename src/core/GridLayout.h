#pragma once
// Where a window keeps its grid layout file, and saving it the way every
// list and report window does: the folder is created when missing, write
// errors are ignored.
#include <QString>
#include <functional>

namespace GridLayout {

// GRID_PATH + "/" + windowName + suffix + ".grd" (suffix "1" for the left
// grid of a two-grid window).
QString FilePath(const QString &windowName, const QString &suffix = QString());
bool Exists(const QString &windowName, const QString &suffix = QString());
// Creates the grid folder when missing; false when it cannot be created.
bool EnsureFolder();

// Loads the layout when the file exists; false otherwise or when loading failed.
template <class Grid>
bool Load(Grid *grid, const QString &windowName, const QString &suffix = QString())
{
    return grid && Exists(windowName, suffix) && grid->loadColumnsFromFile(FilePath(windowName, suffix));
}
// Saves when GRID_SAVE is on; never fails loudly.
bool SaveWanted();
template <class Grid>
void Save(Grid *grid, const QString &windowName, const QString &suffix = QString())
{
    if (!grid || !SaveWanted() || !EnsureFolder()) return;
    grid->saveColumnsToFile(FilePath(windowName, suffix));
}

} // namespace GridLayout
