#include <QtTest>

#include "DataModules.h"
#include "TestSupport.h"
#include "comparisons/Fhikaku_sql.h"
#include "comparisons/Fsuii_zenkihi_sql.h"
#include "comparisons/Hikaku.h"
#include "comparisons/Suii_zenkihi.h"
#include "comparisons/TrendChart.h"
#include "core/DMp.h"
#include "core/MultiTitleDBGrid.h"
#include "data/Money.h"
#include "platform/Clock.h"
#include "tallies/DatasetResult.h"

#include <QAction>
#include <QLabel>
#include <QSpinBox>

// The four year-on-year comparisons on one small fixture (fiscal year =
// calendar year, closing day month end): three stores, two categories with a
// product each, records without a store, a store sold only a year earlier
// and a sale earlier in the fiscal year.
class TestHikaku : public QObject {
    Q_OBJECT

    std::unique_ptr<ReportFixture> fx;
    DataModules *dm = nullptr;
    ScriptedPrompter *prompts = nullptr;
    QString storeA, storeB, storeC, c1, c2, g1, g2, p1, p2;

    void rec(const QDate &d, const QString &tenpo, const QString &syohin, const QString &cls, const QString &grp, double su,
             double uriage)
    {
        dm->revenue(d, tenpo, syohin, cls, grp, su, uriage);
    }

    std::unique_ptr<THikakuWindow> window(Comparisons::Kind k, int y, int m, bool amounts = true)
    {
        auto w = std::make_unique<THikakuWindow>(nullptr, Comparisons::Def(k));
        w->ConditionEditor = [y, m, amounts](THikakuWindow &t) {
            t.Committed.Y = y;
            t.Committed.M = m;
            t.Committed.Conditions.value = amounts ? ValueKind::Amount : ValueKind::Quantity;
            t.HasCommitted = true;
            return true;
        };
        w->resize(900, 500);
        w->A_SQLExecute();
        return w;
    }
    static Dataset &data(THikakuWindow &w) { return static_cast<TDatasetResult *>(w.Result())->Data(); }
    static QVariant val(THikakuWindow &w, int row, const char *field)
    {
        Dataset &d = data(w);
        return d.valueAt(row, d.fieldIndex(field));
    }
    // A value as text: "" for an empty field, else the number.
    static QString num(THikakuWindow &w, int row, const char *field)
    {
        const QVariant v = val(w, row, field);
        return v.isNull() ? QString() : QString::number(Money::fromVariant(v).toDouble(), 'g', 12);
    }

private slots:
    void init()
    {
        fx = std::make_unique<ReportFixture>();
        dm = &fx->dm;
        prompts = &fx->prompts;
        dm->c().exec("UPDATE T_KAISYA SET KESSANTSUKI = 12, SHIMEBI = '末日'");
        storeA = dm->tenpo("01");
        storeB = dm->tenpo("02");
        storeC = dm->tenpo("03");
        c1 = dm->klass("1");
        c2 = dm->klass("2");
        g1 = dm->group("11", c1);
        g2 = dm->group("21", c2);
        p1 = dm->syohin("100", c1, g1);
        p2 = dm->syohin("200", c2, g2);
        rec({2014, 11, 5}, storeA, p1, c1, g1, 2, 100);
        rec({2014, 11, 6}, storeB, p2, c2, g2, 1, 50);
        rec({2014, 11, 7}, {}, p1, c1, g1, 1, 30);      // no store
        rec({2013, 11, 10}, storeA, p1, c1, g1, 1, 80);
        rec({2013, 11, 11}, storeC, p2, c2, g2, 1, 40);  // store C only a year earlier
        rec({2013, 11, 12}, {}, p1, c1, g1, 1, 10);      // no store, a year earlier
        rec({2014, 3, 1}, storeA, p2, c2, g2, 1, 20);    // earlier in the fiscal year
        rec({2014, 12, 1}, storeB, p1, c1, g1, 1, 10);   // after the month
        dm->lookup->Master_Open();
    }
    void cleanup()
    {
        prompts = nullptr;
        dm = nullptr;
        fx.reset();
    }

    // The four passes: the month, a year earlier, the fiscal year to date and
    // the same span a year earlier, for closing months and days.
    void passes_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<QString>("day");
        QTest::addColumn<int>("m");
        QTest::addColumn<QStringList>("ranges");   // KONKI, ZENKI, KONKI_RUIKEI, ZENKI_RUIKEI
        QTest::newRow("K3 day20 Nov") << 3 << "20" << 11
                                      << QStringList{"2014/10/21-2014/11/20", "2013/10/21-2013/11/20", "2014/03/21-2014/11/20",
                                                     "2013/03/21-2013/11/20"};
        QTest::newRow("K3 day20 Feb") << 3 << "20" << 2
                                      << QStringList{"2014/01/21-2014/02/20", "2013/01/21-2013/02/20", "2013/03/21-2014/02/20",
                                                     "2012/03/21-2013/02/20"};
        QTest::newRow("K3 closing month") << 3 << "20" << 3
                                          << QStringList{"2014/02/21-2014/03/20", "2013/02/21-2013/03/20",
                                                         "2013/03/21-2014/03/20", "2012/03/21-2013/03/20"};
        QTest::newRow("K3 month after") << 3 << "末日" << 4
                                        << QStringList{"2014/04/01-2014/04/30", "2013/04/01-2013/04/30", "2014/04/01-2014/04/30",
                                                       "2013/04/01-2013/04/30"};
        QTest::newRow("K12 month end") << 12 << "末日" << 11
                                       << QStringList{"2014/11/01-2014/11/30", "2013/11/01-2013/11/30", "2014/01/01-2014/11/30",
                                                      "2013/01/01-2013/11/30"};
        QTest::newRow("K12 January") << 12 << "10" << 1
                                     << QStringList{"2013/12/11-2014/01/10", "2012/12/11-2013/01/10", "2013/12/11-2014/01/10",
                                                    "2012/12/11-2013/01/10"};
    }
    void passes()
    {
        QFETCH(int, k);
        QFETCH(QString, day);
        QFETCH(int, m);
        QFETCH(QStringList, ranges);
        const QList<THikakuPass> p = Hikaku::Passes(2014, m, k, day);
        QStringList got;
        for (const THikakuPass &x : p) got << x.from.toString("yyyy/MM/dd") + "-" + x.to.toString("yyyy/MM/dd");
        QCOMPARE(got, ranges);
        QCOMPARE(p[0].field, QString("KONKI"));
        QCOMPARE(p[3].field, QString("ZENKI_RUIKEI"));
    }
    void badClosingMonth()
    {
        for (int k : {0, 13}) QVERIFY_THROWS_EXCEPTION(TPeriodError, Hikaku::Passes(2014, 11, k, "末日"));
        // The window keeps its previous result and says so.
        auto w = window(Comparisons::Tenpo, 2014, 11);
        QVERIFY(w->Result());
        dm->c().exec("UPDATE T_KAISYA SET KESSANTSUKI = NULL");
        dm->lookup->Master_Open();
        const TReportResult *before = w->Result();
        QVERIFY(!w->A_EXECSQLExecute());
        QCOMPARE(w->Result(), before);
        QCOMPARE(prompts->texts().last(), QString("集計する期間が不正です。"));
        QVERIFY(!w->L_JOKEN->text().isEmpty());
    }

    // Each member on the fixture: the rows in order (the month's rows in code
    // order, then the rows of the other periods), four values, the
    // difference and the rate of one row, and the totals row.
    void members_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("codes");     // "" = the row without a key
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("values");    // KONKI ZENKI NOBI NOBI_RITSU KONKI_RUIKEI ZENKI_RUIKEI NOBI_RUIKEI NOBI_RITSU_RUIKEI
        QTest::newRow("store") << int(Comparisons::Tenpo) << QStringList{"", "01", "02", "03"} << 1
                               << QStringList{"100", "80", "20", "125", "120", "80", "40", "150"};
        QTest::newRow("store, no earlier year") << int(Comparisons::Tenpo) << QStringList{"", "01", "02", "03"} << 2
                                                << QStringList{"50", "", "50", "", "50", "", "50", ""};
        QTest::newRow("store, only earlier year") << int(Comparisons::Tenpo) << QStringList{"", "01", "02", "03"} << 3
                                                  << QStringList{"", "40", "-40", "0", "", "40", "-40", "0"};
        QTest::newRow("store, no store") << int(Comparisons::Tenpo) << QStringList{"", "01", "02", "03"} << 0
                                         << QStringList{"30", "10", "20", "300", "30", "10", "20", "300"};
        QTest::newRow("major") << int(Comparisons::Class) << QStringList{"1", "2"} << 1
                               << QStringList{"50", "40", "10", "125", "70", "40", "30", "175"};
        QTest::newRow("minor") << int(Comparisons::Group) << QStringList{"11", "21"} << 0
                               << QStringList{"130", "90", "40", "144.4444", "130", "90", "40", "144.4444"};
        QTest::newRow("product") << int(Comparisons::Syohin) << QStringList{"100", "200"} << 1
                                 << QStringList{"50", "40", "10", "125", "70", "40", "30", "175"};
    }
    void members()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, codes);
        QFETCH(int, row);
        QFETCH(QStringList, values);
        auto w = window(Comparisons::Kind(kind), 2014, 11);
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        const TDimNames n = DimNames(w->HikakuDef().Dim);
        Dataset &d = data(*w);
        QStringList got;
        for (int i = 0; i < d.recordCount() - 1; ++i) got << d.valueAt(i, d.fieldIndex(n.cd)).toString();
        QCOMPARE(got, codes);
        static const char *const fields[] = {"KONKI", "ZENKI", "NOBI", "NOBI_RITSU", "KONKI_RUIKEI", "ZENKI_RUIKEI", "NOBI_RUIKEI",
                                             "NOBI_RITSU_RUIKEI"};
        QStringList rowValues;
        for (const char *f : fields) rowValues << num(*w, row, f);
        QCOMPARE(rowValues, values);
        // The totals row: last, the sums, its rate from its own totals.
        const int t = d.recordCount() - 1;
        QCOMPARE(val(*w, t, "SORT_ID").toInt(), 1);
        QCOMPARE(val(*w, t, n.name.toLatin1()).toString(), QString("合　　　　 計"));
        QCOMPARE(num(*w, t, "KONKI"), QString("180"));
        QCOMPARE(num(*w, t, "ZENKI"), QString("130"));
        QCOMPARE(num(*w, t, "KONKI_RUIKEI"), QString("200"));
        QCOMPARE(num(*w, t, "NOBI_RITSU"), QString("138.4615"));
        QCOMPARE(w->SB_Panel1->text(), QString("%1 件").arg(codes.size()));
        QCOMPARE(w->L_JOKEN->text(), QString("2014年11月度　　データ： 売上 "));
        QCOMPARE(w->DBGrid1->columnTitle(w->DBGrid1->gridColumnByFieldName("ZENKI_RUIKEI")), QString("～2013/11;累計"));
    }
    void quantitiesAndEmpty()
    {
        auto w = window(Comparisons::Tenpo, 2014, 11, false);
        QCOMPARE(num(*w, 1, "KONKI"), QString("2"));
        QVERIFY(w->L_JOKEN->text().endsWith("データ： 数量 "));
        // No revenue in any period: the totals row alone, its values empty, the differences 0.
        auto e = window(Comparisons::Syohin, 2000, 1);
        QCOMPARE(data(*e).recordCount(), 1);
        QCOMPARE(num(*e, 0, "KONKI"), QString());
        QCOMPARE(num(*e, 0, "NOBI"), QString("0"));
        QCOMPARE(num(*e, 0, "NOBI_RITSU"), QString());
        QCOMPARE(e->SB_Panel1->text(), QString("0 件"));
    }
    // A store sold under a condition: the condition line and the rows follow it.
    void conditions()
    {
        auto w = std::make_unique<THikakuWindow>(nullptr, Comparisons::Def(Comparisons::Class));
        w->ConditionEditor = [this](THikakuWindow &t) {
            t.Committed.Y = 2014;
            t.Committed.M = 11;
            t.Committed.Conditions.tenpo = {true, "01", storeA, "店01", KeyMode::IsNot};
            t.HasCommitted = true;
            return true;
        };
        w->A_SQLExecute();
        // でない keeps the records without a store (30 + 50 in the month).
        QCOMPARE(num(*w, data(*w).recordCount() - 1, "KONKI"), QString("80"));
        QCOMPARE(w->L_JOKEN->text(), QString("2014年11月度　　店舗： 店01 「でない」　　データ： 売上 "));
    }

    // Month stepping: across the year, and never beyond 1900/01 or 2100/12.
    void stepping()
    {
        auto w = window(Comparisons::Tenpo, 2014, 1);
        QVERIFY(w->A_ZENGETSU->isEnabled());
        w->A_ZENGETSU->trigger();
        QCOMPARE(w->Committed.Y, 2013);
        QCOMPARE(w->Committed.M, 12);
        QCOMPARE(w->DBGrid1->columnTitle(w->DBGrid1->gridColumnByFieldName("KONKI")), QString("2013/12;"));
        w->A_YOKUGETSU->trigger();
        w->A_YOKUGETSU->trigger();
        QCOMPARE(w->Committed.Y, 2014);
        QCOMPARE(w->Committed.M, 2);
        auto hi = window(Comparisons::Tenpo, 2100, 12);
        QVERIFY(!hi->A_YOKUGETSU->isEnabled());
        hi->A_YOKUGETSUExecute();
        QCOMPARE(hi->Committed.M, 12);
        hi->A_ZENGETSU->trigger();
        QCOMPARE(hi->Committed.M, 11);
        QVERIFY(hi->A_YOKUGETSU->isEnabled());
        auto lo = window(Comparisons::Tenpo, 1900, 1);
        QVERIFY(!lo->A_ZENGETSU->isEnabled());
        QVERIFY(lo->A_YOKUGETSU->isEnabled());
    }

    // Title clicks: descending first, then ascending, the totals row last.
    void titleSort()
    {
        auto w = window(Comparisons::Tenpo, 2014, 11);
        auto codes = [&] {
            QStringList l;
            for (int i = 0; i < data(*w).recordCount(); ++i) l << val(*w, i, "TENPO_CD").toString();
            return l;
        };
        w->SelectCell(1, "KONKI");
        w->DBGrid1TitleClick("KONKI");
        QCOMPARE(codes(), (QStringList{"01", "02", "", "03", "　"}));
        QCOMPARE(w->CurrentRow(), 0);   // the same store stays selected
        w->DBGrid1TitleClick("ZENKI");
        QCOMPARE(codes(), (QStringList{"02", "", "03", "01", "　"}));
        QCOMPARE(w->SORT_KUBUN, QString("降順"));
        QVERIFY(w->A_EXECSQLExecute());   // a new run: query order again
        QCOMPARE(codes(), (QStringList{"", "01", "02", "03", "　"}));
    }

    // Drill contexts: a cell, the totals row, a fiscal-year-to-date column,
    // a column without records behind it, and the fiscal-year comparison.
    void drills()
    {
        auto w = window(Comparisons::Tenpo, 2014, 11);
        QList<TDrillContext> seen, zenkihi;
        TReportWindow::RegisterDrillTarget("URIAGE", [&](QWidget *, const TDrillContext &c) { seen << c; });
        TReportWindow::RegisterDrillTarget("SUII_ZENKIHI", [&](QWidget *, const TDrillContext &c) { zenkihi << c; });
        w->SelectCell(1, "KONKI");
        w->A_URIAGE->trigger();
        w->SelectCell(data(*w).recordCount() - 1, "ZENKI_RUIKEI");
        w->A_URIAGE->trigger();
        w->SelectCell(0, "NOBI");
        w->A_URIAGE->trigger();   // nothing: a difference has no records of its own
        w->SelectCell(0, "ZENKI");
        w->A_URIAGE->trigger();
        w->SelectCell(1, "NOBI");
        w->A_SUII_ZENKIHI->trigger();
        TReportWindow::RegisterDrillTarget("URIAGE", {});
        TReportWindow::RegisterDrillTarget("SUII_ZENKIHI", {});
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[0].keys, (QList<QPair<CondRow, QString>>{{CondRow::Tenpo, storeA}}));
        QCOMPARE(seen[0].start, QDate(2014, 11, 1));
        QCOMPARE(seen[0].end, QDate(2014, 11, 30));
        QVERIFY(seen[1].keys.isEmpty());
        QCOMPARE(seen[1].start, QDate(2013, 1, 1));
        QCOMPARE(seen[1].end, QDate(2013, 11, 30));
        QCOMPARE(seen[2].keys, (QList<QPair<CondRow, QString>>{{CondRow::Tenpo, QString()}}));
        QCOMPARE(zenkihi.size(), 1);
        QCOMPARE(zenkihi[0].source, QString("HIKAKU_TENPO_M"));
        QCOMPARE(zenkihi[0].keys, (QList<QPair<CondRow, QString>>{{CondRow::Tenpo, storeA}}));
        QCOMPARE(zenkihi[0].end, QDate(2014, 11, 30));
        // What the revenue list runs for a cell adds up to the cell.
        for (const auto &[ctx, cell] : {std::pair{seen[0], 100.0}, std::pair{seen[1], 130.0}, std::pair{seen[2], 10.0}}) {
            const TConditionSql sql = BuildConditionSql(DrillConditions(ctx));
            QVERIFY(sql.ok);
            const QVariant sum = dm->c().scalar("SELECT SUM(U.URIAGE) FROM T_URIAGE U WHERE " + sql.positional(), sql.binds());
            QCOMPARE(sum.toDouble(), cell);
        }
    }

    // ---- the monthly comparison of fiscal years ----------------------------------------------------

    std::unique_ptr<TF_suii_zenkihi> zenkihi(int n)
    {
        auto w = std::make_unique<TF_suii_zenkihi>(nullptr);
        w->ConditionEditor = [n](TF_suii_zenkihi &t) {
            t.Committed.N = n;
            t.HasCommitted = true;
            return true;
        };
        w->resize(900, 500);
        w->A_SQLExecute();
        return w;
    }
    static QString cell(TF_suii_zenkihi &w, int row, int col)
    {
        return w.Result()->Model()->index(row, col).data().toString();
    }

    // The grid: five years of amounts and quantities by month, the 前期比
    // rows, the totals column; empty months empty, totals always written.
    void zenkihiGrid()
    {
        auto w = zenkihi(2014);
        QVERIFY2(w->Result(), qPrintable(prompts->texts().join("|")));
        QAbstractItemModel *m = w->Result()->Model();
        QCOMPARE(cell(*w, 0, 0), QString("2010年 売上"));
        QCOMPARE(cell(*w, 4, 0), QString("2014年 売上"));
        QCOMPARE(cell(*w, 11, 0), QString("前期比"));
        QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QString("1月"));
        QCOMPARE(m->headerData(13, Qt::Horizontal).toString(), QString("合 計"));
        QCOMPARE(cell(*w, 4, 11), QString("180"));       // 2014/11
        QCOMPARE(cell(*w, 3, 11), QString("130"));       // 2013/11
        QCOMPARE(cell(*w, 5, 11), QString("138.5 %"));   // 前期比
        QCOMPARE(cell(*w, 4, 12), QString("10"));        // 2014/12
        QCOMPARE(cell(*w, 4, 13), QString("210"));       // fiscal year 2014
        QCOMPARE(cell(*w, 3, 12), QString());            // 2013/12: nothing sold
        QCOMPARE(cell(*w, 5, 12), QString());            // no ratio without an earlier value
        QCOMPARE(cell(*w, 2, 13), QString("0"));         // fiscal year 2012: nothing, still a total
        QCOMPARE(cell(*w, 10, 11), QString("4"));        // quantities of 2014/11
        // The chart: five amount bars shown, five quantity lines hidden, a missing value drawn as 0.
        auto *chart = qobject_cast<TTrendChart *>(w->Chart1);
        QVERIFY(chart);
        QCOMPARE(chart->SeriesCount(), 10);
        QCOMPARE(chart->SeriesTitle(4), QString("2014年 売上"));
        QCOMPARE(chart->SeriesTitle(5), QString("2010年 数量"));
        QVERIFY(chart->IsBar(0) && chart->IsSeriesShown(0) && !chart->IsBar(9) && !chart->IsSeriesShown(9));
        QCOMPARE(chart->CategoryCount(), 12);
        QCOMPARE(chart->DrawnValue(4, 10), 180.0);
        QCOMPARE(chart->DrawnValue(3, 11), 0.0);
        chart->SetSeriesShown(9, true);   // the quantity line of 2014 from the legend
        QCOMPARE(chart->DrawnValue(9, 10), 4.0);
        // A click on a point of the three latest years' bars and lines selects
        // that series' row at the point's month; the two oldest years' series
        // take no clicks.
        for (int s = 0; s < 10; ++s) chart->SetSeriesShown(s, true);
        const int rowOfSeries[] = {-1, -1, 2, 3, 4, -1, -1, 8, 9, 10};
        for (int s = 0; s < 10; ++s) {
            w->DBGrid1->setCurrentIndex(m->index(5, 1));
            chart->ClickSeriesPoint(s, 10);
            const QModelIndex cur = w->DBGrid1->currentIndex();
            QCOMPARE(cur.row(), rowOfSeries[s] < 0 ? 5 : rowOfSeries[s]);
            QCOMPARE(cur.column(), rowOfSeries[s] < 0 ? 1 : 11);
        }
        // A hidden series takes no click.
        chart->SetSeriesShown(4, false);
        chart->ClickSeriesPoint(4, 3);
        QCOMPARE(w->DBGrid1->currentIndex(), m->index(10, 11));
        chart->SetSeriesShown(4, true);
        for (int s = 5; s < 10; ++s) chart->SetSeriesShown(s, s == 9);
        QCOMPARE(w->L_JOKEN->text(), QString("集計期間： 2010/01/01～2014/12/31　　"));
        // Stepping: a year back; never beyond 2100.
        w->A_ZENNEN->trigger();
        QCOMPARE(w->Committed.N, 2013);
        QCOMPARE(cell(*w, 4, 11), QString("130"));
        auto hi = zenkihi(2100);
        QVERIFY(!hi->A_YOKUNEN->isEnabled());
        // Closing month 3: the months run from April, fiscal year 2014 is April 2013 to March 2014.
        dm->c().exec("UPDATE T_KAISYA SET KESSANTSUKI = 3");
        dm->lookup->Master_Open();
        auto k3 = zenkihi(2014);
        QCOMPARE(k3->Result()->Model()->headerData(1, Qt::Horizontal).toString(), QString("4月"));
        QCOMPARE(cell(*k3, 4, 12), QString("20"));   // 2014/03
        QCOMPARE(cell(*k3, 4, 13), QString("150"));  // 2013/11 (80 + 40 + 10) and 2014/03 (20)
    }

    // How the grid draws its cells: the label column in the title gradient,
    // the ruled lines (under the last row, around the labels, the half-year
    // divider after the sixth month, the titles ruled all round) and a red box
    // behind a negative figure.
    void zenkihiCells()
    {
        rec({2012, 2, 3}, storeA, p1, c1, g1, 1, -500);
        auto w = zenkihi(2014);
        QAbstractItemModel *m = w->Result()->Model();
        TMultiTitleDBGrid *g = w->DBGrid1;
        g->setCurrentIndex(m->index(0, 13));
        const QColor border = DM_p->BORDER_COLOR;
        QCOMPARE(g->TitleLineColor(), border);
        struct Case {
            int row, col;
            bool top, bottom, left, right;
        };
        for (const Case &k : {Case{0, 0, false, true, true, true}, Case{11, 0, false, true, true, true},
                              Case{3, 6, false, false, false, true}, Case{11, 6, false, true, false, true},
                              Case{11, 7, false, true, false, false}, Case{4, 3, false, false, false, false}}) {
            const TGridCellStyle st = g->cellStyle(m->index(k.row, k.col));
            const QString at = QString("row %1 col %2").arg(k.row).arg(k.col);
            QVERIFY2(st.lineTop == k.top && st.lineBottom == k.bottom && st.lineLeft == k.left && st.lineRight == k.right,
                     qPrintable(at));
            if (k.top || k.bottom || k.left || k.right) QVERIFY2(st.lineColor == border, qPrintable(at));
        }
        const TGridCellStyle label = g->cellStyle(m->index(2, 0));
        QCOMPARE(label.background, TDM_p::toColor(DM_p->TITLE_FROM_COLOR));
        QCOMPARE(label.gradientTo, TDM_p::toColor(DM_p->TITLE_COLOR));
        // February 2012 in fiscal year 2012 (the third row): a negative amount.
        QCOMPARE(cell(*w, 2, 2), QString("-500"));
        QCOMPARE(g->cellStyle(m->index(2, 2)).textBox, QColor(Qt::red));
        QVERIFY(!g->cellStyle(m->index(4, 11)).textBox.isValid());
        // What the screen shows: the red box in the cell's pixels.
        w->resize(1400, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        g->scrollTo(m->index(2, 2));
        const QRect r = g->visualRect(m->index(2, 2));
        const QImage shot = g->viewport()->grab(r).toImage();
        bool red = false;
        for (int y = 0; y < shot.height() && !red; ++y)
            for (int x = 0; x < shot.width() && !red; ++x) red = shot.pixelColor(x, y) == QColor(Qt::red);
        QVERIFY(red);
    }

    // Drill contexts of the grid: a month, a whole fiscal year, a 前期比 row.
    void zenkihiDrills()
    {
        auto w = zenkihi(2014);
        QAbstractItemModel *m = w->Result()->Model();
        TDrillContext c;
        w->DBGrid1->setCurrentIndex(m->index(4, 11));
        QVERIFY(w->DrillContext(&c));
        QCOMPARE(c.start, QDate(2014, 11, 1));
        QCOMPARE(c.end, QDate(2014, 11, 30));
        QVERIFY(c.keys.isEmpty());
        w->DBGrid1->setCurrentIndex(m->index(9, 13));   // quantities of fiscal year 2013, totals column
        QVERIFY(w->DrillContext(&c));
        QCOMPARE(c.start, QDate(2013, 1, 1));
        QCOMPARE(c.end, QDate(2013, 12, 31));
        w->DBGrid1->setCurrentIndex(m->index(5, 3));
        QVERIFY(!w->DrillContext(&c));
    }

    // Drill-in from a comparison: its conditions and row, the fiscal year of its month.
    void zenkihiDrillIn()
    {
        TReportWindow::RegisterDrillTarget("SUII_ZENKIHI", [](QWidget *source, const TDrillContext &c) {
            TF_suii_zenkihi::DrillIn(source, c);
        });
        auto w = window(Comparisons::Tenpo, 2014, 11);
        w->SelectCell(1, "KONKI");   // store A
        w->A_SUII_ZENKIHI->trigger();
        QVERIFY(F_suii_zenkihi);
        QVERIFY2(F_suii_zenkihi->Result(), qPrintable(prompts->texts().join("|")));
        QCOMPARE(F_suii_zenkihi->Committed.N, 2014);
        QCOMPARE(F_suii_zenkihi->Committed.Conditions.tenpo.id, storeA);
        QCOMPARE(cell(*F_suii_zenkihi, 4, 11), QString("100"));
        QCOMPARE(cell(*F_suii_zenkihi, 4, 3), QString("20"));
        QCOMPARE(F_suii_zenkihi_sql->E_S_Y->value(), 2014);
        // From the totals row: the whole selection.
        w->SelectCell(data(*w).recordCount() - 1, "KONKI");
        w->A_SUII_ZENKIHI->trigger();
        QVERIFY(!F_suii_zenkihi->Committed.Conditions.tenpo.on);
        QCOMPARE(cell(*F_suii_zenkihi, 4, 11), QString("180"));
        // Closing month 3: May 2014 lies in fiscal year 2015.
        dm->c().exec("UPDATE T_KAISYA SET KESSANTSUKI = 3");
        dm->lookup->Master_Open();
        TDrillContext may;
        may.end = QDate(2014, 5, 31);
        TF_suii_zenkihi::DrillIn(w.get(), may);
        QCOMPARE(F_suii_zenkihi->Committed.N, 2015);
        TReportWindow::RegisterDrillTarget("SUII_ZENKIHI", {});
        w.reset();   // the target goes with the window that opened it
        QVERIFY(!F_suii_zenkihi);
        QVERIFY(!F_suii_zenkihi_sql);
    }

    // The dialog: one month, the reference day's calendar month by default,
    // Up and Down moving the focus in the minor category and product dialogs.
    void dialog()
    {
        DM_p->SAMPLE_DATA_FLG = true;
        TF_hikaku_group_m_sql d(nullptr);
        QCOMPARE(d.E_S_Y->value(), 2014);
        QCOMPARE(d.E_S_M->value(), 11);
        QVERIFY(!d.E_E_Y->isVisibleTo(&d));
        QVERIFY(d.RB_URIAGE && d.HasRow(CondRow::Tenpo) && d.HasRow(CondRow::Class) && !d.HasRow(CondRow::Group));
        d.E_S_M->setValue(2);
        d.A_COMMITExecute();
        QVERIFY(d.COMMIT_FLG);
        QCOMPARE(d.Committed().start, QDate(2014, 2, 1));
        QCOMPARE(d.Committed().end, QDate(2014, 2, 28));
        QCOMPARE(d.Y1, 2014);
        QCOMPARE(d.M1, 2);
        // The fiscal-year dialog: the fiscal year that holds the reference day, no value kind.
        TF_suii_zenkihi_sql f(nullptr);
        QCOMPARE(f.E_S_Y->value(), 2014);
        QVERIFY(!f.RB_URIAGE);
        f.A_COMMITExecute();
        QVERIFY(f.COMMIT_FLG);
        QCOMPARE(f.Committed().start, QDate(2014, 1, 1));
        QCOMPARE(f.Committed().end, QDate(2014, 12, 31));
        QCOMPARE(f.Y2, 2014);
    }
};

QTEST_MAIN(TestHikaku)
#include "tst_hikaku.moc"
