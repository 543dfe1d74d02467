// A wait for the server in a process without windows (a benchmark, a tool):
// it handles its events as the program's does, but has no cursor to set and
// no input to hold.
#include <QtTest>
#include <thread>

#include "RelayedTest.h"
#include "TcpRelay.h"
#include "TestSupport.h"
#include "data/Connection.h"
#include "platform/ClerkWait.h"

class TestCoreWaits : public RelayedTest {
    Q_OBJECT

private slots:
    // A call that waits longer than the moment the wait shows.
    void callLongerThanTheWaitShows()
    {
        TestDb db;
        db.conn().close();
        m_relay = std::make_unique<TcpRelay>(TestServer::instance().port());
        Connection::useLoopbackServer(m_relay->port(), TestServer::instance().password());
        Connection c(QStringLiteral("CORE_WAITS"));
        c.setDatabaseText("127.0.0.1:" + db.path());
        c.open();
        int turns = 0;
        bool cursor = false, held = false;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&] {
            ++turns;
            // The clerk's wait says whether it set a cursor (there is no
            // window system here to ask).
            const ClerkWait *wait = ClerkWait::current();
            held |= wait && wait->held();
            cursor |= wait && wait->showsCursor();
        });
        tick.start(20);
        m_relay->stall();
        std::thread resume([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ServerCall::kHoldAfterMs + 500));
            m_relay->resume();
        });
        const QVariant n = c.scalar("SELECT COUNT(*) FROM T_TENPO");
        resume.join();
        QCOMPARE(n.toInt(), 0);
        QVERIFY(turns > 0);
        QVERIFY(held);
        QVERIFY(!cursor);
    }
};

QTEST_GUILESS_MAIN(TestCoreWaits)
#include "tst_corewaits.moc"
