#include "core/ChartAxes.h"

#include <QChart>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLocale>
#include <QTimer>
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

namespace {
// The scale an axis was given and the most steps its height takes now.
const char *const kScale = "kivuna_scale";
const char *const kFitSteps = "kivuna_fit_steps";
const char *const kDesignFont = "kivuna_design_font";
const char *const kDesignTitle = "kivuna_design_title";

void applyScale(QValueAxis *axis, double lo, double hi, double minStep, int maxSteps)
{
    lo = std::min(0.0, std::isfinite(lo) ? lo : 0.0);
    hi = std::max(0.0, std::isfinite(hi) ? hi : 0.0);
    if (hi - lo <= 0) hi = lo + qMax(minStep, 1.0);
    const double step = ChartAxes::RoundStep(hi - lo, maxSteps, minStep);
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
} // namespace

void ChartAxes::ScaleValueAxis(QValueAxis *axis, double lo, double hi, double minStep, int maxSteps)
{
    if (!axis) return;
    axis->setProperty(kScale, QVariantList{lo, hi, minStep, maxSteps});
    const int fit = axis->property(kFitSteps).toInt();
    applyScale(axis, lo, hi, minStep, fit > 0 ? qMin(fit, maxSteps) : maxSteps);
}

void ChartAxes::UseThousandsSeparators(QChart *chart)
{
    if (!chart) return;
    // The Japanese number format groups by thousands with ",".
    chart->setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    chart->setLocalizeNumbers(true);
}

namespace {
// Refits a chart's value axes once the chart has laid itself out anew.
class LabelsFitter : public QObject {
public:
    explicit LabelsFitter(QChart *chart) : QObject(chart), m_chart(chart)
    {
        setObjectName(QStringLiteral("kivuna_labels_fitter"));
        connect(chart, &QChart::plotAreaChanged, this, [this] {
            if (m_queued) return;
            m_queued = true;
            QTimer::singleShot(0, this, [this] {
                m_queued = false;
                ChartAxes::FitValueLabels(m_chart);
            });
        });
    }

private:
    QChart *m_chart;
    bool m_queued = false;
};

// Lays the chart out now, its legend included (it would wait for the event loop).
void settle(QChart *chart)
{
    if (chart->layout()) chart->layout()->activate();
    // The legend shows a marker's new label only once it is laid out anew.
    if (QLegend *legend = chart->legend(); legend && legend->layout()) {
        legend->layout()->invalidate();
        legend->layout()->activate();
    }
    if (chart->layout()) chart->layout()->activate();
}

LabelsFitter *findFitter(const QChart *chart)
{
    for (QObject *o : chart->children())
        if (auto *f = dynamic_cast<LabelsFitter *>(o)) return f;
    return nullptr;
}

// The labels an axis shows at its present scale.
QStringList valueLabels(const QChart *chart, const QValueAxis *axis)
{
    QStringList out;
    const int n = qMax(2, axis->tickCount());
    const QString format = axis->labelFormat();
    const int dot = int(format.indexOf(QLatin1Char('.')));
    const int decimals = dot >= 0 ? format.mid(dot + 1).remove(QLatin1Char('f')).toInt() : 0;
    const QLocale locale = chart->localizeNumbers() ? chart->locale() : QLocale::c();
    for (int i = 0; i < n; ++i) {
        const double v = axis->min() + (axis->max() - axis->min()) * i / (n - 1);
        out << locale.toString(v, 'f', decimals);
    }
    return out;
}
} // namespace

void ChartAxes::KeepValueLabelsWhole(QChart *chart)
{
    if (!chart || findFitter(chart)) return;
    new LabelsFitter(chart);
    FitValueLabels(chart);
}

void ChartAxes::FitValueLabels(QChart *chart)
{
    if (!chart || chart->size().width() <= 0) return;
    QList<QAbstractAxis *> shown;
    for (QAbstractAxis *a : chart->axes(Qt::Vertical))
        if (a->isVisible()) shown << a;
    if (shown.isEmpty()) return;
    // The chart's layout gives the vertical axes together at most 40 % of
    // the width beside the legend, in equal parts.
    const QMargins m = chart->margins();
    double across = chart->size().width() - m.left() - m.right();
    QLegend *legend = chart->legend();
    if (legend && legend->isVisible() && legend->isAttachedToChart() && (legend->alignment() & (Qt::AlignLeft | Qt::AlignRight)))
        across -= legend->size().width();
    const double room = 0.4 * across / shown.size();
    const double plotHeight = chart->plotArea().height();
    for (QAbstractAxis *a : std::as_const(shown)) {
        auto *axis = qobject_cast<QValueAxis *>(a);
        if (!axis) continue;
        if (!axis->property(kDesignFont).isValid()) {
            axis->setProperty(kDesignFont, axis->labelsFont());
            axis->setProperty(kDesignTitle, axis->isTitleVisible());
        }
        // Whole numbers or none: the chart never shortens them.
        axis->setTruncateLabels(false);
        const QFont design = axis->property(kDesignFont).value<QFont>();
        const bool designTitle = axis->property(kDesignTitle).toBool() && !axis->titleText().isEmpty();

        // Steps: each label a line and a half of room on the plot's height.
        const QList<QVariant> scale = axis->property(kScale).toList();
        if (scale.size() == 4 && plotHeight > 0) {
            const int designSteps = scale[3].toInt();
            const double line = QFontMetricsF(design).height() * 1.5;
            const int fit = qBound(1, int(plotHeight / line) - 1, qMax(1, designSteps));
            if (fit != axis->property(kFitSteps).toInt()) {
                axis->setProperty(kFitSteps, fit);
                applyScale(axis, scale[0].toDouble(), scale[1].toDouble(), scale[2].toDouble(), qMin(fit, designSteps));
            }
        }

        const QStringList labels = valueLabels(chart, axis);
        const double titleNeed = QFontMetricsF(axis->titleFont()).height() + 6;
        auto need = [&](const QFont &f, bool title) {
            const QFontMetricsF fm(f);
            double widest = 0;
            for (const QString &l : labels) widest = qMax(widest, fm.horizontalAdvance(l));
            // The labels' padding and the chart's own tolerance, the tick line.
            return widest + 12 + (title ? titleNeed : 0);
        };
        QFont font = design;
        bool title = designTitle, labelsShown = true, found = false;
        for (bool withTitle : {designTitle, false}) {
            for (double pt = design.pointSizeF(); pt >= 6 - 1e-9 && !found; pt -= 1) {
                QFont f = design;
                if (pt > 0) f.setPointSizeF(pt);
                if (need(f, withTitle) <= room) {
                    font = f;
                    title = withTitle;
                    found = true;
                }
                if (pt <= 0) break;
            }
            if (found || !designTitle) break;
        }
        if (!found) {
            // No room for whole numbers: no numbers at all.
            labelsShown = false;
            title = titleNeed <= room && designTitle;
        }
        if (axis->labelsFont() != font) axis->setLabelsFont(font);
        if (axis->isTitleVisible() != title) axis->setTitleVisible(title);
        if (axis->labelsVisible() != labelsShown) axis->setLabelsVisible(labelsShown);
    }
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

// ---- pictures ------------------------------------------------------------------------------------

namespace {
// The chart's picture hook, a child of the chart so that it goes with it.
class PictureHookHolder : public QObject {
public:
    explicit PictureHookHolder(QObject *chart) : QObject(chart) { setObjectName(QStringLiteral("kivuna_picture_hook")); }
    ChartAxes::PictureHook hook;
    bool inPicture = false;
};

PictureHookHolder *holderOf(const QChart *chart)
{
    if (!chart) return nullptr;
    for (QObject *o : chart->children())
        if (auto *h = dynamic_cast<PictureHookHolder *>(o)) return h;
    return nullptr;
}
} // namespace

void ChartAxes::SetPictureHook(QChart *chart, PictureHook hook)
{
    if (!chart) return;
    PictureHookHolder *h = holderOf(chart);
    if (!h) h = new PictureHookHolder(chart);
    h->hook = std::move(hook);
}

void ChartAxes::BeginPicture(QChart *chart)
{
    if (!chart) return;
    PictureHookHolder *h = holderOf(chart);
    if (!h) h = new PictureHookHolder(chart);
    if (h->inPicture) return;
    h->inPicture = true;
    if (h->hook) h->hook(true);
    // Twice: the legend may have changed with the hook, the axes with the fit.
    for (int i = 0; i < 2; ++i) {
        settle(chart);
        if (findFitter(chart)) FitValueLabels(chart);
    }
    settle(chart);
}

void ChartAxes::EndPicture(QChart *chart)
{
    PictureHookHolder *h = holderOf(chart);
    if (!h || !h->inPicture) return;
    h->inPicture = false;
    if (h->hook) h->hook(false);
    settle(chart);
    if (findFitter(chart)) FitValueLabels(chart);
    settle(chart);
}

bool ChartAxes::InPicture(const QChart *chart)
{
    const PictureHookHolder *h = holderOf(chart);
    return h && h->inPicture;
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

void TCategoryLabelsAxis::SetTurnWhenNeeded(bool on)
{
    m_turnWhenNeeded = on;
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
    if (m_turnWhenNeeded) {
        int widest = 0;
        for (const QString &l : std::as_const(m_labels)) widest = qMax(widest, fm.horizontalAdvance(l));
        const int angle = widest + 10 <= pitch ? 0 : -90;
        if (int(labelsAngle()) != angle) {
            setLabelsAngle(angle);
            m_step = 0;
        }
    }
    const bool turned = std::fmod(std::fabs(labelsAngle()), 180.0) > 45;
    // Turned labels as long as the room below the plot lets them be (the
    // chart gives the axis at most 40 % of its height), ended by "…"; level
    // ones are thinned out, never shortened.
    double longest = 1e9;
    if (turned && m_chart && m_chart->size().height() > 0) {
        const QMargins cm = m_chart->margins();
        longest = qMax(double(fm.horizontalAdvance(QStringLiteral("…")) + fm.averageCharWidth()),
                       0.4 * (m_chart->size().height() - cm.top() - cm.bottom()) - 12);
    }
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
    if (step != m_step || longest != m_longest || categoriesLabels().isEmpty() != (n == 0)) {
        m_step = step;
        m_longest = longest;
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
            if (fm.horizontalAdvance(label) > longest) label = fm.elidedText(label, Qt::ElideRight, int(longest));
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
