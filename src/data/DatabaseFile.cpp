#include "data/DatabaseFile.h"

#include "data/AnswerWatch.h"
#include "data/Connection.h"
#include "data/ServerCall.h"
#include "data/FbStatus.h"
#include "platform/TerminationSignals.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QScopeGuard>
#include <ibase.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString statusText(const ISC_STATUS *status) { return FbStatus::Text(status); }

// A database or a service named "host:…" or "host/port:…" is on a server (a
// path of this machine has no colon, or one after a drive letter).
bool onServer(const QString &name) { return name.indexOf(QLatin1Char(':')) > 1; }

// Runs a call of the client library on the database or service name: on a
// server, on a thread of its own that makes and ends what the call uses,
// bounded as a connection's attach is; a server silent that long is told so
// (Unanswered: the call then goes on apart until the network lets it go,
// work owning what it uses, and may yet have done its work on the server). On this machine's engine it runs here. What work throws comes
// out here. A termination signal waits until it is over (the client library
// swaps its own handlers in while it attaches).
void call(const QString &name, std::function<void()> work)
{
    TerminationSignals::Hold hold;
    if (!onServer(name)) {
        work();
        return;
    }
    const qint64 began = Connection::nowMs();
    if (ServerCall::runApart(nullptr, std::move(work), Connection::connectTimeoutMs + AnswerWatch::limitMs)) return;
    QString host = name.left(name.indexOf(QLatin1Char(':')));
    int port = Connection::kDefaultServerPort;
    if (const qsizetype slash = host.indexOf(QLatin1Char('/')); slash >= 0) {
        port = host.mid(slash + 1).toInt();
        host = host.left(slash);
    }
    throw DatabaseFile::Unanswered(Connection::serverSilentText(host, port, began, name));
}
} // namespace

namespace DatabaseFile {

void create(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (QFileInfo::exists(path)) throw DbError(QStringLiteral("ファイルが既に存在します: ") + path);
    createAt(path);
}

void createAt(const QString &database)
{
    QString p = database;
    p.replace('\'', QStringLiteral("''"));
    const QByteArray sql = QStringLiteral("CREATE DATABASE '%1' USER '%2' PASSWORD '%3' PAGE_SIZE 8192 "
                                          "DEFAULT CHARACTER SET UTF8")
                               .arg(p, QString::fromLatin1(Connection::userName()),
                                    QString::fromLatin1(Connection::password()))
                               .toUtf8();
    call(database, [sql] {
        ISC_STATUS_ARRAY status{};
        isc_db_handle db = 0;
        isc_tr_handle tr = 0;
        if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), 3, nullptr))
            throw DbError(statusText(status));
        isc_detach_database(status, &db);
    });
}

namespace {

// The administrator's parameter block for attaching to database, with more
// at its end.
QByteArray adminBlock(const QByteArray &more = {})
{
    QByteArray dpb(1, char(isc_dpb_version1));
    const auto add = [&dpb](char tag, const QByteArray &v) {
        dpb += tag;
        dpb += char(v.size());
        dpb += v;
    };
    add(char(isc_dpb_user_name), QByteArray(Connection::userName()));
    add(char(isc_dpb_password), QByteArray(Connection::password()));
    return dpb + more;
}

using FbStatus::HasCode;

// Attaches with block and lets go at once: what a shut-down or an
// online switch asks of the engine is done by the attachment itself. A
// database found in that state already (the engine's "target shutdown mode
// is invalid") is left so. Throws InUse or DbError.
void attachOnce(const QString &database, const QByteArray &block)
{
    const QByteArray name = database.toLocal8Bit();
    call(database, [name, block] {
        ISC_STATUS_ARRAY status{};
        isc_db_handle db = 0;
        if (isc_attach_database(status, 0, name.constData(), &db, short(block.size()), block.constData())) {
            if (HasCode(status, isc_bad_shutdown_mode)) return;
            // Attachments kept it from being shut down, or it is shut down
            // already with its one attachment taken.
            if (HasCode(status, isc_shutfail) || HasCode(status, isc_shutdown)) throw InUse(statusText(status), false);
            if (HasCode(status, isc_already_opened)) throw InUse(statusText(status), true);
            throw DbError(statusText(status));
        }
        isc_detach_database(status, &db);
    });
}

// One parameter of one byte.
QByteArray byteParameter(char tag, char value)
{
    QByteArray b;
    b += tag;
    b += char(1);
    b += value;
    return b;
}

} // namespace

void drop(const QString &database)
{
    const QByteArray dpb = adminBlock();
    const QByteArray name = database.toLocal8Bit();
    call(database, [dpb, name] {
        ISC_STATUS_ARRAY status{};
        isc_db_handle db = 0;
        if (isc_attach_database(status, 0, name.constData(), &db, short(dpb.size()), dpb.constData()))
            throw DbError(statusText(status));
        if (isc_drop_database(status, &db)) {
            const QString text = statusText(status);
            ISC_STATUS_ARRAY ignored{};
            isc_detach_database(ignored, &db);
            throw DbError(text);
        }
    });
}

QString argument(const QString &databaseText)
{
    const DatabaseRoute route = Connection::route(databaseText);
    if (route.embedded) return route.path;
    return route.namedPipe ? databaseText : Connection::serverText(route);
}

bool MissingFile(const QString &engineText)
{
    return engineText.contains(QLatin1String("No such file"), Qt::CaseInsensitive)
           || engineText.contains(QLatin1String("I/O error during \"open\""), Qt::CaseInsensitive);
}

void dropIfThere(const QString &databaseText)
{
    const DatabaseRoute route = Connection::route(databaseText);
    if (route.embedded) {
        QFile file(route.path);
        if (file.exists() && !file.remove()) throw DbError(file.errorString() + QStringLiteral(": ") + route.path);
        return;
    }
    try {
        drop(argument(databaseText));
    } catch (const DbError &e) {
        if (!MissingFile(e.text())) throw;
    }
}

void removeUnreadable(const QString &databaseText)
{
    const DatabaseRoute route = Connection::route(databaseText);
    if (route.embedded) {
        const QByteArray path = QFile::encodeName(route.path);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) return;
            throw DbError(QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + route.path);
        }
        const auto close = qScopeGuard([fd] { ::close(fd); });
        // An engine making or holding it has its lock from its first moment.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            throw InUse(QStringLiteral("他のプログラムがファイルを開いています: ") + route.path, true);
        struct stat held {}, named {};
        if (::fstat(fd, &held) != 0 || ::stat(path.constData(), &named) != 0 || held.st_ino != named.st_ino
            || held.st_dev != named.st_dev)
            return;   // gone, or another file in its place since
        if (::unlink(path.constData()) != 0 && errno != ENOENT)
            throw DbError(QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(": ") + route.path);
        return;
    }
    const QByteArray name = argument(databaseText).toLocal8Bit();
    QByteArray overwrite;
    overwrite += char(isc_dpb_overwrite);
    overwrite += char(1);
    overwrite += char(1);
    const QByteArray dpb = adminBlock(overwrite);
    call(QString::fromLocal8Bit(name), [name, dpb] {
        ISC_STATUS_ARRAY status{};
        isc_db_handle db = 0;
        if (isc_create_database(status, 0, name.constData(), &db, short(dpb.size()), dpb.constData(), 0)) {
            if (MissingFile(statusText(status))) return;
            if (HasCode(status, isc_obj_in_use) || HasCode(status, isc_no_meta_update))
                throw InUse(statusText(status), false);
            throw DbError(statusText(status));
        }
        if (isc_drop_database(status, &db)) {
            // An empty database stays: it is read as a database without its
            // tables from now on.
            ISC_STATUS_ARRAY ignored{};
            isc_detach_database(ignored, &db);
        }
    });
}

void forceWrites(const QString &database)
{
    attachOnce(database, adminBlock(byteParameter(char(isc_dpb_force_write), char(1))));
}

void shutDown(const QString &database, Shutdown mode)
{
    // Attachments are waited for no time at all: any there refuse it.
    const char flags = char(isc_dpb_shut_attachment | (mode == Shutdown::Full ? isc_dpb_shut_full : isc_dpb_shut_single));
    QByteArray noDelay;
    noDelay += char(isc_dpb_shutdown_delay);
    noDelay += char(2);
    noDelay += QByteArray(2, char(0));
    attachOnce(database, adminBlock(byteParameter(char(isc_dpb_shutdown), flags) + noDelay));
}

void bringOnline(const QString &database, LetIn who)
{
    const char mode = char(who == LetIn::OneAdministrator ? isc_dpb_shut_single : isc_dpb_shut_normal);
    attachOnce(database, adminBlock(byteParameter(char(isc_dpb_online), mode)));
}

namespace {

// The header page of the database as the engine's services print it, with
// failure's text when it cannot be read (then empty).
QString headerText(const QString &databaseText, QString *failure)
{
    const DatabaseRoute route = Connection::route(databaseText);
    QString service = QStringLiteral("service_mgr");
    if (!route.embedded) {
        QString host = route.host;
        if (route.port >= 0) host += QLatin1Char('/') + QString::number(route.port);
        service = host + QLatin1Char(':') + service;
    }
    const auto fail = [failure](const QString &text) {
        if (failure) *failure = text;
        return QString();
    };
    QByteArray spb;
    spb += char(isc_spb_version);
    spb += char(isc_spb_current_version);
    const auto addShort = [&spb](char tag, const QByteArray &v) {
        spb += tag;
        spb += char(v.size());
        spb += v;
    };
    addShort(char(isc_spb_user_name), QByteArray(Connection::userName()));
    addShort(char(isc_spb_password), QByteArray(Connection::password()));
    const QByteArray serviceName = service.toLocal8Bit();
    const QByteArray name = route.path.toLocal8Bit();
    // What the services told, or why not.
    struct Told {
        QString text;
        QString failure;
    };
    auto told = std::make_shared<Told>();
    try {
        call(service, [told, serviceName, spb, name] {
            const auto fail = [&told](const QString &text) { told->failure = text; };
            ISC_STATUS_ARRAY status{};
            isc_svc_handle svc = 0;
            if (isc_service_attach(status, 0, serviceName.constData(), &svc, short(spb.size()), spb.constData()))
                return fail(statusText(status));
            const auto detach = qScopeGuard([&svc] {
                ISC_STATUS_ARRAY ignored{};
                isc_service_detach(ignored, &svc);
            });
            QByteArray request;
            request += char(isc_action_svc_db_stats);
            request += char(isc_spb_dbname);
            request += char(name.size() & 0xff);
            request += char((name.size() >> 8) & 0xff);
            request += name;
            request += char(isc_spb_options);
            const int options = isc_spb_sts_hdr_pages;
            for (int i = 0; i < 4; ++i) request += char((options >> (8 * i)) & 0xff);
            if (isc_service_start(status, &svc, nullptr, short(request.size()), request.constData()))
                return fail(statusText(status));
            QString text;
            const char ask[] = {char(isc_info_svc_line)};
            for (int rounds = 0; rounds < 10000; ++rounds) {
                char buf[4096];
                if (isc_service_query(status, &svc, nullptr, 0, nullptr, sizeof ask, ask, sizeof buf, buf))
                    return fail(statusText(status));
                if (buf[0] != char(isc_info_svc_line)) break;
                const int length = int((unsigned char)buf[1]) | (int((unsigned char)buf[2]) << 8);
                if (length <= 0) break;
                text += QString::fromLocal8Bit(buf + 3, std::min<int>(length, int(sizeof buf) - 3)) + QLatin1Char('\n');
            }
            told->text = text;
        });
    } catch (const DbError &e) {
        return fail(e.text());
    }
    if (!told->failure.isEmpty()) return fail(told->failure);
    const QString &text = told->text;
    if (!text.contains(QLatin1String("header page"), Qt::CaseInsensitive))
        return fail(text.trimmed().isEmpty() ? QStringLiteral("データベースのヘッダを読めません。") : text.trimmed());
    return text;
}

// The attributes the header names ("force write, full shutdown"); empty
// when it names none.
QString attributesIn(const QString &header)
{
    for (const QString &line : header.split(QLatin1Char('\n')))
        if (const QString l = line.trimmed(); l.startsWith(QLatin1String("Attributes"))) return l;
    return {};
}

} // namespace

State stateOf(const QString &databaseText, QString *failure)
{
    const QString text = headerText(databaseText, failure);
    if (text.isEmpty()) return State::Unknown;
    // A header without attributes names no shut-down.
    const QString l = attributesIn(text);
    if (l.contains(QLatin1String("full shutdown"))) return State::Full;
    if (l.contains(QLatin1String("single-user maintenance"))) return State::Single;
    if (l.contains(QLatin1String("multi-user maintenance"))) return State::Multi;
    return State::Online;
}

QString describe(State state)
{
    switch (state) {
    case State::Full: return QStringLiteral("誰も接続できない状態（full shutdown）");
    case State::Single: return QStringLiteral("管理者一人だけが接続できる状態（single-user maintenance）");
    case State::Multi: return QStringLiteral("管理者だけが接続できる状態（multi-user maintenance）");
    default: return {};
    }
}

bool OpenedElsewhere(const QString &engineText)
{
    return FbStatus::TextSays(engineText, isc_already_opened);
}

QStringList splitScript(const QString &script)
{
    QStringList out;
    QString term = QStringLiteral(";");
    QString cur;
    const QStringList lines = script.split('\n');
    bool inBlockComment = false;
    for (QString line : lines) {
        line.remove('\r');
        // Comments: "--" to end of line (outside quotes) and /* */ blocks.
        QString clean;
        bool inQuote = false;
        for (int i = 0; i < line.size(); ++i) {
            if (inBlockComment) {
                if (line.mid(i, 2) == QLatin1String("*/")) { inBlockComment = false; ++i; }
                continue;
            }
            const QChar c = line[i];
            if (c == '\'') inQuote = !inQuote;
            if (!inQuote && line.mid(i, 2) == QLatin1String("--")) break;
            if (!inQuote && line.mid(i, 2) == QLatin1String("/*")) { inBlockComment = true; ++i; continue; }
            clean += c;
        }
        const QString t = clean.trimmed();
        if (cur.trimmed().isEmpty() && t.startsWith(QLatin1String("SET TERM"), Qt::CaseInsensitive)) {
            QString rest = t.mid(8).trimmed();
            // "SET TERM ^ ;" or "SET TERM ; ^"
            const QString newTerm = rest.section(' ', 0, 0);
            term = newTerm;
            cur.clear();
            continue;
        }
        cur += clean + '\n';
        while (true) {
            // Find the terminator outside quotes.
            int pos = -1;
            bool q = false;
            for (int i = 0; i + term.size() <= cur.size(); ++i) {
                if (cur[i] == '\'') q = !q;
                if (!q && cur.mid(i, term.size()) == term) { pos = i; break; }
            }
            if (pos < 0) break;
            const QString stmt = cur.left(pos).trimmed();
            cur = cur.mid(pos + term.size());
            if (stmt.isEmpty()) continue;
            const QString up = stmt.toUpper();
            if (up == QLatin1String("COMMIT") || up == QLatin1String("COMMIT WORK")
                || up.startsWith(QLatin1String("SET NAMES")) || up.startsWith(QLatin1String("SET SQL DIALECT")))
                continue;
            out << stmt;
        }
    }
    if (!cur.trimmed().isEmpty()) out << cur.trimmed();
    return out;
}

void runScript(Connection &c, const QString &scriptPath)
{
    QFile f(scriptPath);
    if (!f.open(QIODevice::ReadOnly)) throw DbError(QStringLiteral("スクリプトを開けません: ") + scriptPath);
    const QStringList stmts = splitScript(QString::fromUtf8(f.readAll()));
    for (const QString &s : stmts) {
        try {
            c.exec(s);
        } catch (const DbError &e) {
            throw DbError(e.text() + QStringLiteral("\n-- in --\n") + s);
        }
    }
}

void createWithSchema(const QString &path, const QString &schemaPath)
{
    create(path);
    Connection c(QStringLiteral("DatabaseFile_create"));
    c.setDatabaseText(path);
    c.open();
    runScript(c, schemaPath);
    c.close();
}

} // namespace DatabaseFile
