/*
 * Checks the result datasets of the reports, which TDM_db_syukei hands out by kind, and the sum
 * query they share. Most calculation tests create a dataset without a query, append one record and
 * read the calculated fields after post(). The others open a dataset from the database, to show
 * that its fields survive a query and are calculated on loading as well. Ratios are percentages
 * that become null, not zero, when there is nothing to divide by.
 */
#include <QtTest>

#include "DataModules.h"

// The result datasets of the reports: fixed shapes and calculated fields.
class TestResultStore : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModules> dm;

    // Opens a result dataset from its field definitions alone, so records can be appended without
    // a query. The kind must be a known one: result() gives null for other names, and the pointer
    // is used at once.
    Dataset &empty(const QString &kind)
    {
        Dataset *ds = dm->syukei->result(kind);
        ds->createDataset();
        return *ds;
    }

private slots:
    void init() { dm = std::make_unique<DataModules>(); }
    void cleanup() { dm.reset(); }

    void everyKindIsThere()
    {
        // The number is fixed on purpose: adding or removing a kind has to change it here too.
        QCOMPARE(TDM_db_syukei::kinds().size(), 25);
        for (const QString &k : TDM_db_syukei::kinds()) {
            QVERIFY(dm->syukei->result(k));
            // The name works with and without the "CDS_" prefix, and the object's own name carries
            // it.
            QCOMPARE(dm->syukei->result("CDS_" + k)->objectName(), "CDS_" + k);
        }
        QVERIFY(!dm->syukei->result("NIPPO"));
    }

    void fixedShapesOpenEmptyFromTheDatabase()
    {
        Dataset &m = *dm->syukei->result("SUII_M");
        m.open(dm->syukei->connection());
        QVERIFY(m.isEmpty());
        // The display format set in code must still be there after the query has been opened.
        QCOMPARE(m.fieldByName("URIAGE").displayFormat(), QString(",0"));
        m.close();
        Dataset &t = *dm->syukei->result("SYUKEI_TENPO_D");
        // The column name is made from a day, here 2014-11-30, so it cannot be a fixed field. The
        // condition on the id leaves no rows, yet the column must appear in the dataset.
        t.setCommandText("SELECT TENPO_ID, SUM(URIAGE) AS COL20141130 FROM T_URIAGE WHERE URIAGE_ID IS NULL GROUP BY TENPO_ID");
        t.open(dm->syukei->connection());
        QVERIFY(t.findField("COL20141130"));
    }

    // The shared sum query is prepared once and executed again with new
    // values; a run's guard closes it in every outcome.
    void calcQueryPreparedOnceExecutedPerPeriod()
    {
        const QString t = dm->tenpo("1");
        // One sale on the 1st, two on the 2nd and none on the 3rd, which gives the expected counts
        // 1, 2 and 0.
        for (int d : {1, 2, 2}) {
            const QString id = dm->c().nextId("STR_GET_URIAGE_ID");
            dm->c().exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID, SU, URIAGE) VALUES (?, ?, ?, 1, 10)",
                         {id, QDateTime(QDate(2014, 11, d), QTime(0, 0)), t});
        }
        TCalcQuery &q = dm->syukei->SQLQ_CALC;
        // Read beforehand, so the test checks how much the counter rises and not its absolute
        // value.
        const int before = q.PrepareCount();
        {
            // The guard closes the query when this block ends, also when a check returns early or
            // an exception passes through.
            TDM_db_syukei::CalcRun run(q);
            // S_DATE stands twice in the statement and is set once per day. IS NOT DISTINCT FROM
            // treats two NULLs as equal, so the same text also works for sales without a store,
            // where "=" would find none.
            q.Prepare(dm->syukei->connection(),
                      "SELECT COUNT(*), SUM(U. URIAGE) FROM T_URIAGE U WHERE U. URIAGE_DATE >= :S_DATE AND U. URIAGE_DATE <= :S_DATE "
                      "AND U. TENPO_ID IS NOT DISTINCT FROM :TENPO_ID");
            QList<int> counts;
            for (int d : {1, 2, 3}) {
                q.SetParam("S_DATE", QDate(2014, 11, d));
                q.SetParam("TENPO_ID", t);
                q.Execute();
                // An aggregate without GROUP BY returns one row even when no sale matches, so the
                // 3rd also has a row, with count 0.
                QVERIFY(q.Next());
                counts << q.Value(0).toInt();
            }
            QCOMPARE(counts, (QList<int>{1, 2, 0}));
            QVERIFY_THROWS_EXCEPTION(DbError, q.SetParam("NOPE", 1));
        }
        // Three executions, but only one preparation.
        QCOMPARE(q.PrepareCount(), before + 1);
        QVERIFY(!q.IsPrepared());
        QVERIFY_THROWS_EXCEPTION(DbError, q.Execute());
    }

    void comparisonGrowth_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QVariant>("konki");
        QTest::addColumn<QVariant>("zenki");
        QTest::addColumn<double>("nobi");
        QTest::addColumn<QVariant>("ritsu");
        QTest::addColumn<QString>("ritsuText");
        // Growth is 110 - 100 = 10 and the ratio 110 / 100 = 110 percent.
        QTest::newRow("ten percent more") << "HIKAKU_TENPO_M" << QVariant(110) << QVariant(100) << 10.0 << QVariant(110.0) << "110.0 %";
        // With zero or null before, the whole amount counts as growth, but the ratio is null and
        // its text empty.
        QTest::newRow("no year before") << "HIKAKU_CLASS_M" << QVariant(110) << QVariant(0) << 110.0 << QVariant() << "";
        QTest::newRow("null year before") << "HIKAKU_GROUP_M" << QVariant(110) << QVariant() << 110.0 << QVariant() << "";
        // 50 - (-100) = 150, and 50 / -100 gives -50 percent: the sign of the year before is kept.
        QTest::newRow("negative before") << "HIKAKU_SYOHIN_M" << QVariant(50) << QVariant(-100) << 150.0 << QVariant(-50.0) << "-50.0 %";
        // 100 / 300 is stored rounded to four decimals, 33.3333, and shown with one.
        QTest::newRow("thirds") << "HIKAKU_TENPO_M" << QVariant(100) << QVariant(300) << -200.0 << QVariant(33.3333) << "33.3 %";
    }
    void comparisonGrowth()
    {
        QFETCH(QString, kind);
        QFETCH(QVariant, konki);
        QFETCH(QVariant, zenki);
        QFETCH(double, nobi);
        QFETCH(QVariant, ritsu);
        QFETCH(QString, ritsuText);
        Dataset &ds = empty(kind);
        ds.append();
        ds.fieldByName("KONKI").setValue(konki);
        ds.fieldByName("ZENKI").setValue(zenki);
        ds.fieldByName("KONKI_RUIKEI").setValue(konki);
        ds.fieldByName("ZENKI_RUIKEI").setValue(zenki);
        ds.post();
        // The running totals were filled with the same numbers, so both sets of fields must give
        // the same results.
        for (const char *suffix : {"", "_RUIKEI"}) {
            QCOMPARE(ds.fieldByName(QString("NOBI") + suffix).asFloat(), nobi);
            const Field &r = ds.fieldByName(QString("NOBI_RITSU") + suffix);
            QCOMPARE(r.isNull(), !ritsu.isValid());
            if (ritsu.isValid()) QCOMPARE(r.asFloat(), ritsu.toDouble());
            QCOMPARE(r.displayText(), ritsuText);
        }
    }

    void dayLabelOfTheDailyTrend_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QString>("hi");
        // The date 2200-12-31 marks the totals record and gets a label instead of a date.
        QTest::newRow("totals") << QDateTime(QDate(2200, 12, 31), QTime(0, 0)) << "合　計";
        QTest::newRow("day") << QDateTime(QDate(2014, 11, 3), QTime(0, 0)) << "2014/11/03";
        QTest::newRow("none") << QDateTime() << "";
    }
    void dayLabelOfTheDailyTrend()
    {
        QFETCH(QDateTime, date);
        QFETCH(QString, hi);
        Dataset &ds = empty("SUII_D");
        ds.append();
        // An invalid date is stored as null, which must give an empty label.
        ds.fieldByName("URIAGE_DATE").setValue(date.isValid() ? QVariant(date) : QVariant());
        ds.post();
        QCOMPARE(ds.fieldByName("HI").asString(), hi);
    }

    void dayLabelOnLoad()
    {
        dm->c().exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, SU, URIAGE) VALUES ('0000000001', ?, 2, 300)",
                     {QDateTime(QDate(2014, 11, 30), QTime(0, 0))});
        Dataset &ds = *dm->syukei->result("SUII_D");
        ds.open(dm->syukei->connection());
        // Here no record is posted, so the label must have been calculated while the rows were
        // loaded.
        QCOMPARE(ds.fieldByName("HI").asString(), QString("2014/11/30"));
        QCOMPARE(ds.fieldByName("URIAGE").displayText(), QString("300"));
    }

    void fiscalYearRatios()
    {
        Dataset &ds = empty("SUII_ZENKIHI");
        ds.append();
        ds.fieldByName("URIAGE_M").setValue(4);
        ds.fieldByName("URIAGE").setValue(200);
        ds.fieldByName("SU").setValue(10);
        ds.fieldByName("URIAGE1").setValue(300);
        ds.fieldByName("SU1").setValue(3);
        ds.fieldByName("URIAGE2").setValue(0);   // no revenue two years ago
        ds.post();
        // 200 / 300 gives 66.6667 percent, kept to four decimals but shown as 67.
        QCOMPARE(ds.fieldByName("HI_URIAGE1").asFloat(), 66.6667);
        QCOMPARE(ds.fieldByName("HI_URIAGE1").displayText(), QString("67 %"));
        // The same rule for quantities: 10 / 3 gives 333.3333 percent.
        QCOMPARE(ds.fieldByName("HI_SU1").asFloat(), 333.3333);
        QVERIFY(ds.fieldByName("HI_URIAGE2").isNull());
        // SU2 was never set, and a null divisor is treated like the zero in URIAGE2 above.
        QVERIFY(ds.fieldByName("HI_SU2").isNull());
        QCOMPARE(ds.fieldByName("HI_SU2").displayText(), QString());
    }
};

QTEST_GUILESS_MAIN(TestResultStore)
#include "tst_resultstore.moc"
