#include <QtTest>

#include "core/ChartAxes.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QValueAxis>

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
        return qFuzzyCompare(f, 1.0) || qFuzzyCompare(f, 2.0) || qFuzzyCompare(f, 5.0);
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
    }
};

QTEST_MAIN(TestChartAxes)
#include "tst_chartaxes.moc"
