#include <QtTest>
#include "TestSupport.h"
#include "data/DMdbm.h"

class TestCodeWidth : public QObject {
    Q_OBJECT

    QStringList codes(Connection &c)
    {
        QStringList l;
        QSqlQuery q = c.exec("SELECT GROUP_CD FROM T_GROUP ORDER BY GROUP_ID");
        while (q.next()) l << q.value(0).toString();
        return l;
    }

private slots:
    void cases_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("after");
        using R = CodeWidthResult;
        QTest::newRow("pad") << QStringList{"5", "10", "123"} << 2 << int(R::Done) << QStringList{"05", "10", "123"};
        QTest::newRow("shrink") << QStringList{"0007", "0012"} << 1 << int(R::Done) << QStringList{"7", "12"};
        QTest::newRow("decimal") << QStringList{"1.5"} << 3 << int(R::Done) << QStringList{"002"};
        QTest::newRow("empty table") << QStringList{} << 4 << int(R::Done) << QStringList{};
        QTest::newRow("letters") << QStringList{"1", "A1"} << 2 << int(R::NotNumeric) << QStringList{"1", "A1"};
        QTest::newRow("would collide") << QStringList{"1", "01", "7"} << 3 << int(R::Duplicate) << QStringList{"1", "01", "7"};
        QTest::newRow("width 0") << QStringList{"1"} << 0 << int(R::BadWidth) << QStringList{"1"};
        QTest::newRow("width 15") << QStringList{"1"} << 15 << int(R::BadWidth) << QStringList{"1"};
    }
    void cases()
    {
        QFETCH(QStringList, before);
        QFETCH(int, digits);
        TestDb db;
        for (const QString &cd : before)
            db.conn().exec("INSERT INTO T_GROUP (GROUP_ID, GROUP_CD) VALUES (?, ?)", {db.conn().nextId("STR_GET_GROUP_ID"), cd});
        const CodeWidthResult r = updateCodeWidth(db.conn(), "T_GROUP", "GROUP_CD", "GROUP_ID", digits);
        QTEST(int(r.status), "status");
        QTEST(codes(db.conn()), "after");
    }

    void refusedWhileATransactionIsOpen()
    {
        TestDb db;
        db.conn().exec("INSERT INTO T_GROUP (GROUP_ID, GROUP_CD) VALUES ('0000000001', '1')");
        Transaction t(db.conn());
        QCOMPARE(updateCodeWidth(db.conn(), "T_GROUP", "GROUP_CD", "GROUP_ID", 3).status, CodeWidthResult::Busy);
    }

    void onlyMasterTablesAccepted()
    {
        TestDb db;
        QCOMPARE(updateCodeWidth(db.conn(), "T_URIAGE; DROP", "X", "Y", 3).status, CodeWidthResult::Failed);
    }
};

QTEST_GUILESS_MAIN(TestCodeWidth)
#include "tst_codewidth.moc"
