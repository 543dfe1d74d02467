#include "core/ChartAxes.h"

#include <QChart>
#include <QFontMetrics>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLocale>
#include <QValueAxis>
#include <cmath>

double ChartAxes::RoundStep(double span, int maxSteps, double minStep)
{
    span = std::fabs(span);
    maxSteps = qMax(1, maxSteps);
    if (!(span > 0) || !std::isfinite(span)) return qMax(minStep, 1e-9);
    const double raw = span / maxSteps;
    double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double f : {1.0, 2.0, 5.0, 10.0}) {
        step = f * power;
        // A little tolerance: 3 / 3 must give 1, not 2.
        if (step >= raw * (1 - 1e-9)) break;
    }
    return qMax(step, minStep);
}

void ChartAxes::ScaleValueAxis(QValueAxis *axis, double lo, double hi, double minStep, int maxSteps)
{
    if (!axis) return;
    lo = std::min(0.0, std::isfinite(lo) ? lo : 0.0);
    hi = std::max(0.0, std::isfinite(hi) ? hi : 0.0);
    if (hi - lo <= 0) hi = lo + qMax(minStep, 1.0);
    const double step = RoundStep(hi - lo, maxSteps, minStep);
    const double from = std::floor(lo / step + 1e-9) * step;
    // The step above the largest value leaves room over the highest bar.
    double to = std::ceil(hi / step + 1e-9) * step;
    if (to <= hi) to += step;
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(from, to);
    axis->setTickCount(int(std::lround((to - from) / step)) + 1);
    axis->setMinorTickCount(0);
    int decimals = 0;
    while (decimals < 4 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
}

void ChartAxes::UseThousandsSeparators(QChart *chart)
{
    if (!chart) return;
    // The Japanese number format groups by thousands with ",".
    chart->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    chart->setLocalizeNumbers(true);
}

QStringList ChartAxes::DrawnLabels(QChart *chart, Qt::Orientation orientation)
{
    QStringList out;
    if (!chart) return out;
    const QRectF plot = chart->plotArea();
    QList<QGraphicsItem *> todo = chart->childItems();
    QList<QGraphicsItem *> texts;
    while (!todo.isEmpty()) {
        QGraphicsItem *i = todo.takeFirst();
        if (i == chart->legend() || !i->isVisible()) continue;
        todo << i->childItems();
        if (auto *t = dynamic_cast<QGraphicsTextItem *>(i); t && !t->toPlainText().isEmpty()) texts << i;
    }
    for (QGraphicsItem *i : texts) {
        const QRectF r = chart->mapRectFromScene(i->sceneBoundingRect());
        const QPointF c = r.center();
        const bool below = c.y() > plot.bottom() && c.x() >= plot.left() - 2 && c.x() <= plot.right() + 2;
        const bool beside = (c.x() < plot.left() || c.x() > plot.right()) && c.y() >= plot.top() - 8 && c.y() <= plot.bottom() + 8;
        if ((orientation == Qt::Horizontal && below) || (orientation == Qt::Vertical && beside))
            out << static_cast<QGraphicsTextItem *>(i)->toPlainText();
    }
    return out;
}

// ---- the category axis ---------------------------------------------------------------------------

TCategoryLabelsAxis::TCategoryLabelsAxis(QObject *parent) : QCategoryAxis(parent)
{
    setGridLineVisible(false);
    setLabelsPosition(QCategoryAxis::AxisLabelsPositionCenter);
    setTruncateLabels(false);
}

void TCategoryLabelsAxis::AttachTo(QChart *chart)
{
    m_chart = chart;
    chart->addAxis(this, Qt::AlignBottom);
    connect(chart, &QChart::plotAreaChanged, this, [this] { Relayout(); });
}

void TCategoryLabelsAxis::SetLabels(const QStringList &labels)
{
    m_labels = labels;
    m_step = 0;
    Relayout();
}

void TCategoryLabelsAxis::Relayout()
{
    if (m_busy) return;
    m_busy = true;
    const int n = int(m_labels.size());
    // The room of one bar and what one label needs across the axis.
    const double width = m_chart && m_chart->plotArea().width() > 0 ? m_chart->plotArea().width() : 600;
    const double pitch = n > 0 ? width / n : width;
    const QFontMetrics fm(labelsFont());
    const bool turned = std::fmod(std::fabs(labelsAngle()), 180.0) > 45;
    // A little more than the text: the plot area narrows slightly once the
    // value axes have their labels.
    double need = fm.height() + 4;
    if (!turned) {
        int widest = 0;
        for (const QString &l : std::as_const(m_labels)) widest = qMax(widest, fm.horizontalAdvance(l));
        need = widest + 10;
    }
    int step = qMax(1, int(std::ceil(need / qMax(1.0, pitch))));
    if (step % 2 == 0) ++step;   // odd: the label stands under the middle bar of its group
    if (step != m_step || categoriesLabels().isEmpty() != (n == 0)) {
        m_step = step;
        for (const QString &l : categoriesLabels()) remove(l);
        setStartValue(-0.5);
        QStringList used;
        for (int first = 0; first < n; first += step) {
            int size = qMin(step, n - first);
            if (size % 2 == 0) --size;   // a group of its own middle bar
            // The bars left over at the end get no label when it has no room,
            // nor one that would stand over the axis' end.
            if (size < step && size * pitch < need) break;
            if ((first + size / 2 + 0.5) * pitch > width - need / 2) break;
            QString label = m_labels[first + size / 2];
            // Labels of an axis must differ; the padding does not show.
            while (used.contains(label) || label.isEmpty()) label += QChar(0x200B);
            used << label;
            // Each range starts where the one before ended: at its first bar.
            append(label, first + size - 0.5);
            if (size < qMin(step, n - first)) break;
        }
    }
    setRange(-0.5, qMax(0, n) - 0.5);
    m_busy = false;
}
