#include <QtTest>

#include "comparisons/TrendChart.h"
#include "core/Exporter.h"

#include <QBarLegendMarker>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QValueAxis>

// The one chart of amounts and quantities on two axes.
class TestTrendChart : public QObject {
    Q_OBJECT

    static QLegendMarker *marker(TTrendChart &c, const QString &title)
    {
        for (QLegendMarker *m : c.chart()->legend()->markers())
            if (m->label().endsWith(title)) return m;
        return nullptr;
    }

private slots:
    // Five bars and five lines as the comparison of fiscal years uses them:
    // bars shown and lines hidden at start, switched from the legend, the
    // right axis's grid lines only while the two kinds are not shown together.
    void seriesAndLegend()
    {
        TTrendChart c;
        c.resize(600, 400);
        c.show();
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(c.AddBarSeries(QString("売上%1").arg(i), QColor(0xC08000 + i)), i);
        }
        for (int i = 0; i < 5; ++i) c.AddLineSeries(QString("数量%1").arg(i), QColor(0xA00000 + i));
        for (int i = 0; i < 10; ++i) QCOMPARE(c.IsSeriesShown(i), i < 5);
        QVERIFY(c.RightGridShown());

        QLegendMarker *m = marker(c, "数量2");
        QVERIFY(m);
        // A hidden series keeps its legend entry, with its box unticked.
        QCOMPARE(m->label(), QString("☐ 数量2"));
        emit m->clicked();
        QVERIFY(c.IsSeriesShown(7));
        QCOMPARE(marker(c, "数量2")->label(), QString("☑ 数量2"));
        QVERIFY(!c.RightGridShown());   // amounts and quantities together

        // Every bar off: quantities alone get their grid lines again.
        for (int i = 0; i < 5; ++i) {
            QLegendMarker *b = marker(c, QString("売上%1").arg(i));
            QVERIFY(b);
            emit b->clicked();
        }
        for (int i = 0; i < 5; ++i) QVERIFY(!c.IsSeriesShown(i));
        QVERIFY(c.RightGridShown());
        QCOMPARE(marker(c, "売上0")->label(), QString("☐ 売上0"));
    }

    // A missing value is drawn as 0; the axes start at 0 and hold the values.
    void valuesAndAxes()
    {
        TTrendChart c;
        const int bar = c.AddBarSeries("売上", Qt::green);
        const int line = c.AddLineSeries("数量", Qt::blue);
        c.SetCategories({"2014/10", "2014/11", "2014/12"});
        c.SetValues(bar, {QVariant(1200.0), QVariant(), QVariant(QMetaType(QMetaType::Double))});
        c.SetValues(line, {QVariant(2.5), QVariant(7.0), QVariant()});
        QCOMPARE(c.DrawnValue(bar, 0), 1200.0);
        QCOMPARE(c.DrawnValue(bar, 1), 0.0);
        QCOMPARE(c.DrawnValue(bar, 2), 0.0);
        QCOMPARE(c.DrawnValue(line, 2), 0.0);
        QCOMPARE(c.LeftAxis()->min(), 0.0);
        QVERIFY(c.LeftAxis()->max() > 1200.0);
        c.SetSeriesShown(line, true);
        QCOMPARE(c.RightAxis()->min(), 0.0);
        QVERIFY(c.RightAxis()->max() >= 7.0);
        QCOMPARE(c.Categories(), (QStringList{"2014/10", "2014/11", "2014/12"}));
        c.Clear();
        QCOMPARE(c.CategoryCount(), 0);
    }

    // Each bar stands for a row of the grid; a click reports that row.
    void pointToRow()
    {
        TTrendChart c;
        c.AddBarSeries("売上", Qt::green);
        c.SetCategories({"a", "b", "c"}, {4, 6, 8});
        QSignalSpy click(&c, &TTrendChart::PointClicked), dbl(&c, &TTrendChart::PointDoubleClicked);
        c.ClickPoint(1);
        c.ClickPoint(2, true);
        c.ClickPoint(3);   // no such bar
        QCOMPARE(click.size(), 1);
        QCOMPARE(click.at(0).at(0).toInt(), 6);
        QCOMPARE(dbl.size(), 1);
        QCOMPARE(dbl.at(0).at(0).toInt(), 8);
        QCOMPARE(c.RowOfPoint(-1), -1);
        // Without a map the position is the row.
        c.SetCategories({"x", "y"});
        QCOMPARE(c.RowOfPoint(1), 1);
    }

    // The picture is a real PNG of the chart.
    void picture()
    {
        TTrendChart c;
        c.AddBarSeries("売上", Qt::green);
        c.SetCategories({"2014"});
        c.SetValues(0, {100.0});
        QTemporaryDir dir;
        const QString path = dir.filePath("chart.png");
        QVERIFY(Exporter::writeChartPng(c.chart(), path, 10, 8));
        QImage img(path);
        QVERIFY(!img.isNull());
        QVERIFY(img.width() > 100);
    }
};

QTEST_MAIN(TestTrendChart)
#include "tst_trendchart.moc"
