#include <QtTest>

#include "DataModules.h"
#include "TestSupport.h"
#include "analyses/Fabc_syohin.h"
#include "analyses/Fabc_syohin_sql.h"
#include "analyses/Favg_yobi.h"
#include "analyses/Favg_yobi_sql.h"
#include "core/ChartText.h"
#include "core/DMp.h"
#include "core/Exporter.h"
#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "data/Money.h"
#include "platform/Clock.h"
#include "records/Furiage.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <cmath>

// The ABC analysis and the weekday averages on small fixtures of their own.
class TestAnalyses : public QObject {
    Q_OBJECT

    std::unique_ptr<ReportFixture> fx;
    DataModules *dm = nullptr;
    ScriptedPrompter *prompts = nullptr;

    void rec(const QDate &d, const QString &syohin, double su, double uriage, const QString &tenpo = {},
             const QString &yobi = {})
    {
        const QVariant nullText{QMetaType(QMetaType::QString)};
        static const char *const names[] = {"日", "月", "火", "水", "木", "金", "土"};
        dm->c().exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, YOBI, TENPO_ID, SYOHIN_ID, SU, TANKA, URIAGE) "
                     "VALUES (?, ?, ?, ?, ?, ?, 0, ?)",
                     {dm->c().nextId("STR_GET_URIAGE_ID"), QDateTime(d, QTime(0, 0)),
                      yobi.isEmpty() ? QString::fromUtf8(names[d.dayOfWeek() % 7]) : yobi,
                      tenpo.isEmpty() ? nullText : QVariant(tenpo), syohin.isEmpty() ? nullText : QVariant(syohin), su,
                      uriage});
    }

    static TConditions period(const QDate &s, const QDate &e)
    {
        TConditions c;
        c.start = s;
        c.end = e;
        return c;
    }

    std::unique_ptr<TF_abc_syohin> abc(const TConditions &c, bool zero = false)
    {
        auto w = std::make_unique<TF_abc_syohin>(nullptr);
        w->ConditionEditor = [c, zero](TChartReportWindow &t) {
            t.Committed = c;
            t.HasCommitted = true;
            static_cast<TF_abc_syohin &>(t).CommittedZero = zero;
            return true;
        };
        w->resize(1000, 600);
        w->A_SQLExecute();
        return w;
    }
    std::unique_ptr<TF_avg_yobi> avg(const TConditions &c)
    {
        auto w = std::make_unique<TF_avg_yobi>(nullptr);
        w->ConditionEditor = [c](TChartReportWindow &t) {
            t.Committed = c;
            t.HasCommitted = true;
            return true;
        };
        w->A_SQLExecute();
        return w;
    }
    // A month of a shop's 221 products, the biggest (its amount returned)
    // far above the rest.
    double monthOf221Products()
    {
        const QString cls = dm->klass("1"), grp = dm->group("11", cls);
        const double biggest = 2325832;
        for (int i = 0; i < 221; ++i)
            rec({2014, 11, 1 + i % 30}, dm->syohin(QString::number(1000 + i), cls, grp), 1,
                i == 0 ? biggest : std::round(1060000 / std::pow(i, 1.2)));
        return biggest;
    }
    // The shown rows of a field, as text ("" for NULL).
    static QStringList column(Dataset &ds, const char *field)
    {
        QStringList l;
        const int f = ds.fieldIndex(QLatin1String(field));
        for (int i = 0; i < ds.recordCount(); ++i) {
            const QVariant v = ds.valueAt(i, f);
            l << (isNullValue(v) ? QString() : v.toString());
        }
        return l;
    }

private slots:
    void init()
    {
        fx = std::make_unique<ReportFixture>();
        dm = &fx->dm;
        prompts = &fx->prompts;
    }
    void cleanup()
    {
        prompts = nullptr;
        dm = nullptr;
        fx.reset();
    }

    // ---- ABC analysis -------------------------------------------------------------------

    // The ranks at the boundaries: the cumulative share includes the product.
    void ranksAtTheBoundaries_data()
    {
        QTest::addColumn<QList<double>>("amounts");
        QTest::addColumn<QStringList>("cumulative");   // shown order, highest amount first
        QTest::addColumn<QStringList>("ranks");
        QTest::newRow("70 and 90 exactly") << QList<double>{10, 70, 20} << QStringList{"70", "90", "100"}
                                           << QStringList{"A", "B", "C"};
        QTest::newRow("just above 70 and 90") << QList<double>{99999, 700001, 200000}
                                              << QStringList{"70.0001", "90.0001", "100"} << QStringList{"B", "C", "C"};
        QTest::newRow("one product") << QList<double>{5} << QStringList{"100"} << QStringList{"C"};
        QTest::newRow("thirds") << QList<double>{1, 2} << QStringList{"66.6667", "100"} << QStringList{"A", "C"};
        // 1 of 400,000 is 0.00025 %: to even 0.0002 (half away from zero would give 0.0003 and a sum of 100.0001).
        QTest::newRow("shares rounded half to even") << QList<double>{1, 399999} << QStringList{"99.9998", "100"}
                                                     << QStringList{"C", "C"};
    }
    void ranksAtTheBoundaries()
    {
        QFETCH(QList<double>, amounts);
        QFETCH(QStringList, cumulative);
        QFETCH(QStringList, ranks);
        const QString cls = dm->klass("1"), grp = dm->group("11", cls);
        for (int i = 0; i < amounts.size(); ++i) {
            const QString p = dm->syohin(QString::number(100 + i), cls, grp);
            rec({2014, 11, 1}, p, 1, amounts[i]);
        }
        auto w = abc(period({2014, 11, 1}, {2014, 11, 30}));
        Dataset *ds = w->Data();
        QVERIFY(ds);
        QStringList cum = column(*ds, "KOSEIHI_RUIKEI"), rk = column(*ds, "RANK");
        QCOMPARE(cum.takeLast(), QString());   // the totals row
        rk.removeLast();
        for (QString &c : cum) c = Money::fromDouble(c.toDouble()).toString();
        QCOMPARE(cum, cumulative);
        QCOMPARE(rk, ranks);
        QCOMPARE(TF_abc_syohin::RankOf(Money::fromString("70")), QString("A"));
        QCOMPARE(TF_abc_syohin::RankOf(Money::fromString("70.0001")), QString("B"));
        QCOMPARE(TF_abc_syohin::RankOf(Money::fromString("90")), QString("B"));
        QCOMPARE(TF_abc_syohin::RankOf(Money::fromString("90.0001")), QString("C"));
    }

    // Ties, products without revenue, zero sums, discontinued products, the
    // totals row, the chart's bars with and without CB_ZERO and a click on a
    // bar selecting its product's row.
    void productsTiesAndTheChart()
    {
        const QString c1 = dm->klass("1"), c2 = dm->klass("2");
        const QString g1 = dm->group("11", c1), g2 = dm->group("21", c2);
        const QString low = dm->syohin("A1", c1, g1), high = dm->syohin("B1", c2, g2);   // equal amounts
        const QString big = dm->syohin("C1", c1, g1);
        const QString none = dm->syohin("D1", c1, g1);                          // no revenue
        const QString zero = dm->syohin("E1", c1, g1);                          // sums to 0
        const QString endedSold = dm->syohin("F1", c1, g1, {}, "終了");        // discontinued, sold
        const QString endedNone = dm->syohin("G1", c1, g1, {}, "終了");        // discontinued, no revenue
        rec({2014, 11, 1}, low, 2.5, 100);
        rec({2014, 11, 2}, high, 3.5, 100);
        rec({2014, 11, 3}, big, 0.5, 700);
        rec({2014, 11, 3}, zero, 0.5, 50);
        rec({2014, 11, 4}, zero, 0.5, -50);
        rec({2014, 11, 5}, endedSold, 1, 100);
        rec({2014, 12, 5}, endedNone, 9, 999);   // outside the period

        for (bool cbZero : {false, true}) {
            auto w = abc(period({2014, 11, 1}, {2014, 11, 30}), cbZero);
            Dataset *ds = w->Data();
            // Highest amount first; of the equal ones the higher major category
            // first; then the zero shares; the ended product without revenue hidden.
            QCOMPARE(column(*ds, "SYOHIN_CD"), (QStringList{"C1", "B1", "F1", "A1", "D1", "E1", ""}));
            QCOMPARE(column(*ds, "RANK"), (QStringList{"A", "B", "B", "C", "C", "C", ""}));
            QCOMPARE(column(*ds, "SORT_ID"), (QStringList{"0", "0", "0", "0", "1", "1", "1"}));
            QCOMPARE(column(*ds, "URIAGE").mid(4), (QStringList{"", "0", "1000"}));
            // The totals row adds quantities with their decimals: 2.5 + 3.5 + 0.5 + 0.5 + 0.5 + 1.
            QCOMPARE(column(*ds, "SU").last(), QString("8.5"));
            QCOMPARE(column(*ds, "SYOHIN_NAME").last(), QString("合　　　　計"));
            QCOMPARE(column(*ds, "KOSEIHI").at(4), QString("0"));

            // Bars: the product without revenue only with CB_ZERO; the zero sum always.
            QList<int> expected{0, 1, 2, 3};
            if (cbZero) expected << 4;
            expected << 5;
            QCOMPARE(w->BarRows(), expected);
            QCOMPARE(w->S_URIAGE->barSets().size(), 3);
            QCOMPARE(w->S_URIAGE->barSets()[0]->at(0), 700.0);   // "C1" ranks A: its bar is green
            QCOMPARE(w->S_URIAGE->barSets()[1]->at(0), 0.0);
            QCOMPARE(w->S_URIAGE->barSets()[1]->at(1), 100.0);   // "B1" ranks B
            QCOMPARE(w->S_RUIKEI->count(), expected.size());
            // A click on the last bar selects the zero-sum product, whichever bars precede it.
            w->S_URIAGEClick(expected.size() - 1);
            QCOMPARE(w->CurrentRow(), 5);
            w->S_URIAGEClick(1);
            QCOMPARE(w->CurrentRow(), 1);
        }

        // The total is zero: no shares or ranks, discontinued products all hidden.
        auto w = abc(period({2015, 1, 1}, {2015, 1, 31}));
        QCOMPARE(column(*w->Data(), "RANK"), (QStringList{"", "", "", "", "", ""}));
        QVERIFY(!column(*w->Data(), "SYOHIN_CD").contains("F1"));

        // The period off: every record counts, and the line has no date part.
        TConditions all;
        all.periodOn = false;
        w = abc(all);
        QCOMPARE(column(*w->Data(), "URIAGE").last(), QString("1999"));
        QVERIFY(!w->L_JOKEN->text().contains("日付"));
    }

    // The Pareto chart's legend names the colour of each rank and the line
    // of the cumulative share; the bars are drawn in their rank's colour, and
    // any rank's entry hides and shows the bars.
    void paretoLegendNamesTheRanks()
    {
        const QString cls = dm->klass("1"), grp = dm->group("11", cls);
        const QList<double> amounts{70, 20, 10};   // ranks A, B, C
        for (int i = 0; i < amounts.size(); ++i) rec({2014, 11, 1}, dm->syohin(QString::number(100 + i), cls, grp), 1, amounts[i]);
        auto w = abc(period({2014, 11, 1}, {2014, 11, 30}));
        QCOMPARE(column(*w->Data(), "RANK"), (QStringList{"A", "B", "C", ""}));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        QList<QLegendMarker *> shown;
        for (QLegendMarker *m : w->Chart()->legend()->markers())
            if (m->isVisible()) shown << m;
        QStringList labels;
        QList<QColor> colours;
        for (QLegendMarker *m : std::as_const(shown)) {
            labels << m->label();
            colours << m->brush().color();
        }
        QCOMPARE(labels, (QStringList{"Aランク", "Bランク", "Cランク", "累計"}));
        QCOMPARE(colours, (QList<QColor>{QColor(0, 128, 0), QColor(255, 255, 0), QColor(255, 0, 0), QColor(0, 0, 160)}));
        // Each bar stands in the set of its rank's entry.
        const QList<QBarSet *> sets = w->S_URIAGE->barSets();
        QCOMPARE(sets.size(), 3);
        for (int bar = 0; bar < 3; ++bar)
            for (int set = 0; set < 3; ++set) QCOMPARE(sets[set]->at(bar), set == bar ? amounts[bar] : 0.0);
        for (int set = 0; set < 3; ++set) QCOMPARE(sets[set]->color(), colours[set]);

        emit shown[1]->clicked();
        QVERIFY(!w->S_URIAGE->isVisible() && w->S_RUIKEI->isVisible());
        emit shown[2]->clicked();
        QVERIFY(w->S_URIAGE->isVisible());
    }

    // A month of a shop's 221 products, the biggest far above the rest: in
    // a picture of any size the size dialog allows, the biggest bar stands
    // to its full height in its rank's colour (no outline eats a bar too
    // narrow to keep its fill), and the amounts' axis keeps its line beside
    // it. The cumulative line is off, so that what stands in the bar's
    // column is the bar.
    void paretoBarsShowTheirHeightAtEverySize()
    {
        const double biggest = monthOf221Products();
        auto w = abc(period({2014, 11, 1}, {2014, 11, 30}));
        QCOMPARE(w->BarRows().size(), 221);
        w->ToggleSeries(w->S_RUIKEI);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));

        QChart *chart = w->Chart();
        QPointF bottom, top;
        QRectF plot;
        double pitch = 0;
        new PictureWatch(chart, [&] {
            plot = chart->plotArea();
            bottom = chart->mapToPosition(QPointF(0, 0), w->S_URIAGE);
            top = chart->mapToPosition(QPointF(0, biggest), w->S_URIAGE);
            pitch = chart->mapToPosition(QPointF(1, 0), w->S_URIAGE).x() - bottom.x();
        });
        QTemporaryDir dir;
        for (const QSize cm : {QSize(15, 10), QSize(20, 10), QSize(5, 4), QSize(10, 8), QSize(30, 20), QSize(99, 5), QSize(5, 40), QSize(100, 100)}) {
            const QString size = QString("%1 x %2 cm: ").arg(cm.width()).arg(cm.height());
            const QString path = dir.filePath("pareto.png");
            QVERIFY(!Exporter::writeChartPng(chart, path, cm.width(), cm.height()));
            const QImage img = QImage(path).convertToFormat(QImage::Format_RGB32);
            QVERIFY2(plot.height() > 8, qPrintable(size));
            // The rank A green, in the bar's column or beside it (the bar is
            // narrower than a pixel in the smallest pictures).
            auto green = [&](int y) {
                for (int x = int(std::floor(bottom.x())) - 1; x <= int(std::floor(bottom.x())) + 1; ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (c.green() > c.red() + 60 && c.green() > c.blue() + 60) return true;
                }
                return false;
            };
            int missing = 0;
            for (int y = int(std::ceil(top.y())) + 1; y <= int(std::floor(bottom.y())) - 1; ++y) missing += !green(y);
            QVERIFY2(missing == 0, qPrintable(size + QString("%1 of %2 pixels of the bar not drawn").arg(missing).arg(bottom.y() - top.y(), 0, 'f', 0)));
            // Nothing green above it: the bar is as high as its amount.
            QVERIFY2(!green(int(std::floor(top.y())) - 3), qPrintable(size));
            // The axis line (grey) at the plot's left edge, from the bar's top
            // down to 0: neither rubbed out nor covered by the bar.
            const int axisX = int(std::floor(plot.left()));
            int rubbedOut = 0;
            for (int y = int(std::ceil(top.y())) + 1; y <= int(std::floor(bottom.y())) - 1; ++y) {
                bool line = false;
                for (int x = axisX - 1; x <= axisX + 1; ++x) {
                    const QColor c = img.pixelColor(x, y);
                    line |= qGray(c.rgb()) < 245 && qAbs(c.red() - c.green()) < 16 && qAbs(c.green() - c.blue()) < 16;
                }
                rubbedOut += !line;
            }
            QVERIFY2(rubbedOut == 0, qPrintable(size + QString("%1 pixels of the axis line missing").arg(rubbedOut)));
            // Where the bars stand a few pixels apart, every bar above zero
            // shows at least a pixel just above the axis (its colour or its
            // black outline), however small beside the biggest.
            if (pitch >= 3) {
                int vanished = 0;
                for (int i = 0; i < 221; ++i) {
                    const int x = int(std::floor(bottom.x() + i * pitch));
                    bool drawn = false;
                    for (int y = int(std::floor(bottom.y())) - 2; y < int(std::floor(bottom.y())); ++y) {
                        const QColor c = img.pixelColor(x, y);
                        drawn |= std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 100
                                 || qGray(c.rgb()) < 60;
                    }
                    vanished += !drawn;
                }
                QVERIFY2(vanished == 0, qPrintable(size + QString("%1 of 221 bars not drawn").arg(vanished)));
            }
        }
    }

    // The Pareto of that month with its cumulative line, in pictures of the
    // sizes the size dialog allows: each value axis drawn reads its lowest
    // and highest numbers, both in one size; one without room goes with its
    // series, the cumulative line first; the amounts' axis ends close above
    // the biggest bar; the legend stays where the picture has room for it.
    void paretoAxesReadAtEverySize_data()
    {
        QTest::addColumn<QSize>("cm");
        QTest::addColumn<bool>("legend");   // expected in the picture
        QTest::newRow("5 x 4 cm") << QSize(5, 4) << false;
        QTest::newRow("5 x 40 cm") << QSize(5, 40) << true;
        QTest::newRow("10 x 8 cm") << QSize(10, 8) << true;
        QTest::newRow("15 x 10 cm") << QSize(15, 10) << true;
        QTest::newRow("99 x 5 cm") << QSize(99, 5) << true;
        QTest::newRow("1 x 1 cm") << QSize(1, 1) << false;
    }
    void paretoAxesReadAtEverySize()
    {
        QFETCH(QSize, cm);
        QFETCH(bool, legend);
        const double biggest = monthOf221Products();
        auto w = abc(period({2014, 11, 1}, {2014, 11, 30}));
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QChart *chart = w->Chart();
        ValueAxesWatch axes(chart);
        bool legendShown = false, barsShown = false;
        double top = 0;
        new PictureWatch(chart, [&] {
            legendShown = chart->legend()->isVisible();
            barsShown = w->S_URIAGE->isVisible();
            top = w->AxisLeft->max();
        });
        QTemporaryDir dir;
        const QString svg = dir.filePath("pareto.svg");
        QVERIFY(!Exporter::writeChartSvg(chart, svg, cm.width(), cm.height()));
        const QString faults = axes.Faults(svg);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        if (legend) QVERIFY(legendShown);
        if (cm.width() >= 5) {
            // The bars and their axis stay, the biggest bar filling most of the plot.
            QVERIFY(barsShown);
            QVERIFY2(top > biggest && biggest / top >= 0.74, qPrintable(QString::number(top)));
        }
        // Back on screen as it was.
        QVERIFY(w->S_URIAGE->isVisible() && w->S_RUIKEI->isVisible() && chart->legend()->isVisible());
        QVERIFY(w->AxisLeft->isVisible() && w->AxisRight->isVisible());
    }

    // The drill into the revenue list: the product's records over the run's
    // period and store, not its present categories; nothing from the totals row.
    void drillIntoTheRevenueList()
    {
        const QString c1 = dm->klass("1");
        const QString g1 = dm->group("11", c1);
        const QString p = dm->syohin("A1", c1, g1), q = dm->syohin("B1", c1, g1);
        const QString store = dm->tenpo("01");
        rec({2014, 11, 1}, p, 1, 100, store);
        rec({2014, 11, 2}, p, 1, 40, store);
        rec({2014, 11, 2}, p, 1, 7);            // no store
        rec({2014, 10, 2}, p, 1, 1000, store);  // outside the period
        rec({2014, 11, 3}, q, 1, 30, store);
        TConditions c = period({2014, 11, 1}, {2014, 11, 30});
        c.tenpo.on = true;
        c.tenpo.code = "01";
        c.tenpo.id = store;
        c.klass.on = true;
        c.klass.code = "1";
        c.klass.id = c1;
        auto w = abc(c);
        QCOMPARE(column(*w->Data(), "URIAGE"), (QStringList{"140", "30", "170"}));
        TReportWindow::RegisterDrillTarget("URIAGE", [](QWidget *source, const TDrillContext &d) { TF_uriage::DrillDown(source, d); });
        w->SelectCell(2, "URIAGE");
        w->A_URIAGE->trigger();
        QVERIFY(!F_uriage);
        w->S_URIAGEDblClick(0);
        TReportWindow::RegisterDrillTarget("URIAGE", {});
        QVERIFY(F_uriage);
        QCOMPARE(F_uriage->DBE_SUM_URIAGE->text().remove(','), QString("140"));
        w.reset();
        QVERIFY(!F_uriage);
    }

    // ---- weekday averages ----------------------------------------------------------------

    void calendarDaysOfEachWeekday_data()
    {
        QTest::addColumn<QDate>("start");
        QTest::addColumn<QDate>("end");
        QTest::addColumn<QList<int>>("counts");   // Sunday first
        QTest::newRow("one day, a Wednesday") << QDate(2024, 3, 6) << QDate(2024, 3, 6) << QList<int>{0, 0, 0, 1, 0, 0, 0};
        QTest::newRow("four weeks") << QDate(2024, 3, 5) << QDate(2024, 4, 1) << QList<int>{4, 4, 4, 4, 4, 4, 4};
        QTest::newRow("Friday to Sunday week after") << QDate(2024, 3, 1) << QDate(2024, 3, 10)
                                                     << QList<int>{2, 1, 1, 1, 1, 2, 2};
        QTest::newRow("Sunday to Saturday") << QDate(2024, 3, 3) << QDate(2024, 3, 16) << QList<int>{2, 2, 2, 2, 2, 2, 2};
        QTest::newRow("Saturday to Monday") << QDate(2024, 3, 2) << QDate(2024, 3, 11) << QList<int>{2, 2, 1, 1, 1, 1, 2};
        QTest::newRow("a year") << QDate(2014, 1, 1) << QDate(2014, 12, 31) << QList<int>{52, 52, 52, 53, 52, 52, 52};
        QTest::newRow("start after end") << QDate(2024, 3, 2) << QDate(2024, 3, 1) << QList<int>{0, 0, 0, 0, 0, 0, 0};
    }
    void calendarDaysOfEachWeekday()
    {
        QFETCH(QDate, start);
        QFETCH(QDate, end);
        QFETCH(QList<int>, counts);
        const std::array<int, 7> n = TF_avg_yobi::DayCounts(start, end);
        QCOMPARE(QList<int>(n.begin(), n.end()), counts);
        // Against a day-by-day count.
        std::array<int, 7> walk{};
        for (QDate d = start; d <= end; d = d.addDays(1)) ++walk[size_t(d.dayOfWeek() % 7)];
        QCOMPARE(QList<int>(walk.begin(), walk.end()), counts);
    }

    // The averages per calendar day: days without revenue count, a weekday
    // without any record averages 0, a foreign weekday name is listed first.
    void averagesOnASmallFixture()
    {
        const QString p = dm->syohin("A1", {}, {});
        const QString store = dm->tenpo("01");
        // 2024/03/03 to 2024/03/23: three of each weekday.
        rec({2024, 3, 3}, p, 1, 4, store);    // Sundays: 10 over 3 days
        rec({2024, 3, 10}, p, 2, 6, store);
        rec({2024, 3, 4}, p, 1.5, 100, store);  // Mondays
        rec({2024, 3, 9}, p, 1, 300, store);  // Saturday
        rec({2024, 3, 16}, p, 1, 300);        // Saturday, no store
        rec({2024, 3, 5}, p, 1, 1, store, "X");
        rec({2024, 3, 24}, p, 1, 1000, store);   // outside
        auto w = avg(period({2024, 3, 3}, {2024, 3, 23}));
        Dataset *ds = w->Data();
        QVERIFY(ds);
        QCOMPARE(column(*ds, "YOBI"), (QStringList{"X", "日", "月", "火", "水", "木", "金", "土"}));
        QCOMPARE(column(*ds, "NISSU"), (QStringList{"", "3", "3", "3", "3", "3", "3", "3"}));
        QCOMPARE(column(*ds, "SORT_ID"), (QStringList{"", "1", "2", "3", "4", "5", "6", "7"}));
        QCOMPARE(column(*ds, "AVG_URIAGE"), (QStringList{"", "3.3333", "33.3333", "0", "0", "0", "0", "200"}));
        QCOMPARE(column(*ds, "AVG_SU"), (QStringList{"", "1", "0.5", "0", "0", "0", "0", "0.6667"}));
        QCOMPARE(column(*ds, "URIAGE").at(3), QString());
        QVERIFY(w->L_JOKEN->text().startsWith("集計期間： 2024/03/03～2024/03/23"));
        // Every weekday has a bar; the quantity line waits for its legend entry.
        QCOMPARE(w->S_URIAGE->barSets()[0]->count(), 8);
        QCOMPARE(w->S_URIAGE->barSets()[0]->at(7), 200.0);
        QVERIFY(!w->S_SU->isVisible());
        // Its picture names the weekdays in the font the chart is drawn in.
        QTemporaryDir dir;
        QVERIFY(!Exporter::writeChartSvg(w->Chart(), dir.filePath("avg.svg"), 20, 10));
        QStringList drawn;
        for (const SvgText &t : SvgTexts(dir.filePath("avg.svg"))) {
            QCOMPARE(t.family, ChartText::FontFamily());
            drawn << t.text;
        }
        for (const char *day : {"日", "月", "土"}) QVERIFY2(drawn.contains(QString::fromUtf8(day)), qPrintable(drawn.join('|')));
        // The quantities' axis goes with the line: no scale of its own while hidden.
        QVERIFY(w->AxisLeft->isVisible());
        QVERIFY(!w->AxisRight->isVisible());
        QVERIFY(w->AxisLeft->isGridLineVisible());
        w->ToggleSeries(w->S_SU);
        QVERIFY(w->S_SU->isVisible());
        QVERIFY(w->AxisRight->isVisible());
        w->ToggleSeries(w->S_URIAGE);
        QVERIFY(!w->AxisLeft->isVisible());
        QVERIFY(w->AxisRight->isVisible() && w->AxisRight->isGridLineVisible());

        // The store condition.
        TConditions c = period({2024, 3, 3}, {2024, 3, 23});
        c.tenpo.on = true;
        c.tenpo.code = "01";
        c.tenpo.id = store;
        w = avg(c);
        QCOMPARE(column(*w->Data(), "AVG_URIAGE").last(), QString("100"));

        // An unreadable period is the period error; the shown result stays.
        TReportResult *before = w->Result();
        w->ConditionEditor = [](TChartReportWindow &t) {
            t.Committed.end = QDate();
            return true;
        };
        w->A_SQLExecute();
        QCOMPARE(prompts->texts(), QStringList{"集計する期間が不正です。"});
        QCOMPARE(w->Result(), before);
    }

    // The dialogs: the weekday dialog offers no day presets; the ABC dialog's
    // chart option is taken with the commit only.
    void dialogs()
    {
        TF_avg_yobi_sql d(nullptr);
        QStringList items;
        for (int i = 0; i < d.CB1->count(); ++i) items << d.CB1->itemText(i);
        QCOMPARE(items, (QStringList{"指定", "過去7日間", "過去14日間", "過去30日間", "今月度", "前月度", "今期", "前期"}));
        QCOMPARE(d.CB1->currentText(), QString("今月度"));
        QVERIFY(!d.CheckBox1);
        QCOMPARE(d.Current().preset, PeriodPreset::ThisMonth);

        TF_abc_syohin_sql a(nullptr);
        QVERIFY(a.CheckBox1 && a.CheckBox1->isChecked());
        QVERIFY(!a.HasRow(CondRow::Syohin));
        QCOMPARE(a.CB1->count(), 10);
        a.CB_ZERO->setChecked(true);
        QVERIFY(!a.CommittedZero());
        // With the period off, unreadable dates are accepted.
        a.CheckBox1->setChecked(false);
        a.E_S_DATE->setText("xx");
        a.A_COMMITExecute();
        QVERIFY(a.COMMIT_FLG);
        QVERIFY(a.CommittedZero());
        QVERIFY(!a.Committed().periodOn);
        QVERIFY(prompts->texts().isEmpty());
    }

    // The presets by the closing month; a closing month outside 1 to 12 is
    // the period error and leaves the dates as they were.
    void presets_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("preset");
        QTest::addColumn<QString>("dates");   // "" : refused
        QTest::newRow("this term, K 3, May") << 3 << QDate(2024, 5, 10) << "今期" << "2024/04/01～2025/03/31";
        QTest::newRow("last term, K 3, May") << 3 << QDate(2024, 5, 10) << "前期" << "2023/04/01～2024/03/31";
        QTest::newRow("this term, K 3, March") << 3 << QDate(2024, 3, 10) << "今期" << "2023/04/01～2024/03/31";
        QTest::newRow("past 30 days") << 12 << QDate(2024, 3, 31) << "過去30日間" << "2024/03/01～2024/03/30";
        QTest::newRow("closing month 0") << 0 << QDate(2024, 5, 10) << "今期" << "";
        QTest::newRow("closing month 13") << 13 << QDate(2024, 5, 10) << "前期" << "";
    }
    void presets()
    {
        QFETCH(int, k);
        QFETCH(QDate, today);
        QFETCH(QString, preset);
        QFETCH(QString, dates);
        dm->c().exec("UPDATE T_KAISYA SET KESSANTSUKI = ?, SHIMEBI = '末日'", {k});
        dm->lookup->RefreshKaisya();
        Clock::setToday(today);
        TF_avg_yobi_sql d(nullptr);
        const QString before = d.E_S_DATE->text() + "～" + d.E_E_DATE->text();
        d.CB1->setCurrentText(preset);
        d.CB1Change();
        Clock::setToday(QDate());
        QCOMPARE(d.E_S_DATE->text() + "～" + d.E_E_DATE->text(), dates.isEmpty() ? before : dates);
        QCOMPARE(prompts->texts(), dates.isEmpty() ? QStringList{"集計する期間が不正です。"} : QStringList{});
    }
};

QTEST_MAIN(TestAnalyses)
#include "tst_analyses.moc"
