/*
 * Drives the yearly, monthly and daily trend windows and their condition dialogs against a
 * database that init() builds afresh before each test. Most tests go through run(), which plugs
 * ready-made conditions in where the dialog would ask, executes the report and hands back the
 * window. rows() then flattens the result into short strings to compare with figures that follow
 * from the four sales written in init(). Company settings steer how periods are cut, so company()
 * has to be called before the window or dialog it is meant to affect. The later tests cover
 * drill-ins from and into other windows, dialog defaults, and the layout of grid, chart and axis
 * labels.
 */
#include <QtTest>

#include "DataModules.h"
#include "TestSupport.h"
#include "comparisons/ComparisonKinds.h"
#include "comparisons/Fsuii_sql.h"
#include "comparisons/Suii.h"
#include "comparisons/TrendChart.h"
#include "core/ChartAxes.h"
#include "core/DMp.h"
#include "core/GridLayout.h"
#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "data/DMdbm.h"
#include "platform/Clock.h"
#include "records/Furiage.h"
#include "records/Furiage_sql.h"
#include "tallies/DatasetResult.h"
#include "tallies/Fsyukei_sql.h"
#include "tallies/PivotModel.h"
#include "tallies/Tally.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QSplitter>

// The yearly, monthly and daily trends on a small fixture: two stores,
// quantities with decimals, a year and a month without records.
class TestTrends : public QObject {
    Q_OBJECT

    std::unique_ptr<ReportFixture> fx;
    // Both pointers lead into *fx, so they hold only from init() to cleanup().
    DataModules *dm = nullptr;
    ScriptedPrompter *prompts = nullptr;
    // Ids of the master rows made in init(); rec() writes p1, c1 and g1 into each sale, so the
    // masters have to exist before the first call.
    QString storeA, storeB, c1, g1, p1;

    void rec(const QDate &d, const QString &tenpo, double su, double uriage)
    {
        // The unit price is a literal 0, so quantity and amount are independent figures here and a
        // sale of 2.5 pieces for 100 needs no matching price. The time is midnight, which puts the
        // sale on the very start of its day.
        dm->c().exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID, SYOHIN_ID, CLASS_ID, GROUP_ID, SU, TANKA, URIAGE) "
                     "VALUES (?, ?, ?, ?, ?, ?, ?, 0, ?)",
                     {dm->c().nextId("STR_GET_URIAGE_ID"), QDateTime(d, QTime(0, 0)), tenpo, p1, c1, g1, su, uriage});
    }
    void company(int kessantsuki, const QString &shimebi)
    {
        // The settings are read through lookup as well as stored in the table, so the refresh has
        // to follow the update. Month 0 is accepted here on purpose: tests use it to provoke the
        // message about a bad period.
        dm->c().exec("UPDATE T_KAISYA SET KESSANTSUKI = ?, SHIMEBI = ?", {kessantsuki, shimebi});
        dm->lookup->RefreshKaisya();
    }

    // W is one of the trend windows. The caller owns the window, and whatever was opened from it
    // goes when the returned pointer is released.
    template <class W>
    std::unique_ptr<W> run(const TTrendInput &in)
    {
        auto w = std::make_unique<W>(nullptr);
        // Takes the place of the dialog: it commits the conditions and returns true as if the user
        // had confirmed. The input is captured by value because the window outlives this call, and
        // tests that call A_SQLExecute() again on the same window run this lambda a second time.
        w->ConditionEditor = [in](TTrendWindow &t) {
            t.Committed = in;
            t.HasCommitted = true;
            return true;
        };
        w->resize(900, 500);
        w->A_SQLExecute();
        return w;
    }
    static TTrendInput years(int y1, int y2)
    {
        // Sets only the years; where they begin and end comes from the closing month and day in
        // force when the report runs.
        TTrendInput in;
        in.Y1 = y1;
        in.Y2 = y2;
        return in;
    }
    static TTrendInput months(int y1, int m1, int y2, int m2)
    {
        // Both months are included: 2014/10 to 2014/12 gives three rows before the totals.
        TTrendInput in;
        in.Y1 = y1, in.M1 = m1, in.Y2 = y2, in.M2 = m2;
        return in;
    }
    static TTrendInput days(const QDate &s, const QDate &e)
    {
        // The daily trend takes plain dates from Conditions instead of the year and month fields,
        // and both ends are included.
        TTrendInput in;
        in.Conditions.start = s;
        in.Conditions.end = e;
        return in;
    }
    // The cast is unchecked, so the window must already hold a result, and one of this type.
    static Dataset &data(TTrendWindow &w) { return static_cast<TDatasetResult *>(w.Result())->Data(); }
    // "label=uriage/su" per row, empty values as "-".
    static QStringList rows(TTrendWindow &w, const QString &label)
    {
        Dataset &ds = data(w);
        QStringList out;
        for (int i = 0; i < ds.recordCount(); ++i) {
            const QVariant u = ds.valueAt(i, ds.fieldIndex("URIAGE")), s = ds.valueAt(i, ds.fieldIndex("SU"));
            out << ds.valueAt(i, ds.fieldIndex(label)).toString() + "=" + (u.isNull() ? "-" : QString::number(u.toDouble())) + "/"
                       + (s.isNull() ? "-" : QString::number(s.toDouble()));
        }
        return out;
    }

private slots:
    // Runs once before the first test, whereas init() runs before each one.
    void initTestCase() { RegisterComparisonKinds(); }
    void init()
    {
        // A new fixture for each test keeps changed company settings, extra sales and collected
        // prompts from reaching the next one.
        fx = std::make_unique<ReportFixture>();
        dm = &fx->dm;
        prompts = &fx->prompts;
        storeA = dm->tenpo("01");
        storeB = dm->tenpo("02");
        c1 = dm->klass("1");
        g1 = dm->group("11", c1);
        p1 = dm->syohin("100", c1, g1);
        // Closing at the end of December makes fiscal years equal calendar years, the plain case
        // from which single tests depart.
        company(12, "末日");
        // These four sales are the source of the expected figures: 7/1 in 2013, 150/5 in November
        // 2014 (100 from store A, 50 from store B) and 10/1 in December, so 160/6 for 2014 and
        // 167/7 in all. Changing one of them changes expectations throughout the class.
        rec({2013, 5, 1}, storeA, 1, 7);
        rec({2014, 11, 1}, storeA, 2.5, 100);
        rec({2014, 11, 5}, storeB, 2.5, 50);
        rec({2014, 12, 20}, storeA, 1, 10);
        dm->lookup->Master_Open();
    }
    void cleanup()
    {
        // The raw pointers are cleared before the object they lead into is destroyed. Windows held
        // by a test's local variables are gone by now, since this runs after the test function has
        // returned.
        prompts = nullptr;
        dm = nullptr;
        fx.reset();
    }

    // Consecutive fiscal years neither overlap nor leave a gap, whatever the
    // closing day and month; each year holds exactly its twelve months.
    void fiscalYearSpans_data()
    {
        QTest::addColumn<QString>("closingDay");
        // Days 28 to 31 are the delicate ones, because February and the short months do not have
        // them all; "末日" asks for the last day of whatever month it is.
        for (const char *d : {"1", "15", "20", "27", "28", "29", "30", "31", "末日"}) QTest::newRow(d) << QString::fromUtf8(d);
    }
    void fiscalYearSpans()
    {
        QFETCH(QString, closingDay);
        for (int k = 1; k <= 12; ++k) {
            // Both years count, so 2014 to 2018 gives five periods.
            const QList<TTrendPeriod> ys = Trend::FiscalYears(2014, 2018, k, closingDay);
            QCOMPARE(ys.size(), 5);
            for (int i = 0; i < ys.size(); ++i) {
                const QString at = QString("closing %1, month %2, FY %3").arg(closingDay).arg(k).arg(ys[i].year);
                // The day after one year's end must be the next one's start, which rules out a gap
                // and an overlap in one comparison.
                if (i > 0) QVERIFY2(ys[i - 1].end.addDays(1) == ys[i].start, qPrintable(at));
                const int n = ys[i].year;
                // A fiscal year bears the number of the calendar year it ends in. With closing
                // month 3, FY 2014 runs from 2013/04 to 2014/03; with 12 there is no month k + 1
                // in the year before, so the year is simply January to December.
                const QList<TTrendPeriod> ms = k == 12 ? Trend::Months(n, 1, n, 12, closingDay)
                                                       : Trend::Months(n - 1, k + 1, n, k, closingDay);
                QCOMPARE(ms.size(), 12);
                QVERIFY2(ms.first().start == ys[i].start && ms.last().end == ys[i].end, qPrintable(at));
            }
        }
        // The cases named in the issue.
        const auto y = [](int n, int k, const char *d) { return Trend::FiscalYears(n, n, k, QString::fromUtf8(d)).first(); };
        // A year starts the day after the previous closing: February 2015 ends on the 28th, so FY
        // 2016 starts on 2015/03/01 and ends on the leap day 2016/02/29.
        QCOMPARE(y(2016, 2, "末日").start, QDate(2015, 3, 1));
        QCOMPARE(y(2016, 2, "末日").end, QDate(2016, 2, 29));
        QCOMPARE(y(2017, 2, "末日").start, QDate(2016, 3, 1));   // never 2016/02/29 twice
        QCOMPARE(y(2017, 2, "29").start, QDate(2016, 3, 1));
        // Closing on the 20th moves both ends inside a month: the previous year closed on
        // 2013/03/20, so this one starts on the 21st.
        QCOMPARE(y(2014, 3, "20").start, QDate(2013, 3, 21));
        QCOMPARE(y(2014, 3, "20").end, QDate(2014, 3, 20));
    }

    // Rows, empty periods and totals of each trend.
    void yearlyRowsAndTotals()
    {
        auto w = run<TF_suii_y>(years(2012, 2014));
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        // 2012 has no sales but keeps its row, with empty values; the totals skip them, 7 + 160 =
        // 167.
        QCOMPARE(rows(*w, "NENDO"), (QStringList{"2012年=-/-", "2013年=7/1", "2014年=160/6", "合　計=167/7"}));
        QCOMPARE(w->L_JOKEN->text(), QString("集計期間： 2012/01/01～2014/12/31　　"));
        QCOMPARE(w->Chart1->Categories(), (QStringList{"2012", "2013", "2014"}));
        // The empty year is null in the grid but drawn as a bar of height 0.
        QCOMPARE(w->Chart1->DrawnValue(0, 0), 0.0);
        QVERIFY(w->A_NEXT->isEnabled());

        // With the closing month 3 the years run April to March.
        company(3, "末日");
        // The sale of May 2013 now falls in FY 2014 (2013/04 to 2014/03) and those of November and
        // December 2014 in FY 2015.
        auto m = run<TF_suii_y>(years(2014, 2015));
        QCOMPARE(rows(*m, "NENDO"), (QStringList{"2014年=7/1", "2015年=160/6", "合　計=167/7"}));
        // A first year after the last: the totals row alone, with zeros.
        auto e = run<TF_suii_y>(years(2015, 2014));
        QCOMPARE(rows(*e, "NENDO"), (QStringList{"合　計=0/0"}));
        QCOMPARE(e->Chart1->CategoryCount(), 0);
        // A closing month out of range is a bad period; the old result stays.
        company(0, "末日");
        // The pointer itself is compared, so the failed run must leave the old result object in
        // place and not merely build an equal one.
        TReportResult *before = m->Result();
        m->A_SQLExecute();
        QCOMPARE(m->Result(), before);
        QCOMPARE(prompts->texts().last(), QString("集計する期間が不正です。"));
    }
    void monthlyRowsAndTotals()
    {
        auto w = run<TF_suii_m>(months(2014, 10, 2014, 12));
        // The totals cover the chosen months only, so the sale of 2013 stays out: 150 + 10 = 160.
        QCOMPARE(rows(*w, "TSUKI"), (QStringList{"2014/10=-/-", "2014/11=150/5", "2014/12=10/1", "合　計=160/6"}));
        // The store row: only store A.
        TTrendInput a = months(2014, 10, 2014, 12);
        // Store B's sale of 2014/11/05 drops out, which takes November from 150/5 to 100/2.5 and
        // the totals from 160/6 to 110/3.5.
        a.Conditions.tenpo = {true, "01", storeA, "店01", KeyMode::Is};
        auto s = run<TF_suii_m>(a);
        QCOMPARE(rows(*s, "TSUKI"), (QStringList{"2014/10=-/-", "2014/11=100/2.5", "2014/12=10/1", "合　計=110/3.5"}));
        QVERIFY(s->L_JOKEN->text().contains("店舗： 店01 「である」"));
        // Closing day 20: 2014/12/20 lies in December, 2014/11/21 on in December too.
        company(12, "20");
        auto c = run<TF_suii_m>(months(2014, 11, 2014, 12));
        QCOMPARE(rows(*c, "TSUKI"), (QStringList{"2014/11=150/5", "2014/12=10/1", "合　計=160/6"}));
        // The heading shows the real dates behind the months: November begins the day after
        // October's closing on the 20th.
        QCOMPARE(c->L_JOKEN->text(), QString("集計期間： 2014/10/21～2014/12/20　　"));
    }
    void dailyRowsAndTotals()
    {
        auto w = run<TF_suii_d>(days({2014, 11, 1}, {2014, 11, 7}));
        const QStringList r = rows(*w, "HI");
        // Seven days and the totals row.
        QCOMPARE(r.size(), 8);
        QCOMPARE(r.first(), QString("2014/11/01=100/2.5"));
        QCOMPARE(r[1], QString("2014/11/02=-/-"));
        QCOMPARE(r[4], QString("2014/11/05=50/2.5"));
        QCOMPARE(r.last(), QString("合　計=150/5"));
        // The totals row gets no bar, so the chart has one category fewer than the grid has rows.
        QCOMPARE(w->Chart1->CategoryCount(), 7);
        QCOMPARE(w->Chart1->DrawnValue(0, 1), 0.0);
        QVERIFY(!w->Chart1->IsSeriesShown(1));   // the quantity line starts hidden
        // One day, and a start after the end.
        auto one = run<TF_suii_d>(days({2014, 11, 5}, {2014, 11, 5}));
        QCOMPARE(rows(*one, "HI"), (QStringList{"2014/11/05=50/2.5", "合　計=50/2.5"}));
        auto none = run<TF_suii_d>(days({2014, 11, 5}, {2014, 11, 4}));
        QCOMPARE(rows(*none, "HI"), (QStringList{"合　計=0/0"}));
        // Re-running keeps the selected day.
        w->SelectCell(4, "URIAGE");
        w->A_SQLExecute();
        QCOMPARE(w->CurrentRow(), 4);
        // A click on a bar selects its day.
        w->Chart1->ClickPoint(2);
        QCOMPARE(w->CurrentRow(), 2);
    }

    // Drill-ins from each source: what the target runs.
    void drillIns_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("closingDay");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QString>("store");   // "A", "" off
        // Start and end are what the target's first and last period rows must show. The totals
        // string proves that the store condition came along too: over the same November, store B
        // gives 50/2.5 and both stores together 150/5.
        QTest::addColumn<QString>("totals");  // the target's totals row
        QTest::newRow("yearly 2014 → months") << "yearly" << "末日" << "M" << QDate(2014, 1, 1) << QDate(2014, 12, 31) << "A" << "合　計=110/3.5";
        QTest::newRow("monthly 2014/11 → days") << "monthly" << "末日" << "D" << QDate(2014, 11, 1) << QDate(2014, 11, 30) << "A" << "合　計=100/2.5";
        // With closing day 20, November 2014 runs from 10/21 to 11/20, and the days shown must
        // follow that span and not the calendar month.
        QTest::newRow("monthly 2014/11, closing 20 → days") << "monthly" << "20" << "D" << QDate(2014, 10, 21) << QDate(2014, 11, 20) << "A" << "合　計=100/2.5";
        QTest::newRow("daily store tally, store B → days") << "tallyD" << "末日" << "D" << QDate(2014, 11, 1) << QDate(2014, 11, 30) << "B" << "合　計=50/2.5";
        QTest::newRow("daily store tally, totals → days") << "tallyDtotals" << "末日" << "D" << QDate(2014, 11, 1) << QDate(2014, 11, 30) << "" << "合　計=150/5";
        QTest::newRow("monthly store tally, store A → months") << "tallyM" << "末日" << "M" << QDate(2014, 11, 1) << QDate(2014, 12, 31) << "A" << "合　計=110/3.5";
        QTest::newRow("cross tabulation cell → days") << "cross" << "末日" << "D" << QDate(2014, 11, 1) << QDate(2014, 12, 31) << "A" << "合　計=110/3.5";
    }
    void drillIns()
    {
        QFETCH(QString, source);
        QFETCH(QString, closingDay);
        QFETCH(QString, target);
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QString, store);
        QFETCH(QString, totals);
        company(12, closingDay);
        TKeyCondition a{true, "01", storeA, "店01", KeyMode::Is};
        // A plain QWidget pointer holds whichever source the row asks for and keeps it alive until
        // the checks are done; the window opened from it depends on that.
        std::unique_ptr<QWidget> owner;
        if (source == "yearly") {
            TTrendInput in = years(2013, 2014);
            in.Conditions.tenpo = a;
            auto w = run<TF_suii_y>(in);
            // Row 1 is 2014, the second of the two years; in the monthly branch it is 2014/11.
            w->SelectCell(1, "URIAGE");
            w->A_NEXT->trigger();
            owner = std::move(w);
        } else if (source == "monthly") {
            TTrendInput in = months(2014, 10, 2014, 12);
            in.Conditions.tenpo = a;
            auto w = run<TF_suii_m>(in);
            w->SelectCell(1, "URIAGE");
            w->A_NEXT->trigger();
            owner = std::move(w);
        } else if (source.startsWith("tally")) {
            const bool monthly = source == "tallyM";
            auto w = std::make_unique<TTallyWindow>(nullptr, Tallies::Def(monthly ? Tallies::TenpoM : Tallies::TenpoD));
            QVERIFY(w->A_SUII->isVisible());
            w->ConditionEditor = [monthly](TTallyWindow &t) {
                t.Committed.Conditions.start = {2014, 11, 1};
                t.Committed.Conditions.end = {2014, 11, 30};
                // The monthly tally works with these year and month fields. The dates set above
                // end in November, yet the months handed over must reach 2014/12/31.
                if (monthly) t.Committed.Y1 = 2014, t.Committed.M1 = 11, t.Committed.Y2 = 2014, t.Committed.M2 = 12;
                t.HasCommitted = true;
                return true;
            };
            w->A_SQLExecute();
            auto &p = static_cast<TPivotReportResult *>(w->Result())->Pivot();
            // The store's row is looked up by its key, so the test does not lean on the order of
            // the rows. The totals row stands for no single store and must hand over no store
            // condition.
            const int row = source == "tallyDtotals" ? p.totalsRow() : p.rowOfKey(store == "B" ? storeB : storeA);
            QVERIFY(row >= 0);
            w->SelectCell(row, "URIAGE");
            w->A_SUII->trigger();
            owner = std::move(w);
        } else {
            // A cross tabulation hands over its row's category and its column's store.
            owner = std::make_unique<QWidget>();
            TDrillContext ctx;
            ctx.source = "CROSS_CLASS";
            ctx.conditions.start = {2014, 11, 1};
            ctx.conditions.end = {2014, 12, 31};
            // The preset is passed along with explicit dates that are not one month; the daily
            // dialog must still end up showing "指定", as checked below.
            ctx.conditions.preset = PeriodPreset::ThisMonth;
            ctx.keys = {{CondRow::Class, c1}, {CondRow::Tenpo, storeA}};
            TF_suii_d::DrillDown(owner.get(), ctx);
        }
        // Both arms are cast to the common base class, because the conditional operator needs one
        // type.
        TTrendWindow *t = target == "M" ? static_cast<TTrendWindow *>(F_suii_m) : static_cast<TTrendWindow *>(F_suii_d);
        QVERIFY2(t && t->Result(), qPrintable(prompts->texts().join("|")));
        QCOMPARE(t->Committed.Conditions.tenpo.on, !store.isEmpty());
        if (!store.isEmpty()) QCOMPARE(t->Committed.Conditions.tenpo.id, store == "B" ? storeB : storeA);
        const QString label = target == "M" ? "TSUKI" : "HI";
        QCOMPARE(rows(*t, label).last(), totals);
        Dataset &ds = data(*t);
        if (target == "M") {
            QCOMPARE(ds.valueAt(0, ds.fieldIndex("S_DATE")).toDate(), start);
            // The last row holds the totals, so the last period is the one before it.
            QCOMPARE(ds.valueAt(ds.recordCount() - 2, ds.fieldIndex("E_DATE")).toDate(), end);
        } else {
            QCOMPARE(ds.valueAt(0, ds.fieldIndex("URIAGE_DATE")).toDate(), start);
            QCOMPARE(ds.valueAt(ds.recordCount() - 2, ds.fieldIndex("URIAGE_DATE")).toDate(), end);
            QCOMPARE(F_suii_d_sql->CB1->currentText(), QString("指定"));
        }
        // The target belongs to its source and goes with it.
        owner.reset();
        // Destroying the source must also destroy the window it opened and leave both globals
        // null.
        QVERIFY(!F_suii_m && !F_suii_d);
    }

    // Each trend into the revenue list: the selected period's records; the
    // totals row opens nothing.
    void drillIntoTheRevenueList()
    {
        // The registration belongs to the class and not to a window, so it is replaced by an empty
        // function at the end of this test.
        TReportWindow::RegisterDrillTarget("URIAGE", [](QWidget *source, const TDrillContext &c) { TF_uriage::DrillDown(source, c); });
        {
            auto w = run<TF_suii_d>(days({2014, 11, 1}, {2014, 11, 7}));
            // Rows 0 to 6 are the seven days, so 7 is the totals row.
            w->SelectCell(7, "URIAGE");   // totals
            w->A_URIAGE->trigger();
            QVERIFY(!F_uriage);
            w->SelectCell(4, "URIAGE");
            w->A_URIAGE->trigger();
            QVERIFY(F_uriage);
            // The separators are removed so that only the figure counts.
            QCOMPARE(F_uriage->DBE_SUM_URIAGE->text().remove(','), QString("50"));
            QCOMPARE(F_uriage->Conditions().start, QDate(2014, 11, 5));
            QCOMPARE(F_uriage->Conditions().end, QDate(2014, 11, 5));
        }
        // The list was opened from w and has to go with it when the block ends; the next block
        // relies on starting without one.
        QVERIFY(!F_uriage);
        {
            auto w = run<TF_suii_y>(years(2013, 2014));
            w->SelectCell(1, "URIAGE");
            w->A_URIAGE->trigger();
            QVERIFY(F_uriage);
            QCOMPARE(F_uriage->DBE_SUM_URIAGE->text().remove(','), QString("160"));
        }
        QVERIFY(!F_uriage);
        {
            auto w = run<TF_suii_m>(months(2014, 10, 2014, 12));
            // Three months take rows 0 to 2. Neither the list nor the daily trend may open from
            // the totals.
            w->SelectCell(3, "URIAGE");   // totals: nothing
            w->A_URIAGE->trigger();
            w->A_NEXT->trigger();
            QVERIFY(!F_uriage && !F_suii_d);
            // A month without records opens the list for that month all the same.
            w->SelectCell(0, "URIAGE");
            w->A_URIAGE->trigger();
            QVERIFY(F_uriage);
            QCOMPARE(F_uriage->Conditions().start, QDate(2014, 10, 1));
        }
        TReportWindow::RegisterDrillTarget("URIAGE", {});
    }

    // The dialogs: defaults and the yearly dialog's own message.
    void dialogs()
    {
        DM_p->SAMPLE_DATA_FLG = true;
        // The dialogs work out their defaults while they are built, so the closing month is set
        // first.
        company(3, "末日");
        TF_suii_y_sql y(nullptr);
        QCOMPARE(y.FY1, 2005);   // eleven years ending with FY2015, which holds November 2014
        QCOMPARE(y.FY2, 2015);
        TF_suii_d_sql d(nullptr);
        QCOMPARE(d.CB1->count(), 8);
        QCOMPARE(d.CB1->currentText(), QString("今月度"));
        QCOMPARE(d.Current().preset, PeriodPreset::ThisMonth);
        d.CB1->setCurrentIndex(d.CB1->findText("前月度"));
        QCOMPARE(d.Current().preset, PeriodPreset::LastMonth);
        // A fiscal-year preset with a closing month out of range changes nothing.
        company(0, "末日");
        const QString s0 = d.E_S_DATE->text(), e0 = d.E_E_DATE->text();
        d.CB1->setCurrentIndex(d.CB1->findText("今期"));
        d.CB1Change();
        // The whole list of prompts is compared, so choosing the preset and calling CB1Change()
        // must raise the message exactly once between them.
        QCOMPARE(prompts->texts(), QStringList{"集計する期間が不正です。"});
        QCOMPARE(d.E_S_DATE->text(), s0);
        QCOMPARE(d.E_E_DATE->text(), e0);
        company(3, "末日");
        TF_suii_m_sql m(nullptr);
        // The default range is the twelve months of FY 2015, 2014/04 to 2015/03, in line with the
        // yearly dialog's last year.
        QCOMPARE(m.E_S_Y->value(), 2014);
        QCOMPARE(m.E_S_M->value(), 4);
        QCOMPARE(m.E_E_Y->value(), 2015);
        QCOMPARE(m.E_E_M->value(), 3);
        QVERIFY(!m.RB_SU);   // a trend shows amounts and quantities
    }

    // The quantity column: without a layout file it takes what room the grid
    // has left when the window is shown; after a run it holds its widest
    // figure, the totals included, with or without a layout file.
    void quantityColumnFit_data()
    {
        QTest::addColumn<bool>("layoutFile");
        QTest::newRow("no layout file") << false;
        QTest::newRow("layout file") << true;
    }
    void quantityColumnFit()
    {
        QFETCH(bool, layoutFile);
        // Figures far wider than the other sales, so that a column left at its starting width
        // could not hold them.
        rec({2014, 11, 9}, storeA, 123456789.75, 98765432100.0);
        if (layoutFile) {
            // The layout is saved from a window that has not run, and before w is built, so that w
            // finds the file when it sets up its columns.
            TF_suii_y narrow(nullptr);
            QVERIFY(GridLayout::EnsureFolder());
            QVERIFY(narrow.DBGrid1->saveColumnsToFile(GridLayout::FilePath("F_suii_y")));
        }
        TF_suii_y w(nullptr);
        TTrendInput in = years(2013, 2015);
        // While this is false the editor reports a cancelled dialog, so the widths can be measured
        // before there is a result. The lambda captures by reference to see the later change. The
        // name hides the run() template within this function.
        bool run = false;
        w.ConditionEditor = [&](TTrendWindow &t) {
            t.Committed = in;
            t.HasCommitted = true;
            return run;
        };
        w.resize(900, 500);
        // The second pane gets just 237 pixels, which leaves the quantity column less than its
        // usual 90.
        QList<int> sizes = w.Splitter1->sizes();
        sizes[0] = 900 - 237;
        sizes[1] = 237;
        w.Splitter1->setSizes(sizes);
        w.show();
        TMultiTitleDBGrid *g = w.DBGrid1;
        const int su = g->gridColumnByFieldName("SU");
        const int others = g->columnWidth(0) + 1 + g->columnWidth(1) + 1;
        // What is left after the scroll bar, the two other columns and one pixel beside each
        // column.
        const int room = g->width() - g->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, g) - others - 1;
        QCOMPARE(g->columnWidth(su), layoutFile ? 90 : qMin(90, room));
        // Makes sure the narrow case really occurs; with 90 pixels or more to spare, the
        // comparison above would hold without any fitting.
        if (!layoutFile) QVERIFY(g->columnWidth(su) < 90);
        run = true;
        w.A_SQLExecute();
        QVERIFY2(w.Result(), qPrintable(prompts->texts().join("|")));
        QAbstractItemModel *m = w.Result()->Model();
        const QFontMetrics fm(g->font());
        for (const char *field : {"SU", "URIAGE"}) {
            const int gc = g->gridColumnByFieldName(field);
            // The loop goes over all rows of the model, the totals included, since these can be
            // the widest. Grid and model columns are numbered separately, hence modelColumnOf().
            for (int row = 0; row < m->rowCount(); ++row) {
                const QString text = m->index(row, g->modelColumnOf(gc)).data().toString();
                QVERIFY2(fm.horizontalAdvance(text) + 4 <= g->columnWidth(gc), qPrintable(text));
            }
        }
    }

    // The chart takes the window's room; the grid keeps what its columns need.
    void chartTakesTheRoom()
    {
        auto w = run<TF_suii_m>(months(2014, 1, 2014, 12));
        QVERIFY(w->Result());
        w->resize(1400, 600);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The panes get their final sizes while events are handled, so measuring earlier could
        // read old widths.
        QCoreApplication::processEvents();
        int columns = 0;
        for (int gc = 0; gc < w->DBGrid1->gridColumnCount(); ++gc) columns += w->DBGrid1->columnWidth(gc);
        // The 60 pixels leave room for what surrounds the columns, such as the frame and a scroll
        // bar.
        QVERIFY2(w->P_GRID->width() < columns + 60, qPrintable(QString("%1 for %2").arg(w->P_GRID->width()).arg(columns)));
        QVERIFY(w->Chart1->width() > 2 * w->P_GRID->width());
        const int grid = w->P_GRID->width(), chart = w->Chart1->width();
        w->resize(1800, 600);
        QCoreApplication::processEvents();
        // The window grew by 400 pixels; the grid may take none of them and the chart must get at
        // least 350.
        QCOMPARE(w->P_GRID->width(), grid);
        QVERIFY(w->Chart1->width() >= chart + 350);
    }

    // The daily trend's dates under the bars: whole dates, thinned out to
    // what fits, never "…".
    void dailyDateLabels()
    {
        // September to November is 30 + 31 + 30 = 91 days, too many for a date under each bar;
        // fewer than 91 labels shows that they were thinned out, at least 3 that the axis is still
        // readable.
        auto w = run<TF_suii_d>(days({2014, 9, 1}, {2014, 11, 30}));
        QVERIFY(w->Result());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();
        const QStringList drawn = ChartAxes::DrawnLabels(w->Chart1->chart(), Qt::Horizontal);
        QVERIFY2(drawn.size() >= 3, qPrintable(drawn.join('|')));
        QVERIFY(drawn.size() < 91);
        static const QRegularExpression date("^\\d{4}/\\d{2}/\\d{2}$");
        for (const QString &l : drawn) QVERIFY2(date.match(l).hasMatch(), qPrintable(l));
        // The amounts on the left in round steps with separators.
        for (const QString &l : ChartAxes::DrawnLabels(w->Chart1->chart(), Qt::Vertical))
            QVERIFY2(!l.contains(QRegularExpression("\\d{4}")), qPrintable(l));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file has to be included
// after it because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestTrends)
#include "tst_trends.moc"
