/*
 * Checks how Connection turns a database text into a route, how opening fails, and which
 * transactions it allows and with what settings. The routes test only parses text and opens
 * nothing. The two tests of a failing open use a Connection of their own, while the transaction
 * tests work on a TestDb that is already connected.
 */
#include <QtTest>
#include <memory>
#include "TestSupport.h"

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void routes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pipe");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("path");
        // A loopback host is dropped and the path is opened embedded; port -1 means that none was
        // given.
        QTest::newRow("loopback") << "127.0.0.1:/d/DATA.FDB" << false << true << "" << -1 << "/d/DATA.FDB";
        QTest::newRow("loopback other") << "127.0.0.5:/d/x.fdb" << false << true << "" << -1 << "/d/x.fdb";
        QTest::newRow("localhost") << "localhost:/d/x.fdb" << false << true << "" << -1 << "/d/x.fdb";
        QTest::newRow("server") << "192.168.0.10:/srv/DATA.FDB" << false << false << "192.168.0.10" << -1 << "/srv/DATA.FDB";
        // The port follows the host after a slash, so srv1/3051 splits into srv1 and 3051.
        QTest::newRow("server port") << "srv1/3051:/srv/DATA.FDB" << false << false << "srv1" << 3051 << "/srv/DATA.FDB";
        QTest::newRow("bare path") << "/d/x.fdb" << false << true << "" << -1 << "/d/x.fdb";
        // Unescaped, the text starts with two backslashes. Only the pipe flag is set; host and
        // path stay empty.
        QTest::newRow("named pipe") << "\\\\SRV1\\D:\\db\\DATA.FDB" << true << false << "" << -1 << "";
    }
    void routes()
    {
        QFETCH(QString, text);
        const DatabaseRoute r = Connection::route(text);
        QTEST(r.namedPipe, "pipe");
        QTEST(r.embedded, "embedded");
        QTEST(r.host, "host");
        QTEST(r.port, "port");
        QTEST(r.path, "path");
    }

    void namedPipeRefused()
    {
        Connection c("pipe");
        c.setDatabaseText("\\\\SRV1\\D:\\db\\DATA.FDB");
        QVERIFY_THROWS_EXCEPTION(DbError, c.open());
        QVERIFY(!c.isOpen());
    }

    void missingFileFails()
    {
        Connection c("missing");
        // The loopback address leads to the embedded route, so the open fails on the missing file
        // and not on an unreachable server.
        c.setDatabaseText("127.0.0.1:/nonexistent/folder/DATA.FDB");
        QVERIFY_THROWS_EXCEPTION(DbError, c.open());
        QVERIFY(!c.isOpen());
    }

    void secondTransactionRefused()
    {
        TestDb db;
        Transaction t(db.conn());
        QVERIFY(db.conn().inTransaction());
        // The constructor throws, so no second object exists whose destructor could end the first
        // transaction; t still owns it and rolls it back below.
        QVERIFY_THROWS_EXCEPTION(DbError, Transaction(db.conn()));
        t.rollback();
        QVERIFY(!db.conn().inTransaction());
    }

    // Every transaction the driver starts, explicit or around a single
    // statement, reads committed data (record versions) and waits for locks.
    void transactionsAreReadCommittedAndWait_data()
    {
        QTest::addColumn<bool>("explicitTransaction");
        QTest::newRow("explicit") << true;
        QTest::newRow("around a statement") << false;
    }
    void transactionsAreReadCommittedAndWait()
    {
        QFETCH(bool, explicitTransaction);
        TestDb db;
        // Stays null in the second row, where the driver has to start a transaction for the SELECT
        // itself. Declared after db, it is destroyed before the connection goes.
        std::unique_ptr<Transaction> t;
        if (explicitTransaction) t = std::make_unique<Transaction>(db.conn());
        // CURRENT_TRANSACTION narrows the monitoring table to the transaction running this very
        // query, so both rows examine their own settings.
        Query q = db.conn().exec("SELECT MON$ISOLATION_MODE, MON$LOCK_TIMEOUT, MON$READ_ONLY FROM MON$TRANSACTIONS "
                                     "WHERE MON$TRANSACTION_ID = CURRENT_TRANSACTION");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 2);    // read committed, record version
        QCOMPARE(q.value(1).toInt(), -1);   // waits without limit
        QCOMPARE(q.value(2).toInt(), 0);    // may write
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
