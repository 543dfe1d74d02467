#include <QtTest>

#include "DataModules.h"
#include "TestSupport.h"
#include "analyses/Fabc_syohin.h"
#include "comparisons/Suii.h"
#include "comparisons/TrendChart.h"
#include "core/Exporter.h"
#include "data/SampleData.h"

#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFontInfo>
#include <QLineSeries>
#include <QStackedBarSeries>
#include <QTemporaryDir>
#include <QTransform>
#include <QValueAxis>
#include <QXmlStreamReader>
#include <cmath>

// The Pareto of the sample database and its pictures, as a reader sees
// them: every product above zero has its bar, on screen and in a picture;
// a small picture draws nothing outside its box; the cumulative share's
// axis ends at 100 % with its steps on the amounts' grid lines.
class TestSamplePictures : public QObject {
    Q_OBJECT
    std::unique_ptr<ReportFixture> fx;

    std::unique_ptr<TF_abc_syohin> abc(const QDate &start, const QDate &end)
    {
        auto w = std::make_unique<TF_abc_syohin>(nullptr);
        TConditions c;
        c.start = start;
        c.end = end;
        w->ConditionEditor = [c](TChartReportWindow &t) {
            t.Committed = c;
            t.HasCommitted = true;
            return true;
        };
        w->resize(720, 520);
        w->A_SQLExecute();
        return w;
    }
    std::unique_ptr<TF_suii_d> daily(const QDate &start, const QDate &end)
    {
        auto w = std::make_unique<TF_suii_d>(nullptr);
        TTrendInput in;
        in.Conditions.start = start;
        in.Conditions.end = end;
        w->ConditionEditor = [in](TTrendWindow &t) {
            t.Committed = in;
            t.HasCommitted = true;
            return true;
        };
        w->resize(720, 520);
        w->A_SQLExecute();
        return w;
    }
    // A bar's colour or its outline, not the white of the plot nor the grey
    // of a grid line.
    static bool barPixel(const QColor &c)
    {
        return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60 || qGray(c.rgb()) < 120;
    }
    // How many of the Pareto's bars above zero show nothing just above the
    // axis in an image; toImage maps the chart's coordinates into it.
    // November 2014's ABC analysis ("abc") or daily trend ("daily"), with its chart.
    std::unique_ptr<QWidget> november(const QString &report, QChart **chart)
    {
        if (report == "abc") {
            auto a = abc({2014, 11, 1}, {2014, 11, 30});
            if (a) *chart = a->Chart();
            return a;
        }
        auto d = daily({2014, 11, 1}, {2014, 11, 30});
        if (d) *chart = d->Chart1->chart();
        return d;
    }

    // A row for each of the two reports at each size (in cm).
    static void reportRows(const QList<QSize> &sizes)
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QSize>("cm");
        for (const char *report : {"abc", "daily"})
            for (const QSize &cm : sizes)
                QTest::newRow(qPrintable(QString("%1 %2 x %3 cm").arg(report).arg(cm.width()).arg(cm.height()))) << QString(report) << cm;
    }

    static int vanishedBars(TF_abc_syohin &w, const QImage &img, const QTransform &toImage, int *above)
    {
        QChart *chart = w.Chart();
        *above = 0;
        int vanished = 0;
        const QList<QBarSet *> sets = w.S_URIAGE->barSets();
        for (int i = 0; i < sets.first()->count(); ++i) {
            double value = 0;
            for (QBarSet *s : sets) value += s->at(i);
            if (value <= 0) continue;
            ++*above;
            const QPointF at = toImage.map(chart->mapToPosition(QPointF(i, 0), w.S_URIAGE));
            const int x = int(std::floor(at.x())), axis = int(std::floor(at.y()));
            bool drawn = false;
            for (int y = axis - 3; y <= axis; ++y) drawn |= barPixel(img.pixelColor(x, y));
            vanished += !drawn;
        }
        return vanished;
    }
    // The points of the SVG's drawing (through the transforms of its
    // groups) that lie outside its view box, described.
    static QStringList outsideTheBox(const QString &path)
    {
        QStringList out;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {"cannot read " + path};
        QXmlStreamReader xml(&f);
        QList<QTransform> open{QTransform()};
        QRectF box;
        static const QRegularExpression matrix(QStringLiteral("matrix\\(([^)]*)\\)"));
        static const QRegularExpression number(QStringLiteral("-?[0-9.]+(?:e-?[0-9]+)?"));
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isEndElement()) {
                if (open.size() > 1) open.removeLast();
                continue;
            }
            if (!xml.isStartElement()) continue;
            const QXmlStreamAttributes a = xml.attributes();
            QTransform t = open.last();
            const QRegularExpressionMatch m = matrix.match(a.value("transform").toString());
            if (m.hasMatch()) {
                const QStringList v = m.captured(1).split(',');
                if (v.size() == 6)
                    t = QTransform(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), v[4].toDouble(),
                                   v[5].toDouble())
                        * open.last();
            }
            open << t;
            const QString name = xml.name().toString();
            if (name == "svg") {
                const QStringList v = a.value("viewBox").toString().split(' ', Qt::SkipEmptyParts);
                box = QRectF(v.value(0).toDouble(), v.value(1).toDouble(), v.value(2).toDouble(), v.value(3).toDouble());
                continue;
            }
            if (name == "linearGradient" || name == "radialGradient" || name == "stop") continue;
            QList<QPointF> points;
            auto num = [&](const char *n) { return a.value(QLatin1String(n)).toDouble(); };
            if (name == "rect" || name == "image") {
                points << QPointF(num("x"), num("y")) << QPointF(num("x") + num("width"), num("y") + num("height"));
            } else if (name == "circle" || name == "ellipse") {
                const double rx = a.hasAttribute("r") ? num("r") : num("rx"), ry = a.hasAttribute("r") ? num("r") : num("ry");
                points << QPointF(num("cx") - rx, num("cy") - ry) << QPointF(num("cx") + rx, num("cy") + ry);
            } else if (name == "line") {
                points << QPointF(num("x1"), num("y1")) << QPointF(num("x2"), num("y2"));
            } else if (name == "text") {
                points << QPointF(num("x"), num("y"));
            } else if (name == "polyline" || name == "polygon" || name == "path") {
                const QString data = a.value(name == "path" ? "d" : "points").toString();
                QList<double> v;
                for (auto it = number.globalMatch(data); it.hasNext();) v << it.next().captured().toDouble();
                for (int i = 0; i + 1 < v.size(); i += 2) points << QPointF(v[i], v[i + 1]);
            }
            for (const QPointF &p : std::as_const(points)) {
                const QPointF q = t.map(p);
                if (!box.adjusted(-1, -1, 1, 1).contains(q)) {
                    out << QStringLiteral("%1 at %2,%3").arg(name).arg(q.x()).arg(q.y());
                    break;
                }
            }
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        fx = std::make_unique<ReportFixture>();
        SampleData::generate(fx->dm.c());
        fx->dm.lookup->Master_Open();
    }
    void cleanupTestCase() { fx.reset(); }

    // November 2014's 221 products: every bar above zero shows just above
    // the axis in a picture of 30 x 20 cm and in the window on a full
    // screen, however small beside the biggest.
    void everyBarAboveZeroIsSeen()
    {
        auto w = abc({2014, 11, 1}, {2014, 11, 30});
        QCOMPARE(w->BarRows().size(), 221);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QChart *chart = w->Chart();

        // The picture, with the chart laid out as the picture draws it.
        QImage img;
        int above = 0, vanished = -1;
        QTemporaryDir dir;
        const QString png = dir.filePath("pareto.png");
        bool seen = false;
        new PictureWatch(chart, [&] { seen = true; });
        QVERIFY(!Exporter::writeChartPng(chart, png, 30, 20));
        QVERIFY(seen);
        // (The chart is at the picture's size while it is drawn: measured again there.)
        double pitch = 0;
        QList<QPointF> bottoms;
        new PictureWatch(chart, [&] {
            bottoms.clear();
            for (int i = 0; i < w->BarRows().size(); ++i) bottoms << chart->mapToPosition(QPointF(i, 0), w->S_URIAGE);
        });
        QVERIFY(!Exporter::writeChartPng(chart, png, 30, 20));
        img = QImage(png).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(bottoms.size(), 221);
        pitch = bottoms[1].x() - bottoms[0].x();
        QVERIFY2(pitch >= 3, qPrintable(QString::number(pitch)));   // the bars stand apart
        {
            above = 0;
            vanished = 0;
            const QList<QBarSet *> sets = w->S_URIAGE->barSets();
            for (int i = 0; i < 221; ++i) {
                double value = 0;
                for (QBarSet *s : sets) value += s->at(i);
                if (value <= 0) continue;
                ++above;
                const int x = int(std::floor(bottoms[i].x())), axis = int(std::floor(bottoms[i].y()));
                bool drawn = false;
                for (int y = axis - 3; y <= axis; ++y) drawn |= barPixel(img.pixelColor(x, y));
                vanished += !drawn;
            }
        }
        QVERIFY(above > 200);
        QVERIFY2(vanished == 0, qPrintable(QString("30 x 20 cm: %1 of %2 bars above zero not drawn").arg(vanished).arg(above)));

        // The window on a full screen.
        w->resize(1920, 1080);
        QTRY_VERIFY(chart->plotArea().width() > 1500);
        QCoreApplication::processEvents();
        const QImage screen = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QTransform toWindow;
        const QPoint origin = w->Chart1->mapTo(w.get(), w->Chart1->mapFromScene(chart->mapToScene(QPointF(0, 0))));
        toWindow.translate(origin.x(), origin.y());
        vanished = vanishedBars(*w, screen, toWindow, &above);
        QVERIFY(above > 200);
        QVERIFY2(vanished == 0, qPrintable(QString("full screen: %1 of %2 bars above zero not drawn").arg(vanished).arg(above)));
    }

    // A picture of 1 x 1 cm (and 2 x 2 cm, as small) draws nothing outside
    // its box: the ABC analysis and the daily trend.
    void smallPictureStaysInItsBox_data()
    {
        reportRows({{1, 1}, {2, 2}, {20, 10}});
    }
    void smallPictureStaysInItsBox()
    {
        QFETCH(QString, report);
        QFETCH(QSize, cm);
        QChart *chart = nullptr;
        const std::unique_ptr<QWidget> w = november(report, &chart);
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTemporaryDir dir;
        const QString svg = dir.filePath("picture.svg");
        QVERIFY(!Exporter::writeChartSvg(chart, svg, cm.width(), cm.height()));
        const QStringList outside = outsideTheBox(svg);
        QVERIFY2(outside.isEmpty(), qPrintable(QString("%1 elements outside, first %2").arg(outside.size()).arg(outside.value(0))));
        // The window's chart is as it was.
        QVERIFY(chart->plotArea().width() > 100);
    }

    // At 5 x 4 and 5 x 40 cm the value axes' numbers are drawn in the size
    // of the names under the plot (they have the room), and the ABC
    // analysis at 5 x 4 cm gives its plot most of the picture's height.
    void axisNumbersReadAtTheNamesSize_data()
    {
        reportRows({{5, 4}, {5, 40}});
    }
    void axisNumbersReadAtTheNamesSize()
    {
        QFETCH(QString, report);
        QFETCH(QSize, cm);
        QChart *chart = nullptr;
        const std::unique_ptr<QWidget> w = november(report, &chart);
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        double names = 0, plotShare = 0;
        QList<double> numbers;
        new PictureWatch(chart, [&] {
            numbers.clear();
            for (QAbstractAxis *a : chart->axes(Qt::Horizontal))
                if (a->isVisible() && a->labelsVisible()) names = QFontInfo(a->labelsFont()).pixelSize();
            for (QAbstractAxis *a : chart->axes(Qt::Vertical))
                if (a->isVisible() && a->labelsVisible()) numbers << QFontInfo(a->labelsFont()).pixelSize();
            plotShare = chart->plotArea().height() / chart->size().height();
        });
        QTemporaryDir dir;
        QVERIFY(!Exporter::writeChartSvg(chart, dir.filePath("p.svg"), cm.width(), cm.height()));
        QVERIFY(names > 0 && !numbers.isEmpty());
        for (double n : std::as_const(numbers))
            QVERIFY2(n >= names, qPrintable(QString("numbers of %1 px beside names of %2 px").arg(n).arg(names)));
        if (report == "abc" && cm == QSize(5, 4))
            QVERIFY2(plotShare > 0.55, qPrintable(QString("the plot takes %1 % of the height").arg(100 * plotShare)));
    }

    // The cumulative share's axis ends at 100 (the line ends there), and its
    // steps fall on the amounts' grid lines: on screen at 720 x 520 and on a
    // full screen, and in the pictures of November and of the year.
    void shareAxisEndsAt100OnTheAmountsGrid()
    {
        for (const QDate &start : {QDate(2014, 11, 1), QDate(2014, 1, 1)}) {
            auto w = abc(start, {2014, 11, 30});
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QChart *chart = w->Chart();
            QList<QString> seen;
            auto check = [&](const QString &where) {
                const QString at = start.toString("yyyy/MM ") + where + ": ";
                seen << where;
                QVERIFY2(std::fabs(w->S_RUIKEI->points().last().y() - 100) < 0.01, qPrintable(at));
                QVERIFY2(w->AxisRight->max() == 100, qPrintable(at + QString::number(w->AxisRight->max())));
                QVERIFY2(w->AxisRight->min() == 0 && w->AxisLeft->min() == 0, qPrintable(at));
                QVERIFY2(w->AxisLeft->max() > w->S_URIAGE->barSets()[0]->at(0), qPrintable(at));
                if (!w->AxisRight->isVisible() || !w->AxisLeft->isVisible()) return;
                QVERIFY2(w->AxisRight->tickCount() == w->AxisLeft->tickCount(),
                         qPrintable(at + QString("%1 steps on the left, %2 on the right").arg(w->AxisLeft->tickCount() - 1).arg(w->AxisRight->tickCount() - 1)));
                // Each of the right axis's steps on a line of the left one's.
                const int steps = w->AxisLeft->tickCount() - 1;
                for (int i = 0; i <= steps; ++i) {
                    const double yl = chart->mapToPosition(QPointF(0, w->AxisLeft->max() * i / steps), w->S_URIAGE).y();
                    const double yr = chart->mapToPosition(QPointF(0, 100.0 * i / steps), w->S_RUIKEI).y();
                    QVERIFY2(std::fabs(yl - yr) < 0.5, qPrintable(at + QString::number(i)));
                }
            };
            check("720 x 520");
            w->resize(1920, 1080);
            QTRY_VERIFY(chart->plotArea().width() > 1500);
            check("full screen");
            new PictureWatch(chart, [&] { check("picture"); });
            QTemporaryDir dir;
            for (const QSize cm : {QSize(30, 20), QSize(10, 8), QSize(20, 10)}) {
                QVERIFY(!Exporter::writeChartPng(chart, dir.filePath("p.png"), cm.width(), cm.height()));
                if (QTest::currentTestFailed()) return;
            }
            QVERIFY(seen.contains("picture"));
        }
    }
};

QTEST_MAIN(TestSamplePictures)
#include "tst_samplepictures.moc"
