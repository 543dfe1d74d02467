#include "core/ChartAxes.h"

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsTextItem>
#include <QLegend>
#include <QLegendMarker>
#include <QLocale>
#include <QTimer>
#include <QValueAxis>
#include <cmath>
#include <functional>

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
// The chart size at which the axis' title was found cut: no title there.
const char *const kNoTitleAt = "kivuna_no_title_at";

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

// The texts an item draws (its visible text items and theirs), but for
// those of skip.
QList<QGraphicsTextItem *> drawnTexts(const QGraphicsItem *root, const QGraphicsItem *skip = nullptr)
{
    QList<QGraphicsTextItem *> out;
    QList<QGraphicsItem *> todo = root->childItems();
    while (!todo.isEmpty()) {
        QGraphicsItem *i = todo.takeFirst();
        if (i == skip || !i->isVisible()) continue;
        todo << i->childItems();
        if (auto *t = dynamic_cast<QGraphicsTextItem *>(i)) out << t;
    }
    return out;
}

// The text of the title the chart draws beside the plot on one side (turned
// along it), null when it draws none.
QString drawnTitle(QChart *chart, Qt::Alignment side)
{
    const QRectF plot = chart->plotArea();
    for (QGraphicsTextItem *t : drawnTexts(chart, chart->legend())) {
        if (std::fmod(std::fabs(t->rotation()), 180.0) < 45) continue;
        const QPointF c = chart->mapRectFromScene(t->sceneBoundingRect()).center();
        if (c.y() < plot.top() || c.y() > plot.bottom()) continue;
        if ((side == Qt::AlignLeft && c.x() < plot.left()) || (side == Qt::AlignRight && c.x() > plot.right()))
            return t->toPlainText();
    }
    return QString();
}

// Whether every entry the legend shows reads whole (the chart cuts an
// entry's text, or leaves it out, where it has no room).
bool legendWhole(QChart *chart)
{
    QStringList drawn;
    for (QGraphicsTextItem *t : drawnTexts(chart->legend())) drawn << t->toPlainText();
    for (QLegendMarker *m : chart->legend()->markers())
        if (m->isVisible() && !m->label().isEmpty() && !drawn.removeOne(m->label())) return false;
    return true;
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
        const bool designTitle = axis->property(kDesignTitle).toBool() && !axis->titleText().isEmpty()
                                 && axis->property(kNoTitleAt).toSizeF() != chart->size();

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
    // A title the chart had to cut ("...": the room across the axis is less
    // than it seemed) goes, at this size of the chart.
    settle(chart);
    bool cut = false;
    for (QAbstractAxis *axis : std::as_const(shown)) {
        if (!axis->isTitleVisible() || !qobject_cast<QValueAxis *>(axis)) continue;
        const QString drawn = drawnTitle(chart, axis->alignment() & Qt::AlignLeft ? Qt::AlignLeft : Qt::AlignRight);
        if (drawn.isNull() || drawn == axis->titleText()) continue;
        axis->setProperty(kNoTitleAt, chart->size());
        axis->setTitleVisible(false);
        cut = true;
    }
    if (cut) settle(chart);
}

QStringList ChartAxes::DrawnLabels(QChart *chart, Qt::Orientation orientation)
{
    QStringList out;
    if (!chart) return out;
    const QRectF plot = chart->plotArea();
    for (QGraphicsTextItem *t : drawnTexts(chart, chart->legend())) {
        if (t->toPlainText().isEmpty()) continue;
        const QPointF c = chart->mapRectFromScene(t->sceneBoundingRect()).center();
        const bool below = c.y() > plot.bottom() && c.x() >= plot.left() - 2 && c.x() <= plot.right() + 2;
        const bool beside = (c.x() < plot.left() || c.x() > plot.right()) && c.y() >= plot.top() - 8 && c.y() <= plot.bottom() + 8;
        if ((orientation == Qt::Horizontal && below) || (orientation == Qt::Vertical && beside)) out << t->toPlainText();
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
    // The legend as the chart has it, while the picture moves or hides it.
    bool legendChanged = false;
    Qt::Alignment legendAlignment;
};

// Lays the chart out and fits its value axes anew.
void refit(QChart *chart)
{
    settle(chart);
    if (findFitter(chart)) ChartAxes::FitValueLabels(chart);
    settle(chart);
}

// A picture's legend names its entries whole or is not drawn: one beside
// the plot that cuts them goes above it, where it has the picture's width,
// as long as the plot keeps at least half of its height there; else it goes.
void fitPictureLegend(QChart *chart, PictureHookHolder *h)
{
    QLegend *legend = chart->legend();
    if (!legend || !legend->isVisible() || !legend->isAttachedToChart() || legendWhole(chart)) return;
    h->legendChanged = true;
    h->legendAlignment = legend->alignment();
    if (legend->alignment() & (Qt::AlignLeft | Qt::AlignRight)) {
        const QRectF beside = chart->plotArea();
        legend->setAlignment(Qt::AlignTop);
        refit(chart);
        const QRectF above = chart->plotArea();
        if (legendWhole(chart) && above.height() >= beside.height() / 2 && above.height() > 0
            && above.bottom() <= chart->size().height())
            return;
    }
    legend->setVisible(false);
    refit(chart);
}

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
    fitPictureLegend(chart, h);
}

void ChartAxes::EndPicture(QChart *chart)
{
    PictureHookHolder *h = holderOf(chart);
    if (!h || !h->inPicture) return;
    h->inPicture = false;
    if (h->legendChanged) {
        h->legendChanged = false;
        chart->legend()->setAlignment(h->legendAlignment);
        chart->legend()->setVisible(true);
    }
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
    Relayout();
}

namespace {
// The room the bars keep from the value axes' lines, in pixels.
constexpr double kAxisGap = 3;
// The smallest labels a chart draws, in points (as the value labels), and
// the smallest it takes to name every bar rather than every k-th one.
constexpr double kSmallestPt = 6;
constexpr double kEveryBarSmallestPt = 7;
const char *const kDesignPen = "kivuna_design_pen";
const char *const kAppliedPen = "kivuna_applied_pen";

bool isTurned(qreal angle) { return std::fmod(std::fabs(angle), 180.0) > 45; }

// One way of labelling the bars: level or turned, in a font, every step-th
// bar named by the label at the middle of its group.
struct LabelChoice {
    bool turned = false;
    QFont font;
    int step = 0;
    double longest = 1e9;   // a turned label longer than this is shortened
    QList<int> bars;        // the bar each label names
    QList<double> ends;     // where its range ends
    bool whole = false;     // every label shown whole
};

// Where the labels stand for a step: under the middle bar of each group of
// step bars (the bars left over at the end make a group too), as long as a
// label keeps need away from the one before it and stays over the plot
// (half is half a label's extent along the axis).
void place(LabelChoice &c, int n, double pitch, double need, double plotWidth, double margin,
           const std::function<double(int)> &half)
{
    double before = -1e9;
    for (int first = 0; first < n; first += c.step) {
        int size = qMin(c.step, n - first);
        if (size % 2 == 0) --size;   // a group of its own middle bar
        const int bar = first + size / 2;
        const double centre = (margin + bar + 0.5) * pitch;
        if (centre - before < need - 1e-9) break;
        if (centre - half(bar) < -1 || centre + half(bar) > plotWidth + 1) break;
        before = centre;
        c.bars << bar;
        // Each range starts where the one before ended: at its first bar.
        c.ends << first + size - 0.5;
        if (size < qMin(c.step, n - first)) break;
    }
}
} // namespace

void TCategoryLabelsAxis::Relayout()
{
    // Labels of another size move the plot's edges: the axis lays its labels
    // out again for the plot they leave (a few rounds at most).
    if (m_busy) {
        m_again = true;
        return;
    }
    for (int round = 0; round < 4; ++round) {
        m_again = false;
        m_busy = true;
        relayoutOnce();
        m_busy = false;
        if (!m_again) break;
    }
}

void TCategoryLabelsAxis::relayoutOnce()
{
    // The font and angle the chart gave (it may change them at any time).
    if (!m_applied || labelsFont() != m_appliedFont) m_designFont = labelsFont();
    if (!m_applied || labelsAngle() != m_appliedAngle) m_designAngle = labelsAngle();
    const int n = int(m_labels.size());
    const double width = m_chart && m_chart->plotArea().width() > 0 ? m_chart->plotArea().width() : 600;
    // The first and last bars keep clear of the value axes' lines: the
    // range reaches margin (in bars) beyond the outer bars' halves.
    const double margin = n > 0 && width > 4 * kAxisGap ? kAxisGap * n / (width - 2 * kAxisGap) : 0;
    const double pitch = n > 0 ? width / (n + 2 * margin) : width;
    fitBars(pitch);

    // The room below the plot (the chart gives the axis at most 40 % of its
    // height, less its paddings): the length of a turned label, the height
    // of a level one.
    double room = 1e9;
    if (m_chart && m_chart->size().height() > 0) {
        const QMargins cm = m_chart->margins();
        room = 0.4 * (m_chart->size().height() - cm.top() - cm.bottom()) - 12;
    }
    QList<QFont> fonts{m_designFont};
    for (double pt = m_designFont.pointSizeF() - 1; pt >= kSmallestPt - 1e-9; pt -= 1) {
        QFont f = m_designFont;
        f.setPointSizeF(pt);
        fonts << f;
    }
    auto labelling = [&](bool turned, const QFont &font, bool shorten) {
        LabelChoice c;
        c.turned = turned;
        c.font = font;
        const QFontMetricsF fm(font);
        // Across the axis: a turned label needs its line, a level one the
        // widest label (any may be the middle of its group) and a little.
        double need = fm.height();
        if (!turned) {
            double widest = 0;
            for (const QString &l : std::as_const(m_labels)) widest = qMax(widest, fm.horizontalAdvance(l));
            need = widest + 10;
        }
        c.step = qMax(1, int(std::ceil(need / qMax(1e-9, pitch) - 1e-9)));
        if (c.step % 2 == 0) ++c.step;   // odd: the label stands under the middle bar of its group
        place(c, n, pitch, need, width, margin,
              [&](int bar) { return (turned ? fm.height() : fm.horizontalAdvance(m_labels[bar])) / 2; });
        c.whole = !c.bars.isEmpty();
        if (!turned) {
            c.whole = c.whole && fm.height() <= room;
            return c;
        }
        c.longest = qMax(0.0, room);
        bool halfKept = true;
        for (int bar : std::as_const(c.bars)) {
            const QString &l = m_labels[bar];
            if (fm.horizontalAdvance(l) <= c.longest) continue;
            c.whole = false;
            // Shortened, a label must keep at least half of its text.
            const QString cut = QFontMetrics(font).elidedText(l, Qt::ElideRight, int(c.longest));
            halfKept = halfKept && cut.size() - 1 >= (l.size() + 1) / 2;
        }
        if (shorten) c.whole = !c.bars.isEmpty() && halfKept;
        return c;
    };
    const bool level = m_turnWhenNeeded || !isTurned(m_designAngle);
    const bool turnable = m_turnWhenNeeded || isTurned(m_designAngle);
    auto every = [n](const LabelChoice &c) { return c.whole && c.bars.size() == n; };
    LabelChoice chosen;
    bool found = n == 0;
    // To name every bar the labels get smaller than 7 points only to keep
    // their whole text, not to stand closer together.
    auto closeEnough = [&](bool turned, const QFont &f) {
        if (f.pointSizeF() >= kEveryBarSmallestPt - 1e-9) return true;
        QFont seven = f;
        seven.setPointSizeF(kEveryBarSmallestPt);
        return labelling(turned, seven, false).step == 1;
    };
    auto tryTo = [&](bool turned, bool smaller, bool all, bool shorten = false) {
        if (found) return;
        for (int i = 0; i < (smaller ? fonts.size() : 1) && !found; ++i) {
            if (all && !closeEnough(turned, fonts[i])) break;
            const LabelChoice c = labelling(turned, fonts[i], shorten);
            if (all ? every(c) : c.whole) chosen = c, found = true;
        }
    };
    // Every bar named: in the chart's own font and way, then the other way,
    // then smaller; else every k-th bar named: turned in the chart's font,
    // long names shortened while they keep at least half of their text,
    // else in the largest smaller font that keeps them whole; else fewer
    // level names; else none.
    if (level) tryTo(false, false, true);
    if (turnable) tryTo(true, false, true);
    tryTo(false, false, true);
    if (turnable) tryTo(true, true, true);
    if (level) tryTo(false, true, true);
    if (turnable) tryTo(true, false, false, true);
    if (turnable) tryTo(true, true, false);
    if (level) tryTo(false, false, false);
    tryTo(false, true, false);
    if (!found || n == 0) {
        // No bar named: the axis keeps its own way.
        chosen = LabelChoice();
        chosen.turned = !level;
        chosen.font = m_designFont;
    }

    const qreal angle = chosen.turned ? (isTurned(m_designAngle) ? m_designAngle : -90) : 0;
    m_applied = true;
    m_appliedAngle = angle;
    m_appliedFont = chosen.font;
    if (labelsAngle() != angle) setLabelsAngle(angle);
    if (labelsFont() != chosen.font) setLabelsFont(chosen.font);
    m_appliedFont = labelsFont();
    m_step = chosen.step;

    // The categories anew only when they would differ.
    QStringList shown;
    const QFontMetrics fm(chosen.font);
    for (int bar : std::as_const(chosen.bars)) {
        QString label = m_labels[bar];
        if (chosen.turned && fm.horizontalAdvance(label) > chosen.longest)
            label = fm.elidedText(label, Qt::ElideRight, int(chosen.longest));
        // Labels of an axis must differ; the padding does not show.
        while (shown.contains(label) || label.isEmpty()) label += QChar(0x200B);
        shown << label;
    }
    QString layout = shown.join(QChar(0x1F));
    for (double end : std::as_const(chosen.ends)) layout += QLatin1Char(';') + QString::number(end);
    if (layout != m_layout || categoriesLabels().isEmpty() != shown.isEmpty()) {
        m_layout = layout;
        for (const QString &l : categoriesLabels()) remove(l);
        setStartValue(-0.5);
        for (int i = 0; i < shown.size(); ++i) append(shown[i], chosen.ends[i]);
    }
    setRange(-0.5 - margin, qMax(0, n) - 0.5 + margin);
}

void TCategoryLabelsAxis::fitBars(double pitch)
{
    if (!m_chart) return;
    for (QAbstractSeries *s : m_chart->series()) {
        auto *bars = qobject_cast<QAbstractBarSeries *>(s);
        if (!bars || !bars->attachedAxes().contains(this)) continue;
        // Grouped bars share their category; stacked ones take it whole.
        const bool grouped = bars->type() == QAbstractSeries::SeriesTypeBar;
        const double barWidth = pitch * bars->barWidth() / (grouped ? qMax(qsizetype(1), bars->barSets().size()) : 1);
        for (QBarSet *set : bars->barSets()) {
            // The outline the chart (or its theme) gave the set.
            const QVariant applied = set->property(kAppliedPen);
            if (!applied.isValid() || set->pen() != applied.value<QPen>()) set->setProperty(kDesignPen, set->pen());
            const QPen design = set->property(kDesignPen).value<QPen>();
            QPen pen = design;
            const double outline = design.style() == Qt::NoPen ? 0 : qMax(1.0, design.widthF());
            // Too narrow to keep 2 pixels of fill inside its outline: the
            // bar is outlined in its own colour, at least a pixel wide.
            if (outline > 0 && barWidth - outline < 2) {
                pen = QPen(set->brush().color());
                pen.setWidthF(1);
            }
            if (set->pen() != pen) set->setPen(pen);
            set->setProperty(kAppliedPen, set->pen());
        }
    }
}
