// The calls of the window's thread that reach the server outside a
// statement: the detach at the program's end, the attach and the first
// statement when connecting again, a statement's row count; and the waits
// that are no calls to the server (a pause, a run apart), which hold the
// program's own work as a call's wait does. Over the tests' server through
// a relay that falls silent.
#include <QtTest>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "../masters/MasterTestEnv.h"
#include "ProgramStart.h"
#include "RelayedTest.h"
#include "core/Fclose.h"
#include "core/Fmain.h"
#include "core/Prompter.h"
#include "core/RestoreJournal.h"
#include "data/AnswerWatch.h"
#include "data/Connection.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "data/Resolver.h"
#include "platform/MainWait.h"

#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QSqlDatabase>

namespace {

// The busy window that shows a wait for the server, while it shows.
TF_close *waitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *c = qobject_cast<TF_close *>(w); c && c->objectName() == "F_wait" && c->isVisible()) return c;
    return nullptr;
}

// The program's bounds of a wait for the server, low for the test, and the
// busy window shown soon.
struct Bounds {
    Bounds(int watchMs, int connectMs, int showMs = ServerCall::kShowAfterMs)
    {
        AnswerWatch::limitMs = watchMs;
        Connection::connectTimeoutMs = connectMs;
        ServerCall::showAfterMs = showMs;
    }
    ~Bounds()
    {
        AnswerWatch::limitMs = AnswerWatch::kLimitMs;
        Connection::connectTimeoutMs = Connection::kConnectTimeoutMs;
        ServerCall::showAfterMs = ServerCall::kShowAfterMs;
    }
};

const QString kUpdate = QStringLiteral("UPDATE T_TENPO SET TENPO_NAME = 'w' WHERE TENPO_ID = ?");

} // namespace

class TestDoor : public RelayedTest {
    Q_OBJECT

private slots:
    // The whole program through the relay; the network falls silent
    // (nothing answers, nothing is closed) and the clerk closes the main
    // window, with nothing open or with a list open: the program ends while
    // the network is still silent, and says that it could not tell the
    // server (which ends the attachment itself).
    void endOnASilentNetwork_data()
    {
        QTest::addColumn<bool>("listOpen");
        QTest::newRow("nothing open") << false;
        QTest::newRow("a list open") << true;
    }
    void endOnASilentNetwork()
    {
        QFETCH(bool, listOpen);
        TestRegistryFile reg;
        TestDb db;
        ScriptedPrompter prompts;
        const TestServer &server = TestServer::instance();
        UseProgramWindowKinds();
        Timing::setScale(0);
        db.conn().close();
        ProgramStart::WriteSettings(db.path(), {}, {{"SV_PASSWORD", QString::fromUtf8(server.password())}});
        m_relay = std::make_unique<TcpRelay>(server.port());
        Connection::useLoopbackServer(m_relay->port(), server.password());
        ProgramStart::Start();
        struct End {
            ~End() { ProgramStart::End(); }
        } end;
        QVERIFY(!DM_p->DB_ERROR_FLG);
        QVERIFY(DM_db_m->SQLC_DB.watch());
        if (listOpen) {
            F_main->A_M_TENPO->trigger();
            QTRY_VERIFY(F_main->MDIClient()->activeSubWindow());
        }
        QCOMPARE(prompts.texts(), QStringList());

        const Bounds bounds(200, 1000);
        m_relay->stall();
        {
            const Unstall bound(*m_relay);
            F_main->close();
        }
        QVERIFY(!F_main->isVisible());
        // Ended while the network is still silent: the relay still keeps the detach.
        QVERIFY(m_relay->keptForServer() > 0);
        QVERIFY(!DM_db_m->SQLC_DB.isOpen());
        QCOMPARE(prompts.texts(), QStringList{Connection::detachUnansweredText()});
    }

    // The connection was lost; the next action connects again, and the
    // server falls silent at the attach or at the first statement on the new
    // attachment: the busy window says that the program connects again, what
    // the clerk types meanwhile does not act, and the action fails as a lost
    // connection while the network is still silent, naming the time waited.
    // Once the server answers again, the next action connects.
    void silenceWhenConnectingAgain_data()
    {
        QTest::addColumn<bool>("atTheAttach");
        QTest::newRow("the attach") << true;
        QTest::newRow("the first statement") << false;
    }
    void silenceWhenConnectingAgain()
    {
        QFETCH(bool, atTheAttach);
        MasterEnv env;
        throughRelay(env.dm);
        Connection &c = env.dm.c();
        TF_close::ShowWaits(c, nullptr);
        QLineEdit typed;
        typed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&typed));

        serverAway();
        bool lost = false;
        try {
            c.scalar("SELECT COUNT(*) FROM T_TENPO");
        } catch (const DbError &e) {
            lost = e.connectionLost();
        }
        QVERIFY(lost);
        m_relay->setDown(false);

        const Bounds bounds(1000, 1000, 40);
        if (atTheAttach) m_relay->stallNewConnectionsAfterAnswers(1);
        else
            Connection::setStatementHook([this](const QString &sql) {
                if (sql == "SELECT CURRENT_CONNECTION FROM RDB$DATABASE") m_relay->stall();
            });
        QString shown;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, this, [&] {
            const TF_close *w = waitWindow();
            if (!shown.isEmpty() || !w) return;
            shown = w->Label1->text();
            QTest::keyClick(&typed, Qt::Key_X);
        });
        look.start();
        const int refused = Connection::callsRefusedWhileWaiting();
        DbError failed(QString{});
        {
            const Unstall bound(*m_relay);
            try {
                c.scalar("SELECT COUNT(*) FROM T_TENPO");
            } catch (const DbError &e) {
                failed = e;
            }
        }
        look.stop();
        Connection::setStatementHook({});
        QVERIFY(m_relay->kept() > 0);
        QVERIFY2(failed.connectionLost(), qPrintable(failed.text()));
        QVERIFY2(failed.text().contains("秒以内に応答がありませんでした"), qPrintable(failed.text()));
        QCOMPARE(shown, Connection::reopeningText());
        QCOMPARE(typed.text(), QString());
        QVERIFY(!waitWindow());
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(Connection::callsRefusedWhileWaiting(), refused);

        m_relay->resume();
        QCOMPARE(c.scalar("SELECT COUNT(*) FROM T_TENPO").toInt(), 0);
    }

    // The connection dies right after an UPDATE, DELETE or a save's row
    // reached the server, before its row count comes back: the count's
    // failure is told as the lost connection it is, never as another
    // user's change (no row) or a delete that found nothing.
    void rowCountWithoutAnswer_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("an update's count") << "update";
        QTest::newRow("a delete's count") << "delete";
        QTest::newRow("a saved row's count") << "save";
    }
    void rowCountWithoutAnswer()
    {
        QFETCH(QString, how);
        MasterEnv env;
        const QString store = env.dm.tenpo("A");
        throughRelay(env.dm);
        Connection &c = env.dm.c();
        Dataset ds("CDS_TENPO_TEST");
        ds.addField("TENPO_ID", FieldType::String, 10).setRequired(true);
        ds.addField("TENPO_NAME", FieldType::String, 200);
        ds.setCommandText("SELECT TENPO_ID, TENPO_NAME FROM T_TENPO WHERE TENPO_ID = :TENPO_ID");
        ds.setParam("TENPO_ID", store);
        ds.open(c);
        QCOMPARE(ds.recordCount(), 1);

        const QString sql = how == "delete" ? QStringLiteral("DELETE FROM T_TENPO WHERE TENPO_ID = ?") : kUpdate;
        const Bounds bounds(200, 1000);
        // The statement's answer passes; the count asked after it waits.
        Connection::setStatementHook([this](const QString &text) {
            if (text.startsWith("UPDATE T_TENPO") || text.startsWith("DELETE FROM T_TENPO")) m_relay->stallAfterAnswers(1);
        });
        int count = -2;
        ResolveResult saved;
        bool lost = false;
        {
            const Unstall bound(*m_relay);
            try {
                Transaction t(c);
                if (how == "save") {
                    ds.edit();
                    ds.fieldByName("TENPO_NAME").setValue("w");
                    ds.post();
                    saved = Resolver::apply(ds, c, "T_TENPO", {"TENPO_ID"});
                } else {
                    count = c.execute(sql, {store});
                }
                t.commit();
            } catch (const DbError &e) {
                lost = e.connectionLost();
            }
        }
        Connection::setStatementHook({});
        QVERIFY2(lost, qPrintable(QString("count %1, %2").arg(count).arg(saved.messages.join("; "))));
        QVERIFY(m_relay->kept() > 0);
        QCOMPARE(count, -2);
        QCOMPARE(saved.errors, 0);
        QVERIFY(c.lost());
    }

    // An attach given up on a silent network goes on where the network
    // holds it, and drops what it made once the network lets it go. A
    // connection made meanwhile under the same name (a look of the restore
    // made again, a second start of the modules) is not touched by that: it
    // stays open, answers, and nothing of it ends on the window's thread.
    void anAttachLetGoLateLeavesTheNextConnectionAlone()
    {
        TestDb db;
        const QString text = QStringLiteral("127.0.0.1:") + db.path();
        m_relay = std::make_unique<TcpRelay>(TestServer::instance().port());
        Connection::useLoopbackServer(m_relay->port(), TestServer::instance().password());
        const Bounds bounds(200, 1000, 40);
        m_relay->stallNewConnectionsAfterAnswers(1);
        QString abandoned;
        {
            Connection first(QStringLiteral("SAME"));
            abandoned = first.name();
            first.setDatabaseText(text);
            QVERIFY_THROWS_EXCEPTION(DbError, first.open());
        }
        QVERIFY(QSqlDatabase::contains(abandoned));
        TestServer::instance().route();
        Connection next(QStringLiteral("SAME"));
        next.setDatabaseText(text);
        next.open();
        // The network lets the first attach go.
        m_relay->stallNewConnectionsAfterAnswers(0);
        m_relay->resume();
        QTRY_VERIFY_WITH_TIMEOUT(!QSqlDatabase::contains(abandoned), 30000);
        QVERIFY(next.isOpen());
        QCOMPARE(next.scalar("SELECT COUNT(*) FROM T_TENPO").toInt(), 0);
    }

    // A restore's journal is written on a silent network: the write is a
    // call to the server like any other, watched on its connection, and
    // fails (the journal no longer held) while the network is still silent,
    // the window's thread painting meanwhile.
    void journalWriteOnASilentNetwork()
    {
        TestRegistryFile reg;
        TestDb db;
        db.conn().close();
        m_relay = std::make_unique<TcpRelay>(TestServer::instance().port());
        Connection::useLoopbackServer(m_relay->port(), TestServer::instance().password());
        RestoreJournal::Taken taken = RestoreJournal::Take("127.0.0.1:" + db.path(), true);
        QVERIFY2(taken.journal, qPrintable(taken.failure));
        RestoreJournal::Record r;
        r.id = taken.journal->NextId();
        r.stage = QStringLiteral("shutdown");
        taken.journal->Write(r);
        // The wait turns events from 40 ms on, long before the watch gives up.
        const Bounds bounds(200, 1000, 40);
        int turns = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] { ++turns; });
        tick.start(20);
        m_relay->stall();
        bool refused = false;
        QString said;
        QElapsedTimer took;
        {
            const Unstall bound(*m_relay);
            took.start();
            try {
                taken.journal->Write(r);
            } catch (const DbError &e) {
                refused = true;
                said = e.text();
            }
            QVERIFY(m_relay->kept() > 0);
        }
        QVERIFY(refused);
        QVERIFY2(turns > 0, qPrintable(QString("%1 ms: %2").arg(took.elapsed()).arg(said)));
    }

    // A read whose every answer comes slowly (each well under the moment
    // the wait shows) is one wait to the clerk, from its start: the wait
    // cursor shows, then the busy window, and the windows are painted
    // meanwhile; the rows all come.
    void aLongReadIsOneWait()
    {
        MasterEnv env;
        for (int i = 0; i < 40; ++i) env.dm.tenpo(QString::number(i));
        throughRelay(env.dm);
        Connection &c = env.dm.c();
        const Bounds bounds(AnswerWatch::kLimitMs, Connection::kConnectTimeoutMs, 500);
        Dataset ds("CDS_TENPO_SLOW");
        ds.setCommandText("SELECT T.TENPO_ID, T.TENPO_NAME FROM T_TENPO T, T_TENPO U");
        bool cursor = false, busy = false;
        int turns = 0;
        c.onWaiting = [&](const QString &what) { busy |= !what.isEmpty(); };
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            ++turns;
            cursor |= QGuiApplication::overrideCursor() != nullptr;
        });
        tick.start(20);
        m_relay->delayAnswers(180);
        QElapsedTimer took;
        took.start();
        ds.open(c);
        m_relay->delayAnswers(0);
        QVERIFY2(took.elapsed() > 700, "the answers came too soon for the test");
        c.onWaiting = nullptr;
        QCOMPARE(ds.recordCount(), 40 * 40);
        QVERIFY(turns > 0);
        QVERIFY(cursor);
        QVERIFY(busy);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // A save whose every answer comes slowly (each well under the moment
    // the wait shows) is one wait to the clerk, from the transaction's start
    // to its commit: the wait cursor shows and stays on between the
    // statements, the busy window shows, the windows are painted meanwhile,
    // and all is gone once the commit is through.
    void aSaveIsOneWait()
    {
        MasterEnv env;
        const QString id = env.dm.tenpo(QStringLiteral("1"));
        throughRelay(env.dm);
        Connection &c = env.dm.c();
        const Bounds bounds(AnswerWatch::kLimitMs, Connection::kConnectTimeoutMs, 500);
        bool busy = false, cursor = false, cursorLeft = false;
        int turns = 0;
        c.onWaiting = [&](const QString &what) { busy |= !what.isEmpty(); };
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            ++turns;
            const bool now = QGuiApplication::overrideCursor() != nullptr;
            cursorLeft |= cursor && !now;
            cursor |= now;
        });
        tick.start(10);
        m_relay->delayAnswers(150);
        QElapsedTimer took;
        took.start();
        {
            Transaction tr(c);
            for (int i = 0; i < 5; ++i) c.exec(kUpdate, {id});
            tr.commit();
            QVERIFY(!QGuiApplication::overrideCursor());
        }
        m_relay->delayAnswers(0);
        c.onWaiting = nullptr;
        QVERIFY2(took.elapsed() > 700, "the answers came too soon for the test");
        QVERIFY(turns > 0);
        QVERIFY(cursor);
        QVERIFY(!cursorLeft);
        QVERIFY(busy);
        QCOMPARE(c.scalar(QStringLiteral("SELECT TENPO_NAME FROM T_TENPO WHERE TENPO_ID = ?"), {id}).toString(),
                 QStringLiteral("w"));
    }

    // What the program defers until its waits are over (a window's
    // activation, a list's read after a pause) and falls due during a pause
    // before a window fills in, or while an import runs apart with the
    // connection on its thread, runs once the wait is over, never inside
    // it; a read begun on the main thread meanwhile on the connection the
    // run has is refused.
    void workDueDuringAWait_data()
    {
        QTest::addColumn<QString>("wait");
        QTest::newRow("a pause") << "pause";
        QTest::newRow("a run apart") << "apart";
    }
    void workDueDuringAWait()
    {
        QFETCH(QString, wait);
        MasterEnv env;
        Connection &c = env.dm.c();
        Timing::setScale(1);
        struct Unscale {
            ~Unscale() { Timing::setScale(0); }
        } unscale;
        bool waiting = false;
        QList<bool> ranDuringTheWait;
        QString refusedRead;
        QObject context;
        QTimer::singleShot(50, &context, [&] {
            MainWait::afterWaits(&context, [&] {
                ranDuringTheWait << waiting;
                c.scalar("SELECT COUNT(*) FROM T_TENPO");
            });
            if (wait == "apart") {
                try {
                    c.scalar("SELECT COUNT(*) FROM T_TENPO");
                } catch (const DbError &e) {
                    refusedRead = e.text();
                }
            }
        });
        waiting = true;
        if (wait == "pause") {
            Timing::pause(300);
        } else {
            // As the import's run: the connection goes to a thread of its
            // own and comes back once the run ends.
            std::atomic<bool> ended{false};
            QThread *home = QThread::currentThread();
            QThread *worker = QThread::create([&] {
                QThread::msleep(300);
                c.scalar("SELECT COUNT(*) FROM T_TENPO");
                c.handTo(home);
                ended = true;
                MainWait::wake();
            });
            c.handTo(worker);
            worker->start();
            MainWait::until([&] { return ended.load(); });
            worker->wait();
            delete worker;
        }
        waiting = false;
        QCOMPARE(ranDuringTheWait, QList<bool>());
        QTRY_COMPARE(ranDuringTheWait, QList<bool>{false});
        if (wait == "apart") QVERIFY(!refusedRead.isEmpty());
        QCOMPARE(env.prompts.texts(), QStringList());
    }
};

QTEST_MAIN(TestDoor)
#include "tst_door.moc"
