#include "core/RestoreJournal.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <unistd.h>

#include "data/Attachments.h"
#include "data/DatabaseFile.h"

namespace {

// The table whose reservation is the hold; nothing is ever written to it.
const QString kHold = QStringLiteral("T_RESTORE_HOLD");
// One row per restore.
const QString kTable = QStringLiteral("T_RESTORE_JOURNAL");
// The stage of a record whose restore is over (the journal is being dropped).
const QString kDone = QStringLiteral("done");
const QString kColumns = QStringLiteral("ID, STAGE, RESTORED, RESTORED_PROVEN, KEPT, KEPT_SIZE, COMPUTER, PID, STARTED, OLD_CREATED");

// Each connection of the process to a journal needs a name of its own.
QString connectionName()
{
    static int n = 0;
    return QStringLiteral("RESTORE_JOURNAL_%1").arg(++n);
}

std::unique_ptr<Connection> openOn(const QString &marker)
{
    auto c = std::make_unique<Connection>(connectionName());
    c->setDatabaseText(marker);
    c->open();
    return c;
}

// Whether the process of that number runs on this computer (one that has
// ended but was not yet collected by its parent does not).
bool processRuns(qint64 pid)
{
    if (pid <= 0) return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) != "Z";
}

// Whether a holder is a program of this computer.
bool onThisComputer(const ReservationHolder &h) { return h.host == QSysInfo::machineHostName(); }

// A holder of this computer whose process is gone: the journal names it,
// but the server keeps its attachment until it finds the computer gone.
bool goneHere(const ReservationHolder &h)
{
    return onThisComputer(h) && h.pid > 0 && h.pid != QCoreApplication::applicationPid() && !processRuns(h.pid);
}

// Drops the journal of the database; why it stays, in the user's words. A
// start that looks at it at this moment keeps it for as long as it looks.
QString dropJournal(const QString &databaseText)
{
    QDeadlineTimer deadline(5000);
    std::shared_ptr<void> shown;
    for (;;) {
        try {
            DatabaseFile::dropIfThere(RestoreJournal::MarkerText(databaseText));
            return {};
        } catch (const DbError &e) {
            if (deadline.hasExpired()) return RestoreJournal::NotRemovedText(databaseText, e.text());
            if (!shown && RestoreJournal::ShowWaiting) shown = RestoreJournal::ShowWaiting();
            if (shown) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(100);
        }
    }
}

// Whether an engine's text says that a file is no database it can read.
bool unreadable(const QString &engineText)
{
    for (const char *says : {"consistency check", "not a valid database", "corrupt", "wrong page type",
                             "unsupported on-disk structure", "file size is less than expected"})
        if (engineText.contains(QLatin1String(says), Qt::CaseInsensitive)) return true;
    return false;
}

RestoreJournal::Record recordOf(const QSqlQuery &q)
{
    RestoreJournal::Record r;
    r.id = q.value(0).toInt();
    r.stage = q.value(1).toString().trimmed();
    r.restored = q.value(2).toString();
    r.restoredProven = q.value(3).toInt() != 0;
    r.kept = q.value(4).toString();
    r.keptSize = q.value(5).toLongLong();
    r.computer = q.value(6).toString();
    r.pid = q.value(7).toLongLong();
    r.started = q.value(8).toDateTime();
    r.oldCreated = q.value(9).toString();
    return r;
}

} // namespace

std::function<std::shared_ptr<void>()> RestoreJournal::ShowWaiting;

RestoreJournal::RestoreJournal(const QString &databaseText, std::unique_ptr<Connection> hold,
                               std::unique_ptr<Transaction> holding)
    : m_database(databaseText), m_hold(std::move(hold)), m_holding(std::move(holding))
{
    m_writer = openOn(MarkerText(databaseText));
}

RestoreJournal::~RestoreJournal()
{
    m_writer.reset();
    m_holding.reset();
    m_hold.reset();
}

RestoreJournal::Taken RestoreJournal::Take(const QString &databaseText, bool make)
{
    const QString marker = MarkerText(databaseText);
    Taken t;
    // The journal is made anew where there was none (or none worth keeping).
    const auto none = [&]() -> Taken {
        t.found = Found::None;
        if (!make) return std::move(t);
        try {
            DatabaseFile::createAt(DatabaseFile::argument(marker));
        } catch (const DbError &e) {
            // Made by another restore that began at this moment, or the
            // place takes no database.
            Taken again = Take(databaseText, false);
            if (again.found == Found::None && again.failure.isEmpty()) again.failure = NotMadeText(databaseText, e.text());
            return again;
        }
        try {
            DatabaseFile::forceWrites(DatabaseFile::argument(marker));
            auto hold = openOn(marker);
            hold->exec(QStringLiteral("CREATE TABLE ") + kHold + QStringLiteral(" (ID INTEGER NOT NULL PRIMARY KEY)"));
            hold->exec(QStringLiteral("CREATE TABLE ") + kTable
                       + QStringLiteral(" (ID INTEGER NOT NULL PRIMARY KEY, STAGE VARCHAR(20) NOT NULL, "
                                        "RESTORED VARCHAR(4000), RESTORED_PROVEN SMALLINT, KEPT VARCHAR(4000), "
                                        "KEPT_SIZE BIGINT, COMPUTER VARCHAR(255), PID BIGINT, STARTED TIMESTAMP, "
                                        "OLD_CREATED VARCHAR(40))"));
            auto holding = std::make_unique<Transaction>(*hold);
            if (!hold->reserveAlone(kHold)) throw DbError(QStringLiteral("他の端末でデータの復元を実行中です。"));
            t.journal.reset(new RestoreJournal(databaseText, std::move(hold), std::move(holding)));
        } catch (const DbError &e) {
            t.failure = NotMadeText(databaseText, e.text());
        }
        return std::move(t);
    };
    // What is there cannot serve as a journal (made half, or over): it goes.
    const auto remove = [&](std::unique_ptr<Transaction> holding, std::unique_ptr<Connection> hold) -> Taken {
        holding.reset();
        hold.reset();
        if (const QString failure = dropJournal(databaseText); !failure.isEmpty()) {
            // It decides nothing; the next start tries again.
            t.found = Found::None;
            t.failure = failure;
            return std::move(t);
        }
        return none();
    };

    const DatabaseRoute route = Connection::route(marker);
    if (route.embedded && !QFileInfo::exists(route.path)) return none();
    std::unique_ptr<Connection> hold;
    try {
        hold = openOn(marker);
    } catch (const DbError &e) {
        if (DatabaseFile::OpenedElsewhere(e.text())) {
            // The embedded engine keeps the file to one process: another
            // program of this computer works on it.
            t.found = Found::Running;
            t.holderHere = true;
            return t;
        }
        // Unreadable (of zero length, or made half): an engine was cut off
        // while it made it. It goes, unless something has it: then it is
        // being made at this moment, and decides nothing yet.
        if (unreadable(e.text())) {
            try {
                DatabaseFile::removeUnreadable(marker);
            } catch (const DatabaseFile::InUse &) {
                t.found = Found::Running;
                t.holderHere = route.embedded;
                return t;
            } catch (const DbError &gone) {
                t.failure = NotRemovedText(databaseText, gone.text());
                return t;
            }
            return none();
        }
        // Not there; or not reached (the server, the password): the
        // database itself then tells why.
        if (DatabaseFile::MissingFile(e.text()) || !make) return none();
        t.failure = NotReadText(databaseText, e.text());
        return t;
    }
    std::unique_ptr<Transaction> holding;
    bool held = false;
    try {
        holding = std::make_unique<Transaction>(*hold);
        held = hold->reserveAlone(kHold);
    } catch (const DbError &e) {
        // Without its tables.
        if (!hold->isOpen() || hold->lost()) {
            t.failure = NotReadText(databaseText, e.text());
            return t;
        }
        return remove(std::move(holding), std::move(hold));
    }
    if (!held) {
        QList<ReservationHolder> holders = hold->reservationHolders(kHold);
        if (!holders.isEmpty() && std::all_of(holders.cbegin(), holders.cend(), goneHere)) {
            // Its program on this computer is gone: the server is told to
            // end its attachments, and the hold is taken once it has.
            try {
                const std::unique_ptr<Connection> c = openOn(marker);
                for (const ReservationHolder &h : holders)
                    c->exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                           "AND MON$REMOTE_PID = ? AND MON$REMOTE_HOST = ?"),
                            {h.pid, h.host});
            } catch (const DbError &) {
                // It stays held until the server finds that computer gone.
            }
            QDeadlineTimer deadline(20000);
            try {
                while (!(held = hold->reserveAlone(kHold)) && !deadline.hasExpired()) QThread::msleep(100);
            } catch (const DbError &e) {
                t.failure = NotReadText(databaseText, e.text());
                return t;
            }
        }
        if (!held) {
            t.found = Found::Running;
            QStringList lines;
            for (const ReservationHolder &h : holders) {
                lines << AttachmentLines(h, QStringLiteral("復元中の端末"), QStringLiteral("開始"));
                t.holderHere = t.holderHere || onThisComputer(h);
            }
            t.holder = lines.join(QStringLiteral("\r\n\r\n"));
            return t;
        }
    }
    int records = 0;
    try {
        QSqlQuery q = hold->exec(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM ") + kTable
                                 + QStringLiteral(" ORDER BY ID"));
        while (q.next()) {
            ++records;
            Record r = recordOf(q);
            if (r.stage != kDone) t.records << r;
        }
    } catch (const DbError &) {
        return remove(std::move(holding), std::move(hold));
    }
    if (t.records.isEmpty()) {
        // Over, or cut off before its first record: nothing to put right.
        if (!make || records > 0) return remove(std::move(holding), std::move(hold));
        t.found = Found::None;
    } else {
        t.found = Found::Left;
    }
    try {
        t.journal.reset(new RestoreJournal(databaseText, std::move(hold), std::move(holding)));
    } catch (const DbError &e) {
        t.found = Found::None;
        t.failure = NotReadText(databaseText, e.text());
    }
    return t;
}

int RestoreJournal::NextId()
{
    return m_writer->scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) + 1 FROM ") + kTable).toInt();
}

void RestoreJournal::Write(const Record &r)
{
    m_writer->exec(QStringLiteral("UPDATE OR INSERT INTO ") + kTable + QStringLiteral(" (") + kColumns
                       + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) MATCHING (ID)"),
                   {r.id, r.stage, r.restored, r.restoredProven ? 1 : 0, r.kept, r.keptSize, r.computer, r.pid,
                    r.started, r.oldCreated});
    m_record = r;
}

void RestoreJournal::Stage(const QString &stage)
{
    Record r = m_record;
    r.stage = stage;
    Write(r);
}

void RestoreJournal::Forget(int id)
{
    m_writer->exec(QStringLiteral("DELETE FROM ") + kTable + QStringLiteral(" WHERE ID = ?"), {id});
}

QString RestoreJournal::Finish()
{
    try {
        // Should it not go now, it decides nothing any more.
        m_writer->exec(QStringLiteral("UPDATE ") + kTable + QStringLiteral(" SET STAGE = ?"), {kDone});
    } catch (const DbError &) {
    }
    m_writer.reset();
    m_holding.reset();
    m_hold.reset();
    return dropJournal(m_database);
}

RestoreJournal::Found RestoreJournal::Look(const QString &databaseText, Record *record, QString *failure)
{
    Taken t;
    try {
        t = Take(databaseText);
    } catch (const DbError &e) {
        if (failure) *failure = e.text();
        return Found::None;
    }
    if (failure && !t.failure.isEmpty()) *failure = t.failure;
    if (record)
        for (auto it = t.records.crbegin(); it != t.records.crend(); ++it)
            if (!it->isNote()) {
                *record = *it;
                break;
            }
    return t.found;
}

QString RestoreJournal::NotReadText(const QString &databaseText, const QString &cause)
{
    return QStringLiteral("データの復元の記録（%1）を読めませんでした。\r\n\r\n※")
               .arg(DatabaseFile::argument(MarkerText(databaseText)))
           + cause;
}

QString RestoreJournal::NotMadeText(const QString &databaseText, const QString &cause)
{
    return QStringLiteral("データの復元の記録（%1）を作れませんでした。\r\n\r\n※")
               .arg(DatabaseFile::argument(MarkerText(databaseText)))
           + cause;
}

QString RestoreJournal::NotRemovedText(const QString &databaseText, const QString &cause)
{
    return QStringLiteral("データの復元の記録（%1）を削除できませんでした。この記録は次に起動するときに削除されます。\r\n\r\n※")
               .arg(DatabaseFile::argument(MarkerText(databaseText)))
           + cause;
}

void RestoreJournal::Reached(const QString &stage)
{
    if (qEnvironmentVariable("KIVUNA_RESTORE_STOP_AT") != stage) return;
    QFile mark(qEnvironmentVariable("KIVUNA_RESTORE_STOP_MARK"));
    if (mark.open(QIODevice::WriteOnly)) mark.close();
    for (;;) ::pause();
}
