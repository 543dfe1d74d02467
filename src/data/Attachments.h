#pragma once
// Who is attached to a database, and how the user is told: the restore's
// refusals and the import's refusal name an attachment in the same words.
#include <QList>
#include <QString>

#include "data/Connection.h"

// The lines naming one attachment: where it is (its network address and
// computer name; "このコンピュータ" for a process on the database's own
// computer), its program with the process number, and since when. What the
// engine does not tell is left out.
//   <whereCaption>：　192.168.0.5（REGI-2）
//   プログラム：　/opt/kivuna/kivuna（プロセス番号 4711）
//   <sinceCaption>：　2024/12/08 10:15:00
QString AttachmentLines(const AttachmentInfo &a, const QString &whereCaption, const QString &sinceCaption);

// The attachments to the database of c other than c's own, the server's own
// left out, oldest first. Throws DbError.
QList<AttachmentInfo> OtherAttachments(Connection &c);

// The restore's words for those attachments: a block of AttachmentLines for
// each, an empty line between them.
QString AttachedText(const QList<AttachmentInfo> &attachments);
