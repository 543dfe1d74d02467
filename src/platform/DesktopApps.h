#pragma once
// Which application the desktop opens a file with, and the opening itself,
// both asked of the desktop's own library (GLib's GIO): the MIME
// applications lists, the installed desktop entries (an entry whose program
// is not installed does not count) and the parents of a type (a CSV file
// opens with a text editor when nothing takes CSV files).
//
// GIO reads the desktop's folders once per process, at its first use.
#include <QString>

namespace DesktopApps {

// The desktop entry ("libreoffice-calc.desktop") of the application that
// opens files of this MIME type; empty when no application takes it.
QString applicationForType(const QString &mimeType);

// The same for a file, by the type its name (and, when the name leaves it
// open, its first bytes) gives.
QString applicationForFile(const QString &path);

// How an opening ended.
struct Opening {
    enum Outcome {
        Opened,          // the application was started with the file
        NoApplication,   // nothing takes the file's type
        NotStarted,      // an application takes it but could not be started
    };
    Outcome outcome = NoApplication;
    QString application;   // the application's name, when one was found
    QString detail;        // why it could not be started
    bool opened() const { return outcome == Opened; }
};

// Opens the file with the application the desktop chooses for it. Returns
// as soon as the application is started: its run is not waited for.
Opening openFile(const QString &path);

} // namespace DesktopApps
