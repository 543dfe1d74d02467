/*
 * Checks two data modules against a test database: the lookup copies of the master tables and the
 * picker datasets. Each test writes rows through the DataModules helpers or plain SQL, refreshes
 * or opens a dataset, and compares what it then holds. The lookup copies do not follow the
 * database by themselves, so a test that writes behind them refreshes before it reads. The pickers
 * are opened again for each filter, and the expected lists fix both the rows and their order.
 */
#include <QtTest>

#include "DataModules.h"

// The lookup copies and the picker datasets with their statements.
class TestLookup : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModules> dm;

    // Gathers one column in row order, so that one comparison checks filter, sort order and row
    // count together. A null value becomes an empty string, and a dataset without rows gives an
    // empty list.
    static QStringList codes(Dataset &ds, const char *field)
    {
        QStringList l;
        for (int r = 0; r < ds.recordCount(); ++r) l << ds.valueAt(r, ds.fieldIndex(field)).toString();
        return l;
    }

private slots:
    // Qt Test calls init() before and cleanup() after each test function and each row of its data
    // table, so no test sees the modules of the one before.
    void init() { dm = std::make_unique<DataModules>(); }
    void cleanup() { dm.reset(); }

    void masterOpenTwiceGivesFreshCopies()
    {
        QVERIFY(dm->lookup->Master_Open());
        // The store goes in between the two opens. The counts of 1 below then also show that
        // opening again works on datasets already open and does not add to the rows loaded before.
        dm->tenpo("1");
        QVERIFY(dm->lookup->Master_Open());
        for (Dataset *d : {&dm->lookup->CDS_T_KAISYA, &dm->lookup->CDS_T_TENPO, &dm->lookup->CDS_T_CLASS,
                           &dm->lookup->CDS_T_GROUP, &dm->lookup->CDS_T_SYOHIN, &dm->lookup->CDS_T_WEATHER})
            QVERIFY2(d->isOpen(), qPrintable(d->objectName()));
        QCOMPARE(dm->lookup->CDS_T_TENPO.recordCount(), 1);
        QCOMPARE(dm->lookup->CDS_T_KAISYA.recordCount(), 1);
        QVERIFY(dm->lookup->Database_Update());
    }

    void masterOpenFailsWithoutAConnection()
    {
        // With the connection closed, Master_Open() has to report the failure by returning false,
        // and the company copy must not be left open.
        dm->c().close();
        QVERIFY(!dm->lookup->Master_Open());
        QVERIFY(!dm->lookup->CDS_T_KAISYA.isOpen());
    }

    void storeOfAnotherWorkstationAppearsAfterRefresh()
    {
        auto other = dm->db.openAnother("WS2");
        other->exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES ('0000000009', '9')");
        // The row is in the database by now, but the lookup answers from its copy. An unknown code
        // gives an empty string, not an error.
        QCOMPARE(dm->lookup->tenpoIdOfCode("9"), QString());
        dm->lookup->Master_Refresh();
        QCOMPARE(dm->lookup->tenpoIdOfCode("9"), QString("0000000009"));
        QCOMPARE(dm->lookup->tenpoCode("0000000009"), QString("9"));
    }

    void companyValues_data()
    {
        QTest::addColumn<QVariant>("word");
        QTest::addColumn<QVariant>("shimebi");
        QTest::addColumn<QString>("expectedWord");
        QTest::addColumn<QString>("expectedShimebi");
        QTest::newRow("set") << QVariant("拠点") << QVariant("20") << "拠点" << "20";
        // Empty and NULL are different values in SQL, so both are tried; both must fall back to
        // the same defaults.
        QTest::newRow("empty") << QVariant("") << QVariant("") << "店舗" << "末日";
        // A QVariant built from a type alone is a null that still knows it is a string, so the
        // UPDATE binds NULL.
        QTest::newRow("null") << QVariant(QMetaType(QMetaType::QString)) << QVariant(QMetaType(QMetaType::QString)) << "店舗" << "末日";
    }
    void companyValues()
    {
        QFETCH(QVariant, word);
        QFETCH(QVariant, shimebi);
        QFETCH(QString, expectedWord);
        QFETCH(QString, expectedShimebi);
        dm->c().exec("UPDATE T_KAISYA SET TENPO_NAME = ?, SHIMEBI = ?, KESSANTSUKI = 9, PASS_WORD = 'pw'", {word, shimebi});
        // The UPDATE went past the lookup copy, so the company row has to be read again before the
        // getters are asked.
        dm->lookup->RefreshKaisya();
        QCOMPARE(dm->lookup->TenpoWord(), expectedWord);
        // The UPDATE sets neither this word nor HASU_SYORI, so their expected values are the same
        // for the three data rows.
        QCOMPARE(dm->lookup->SyohinWord(), QString("商品"));
        QCOMPARE(dm->lookup->SHIMEBI(), expectedShimebi);
        QCOMPARE(dm->lookup->KESSANTSUKI(), 9);
        QCOMPARE(dm->lookup->PASS_WORD(), QString("pw"));
        QCOMPARE(dm->lookup->HASU_SYORI(), QString("四捨五入"));
    }

    void storePickerHidesClosedStoresWithoutPrefix()
    {
        // The stores are added out of code order, so the sorted lists below must come from the
        // picker. Store 2 is closed: without a prefix it is hidden, with prefix "2" it is listed
        // beside 21.
        dm->tenpo("2", "終了");
        dm->tenpo("1");
        dm->tenpo("21");
        dm->list->openTenpoList(QString());
        QCOMPARE(codes(dm->list->CDS_TENPO_LIST, "TENPO_CD"), (QStringList{"1", "21"}));
        dm->list->openTenpoList("2");
        QCOMPARE(codes(dm->list->CDS_TENPO_LIST, "TENPO_CD"), (QStringList{"2", "21"}));
    }

    void prefixCharactersAreLiteral_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("expected");
        // In a LIKE pattern, % and _ are wildcards. Taken as such, either would match all four
        // codes instead of the one that starts with it.
        QTest::newRow("percent") << "%" << QStringList{"%A"};
        QTest::newRow("underscore") << "_" << QStringList{"_B"};
        QTest::newRow("quote") << "'" << QStringList{"'C"};
        QTest::newRow("letter") << "A" << QStringList{"A1"};
    }
    void prefixCharactersAreLiteral()
    {
        QFETCH(QString, prefix);
        QFETCH(QStringList, expected);
        for (const char *c : {"%A", "_B", "'C", "A1"}) dm->klass(c);
        dm->list->openClassList(prefix);
        QCOMPARE(codes(dm->list->CDS_CLASS_LIST, "CLASS_CD"), expected);
    }

    void groupPickerOrdersByMajorCategory()
    {
        // B is created before A, so the order of creation differs from the order of the codes.
        const QString b = dm->klass("B"), a = dm->klass("A");
        dm->group("01", b);
        dm->group("02", a);
        dm->group("03", QString("0000000099"));   // major category missing
        // Code 10 does not start with "0", so the prefix filter drops this group although its
        // major category exists.
        dm->group("10", a);
        dm->list->openGroupList("0");
        Dataset &g = dm->list->CDS_GROUP_LIST;
        // Sorting by group code alone would give 01, 02, 03. The group without a major category
        // comes first, then the one under A, then the one under B.
        QCOMPARE(codes(g, "GROUP_CD"), (QStringList{"03", "02", "01"}));
        QCOMPARE(codes(g, "CLASS_NAME"), (QStringList{"", "大A", "大B"}));
    }

    void productPickerFilters()
    {
        const QString c1 = dm->klass("1"), c2 = dm->klass("2");
        const QString g1 = dm->group("1", c1), g2 = dm->group("2", c2);
        dm->syohin("P2", c2, g2, 10.0);
        dm->syohin("P1", c1, g1, 10.0);
        dm->syohin("P3", c1, g1, 10.0, "終了");
        dm->syohin("X1", QString(), QString());
        dm->c().exec("UPDATE T_SYOHIN SET SYOHIN_NAME = '100%果汁' WHERE SYOHIN_CD = 'P1'");
        TDM_db_list &l = *dm->list;
        Dataset &s = l.CDS_SYOHIN_LIST;

        l.openSyohinList(QString());
        // X1 has no category and comes first; P3 is discontinued and stays hidden.
        QCOMPARE(codes(s, "SYOHIN_CD"), (QStringList{"X1", "P1", "P2"}));
        l.openSyohinList("P");
        QCOMPARE(codes(s, "SYOHIN_CD"), (QStringList{"P1", "P2"}));
        SyohinListFilter f;
        f.showDiscontinued = true;
        l.openSyohinList("P", f);
        // P3 stands before P2 because the category sorts before the product code: P1 and P3 lie
        // under category 1, P2 under 2.
        QCOMPARE(codes(s, "SYOHIN_CD"), (QStringList{"P1", "P3", "P2"}));
        f.classId = c1;
        l.openSyohinList(QString(), f);
        QCOMPARE(codes(s, "SYOHIN_CD"), (QStringList{"P1", "P3"}));
        // Clearing the filter also drops showDiscontinued and classId, so only the group limits
        // the next list.
        f = {};
        f.groupId = g2;
        l.openSyohinList(QString(), f);
        QCOMPARE(codes(s, "SYOHIN_CD"), (QStringList{"P2"}));
        f = {};
        // The name filter matches inside the name: "0%" is found in "100%果汁", with the percent
        // sign taken literally.
        f.name = "0%";
        l.openSyohinList(QString(), f);
        QCOMPARE(codes(s, "SYOHIN_CD"), (QStringList{"P1"}));
        f.name = "_";
        l.openSyohinList(QString(), f);
        // No name holds an underscore. As a wildcard it would match any name of at least one
        // character.
        QVERIFY(s.isEmpty());
        l.openSyohinList("P2");
        QCOMPARE(s.fieldByName("GROUP_NAME").asString(), QString("小2"));
        QCOMPARE(s.fieldByName("TANKA").displayText(), QString("10"));
    }

    void columnListAndPresets()
    {
        dm->list->openColumnList("店舗");
        QCOMPARE(codes(dm->list->CDS_COLUMN_LIST, "COL_NAME"), (QStringList{"TENPO_CD", "TENPO_NAME", "BIKOU", "ACTIVE_FLG"}));
        const QString p = dm->syohin("P1", QString(), QString());
        dm->lookup->RefreshSyohin();
        dm->preset(p, QString(), QString());
        // SORT_ID 0 puts this preset first although its id, 50, is higher than the other's 1, so
        // the list is not in id order.
        dm->c().exec("INSERT INTO T_URIAGE_M (URIAGE_M_ID, URIAGE_M_NAME, SORT_ID) VALUES ('0000000050', '朝_便', 0)");
        dm->list->openUriageMList();
        Dataset &m = dm->list->CDS_URIAGE_M_LIST;
        QCOMPARE(codes(m, "URIAGE_M_ID"), (QStringList{"0000000050", "0000000001"}));
        m.last();
        QCOMPARE(m.fieldByName("SYOHIN_CD").asString(), QString("P1"));
        dm->list->openUriageMList("_");
        // Only "朝_便" holds a literal underscore, so one of the two presets remains.
        QCOMPARE(m.recordCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestLookup)
#include "tst_lookup.moc"
