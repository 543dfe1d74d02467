#pragma once
// The program's connection to its Firebird database. Start-up composes the
// database text from the server settings; the connection routes it: a host
// on this machine opens the file with the embedded engine, any other host
// goes over TCP, and a named-pipe text is refused. Opening over TCP first
// makes sure the server answers within a bounded time, so a server that is
// unreachable or silent never holds the program up.
#include "data/ServerCall.h"

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlRecord>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class AnswerWatch;
class CallThread;
class Connection;
class QSqlQuery;
class Rows;
class QSqlRecord;
class QThread;

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &text, bool connectionLost = false, const QString &reason = {})
        : std::runtime_error(text.toStdString()), m_text(text), m_reason(reason), m_connectionLost(connectionLost)
    {
    }
    const QString &text() const { return m_text; }
    // The engine's (or the network's) own reason alone, without the words
    // the program put above it; the whole text where there are none.
    const QString &reason() const { return m_reason.isEmpty() ? m_text : m_reason; }
    // The connection to the database server was lost (or could not be
    // opened again): what was under way on it is gone with it.
    bool connectionLost() const { return m_connectionLost; }

private:
    QString m_text;
    QString m_reason;
    bool m_connectionLost;
};

// What a user reads when the database refused a save, a delete or an import:
// the program's own message, the engine's text below it as detail (the
// engine speaks English).
QString DbFailureText(const QString &message, const QString &engineText);

struct DatabaseRoute {
    bool namedPipe = false;
    bool embedded = false;   // the file is opened in this process
    QString host;            // empty when embedded
    int port = -1;           // -1: the server's default
    QString path;
};

// An attachment to a database as the engine's monitoring shows it; told to
// the user by AttachmentLines (data/Attachments.h).
struct AttachmentInfo {
    bool local = false;    // attached without the network: on the database's own computer
    QString address;       // the network address, without the port
    QString host;          // the computer's name
    QString process;       // the program's file
    qint64 pid = 0;        // its process number; 0: not told
    QDateTime since;       // since when, by the server's clock
};

// An attachment that holds (or may hold) a reservation
// (Connection::reservationHolders); since is the start of its transaction.
struct ReservationHolder : AttachmentInfo {
    bool marked = false;   // its reservation names the table; false: it may hold it
};

// The rows and columns a statement returned: read where the statement ran,
// in the same call, and handed over whole. Reading them (next, value,
// record) reads memory on the caller's thread.
class Query {
public:
    Query() = default;

    // The next row (false after the last).
    bool next() { return ++m_at < rows(); }
    QVariant value(int column) const;
    QVariant value(const QString &name) const;
    // The columns, as the driver described them where the statement ran.
    QSqlRecord record() const;
    int rows() const { return m_columns ? int(m_cells.size() / size_t(m_columns)) : 0; }

private:
    friend class Rows;
    std::shared_ptr<const QSqlRecord> m_record;
    int m_columns = 0;
    std::vector<QVariant> m_cells;   // row after row
    int m_at = -1;
};

// A statement prepared for repeated execution (the import's inserts): it
// lives where the connection's calls run, kept there under a number this
// object holds, and is dropped there (a call) when this object is. The
// values bound are kept here until the statement runs (Connection::run).
// Move only; its connection must outlive it.
class Prepared {
public:
    Prepared() = default;
    ~Prepared();
    Prepared(Prepared &&other) noexcept;
    Prepared &operator=(Prepared &&other) noexcept;
    Prepared(const Prepared &) = delete;
    Prepared &operator=(const Prepared &) = delete;

    void bindValue(int position, const QVariant &value);
    QString lastQuery() const { return m_sql; }
    bool isPrepared() const { return m_c != nullptr; }

private:
    friend class Connection;
    void drop();
    Connection *m_c = nullptr;
    int m_id = 0;
    QString m_sql;
    QVariantList m_binds;
};

class Connection {
public:
    explicit Connection(const QString &connectionName = QStringLiteral("SQLC_DB"));
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // The parameter "Database": "host:path", "host/port:path", "\\host\path".
    void setDatabaseText(const QString &text) { m_text = text; }
    QString databaseText() const { return m_text; }

    // Throws DbError with the driver's text; a database file another program
    // on this computer has open says so in the user's words.
    void open();
    // Rolls back what is open and detaches. False when the server did not
    // answer the detach within the watch's bound: the attachment was then
    // dropped on this side, and the server ends it itself once it finds the
    // program gone (nothing saved depends on it).
    bool close();
    bool isOpen() const;

    // ---- A connection that was lost ----------------------------------------------
    // A statement that finds the server's connection gone (the network
    // failed, the server went away or ended the attachment) marks the
    // connection lost and throws DbError with connectionLost() set; an open()
    // that failed leaves it wanted the same way, until close(). Nothing more
    // is sent on it: the next action (a Transaction, a ReadSnapshot or a
    // statement outside a transaction) drops the dead attachment and opens
    // the connection again, and only then goes on. When the server does not
    // answer yet, that action fails with the reason, and the one after tries
    // again. A transaction start or a statement's preparation that finds the
    // connection gone (nothing of the action done yet) reopens it and is
    // tried once more at once.
    bool lost() const { return m_lost; }
    // The last open() failed because the server did not answer (its port, the
    // attach or the first statement): asking it more now would wait again.
    bool silentAtOpen() const { return m_silentAtOpen; }
    // The next open() goes on with a wait the clerk has seen since began (a
    // nowMs: the start, which waited for other things first): a server
    // silent then names the whole of it.
    void continuesWaitSince(qint64 began)
    {
        m_unansweredSince = began;
        m_unansweredUntil = nowMs();
    }
    // Called after the connection was opened again (whatever the others
    // changed meanwhile is to be read anew).
    std::function<void()> onReopened;
    // Opens a lost connection again now; true when it was lost and is open
    // again. The server is then told to end the lost attachment, and is
    // given a while to do it: what it still held (a transaction whose client
    // is gone, a reservation) is undone, never committed later. Throws
    // DbError (connectionLost() set) when it cannot open.
    bool reopenIfLost();
    // Whether the attachment the connection had before it was last opened
    // again is still on the server (its transaction may then still end
    // either way). False when there was none or it cannot be told.
    bool previousAttachmentAlive();
    // Whether an attachment of this program (attachmentId() of an earlier
    // moment) is still on the server; true when it cannot be told.
    bool attachmentAlive(const QVariant &attachment);
    // ---- A wait the clerk sees ---------------------------------------------------
    // On the program's main thread: called with what the program waits for
    // when a wait has lasted long enough to show the busy window (opening
    // again waits for the server to end the lost attachment; a call waits for
    // the server's answer), and with an empty text when it is over; the
    // windows show it (TF_close::ShowWaits). Every wait is a ServerCall.
    std::function<void(const QString &what)> onWaiting;
    static QString reopeningText();    // "サーバと接続し直しています．．．"
    static QString answerWaitText();   // a call waits for the server's answer
    // A main-thread statement, transaction or snapshot begun on a
    // connection while the main thread waits in its events for the server's
    // answer on it (from a timer or a queued call run inside that wait), or
    // while the connection is handed to another thread, is refused with
    // DbError before it reaches the server: it would act inside the waiting
    // transaction, or on a connection another thread uses.
    // How many were refused in this process.
    static int callsRefusedWhileWaiting();

    // ---- A statement that gets no answer ----------------------------------------
    // The client library's handle of the open attachment (0: none), read on
    // the connection's own thread, and its number on the server (over TCP;
    // invalid when not known).
    unsigned int handle() const;
    QVariant attachmentId() const { return m_attachment; }
    // Drops the attachment of handle on this side at once, from any thread,
    // whatever the network does: a call waiting for the server's answer on it
    // fails as for a lost connection, and so does every later one until the
    // connection is opened again. The server undoes the attachment's
    // transaction once it notices, or when the next action has it end the
    // old attachment. Over TCP only: the embedded engine has no such side.
    static void dropNow(unsigned int handle);
    // The watch over this connection's calls (null: none). While one is
    // set, each call (a statement, a transaction's start and end, the
    // detach) stores when it began on the watch's clock (a steady clock's
    // milliseconds, see nowMs) and 0 once it has its answer, and each
    // open() has the watch follow the new attachment before its first
    // statement. A call the watch gives up fails as for a lost connection.
    // Set by AnswerWatch.
    AnswerWatch *watch() const { return m_watch.load(); }
    void setWatch(AnswerWatch *watch) { m_watch = watch; }
    // Over TCP every connection has a watch (the one set, else one of its
    // own made when it opens) and a thread of its own for its calls. A
    // connection left unwatched has neither: it is used only on the thread
    // that opens it, and that thread bounds its calls itself (the watch's
    // own look at the server; a benchmark's baseline). Set before open().
    void leaveUnwatched() { m_unwatched = true; }
    // The thread the connection's attachment is made and used on (null:
    // none, the embedded engine, whose calls run where they are asked).
    CallThread *callThread() const { return m_thread.get(); }
    static qint64 nowMs();
    // Hands the connection to another thread (a long run that keeps this
    // thread's windows answering); only the thread that has it may hand it
    // on, and it must be handed back before that thread ends.
    void handTo(QThread *thread);
    // The users' words for a server that did not answer at host's port
    // since began (a nowMs), about what (a database text or name).
    static QString serverSilentText(const QString &host, int port, qint64 began, const QString &what);
    // The users' words for a lost connection and for a database file held by
    // another program on this computer.
    static QString lostText();
    static QString openedElsewhereText();
    // A close whose detach the server did not answer (close() false).
    static QString detachUnansweredText();
    bool isEmbedded() const { return m_route.embedded; }
    QString name() const { return m_name; }
    // Gives a connection that was never opened another name (a second
    // workstation in one process needs a name of its own).
    void setName(const QString &name);

    // Explicit transaction state (see Transaction).
    bool inTransaction() const { return m_inTransaction; }

    // ---- Statements: each one call ---------------------------------------------
    // A statement is one call where the connection's calls run: it is made,
    // prepared, run, read and ended there, and only the values read cross
    // back. Binds are positional ("?"); a failure throws DbError, marking
    // the connection lost where that was the cause. Outside a transaction a
    // lost connection is opened again first, and a statement whose
    // preparation finds it gone is tried once more.

    // Every row of a statement.
    Query exec(const QString &sql, const QVariantList &binds = {});
    // First column of the first row, or an invalid QVariant when no row.
    QVariant scalar(const QString &sql, const QVariantList &binds = {});
    // Rows affected by a statement.
    int execute(const QString &sql, const QVariantList &binds = {});
    // A statement's rows read by work where the statement runs, which
    // returns what it built of them (a large read's rows, without a copy of
    // them as values first). work may run on another thread: it holds
    // nothing of the caller's by reference, fills what it returns, and
    // touches no widget and sends no signal.
    template <class R>
    R read(const QString &sql, const QVariantList &binds, std::function<R(Rows &)> work);

    // Prepares a statement for repeated execution (one call).
    Prepared prepare(const QString &sql);
    // Runs a prepared statement with the values bound to it (one call):
    // the rows it returned.
    static Query run(Prepared &s);
    // The same, returning the rows it changed.
    static int runCount(Prepared &s);

    // Test seam: called on this thread before each statement it runs
    // through a connection (exec, scalar, execute, run), with the
    // statement's text, and before a Transaction's commit with "COMMIT";
    // what it throws fails the statement. Empty: none.
    static void setStatementHook(std::function<void(const QString &sql)> hook);
    // This thread's hook (for a thread that works on its behalf).
    static std::function<void(const QString &sql)> statementHook();

    // Locks one row for the rest of the open transaction (SELECT ... WITH
    // LOCK): another transaction that locks the row waits for this one and
    // then takes the row as committed (false when it was deleted); one that
    // updates or deletes it waits and then fails with a conflict. Each row is locked once
    // per transaction; asking again returns at once. table and keyColumn are
    // code-generated names, key is bound. False when the row does not exist;
    // throws DbError outside a transaction and on a conflict.
    bool lockRow(const QString &table, const QString &keyColumn, const QVariant &key);

    // Reserves a table for the open transaction without waiting: only one
    // transaction of all attachments holds a table reserved at a time. True
    // when this transaction holds it now (asking again returns at once),
    // false at once when another transaction holds it. The reservation is a
    // transaction of its own on this attachment that does nothing else; it
    // ends when the open transaction ends, however it ends (commit,
    // rollback, the connection closed), and the server drops it with a dead
    // attachment. Reading the table is not held up by it, and no statement
    // of the program writes a table it reserves. table: a name the program
    // fixes. Throws DbError outside a transaction, for a second table, and
    // on any other error.
    //
    // The reservation says whose it is: before it is taken, the open
    // transaction gets a variable named after the table that the engine's
    // monitoring shows every attachment, naming this program's process and
    // computer for an engine that cannot tell them itself (the embedded
    // one). A mark that cannot be set leaves the reservation as it is:
    // others then learn less about who holds it.
    bool reserveAlone(const QString &table);
    // Who holds the table reserved, as far as the engine's monitoring tells:
    // every reservation is a writing transaction that does not wait, so the
    // other attachment with such a transaction and the table's mark; when
    // none has the mark (a program that does not mark it), the other
    // attachments with such a transaction (marked false), each with that
    // transaction's start. Read only when a reservation was refused; never
    // throws: empty when the monitoring cannot be read, or not within
    // monitoringLimitMs (a busy server; the read is then cancelled, so the
    // refusal is not held up by it); unreadable then gets why (the engine's
    // text), and is emptied when the monitoring was read.
    QList<ReservationHolder> reservationHolders(const QString &table, QString *unreadable = nullptr);
    static constexpr int kMonitoringLimitMs = 3000;
    static int monitoringLimitMs;
    // How many times such a read reached its limit in this process (and
    // was cancelled, when it still ran).
    static int monitoringReadsCancelled();

    // Draws the next identifier from an identifier procedure
    // ("STR_GET_TENPO_ID") and formats it as ten digits.
    QString nextId(const QString &procedure);
    static QString formatId(qint64 n);

    static DatabaseRoute route(const QString &databaseText);
    static bool isThisMachine(const QString &host);
    // The first packet a client sends a server (to attach path), offering
    // none of its protocols: a Firebird server answers it at once with a
    // refusal, which tells it is there and answers; anything else closes
    // the connection or stays silent.
    static QByteArray knockPacket(const QByteArray &path);
    // The text a server-side tool (gbak) is given for a route over TCP:
    // "host:path" or "host/port:path".
    static QString serverText(const DatabaseRoute &route);

    static const char *userName() { return "SYSDBA"; }
    // The server administrator's password (UTF-8) for every attachment, the
    // attachment count, the service check and gbak: the shop's own from the
    // settings, else the program's fixed default.
    static const char *password();
    static QByteArray defaultPassword() { return QByteArrayLiteral("masterkey"); }
    // Empty: the default.
    static void setPassword(const QByteArray &password);

    // How long opening waits for a server's port to answer before giving up.
    static constexpr int kConnectTimeoutMs = 15000;
    // The port of a server whose route names none.
    static constexpr int kDefaultServerPort = 3050;
    static int connectTimeoutMs;

    // Test seam: a server of the tests' own on this machine. While set, a
    // database text naming this machine goes over TCP to 127.0.0.1 at that
    // port (instead of opening the file in this process), and the server's
    // SYSDBA password is used by every connection and tool. A bare path
    // still opens the file in this process.
    static void useLoopbackServer(int port, const QByteArray &password);
    static void useEmbeddedEngine();

private:
    friend class Prepared;
    friend class Rows;
    friend class ServerCall;
    friend class Transaction;
    friend class ReadSnapshot;
    // Throws DbError when silent; waitBegan: when the wait the clerk sees began.
    void probeServer(const QString &host, int port, qint64 waitBegan);
    QString silentText(const QString &host, int port, qint64 waitBegan) const;
    // A connection name of its own for the next open, where an attach given
    // up still holds the last one's driver.
    QString m_baseName;
    int m_names = 0;
    bool closeHandle();
    // Marks the connection lost when engineText says so; the error to throw.
    // reason: the engine's own text alone (empty: engineText).
    DbError failure(const QString &engineText, const QString &reason = {});
    // Throws DbError for a call begun on the main thread while it waits for
    // the server on c.
    static void refuseWhileWaiting(const Connection *c);
    int m_callsWaiting = 0;   // the main thread handles its events in a wait for the server on it
    // The connection is handed to another thread (a run apart): the main
    // thread's calls on it are refused.
    std::atomic<bool> m_away{false};
    // What the waits on it are for (ServerCall::Purpose; empty: the answer).
    QString m_purpose;
    int m_purposes = 0;
    std::unique_ptr<CallThread> m_thread;
    std::unique_ptr<AnswerWatch> m_ownWatch;
    bool m_unwatched = false;
    QString m_name;
    std::atomic<AnswerWatch *> m_watch{nullptr};
    // The call the watch last gave up for want of an answer: when it began
    // and when it ended (nowMs; 0: none since the last probe). A probe of
    // the server soon after it (opening again within kSameWaitMs) is the
    // same wait to the clerk, and its message names the whole of it.
    qint64 m_unansweredSince = 0;
    qint64 m_unansweredUntil = 0;
    static constexpr qint64 kSameWaitMs = 5000;
    // The call begun at began got no answer and the watch gave it up now.
    void unanswered(qint64 began);
    // When the wait the clerk sees began, for a probe of the server now: the
    // call given up just before, else now.
    qint64 waitBegan();
    bool m_lost = false;
    bool m_silentAtOpen = false;
    // ---- Where the calls run ----------------------------------------------------
    // The attachment as the driver keeps it (its registration with Qt's SQL
    // module, its prepared statements): made by the attach, used by every
    // call and ended by the detach, all where the connection's calls run
    // (over TCP its call thread). Null while not open. Each call holds it
    // by its own pointer, so an attach given up keeps what it made.
    struct Link;
    std::shared_ptr<Link> m_link;
    // The client library's handle of the open attachment (0: none), read by
    // the attach where it ran; read by any thread (a cancel, the watch).
    std::atomic<unsigned int> m_handle{0};
    // The engine's failure inside a call, turned into the caller's DbError
    // (failure()) once the call is back; atPrepare: nothing was run yet.
    struct EngineFailure {
        QString text, reason;
        bool atPrepare = false;
    };
    [[noreturn]] static void fail(const QSqlQuery &q, bool atPrepare = false);
    [[noreturn]] static void failOn(const QSqlDatabase &db);
    // The steps of open(): the call thread and the watch; the attach, with
    // its retries, given up after its bound; the attachment's number, its
    // first statement.
    void prepareThread();
    void attach(int port, qint64 began);
    void identify(int port, qint64 began);
    // One call on the open attachment; an engine's failure in it comes
    // back as failure().
    template <class R>
    R call(std::function<R(Link &)> work);
    // One statement's call: refused inside a wait, a lost connection
    // opened again first outside a transaction, and tried once more when
    // its preparation found the connection gone.
    // hooked: the text the statement hook is told (empty: none).
    template <class R>
    R statementCall(std::function<R(Link &)> work, const QString &hooked = {});
    // Before a statement's call: refused, opened again, open. Whether it
    // runs outside a transaction.
    bool beginStatement();
    // Hands this thread's statement hook to the attachment the next try
    // runs on (a try again after a reopen runs on a new one).
    void armHook(const QString &hooked);
    // Before a prepared statement's call: refused inside a wait.
    void beginPrepared(const QString &sql);
    static std::atomic<qint64> *clockOf(Connection *c);
    template <class R>
    static R readOn(Link &l, const QString &sql, const QVariantList &binds, std::atomic<qint64> *clock,
                    const std::function<R(Rows &)> &work);
    // A prepared statement's call.
    template <class R>
    static R runPrepared(Prepared &s, std::function<R(Rows &)> work);
    QVariant m_attachment;            // its attachment's number on the server (over TCP)
    QVariant m_previousAttachment;    // the one before it was opened again
    void endAttachment(const QVariant &attachment);
    QString m_text;
    DatabaseRoute m_route;
    bool m_inTransaction = false;
    QSet<QString> m_lockedRows;   // "table\x1fkey" of the open transaction
    // The reservation of reserveAlone: the client library's handle of its
    // transaction (0: none) and the table.
    unsigned int m_reservation = 0;
    QString m_reservedTable;
    void endReservation();
    void transactionEnded();
    // A Transaction's or ReadSnapshot's start (snapshot: read-only), tried
    // once more when it finds the connection gone.
    void start(bool snapshot);
    // Its end, as one call: the commit (or, where it fails or commit is
    // false, the rollback). The commit's failure, the connection marked
    // lost where that was the cause.
    std::optional<DbError> finish(bool commit);
};

// A statement while it runs, inside one call on its connection (where the
// connection's calls run): its columns, its rows one by one, its count.
// Made and ended there by Connection::read; nothing of it leaves the call
// but the values read from it.
class Rows {
public:
    ~Rows();
    Rows(const Rows &) = delete;
    Rows &operator=(const Rows &) = delete;

    // The next row (false after the last); a failed fetch fails the call.
    // Every 64 rows the watch's clock starts again: rows that keep coming
    // are answers.
    bool next();
    QVariant value(int column) const;
    QSqlRecord record() const;
    // The rows the statement changed, asked of the server; one that
    // cannot be read fails the call.
    int rowsAffected();
    // The rows that are left, as a value.
    Query rest();

private:
    friend class Connection;
    // sql made, prepared, bound and run on the attachment.
    Rows(Connection::Link &l, const QString &sql, const QVariantList &binds, std::atomic<qint64> *clock);
    // The prepared statement id bound and run.
    Rows(Connection::Link &l, int id, const QVariantList &binds, std::atomic<qint64> *clock);
    std::unique_ptr<QSqlQuery> m_own;   // a statement of this call alone
    QSqlQuery *m_q = nullptr;
    std::atomic<qint64> *m_clock;
    int m_n = 0;
};

// One committed state of the database for everything a run reads (a
// report with its totals, the revenue list, the calendar): a read-only
// snapshot transaction on the connection from the constructor until end()
// or the destructor, which commits it (it wrote nothing) in every outcome,
// an exception included. Another workstation's commits during the scope are
// not seen. Opened where a transaction is already open on the connection
// (a read within a save, a run within a run) it adds nothing: the reads
// belong to that transaction. A connection that is not open is left to the
// statements, which report it. While the snapshot is open a Transaction on
// the connection is refused as for any open transaction, so the scope never
// spans an event loop (a message box, a dialog): end it first.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Connection *c);   // throws DbError when it cannot start
    ~ReadSnapshot() { end(); }
    ReadSnapshot(const ReadSnapshot &) = delete;
    ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    void end();
    // True while this scope holds a snapshot of its own.
    bool active() const { return m_c != nullptr; }

private:
    Connection *m_c = nullptr;
};

// One explicit transaction (read committed, waiting for locks; see
// isc_start_transaction in Connection.cpp): begins in the constructor, rolls
// back in the destructor unless commit() ran. Starting one while another is
// open on the same connection throws DbError (callers that must refuse
// quietly ask Connection::inTransaction() first).
//
// On the main thread a transaction is one wait the clerk sees, from its
// start to its commit or rollback: its statements and its commit show the
// wait cursor and the busy window once, from the transaction's own start,
// and what is typed meanwhile is handed over at its end. Nothing inside it
// may show a message or a window. A transaction that lasts across the
// windows of a long action (an import's run with its cancel button, the
// hold a restore keeps across its questions) is shown by that action.
class Transaction {
public:
    enum class Wait { One, ShownByCaller };
    explicit Transaction(Connection &c, Wait wait = Wait::One);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();
    void rollback();
    bool active() const { return m_active; }

private:
    Connection &m_c;
    bool m_active = false;
    std::unique_ptr<ServerCall> m_wait;   // the wait shown while the transaction is open
};

// ---- The calls' templates --------------------------------------------------------------

template <class R>
R Connection::call(std::function<R(Link &)> work)
{
    std::shared_ptr<Link> link = m_link;
    if (!link) throw DbError(QStringLiteral("データベースに接続されていません。"));
    try {
        return ServerCall::run<R>(this, [link, work = std::move(work)]() -> R { return work(*link); });
    } catch (const EngineFailure &f) {
        throw failure(f.text, f.reason);
    }
}

template <class R>
R Connection::statementCall(std::function<R(Link &)> work, const QString &hooked)
{
    const bool outside = beginStatement();
    for (int attempt = 1;; ++attempt) {
        armHook(hooked);
        std::shared_ptr<Link> link = m_link;
        try {
            return ServerCall::run<R>(this, [link, work]() -> R { return work(*link); });
        } catch (const EngineFailure &f) {
            const DbError e = failure(f.text, f.reason);
            // Nothing was done yet: found gone now, it is opened again and
            // the statement tried once more.
            if (!(outside && attempt == 1 && f.atPrepare && e.connectionLost() && reopenIfLost())) throw e;
        }
    }
}

template <class R>
R Connection::readOn(Link &l, const QString &sql, const QVariantList &binds, std::atomic<qint64> *clock,
                     const std::function<R(Rows &)> &work)
{
    Rows rows(l, sql, binds, clock);
    return work(rows);
}

template <class R>
R Connection::read(const QString &sql, const QVariantList &binds, std::function<R(Rows &)> work)
{
    return statementCall<R>([sql, binds, clock = clockOf(this), work = std::move(work)](Link &l) -> R {
        return readOn<R>(l, sql, binds, clock, work);
    }, sql);
}

template <class R>
R Connection::runPrepared(Prepared &s, std::function<R(Rows &)> work)
{
    Connection *c = s.m_c;
    if (!c) throw DbError(QStringLiteral("準備されていない文は実行できません。"));
    c->beginPrepared(s.m_sql);
    return c->call<R>([id = s.m_id, binds = s.m_binds, clock = clockOf(c), work = std::move(work)](Link &l) -> R {
        Rows rows(l, id, binds, clock);
        return work(rows);
    });
}
