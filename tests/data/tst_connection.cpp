#include <QtTest>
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
        QTest::newRow("loopback") << "127.0.0.1:/d/DATA.FDB" << false << true << "" << -1 << "/d/DATA.FDB";
        QTest::newRow("loopback other") << "127.0.0.5:/d/x.fdb" << false << true << "" << -1 << "/d/x.fdb";
        QTest::newRow("localhost") << "localhost:/d/x.fdb" << false << true << "" << -1 << "/d/x.fdb";
        QTest::newRow("server") << "192.168.0.10:/srv/DATA.FDB" << false << false << "192.168.0.10" << -1 << "/srv/DATA.FDB";
        QTest::newRow("server port") << "srv1/3051:/srv/DATA.FDB" << false << false << "srv1" << 3051 << "/srv/DATA.FDB";
        QTest::newRow("bare path") << "/d/x.fdb" << false << true << "" << -1 << "/d/x.fdb";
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
        c.setDatabaseText("127.0.0.1:/nonexistent/folder/DATA.FDB");
        QVERIFY_THROWS_EXCEPTION(DbError, c.open());
        QVERIFY(!c.isOpen());
    }

    void secondTransactionRefused()
    {
        TestDb db;
        Transaction t(db.conn());
        QVERIFY(db.conn().inTransaction());
        QVERIFY_THROWS_EXCEPTION(DbError, Transaction(db.conn()));
        t.rollback();
        QVERIFY(!db.conn().inTransaction());
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
