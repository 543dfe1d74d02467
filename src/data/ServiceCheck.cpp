#include "data/ServiceCheck.h"

#include "data/Connection.h"
#include "data/DatabaseFile.h"
#include "data/SchemaCheck.h"

#include <QFileInfo>
#include <QTcpSocket>

ServiceCheck ServiceCheck::run(const QString &host, int port, const QString &path, int timeoutMs)
{
    ServiceCheck s;
    s.host = host;
    s.port = port;
    s.path = path;
    s.local = Connection::isThisMachine(host);

    QTcpSocket sock;
    sock.connectToHost(host, quint16(port));
    s.answers = sock.waitForConnected(timeoutMs);
    sock.abort();

    if (s.local) {
        const QFileInfo fi(path);
        if (!fi.exists()) s.file = FileMissing;
        else if (!fi.isFile() || !fi.isReadable()) s.file = FileUnreadable;
        else if (!fi.isWritable()) s.file = FileReadOnly;
        else s.file = FileOk;
        if (s.file == FileOk) s.fileSize = fi.size();
    }

    try {
        Connection c(QStringLiteral("fbsvcchk"));
        c.setDatabaseText(host + QStringLiteral(":") + path);
        c.open();
        // Opened and read: a database whose tables cannot be read does not
        // count as opening.
        const SchemaLack lack = SchemaLack::of(c);
        s.opens = true;
        s.ours = lack.isEmpty();
        if (!s.ours) s.lack = lack.text();
        c.close();
    } catch (const DbError &e) {
        s.openError = e.text();
        // Shut down (by someone, or by a restore cut off): said in words.
        s.shutDown = DatabaseFile::describe(DatabaseFile::stateOf(host + QStringLiteral(":") + path));
    }
    return s;
}
