/*
 * Runs the main database module's deletes, holiday switch, index switches and change flags against
 * a database set up anew for each test. init creates the database and the module and connects the
 * module's SQLC_DB to it. The tests then write rows by plain SQL over that same connection, call a
 * module method and check its return value, its LAST_ fields and the tables. As no rows or
 * generators carry over between tests, literal identifiers such as 0000000001 can be expected.
 */
#include <QtTest>
#include "TestSupport.h"
#include "data/DMdbm.h"

// Deletes, identifiers that are never reused, holidays, index switches and
// the data-changed flags of the main database module, against a real
// database.
class TestDmDbm : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> db;
    std::unique_ptr<TDM_db_m> dm;

    // Draws the key from the module's own generator instead of writing it by hand, so on a new
    // database the n-th call yields identifier n and the tests can foretell it.
    QString insertClass(const QString &cd)
    {
        const QString id = dm->SQLC_DB.nextId("STR_GET_CLASS_ID");
        dm->SQLC_DB.exec("INSERT INTO T_CLASS (CLASS_ID, CLASS_CD, CLASS_NAME) VALUES (?, ?, ?)", {id, cd, "分類" + cd});
        return id;
    }
    // The table name is pasted into the SQL text, so pass a constant name here.
    int count(const QString &table) { return dm->SQLC_DB.scalar("SELECT COUNT(*) FROM " + table).toInt(); }

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        dm = std::make_unique<TDM_db_m>();
        db->connect(dm->SQLC_DB);
    }
    void cleanup()
    {
        // The module goes before the database it is connected to. Should cleanup not run, the
        // members are destroyed in the same order, because dm is declared after db.
        dm.reset();
        db.reset();
    }

    // An identifier handed out once never comes back: neither a deleted top
    // one, nor any after every row was deleted. A new database starts at 1.
    void identifiersNeverReusedAfterDeletes()
    {
        QStringList ids;
        for (int i = 1; i <= 4; ++i) ids << insertClass(QString::number(i));
        QCOMPARE(ids.first(), QString("0000000001"));
        QVERIFY(dm->CLASS_DELETE("CLASS_ID = ?", {ids[1]}));
        // With 2 and 4 gone the highest key left is 3. Counting on from the table would hand out 4
        // again; the generator must give 5.
        QVERIFY(dm->CLASS_DELETE("CLASS_ID = ?", {ids[3]}));
        QCOMPARE(insertClass("5"), QString("0000000005"));
        QVERIFY(dm->CLASS_DELETE());
        QCOMPARE(count("T_CLASS"), 0);
        // On an empty table, counting on from the highest key would restart at 1.
        QCOMPARE(insertClass("6"), QString("0000000006"));
    }

    void referencedRecordsAreNotDeleted_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::newRow("one row") << "CLASS_ID = '0000000001'";
        // An empty condition means every row. Class B has no group and could go by itself, yet it
        // must stay too: one referenced row refuses the whole delete.
        QTest::newRow("all rows") << "";
    }
    void referencedRecordsAreNotDeleted()
    {
        QFETCH(QString, condition);
        const QString c1 = insertClass("A");
        insertClass("B");
        const QString g = dm->SQLC_DB.nextId("STR_GET_GROUP_ID");
        dm->SQLC_DB.exec("INSERT INTO T_GROUP (GROUP_ID, GROUP_CD, CLASS_ID) VALUES (?, 'G', ?)", {g, c1});
        QVERIFY(!dm->CLASS_DELETE(condition));
        QCOMPARE(dm->LAST_REFUSAL, QString("小分類が登録されているので削除できません。"));
        QCOMPARE(count("T_CLASS"), 2);
        QCOMPARE(dm->SQLC_DB.nextId("STR_GET_CLASS_ID"), QString("0000000003"));
    }

    void revenueAndPresetsProtectStoresAndProducts()
    {
        const QString t = dm->SQLC_DB.nextId("STR_GET_TENPO_ID");
        dm->SQLC_DB.exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES (?, '1')", {t});
        const QString s = dm->SQLC_DB.nextId("STR_GET_SYOHIN_ID");
        dm->SQLC_DB.exec("INSERT INTO T_SYOHIN (SYOHIN_ID, SYOHIN_CD) VALUES (?, 'P1')", {s});
        const QString m = dm->SQLC_DB.nextId("STR_GET_URIAGE_M_ID");
        dm->SQLC_DB.exec("INSERT INTO T_URIAGE_M (URIAGE_M_ID, TENPO_ID, SYOHIN_ID) VALUES (?, ?, ?)", {m, t, s});
        // So far just the preset refers to the store, so the refusal has to name presets.
        QVERIFY(!dm->TENPO_DELETE("TENPO_ID = ?", {t}));
        QCOMPARE(dm->LAST_REFUSAL, QString("定型売上が登録されているので削除できません。"));
        const QString u = dm->SQLC_DB.nextId("STR_GET_URIAGE_ID");
        dm->SQLC_DB.exec("INSERT INTO T_URIAGE (URIAGE_ID, TENPO_ID, SYOHIN_ID, URIAGE_DATE) VALUES (?, ?, ?, ?)",
                         {u, t, s, QDateTime(QDate(2014, 11, 30), QTime(0, 0))});
        // The product is now used by a preset and by revenue. The message expected is the one for
        // revenue, which therefore takes precedence.
        QVERIFY(!dm->SYOHIN_DELETE());
        QCOMPARE(dm->LAST_REFUSAL, QString("売上が登録されているので削除できません。"));
        QCOMPARE(count("T_SYOHIN"), 1);

        // Deleting revenue sets every flag; its generator stays where it
        // stands, so the deleted record's identifier never comes back.
        dm->MODIFY_FLG_OFF();
        QVERIFY(dm->URIAGE_DELETE("URIAGE_ID = ?", {u}));
        QCOMPARE(dm->LAST_DELETED, 1);
        QVERIFY(dm->MODIFY_FLG_SYUKEI_TENPO_D && dm->MODIFY_FLG_AVG_YOBI && dm->MODIFY_FLG_NIPPO);
        QCOMPARE(dm->SQLC_DB.nextId("STR_GET_URIAGE_ID"), QString("0000000002"));

        // A delete that matches nothing changes nothing: no flag is set.
        dm->MODIFY_FLG_OFF();
        // The row is already gone, and deleting nothing still counts as success: true, with a
        // count of 0.
        QVERIFY(dm->URIAGE_DELETE("URIAGE_ID = ?", {u}));
        QCOMPARE(dm->LAST_DELETED, 0);
        QVERIFY(!dm->MODIFY_FLG_SYUKEI_TENPO_D && !dm->MODIFY_FLG_AVG_YOBI && !dm->MODIFY_FLG_NIPPO);
    }

    void userTextIsOrdinaryInConditions()
    {
        insertClass("O'Neil");
        insertClass("100%_x");
        QVERIFY(dm->CLASS_DELETE("CLASS_CD = ?", {"O'Neil"}));
        QCOMPARE(count("T_CLASS"), 1);
        // STARTING WITH has no wildcards, so the percent sign has to match itself in "100%_x".
        QVERIFY(dm->CLASS_DELETE("CLASS_CD STARTING WITH ?", {"100%"}));
        QCOMPARE(count("T_CLASS"), 0);
    }

    void refusedWhileAnotherTransactionIsOpen()
    {
        insertClass("A");
        {
            // Both calls must return false while this transaction lives. The inner block ends it
            // before the row is counted.
            Transaction other(dm->SQLC_DB);
            QVERIFY(!dm->CLASS_DELETE());
            QVERIFY(!dm->KYUJITSU_UPDATE(QString(), QDate(2014, 11, 3)));
        }
        QCOMPARE(count("T_CLASS"), 1);
    }

    void failedDeleteLeavesDatabaseUnchanged()
    {
        insertClass("A");
        QVERIFY(!dm->CLASS_DELETE("NO_SUCH_COLUMN = ?", {1}));
        QVERIFY(!dm->LAST_ERROR.isEmpty());
        // A transaction left open here would make later deletes be refused, as in the test above.
        QVERIFY(!dm->SQLC_DB.inTransaction());
        QCOMPARE(count("T_CLASS"), 1);
    }

    void holidaySwitch()
    {
        const QDate d(2014, 11, 3);
        // The same call works as a toggle: the first adds the day, the second removes it. A null
        // store is stored as NULL, which the query in between checks.
        QVERIFY(dm->KYUJITSU_UPDATE(QString(), d));
        QCOMPARE(count("T_KYUJITSU"), 1);
        QVERIFY(dm->SQLC_DB.scalar("SELECT TENPO_ID FROM T_KYUJITSU").isNull());
        QVERIFY(dm->KYUJITSU_UPDATE(QString(), d));
        QCOMPARE(count("T_KYUJITSU"), 0);
    }

    void indexSwitches()
    {
        Transaction t(dm->SQLC_DB);
        // Unlike the deletes, the index switches run inside a transaction the caller holds, and it
        // is committed before the system table is read.
        QVERIFY(dm->INDEX_DEACTIVE_URIAGE());
        QVERIFY(dm->INDEX_ACTIVE_URIAGE());
        t.commit();
        // An active index has 0 or NULL in RDB$INDEX_INACTIVE, hence the COALESCE.
        QCOMPARE(dm->SQLC_DB.scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$RELATION_NAME = 'T_URIAGE' "
                                    "AND RDB$INDEX_NAME STARTING WITH 'T_URIAGE_' AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0").toInt(),
                 5);
    }

    void flags()
    {
        dm->MODIFY_FLG_ON();
        QVERIFY(dm->MODIFY_FLG_SUII_ZENKIHI);
        dm->SetMODIFY_FLG_SUII_ZENKIHI(false);
        QVERIFY(!dm->MODIFY_FLG_SUII_ZENKIHI);
        QVERIFY(dm->MODIFY_FLG_KOSEI_GROUP);
        // The name goes in without its MODIFY_FLG_ prefix. The result is the address of the member
        // itself, so writing through it changes the flag.
        QVERIFY(dm->modifyFlag("KOSEI_GROUP") == &dm->MODIFY_FLG_KOSEI_GROUP);
        dm->MODIFY_FLG_OFF();
        QVERIFY(!dm->MODIFY_FLG_KOSEI_GROUP);
    }
};

QTEST_GUILESS_MAIN(TestDmDbm)
#include "tst_dmdbm.moc"
