#pragma once
// Which application the desktop opens a file with, read from the desktop's
// own associations (the freedesktop.org MIME applications lists and the
// applications' desktop entries), and the opening itself.
//
// Starting the desktop's opener only says that the opener started, not that
// any application took the file; a program that needs to know asks first.
#include <QString>
#include <QStringList>

namespace DesktopApps {

// The desktop entry ("libreoffice-calc.desktop") of the application that
// opens files of this MIME type (or one of its aliases): the default of the
// MIME applications lists when its entry exists, else an added association,
// else any installed entry that lists the type and is not removed for it.
// Empty when no application takes the type.
QString applicationForType(const QString &mimeType);

// The same for a file, by its MIME type.
QString applicationForFile(const QString &path);

// Opens the file with the desktop when an application takes it; false when
// none does or the opener cannot be started.
bool openFile(const QString &path);

// The folders searched, most important first (for messages and tests).
QStringList configFolders();         // $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS
QStringList applicationFolders();    // $XDG_DATA_HOME/applications, $XDG_DATA_DIRS/applications

} // namespace DesktopApps
