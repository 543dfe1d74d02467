/*
 * Reads the server's monitoring table for the other attachments to a database and words them for
 * the user. OtherAttachments turns each row into an AttachmentInfo, and AttachedText passes each
 * of these through AttachmentLines. Values the server leaves null arrive as empty, zero or
 * invalid, which is what AttachmentLines tests for.
 */
#include "data/Attachments.h"

#include <QRegularExpression>
#include <QStringList>

QString AttachmentLines(const AttachmentInfo &a, const QString &whereCaption, const QString &sinceCaption)
{
    QString where = a.local ? QStringLiteral("このコンピュータ") : a.address;
    // The host goes in brackets behind the address, or stands alone when the address is empty.
    if (!a.host.isEmpty()) where = where.isEmpty() ? a.host : where + QStringLiteral("（") + a.host + QStringLiteral("）");
    QStringList lines;
    lines << whereCaption + QStringLiteral("：　") + where;
    QString program = a.process;
    // A pid of 0 counts as not known; a pid without a program name gives just "プロセス番号 4711".
    if (a.pid) {
        const QString number = QStringLiteral("プロセス番号 ") + QString::number(a.pid);
        program = program.isEmpty() ? number : program + QStringLiteral("（") + number + QStringLiteral("）");
    }
    if (!program.isEmpty()) lines << QStringLiteral("プログラム：　") + program;
    if (a.since.isValid()) lines << sinceCaption + QStringLiteral("：　") + a.since.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    return lines.join(QStringLiteral("\r\n"));
}

QList<AttachmentInfo> OtherAttachments(Connection &c)
{
    QList<AttachmentInfo> out;
    // The column order here must match the q.value() indexes below.
    Query q = c.exec(QStringLiteral(
        "SELECT MON$REMOTE_PROTOCOL, MON$REMOTE_ADDRESS, MON$REMOTE_HOST, MON$REMOTE_PROCESS, MON$REMOTE_PID, "
        "MON$TIMESTAMP FROM MON$ATTACHMENTS "
        "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0 ORDER BY MON$TIMESTAMP"));
    static const QRegularExpression port(QStringLiteral("/\\d+$"));
    while (q.next()) {
        AttachmentInfo a;
        // A null protocol marks a process on the database's own computer.
        a.local = q.value(0).isNull();
        // "address/port" as the server saw it.
        a.address = q.value(1).toString().trimmed();
        a.address.remove(port);
        a.host = q.value(2).toString().trimmed();
        a.process = q.value(3).toString().trimmed();
        a.pid = q.value(4).toLongLong();
        a.since = q.value(5).toDateTime();
        out << a;
    }
    return out;
}

QString AttachedText(const QList<AttachmentInfo> &attachments)
{
    QStringList blocks;
    for (const AttachmentInfo &a : attachments)
        blocks << AttachmentLines(a, QStringLiteral("接続中の端末"), QStringLiteral("接続開始"));
    // An empty list gives an empty text.
    return blocks.join(QStringLiteral("\r\n\r\n"));
}
