#pragma once
// What the service check tool (fbsvcchk) finds out about the configured
// database: whether a server answers at the address and port, whether the
// file is there (only visible when it lies on this machine) and whether the
// database opens and is one of ours.
#include <QString>

struct ServiceCheck {
    enum FileState { FileNotVisible, FileMissing, FileUnreadable, FileReadOnly, FileOk };

    QString host;
    int port = 3050;
    QString path;
    bool local = false;        // the host is this machine
    bool answers = false;      // something listens at host:port
    FileState file = FileNotVisible;
    qint64 fileSize = 0;
    bool opens = false;
    bool ours = false;         // the database is the program's (SchemaLack)
    QString lack;              // what it lacks to be the program's (SchemaLack::text)
    QString openError;         // the driver's text when it did not open
    QString shutDown;          // how far it is shut down, in words, when it did not open for that

    // Runs every check; opening takes the connection's own route.
    static ServiceCheck run(const QString &host, int port, const QString &path, int timeoutMs = 2000);
};
