#include "core/RestoreJournal.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <unistd.h>

#include "data/DatabaseFile.h"

namespace {

const QString kTable = QStringLiteral("T_RESTORE_JOURNAL");

// The marker as the client library names it (drop, create).
QString argumentOf(const QString &markerText)
{
    const DatabaseRoute route = Connection::route(markerText);
    return route.embedded ? route.path : Connection::serverText(route);
}

// Whether an engine's text says that the database file is not there.
bool missingFile(const QString &engineText)
{
    return engineText.contains(QLatin1String("No such file"), Qt::CaseInsensitive)
           || engineText.contains(QLatin1String("I/O error during \"open\""), Qt::CaseInsensitive);
}

} // namespace

RestoreJournal::RestoreJournal(const QString &databaseText) : m_database(databaseText)
{
    const QString marker = MarkerText(databaseText);
    if (Look(databaseText, nullptr) == Found::Running)
        throw DbError(QStringLiteral("他の端末でデータの復元を実行中です。"));
    Remove(databaseText);
    DatabaseFile::createAt(argumentOf(marker));
    m_marker = std::make_unique<Connection>(QStringLiteral("RESTORE_JOURNAL"));
    m_marker->setDatabaseText(marker);
    m_marker->open();
    m_marker->exec(QStringLiteral("CREATE TABLE ") + kTable
                   + QStringLiteral(" (NAME VARCHAR(31) NOT NULL PRIMARY KEY, VAL VARCHAR(4000))"));
}

RestoreJournal::~RestoreJournal()
{
    if (m_marker) m_marker->close();
}

void RestoreJournal::Write(const Record &r)
{
    m_record = r;
    if (!m_marker) return;
    const QList<std::pair<QString, QString>> values = {
        {QStringLiteral("STAGE"), r.stage},
        {QStringLiteral("RESTORED"), r.restored},
        {QStringLiteral("RESTORED_PROVEN"), r.restoredProven ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("KEPT"), r.kept},
        {QStringLiteral("KEPT_SIZE"), QString::number(r.keptSize)},
        {QStringLiteral("COMPUTER"), r.computer},
        {QStringLiteral("PID"), QString::number(r.pid)},
        {QStringLiteral("STARTED"), r.started.toString(Qt::ISODate)},
        {QStringLiteral("OLD_CREATED"), r.oldCreated},
    };
    for (const auto &[name, value] : values)
        m_marker->exec(QStringLiteral("UPDATE OR INSERT INTO ") + kTable + QStringLiteral(" (NAME, VAL) VALUES (?, ?) MATCHING (NAME)"),
                       {name, value});
}

void RestoreJournal::Stage(const QString &stage)
{
    Record r = m_record;
    r.stage = stage;
    Write(r);
}

void RestoreJournal::Finish()
{
    if (m_marker) {
        m_marker->close();
        m_marker.reset();
        QSqlDatabase::removeDatabase(QStringLiteral("RESTORE_JOURNAL"));
    }
    try {
        Remove(m_database);
    } catch (const std::exception &) {
    }
}

RestoreJournal::Found RestoreJournal::Look(const QString &databaseText, Record *record, QString *failure)
{
    const QString marker = MarkerText(databaseText);
    const DatabaseRoute route = Connection::route(marker);
    if (route.embedded && !QFileInfo::exists(route.path)) return Found::None;
    Found found = Found::None;
    {
        Connection c(QStringLiteral("RESTORE_JOURNAL_LOOK"));
        c.setDatabaseText(marker);
        try {
            c.open();
            if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                        "AND MON$SYSTEM_FLAG = 0"))
                    .toInt()
                > 0) {
                found = Found::Running;
            } else {
                QHash<QString, QString> v;
                QSqlQuery q = c.exec(QStringLiteral("SELECT NAME, VAL FROM ") + kTable);
                while (q.next()) v.insert(q.value(0).toString().trimmed(), q.value(1).toString());
                Record r;
                r.stage = v.value(QStringLiteral("STAGE"));
                r.restored = v.value(QStringLiteral("RESTORED"));
                r.restoredProven = v.value(QStringLiteral("RESTORED_PROVEN")) == QLatin1String("1");
                r.kept = v.value(QStringLiteral("KEPT"));
                r.keptSize = v.value(QStringLiteral("KEPT_SIZE")).toLongLong();
                r.computer = v.value(QStringLiteral("COMPUTER"));
                r.pid = v.value(QStringLiteral("PID")).toLongLong();
                r.started = QDateTime::fromString(v.value(QStringLiteral("STARTED")), Qt::ISODate);
                r.oldCreated = v.value(QStringLiteral("OLD_CREATED"));
                if (record) *record = r;
                found = Found::Left;
            }
        } catch (const DbError &e) {
            // Another program's engine holds the file on this machine: the
            // restoring program itself.
            if (DatabaseFile::OpenedElsewhere(e.text())) found = Found::Running;
            else if (!missingFile(e.text()) && failure) *failure = e.text();
        }
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("RESTORE_JOURNAL_LOOK"));
    return found;
}

void RestoreJournal::Remove(const QString &databaseText)
{
    const QString marker = MarkerText(databaseText);
    const DatabaseRoute route = Connection::route(marker);
    if (route.embedded) {
        if (QFileInfo::exists(route.path)) QFile::remove(route.path);
        return;
    }
    try {
        DatabaseFile::drop(argumentOf(marker));
    } catch (const DbError &e) {
        if (!missingFile(e.text())) throw;
    }
}

void RestoreJournal::Reached(const QString &stage)
{
    if (qEnvironmentVariable("KIVUNA_RESTORE_STOP_AT") != stage) return;
    QFile mark(qEnvironmentVariable("KIVUNA_RESTORE_STOP_MARK"));
    if (mark.open(QIODevice::WriteOnly)) mark.close();
    for (;;) ::pause();
}
