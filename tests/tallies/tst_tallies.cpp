#include <QtTest>

#include "DataModules.h"
#include "TestSupport.h"
#include "core/DMp.h"
#include "core/Exporter.h"
#include "core/GridLayout.h"
#include "core/MultiTitleDBGrid.h"
#include "data/DMdbm.h"
#include "data/ModelRoles.h"
#include "data/Money.h"
#include "platform/Clock.h"
#include "tallies/Fsyukei_sql.h"
#include "tallies/PivotModel.h"
#include "tallies/Tally.h"
#include "records/Furiage.h"
#include "records/Furiage_sql.h"

#include <QLineEdit>

#include <QLabel>
#include <QSpinBox>

// The eight tallies on one small fixture: two stores, two categories with a
// product each, a product without category, a record without a store, a
// negative amount, and a record in the next month.
class TestTallies : public QObject {
    Q_OBJECT

    std::unique_ptr<ReportFixture> fx;
    DataModules *dm = nullptr;
    ScriptedPrompter *prompts = nullptr;
    QString storeA, storeB, c1, c2, g1, g2, p1, p2, p3;

    void rec(const QDate &d, const QString &tenpo, const QString &syohin, const QString &cls, const QString &grp, double su,
             double uriage)
    {
        dm->revenue(d, tenpo, syohin, cls, grp, su, uriage);
    }

    static TTallyInput daily(const QDate &s, const QDate &e, bool amounts = true)
    {
        TTallyInput in;
        in.Conditions.start = s;
        in.Conditions.end = e;
        in.Conditions.value = amounts ? ValueKind::Amount : ValueKind::Quantity;
        return in;
    }
    static TTallyInput monthly(int y1, int m1, int y2, int m2)
    {
        TTallyInput in;
        in.Y1 = y1;
        in.M1 = m1;
        in.Y2 = y2;
        in.M2 = m2;
        return in;
    }

    // A window of the kind, run once with the input (committed through its editor).
    std::unique_ptr<TTallyWindow> run(Tallies::Kind k, const TTallyInput &in)
    {
        auto w = std::make_unique<TTallyWindow>(nullptr, Tallies::Def(k));
        w->ConditionEditor = [in](TTallyWindow &t) {
            t.Committed = in;
            t.HasCommitted = true;
            return true;
        };
        w->resize(900, 500);
        w->A_SQLExecute();
        return w;
    }

    static const TPivotResult &pivot(TTallyWindow &w) { return static_cast<TPivotReportResult *>(w.Result())->Pivot(); }
    static double num(const TPivotResult &p, int row, const QString &field)
    {
        return p.value(row, p.fieldNames().indexOf(field)).toDouble();
    }

private slots:
    void init()
    {
        fx = std::make_unique<ReportFixture>();
        dm = &fx->dm;
        prompts = &fx->prompts;
        storeA = dm->tenpo("01");
        storeB = dm->tenpo("02");
        c1 = dm->klass("1");
        c2 = dm->klass("2");
        g1 = dm->group("11", c1);
        g2 = dm->group("21", c2);
        p1 = dm->syohin("100", c1, g1);
        p2 = dm->syohin("200", c2, g2);
        p3 = dm->syohin("300", {}, {});
        rec({2014, 11, 1}, storeA, p1, c1, g1, 2, 100);
        rec({2014, 11, 2}, storeB, p2, c2, g2, 1, 50);
        rec({2014, 11, 2}, {}, p1, c1, g1, 3, 30);          // no store
        rec({2014, 11, 3}, storeA, p3, {}, {}, 1, -20);      // no category, negative
        rec({2014, 12, 5}, storeA, p1, c1, g1, 1, 10);       // next month
        dm->lookup->Master_Open();
    }
    void cleanup()
    {
        prompts = nullptr;
        dm = nullptr;
        fx.reset();
    }

    // Every tally: the rows in their order, every row's period cells adding
    // up to its total, the totals row adding up the columns, and one cell.
    void everyTally_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("codes");   // data rows in order ("" = no key)
        QTest::addColumn<double>("grand");
        QTest::addColumn<QString>("cellField");
        QTest::addColumn<int>("cellRow");
        QTest::addColumn<double>("cell");
        QTest::newRow("daily store") << int(Tallies::TenpoD) << QStringList{"", "01", "02"} << 160.0 << "COL20141102" << 0 << 30.0;
        QTest::newRow("daily major") << int(Tallies::ClassD) << QStringList{"", "1", "2"} << 160.0 << "COL20141103" << 0 << -20.0;
        QTest::newRow("daily minor") << int(Tallies::GroupD) << QStringList{"", "11", "21"} << 160.0 << "COL20141102" << 1 << 30.0;
        QTest::newRow("daily product") << int(Tallies::SyohinD) << QStringList{"300", "100", "200"} << 160.0 << "COL20141101" << 1 << 100.0;
        QTest::newRow("monthly store") << int(Tallies::TenpoM) << QStringList{"", "01", "02"} << 170.0 << "COL201412" << 1 << 10.0;
        QTest::newRow("monthly major") << int(Tallies::ClassM) << QStringList{"", "1", "2"} << 170.0 << "COL201411" << 1 << 130.0;
        QTest::newRow("monthly minor") << int(Tallies::GroupM) << QStringList{"", "11", "21"} << 170.0 << "COL201411" << 0 << -20.0;
        QTest::newRow("monthly product") << int(Tallies::SyohinM) << QStringList{"300", "100", "200"} << 170.0 << "COL201412" << 1 << 10.0;
    }
    void everyTally()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, codes);
        QFETCH(double, grand);
        QFETCH(QString, cellField);
        QFETCH(int, cellRow);
        QFETCH(double, cell);
        const bool monthlyKind = kind >= Tallies::TenpoM;
        auto w = run(Tallies::Kind(kind), monthlyKind ? monthly(2014, 11, 2014, 12) : daily({2014, 11, 1}, {2014, 11, 30}));
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        const TPivotResult &p = pivot(*w);
        QStringList got;
        for (int i = 0; i < p.dataRowCount(); ++i) got << p.rows[size_t(i)].code;
        QCOMPARE(got, codes);
        QCOMPARE(p.columns.size(), monthlyKind ? 2 : 30);
        const int totals = p.totalsRow();
        QVERIFY(p.rows[size_t(totals)].totals);
        for (int row = 0; row <= totals; ++row) {
            Money sum;
            for (int c = 0; c < p.columns.size(); ++c)
                if (p.cell(row, c) != TPivotResult::kEmpty) sum += Money::fromRaw(p.cell(row, c));
            QCOMPARE(sum.toDouble(), num(p, row, "URIAGE"));
        }
        for (int c = 0; c < p.columns.size(); ++c) {
            Money col;
            for (int row = 0; row < totals; ++row)
                if (p.cell(row, c) != TPivotResult::kEmpty) col += Money::fromRaw(p.cell(row, c));
            const int64_t t = p.cell(totals, c);
            QCOMPARE(t == TPivotResult::kEmpty ? 0.0 : Money::fromRaw(t).toDouble(), col.toDouble());
        }
        QCOMPARE(num(p, totals, "URIAGE"), grand);
        QCOMPARE(num(p, cellRow, cellField), cell);
        QCOMPARE(w->SB_Panel1->text(), QString("%1 件").arg(codes.size()));
        // The grids show it: the totals row's name centred, the value grid
        // with the period columns and the total column.
        QCOMPARE(w->DBGrid2->gridColumnCount(), p.columns.size() + 1);
        QCOMPARE(w->DBGrid2->gridColumn(p.columns.size()).FieldName, QString("URIAGE"));
        const QModelIndex totalsName = w->DBGrid1->model()->index(totals, w->DBGrid1->columnByFieldName(DimNames(p.dim).name));
        QCOMPARE(totalsName.data().toString(), Pivot::TotalsCaption());
    }

    // Product rows carry their category's key, code and name together.
    void productParentsBelongTogether()
    {
        rec({2014, 11, 4}, storeA, p1, c2, g2, 1, 1);   // saved under another category earlier
        auto w = run(Tallies::SyohinD, daily({2014, 11, 1}, {2014, 11, 30}));
        const TPivotResult &p = pivot(*w);
        const int row = p.rowOfKey(p1);
        const QString maxClass = std::max(c1, c2), maxGroup = std::max(g1, g2);
        QCOMPARE(p.rows[size_t(row)].parents[0].key.toString(), maxClass);
        QCOMPARE(p.rows[size_t(row)].parents[0].code, maxClass == c1 ? QString("1") : QString("2"));
        QCOMPARE(p.rows[size_t(row)].parents[1].key.toString(), maxGroup);
        QCOMPARE(p.rows[size_t(row)].parents[1].name, maxGroup == g1 ? QString("小11") : QString("小21"));
    }

    void monthColumns_data()
    {
        QTest::addColumn<QString>("closingDay");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QDate>("firstFrom");
        QTest::addColumn<QDate>("lastTo");
        QTest::addColumn<double>("dec");   // December's cell of store A
        QTest::newRow("20") << "20" << QStringList{"COL201411", "COL201412"} << QDate(2014, 10, 21) << QDate(2014, 12, 20) << 15.0;
        QTest::newRow("month end") << "末日" << QStringList{"COL201411", "COL201412"} << QDate(2014, 11, 1) << QDate(2014, 12, 31) << 10.0;
    }
    void monthColumns()
    {
        QFETCH(QString, closingDay);
        QFETCH(QStringList, fields);
        QFETCH(QDate, firstFrom);
        QFETCH(QDate, lastTo);
        QFETCH(double, dec);
        dm->c().exec("UPDATE T_KAISYA SET SHIMEBI = ?", {closingDay});
        rec({2014, 11, 21}, storeA, p1, c1, g1, 1, 5);   // December by closing day 20
        dm->lookup->RefreshKaisya();
        auto w = run(Tallies::TenpoM, monthly(2014, 11, 2014, 12));
        const TPivotResult &p = pivot(*w);
        QStringList got;
        for (const TPeriodColumn &c : p.columns) got << c.field;
        QCOMPARE(got, fields);
        QCOMPARE(p.columns.first().from, firstFrom);
        QCOMPARE(p.columns.last().to, lastTo);
        QCOMPARE(p.columns.first().title, QString("2014/11"));
        const int a = p.rowOfKey(storeA);
        QCOMPARE(num(p, a, "COL201412"), dec);
        QVERIFY(w->L_JOKEN->text().startsWith("日付： " + firstFrom.toString("yyyy/MM/dd") + "～" + lastTo.toString("yyyy/MM/dd") + "　　"));
        // Months across a year end, and a start after the end.
        QCOMPARE(PivotAxis::Months(2014, 11, 2015, 2, closingDay).size(), 4);
        QCOMPARE(PivotAxis::Months(2015, 6, 2015, 1, closingDay).size(), 0);
    }

    // A whole year of days is 366 columns made in the model, not in SQL text.
    void leapYearOfDays()
    {
        auto w = run(Tallies::SyohinD, daily({2016, 1, 1}, {2016, 12, 31}));
        QCOMPARE(pivot(*w).columns.size(), 366);
        QCOMPARE(pivot(*w).dataRowCount(), 0);
        QCOMPARE(w->SB_Panel1->text(), QString("0 件"));
        QCOMPARE(pivot(*w).columns.first().title, QString("1/1;金"));
    }

    // An end date before the start: a column per day from the start over the
    // days between the two, no record in them, only the totals row.
    void reversedPeriod()
    {
        auto w = run(Tallies::TenpoD, daily({2014, 11, 5}, {2014, 11, 2}));
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        const TPivotResult &p = pivot(*w);
        QStringList fields;
        for (const TPeriodColumn &c : p.columns) fields << c.field;
        QCOMPARE(fields, (QStringList{"COL20141105", "COL20141106", "COL20141107", "COL20141108"}));
        QCOMPARE(p.dataRowCount(), 0);
        QCOMPARE(w->DBGrid2->gridColumnCount(), 5);
        QCOMPARE(w->DBGrid2->columnTitle(0), QString("11/5;水"));
        QCOMPARE(w->SB_Panel1->text(), QString("0 件"));
        QVERIFY(w->L_JOKEN->text().startsWith("日付： 2014/11/05～2014/11/02　　"));
        QCOMPARE(PivotAxis::Days({2014, 11, 2}, {2014, 11, 2}).size(), 1);
    }

    // Every value column is wide enough for its widest figure, the totals
    // row's included: nothing is cut off, also when a layout file made the
    // key columns narrow.
    void valueColumnsFitTheirFigures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("layoutFile");
        QTest::newRow("monthly store") << int(Tallies::TenpoM) << false;
        QTest::newRow("monthly product, layout file") << int(Tallies::SyohinM) << true;
        QTest::newRow("daily major") << int(Tallies::ClassD) << false;
        QTest::newRow("daily quantities") << int(Tallies::GroupD) << true;
    }
    void valueColumnsFitTheirFigures()
    {
        QFETCH(int, kind);
        QFETCH(bool, layoutFile);
        rec({2014, 11, 20}, storeA, p1, c1, g1, 123456789.25, 143047123456.0);
        rec({2014, 12, 20}, storeB, p2, c2, g2, 7, 99999999999.0);
        const TTallyDef &def = Tallies::Def(Tallies::Kind(kind));
        if (layoutFile) {
            TTallyWindow narrow(nullptr, def);
            for (int i = 0; i < narrow.DBGrid1->gridColumnCount(); ++i) narrow.DBGrid1->setColumnWidthPx(i, 20);
            QVERIFY(GridLayout::EnsureFolder());
            QVERIFY(narrow.DBGrid1->saveColumnsToFile(GridLayout::FilePath(def.Window.WindowName, "1")));
        }
        const bool monthlyKind = kind >= Tallies::TenpoM;
        auto w = run(Tallies::Kind(kind), monthlyKind ? monthly(2014, 11, 2014, 12)
                                                      : daily({2014, 11, 1}, {2014, 11, 30}, kind != Tallies::GroupD));
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        QAbstractItemModel *m = w->Result()->Model();
        const QFontMetrics fm(w->DBGrid2->font());
        int checked = 0;
        for (int gc = 0; gc < w->DBGrid2->gridColumnCount(); ++gc) {
            const int mc = w->DBGrid2->modelColumnOf(gc);
            for (int row = 0; row < m->rowCount(); ++row) {
                const QString text = m->index(row, mc).data().toString();
                if (text.isEmpty()) continue;
                // The cell keeps 2 pixels each side of its text.
                QVERIFY2(fm.horizontalAdvance(text) + 4 <= w->DBGrid2->columnWidth(gc),
                         qPrintable(QString("%1 in %2 pixels").arg(text).arg(w->DBGrid2->columnWidth(gc))));
                ++checked;
            }
        }
        QVERIFY(checked > 0);
    }

    void conditionLine()
    {
        TTallyInput in = daily({2014, 11, 1}, {2014, 11, 30}, false);
        in.Conditions.klass.on = true;
        in.Conditions.klass.id = c1;
        in.Conditions.klass.code = "1";
        in.Conditions.klass.name = "大1";
        auto w = run(Tallies::TenpoD, in);
        QCOMPARE(w->L_JOKEN->text(), QString("日付： 2014/11/01～2014/11/30　　大分類： 大1 「である」　　データ： 数量 "));
        const TPivotResult &p = pivot(*w);
        QCOMPARE(num(p, p.totalsRow(), "SU"), 5.0);   // 2 + 3 in category 1
        QCOMPARE(w->DBGrid2->gridColumn(30).FieldName, QString("SU"));
        QCOMPARE(w->DBGrid2->gridColumn(0).Width, 45);
    }

    // The CSV of a tally: key columns then value columns, plain numbers,
    // the totals row last.
    void csvOfATally()
    {
        auto w = run(Tallies::TenpoD, daily({2014, 11, 1}, {2014, 11, 3}));
        const QByteArray csv = Exporter::csvOfColumns(Exporter::columnsOf(w->DBGrid1) + Exporter::columnsOf(w->DBGrid2));
        QList<QByteArray> lines = csv.split('\n');
        lines.removeAll(QByteArray());
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.first(), Exporter::toCp932("\"コードNo\",\"店舗名\",\"11/1土\",\"11/2日\",\"11/3月\",\"合計\"\r"));
        QCOMPARE(lines[2], Exporter::toCp932("\"01\",\"店01\",\"100\",\"\",\"-20\",\"80\"\r"));
        QVERIFY(lines.last().endsWith("\"100\",\"80\",\"-20\",\"160\"\r"));
    }

    // The drill context of a cell, of the totals row and of the total column.
    void drillContexts()
    {
        TTallyInput in = daily({2014, 11, 1}, {2014, 11, 30});
        in.Conditions.remark = {true, "x", RemarkMode::Contains};
        auto w = run(Tallies::TenpoD, in);
        QCOMPARE(pivot(*w).dataRowCount(), 0);   // nothing matches the remark
        in.Conditions.remark.on = false;
        w->Committed = in;
        QVERIFY(w->A_EXECSQLExecute());
        QList<TDrillContext> seen;
        TReportWindow::RegisterDrillTarget("URIAGE", [&](QWidget *, const TDrillContext &c) { seen << c; });
        const TPivotResult &q = pivot(*w);
        w->SelectCell(q.rowOfKey(QVariant()), "COL20141102");   // the row without a store
        w->A_URIAGE->trigger();
        w->SelectCell(q.totalsRow(), "COL20141101");
        w->A_URIAGE->trigger();
        w->SelectCell(q.rowOfKey(storeA), "URIAGE");
        w->A_URIAGE->trigger();
        TReportWindow::RegisterDrillTarget("URIAGE", {});
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[0].start, QDate(2014, 11, 2));
        QCOMPARE(seen[0].end, QDate(2014, 11, 2));
        QCOMPARE(seen[0].keys.size(), 1);
        QCOMPARE(seen[0].keys[0].first, CondRow::Tenpo);
        QVERIFY(seen[0].keys[0].second.isEmpty());
        QVERIFY(seen[1].keys.isEmpty());
        QCOMPARE(seen[1].start, QDate(2014, 11, 1));
        QCOMPARE(seen[2].keys[0].second, storeA);
        QCOMPARE(seen[2].start, QDate(2014, 11, 1));
        QCOMPARE(seen[2].end, QDate(2014, 11, 30));
        QCOMPARE(seen[2].source, QString("SYUKEI_TENPO_D"));
        QVERIFY(!seen[2].conditions.remark.on);

        // A month cell covers its closing-day month.
        auto m = run(Tallies::ClassM, monthly(2014, 11, 2014, 12));
        TReportWindow::RegisterDrillTarget("URIAGE", [&](QWidget *, const TDrillContext &c) { seen << c; });
        m->SelectCell(pivot(*m).rowOfKey(c1), "COL201412");
        m->A_URIAGE->trigger();
        TReportWindow::RegisterDrillTarget("URIAGE", {});
        QCOMPARE(seen.last().start, QDate(2014, 12, 1));
        QCOMPARE(seen.last().end, QDate(2014, 12, 31));
        QCOMPARE(seen.last().keys[0], qMakePair(CondRow::Class, c1));
    }

    // Drilling into the revenue list lists exactly the records the cell
    // counts: a cell of the row without a store, the totals row, the total column.
    void drillIntoTheRevenueList_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("rowKey");   // "-": totals row, "": no key
        QTest::addColumn<QString>("field");
        QTest::newRow("no store, one day") << int(Tallies::TenpoD) << "" << "COL20141102";
        QTest::newRow("totals row, one day") << int(Tallies::TenpoD) << "-" << "COL20141102";
        QTest::newRow("store A, total column") << int(Tallies::TenpoD) << "A" << "URIAGE";
        QTest::newRow("no category, month") << int(Tallies::ClassM) << "" << "COL201411";
        QTest::newRow("product, month") << int(Tallies::SyohinM) << "P1" << "COL201412";
        QTest::newRow("minor, totals, total") << int(Tallies::GroupM) << "-" << "URIAGE";
    }
    void drillIntoTheRevenueList()
    {
        QFETCH(int, kind);
        QFETCH(QString, rowKey);
        QFETCH(QString, field);
        const bool monthlyKind = kind >= Tallies::TenpoM;
        auto w = run(Tallies::Kind(kind), monthlyKind ? monthly(2014, 11, 2014, 12) : daily({2014, 11, 1}, {2014, 11, 30}));
        const TPivotResult &p = pivot(*w);
        const QString key = rowKey == "A" ? storeA : rowKey == "P1" ? p1 : rowKey;
        const int row = rowKey == "-" ? p.totalsRow() : p.rowOfKey(key.isEmpty() ? QVariant() : QVariant(key));
        QVERIFY(row >= 0);
        w->SelectCell(row, field);
        TReportWindow::RegisterDrillTarget("URIAGE", [](QWidget *source, const TDrillContext &c) { TF_uriage::DrillDown(source, c); });
        w->A_URIAGE->trigger();
        TReportWindow::RegisterDrillTarget("URIAGE", {});
        QVERIFY(F_uriage);
        QCOMPARE(F_uriage->DBE_SUM_URIAGE->text().remove(','), QString::number(num(p, row, field)));
        // The list belongs to the tally and goes with it.
        w.reset();
        QVERIFY(!F_uriage);
    }

    // A failed run keeps the old result, its condition line, its drill actions
    // and the data-changed flag; a later refresh clears the flag.
    void failedRunKeepsTheOldResult()
    {
        auto w = run(Tallies::TenpoD, daily({2014, 11, 1}, {2014, 11, 30}));
        TReportResult *before = w->Result();
        const QString line = w->L_JOKEN->text();
        w->SelectCell(pivot(*w).rowOfKey(storeB), "COL20141102");
        QVERIFY(w->A_URIAGE->isEnabled());
        DM_db_m->MODIFY_FLG_ON();

        // A store code without a key fails in the builder (as a database
        // error would) after the dialog was committed.
        TTallyInput bad = daily({2014, 11, 1}, {2014, 11, 30});
        bad.Conditions.klass.on = true;
        bad.Conditions.klass.code = "NOPE";
        w->ConditionEditor = [bad](TTallyWindow &t) {
            t.Committed = bad;
            return true;
        };
        w->A_SQLExecute();
        QCOMPARE(prompts->shown().size(), 1);
        QCOMPARE(w->Result(), before);
        QCOMPARE(w->L_JOKEN->text(), line);
        QVERIFY(w->A_URIAGE->isEnabled());
        QVERIFY(DM_db_m->MODIFY_FLG_SYUKEI_TENPO_D);
        QCOMPARE(w->CurrentRow(), pivot(*w).rowOfKey(storeB));

        // A bad period is the period message.
        auto m = run(Tallies::TenpoM, monthly(2014, 13, 2014, 12));
        QVERIFY(!m->Result());
        QCOMPARE(prompts->texts().last(), QString("集計する期間が不正です。"));

        // A cancelled dialog changes nothing.
        w->ConditionEditor = [](TTallyWindow &) { return false; };
        w->A_SQLExecute();
        QVERIFY(w->A_URIAGE->isEnabled());
        QCOMPARE(w->Result(), before);

        // A refresh with good conditions keeps the position and clears the flag.
        w->Committed = daily({2014, 11, 1}, {2014, 11, 30});
        QVERIFY(w->A_EXECSQLExecute());
        QVERIFY(!DM_db_m->MODIFY_FLG_SYUKEI_TENPO_D);
        QCOMPARE(w->CurrentRow(), pivot(*w).rowOfKey(storeB));
        QCOMPARE(w->SelectedFieldName(), QString("COL20141102"));
    }

    // The year-month dialog starts on the fiscal year of the reference day,
    // checks its months on commit and hands the range's dates to the run.
    void yearMonthDialog_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<bool>("sample");
        QTest::addColumn<QList<int>>("months");
        QTest::newRow("k 12, sample") << 12 << QDate(2020, 5, 1) << true << QList<int>{2014, 1, 2014, 12};
        QTest::newRow("k 3, sample") << 3 << QDate(2020, 5, 1) << true << QList<int>{2014, 4, 2015, 3};
        QTest::newRow("k 11, sample") << 11 << QDate(2020, 5, 1) << true << QList<int>{2013, 12, 2014, 11};
        QTest::newRow("k 3, january") << 3 << QDate(2015, 1, 15) << false << QList<int>{2014, 4, 2015, 3};
    }
    void yearMonthDialog()
    {
        QFETCH(int, k);
        QFETCH(QDate, today);
        QFETCH(bool, sample);
        QFETCH(QList<int>, months);
        dm->c().exec("UPDATE T_KAISYA SET KESSANTSUKI = ?, SHIMEBI = '20'", {k});
        dm->lookup->RefreshKaisya();
        Clock::setToday(today);
        DM_p->SAMPLE_DATA_FLG = sample;
        F_syukei_class_m_sql = new TF_syukei_class_m_sql(nullptr);
        F_syukei_class_m = new TF_syukei_class_m(nullptr);
        TF_syukei_class_m_sql *d = F_syukei_class_m_sql;
        QCOMPARE((QList<int>{d->E_S_Y->value(), d->E_S_M->value(), d->E_E_Y->value(), d->E_E_M->value()}), months);
        QVERIFY(d->RB_URIAGE && d->RowCheck(CondRow::Tenpo) && !d->RowCheck(CondRow::Class));

        d->SetMonths(2014, 11, 2014, 12);
        QTimer::singleShot(0, d, [d] { d->A_COMMITExecute(); });
        F_syukei_class_m->A_SQLExecute();
        QVERIFY2(F_syukei_class_m->Result(), qPrintable(prompts->texts().join("|")));
        QCOMPARE(F_syukei_class_m->Committed.Conditions.start, QDate(2014, 10, 21));
        QCOMPARE(F_syukei_class_m->Committed.Conditions.end, QDate(2014, 12, 20));
        QCOMPARE(pivot(*F_syukei_class_m).columns.size(), 2);

        // Cancelling leaves the run as it was; closing the window releases its dialog.
        TReportResult *shown = F_syukei_class_m->Result();
        d->SetMonths(2015, 1, 2015, 3);
        QTimer::singleShot(0, d, [d] { d->reject(); });
        F_syukei_class_m->A_SQLExecute();
        QCOMPARE(F_syukei_class_m->Result(), shown);
        QCOMPARE(F_syukei_class_m->Committed.M1, 11);
        delete F_syukei_class_m;
        QVERIFY(!F_syukei_class_m && !F_syukei_class_m_sql);
        Clock::setToday({});
    }

    // An open tally re-runs on activation when its flag is set and
    // AUTO_REFRESH is on, and only then.
    void refreshOnActivation()
    {
        auto w = run(Tallies::TenpoD, daily({2014, 11, 1}, {2014, 11, 30}));
        TReportResult *first = w->Result();
        DM_p->AUTO_REFRESH = false;
        DM_db_m->MODIFY_FLG_ON();
        w->Activated();
        QCOMPARE(w->Result(), first);
        QVERIFY(DM_db_m->MODIFY_FLG_SYUKEI_TENPO_D);
        DM_p->AUTO_REFRESH = true;
        rec({2014, 11, 5}, storeB, p2, c2, g2, 1, 7);
        w->Activated();
        QVERIFY(w->Result() != first);
        QVERIFY(!DM_db_m->MODIFY_FLG_SYUKEI_TENPO_D);
        QCOMPARE(num(pivot(*w), pivot(*w).totalsRow(), "URIAGE"), 167.0);
        // Other tallies keep their flags until they are activated.
        QVERIFY(DM_db_m->MODIFY_FLG_SYUKEI_TENPO_M);
    }
};

QTEST_MAIN(TestTallies)
#include "tst_tallies.moc"
