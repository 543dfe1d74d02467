// The check preloaded into every test of this folder
// (support/interpose/MainThreadCalls.cpp): a process that calls the server
// on its main thread ends with the status 97 and names the calls; calls on
// another thread, and calls to the embedded engine on the main thread, leave
// it alone. Each case runs in a process of its own (this test program
// again, with the check preloaded as here) that calls the client library
// directly, step by step on the thread the case names, and the case looks at
// how that process ended and what the check said.
#include <QtTest>
#include <ibase.h>
#include <thread>

#include "TestSupport.h"

namespace {

const char kChild[] = "KIVUNA_MAIN_THREAD_CHECK_CHILD";
const char kChildDir[] = "KIVUNA_MAIN_THREAD_CHECK_DIR";
const int kCaught = 97;   // the status the check ends a process with

enum class Op {
    CreateOnServer,   // a database on the test server (over TCP)
    CreateEmbedded,   // a database the embedded engine opens
    Info,             // the database's page size
    Start,            // a transaction on it
    Prepare,          // a statement allocated, prepared and executed in the transaction
    Fetch,            // its row fetched
    Free,             // the statement dropped
    Commit,
    Immediate,        // an immediate statement in the transaction
    Drop,             // the database dropped
    Service,          // the server's version asked of its service manager
};

struct Step {
    bool onMain;
    Op op;
};

struct Case {
    const char *name;
    QList<Step> steps;
    int exitCode;
    QStringList reported;   // the functions the check names, in order
};

const bool M = true, A = false;   // the main thread, a thread apart

const QList<Case> &cases()
{
    static const QList<Case> all{
        {"the service manager on the main thread", {{M, Op::Service}}, kCaught,
         {"isc_service_attach", "isc_service_query", "isc_service_detach"}},
        {"the service manager apart", {{A, Op::Service}}, 0, {}},
        {"a server attachment made apart, asked on the main thread",
         {{A, Op::CreateOnServer}, {M, Op::Info}, {A, Op::Drop}}, kCaught, {"isc_database_info"}},
        {"a server transaction begun apart, committed on the main thread",
         {{A, Op::CreateOnServer}, {A, Op::Start}, {A, Op::Immediate}, {M, Op::Commit}, {A, Op::Drop}}, kCaught,
         {"isc_commit_transaction"}},
        {"a server statement executed apart, fetched and freed on the main thread",
         {{A, Op::CreateOnServer}, {A, Op::Start}, {A, Op::Prepare}, {M, Op::Fetch}, {M, Op::Free}, {A, Op::Commit},
          {A, Op::Drop}},
         kCaught, {"isc_dsql_fetch", "isc_dsql_free_statement"}},
        {"a server attachment's whole life on the main thread",
         {{M, Op::CreateOnServer}, {M, Op::Start}, {M, Op::Prepare}, {M, Op::Commit}, {M, Op::Drop}}, kCaught,
         {"isc_create_database", "isc_start_multiple", "isc_dsql_allocate_statement", "isc_dsql_prepare",
          "isc_dsql_execute", "isc_commit_transaction", "isc_drop_database"}},
        {"a server attachment's whole life apart",
         {{A, Op::CreateOnServer}, {A, Op::Info}, {A, Op::Start}, {A, Op::Prepare}, {A, Op::Fetch}, {A, Op::Free},
          {A, Op::Immediate}, {A, Op::Commit}, {A, Op::Drop}},
         0, {}},
        {"an embedded database on the main thread",
         {{M, Op::CreateEmbedded}, {M, Op::Info}, {M, Op::Start}, {M, Op::Prepare}, {M, Op::Fetch}, {M, Op::Free},
          {M, Op::Immediate}, {M, Op::Commit}, {M, Op::Drop}},
         0, {}},
    };
    return all;
}

// The child's handles and what went wrong, step by step.
struct Client {
    QString dir;
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    isc_stmt_handle stmt = 0;
    XSQLDA *out = nullptr;
    ISC_LONG value = 0;
    short valueNull = 0;
    QStringList failures;

    ~Client() { free(out); }

    bool ok(const char *what, const ISC_STATUS *status)
    {
        if (!status[0] || !status[1]) return true;
        char text[512];
        const ISC_STATUS *s = status;
        QString message = QString::fromLatin1(what) + QStringLiteral(": ");
        while (fb_interpret(text, sizeof text, &s)) message += QString::fromLocal8Bit(text) + QLatin1Char(' ');
        failures << message;
        return false;
    }

    QByteArray dpb() const
    {
        const QByteArray user = "SYSDBA", password = TestServer::instance().password();
        QByteArray b(1, char(isc_dpb_version1));
        b += char(isc_dpb_user_name) + QByteArray(1, char(user.size())) + user;
        if (!password.isEmpty()) b += char(isc_dpb_password) + QByteArray(1, char(password.size())) + password;
        return b;
    }

    void create(const QByteArray &name)
    {
        ISC_STATUS_ARRAY status{};
        const QByteArray p = dpb();
        isc_create_database(status, short(name.size()), name.constData(), &db, short(p.size()), p.constData(), 0);
        ok("create", status);
    }

    void run(Op op)
    {
        ISC_STATUS_ARRAY status{};
        const TestServer &server = TestServer::instance();
        switch (op) {
        case Op::CreateOnServer:
            create(QStringLiteral("127.0.0.1/%1:%2/SERVER.FDB").arg(server.port()).arg(dir).toLocal8Bit());
            break;
        case Op::CreateEmbedded:
            create(QStringLiteral("%1/EMBEDDED.FDB").arg(dir).toLocal8Bit());
            break;
        case Op::Info: {
            const char items[] = {isc_info_page_size, isc_info_end};
            char buffer[64];
            isc_database_info(status, &db, sizeof items, items, sizeof buffer, buffer);
            ok("info", status);
            break;
        }
        case Op::Start: {
            const char tpb[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                isc_tpb_wait};
            struct {
                isc_db_handle *db;
                long length;
                const char *tpb;
            } teb{&db, long(sizeof tpb), tpb};
            isc_start_multiple(status, &tr, 1, &teb);
            ok("start", status);
            break;
        }
        case Op::Prepare: {
            out = static_cast<XSQLDA *>(calloc(1, XSQLDA_LENGTH(1)));
            out->version = SQLDA_VERSION1;
            out->sqln = 1;
            const char sql[] = "SELECT 42 FROM RDB$DATABASE";
            if (isc_dsql_allocate_statement(status, &db, &stmt) || !ok("allocate", status)) break;
            if (isc_dsql_prepare(status, &tr, &stmt, 0, sql, SQL_DIALECT_V6, out) || !ok("prepare", status)) break;
            out->sqlvar[0].sqldata = reinterpret_cast<ISC_SCHAR *>(&value);
            out->sqlvar[0].sqlind = &valueNull;
            out->sqlvar[0].sqltype = SQL_LONG | 1;
            isc_dsql_execute(status, &tr, &stmt, SQL_DIALECT_V6, nullptr);
            ok("execute", status);
            break;
        }
        case Op::Fetch:
            isc_dsql_fetch(status, &stmt, SQL_DIALECT_V6, out);
            if (ok("fetch", status) && value != 42) failures << QStringLiteral("fetched %1").arg(value);
            break;
        case Op::Free:
            isc_dsql_free_statement(status, &stmt, DSQL_drop);
            ok("free", status);
            break;
        case Op::Commit:
            isc_commit_transaction(status, &tr);
            ok("commit", status);
            break;
        case Op::Immediate: {
            const char sql[] = "CREATE TABLE T_CHECKED (A INTEGER)";
            isc_dsql_execute_immediate(status, &db, &tr, 0, sql, SQL_DIALECT_V6, nullptr);
            ok("immediate", status);
            break;
        }
        case Op::Drop:
            isc_drop_database(status, &db);
            ok("drop", status);
            break;
        case Op::Service: {
            const QByteArray name = QStringLiteral("127.0.0.1/%1:service_mgr").arg(server.port()).toLatin1();
            const QByteArray user = "SYSDBA", password = server.password();
            QByteArray spb;
            spb += char(isc_spb_version);
            spb += char(isc_spb_current_version);
            spb += char(isc_spb_user_name) + QByteArray(1, char(user.size())) + user;
            spb += char(isc_spb_password) + QByteArray(1, char(password.size())) + password;
            isc_svc_handle svc = 0;
            if (isc_service_attach(status, name.size(), name.constData(), &svc, spb.size(), spb.constData())
                || !ok("service attach", status))
                break;
            const char request[] = {isc_info_svc_server_version};
            char buffer[256];
            isc_service_query(status, &svc, nullptr, 0, nullptr, sizeof request, request, sizeof buffer, buffer);
            ok("service query", status);
            isc_service_detach(status, &svc);
            ok("service detach", status);
            break;
        }
        }
    }
};

// The functions the check named in a process's output, in order.
QStringList reportedIn(const QString &output)
{
    static const QRegularExpression told(QStringLiteral("^MainThreadCalls: (\\w+) on the main thread"),
                                         QRegularExpression::MultilineOption);
    QStringList functions;
    for (auto it = told.globalMatch(output); it.hasNext();) functions << it.next().captured(1);
    return functions;
}

} // namespace

class TestMainThreadCheck : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString problem = TestServer::UseForTests(); !problem.isEmpty()) QFAIL(qPrintable(problem));
        if (!qEnvironmentVariableIsSet(kChild))
            QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains(QStringLiteral("kivuna_mainthreadcalls")),
                     "the check is not preloaded (run through ctest)");
    }

    // Each case's steps in a process of their own: it ends as the check
    // says (97 when a call to the server was made on the main thread), and
    // the check names each such call, and no other.
    void endsAsTheCallsWere_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < cases().size(); ++i) QTest::newRow(cases()[i].name) << i;
    }
    void endsAsTheCallsWere()
    {
        QFETCH(int, index);
        const Case &c = cases()[index];
        if (qEnvironmentVariableIsSet(kChild)) {
            Client client;
            client.dir = qEnvironmentVariable(kChildDir);
            for (const Step &s : c.steps) {
                if (s.onMain) client.run(s.op);
                else std::thread([&] { client.run(s.op); }).join();
            }
            QVERIFY2(client.failures.isEmpty(), qPrintable(client.failures.join('\n')));
            return;
        }
        QTemporaryDir dir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
        // The check's verdict on the run is its status.
        env.insert(QStringLiteral("KIVUNA_COUNT_MAIN_THREAD_CALLS"), QStringLiteral("1"));
        env.insert(QString::fromLatin1(kChildDir), dir.path());
        int exitCode = -1;
        QString output;
        RunCurrentTestAgain(env, {}, &exitCode, &output);
        if (exitCode != c.exitCode || reportedIn(output) != c.reported) fputs(qPrintable(output), stderr);
        QCOMPARE(exitCode, c.exitCode);
        QCOMPARE(reportedIn(output), c.reported);
        if (c.exitCode == kCaught) {
            // The report names this program's frames: the step's source line.
            QVERIFY2(output.contains(QStringLiteral("tst_mainthreadcheck.cpp:")), qPrintable(output));
            QVERIFY2(output.contains(QStringLiteral("call(s) to the server on the main thread")), qPrintable(output));
        }
    }
};

QTEST_MAIN(TestMainThreadCheck)
#include "tst_mainthreadcheck.moc"
