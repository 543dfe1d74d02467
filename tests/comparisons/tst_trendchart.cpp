#include <QtTest>

#include "TestSupport.h"
#include "comparisons/TrendChart.h"
#include "core/ChartAxes.h"
#include "core/ChartText.h"
#include "core/Exporter.h"

#include <QBarLegendMarker>
#include <QDate>
#include <QImage>
#include <QLegend>
#include <QLegendMarker>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QXYSeries>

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
        QVERIFY(!Exporter::writeChartPng(c.chart(), path, 10, 8));
        QImage img(path);
        QVERIFY(!img.isNull());
        QVERIFY(img.width() > 100);
    }

    // An axis goes with its series: the quantities' axis shows only while a
    // quantity line does, the amounts' only while a bar does.
    void axesFollowTheirSeries()
    {
        TTrendChart c;
        const int bar = c.AddBarSeries("売上", Qt::green);
        const int line = c.AddLineSeries("数量", Qt::blue);
        c.SetCategories({"2014", "2015"});
        c.SetValues(bar, {1000.0, 2000.0});
        c.SetValues(line, {3.0, 4.0});
        QVERIFY(c.LeftAxis()->isVisible());
        QVERIFY(!c.RightAxis()->isVisible());
        c.SetSeriesShown(line, true);
        QVERIFY(c.RightAxis()->isVisible());
        QVERIFY(!c.RightGridShown());
        c.SetSeriesShown(bar, false);
        QVERIFY(!c.LeftAxis()->isVisible());
        QVERIFY(c.RightAxis()->isVisible());
        QVERIFY(c.RightGridShown());
    }

    // The picture's legend has no check boxes and names only the series it
    // draws; the window's legend keeps its boxes.
    void pictureWithoutCheckBoxes()
    {
        TTrendChart c;
        c.resize(600, 400);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        const int bar = c.AddBarSeries("売上", Qt::green);
        const int line = c.AddLineSeries("数量", Qt::blue);
        c.SetCategories({"2014", "2015"});
        c.SetValues(bar, {1000.0, 2000.0});
        c.SetValues(line, {3.0, 4.0});
        QTemporaryDir dir;
        auto texts = [&](const QString &name) {
            const QString path = dir.filePath(name);
            [&] { QVERIFY(!Exporter::writeChartSvg(c.chart(), path, 20, 10)); }();
            QStringList out;
            for (const SvgText &t : SvgTexts(path)) {
                // In the font the chart is drawn in, whatever program draws it.
                [&] { QCOMPARE(t.family, ChartText::FontFamily()); }();
                out << t.text;
            }
            return out;
        };
        QStringList drawn = texts("bars.svg");
        QVERIFY2(drawn.contains("売上"), qPrintable(drawn.join('|')));
        // The hidden quantities: neither a legend entry nor an axis.
        QVERIFY2(!drawn.join('|').contains("数量"), qPrintable(drawn.join('|')));
        for (const QString &t : std::as_const(drawn)) QVERIFY2(!t.contains(u'☑') && !t.contains(u'☐'), qPrintable(t));
        // Back on screen with its boxes.
        QCOMPARE(marker(c, "売上")->label(), QString("☑ 売上"));
        QCOMPARE(marker(c, "数量")->label(), QString("☐ 数量"));
        QVERIFY(marker(c, "数量")->isVisible());

        c.SetSeriesShown(line, true);
        drawn = texts("both.svg");
        QVERIFY2(drawn.contains("数量"), qPrintable(drawn.join('|')));
        for (const QString &t : std::as_const(drawn)) QVERIFY2(!t.contains(u'☑') && !t.contains(u'☐'), qPrintable(t));
        QCOMPARE(marker(c, "数量")->label(), QString("☑ 数量"));
    }

    // A month of days in pictures down to the smallest: no text of the
    // picture is cut to "…" (dates, the axis' title, the legend); where the
    // picture cannot hold the dates turned, it names fewer of them, whole;
    // the legend names its series whole or is not drawn.
    void narrowPicturesCutNoText_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("dates");   // some dates are expected
        QTest::newRow("5 x 4 cm") << 5 << 4 << true;
        QTest::newRow("1 x 1 cm") << 1 << 1 << false;
        QTest::newRow("3 x 2 cm") << 3 << 2 << false;
        QTest::newRow("10 x 8 cm") << 10 << 8 << true;
        QTest::newRow("99 x 5 cm") << 99 << 5 << true;
        QTest::newRow("5 x 40 cm") << 5 << 40 << true;
    }
    void narrowPicturesCutNoText()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, dates);
        TTrendChart c;
        c.resize(900, 500);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        const int bar = c.AddBarSeries("今月の売上", QColor(255, 128, 0));
        QStringList days;
        QList<QVariant> amounts;
        for (int d = 1; d <= 30; ++d) {
            days << QDate(2014, 11, d).toString("yyyy/MM/dd");
            amounts << 320000.0 + 21000.0 * ((d * 7) % 31);
        }
        c.SetCategories(days);
        c.SetValues(bar, amounts);
        bool legendShown = false;
        new PictureWatch(c.chart(), [&] { legendShown = c.chart()->legend()->isVisible(); });
        QTemporaryDir dir;
        const QString path = dir.filePath("chart.svg");
        QVERIFY(!Exporter::writeChartSvg(c.chart(), path, width, height));
        // The texts that stand in the picture.
        const QSize px = Exporter::chartPixelSize(width, height);
        QStringList texts;
        for (const SvgText &t : SvgTexts(path))
            if (t.x >= 0 && t.x <= px.width() && t.y >= 0 && t.y <= px.height()) texts << t.text;
        const QString all = texts.join('|');
        int whole = 0;
        for (const QString &t : std::as_const(texts)) {
            QVERIFY2(!t.contains(QChar(0x2026)) && !t.contains("..."), qPrintable(all));
            if (t.contains('/')) {
                QVERIFY2(days.contains(t), qPrintable(all));
                ++whole;
            }
        }
        if (dates) QVERIFY2(whole >= 1, qPrintable(all));
        if (legendShown) QVERIFY2(texts.contains("今月の売上"), qPrintable(all));
    }

    // The numbers of the value axes stay whole at every size of the size
    // dialog; where there is no room they get smaller or go, never "25…".
    void wholeNumbersAtEverySize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("numbers");   // some numbers are expected
        QTest::newRow("1 x 1 cm") << 1 << 1 << false;
        QTest::newRow("4 x 3 cm") << 4 << 3 << false;
        QTest::newRow("10 x 7 cm") << 10 << 7 << true;
        QTest::newRow("20 x 10 cm") << 20 << 10 << true;
        QTest::newRow("100 x 5 cm") << 100 << 5 << true;
        QTest::newRow("100 x 100 cm") << 100 << 100 << true;
    }
    void wholeNumbersAtEverySize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, numbers);
        TTrendChart c;
        c.resize(900, 500);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        const int bar = c.AddBarSeries("今年の売上", Qt::green);
        const int bar2 = c.AddBarSeries("前年の売上", Qt::darkGreen);
        const int line = c.AddLineSeries("今年の数量", Qt::blue);
        QStringList months;
        // Month names without digits: what looks like a number is an amount or a quantity.
        for (const char *m : {"睦月", "如月", "弥生", "卯月", "皐月", "水無月", "文月", "葉月", "長月", "神無月", "霜月", "師走"})
            months << QString::fromUtf8(m);
        c.SetCategories(months);
        QList<QVariant> big, big2, few;
        for (int m = 1; m <= 12; ++m) big << 1850000.0 * m, big2 << 1700000.0 * m, few << 1234.0 * m;
        c.SetValues(bar, big);
        c.SetValues(bar2, big2);
        c.SetValues(line, few);
        c.SetSeriesShown(line, true);
        const QSizeF screen = c.chart()->size();
        QTemporaryDir dir;
        const QString path = dir.filePath("chart.svg");
        QVERIFY(!Exporter::writeChartSvg(c.chart(), path, width, height));
        static const QRegularExpression numberish("^-?[0-9][0-9,]*[.\\x{2026}]*$");
        static const QRegularExpression whole("^-?\\d{1,3}(,\\d{3})*$");
        int count = 0;
        for (const SvgText &t : SvgTexts(path)) {
            if (!numberish.match(t.text).hasMatch()) continue;
            QVERIFY2(whole.match(t.text).hasMatch(), qPrintable(t.text));
            ++count;
        }
        if (numbers) QVERIFY2(count >= 4, qPrintable(QString::number(count)));
        // The chart on screen is as it was.
        QCOMPARE(c.chart()->size(), screen);
    }

    // A month of days with the amounts and the quantities shown together,
    // in pictures of the sizes the size dialog allows: each value axis drawn
    // reads its lowest and highest numbers, both in one size; one without
    // room goes with its series; the quantities' points no wider than most
    // of a day's room; the legend stays where the picture has room for it.
    void bothAxesReadAtEverySize_data()
    {
        QTest::addColumn<QSize>("cm");
        QTest::addColumn<bool>("legend");   // expected in the picture
        QTest::newRow("5 x 4 cm") << QSize(5, 4) << false;
        QTest::newRow("5 x 40 cm") << QSize(5, 40) << true;
        QTest::newRow("10 x 8 cm") << QSize(10, 8) << true;
        QTest::newRow("20 x 10 cm") << QSize(20, 10) << true;
        QTest::newRow("99 x 5 cm") << QSize(99, 5) << true;
    }
    void bothAxesReadAtEverySize()
    {
        QFETCH(QSize, cm);
        QFETCH(bool, legend);
        TTrendChart c;
        c.resize(900, 500);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        const int bar = c.AddBarSeries("売上", QColor(0xFF, 0x80, 0));
        const int line = c.AddLineSeries("数量", QColor(0, 0, 0xA0));
        QStringList days;
        QList<QVariant> amounts, pieces;
        for (int d = 1; d <= 30; ++d) {
            days << QDate(2014, 11, d).toString("yyyy/MM/dd");
            amounts << 3200000.0 + 210000.0 * ((d * 7) % 31);
            pieces << 900.0 + 37.0 * ((d * 11) % 29);
        }
        c.SetCategories(days);
        c.SetValues(bar, amounts);
        c.SetValues(line, pieces);
        c.SetSeriesShown(line, true);
        ValueAxesWatch axes(c.chart());
        bool legendShown = false, barsShown = false;
        double points = 0, pitch = 0;
        auto *quantities = qobject_cast<QXYSeries *>(marker(c, "数量")->series());
        QVERIFY(quantities);
        new PictureWatch(c.chart(), [&] {
            legendShown = c.chart()->legend()->isVisible();
            barsShown = c.LeftAxis()->isVisible();
            points = quantities->isVisible() ? quantities->markerSize() : 0;
            pitch = c.chart()->plotArea().width() / 30;
        });
        QTemporaryDir dir;
        const QString svg = dir.filePath("days.svg");
        QVERIFY(!Exporter::writeChartSvg(c.chart(), svg, cm.width(), cm.height()));
        const QString faults = axes.Faults(svg);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        QVERIFY(barsShown);
        if (legend) QVERIFY(legendShown);
        QVERIFY2(points <= pitch * 0.7 + 1e-6 || points <= 2, qPrintable(QString("%1 against %2").arg(points).arg(pitch)));
        // Back on screen as it was.
        QVERIFY(quantities->isVisible() && c.RightAxis()->isVisible() && c.chart()->legend()->isVisible());
    }
};

QTEST_MAIN(TestTrendChart)
#include "tst_trendchart.moc"
