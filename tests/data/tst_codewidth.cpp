/*
 * Runs updateCodeWidth on a test database and checks both the status it returns and the codes left
 * in the table. The rows of cases_data feed cases, which inserts codes, changes their width and
 * reads them back through codes(). The other tests cover calls that must be refused: one made
 * inside an open transaction, and ones naming a wrong table or column. Each test run builds its
 * own TestDb, so no rows carry over.
 */
#include <QtTest>
#include "TestSupport.h"
#include "data/DMdbm.h"

class TestCodeWidth : public QObject {
    Q_OBJECT

    QStringList codes(Connection &c)
    {
        QStringList l;
        Query q = c.exec("SELECT GROUP_CD FROM T_GROUP ORDER BY GROUP_ID");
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
        // The width is a minimum: at 2 digits 5 becomes 05, while 123 keeps its three digits and
        // is not cut.
        QTest::newRow("pad") << QStringList{"5", "10", "123"} << 2 << int(R::Done) << QStringList{"05", "10", "123"};
        // Leading zeros go first, so 0012 becomes 12 even though the width asked for is 1.
        QTest::newRow("shrink") << QStringList{"0007", "0012"} << 1 << int(R::Done) << QStringList{"7", "12"};
        // A fraction is rounded to a whole number before padding: 1.5 gives 2, then 002.
        QTest::newRow("decimal") << QStringList{"1.5"} << 3 << int(R::Done) << QStringList{"002"};
        QTest::newRow("empty table") << QStringList{} << 4 << int(R::Done) << QStringList{};
        // One code that is not a number stops the whole change: 1 stays as it is and does not
        // become 01.
        QTest::newRow("letters") << QStringList{"1", "A1"} << 2 << int(R::NotNumeric) << QStringList{"1", "A1"};
        // 1 and 01 would both become 001, so nothing is written, not even the harmless 7.
        QTest::newRow("would collide") << QStringList{"1", "01", "7"} << 3 << int(R::Duplicate) << QStringList{"1", "01", "7"};
        QTest::newRow("width 0") << QStringList{"1"} << 0 << int(R::BadWidth) << QStringList{"1"};
        QTest::newRow("width 15") << QStringList{"1"} << 15 << int(R::BadWidth) << QStringList{"1"};
    }
    void cases()
    {
        QFETCH(QStringList, before);
        QFETCH(int, digits);
        TestDb db;
        // codes() sorts by GROUP_ID, so the ids must rise in insertion order for the before and
        // after lists to match by position.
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
        // Stays open across the call below, and is destroyed before db because it is declared
        // after it.
        Transaction t(db.conn());
        QCOMPARE(updateCodeWidth(db.conn(), "T_GROUP", "GROUP_CD", "GROUP_ID", 3).status, CodeWidthResult::Busy);
    }

    // Only a master's own code column is ever rewritten: another table, or
    // another column of a master (its reference to a parent), is refused
    // before anything is read or written.
    void onlyMasterTablesAccepted_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("codeColumn");
        QTest::addColumn<QString>("idColumn");
        QTest::newRow("not a master") << "T_URIAGE_M" << "URIAGE_M_NAME" << "URIAGE_M_ID";
        QTest::newRow("a master's reference") << "T_GROUP" << "CLASS_ID" << "GROUP_ID";
        QTest::newRow("code of another master") << "T_GROUP" << "CLASS_CD" << "GROUP_ID";
        QTest::newRow("statement text") << "T_GROUP SET GROUP_CD = '1' --" << "GROUP_CD" << "GROUP_ID";
    }
    void onlyMasterTablesAccepted()
    {
        QFETCH(QString, table);
        QFETCH(QString, codeColumn);
        QFETCH(QString, idColumn);
        TestDb db;
        Connection &c = db.conn();
        c.exec("INSERT INTO T_CLASS (CLASS_ID, CLASS_CD) VALUES ('0000000001', '1')");
        c.exec("INSERT INTO T_GROUP (GROUP_ID, GROUP_CD, CLASS_ID) VALUES ('0000000001', '7', '0000000001')");
        c.exec("INSERT INTO T_URIAGE_M (URIAGE_M_ID, URIAGE_M_NAME) VALUES ('0000000001', '5')");
        const CodeWidthResult r = updateCodeWidth(c, table, codeColumn, idColumn, 3);
        QCOMPARE(r.status, CodeWidthResult::Failed);
        QVERIFY(r.error.startsWith("不正なテーブル名です"));
        // A rewrite to width 3 would show here, for example as 007 or 005, so the seeded values
        // prove that nothing was written.
        QCOMPARE(c.scalar("SELECT CLASS_ID FROM T_GROUP").toString(), QString("0000000001"));
        QCOMPARE(c.scalar("SELECT GROUP_CD FROM T_GROUP").toString(), QString("7"));
        QCOMPARE(c.scalar("SELECT URIAGE_M_NAME FROM T_URIAGE_M").toString(), QString("5"));
    }
};

QTEST_GUILESS_MAIN(TestCodeWidth)
#include "tst_codewidth.moc"
