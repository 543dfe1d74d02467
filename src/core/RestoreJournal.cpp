#include "core/RestoreJournal.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <unistd.h>

#include "core/RestoreSteps.h"
#include "data/Attachments.h"
#include "data/DatabaseFile.h"
#include "platform/MainWait.h"
#include "platform/ProcessIdentity.h"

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
            MainWait::pause(100, QEventLoop::ExcludeUserInputEvents);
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

// A database text as the server sees it: its path there, the same for
// every workstation, whichever of the server's addresses or names it uses
// (a text of this machine's engine, or a named pipe's, as it is).
QString onServer(const QString &text)
{
    const DatabaseRoute r = Connection::route(text);
    if (r.embedded || r.namedPipe) return text;
    return r.path;
}

// The text by which this program reaches, on the server of its database
// text, what the journal names as the server sees it (an older journal's
// whole text: its path on the server).
QString reachedFrom(const QString &databaseText, const QString &stored)
{
    if (stored.isEmpty() || databaseText.startsWith(QLatin1String("\\\\"))) return stored;
    const DatabaseRoute here = Connection::route(databaseText);
    const qsizetype colon = databaseText.indexOf(QLatin1Char(':'));
    if (here.embedded && colon <= 1) return stored;
    const qsizetype storedColon = stored.indexOf(QLatin1Char(':'));
    const QString path = storedColon <= 1 ? stored : stored.mid(storedColon + 1);
    return databaseText.left(colon) + QLatin1Char(':') + path;
}

RestoreJournal::Record recordOf(const Query &q)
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
std::function<void()> RestoreJournal::GoneHolderLookedAt;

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

namespace {

QString withoutPortOf(const QString &address)
{
    static const QRegularExpression port(QStringLiteral("/\\d+$"));
    return QString(address.trimmed()).remove(port);
}

// The holder's own word of who it is (ProcessIdentity), a variable of its
// holding attachment that the monitoring shows every attachment; set once
// the journal is held, so a program that only looks never has it.
const QString kHolderMark = QStringLiteral("KIVUNA_JOURNAL_HOLDER");
// What the holder does with it (RestoreJournal::Taken::holderWork), for
// others to name.
const QString kWorkMark = QStringLiteral("KIVUNA_JOURNAL_WORK");

void markHolder(Connection &hold, const QString &work)
{
    try {
        hold.scalar(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', ?, ?) FROM RDB$DATABASE"),
                    {kHolderMark, ProcessIdentity::Self().text()});
        hold.scalar(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', ?, ?) FROM RDB$DATABASE"), {kWorkMark, work});
    } catch (const DbError &) {
        // Others cannot tell then whether it is gone, and wait for it.
    }
}

// What each marked holder does, by its attachment's process number and
// address as the server shows them.
QMap<QString, QString> worksSeen(Connection &c)
{
    QMap<QString, QString> out;
    Query q = c.exec(QStringLiteral("SELECT A.MON$REMOTE_PID, A.MON$REMOTE_ADDRESS, V.MON$VARIABLE_VALUE "
                                        "FROM MON$CONTEXT_VARIABLES V "
                                        "JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = V.MON$ATTACHMENT_ID "
                                        "WHERE V.MON$VARIABLE_NAME = ? AND A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION"),
                         {kWorkMark});
    while (q.next())
        out.insert(q.value(0).toString() + QLatin1Char('@') + withoutPortOf(q.value(1).toString()),
                   q.value(2).toString().trimmed());
    return out;
}

// "address/port" as the server saw it: the address.
QString withoutPort(const QString &address)
{
    static const QRegularExpression port(QStringLiteral("/\\d+$"));
    return QString(address.trimmed()).remove(port);
}

// This start as the server sees it: its network address (empty without the
// network) and its computer's name.
struct Seen {
    QString address;
    QString host;
};

Seen seenOf(Connection &c)
{
    Seen s;
    Query q = c.exec(QStringLiteral("SELECT MON$REMOTE_ADDRESS, MON$REMOTE_HOST FROM MON$ATTACHMENTS "
                                        "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"));
    if (q.next()) {
        s.address = withoutPort(q.value(0).toString());
        s.host = q.value(1).toString().trimmed();
    }
    return s;
}

// A holder of the journal as the server's monitoring shows it, with its
// own word of who it is.
struct HolderSeen {
    Seen at;
    qint64 remotePid = 0;
    qint64 ageMs = 0;        // how long its attachment has been there, by the server's clock
    ProcessIdentity identity;
};

QList<HolderSeen> holdersSeen(Connection &c)
{
    QList<HolderSeen> out;
    Query q = c.exec(QStringLiteral("SELECT A.MON$REMOTE_ADDRESS, A.MON$REMOTE_HOST, A.MON$REMOTE_PID, "
                                        "DATEDIFF(MILLISECOND, A.MON$TIMESTAMP, CURRENT_TIMESTAMP), V.MON$VARIABLE_VALUE "
                                        "FROM MON$CONTEXT_VARIABLES V "
                                        "JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = V.MON$ATTACHMENT_ID "
                                        "WHERE V.MON$VARIABLE_NAME = ? AND A.MON$ATTACHMENT_ID <> CURRENT_CONNECTION"),
                         {kHolderMark});
    while (q.next()) {
        HolderSeen h;
        h.at.address = withoutPort(q.value(0).toString());
        h.at.host = q.value(1).toString().trimmed();
        h.remotePid = q.value(2).toLongLong();
        h.ageMs = q.value(3).toLongLong();
        h.identity = ProcessIdentity::FromText(q.value(4).toString());
        out << h;
    }
    return out;
}

// Whether a holder's attachment comes from this computer: the same network
// address as the server sees this start's (two computers cannot share it
// towards one server), and the same name.
bool sameComputer(const Seen &h, const Seen &self)
{
    return !self.address.isEmpty() && h.address == self.address && h.host == self.host;
}

// How old (by the server's clock, in milliseconds) an attachment of a
// holder's address and process number must at least be to be the holder
// program's, once that program is known to be gone; -1 while it is not
// known to be gone: it may run (here, or on another computer, or in a space
// of process numbers this program cannot look into), and it is waited for.
qint64 goneFor(const HolderSeen &h, const Seen &self, const ProcessIdentity &me)
{
    const ProcessIdentity &it = h.identity;
    if (!it.known() || it.pid != h.remotePid || it.machine != me.machine) return -1;
    if (!sameComputer(h.at, self)) return -1;
    const qint64 upMs = ProcessIdentity::UpMs();
    if (it.boot != me.boot) {
        // This computer started again since, if the holder attached before
        // it did: then that program is gone, and every attachment of it is
        // older than this computer's run.
        return upMs >= 0 && h.ageMs > upMs ? upMs : -1;
    }
    if (it.pidSpace != me.pidSpace) return -1;
    const qint64 started = ProcessIdentity::StartOf(it.pid);
    if (started < 0) return 0;
    if (started == it.started) return -1;
    // Its number now belongs to a program started later: the holder's
    // attachments are older than that program.
    return std::max<qint64>(0, upMs - started * 1000 / ProcessIdentity::TicksPerSecond());
}

// Whether a holder is known to be a program running on this computer now,
// in this program's space of process numbers: the server sees it at this
// start's address and name, its word names this installation, this run of
// the computer and this space, and a program of its number and start time
// runs here.
bool runningHere(const HolderSeen &h, const Seen &self, const ProcessIdentity &me)
{
    const ProcessIdentity &it = h.identity;
    return it.known() && it.pid == h.remotePid && !me.machine.isEmpty() && it.machine == me.machine
           && it.boot == me.boot && it.pidSpace == me.pidSpace && sameComputer(h.at, self)
           && ProcessIdentity::StartOf(it.pid) == it.started;
}

// An attachment of a holder's program as the monitoring showed it.
struct Attached {
    qint64 id = 0;
    qint64 ageMs = 0;   // how long it had been there then, by the server's clock
};

// The attachments on the database of c that may be a holder's program's:
// its process number, computer name and address.
QList<Attached> attachedOf(Connection &c, const HolderSeen &h)
{
    QList<Attached> out;
    Query q = c.exec(QStringLiteral("SELECT MON$ATTACHMENT_ID, DATEDIFF(MILLISECOND, MON$TIMESTAMP, CURRENT_TIMESTAMP) "
                                        "FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                                        "AND MON$SYSTEM_FLAG = 0 AND MON$REMOTE_PID = ? AND MON$REMOTE_HOST = ? "
                                        "AND (MON$REMOTE_ADDRESS = ? OR MON$REMOTE_ADDRESS STARTING WITH ?)"),
                         {h.remotePid, h.at.host, h.at.address, h.at.address + QLatin1Char('/')});
    while (q.next()) out << Attached{q.value(0).toLongLong(), q.value(1).toLongLong()};
    return out;
}

// Has the server end the attachments of those numbers on the database of c,
// and waits (bounded) until it has. Only numbers: a program that took the
// gone one's process number since keeps what it attached.
void endAttachments(Connection &c, const QList<qint64> &ids)
{
    for (const qint64 id : ids)
        c.exec(QStringLiteral("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?"), {id});
    QDeadlineTimer deadline(20000);
    for (const qint64 id : ids)
        while (c.scalar(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?"), {id}).toInt() > 0
               && !deadline.hasExpired())
            MainWait::pause(100, QEventLoop::ExcludeUserInputEvents);
}

} // namespace

// Taking hold of the journal, step by step: open it, hold it (letting a
// gone holder go), read it; what is there but cannot serve goes, and a
// journal is made where there is none, when asked.
class RestoreJournal::Taking {
public:
    Taking(const QString &databaseText, bool make)
        : m_database(databaseText), m_marker(MarkerText(databaseText)), m_make(make)
    {
    }

    Taken Run()
    {
        const DatabaseRoute route = Connection::route(m_marker);
        if (route.embedded && !QFileInfo::exists(route.path)) return None();
        if (!Open()) return std::move(m_t);
        if (!Hold()) return std::move(m_t);
        return Read();
    }

private:
    // Opens the journal; false when that decided what Take found.
    bool Open()
    {
        try {
            m_hold = openOn(m_marker);
            return true;
        } catch (const DbError &e) {
            if (DatabaseFile::OpenedElsewhere(e.text())) {
                // The embedded engine keeps the file to one process: another
                // program of this computer works on it; through a server, a
                // program of the server's computer that opened the file
                // with an engine of its own.
                m_t.found = Found::Running;
                m_t.holderHere = Connection::route(m_marker).embedded;
                m_t.holderOnServer = !m_t.holderHere;
            } else if (unreadable(e.text())) {
                // Unreadable: an engine was cut off while it made it (of zero
                // length, or made half), or a disk's fault damaged it. Only
                // one that never began goes; one beside what a restore
                // leaves is the record of a restore cut off, and stays.
                m_t = NeverBegan() ? RemovedUnreadable() : NotRead(e.text());
            } else if (ThereButUnopened(e.text())) {
                // The file is there and the engine may not open it (its
                // permissions): what it says is not known. Beside a
                // database no restore touched it is tried to be removed
                // (and told where it stays); else it stays, unread.
                m_t = NeverBegan() ? RemovedUnreadable() : NotRead(e.text());
            } else if (DatabaseFile::MissingFile(e.text()) || !m_make) {
                // Not there; or not reached (the server, the password): the
                // database itself then tells why.
                m_t = None();
            } else {
                m_t.failure = NotReadText(m_database, e.text());
            }
            return false;
        }
    }

    // Whether a journal that holds no record of a restore (no engine can
    // open it, it was made half, it has no record) never began: only
    // beside a database no restore has touched, online and with no
    // restored copy beside it. Of zero length too: a restore is cut off
    // after its journal was made whole just as well, and a disk's fault
    // may leave any file empty.
    bool NeverBegan()
    {
        if (DatabaseFile::stateOf(m_database) != DatabaseFile::State::Online) return false;
        bool known = false;
        return RestoreSteps::restoredCopies(m_database, &known).isEmpty() && known;
    }

    // Whether the engine's refusal to open the journal says that something
    // is there under its name that it may not open, on this machine or on
    // the server: a file of permissions that keep the engine out (or that
    // it may read but not write), a folder, or anything else the system
    // refuses to open for a cause other than its absence.
    bool ThereButUnopened(const QString &engineText) const
    {
        const DatabaseRoute route = Connection::route(m_marker);
        if (route.embedded && !QFileInfo::exists(route.path)) return false;
        if (engineText.contains(QLatin1String("No such file"), Qt::CaseInsensitive)) return false;
        for (const char *says : {"Permission denied", "Access is denied", "not permitted", "no permission for",
                                 "Is a directory", "I/O error during \"open\""})
            if (engineText.contains(QLatin1String(says), Qt::CaseInsensitive)) return true;
        return false;
    }

    // The cause of a journal that opens but holds no journal's tables.
    static QString NoTables(const DbError &e)
    {
        return QStringLiteral("データの復元の記録の表（%1、%2）がありません。\r\n").arg(kHold, kTable) + e.text();
    }

    // Takes the hold without waiting; a holder that is gone is let go of
    // first. False when that decided what Take found.
    bool Hold()
    {
        bool held = false;
        try {
            m_holding = std::make_unique<Transaction>(*m_hold, Transaction::Wait::ShownByCaller);
            held = m_hold->reserveAlone(kHold);
        } catch (const DbError &e) {
            // Without its tables it is half made; any other failure decides nothing.
            m_holding.reset();
            if (!HalfMade(e)) {
                m_t = NotRead(e.text());
            } else {
                // Opens but holds no journal: made half by a restore cut
                // off as it made it, or something else over the journal.
                // It goes only where no restore left anything.
                m_t = NeverBegan() ? Removed() : NotRead(NoTables(e));
            }
            return false;
        }
        if (!held) {
            QString unreadable;
            const QList<ReservationHolder> holders = m_hold->reservationHolders(kHold, &unreadable);
            if (LetGoneGo(holders)) {
                try {
                    QDeadlineTimer deadline(20000);
                    while (!(held = m_hold->reserveAlone(kHold)) && !deadline.hasExpired())
                        MainWait::pause(100, QEventLoop::ExcludeUserInputEvents);
                } catch (const DbError &e) {
                    m_t = NotRead(e.text());
                    return false;
                }
            }
            if (!held) {
                HeldElsewhere(holders, unreadable);
                return false;
            }
        }
        markHolder(*m_hold, Work());
        return true;
    }

    // Where every holder is a program of this computer that is gone (the
    // server keeps its attachments until it finds that computer gone), the
    // server is told to end all of them, on the journal and on the database
    // itself. Whether it was.
    bool LetGoneGo(const QList<ReservationHolder> &holders)
    {
        if (Connection::route(m_marker).embedded) return false;
        // The attachments each holder's program had, on the database (when
        // it can be reached: shut down, nothing of it is there) and on the
        // journal, taken before its process number is looked at: a program
        // that takes that number later is not among them, and keeps what
        // it attaches.
        std::unique_ptr<Connection> database, journal;
        QList<qint64> onDatabase, onJournal;
        try {
            const Seen self = seenOf(*m_hold);
            const ProcessIdentity me = ProcessIdentity::Self();
            const QList<HolderSeen> seen = holdersSeen(*m_hold);
            if (seen.isEmpty() || seen.size() != holders.size()) return false;
            for (const HolderSeen &h : seen)
                if (goneFor(h, self, me) < 0) return false;
            try {
                database = openOn(m_database);
            } catch (const DbError &) {
            }
            journal = openOn(m_marker);
            QList<std::pair<QList<Attached>, QList<Attached>>> attached;
            for (const HolderSeen &h : seen)
                attached.append({database ? attachedOf(*database, h) : QList<Attached>{}, attachedOf(*journal, h)});
            // The look that decides, after the attachments were taken.
            for (qsizetype i = 0; i < seen.size(); ++i) {
                const qint64 olderThan = goneFor(seen[i], self, me);
                if (olderThan < 0) return false;
                for (const Attached &a : std::as_const(attached[i].first))
                    if (a.ageMs >= olderThan) onDatabase << a.id;
                for (const Attached &a : std::as_const(attached[i].second))
                    if (a.ageMs >= olderThan) onJournal << a.id;
            }
        } catch (const DbError &) {
            return false;
        }
        if (GoneHolderLookedAt) GoneHolderLookedAt();
        // Its attachments to the database first: the journal's hold ends
        // last, so nobody else takes up the journal while the database is
        // still kept.
        try {
            if (database) endAttachments(*database, onDatabase);
        } catch (const DbError &) {
            // Not reached any more: the server keeps them until it finds that
            // computer gone.
        }
        try {
            endAttachments(*journal, onJournal);
        } catch (const DbError &) {
        }
        return true;
    }

    // Another program holds it: who, in the user's words. A holder is named
    // as a program of this computer only where that is known: its own word
    // names this installation, this run of the computer and this space of
    // process numbers, and a program of its number and start time runs
    // here. Any other is named as the server sees it (address and name),
    // without a process number.
    // unreadable: why the server's monitoring could not be read (who holds
    // it is then not known at all).
    void HeldElsewhere(const QList<ReservationHolder> &holders, const QString &unreadable)
    {
        m_t.found = Found::Running;
        if (holders.isEmpty() && !unreadable.isEmpty()) {
            m_t.holderUnknown = unreadable;
            return;
        }
        Seen self;
        QList<HolderSeen> seen;
        QMap<QString, QString> works;
        try {
            self = seenOf(*m_hold);
            seen = holdersSeen(*m_hold);
            works = worksSeen(*m_hold);
        } catch (const DbError &) {
        }
        // What it does, where every holder says the same.
        QStringList said;
        for (const ReservationHolder &h : holders) said << works.value(QString::number(h.pid) + QLatin1Char('@') + h.address);
        said.removeDuplicates();
        if (said.size() == 1) m_t.holderWork = said.first();
        const ProcessIdentity me = ProcessIdentity::Self();
        QStringList lines;
        for (const ReservationHolder &h : holders) {
            const bool atThisAddress = sameComputer({h.address, h.host}, self);
            bool runsHere = h.local && Connection::route(m_marker).embedded;
            for (const HolderSeen &s : std::as_const(seen))
                if (s.remotePid == h.pid && s.at.address == h.address && s.at.host == h.host)
                    runsHere = runsHere || runningHere(s, self, me);
            // A process number means something only on the computer whose
            // program it is, in its space of numbers.
            AttachmentInfo named = h;
            if (!runsHere) named.pid = 0;
            lines << AttachmentLines(named, runsHere ? QStringLiteral("復元中の端末") : QStringLiteral("サーバから見た端末"),
                                     QStringLiteral("開始"));
            m_t.holderHere = m_t.holderHere || runsHere;
            m_t.holderAtThisAddress = m_t.holderAtThisAddress || atThisAddress;
        }
        m_t.holder = lines.join(QStringLiteral("\r\n\r\n"));
    }

    // Reads the records of the held journal; one read whole without any
    // that decide something goes (unless it is to be made). A reading that
    // fails (a fetch too) decides nothing: the journal stays as it is.
    Taken Read()
    {
        int records = 0;
        try {
            Query q = m_hold->exec(QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM ") + kTable
                                       + QStringLiteral(" ORDER BY ID"));
            while (q.next()) {
                ++records;
                Record r = recordOf(q);
                r.restored = reachedFrom(m_database, r.restored);
                if (r.stage != kDone) m_t.records << r;
            }
        } catch (const DbError &e) {
            m_t.records.clear();
            if (!HalfMade(e)) return NotRead(e.text());
            return NeverBegan() ? Removed() : NotRead(NoTables(e));
        }
        if (m_t.records.isEmpty()) {
            // Over (every record says so): nothing to put right.
            if (records > 0) return Removed();
            // Cut off before its first record: beside a database no restore
            // touched nothing to put right; beside anything a restore
            // leaves, what it should say is missing.
            if (!m_make) {
                if (NeverBegan()) return Removed();
                return NotRead(QStringLiteral("データの復元の記録に、復元の記録が一件もありません。"));
            }
            m_t.found = Found::None;
        } else {
            m_t.found = Found::Left;
        }
        Keep();
        return std::move(m_t);
    }

    // The held journal goes to the one who took it.
    void Keep()
    {
        try {
            m_t.journal.reset(new RestoreJournal(m_database, std::move(m_hold), std::move(m_holding)));
        } catch (const DbError &e) {
            m_t.records.clear();
            m_t = NotRead(e.text());
        }
    }

    // Whether the failure e of the held journal's first use came from a
    // journal made half (cut off before both its tables were there), as a
    // reading of the engine's catalogue tells; a journal of which that
    // cannot be told is not half made.
    bool HalfMade(const DbError &e)
    {
        // A lost connection is opened again by the next statement: that one
        // would tell nothing of the journal's reading.
        if (e.connectionLost() || !m_hold->isOpen() || m_hold->lost()) return false;
        try {
            return m_hold->scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN (?, ?)"),
                                  {kHold, kTable})
                       .toInt()
                   < 2;
        } catch (const DbError &) {
            return false;
        }
    }

    // The journal could not be read: it stays as it is, and decides
    // nothing (the journal's hold goes with this look).
    Taken NotRead(const QString &cause)
    {
        m_holding.reset();
        m_hold.reset();
        m_t.found = Found::Unread;
        m_t.journal.reset();
        m_t.records.clear();
        m_t.unread = cause;
        m_t.failure = NotReadText(m_database, cause);
        return std::move(m_t);
    }

    // What is there cannot serve as a journal (made half, or over): it goes.
    Taken Removed()
    {
        m_holding.reset();
        m_hold.reset();
        if (const QString failure = dropJournal(m_database); !failure.isEmpty()) {
            // It decides nothing; the next start tries again.
            m_t.found = Found::None;
            m_t.failure = failure;
            return std::move(m_t);
        }
        return None();
    }

    // What the engine cannot read goes, unless something has it: then it
    // is being made at this moment, and decides nothing yet.
    Taken RemovedUnreadable()
    {
        try {
            DatabaseFile::removeUnreadable(m_marker);
        } catch (const DatabaseFile::InUse &) {
            m_t.found = Found::Running;
            m_t.holderHere = Connection::route(m_marker).embedded;
            return std::move(m_t);
        } catch (const DbError &e) {
            m_t.failure = NotRemovedText(m_database, e.text());
            return std::move(m_t);
        }
        return None();
    }

    // There is none: one is made and held, when asked.
    Taken None()
    {
        m_t.found = Found::None;
        if (!m_make) return std::move(m_t);
        try {
            DatabaseFile::createAt(DatabaseFile::argument(m_marker));
        } catch (const DbError &e) {
            // Made by another restore that began at this moment, or the
            // place takes no database.
            Taken again = Take(m_database, false);
            if (again.found == Found::None && again.failure.isEmpty()) again.failure = NotMadeText(m_database, e.text());
            return again;
        }
        try {
            DatabaseFile::forceWrites(DatabaseFile::argument(m_marker));
            m_hold = openOn(m_marker);
            m_hold->exec(QStringLiteral("CREATE TABLE ") + kHold + QStringLiteral(" (ID INTEGER NOT NULL PRIMARY KEY)"));
            m_hold->exec(QStringLiteral("CREATE TABLE ") + kTable
                         + QStringLiteral(" (ID INTEGER NOT NULL PRIMARY KEY, STAGE VARCHAR(20) NOT NULL, "
                                          "RESTORED VARCHAR(4000), RESTORED_PROVEN SMALLINT, KEPT VARCHAR(4000), "
                                          "KEPT_SIZE BIGINT, COMPUTER VARCHAR(255), PID BIGINT, STARTED TIMESTAMP, "
                                          "OLD_CREATED VARCHAR(40))"));
            m_holding = std::make_unique<Transaction>(*m_hold, Transaction::Wait::ShownByCaller);
            if (!m_hold->reserveAlone(kHold)) throw DbError(QStringLiteral("他の端末でデータの復元を実行中です。"));
            markHolder(*m_hold, Work());
            m_t.journal.reset(new RestoreJournal(m_database, std::move(m_hold), std::move(m_holding)));
        } catch (const DbError &e) {
            m_t.failure = NotMadeText(m_database, e.text());
        }
        return std::move(m_t);
    }

    // What this program does with the journal it holds, as others are told.
    QString Work() const { return m_make ? QStringLiteral("restore") : QStringLiteral("start"); }

    const QString m_database;
    const QString m_marker;
    const bool m_make;
    Taken m_t;
    std::unique_ptr<Connection> m_hold;
    std::unique_ptr<Transaction> m_holding;
};

RestoreJournal::Taken RestoreJournal::Take(const QString &databaseText, bool make)
{
    return Taking(databaseText, make).Run();
}

bool RestoreJournal::Held()
{
    // The server ends a hold by ending its attachment: a statement on it fails then.
    const QString own = QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION");
    try {
        return m_hold && m_writer && m_hold->scalar(own).toInt() == 1 && m_writer->scalar(own).toInt() == 1;
    } catch (const DbError &) {
        return false;
    }
}

QString RestoreJournal::NotHeldText(const QString &databaseText)
{
    return LostHoldText(databaseText, QStringLiteral("データベースとバックアップには、これ以上何もしていません。"));
}

QString RestoreJournal::LostHoldText(const QString &databaseText, const QString &what)
{
    return QStringLiteral("データの復元の記録（%1）をこのプログラムが保持できなくなったため、ここで処理を中止しました。")
               .arg(DatabaseFile::argument(MarkerText(databaseText)))
           + what
           + QStringLiteral("\r\n他の端末でデータの復元、またはその中断の処理を行っている可能性があります。");
}

int RestoreJournal::NextId()
{
    return m_writer->scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) + 1 FROM ") + kTable).toInt();
}

void RestoreJournal::Written(const std::function<void(Connection &)> &work)
{
    // The driver's own commit after a statement drops what the server
    // answers to it: a commit the server refuses (a full or failing disk
    // under the journal) would count as written.
    Transaction t(*m_writer, Transaction::Wait::ShownByCaller);
    work(*m_writer);
    t.commit();
}

void RestoreJournal::Write(const Record &r)
{
    // Each step of a restore begins with its record: none is written, and
    // the step not taken, once the journal is not this program's any more.
    if (!Held()) throw DbError(NotHeldText(m_database));
    Written([&r](Connection &c) {
        c.execute(QStringLiteral("UPDATE OR INSERT INTO ") + kTable + QStringLiteral(" (") + kColumns
                      + QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) MATCHING (ID)"),
                  {r.id, r.stage, onServer(r.restored), r.restoredProven ? 1 : 0, r.kept, r.keptSize, r.computer, r.pid,
                   r.started, r.oldCreated});
    });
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
    if (!Held()) throw DbError(NotHeldText(m_database));
    Written([id](Connection &c) { c.execute(QStringLiteral("DELETE FROM ") + kTable + QStringLiteral(" WHERE ID = ?"), {id}); });
}

QString RestoreJournal::Finish()
{
    try {
        // Should it not go now, it decides nothing any more: a journal whose
        // records all went says so too (one without any record is the
        // record of a restore cut off before its first, beside what a
        // restore may leave).
        Written([](Connection &c) {
            c.execute(QStringLiteral("UPDATE ") + kTable + QStringLiteral(" SET STAGE = ?"), {kDone});
            if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + kTable).toInt() == 0)
                c.execute(QStringLiteral("INSERT INTO ") + kTable + QStringLiteral(" (ID, STAGE) VALUES (1, ?)"), {kDone});
        });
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
        if (const std::optional<Record> last = LastRestore(t.records)) *record = *last;
    return t.found;
}

std::optional<RestoreJournal::Record> RestoreJournal::LastRestore(const QList<Record> &records)
{
    for (auto it = records.crbegin(); it != records.crend(); ++it)
        if (!it->isNote()) return *it;
    return std::nullopt;
}

QString RestoreJournal::NotReadText(const QString &databaseText, const QString &cause, const QString &afterFirstLine)
{
    return QStringLiteral("データの復元の記録（%1）を読めませんでした。")
               .arg(DatabaseFile::argument(MarkerText(databaseText)))
           + (afterFirstLine.isEmpty() ? QString() : QStringLiteral("\r\n") + afterFirstLine) + QStringLiteral("\r\n\r\n※")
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
