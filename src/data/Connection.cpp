#include "data/Connection.h"

#include "data/AnswerWatch.h"
#include "data/CallThread.h"
#include "data/FbStatus.h"
#include "platform/MainWait.h"
#include "platform/TRegistry.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QDataStream>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QThread>
#include <chrono>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <exception>
#include <map>
#include <mutex>
#include <utility>
#include <thread>
#include <vector>
#include <type_traits>
#include <memory>

#include <ibase.h>

// ---- How transactions start ------------------------------------------------------
//
// The driver starts each of its transactions (the explicit ones of
// Transaction and the short ones it wraps around a statement outside them)
// through the client library's isc_start_transaction with an empty parameter
// block, which the engine takes as "snapshot, wait". Under a snapshot a
// statement that has waited for another workstation's lock fails once that
// one commits ("update conflicts with concurrent update"): two workstations
// saving revenue for one store refused each other. The program's
// transactions are read committed instead, reading the latest committed
// version of a row without waiting for pending ones, and waiting for locks:
// a save that locks the master rows it refers to waits for the other's
// commit and then proceeds; an update of a row changed meanwhile still
// fails, as the optimistic saves rely on.
//
// What a run reads (a report and its totals, the revenue list, the
// calendar) is read in one read-only snapshot instead (ReadSnapshot): each
// statement of a read-committed run would see the commits made meanwhile,
// and the figures of one run would contradict each other.
//
// The program exports its own isc_start_transaction (see the link options of
// kivuna_lib), so the driver's calls come here; it hands the client library
// the program's parameter block wherever the caller gave none (the snapshot's
// while a ReadSnapshot on this thread is starting its transaction), and
// passes any other block through unchanged.
namespace {
struct TransactionBlock {
    isc_db_handle *database;
    int length;
    const char *parameters;
};
const char kReadCommittedWait[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                   isc_tpb_wait};
const char kReadOnlySnapshot[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_wait};

// Set only around the start of a ReadSnapshot's transaction.
thread_local bool t_startSnapshot = false;
// Set while this thread opens a connection: its first statement, found
// gone, fails the open instead of opening again from inside it.
thread_local bool t_opening = false;
thread_local std::function<void(const QString &)> t_statementHook;

std::atomic<int> g_callsRefused{0};

} // namespace

void Connection::refuseWhileWaiting(const Connection *c)
{
    if (!c || (c->m_callsWaiting == 0 && !c->m_away) || !MainWait::onMainThread()) return;
    // Started from inside a wait for the server (nothing of the program's
    // own should be): it would act on the waiting connection, read inside
    // its transaction, and tell its outcome while the clerk can answer
    // nothing; or on a connection that another thread uses now (a run
    // apart). It does not start.
    ++g_callsRefused;
    throw DbError(QStringLiteral("サーバの応答を待っている間は、ほかの処理を始められません。"));
}

int Connection::callsRefusedWhileWaiting() { return g_callsRefused.load(); }

extern "C" ISC_STATUS isc_start_transaction(ISC_STATUS *status, isc_tr_handle *transaction, short count, ...)
{
    TransactionBlock blocks[16];
    if (count < 1 || count > 16) {
        status[0] = isc_arg_gds;
        status[1] = isc_max_db_per_trans_allowed;
        status[2] = isc_arg_end;
        return status[1];
    }
    va_list args;
    va_start(args, count);
    for (short i = 0; i < count; ++i) {
        blocks[i].database = va_arg(args, isc_db_handle *);
        blocks[i].length = va_arg(args, int);
        blocks[i].parameters = va_arg(args, const char *);
        if (blocks[i].length == 0 || !blocks[i].parameters) {
            if (t_startSnapshot) {
                blocks[i].length = int(sizeof kReadOnlySnapshot);
                blocks[i].parameters = kReadOnlySnapshot;
            } else {
                blocks[i].length = int(sizeof kReadCommittedWait);
                blocks[i].parameters = kReadCommittedWait;
            }
        }
    }
    va_end(args);
    return isc_start_multiple(status, transaction, count, blocks);
}

namespace {


int g_loopbackPort = -1;
QByteArray g_password = Connection::defaultPassword();
bool g_passwordFromSettings = false;

// The server refused the password: where the shop sets it, never what it is.
QString passwordRefusedText()
{
    return QStringLiteral("データベースサーバがパスワードを拒否しました。\n\n"
                          "サーバに接続するパスワードは、設定ファイルの値 SV_PASSWORD に設定します%1。\n※%2")
        .arg(g_passwordFromSettings ? QString()
                                    : QStringLiteral("（設定がないため、プログラムの既定のパスワードで接続しました）"),
             TRegistry::storeFile());
}

QString errorText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    const QString d = e.driverText().trimmed();
    if (t.isEmpty()) return d;
    if (!d.isEmpty() && !t.contains(d)) t = d + QStringLiteral("\n") + t;
    return t;
}

// The engine's own words of an error, without the driver's line above them.
QString reasonText(const QSqlError &e)
{
    const QString t = e.databaseText().trimmed();
    return t.isEmpty() ? e.driverText().trimmed() : t;
}

// The second connection's reopening says why it failed.
QString reopenFailedText(const QString &why)
{
    return QStringLiteral("データベースサーバとの接続が切れているため、処理できません。\r\n"
                          "接続し直すことができませんでした。サーバが動いているか、ネットワークがつながっているかを確かめてから、"
                          "もう一度操作してください。\r\n\r\n※")
           + why;
}

} // namespace

QByteArray Connection::knockPacket(const QByteArray &path)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::BigEndian);
    auto text = [&s](const QByteArray &t) {
        s << qint32(t.size());
        s.writeRawData(t.constData(), int(t.size()));
        for (qsizetype i = t.size(); i % 4; ++i) s << quint8(0);
    };
    s << qint32(1) << qint32(19) << qint32(3) << qint32(1);   // connect, to attach, version 3, any architecture
    text(path);
    s << qint32(0);   // no protocols offered
    text(QByteArray());   // no user
    return b;
}

// The driver waits as long as a server stays silent, so before it is asked to
// open the database the server is asked first, within a bounded time. A refused
// or unknown address is left to the driver, whose own text says so at once.
void Connection::probeServer(const QString &host, int port, qint64 waitBegan)
{
    // Asked as a call to the server: on the main thread the windows are
    // painted and show the wait while the server is silent, and nothing of
    // the program's own starts meanwhile.
    const bool silent = ServerCall::run<bool>(this, [host, port, limit = connectTimeoutMs]() -> bool {
        QElapsedTimer t;
        t.start();
        QTcpSocket probe;
        bool silent = false;
        probe.connectToHost(host, quint16(port));
        if (probe.waitForConnected(limit)) {
            probe.write(knockPacket(QByteArrayLiteral("probe")));
            const int left = std::max(1, limit - int(t.elapsed()));
            if (!probe.waitForReadyRead(left)) silent = probe.error() == QAbstractSocket::SocketTimeoutError;
        } else {
            silent = probe.error() == QAbstractSocket::SocketTimeoutError;
        }
        probe.abort();
        return silent;
    });
    if (silent) {
        m_silentAtOpen = true;
        throw DbError(silentText(host, port, waitBegan));
    }
}

// Where the connection was just given up for a call that got no answer, the
// probe and the attach go on with the same wait: the time named is the whole
// of it.
qint64 Connection::waitBegan()
{
    const qint64 now = nowMs();
    const qint64 began = m_unansweredSince && now - m_unansweredUntil < kSameWaitMs ? m_unansweredSince : now;
    m_unansweredSince = m_unansweredUntil = 0;
    return began;
}

void Connection::unanswered(qint64 began)
{
    // The watch dropped the attachment: nothing more is sent on it.
    if (isOpen()) m_lost = true;
    m_unansweredSince = began;
    m_unansweredUntil = nowMs();
}

QString Connection::silentText(const QString &host, int port, qint64 waitBegan) const
{
    return serverSilentText(host, port, waitBegan, m_text);
}

QString Connection::serverSilentText(const QString &host, int port, qint64 began, const QString &what)
{
    return QStringLiteral("サーバ %1 のポート %2 から %3 秒以内に応答がありませんでした。\n")
               .arg(host)
               .arg(port)
               .arg((nowMs() - began + 500) / 1000)
           + what;
}

QString DbFailureText(const QString &message, const QString &engineText)
{
    const QString detail = engineText.trimmed();
    return detail.isEmpty() ? message : message + QStringLiteral("\n\n") + detail;
}

int Connection::connectTimeoutMs = Connection::kConnectTimeoutMs;

const char *Connection::password() { return g_password.constData(); }

void Connection::setPassword(const QByteArray &password)
{
    g_passwordFromSettings = !password.isEmpty();
    g_password = g_passwordFromSettings ? password : defaultPassword();
}

void Connection::useLoopbackServer(int port, const QByteArray &password)
{
    g_loopbackPort = port;
    setPassword(password);
}

void Connection::useEmbeddedEngine()
{
    g_loopbackPort = -1;
    setPassword({});
}

QString Connection::serverText(const DatabaseRoute &r)
{
    QString host = r.host;
    if (r.port >= 0) host += QLatin1Char('/') + QString::number(r.port);
    return host + QLatin1Char(':') + r.path;
}

namespace {
// The name a connection registers its database under: the name it was
// given, made its own. An attach given up keeps its registration until the
// network lets it go, and then drops it; a connection made meanwhile under
// the same name must neither take that registration nor lose its own.
QString ownName(const QString &name)
{
    static std::atomic<int> made{0};
    return name + QLatin1Char('#') + QString::number(++made);
}
} // namespace

Connection::Connection(const QString &connectionName) : m_name(ownName(connectionName)) {}

Connection::~Connection()
{
    close();
    m_ownWatch.reset();
    m_thread.reset();
}

QString Connection::lostText()
{
    return QStringLiteral("データベースサーバとの接続が切れました。\r\n次の操作のときに、サーバと接続し直します。");
}

QString Connection::detachUnansweredText()
{
    return QStringLiteral("データベースサーバから応答がないため、接続を閉じたことをサーバに伝えられませんでした。\r\n"
                          "保存したデータには影響ありません。接続はサーバが自分で終了します。");
}

QString Connection::openedElsewhereText()
{
    return QStringLiteral("このコンピュータの別のプログラムがデータベースを開いているため、データベースを開けません。\r\n"
                          "このコンピュータでデータベースのファイルを直接開けるのは、一度に一つのプログラムだけです。\r\n"
                          "そのプログラムを終了してください（終了すると、次の操作から使えます）。"
                          "複数のプログラムで同時に使うときは、データベースサーバを通して接続してください。");
}

DbError Connection::failure(const QString &engineText, const QString &reason)
{
    if (!FbStatus::ConnectionLost(engineText)) return DbError(engineText);
    if (isOpen()) m_lost = true;
    return DbError(DbFailureText(lostText(), engineText), true, reason.isEmpty() ? engineText : reason);
}

bool Connection::reopenIfLost()
{
    if (!m_lost || m_inTransaction || t_opening) return false;
    const QVariant lostAttachment = m_attachment;
    // Every wait of it says that the program connects again.
    const ServerCall::Purpose purpose(*this, reopeningText());
    try {
        open();
    } catch (const DbError &e) {
        m_lost = true;
        // A file on this computer says its own reason (another program has it).
        throw DbError(m_route.embedded ? e.text() : reopenFailedText(e.text()), true, e.reason());
    }
    m_previousAttachment = lostAttachment;
    endAttachment(lostAttachment);
    if (onReopened) onReopened();
    return true;
}

namespace {
// This program's attachment of that number (after a restart the server may
// have given the number to another's).
const QString kOwnAttachment = QStringLiteral(" FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ? AND MON$REMOTE_PID = ?");
const QString kAttachmentAlive = QStringLiteral("SELECT COUNT(*)") + kOwnAttachment;
// How long the server is given to end a lost attachment.
constexpr int kAttachmentEndMs = 20000;
} // namespace

void Connection::endAttachment(const QVariant &attachment)
{
    if (!attachment.isValid() || attachment.isNull()) return;
    try {
        const QVariantList own{attachment, QCoreApplication::applicationPid()};
        if (scalar(kAttachmentAlive, own).toInt() == 0) return;
        execute(QStringLiteral("DELETE") + kOwnAttachment, own);
        // The server ends it on its own time; each count reads it anew. The
        // counts and the pauses between them are one wait for the server.
        ServerCall wait(*this);
        QElapsedTimer waited;
        waited.start();
        while (scalar(kAttachmentAlive, own).toInt() > 0 && waited.elapsed() < kAttachmentEndMs) wait.pause(50);
    } catch (const DbError &) {
        // The server ends it itself once it finds its client gone.
    }
}

bool Connection::previousAttachmentAlive()
{
    if (!m_previousAttachment.isValid() || m_previousAttachment.isNull()) return false;
    return attachmentAlive(m_previousAttachment);
}

bool Connection::attachmentAlive(const QVariant &attachment)
{
    if (!attachment.isValid() || attachment.isNull()) return false;
    try {
        return scalar(kAttachmentAlive, {attachment, QCoreApplication::applicationPid()}).toInt() > 0;
    } catch (const DbError &) {
        return true;
    }
}

void Connection::setName(const QString &name) { m_name = ownName(name); }

qint64 Connection::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString Connection::reopeningText() { return QStringLiteral("サーバと接続し直しています．．．"); }

QString Connection::answerWaitText() { return QStringLiteral("サーバの応答を待っています．．．"); }

namespace {
isc_db_handle handleOf(const QSqlDatabase &d)
{
    const QVariant h = d.isOpen() && d.driverName() == QLatin1String("QIBASE") ? d.driver()->handle() : QVariant();
    return h.isValid() && h.metaType().sizeOf() == int(sizeof(isc_db_handle)) && h.constData()
               ? *static_cast<const isc_db_handle *>(h.constData())
               : 0;
}

std::atomic<int> g_statements{0};
} // namespace

struct Connection::Link {
    QString name;   // its registration with Qt's SQL module
    QSqlDatabase db;
    std::map<int, std::unique_ptr<QSqlQuery>> statements;   // prepared, by number
    // The attach's outcome.
    bool opened = false;
    QString text, reason;
    unsigned int handle = 0;
    // The statement hook of the caller of the statement handed in next
    // (set before its call, taken by it): told once the statement is
    // prepared, before it runs.
    std::function<void(const QString &)> hook;
    QString hooked;

    // Drops the statements, detaches and takes the registration back.
    void end()
    {
        statements.clear();
        if (db.isValid()) db.close();
        db = QSqlDatabase();
        if (QSqlDatabase::contains(name)) QSqlDatabase::removeDatabase(name);
    }
};

void Connection::fail(const QSqlQuery &q, bool atPrepare)
{
    throw EngineFailure{errorText(q.lastError()), reasonText(q.lastError()), atPrepare};
}

void Connection::failOn(const QSqlDatabase &db)
{
    throw EngineFailure{errorText(db.lastError()), reasonText(db.lastError())};
}

unsigned int Connection::handle() const { return m_handle; }

void Connection::dropNow(unsigned int handle)
{
    if (!handle) return;
    isc_db_handle db = handle;
    ISC_STATUS_ARRAY status{};
    // The client library closes its side of the connection; a call waiting
    // on it returns with a network error, as for a connection the network lost.
    fb_cancel_operation(status, &db, fb_cancel_abort);
}

void Connection::handTo(QThread *thread)
{
    const QCoreApplication *app = QCoreApplication::instance();
    m_away = app && thread != app->thread();
    // Where the calls run where they are asked (the embedded engine), the
    // driver goes with them; a call thread keeps its own.
    if (m_thread || !m_link) return;
    if (QSqlDriver *d = m_link->db.driver()) d->moveToThread(thread);
}

bool Connection::isThisMachine(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QStringList parts = host.split('.');
    return parts.size() == 4 && parts[0] == QLatin1String("127");
}

DatabaseRoute Connection::route(const QString &text)
{
    DatabaseRoute r;
    if (text.startsWith(QLatin1String("\\\\"))) {
        r.namedPipe = true;
        return r;
    }
    const int colon = text.indexOf(':');
    // A bare path, or a drive-letter path, is a file on this machine.
    if (colon <= 1) {
        r.embedded = true;
        r.path = text;
        return r;
    }
    QString host = text.left(colon);
    r.path = text.mid(colon + 1);
    const int slash = host.indexOf('/');
    if (slash >= 0) {
        bool ok = false;
        const int p = host.mid(slash + 1).toInt(&ok);
        if (ok) r.port = p;
        host = host.left(slash);
    }
    if (isThisMachine(host) && g_loopbackPort > 0) {
        r.host = QStringLiteral("127.0.0.1");
        r.port = g_loopbackPort;
    } else if (isThisMachine(host)) {
        r.embedded = true;
    } else {
        r.host = host;
    }
    return r;
}

void Connection::open()
{
    t_opening = true;
    const auto opened = qScopeGuard([] { t_opening = false; });
    closeHandle();
    // Until it opens, the connection is wanted: the next action tries again.
    m_lost = true;
    m_silentAtOpen = false;
    m_route = route(m_text);
    if (m_route.namedPipe)
        throw DbError(QStringLiteral("名前付きパイプによる接続はこのシステムでは使用できません。\r\n"
                                     "環境設定でプロトコルをTCPにしてください。\r\n") + m_text);
    if (m_baseName.isEmpty()) m_baseName = m_name;
    prepareThread();
    const int port = m_route.port >= 0 ? m_route.port : kDefaultServerPort;
    const qint64 began = waitBegan();
    if (!m_route.embedded) probeServer(m_route.host, port, began);
    attach(port, began);
    m_inTransaction = false;
    m_lost = false;
    m_attachment = QVariant();
    identify(port, began);
}

void Connection::prepareThread()
{
    // Over TCP the attachment is made, used and ended on a thread of the
    // connection's own, watched.
    if (m_route.embedded || m_unwatched) {
        m_thread.reset();
        return;
    }
    if (!m_thread) m_thread = std::make_unique<CallThread>();
    if (!m_watch.load()) m_ownWatch = std::make_unique<AnswerWatch>(*this);
}

void Connection::attach(int port, qint64 began)
{
    // A logout or Ctrl+C during the attach would reach the client library's
    // own handlers, which shut the engine down and fail the attach: the
    // signal waits until ours are back in place.
    TerminationSignals::Hold signalsWait;
    // The attach is a call to the server, given up when the server does not
    // answer it within the connect wait and the watch's bound (the watch has
    // no attachment to look at yet). The call keeps what it made until the
    // client library lets it go; this connection goes on under a new name.
    auto link = std::make_shared<Link>();
    link->name = m_name;
    const bool answered = ServerCall::runWithin(
        *this,
        [link, route = m_route, password = QString::fromUtf8(Connection::password()), retry = !m_route.embedded] {
            if (QSqlDatabase::contains(link->name)) QSqlDatabase::removeDatabase(link->name);
            link->db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), link->name);
            if (!link->db.isValid()) {
                link->text = QStringLiteral("Firebird のドライバ (QIBASE) を読み込めません。");
                link->end();
                return;
            }
            link->db.setDatabaseName(route.path);
            link->db.setHostName(route.embedded ? QString() : route.host);
            link->db.setPort(route.embedded ? -1 : route.port);
            link->db.setUserName(QString::fromLatin1(userName()));
            link->db.setPassword(password);
            link->db.setConnectOptions(QStringLiteral("ISC_DPB_LC_CTYPE=UTF8"));
            // A busy server now and then fails a sign-in for reasons of its
            // own ("Error occurred during login", never for a wrong password,
            // which has its own message): the attach is tried again a few
            // times before that is reported.
            for (int attempt = 1;; ++attempt) {
                if ((link->opened = link->db.open())) {
                    link->handle = handleOf(link->db);
                    return;
                }
                link->text = errorText(link->db.lastError());
                link->reason = reasonText(link->db.lastError());
                link->db.close();
                if (!(retry && attempt < 4 && link->text.contains(QLatin1String("Error occurred during login")))) break;
                QThread::msleep(250 * attempt);
            }
            link->end();
        },
        connectTimeoutMs + AnswerWatch::limitMs,
        // The network let the attach go at last: an attachment made then is
        // no use to anyone.
        [link] { link->end(); });
    if (!answered) {
        m_name = m_baseName + QStringLiteral("~") + QString::number(++m_names);
        // The thread the network holds is let go; the next open has one of its own.
        if (m_thread) m_thread->abandon();
        m_thread.reset();
        m_silentAtOpen = true;
        throw DbError(silentText(m_route.host, port, began));
    }
    if (!link->opened) {
        const QString &t = link->text;
        if (t.contains(QLatin1String("user name and password are not defined"), Qt::CaseInsensitive))
            throw DbError(DbFailureText(passwordRefusedText(), t));
        // The embedded engine keeps the file to the one process that has it open.
        if (FbStatus::TextSays(t, isc_already_opened)) throw DbError(DbFailureText(openedElsewhereText(), t));
        throw DbError(t.isEmpty() ? QStringLiteral("データベースを開けません: ") + m_text : t, false, link->reason);
    }
    m_link = link;
    m_handle = link->handle;
}

void Connection::identify(int port, qint64 began)
{
    // The watch follows the attachment the connection has now, before its
    // first statement, which it gives up like any other.
    AnswerWatch *w = m_watch.load();
    if (w) w->follow(*this);
    if (m_route.embedded) return;
    // Its number, to end it on the server should the connection be lost.
    try {
        m_attachment = scalar(QStringLiteral("SELECT CURRENT_CONNECTION FROM RDB$DATABASE"));
    } catch (const DbError &e) {
        // Gone already: it did not open. Given up by the watch, the server
        // was silent, for as long as the clerk has waited.
        if (w && w->gaveUp()) {
            m_silentAtOpen = true;
            throw DbError(silentText(m_route.host, port, began));
        }
        if (e.connectionLost()) throw DbError(e.text(), false, e.reason());
    }
    if (w) w->follow(*this);
}

bool Connection::close()
{
    const bool answered = closeHandle();
    m_lost = false;
    return answered;
}

namespace {
// Ends a reservation's transaction, which wrote nothing. When the attachment
// is gone the server has ended it already; the client library then only
// forgets the handle.
void rollbackReservation(isc_tr_handle tr)
{
    ISC_STATUS_ARRAY status{};
    if (tr && isc_rollback_transaction(status, &tr) && tr) fb_disconnect_transaction(status, &tr);
}
} // namespace

bool Connection::closeHandle()
{
    m_handle = 0;
    const std::shared_ptr<Link> link = std::move(m_link);
    const isc_tr_handle reservation = m_reservation;
    m_reservation = 0;
    bool answered = true;
    if (link) {
        // The rollback and the detach are calls to the server like any
        // other, given up by the watch when it does not answer them: the
        // attachment is then dropped on this side, and the server ends it
        // once it finds the program gone. On a lost connection the client
        // library fails them at once and the driver forgets its transaction.
        AnswerWatch *w = m_watch.load();
        const bool givenUpBefore = w && w->gaveUp();
        ServerCall::run<void>(this, [link, rollback = m_inTransaction, reservation] {
            if (rollback) link->db.rollback();
            // The client library keeps an attachment with a transaction open.
            rollbackReservation(reservation);
            link->end();
        });
        answered = !(w && !givenUpBefore && w->gaveUp());
    }
    transactionEnded();
    return answered;
}

bool Connection::isOpen() const { return m_link != nullptr; }

bool Connection::beginStatement()
{
    // A statement outside a transaction starts an action: a lost connection
    // is opened again first.
    refuseWhileWaiting(this);
    const bool outside = !m_inTransaction;
    if (outside) reopenIfLost();
    if (!isOpen()) throw DbError(QStringLiteral("データベースに接続されていません。"));
    return outside;
}

void Connection::armHook(const QString &hooked)
{
    if (!m_link) return;
    const bool hooks = t_statementHook && !hooked.isEmpty();
    m_link->hook = hooks ? t_statementHook : std::function<void(const QString &)>();
    m_link->hooked = hooks ? hooked : QString();
}

void Connection::beginPrepared(const QString &sql)
{
    refuseWhileWaiting(this);
    if (t_statementHook) t_statementHook(sql);
}

std::atomic<qint64> *Connection::clockOf(Connection *c)
{
    AnswerWatch *w = c ? c->watch() : nullptr;
    return w ? w->clock() : nullptr;
}

Prepared Connection::prepare(const QString &sql)
{
    const int id = ++g_statements;
    statementCall<void>([sql, id](Link &l) {
        auto q = std::make_unique<QSqlQuery>(l.db);
        q->setForwardOnly(true);
        if (!q->prepare(sql)) fail(*q, true);
        l.statements[id] = std::move(q);
    });
    Prepared s;
    s.m_c = this;
    s.m_id = id;
    s.m_sql = sql;
    return s;
}

Query Connection::run(Prepared &s)
{
    return runPrepared<Query>(s, [](Rows &r) { return r.rest(); });
}

int Connection::runCount(Prepared &s)
{
    return runPrepared<int>(s, [](Rows &r) { return r.rowsAffected(); });
}

Query Connection::exec(const QString &sql, const QVariantList &binds)
{
    return read<Query>(sql, binds, [](Rows &r) { return r.rest(); });
}

QVariant Connection::scalar(const QString &sql, const QVariantList &binds)
{
    // A conversion error of the engine shows only when the row is fetched.
    return read<QVariant>(sql, binds, [](Rows &r) { return r.next() ? r.value(0) : QVariant(); });
}

int Connection::execute(const QString &sql, const QVariantList &binds)
{
    return read<int>(sql, binds, [](Rows &r) { return r.rowsAffected(); });
}

void Connection::setStatementHook(std::function<void(const QString &sql)> hook) { t_statementHook = std::move(hook); }

std::function<void(const QString &sql)> Connection::statementHook() { return t_statementHook; }

bool Connection::lockRow(const QString &table, const QString &keyColumn, const QVariant &key)
{
    if (!m_inTransaction) throw DbError(QStringLiteral("行のロックにはトランザクションが必要です。"));
    for (const QString &name : {table, keyColumn})
        for (QChar ch : name)
            if (!(ch.isLetterOrNumber() || ch == '_')) throw DbError(QStringLiteral("不正な名前: ") + name);
    const QString mark = table + QChar(0x1f) + key.toString();
    if (m_lockedRows.contains(mark)) return true;
    // The lock is taken when the row is fetched.
    const QVariant found = scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %1 = ? WITH LOCK").arg(keyColumn, table), {key});
    if (!found.isValid()) return false;
    m_lockedRows.insert(mark);
    return true;
}

// ---- Reservations ------------------------------------------------------------------
//
// A table reserved for protected writing (isc_tpb_lock_write with
// isc_tpb_protected) is held by one transaction of all attachments at a
// time; plain readers are not held up by it. The driver runs one
// transaction per connection, so the reservation is a second transaction on
// the same attachment, started through the client library with the
// reservation in its parameter block and without waiting: when another
// transaction holds the table, the start fails at once with a lock conflict.

static_assert(std::is_same_v<isc_tr_handle, unsigned int>, "the reservation's handle is kept as unsigned int");

namespace {

// The name of a reservation's mark: a variable of the transaction that
// holds the reservation, which MON$CONTEXT_VARIABLES shows every attachment.
QString reservationMark(const QString &table) { return QStringLiteral("KIVUNA_RESERVATION.") + table; }

// What a reservation's mark tells of its holder, for an engine that does not
// tell it itself: process number, computer and program, a tab between them.
// A context variable holds at most 255 bytes; the program's file is cut to
// fit.
QString selfDescription()
{
    const QString text = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('\t')
                         + QSysInfo::machineHostName() + QLatin1Char('\t');
    QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    while ((text + program).toUtf8().size() > 255) program.chop(1);
    return text + program;
}

} // namespace

bool Connection::reserveAlone(const QString &table)
{
    if (!m_inTransaction) throw DbError(QStringLiteral("テーブルの予約にはトランザクションが必要です。"));
    if (m_reservation) {
        if (table == m_reservedTable) return true;
        throw DbError(QStringLiteral("予約できるテーブルはトランザクションごとに一つです: ") + table);
    }
    // The name goes into the parameter block as the engine stores it.
    const QByteArray name = table.toLatin1();
    const bool plain = !name.isEmpty() && name.size() <= 63
                       && std::all_of(name.begin(), name.end(),
                                      [](char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'; });
    if (!plain) throw DbError(QStringLiteral("不正な名前: ") + table);
    if (!m_handle) throw DbError(QStringLiteral("データベースの接続ハンドルを取得できません。"));
    // The mark goes first, so that it stands whenever the reservation does.
    // It is a variable of the open transaction, which ends with it; the
    // function runs when its row is fetched.
    try {
        scalar(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', ?, ?) FROM RDB$DATABASE"),
             {reservationMark(table), selfDescription()});
    } catch (const DbError &) {
        // Others learn less about who holds it; the reservation is the same.
    }
    QByteArray tpb;
    tpb += char(isc_tpb_version3);
    tpb += char(isc_tpb_write);
    tpb += char(isc_tpb_read_committed);
    tpb += char(isc_tpb_rec_version);
    tpb += char(isc_tpb_nowait);
    tpb += char(isc_tpb_lock_write);
    tpb += char(name.size());
    tpb += name;
    tpb += char(isc_tpb_protected);
    struct Started {
        isc_tr_handle tr = 0;
        bool conflict = false;
        QString text;
    };
    const Started started = call<Started>([tpb](Link &l) {
        isc_db_handle db = handleOf(l.db);
        TransactionBlock teb{&db, int(tpb.size()), tpb.constData()};
        ISC_STATUS_ARRAY status{};
        Started r;
        if (isc_start_multiple(status, &r.tr, 1, &teb)) {
            r.tr = 0;
            r.conflict = FbStatus::HasCode(status, isc_lock_conflict);
            r.text = FbStatus::Text(status);
        }
        return r;
    });
    if (!started.tr) {
        if (started.conflict) return false;
        throw failure(started.text);
    }
    m_reservation = started.tr;
    m_reservedTable = table;
    return true;
}

int Connection::monitoringLimitMs = Connection::kMonitoringLimitMs;

namespace {
std::atomic<int> g_monitoringCancelled{0};

// Cancels what runs on an attachment when it has not ended within a time:
// a watch on a thread of its own from the constructor to the destructor.
class CancelAfter {
public:
    CancelAfter(isc_db_handle db, int ms) : m_db(db)
    {
        if (!m_db) return;
        m_watch = std::thread([this, ms] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_done; })) return;
            ISC_STATUS_ARRAY status{};
            // Nothing running (the read has ended, or not begun) refuses it.
            m_fired = fb_cancel_operation(status, &m_db, fb_cancel_raise) == 0;
            ++g_monitoringCancelled;
        });
    }
    ~CancelAfter()
    {
        if (!m_watch.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_watch.join();
        if (m_fired) {
            // A cancel that came after the read had ended must not fall on
            // the next statement.
            ISC_STATUS_ARRAY status{};
            fb_cancel_operation(status, &m_db, fb_cancel_disable);
            fb_cancel_operation(status, &m_db, fb_cancel_enable);
        }
    }

private:
    isc_db_handle m_db;
    std::thread m_watch;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    bool m_fired = false;
};
} // namespace

int Connection::monitoringReadsCancelled() { return g_monitoringCancelled; }

QList<ReservationHolder> Connection::reservationHolders(const QString &table, QString *unreadable)
{
    if (unreadable) unreadable->clear();
    QList<ReservationHolder> marked, others;
    try {
        const QString sql = QStringLiteral(
            "SELECT (SELECT FIRST 1 V.MON$VARIABLE_VALUE FROM MON$CONTEXT_VARIABLES V "
            "JOIN MON$TRANSACTIONS M ON M.MON$TRANSACTION_ID = V.MON$TRANSACTION_ID "
            "WHERE M.MON$ATTACHMENT_ID = T.MON$ATTACHMENT_ID AND V.MON$VARIABLE_NAME = ?), "
            "A.MON$REMOTE_PROTOCOL, A.MON$REMOTE_ADDRESS, A.MON$REMOTE_HOST, "
            "A.MON$REMOTE_PROCESS, A.MON$REMOTE_PID, T.MON$TIMESTAMP "
            "FROM MON$TRANSACTIONS T "
            "JOIN MON$ATTACHMENTS A ON A.MON$ATTACHMENT_ID = T.MON$ATTACHMENT_ID "
            "WHERE T.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND A.MON$SYSTEM_FLAG = 0 "
            "AND T.MON$LOCK_TIMEOUT = 0 AND T.MON$READ_ONLY = 0 "
            "ORDER BY T.MON$TIMESTAMP, T.MON$TRANSACTION_ID");
        const QVariantList binds{reservationMark(table)};
        Query q = statementCall<Query>([sql, binds, ms = monitoringLimitMs, clock = clockOf(this)](Link &l) {
            // A busy server may take long over its monitoring: the refusal
            // does not wait for it. The cancel's watch ends here, on the
            // attachment's own thread.
            const CancelAfter limit(handleOf(l.db), ms);
            Rows rows(l, sql, binds, clock);
            return rows.rest();
        }, sql);
        while (q.next()) {
            ReservationHolder h;
            h.marked = !q.value(0).isNull();
            h.local = q.value(1).isNull();
            // "address/port" as the server saw it.
            h.address = q.value(2).toString().trimmed();
            static const QRegularExpression port(QStringLiteral("/\\d+$"));
            h.address.remove(port);
            h.host = q.value(3).toString().trimmed();
            h.process = q.value(4).toString().trimmed();
            h.pid = q.value(5).toLongLong();
            h.since = q.value(6).toDateTime();
            // The mark tells what the engine does not.
            const QStringList self = q.value(0).toString().split(QLatin1Char('\t'));
            if (self.size() == 3) {
                if (!h.pid) h.pid = self[0].toLongLong();
                if (h.host.isEmpty()) h.host = self[1];
                if (h.process.isEmpty()) h.process = self[2];
            }
            (h.marked ? marked : others) << h;
        }
    } catch (const DbError &e) {
        // A failed fetch throws too (next()).
        if (unreadable) *unreadable = e.text();
        return {};
    }
    return marked.isEmpty() ? others : marked;
}

void Connection::endReservation()
{
    if (!m_reservation) return;
    const isc_tr_handle tr = m_reservation;
    m_reservation = 0;
    m_reservedTable.clear();
    if (m_link) call<void>([tr](Link &) { rollbackReservation(tr); });
}

void Connection::transactionEnded()
{
    endReservation();
    m_inTransaction = false;
    m_lockedRows.clear();
}

QString Connection::formatId(qint64 n) { return QStringLiteral("%1").arg(n, 10, 10, QLatin1Char('0')); }

QString Connection::nextId(const QString &procedure)
{
    // Only the fixed names of the identifier procedures reach this text.
    for (QChar c : procedure)
        if (!(c.isLetterOrNumber() || c == '_')) throw DbError(QStringLiteral("不正なプロシージャ名: ") + procedure);
    const QVariant v = scalar(QStringLiteral("SELECT NEW_ID FROM ") + procedure);
    if (!v.isValid() || v.isNull()) throw DbError(procedure + QStringLiteral(" が値を返しませんでした。"));
    return formatId(v.toLongLong());
}

Transaction::Transaction(Connection &c, Wait wait) : m_c(c)
{
    Connection::refuseWhileWaiting(&c);
    if (c.m_inTransaction)
        throw DbError(QStringLiteral("他のトランザクションが実行中です。"));
    // From here to the commit or rollback the clerk sees one wait.
    if (wait == Wait::One) m_wait = std::make_unique<ServerCall>(c);
    c.start(false);
    m_active = true;
}

void Connection::start(bool snapshot)
{
    reopenIfLost();
    for (int attempt = 1;; ++attempt) {
        if (!isOpen()) throw DbError(QStringLiteral("データベースに接続されていません。"));
        try {
            // A snapshot's parameters go to the thread that starts it.
            call<void>([snapshot](Link &l) {
                t_startSnapshot = snapshot;
                const bool started = l.db.transaction();
                t_startSnapshot = false;
                if (!started) failOn(l.db);
            });
            break;
        } catch (const DbError &e) {
            // Found gone at the start: opened again, and started once more.
            if (!(attempt == 1 && e.connectionLost() && reopenIfLost())) throw;
        }
    }
    m_inTransaction = true;
    m_lockedRows.clear();
}

std::optional<DbError> Connection::finish(bool commit)
{
    struct Ended {
        bool failed = false;
        QString text, reason;
    };
    Ended ended;
    if (m_link) {
        ended = call<Ended>([commit](Link &l) {
            Ended r;
            if (commit && l.db.commit()) return r;
            if (commit) r = Ended{true, errorText(l.db.lastError()), reasonText(l.db.lastError())};
            // On a lost connection the server undoes it; the driver forgets it.
            l.db.rollback();
            return r;
        });
    } else if (commit) {
        ended = Ended{true, QStringLiteral("データベースに接続されていません。"), {}};
    }
    transactionEnded();
    if (!ended.failed) return std::nullopt;
    return failure(ended.text, ended.reason);
}

Transaction::~Transaction()
{
    if (m_active) rollback();
}

void Transaction::commit()
{
    if (!m_active) return;
    Connection::refuseWhileWaiting(&m_c);
    if (t_statementHook) t_statementHook(QStringLiteral("COMMIT"));
    m_active = false;
    const std::optional<DbError> failed = m_c.finish(true);
    m_wait.reset();
    if (failed) throw *failed;
}

void Transaction::rollback()
{
    if (!m_active) return;
    m_active = false;
    m_c.finish(false);
    m_wait.reset();
}

ReadSnapshot::ReadSnapshot(Connection *c)
{
    // Inside a wait it would join the waiting transaction.
    Connection::refuseWhileWaiting(c);
    if (!c || c->m_inTransaction) return;
    c->reopenIfLost();
    if (!c->isOpen()) return;
    c->start(true);
    m_c = c;
}

void ReadSnapshot::end()
{
    if (!m_c) return;
    Connection &c = *m_c;
    m_c = nullptr;
    // A connection closed meanwhile ended the transaction itself.
    if (!c.m_inTransaction) return;
    // It wrote nothing; on a connection found lost the driver forgets it
    // (a failure marks the connection lost where that was the cause).
    c.finish(!c.m_lost);
}

// ---- The values of a call ----------------------------------------------------------

QVariant Query::value(int column) const
{
    if (m_at < 0 || m_at >= rows() || column < 0 || column >= m_columns) return QVariant();
    return m_cells[size_t(m_at) * size_t(m_columns) + size_t(column)];
}

QVariant Query::value(const QString &name) const { return m_record ? value(m_record->indexOf(name)) : QVariant(); }

QSqlRecord Query::record() const { return m_record ? *m_record : QSqlRecord(); }

Rows::Rows(Connection::Link &l, const QString &sql, const QVariantList &binds, std::atomic<qint64> *clock)
    : m_own(std::make_unique<QSqlQuery>(l.db)), m_q(m_own.get()), m_clock(clock)
{
    m_q->setForwardOnly(true);
    const auto hook = l.hooked == sql ? std::exchange(l.hook, {}) : std::function<void(const QString &)>();
    if (!m_q->prepare(sql)) Connection::fail(*m_q, true);
    if (hook) hook(sql);
    for (int i = 0; i < binds.size(); ++i) m_q->bindValue(i, binds[i]);
    if (!m_q->exec()) Connection::fail(*m_q);
}

Rows::Rows(Connection::Link &l, int id, const QVariantList &binds, std::atomic<qint64> *clock) : m_clock(clock)
{
    const auto it = l.statements.find(id);
    if (it == l.statements.end())
        throw Connection::EngineFailure{QStringLiteral("準備されていない文は実行できません。"), {}, false};
    m_q = it->second.get();
    for (int i = 0; i < binds.size(); ++i) m_q->bindValue(i, binds[i]);
    if (!m_q->exec()) Connection::fail(*m_q);
}

// A statement of the call alone ends here (outside a transaction the driver
// commits a read's own transaction then); a prepared one leaves its rows.
Rows::~Rows()
{
    if (!m_own && m_q) m_q->finish();
}

bool Rows::next()
{
    if (!m_q->isSelect()) return false;
    if (m_q->next()) {
        // Rows keep coming: the call has its answers so far.
        if (m_clock && ++m_n % 64 == 0) m_clock->store(Connection::nowMs());
        return true;
    }
    // The rows ended because the fetch failed (the connection cut while they came).
    if (m_q->lastError().type() != QSqlError::NoError) Connection::fail(*m_q);
    return false;
}

QVariant Rows::value(int column) const { return m_q->value(column); }

QSqlRecord Rows::record() const { return m_q->record(); }

int Rows::rowsAffected()
{
    // A count that cannot be read is a failure (the connection lost, told
    // as such), never a count of none.
    const int n = m_q->numRowsAffected();
    if (n < 0 && m_q->lastError().type() != QSqlError::NoError) Connection::fail(*m_q);
    return n;
}

Query Rows::rest()
{
    Query out;
    if (!m_q->isSelect()) return out;
    out.m_record = std::make_shared<const QSqlRecord>(m_q->record());
    out.m_columns = int(out.m_record->count());
    while (next())
        for (int i = 0; i < out.m_columns; ++i) out.m_cells.push_back(m_q->value(i));
    return out;
}

// ---- Prepared ---------------------------------------------------------------------

Prepared::~Prepared() { drop(); }

Prepared::Prepared(Prepared &&other) noexcept
    : m_c(std::exchange(other.m_c, nullptr)), m_id(other.m_id), m_sql(std::move(other.m_sql)),
      m_binds(std::move(other.m_binds))
{
}

Prepared &Prepared::operator=(Prepared &&other) noexcept
{
    if (this != &other) {
        drop();
        m_c = std::exchange(other.m_c, nullptr);
        m_id = other.m_id;
        m_sql = std::move(other.m_sql);
        m_binds = std::move(other.m_binds);
    }
    return *this;
}

void Prepared::bindValue(int position, const QVariant &value)
{
    if (position < 0) return;
    if (m_binds.size() <= position) m_binds.resize(position + 1);
    m_binds[position] = value;
}

void Prepared::drop()
{
    Connection *c = std::exchange(m_c, nullptr);
    if (!c || !c->m_link) return;
    try {
        // Dropped where it lives (a call: the statement's handle is freed on the server).
        c->call<void>([id = m_id](Connection::Link &l) { l.statements.erase(id); });
    } catch (...) {
        // Nothing of a dropped statement's end is for its owner.
    }
}
