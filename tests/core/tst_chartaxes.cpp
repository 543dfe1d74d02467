#include <QtTest>

#include "TestSupport.h"
#include "core/ChartAxes.h"
#include "core/ChartText.h"
#include "core/Exporter.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QValueAxis>
#include <csignal>
#include <sys/resource.h>

// The axes of the report charts as a user reads them: value labels on round
// steps with thousands separators, category labels whole and thinned out.
class TestChartAxes : public QObject {
    Q_OBJECT

    // The value of an axis label: digits with "," between thousands only.
    static bool groupedNumber(const QString &label, double *value)
    {
        static const QRegularExpression re(QStringLiteral("^-?\\d{1,3}(,\\d{3})*$"));
        if (!re.match(label).hasMatch()) return false;
        *value = QString(label).remove(QLatin1Char(',')).toDouble();
        return true;
    }
    static bool roundStep(double step)
    {
        if (step < 1) return false;
        const double power = std::pow(10.0, std::floor(std::log10(step)));
        const double f = step / power;
        for (double round : {1.0, 1.2, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0})
            if (qFuzzyCompare(f, round)) return true;
        return false;
    }

    // A chart of one bar per label over the values, laid out at a size.
    struct BarChart {
        // Given to the view as it is made: a view made without a chart makes
        // one of its own, which setChart() would leave to nobody.
        QChart *chart = new QChart;
        QChartView view{chart};
        TCategoryLabelsAxis *bottom = new TCategoryLabelsAxis;
        QValueAxis *left = new QValueAxis;
        BarChart(const QStringList &labels, const QList<qreal> &values, int angle, QSize size)
        {
            ChartAxes::UseThousandsSeparators(chart);
            auto *bars = new QBarSeries;
            auto *set = new QBarSet(QStringLiteral("売上"));
            set->append(values);
            bars->append(set);
            chart->addSeries(bars);
            bottom->setLabelsAngle(angle);
            bottom->AttachTo(chart);
            chart->addAxis(left, Qt::AlignLeft);
            bars->attachAxis(bottom);
            bars->attachAxis(left);
            bottom->SetLabels(labels);
            double lo = 0, hi = 0;
            for (qreal v : values) lo = qMin(lo, v), hi = qMax(hi, v);
            ChartAxes::ScaleValueAxis(left, lo, hi, 1);
            view.resize(size);
            view.show();
        }
        void settle()
        {
            QVERIFY(QTest::qWaitForWindowExposed(&view));
            for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        }
    };

    // The bounding box of what is drawn on a white picture.
    static QRect inkBox(const QImage &image)
    {
        const QImage img = image.convertToFormat(QImage::Format_RGB32);
        int left = img.width(), top = img.height(), right = -1, bottom = -1;
        for (int y = 0; y < img.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                if (qGray(line[x]) > 200) continue;
                left = qMin(left, x), right = qMax(right, x), top = qMin(top, y), bottom = qMax(bottom, y);
            }
        }
        return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    }

private slots:
    void roundSteps_data()
    {
        QTest::addColumn<double>("span");
        QTest::addColumn<double>("minStep");
        QTest::addColumn<double>("step");
        QTest::newRow("Pareto amounts") << 2325832.0 * 8 << 1.0 << 5000000.0;
        QTest::newRow("weekday amounts") << 767279.0 << 1.0 << 100000.0;
        QTest::newRow("exact eighths") << 800.0 << 1.0 << 100.0;
        QTest::newRow("a few pieces") << 3.0 << 1.0 << 1.0;
        QTest::newRow("half a piece") << 0.5 << 1.0 << 1.0;
        QTest::newRow("fractions allowed") << 0.5 << 0.0 << 0.1;
    }
    void roundSteps()
    {
        QFETCH(double, span);
        QFETCH(double, minStep);
        QFETCH(double, step);
        QCOMPARE(ChartAxes::RoundStep(span, 8, minStep), step);
    }

    // The top of a value axis is a round number close above the largest
    // value, however few steps the plot's height takes: the largest bar
    // fills most of the plot; the steps are round, whole pieces stay whole.
    void axisTopCloseAboveTheLargest_data()
    {
        QTest::addColumn<double>("largest");
        QTest::newRow("the Pareto's biggest product") << 2325832.0;
        QTest::newRow("a month's weekday average") << 767279.0;
        QTest::newRow("just over a power of ten") << 1010000.0;
        QTest::newRow("a cumulative share") << 100.0;
        QTest::newRow("quantities") << 1937.0;
        QTest::newRow("a few pieces") << 7.0;
    }
    void axisTopCloseAboveTheLargest()
    {
        QFETCH(double, largest);
        for (int steps = 1; steps <= 8; ++steps) {
            const ChartAxes::Scale s = ChartAxes::ChooseScale(0, largest, 1, steps);
            const QString at = QString("%1 steps: %2 to %3 by %4").arg(steps).arg(s.from).arg(s.to).arg(s.step);
            QVERIFY2(s.to > largest && largest / s.to >= 0.74, qPrintable(at));
            QVERIFY2(s.steps >= 1 && s.steps <= steps && qFuzzyCompare(s.from + s.steps * s.step, s.to), qPrintable(at));
            QVERIFY2(roundStep(s.step) && qFuzzyIsNull(s.from), qPrintable(at));
        }
        // Given room, the axis reads in several steps.
        QVERIFY(ChartAxes::ChooseScale(0, largest, 1, 8).steps >= 3);
    }

    // Value axes: every label a multiple of one round step of at least 1,
    // written with thousands separators, the largest value below the top.
    void valueLabels_data()
    {
        QTest::addColumn<QList<qreal>>("values");
        QTest::newRow("millions") << QList<qreal>{2325832, 1750000, 640000};
        QTest::newRow("hundreds of thousands") << QList<qreal>{767279, 512000, 98000, 0};
        QTest::newRow("a grand total") << QList<qreal>{143047123456.0, 2000};
        QTest::newRow("pieces") << QList<qreal>{2.5, 1, 0};
        QTest::newRow("a negative bar") << QList<qreal>{-1200, 35000};
    }
    void valueLabels()
    {
        QFETCH(QList<qreal>, values);
        QStringList labels;
        for (int i = 0; i < values.size(); ++i) labels << QString::number(i);
        BarChart c(labels, values, 0, {700, 450});
        c.settle();
        QStringList drawn = ChartAxes::DrawnLabels(c.chart, Qt::Vertical);
        drawn.removeAll(QString());
        QVERIFY2(drawn.size() >= 2, qPrintable(drawn.join('|')));
        QList<double> numbers;
        for (const QString &l : std::as_const(drawn)) {
            double v = 0;
            QVERIFY2(groupedNumber(l, &v), qPrintable(l));
            numbers << v;
        }
        std::sort(numbers.begin(), numbers.end());
        const double step = numbers[1] - numbers[0];
        QVERIFY2(roundStep(step), qPrintable(drawn.join('|')));
        for (double v : std::as_const(numbers)) QVERIFY(qFuzzyIsNull(std::fmod(v, step)));
        const double top = *std::max_element(values.begin(), values.end());
        QVERIFY(numbers.last() >= top && c.left->max() > top);
        QVERIFY(c.left->min() <= *std::min_element(values.begin(), values.end()));
    }

    // Category labels: whole (never elided), each one of the bars' labels,
    // thinned out when the bars are narrower than a label, never overlapping.
    void categoryLabels_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("angle");
        QTest::addColumn<int>("width");
        QTest::newRow("a month turned") << 30 << -90 << 600;
        QTest::newRow("a quarter turned") << 92 << -90 << 600;
        QTest::newRow("a year turned, narrow") << 365 << -90 << 400;
        QTest::newRow("a week upright") << 7 << 0 << 600;
        QTest::newRow("a month upright") << 31 << 0 << 500;
    }
    void categoryLabels()
    {
        QFETCH(int, days);
        QFETCH(int, angle);
        QFETCH(int, width);
        QStringList labels;
        QList<qreal> values;
        for (int i = 0; i < days; ++i) {
            labels << QDate(2014, 9, 1).addDays(i).toString("yyyy/MM/dd");
            values << 1000 + i;
        }
        BarChart c(labels, values, angle, {width, 450});
        c.settle();
        const QStringList drawn = ChartAxes::DrawnLabels(c.chart, Qt::Horizontal);
        QVERIFY2(drawn.size() >= 2, qPrintable(drawn.join('|')));
        for (const QString &l : drawn) {
            QVERIFY2(!l.contains(QChar(0x2026)) && !l.contains("..."), qPrintable(l));
            QVERIFY2(labels.contains(QString(l).remove(QChar(0x200B))), qPrintable(l));
        }
        // The labels shown need no more room than the bars give them.
        const QFontMetrics fm(c.bottom->labelsFont());
        const double pitch = c.chart->plotArea().width() / days * c.bottom->Step();
        const double need = angle ? fm.height() : fm.horizontalAdvance(labels.first());
        QVERIFY2(need <= pitch, qPrintable(QString("%1 > %2").arg(need).arg(pitch)));
        // The labels the axis holds are drawn (the chart may still drop one at
        // the axis' end), one for each group of Step() bars.
        QVERIFY(drawn.size() >= c.bottom->categoriesLabels().size() - 1);
        QVERIFY(drawn.size() >= days / c.bottom->Step() - 1);
        // The first bar is named first.
        QCOMPARE(QString(c.bottom->categoriesLabels().value(0)).remove(QChar(0x200B)), labels.first());
        QVERIFY2(drawn.contains(labels.first()), qPrintable(drawn.join('|')));
    }

    // Labels level while each fits under its bar, turned where they do not.
    void turnedWhenNeeded()
    {
        BarChart few({"東京店", "大阪店", "名古屋店"}, {300, 200, 100}, -90, {700, 400});
        few.bottom->SetTurnWhenNeeded(true);
        few.settle();
        QCOMPARE(few.bottom->labelsAngle(), 0);
        QCOMPARE(few.bottom->Step(), 1);
        QStringList many;
        QList<qreal> values;
        for (int i = 0; i < 60; ++i) many << QString("商品の名前%1").arg(i), values << 1000 - i;
        BarChart crowded(many, values, 0, {700, 400});
        crowded.bottom->SetTurnWhenNeeded(true);
        crowded.settle();
        QCOMPARE(crowded.bottom->labelsAngle(), -90);
    }

    // Long turned names stay inside the chart, shortened to the room below
    // the plot, in pictures of the sizes the size dialog allows too.
    void longTurnedNamesStayInside_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("20 x 10 cm") << 20 << 10;
        QTest::newRow("10 x 7 cm") << 10 << 7;
        QTest::newRow("30 x 5 cm") << 30 << 5;
    }
    void longTurnedNamesStayInside()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QStringList names;
        QList<qreal> values;
        for (int i = 0; i < 12; ++i) names << QString("とても長い名前の商品その%1（業務用・大容量）").arg(i), values << 5000 - 300 * i;
        BarChart c(names, values, -90, Exporter::chartPixelSize(width, height));
        c.settle();
        const QRectF whole(QPointF(0, 0), c.chart->size());
        QList<QGraphicsItem *> todo = c.chart->childItems();
        int seen = 0;
        while (!todo.isEmpty()) {
            QGraphicsItem *i = todo.takeFirst();
            if (!i->isVisible()) continue;
            todo << i->childItems();
            auto *t = dynamic_cast<QGraphicsTextItem *>(i);
            if (!t || t->toPlainText().isEmpty()) continue;
            ++seen;
            const QRectF r = c.chart->mapRectFromScene(t->sceneBoundingRect());
            QVERIFY2(whole.adjusted(-1, -1, 1, 1).contains(r), qPrintable(t->toPlainText()));
        }
        QVERIFY(seen > 0);
    }

    // An SVG picture's texts are as large against the drawing as in the PNG
    // picture of the same chart: the font size is given in the units of the
    // view box the chart was laid out in, and a renderer draws the same.
    void svgTextsAsLargeAsInThePng()
    {
        BarChart c({"東京店", "大阪店", "名古屋店"}, {1250000, 800000, 300000}, 0, {600, 400});
        c.left->setTitleText("売上");
        c.settle();
        QTemporaryDir dir;
        const QString svg = dir.filePath("chart.svg"), png = dir.filePath("chart.png");
        QVERIFY(!Exporter::writeChartSvg(c.chart, svg, 20, 10));
        QVERIFY(!Exporter::writeChartPng(c.chart, png, 20, 10));
        const QImage drawn(png);
        QCOMPARE(drawn.size(), Exporter::chartPixelSize(20, 10));

        double boxWidth = 0;
        const QList<SvgText> texts = SvgTexts(svg, &boxWidth);
        QCOMPARE(boxWidth, double(drawn.width()));
        const QFont f = c.bottom->labelsFont();
        const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchY();
        const double px = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * dpi / 72;
        bool found = false;
        for (const SvgText &t : texts) {
            if (t.text != "東京店") continue;
            found = true;
            QVERIFY2(qAbs(t.fontSize - px) < 0.5, qPrintable(QString("%1 against %2").arg(t.fontSize).arg(px)));
        }
        QVERIFY(found);

        // Drawn by a renderer at the PNG's size, the picture covers the same
        // part of it: texts larger than laid out would reach further.
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        QImage rendered(drawn.size(), QImage::Format_RGB32);
        rendered.fill(Qt::white);
        QPainter p(&rendered);
        renderer.render(&p);
        p.end();
        const QRect a = inkBox(drawn), b = inkBox(rendered);
        QVERIFY(!a.isEmpty());
        const QString both = QString("png %1,%2 %3x%4 svg %5,%6 %7x%8").arg(a.x()).arg(a.y()).arg(a.width()).arg(a.height())
                                 .arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height());
        QVERIFY2(qAbs(a.left() - b.left()) <= 3 && qAbs(a.right() - b.right()) <= 3 && qAbs(a.top() - b.top()) <= 3
                     && qAbs(a.bottom() - b.bottom()) <= 3,
                 qPrintable(both));
        // The page is the size in centimetres.
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("width=\"200mm\" height=\"100mm\""));
    }

    // Other programs draw an SVG picture's texts where this one did: each
    // label is one text element in the Japanese font it was drawn with, at
    // the one point it stands at: level labels by their middles under their
    // bars, turned ones ending at the axis, the amounts ending at the axis,
    // the axis' title by its middle.
    void svgTextsWholeWhereTheyStand_data()
    {
        QTest::addColumn<int>("angle");
        QTest::addColumn<QString>("anchor");   // of the bars' labels
        QTest::newRow("level labels") << 0 << "middle";
        QTest::newRow("turned labels") << -90 << "end";
    }
    void svgTextsWholeWhereTheyStand()
    {
        QFETCH(int, angle);
        QFETCH(QString, anchor);
        const QStringList labels{"焼酎 720ml(6本パック)", "1.8L", "第3のビール 350ml"};
        BarChart c(labels, {1250000, 800000, 300000}, angle, {900, 400});
        c.left->setTitleText("売上");
        ChartText::UseFont(c.chart);
        c.settle();
        QTemporaryDir dir;
        const QString svg = dir.filePath("chart.svg");
        QVERIFY(!Exporter::writeChartSvg(c.chart, svg, 24, 12));
        // One font named throughout: the one the chart is drawn in.
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(file.readAll());
        static const QRegularExpression family(QStringLiteral("font-family=\"([^\"]*)\""));
        int named = 0;
        for (const QRegularExpressionMatch &m : family.globalMatch(xml)) {
            QCOMPARE(m.captured(1), ChartText::FontFamily());
            ++named;
        }
        QVERIFY(named > 0);
        QCOMPARE(QFontInfo(c.bottom->labelsFont()).family(), ChartText::FontFamily());

        const QList<SvgText> texts = SvgTexts(svg);
        QList<SvgText> bars;
        for (const QString &l : labels) {
            QList<SvgText> same;
            for (const SvgText &t : texts)
                if (t.text == l) same << t;
            QVERIFY2(same.size() == 1, qPrintable(l));
            QCOMPARE(same.first().anchor, anchor);
            bars << same.first();
        }
        if (angle == 0) {
            // Under the middles of bars of one width: equally far apart, on one line.
            // (The chart places its labels to about a pixel.)
            QVERIFY(qAbs((bars[1].x - bars[0].x) - (bars[2].x - bars[1].x)) < 1);
            QVERIFY(qAbs(bars[0].y - bars[1].y) < 1 && qAbs(bars[0].y - bars[2].y) < 1);
        } else {
            // Ending at the axis: all at one height.
            QVERIFY(qAbs(bars[0].y - bars[1].y) < 1 && qAbs(bars[0].y - bars[2].y) < 1);
        }
        QList<SvgText> amounts;
        double value = 0;
        for (const SvgText &t : texts)
            if (groupedNumber(t.text, &value)) amounts << t;
        QVERIFY(amounts.size() >= 3);
        for (const SvgText &t : std::as_const(amounts)) {
            QCOMPARE(t.anchor, QString("end"));
            QVERIFY2(qAbs(t.x - amounts.first().x) < 1, qPrintable(t.text));
        }
        bool title = false;
        for (const SvgText &t : texts) title |= t.text == "売上" && t.anchor == "middle";
        QVERIFY(title);
    }

    // A picture that cannot be written whole (the disk full) leaves the file
    // that was there as it was, and says why.
    void pictureThatCannotBeWrittenWhole_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("SVG") << "svg";
        QTest::newRow("PNG") << "png";
    }
    void pictureThatCannotBeWrittenWhole()
    {
        QFETCH(QString, suffix);
        BarChart c({"東京店", "大阪店", "名古屋店"}, {1250000, 800000, 300000}, 0, {600, 400});
        c.settle();
        QTemporaryDir dir;
        const QString path = dir.filePath("chart." + suffix);
        {
            QFile before(path);
            QVERIFY(before.open(QIODevice::WriteOnly) && before.write("before") == 6);
        }
        // From here on a file of this process may not grow past 256 bytes:
        // the system refuses more, as on a full disk.
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = 256;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const FileWriting::Failure failure = suffix == "svg" ? Exporter::writeChartSvg(c.chart, path, 20, 10)
                                                             : Exporter::writeChartPng(c.chart, path, 20, 10);
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldSignal);
        QVERIFY(failure);
        QCOMPARE(failure.error, EFBIG);
        QVERIFY2(Exporter::failureText(failure).contains("ファイルが大きすぎます。"), qPrintable(Exporter::failureText(failure)));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), QByteArray("before"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"chart." + suffix});
    }
};

QTEST_MAIN(TestChartAxes)
#include "tst_chartaxes.moc"
