#include "core/ChartAxes.h"

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGraphicsTextItem>
#include <QHash>
#include <QLegend>
#include <QLegendMarker>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QValueAxis>
#include <QXYSeries>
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
// The steps a value axis takes, times a power of ten: numbers a reader
// counts in without a pause.
constexpr double kRoundFactors[] = {1, 1.2, 1.5, 2, 2.5, 3, 4, 5, 6, 8};
} // namespace

namespace {
// The scales of an axis over lo..hi with round steps: from the step at or
// below lo to a step above hi (room over the highest bar), or to hi itself
// where topMayEqual and a step ends there (a share's axis ends at 100 %).
QList<ChartAxes::Scale> scaleCandidates(double lo, double hi, double minStep, int maxSteps, bool topMayEqual)
{
    const double span = hi - lo;
    const double smallest = std::pow(10.0, std::floor(std::log10(span / maxSteps / 10)));
    QList<ChartAxes::Scale> candidates;
    for (double power = smallest; power <= std::max(span, minStep) * 10; power *= 10)
        for (double f : kRoundFactors) {
            const double step = f * power;
            if (step < minStep * (1 - 1e-9)) continue;
            // A step of whole pieces counts whole pieces (no 2.5).
            if (minStep > 0 && std::fabs(step / minStep - std::round(step / minStep)) > 1e-9) continue;
            ChartAxes::Scale c;
            c.step = step;
            c.from = std::floor(lo / step + 1e-9) * step;
            c.to = std::ceil(hi / step - (topMayEqual ? 1e-9 : -1e-9)) * step;
            if (topMayEqual ? c.to < hi * (1 - 1e-12) : c.to <= hi) c.to += step;
            c.steps = int(std::lround((c.to - c.from) / step));
            if (c.steps >= 1 && c.steps <= maxSteps) candidates << c;
        }
    return candidates;
}

// Of the candidates the shortest axis wins, so that the largest value fills
// most of the plot, but of the axes hardly longer (a tenth) the one with
// the most steps, so that it reads as finely as it can.
ChartAxes::Scale bestOf(const QList<ChartAxes::Scale> &candidates)
{
    double shortest = candidates.first().to - candidates.first().from;
    for (const ChartAxes::Scale &c : candidates) shortest = std::min(shortest, c.to - c.from);
    ChartAxes::Scale best;
    bool found = false;
    for (const ChartAxes::Scale &c : candidates) {
        if (c.to - c.from > shortest * 1.1 + 1e-9) continue;
        if (!found || c.steps > best.steps || (c.steps == best.steps && c.to - c.from < best.to - best.from)) best = c;
        found = true;
    }
    return best;
}

void clampSpan(double &lo, double &hi, double minStep)
{
    lo = std::min(0.0, std::isfinite(lo) ? lo : 0.0);
    hi = std::max(0.0, std::isfinite(hi) ? hi : 0.0);
    if (hi - lo <= 0) hi = lo + qMax(minStep, 1.0);
}
} // namespace

ChartAxes::Scale ChartAxes::ChooseScale(double lo, double hi, double minStep, int maxSteps, bool topMayEqual)
{
    clampSpan(lo, hi, minStep);
    maxSteps = qMax(1, maxSteps);
    // Every round step from the one that takes maxSteps to reach past the
    // span up to the one that does in a single step.
    const QList<Scale> candidates = scaleCandidates(lo, hi, minStep, maxSteps, topMayEqual);
    // Values below zero and above it take a step on each side of 0 at least.
    if (candidates.isEmpty() && maxSteps < 64) return ChooseScale(lo, hi, minStep, maxSteps + 1, topMayEqual);
    if (candidates.isEmpty()) {
        Scale c;
        c.step = ChartAxes::RoundStep(hi - lo, maxSteps, minStep);
        c.from = std::floor(lo / c.step) * c.step;
        c.to = std::ceil(hi / c.step + 1e-9) * c.step;
        c.steps = qMax(1, int(std::lround((c.to - c.from) / c.step)));
        return c;
    }
    return bestOf(candidates);
}

bool ChartAxes::ChooseScales(const Span &a, const Span &b, int maxSteps, Scale *sa, Scale *sb)
{
    Span x = a, y = b;
    clampSpan(x.lo, x.hi, x.minStep);
    clampSpan(y.lo, y.hi, y.minStep);
    maxSteps = qMax(1, maxSteps);
    const QList<Scale> ca = scaleCandidates(x.lo, x.hi, x.minStep, maxSteps, x.topMayEqual);
    const QList<Scale> cb = scaleCandidates(y.lo, y.hi, y.minStep, maxSteps, y.topMayEqual);
    // For each number of steps both axes can take, the shortest of each;
    // the pair whose worse axis is filled best wins, but of the pairs hardly
    // worse (a tenth) the one with the most steps.
    struct Pair {
        Scale a, b;
        double fill = 0;
    };
    QList<Pair> pairs;
    for (int n = 1; n <= maxSteps; ++n) {
        QList<Scale> an, bn;
        for (const Scale &c : ca)
            if (c.steps == n) an << c;
        for (const Scale &c : cb)
            if (c.steps == n) bn << c;
        if (an.isEmpty() || bn.isEmpty()) continue;
        auto shortest = [](const QList<Scale> &l) {
            Scale s = l.first();
            for (const Scale &c : l)
                if (c.to - c.from < s.to - s.from) s = c;
            return s;
        };
        Pair p{shortest(an), shortest(bn)};
        p.fill = std::min((x.hi - x.lo) / (p.a.to - p.a.from), (y.hi - y.lo) / (p.b.to - p.b.from));
        pairs << p;
    }
    if (pairs.isEmpty()) return false;
    double best = 0;
    for (const Pair &p : std::as_const(pairs)) best = std::max(best, p.fill);
    const Pair *chosen = nullptr;
    for (const Pair &p : std::as_const(pairs))
        if (p.fill * 1.1 >= best - 1e-12 && (!chosen || p.a.steps > chosen->a.steps)) chosen = &p;
    *sa = chosen->a;
    *sb = chosen->b;
    return true;
}

namespace {
// The scale an axis was given and the most steps its height takes now.
const char *const kScale = "kivuna_scale";
const char *const kFitSteps = "kivuna_fit_steps";
const char *const kDesignFont = "kivuna_design_font";
const char *const kDesignTitle = "kivuna_design_title";
// The chart size at which the axis' title was found cut: no title there.
const char *const kNoTitleAt = "kivuna_no_title_at";

// The decimals a label of a step needs.
int decimalsOf(double step)
{
    int decimals = 0;
    while (decimals < 4 && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    return decimals;
}

void setScale(QValueAxis *axis, const ChartAxes::Scale &s)
{
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(s.from, s.to);
    axis->setTickCount(s.steps + 1);
    axis->setMinorTickCount(0);
    axis->setLabelFormat(QStringLiteral("%.%1f").arg(decimalsOf(s.step)));
}

// The axes whose steps fall on another axis' grid lines, and that axis.
QHash<const QValueAxis *, QPointer<QValueAxis>> &stepPartners()
{
    static QHash<const QValueAxis *, QPointer<QValueAxis>> partners;
    return partners;
}

QValueAxis *stepPartner(const QValueAxis *axis)
{
    const auto it = stepPartners().constFind(axis);
    return it == stepPartners().constEnd() ? nullptr : it.value().data();
}

// What the axis was scaled over (ScaleValueAxis), and the most steps it
// takes now (at most its own, fewer where the plot is low).
bool spanOf(const QValueAxis *axis, ChartAxes::Span *span, int *maxSteps)
{
    const QList<QVariant> scale = axis->property(kScale).toList();
    if (scale.size() != 5) return false;
    span->lo = scale[0].toDouble();
    span->hi = scale[1].toDouble();
    span->minStep = scale[2].toDouble();
    span->topMayEqual = scale[4].toBool();
    const int fit = axis->property(kFitSteps).toInt();
    *maxSteps = fit > 0 ? qMin(fit, scale[3].toInt()) : scale[3].toInt();
    return true;
}

// Puts the axis (and the axis that shares its steps) on the scale for what
// it was given and the room it has now.
void applyScale(QValueAxis *axis)
{
    ChartAxes::Span span, other;
    int steps = 0, otherSteps = 0;
    if (!spanOf(axis, &span, &steps)) return;
    QValueAxis *partner = stepPartner(axis);
    if (partner && spanOf(partner, &other, &otherSteps)) {
        ChartAxes::Scale mine, theirs;
        if (ChartAxes::ChooseScales(span, other, qMin(steps, otherSteps), &mine, &theirs)) {
            setScale(axis, mine);
            setScale(partner, theirs);
            return;
        }
    }
    setScale(axis, ChartAxes::ChooseScale(span.lo, span.hi, span.minStep, steps, span.topMayEqual));
}
} // namespace

void ChartAxes::ScaleValueAxis(QValueAxis *axis, double lo, double hi, double minStep, int maxSteps, bool topMayEqual)
{
    if (!axis) return;
    axis->setProperty(kScale, QVariantList{lo, hi, minStep, maxSteps, topMayEqual});
    applyScale(axis);
}

void ChartAxes::ShareSteps(QValueAxis *a, QValueAxis *b)
{
    if (!a || !b || a == b) return;
    // (The other axis' pointer clears itself when one goes.)
    for (QValueAxis *axis : {a, b})
        QObject::connect(axis, &QObject::destroyed, [axis] { stepPartners().remove(axis); });
    stepPartners().insert(a, b);
    stepPartners().insert(b, a);
    applyScale(a);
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

// ---- pictures and value labels ------------------------------------------------------------------

namespace {
// The chart's picture hook and what the picture changed, a child of the
// chart so that it goes with it.
class PictureHookHolder : public QObject {
public:
    explicit PictureHookHolder(QObject *chart) : QObject(chart) { setObjectName(QStringLiteral("kivuna_picture_hook")); }
    ChartAxes::PictureHook hook;
    bool inPicture = false;
    // The legend as the chart has it, while the picture moves or hides it.
    bool legendChanged = false;
    Qt::Alignment legendAlignment;
    bool legendWrapped = false;
    QMargins margins;
    // The chart's margins, while a small picture narrows them.
    bool marginsNarrowed = false;
    QMargins ownMargins;
    // The value axes the picture has no room for, with their series and
    // their series' legend entries.
    QList<QPointer<QAbstractAxis>> hiddenAxes;
    QList<QPointer<QAbstractSeries>> hiddenSeries;
    QList<QPointer<QLegendMarker>> hiddenMarkers;
    // The bars the picture lifts to a pixel, with their own values.
    struct Lifted {
        QPointer<QBarSet> set;
        int index;
        qreal value, least;
    };
    QList<Lifted> lifted;
};

PictureHookHolder *holderOf(const QChart *chart)
{
    if (!chart) return nullptr;
    for (QObject *o : chart->children())
        if (auto *h = dynamic_cast<PictureHookHolder *>(o)) return h;
    return nullptr;
}

void liftThinBars(QChart *chart, PictureHookHolder *h);
void lowerLiftedBars(PictureHookHolder *h);

// The bars the chart draws now lifted anew for its present size (on screen
// as in its picture).
void liftBarsAnew(QChart *chart)
{
    if (!chart || chart->size().width() <= 0) return;
    PictureHookHolder *h = holderOf(chart);
    if (!h) h = new PictureHookHolder(chart);
    lowerLiftedBars(h);
    liftThinBars(chart, h);
}

// The width the chart's layout gives each of count vertical axes: together
// at most 40 % of the width beside a side legend, in equal parts.
double roomBeside(QChart *chart, int count)
{
    const QMargins m = chart->margins();
    double across = chart->size().width() - m.left() - m.right();
    QLegend *legend = chart->legend();
    if (legend && legend->isVisible() && legend->isAttachedToChart() && (legend->alignment() & (Qt::AlignLeft | Qt::AlignRight)))
        across -= legend->size().width();
    return 0.4 * across / qMax(1, count);
}

// The axis takes as many steps as the plot's height holds labels, each a
// line and a half of its design font.
void fitSteps(QValueAxis *axis, double plotHeight)
{
    const QList<QVariant> scale = axis->property(kScale).toList();
    if (scale.size() != 5 || plotHeight <= 0) return;
    const int designSteps = scale[3].toInt();
    const double line = QFontMetricsF(axis->property(kDesignFont).value<QFont>()).height() * 1.5;
    const int fit = qBound(1, int(plotHeight / line) - 1, qMax(1, designSteps));
    if (fit == axis->property(kFitSteps).toInt()) return;
    axis->setProperty(kFitSteps, fit);
    applyScale(axis);
}

// The width the axis' numbers (with its title) take beside the plot in a font.
double widthBeside(const QChart *chart, const QValueAxis *axis, const QFont &font, bool title)
{
    const QFontMetricsF fm(font);
    double widest = 0;
    for (const QString &l : valueLabels(chart, axis)) widest = qMax(widest, fm.horizontalAdvance(l));
    // The labels' padding and the chart's own tolerance, the tick line; the
    // title's line and its padding.
    return widest + 12 + (title ? QFontMetricsF(axis->titleFont()).height() + 6 : 0);
}

// Whether the axis shows its title at this size of the chart, as designed.
bool titleDesigned(const QChart *chart, const QValueAxis *axis)
{
    return axis->property(kDesignTitle).toBool() && !axis->titleText().isEmpty()
           && axis->property(kNoTitleAt).toSizeF() != chart->size();
}

// The size (in points) of the names under the plot, where it has them; 0
// where it has none.
double namesSize(const QChart *chart)
{
    double pt = 0;
    for (QAbstractAxis *a : chart->axes(Qt::Horizontal))
        if (a->isVisible() && a->labelsVisible()) pt = qMax(pt, a->labelsFont().pointSizeF());
    return pt;
}

// The largest size (in points, down to 6) in which the axis' numbers fit
// the room, with its title where one fits; 0 where none does. The title
// stays only while the numbers keep the size of the names under the plot:
// where they would be smaller, the title goes first.
double largestFittingSize(const QChart *chart, const QValueAxis *axis, double room)
{
    const QFont design = axis->property(kDesignFont).value<QFont>();
    const bool title = titleDesigned(chart, axis);
    const double names = qMin(namesSize(chart), design.pointSizeF());
    for (bool withTitle : {title, false}) {
        const double least = withTitle ? qMax(6.0, names) : 6.0;
        for (double pt = design.pointSizeF(); pt >= least - 1e-9; pt -= 1) {
            QFont f = design;
            f.setPointSizeF(pt);
            if (widthBeside(chart, axis, f, withTitle) <= room) return pt;
        }
        if (!title) break;
    }
    return 0;
}

// The picture has no room for the axis' numbers: the axis goes, and with
// it its series and their legend entries (never the numbers alone).
void hideWithSeries(QChart *chart, QAbstractAxis *axis, PictureHookHolder *h)
{
    for (QAbstractSeries *s : chart->series()) {
        if (!s->isVisible() || !s->attachedAxes().contains(axis)) continue;
        for (QLegendMarker *m : chart->legend()->markers(s))
            if (m->isVisible()) m->setVisible(false), h->hiddenMarkers << m;
        s->setVisible(false);
        h->hiddenSeries << s;
    }
    axis->setVisible(false);
    h->hiddenAxes << axis;
}

void showHidden(PictureHookHolder *h)
{
    for (const QPointer<QAbstractAxis> &a : std::as_const(h->hiddenAxes))
        if (a) a->setVisible(true);
    for (const QPointer<QAbstractSeries> &s : std::as_const(h->hiddenSeries))
        if (s) s->setVisible(true);
    for (const QPointer<QLegendMarker> &m : std::as_const(h->hiddenMarkers))
        if (m) m->setVisible(true);
    h->hiddenAxes.clear();
    h->hiddenSeries.clear();
    h->hiddenMarkers.clear();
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
    PictureHookHolder *picture = holderOf(chart);
    if (picture && !picture->inPicture) picture = nullptr;
    QList<QAbstractAxis *> shown;
    for (QAbstractAxis *a : chart->axes(Qt::Vertical))
        if (a->isVisible()) shown << a;
    if (shown.isEmpty()) return;
    QList<QValueAxis *> axes;
    for (QAbstractAxis *a : std::as_const(shown)) {
        auto *axis = qobject_cast<QValueAxis *>(a);
        if (!axis) continue;
        if (!axis->property(kDesignFont).isValid()) {
            axis->setProperty(kDesignFont, axis->labelsFont());
            axis->setProperty(kDesignTitle, axis->isTitleVisible());
        }
        // Whole numbers or none: the chart never shortens them.
        axis->setTruncateLabels(false);
        axes << axis;
    }

    // Each axis' numbers in the largest size that fits beside the plot. In
    // a picture an axis whose numbers fit nowhere goes with its series: the
    // second one first, which leaves the first one its room.
    double room = 0;
    QList<double> sizes;
    for (;;) {
        room = roomBeside(chart, int(shown.size()));
        sizes.clear();
        QValueAxis *failing = nullptr;
        for (QValueAxis *axis : std::as_const(axes)) {
            fitSteps(axis, chart->plotArea().height());
            sizes << largestFittingSize(chart, axis, room);
            if (sizes.last() <= 0 && !failing) failing = axis;
        }
        if (!failing || !picture) break;
        QValueAxis *drop = failing;
        for (QValueAxis *axis : std::as_const(axes))
            if (axes.size() > 1 && (axis->alignment() & Qt::AlignRight)) drop = axis;
        hideWithSeries(chart, drop, picture);
        shown.removeOne(drop);
        axes.removeOne(drop);
        settle(chart);
    }

    // The axes' numbers in one size, the smallest of those that fit.
    double common = 0;
    for (double pt : std::as_const(sizes))
        if (pt > 0) common = common > 0 ? qMin(common, pt) : pt;
    for (int i = 0; i < axes.size(); ++i) {
        QValueAxis *axis = axes[i];
        QFont font = axis->property(kDesignFont).value<QFont>();
        if (common > 0) font.setPointSizeF(common);
        const bool labelsShown = sizes[i] > 0;
        const bool title = titleDesigned(chart, axis)
                           && (labelsShown ? widthBeside(chart, axis, font, true) <= room
                                           : QFontMetricsF(axis->titleFont()).height() + 6 <= room);
        if (axis->labelsFont() != font) axis->setLabelsFont(font);
        if (axis->isTitleVisible() != title) axis->setTitleVisible(title);
        if (axis->labelsVisible() != labelsShown) axis->setLabelsVisible(labelsShown);
    }
    // A title the chart had to cut ("...": the room across the axis is less
    // than it seemed) goes, at this size of the chart.
    settle(chart);
    bool cut = false;
    for (QValueAxis *axis : std::as_const(axes)) {
        if (!axis->isTitleVisible()) continue;
        const QString drawn = drawnTitle(chart, axis->alignment() & Qt::AlignLeft ? Qt::AlignLeft : Qt::AlignRight);
        if (drawn.isNull() || drawn == axis->titleText()) continue;
        axis->setProperty(kNoTitleAt, chart->size());
        axis->setTitleVisible(false);
        cut = true;
    }
    if (cut) settle(chart);
    liftBarsAnew(chart);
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

namespace {
// Lays the chart out and fits its value axes anew.
void refit(QChart *chart)
{
    settle(chart);
    if (findFitter(chart)) ChartAxes::FitValueLabels(chart);
    settle(chart);
}

// Whether the plot keeps room enough beside a legend that took some of its
// height: at least half of the height it had (plotHeight), and a few lines
// of the legend's font for its bars.
bool plotKept(QChart *chart, double plotHeight)
{
    const QRectF plot = chart->plotArea();
    return plot.height() >= plotHeight / 2 && plot.height() >= 4 * QFontMetricsF(chart->legend()->font()).height()
           && plot.bottom() <= chart->size().height();
}

// The legend above the plot in rows of the picture's width, as many as its
// entries take (the chart's layout keeps a legend above the plot to one
// row): the legend is placed by hand in the room the chart's top margin
// leaves for it. False where the rows would take the plot more than half
// of its height.
bool wrapLegendAbove(QChart *chart, PictureHookHolder *h, double plotHeight)
{
    QLegend *legend = chart->legend();
    const QMargins m = chart->margins();
    const QRectF across(m.left(), m.top(), chart->size().width() - m.left() - m.right(), chart->size().height() / 2);
    legend->detachFromChart();
    legend->setAlignment(Qt::AlignTop);
    h->legendWrapped = true;
    h->margins = m;
    legend->setGeometry(across);
    if (legend->layout()) legend->layout()->activate();
    // The rows the entries took.
    double bottom = across.top();
    for (QGraphicsTextItem *t : drawnTexts(legend))
        bottom = qMax(bottom, chart->mapRectFromScene(t->parentItem() ? t->parentItem()->sceneBoundingRect() : t->sceneBoundingRect()).bottom());
    const double height = std::ceil(bottom - across.top()) + 2;
    legend->setGeometry(QRectF(across.topLeft(), QSizeF(across.width(), height)));
    chart->setMargins(QMargins(m.left(), m.top() + int(height), m.right(), m.bottom()));
    refit(chart);
    if (legend->layout()) legend->layout()->activate();
    return legendWhole(chart) && plotKept(chart, plotHeight);
}

void unwrapLegend(QChart *chart, PictureHookHolder *h)
{
    if (!h->legendWrapped) return;
    h->legendWrapped = false;
    chart->setMargins(h->margins);
    chart->legend()->attachToChart();
}

// A picture's legend names its entries whole and leaves the value axes room
// for their numbers, or is not drawn: one beside the plot that cuts them,
// or takes the axes' room, goes above the plot, in one row where that
// holds it, else in rows, as long as the plot keeps at least half of its
// height there; else it goes.
void fitPictureLegend(QChart *chart, PictureHookHolder *h)
{
    QLegend *legend = chart->legend();
    if (!legend || !legend->isVisible() || !legend->isAttachedToChart()) return;
    const bool beside = legend->alignment() & (Qt::AlignLeft | Qt::AlignRight);
    if (legendWhole(chart) && (!beside || h->hiddenAxes.isEmpty())) return;
    h->legendChanged = true;
    h->legendAlignment = legend->alignment();
    const double plotHeight = chart->plotArea().height();
    if (beside) {
        showHidden(h);
        legend->setAlignment(Qt::AlignTop);
        refit(chart);
        if (legendWhole(chart) && plotKept(chart, plotHeight)) return;
    }
    showHidden(h);
    if (wrapLegendAbove(chart, h, plotHeight)) return;
    unwrapLegend(chart, h);
    showHidden(h);
    legend->setVisible(false);
    refit(chart);
}
} // namespace

namespace {

// A bar whose value is above zero shows, on screen and in the picture: one
// that would be lower (narrower, lying) than a pixel and a half, which the
// chart draws as little more than its outline or as nothing, is drawn that
// high. The bars' own values come back before the chart is laid out anew
// (and where the chart's owner has not given the bar a value since).
void liftThinBars(QChart *chart, PictureHookHolder *h)
{
    for (QAbstractSeries *s : chart->series()) {
        auto *bars = qobject_cast<QAbstractBarSeries *>(s);
        if (!bars || !bars->isVisible()) continue;
        const auto type = bars->type();
        const bool lying = type == QAbstractSeries::SeriesTypeHorizontalBar
                           || type == QAbstractSeries::SeriesTypeHorizontalStackedBar;
        if (!lying && type != QAbstractSeries::SeriesTypeBar && type != QAbstractSeries::SeriesTypeStackedBar)
            continue;
        QValueAxis *axis = nullptr;
        for (QAbstractAxis *a : bars->attachedAxes())
            if (auto *v = qobject_cast<QValueAxis *>(a)) axis = v;
        const double length = lying ? chart->plotArea().width() : chart->plotArea().height();
        if (!axis || length <= 0 || axis->max() <= axis->min() || axis->min() > 0) continue;
        const double least = 1.5 * (axis->max() - axis->min()) / length;
        for (QBarSet *set : bars->barSets())
            for (int i = 0; i < set->count(); ++i)
                if (const qreal v = set->at(i); v > 0 && v < least) {
                    h->lifted.append({set, i, v, least});
                    set->replace(i, least);
                }
    }
}

void lowerLiftedBars(PictureHookHolder *h)
{
    for (const PictureHookHolder::Lifted &l : std::as_const(h->lifted))
        if (l.set && l.index < l.set->count() && l.set->at(l.index) == l.least) l.set->replace(l.index, l.value);
    h->lifted.clear();
}

} // namespace

void ChartAxes::SetPictureHook(QChart *chart, PictureHook hook)
{
    if (!chart) return;
    PictureHookHolder *h = holderOf(chart);
    if (!h) h = new PictureHookHolder(chart);
    h->hook = std::move(hook);
}

// A picture narrower or lower than this (in pixels) keeps only a thin
// margin at those edges: the room is the plot's and the axes' numbers'.
constexpr double kSmallPicture = 300;
constexpr int kSmallPictureMargin = 4;

void ChartAxes::BeginPicture(QChart *chart)
{
    if (!chart) return;
    PictureHookHolder *h = holderOf(chart);
    if (!h) h = new PictureHookHolder(chart);
    if (h->inPicture) return;
    h->inPicture = true;
    QMargins m = chart->margins();
    h->ownMargins = m;
    if (chart->size().width() < kSmallPicture) {
        m.setLeft(qMin(m.left(), kSmallPictureMargin));
        m.setRight(qMin(m.right(), kSmallPictureMargin));
    }
    if (chart->size().height() < kSmallPicture) {
        m.setTop(qMin(m.top(), kSmallPictureMargin));
        m.setBottom(qMin(m.bottom(), kSmallPictureMargin));
    }
    h->marginsNarrowed = m != h->ownMargins;
    if (h->marginsNarrowed) chart->setMargins(m);
    if (h->hook) h->hook(true);
    // Twice: the legend may have changed with the hook, the axes with the fit.
    for (int i = 0; i < 2; ++i) {
        settle(chart);
        if (findFitter(chart)) FitValueLabels(chart);
    }
    settle(chart);
    fitPictureLegend(chart, h);
    settle(chart);
    liftBarsAnew(chart);
    settle(chart);
}

void ChartAxes::EndPicture(QChart *chart)
{
    PictureHookHolder *h = holderOf(chart);
    if (!h || !h->inPicture) return;
    h->inPicture = false;
    lowerLiftedBars(h);
    showHidden(h);
    unwrapLegend(chart, h);
    if (h->marginsNarrowed) {
        h->marginsNarrowed = false;
        chart->setMargins(h->ownMargins);
    }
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
    setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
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
// The spacings of the axis grow with its font, so that a chart in a larger
// font is the same picture, larger: the room the bars keep from the value
// axes' lines and the room between two level labels, in lines of the
// chart's label font (3 and 10 pixels in a font of 9 points).
constexpr double kAxisGapLines = 0.18;
constexpr double kLevelSpacingLines = 0.6;
// The smallest labels a chart draws, in points (as the value labels), and
// the smallest it takes to name every bar rather than every k-th one.
constexpr double kSmallestPt = 6;
constexpr double kEveryBarSmallestPt = 7;
// Points no wider than this part of the room between two bars (a line's
// points keep their own size while they stand apart).
constexpr double kPointPitchPart = 0.7;
const char *const kDesignPen = "kivuna_design_pen";
const char *const kAppliedPen = "kivuna_applied_pen";
const char *const kDesignMarker = "kivuna_design_marker";
const char *const kAppliedMarker = "kivuna_applied_marker";

bool isTurned(qreal angle) { return std::fmod(std::fabs(angle), 180.0) > 45; }
} // namespace

// Where the bars stand along the axis and how much room the labels have.
struct TCategoryLabelsAxis::Geometry {
    int n = 0;              // bars
    double width = 600;     // of the plot
    double margin = 0;      // in bars, beyond the outer bars' halves
    double pitch = 600;     // from one bar to the next, in pixels
    double room = 1e9;      // below the plot: a turned label's length, a level one's height
    double before = 0, after = 0;   // the chart's width left and right of the plot
    double centre(int bar) const { return (margin + bar + 0.5) * pitch; }
};

// One way of labelling the bars: level or turned, in a font, every step-th
// bar named, from the first one on.
struct TCategoryLabelsAxis::Choice {
    bool turned = false;
    QFont font;
    int step = 0;
    double longest = 1e9;   // a turned label longer than this is shortened
    QList<int> bars;        // the bar each label names
    bool whole = false;     // every label shown whole (or kept at least half)
};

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
    takeDesign();
    const Geometry g = measure();
    fitBars(g.pitch);
    fitPoints(g.pitch);
    apply(choose(g), g);
    liftBarsAnew(m_chart);
}

void TCategoryLabelsAxis::takeDesign()
{
    // The font and angle the chart gave (it may change them at any time).
    if (!m_applied || labelsFont() != m_appliedFont) m_designFont = labelsFont();
    if (!m_applied || labelsAngle() != m_appliedAngle) m_designAngle = labelsAngle();
}

double TCategoryLabelsAxis::lines(double count) const { return count * QFontMetricsF(m_designFont).height(); }

TCategoryLabelsAxis::Geometry TCategoryLabelsAxis::measure() const
{
    Geometry g;
    g.n = int(m_labels.size());
    // (Before the chart is laid out, a plot of a usual width; a chart too
    // small for a plot has none.)
    if (m_chart && m_chart->size().width() > 0) g.width = qMax(0.0, m_chart->plotArea().width());
    // The first and last bars keep clear of the value axes' lines.
    const double gap = lines(kAxisGapLines);
    g.margin = g.n > 0 && g.width > 4 * gap ? gap * g.n / (g.width - 2 * gap) : 0;
    g.pitch = g.n > 0 ? g.width / (g.n + 2 * g.margin) : g.width;
    // The chart gives the axis at most 40 % of its height, less its paddings
    // (the height a small picture's thinner margins give goes to the plot,
    // not to the names).
    if (m_chart && m_chart->size().height() > 0) {
        const PictureHookHolder *h = holderOf(m_chart);
        const QMargins cm = h && h->marginsNarrowed ? h->ownMargins : m_chart->margins();
        g.room = 0.4 * (m_chart->size().height() - cm.top() - cm.bottom()) - 12;
    }
    if (m_chart && m_chart->plotArea().width() > 0) {
        g.before = m_chart->plotArea().left();
        g.after = m_chart->size().width() - m_chart->plotArea().right();
    }
    return g;
}

QList<QFont> TCategoryLabelsAxis::fonts() const
{
    QList<QFont> out{m_designFont};
    for (double pt = m_designFont.pointSizeF() - 1; pt >= kSmallestPt - 1e-9; pt -= 1) {
        QFont f = m_designFont;
        f.setPointSizeF(pt);
        out << f;
    }
    return out;
}

TCategoryLabelsAxis::Choice TCategoryLabelsAxis::labelling(const Geometry &g, bool turned, const QFont &font, bool shorten) const
{
    Choice c;
    c.turned = turned;
    c.font = font;
    const QFontMetricsF fm(font);
    // Across the axis a turned label needs its line, a level one the widest
    // label (any may be named) and a little.
    double need = fm.height();
    if (!turned) {
        double widest = 0;
        for (const QString &l : m_labels) widest = qMax(widest, fm.horizontalAdvance(l));
        need = widest + lines(kLevelSpacingLines);
    }
    c.step = qMax(1, int(std::ceil(need / qMax(1e-9, g.pitch) - 1e-9)));
    auto half = [&](int bar) { return (turned ? fm.height() : fm.horizontalAdvance(m_labels[bar])) / 2; };
    // The first bar is named first, then every step-th one, each label
    // inside the chart (the outer ones may reach beside the plot, below the
    // value axes' numbers).
    for (int bar = 0; bar < g.n; bar += c.step) {
        const double centre = g.centre(bar);
        if (centre - half(bar) < -g.before) continue;
        if (centre + half(bar) > g.width + g.after) break;
        c.bars << bar;
    }
    c.whole = !c.bars.isEmpty();
    if (!turned) {
        c.whole = c.whole && fm.height() <= g.room;
        return c;
    }
    c.longest = qMax(0.0, g.room);
    QList<int> kept;
    for (int bar : std::as_const(c.bars)) {
        const QString &l = m_labels[bar];
        if (fm.horizontalAdvance(l) <= c.longest) {
            kept << bar;
            continue;
        }
        c.whole = false;
        // Shortened, a label must keep at least half of its text; one that
        // cannot leaves its bar unnamed.
        const QString cut = QFontMetrics(font).elidedText(l, Qt::ElideRight, int(c.longest));
        if (cut.size() - 1 >= (l.size() + 1) / 2) kept << bar;
    }
    if (shorten) {
        // Most of the bars it would name keep their names.
        c.whole = !kept.isEmpty() && kept.size() * 2 >= c.bars.size();
        c.bars = kept;
    }
    return c;
}

TCategoryLabelsAxis::Choice TCategoryLabelsAxis::choose(const Geometry &g) const
{
    const QList<QFont> all = fonts();
    const bool level = m_turnWhenNeeded || !isTurned(m_designAngle);
    const bool turnable = m_turnWhenNeeded || isTurned(m_designAngle);
    Choice chosen;
    bool found = g.n == 0 || g.width < 1;
    // To name every bar the labels get smaller than 7 points only to keep
    // their whole text, not to stand closer together.
    auto closeEnough = [&](bool turned, const QFont &f) {
        if (f.pointSizeF() >= kEveryBarSmallestPt - 1e-9) return true;
        QFont seven = f;
        seven.setPointSizeF(kEveryBarSmallestPt);
        return labelling(g, turned, seven, false).step == 1;
    };
    auto tryTo = [&](bool turned, bool smaller, bool everyBar, bool shorten = false) {
        for (int i = 0; i < (smaller ? all.size() : 1) && !found; ++i) {
            if (everyBar && !closeEnough(turned, all[i])) break;
            const Choice c = labelling(g, turned, all[i], shorten);
            if (everyBar ? c.whole && c.bars.size() == g.n : c.whole) chosen = c, found = true;
        }
    };
    // Every bar named: in the chart's own font and way, then the other way,
    // then smaller; else every k-th bar named: turned in the chart's font,
    // long names shortened while most keep at least half of their text,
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
    if (!found || g.n == 0 || g.width < 1) {
        // No bar named: the axis keeps its own way.
        chosen = Choice();
        chosen.turned = !level;
        chosen.font = m_designFont;
    }
    return chosen;
}

void TCategoryLabelsAxis::apply(const Choice &chosen, const Geometry &g)
{
    const qreal angle = chosen.turned ? (isTurned(m_designAngle) ? m_designAngle : -90) : 0;
    m_applied = true;
    m_appliedAngle = angle;
    m_appliedFont = chosen.font;
    if (labelsAngle() != angle) setLabelsAngle(angle);
    if (labelsFont() != chosen.font) setLabelsFont(chosen.font);
    m_appliedFont = labelsFont();
    m_step = chosen.step;

    // Each label stands on its own bar, at the end of the range from the
    // bar named before it (from the axis' start for the first one).
    QStringList shown;
    QList<double> ends;
    const QFontMetrics fm(chosen.font);
    for (int bar : chosen.bars) {
        QString label = m_labels[bar];
        if (chosen.turned && fm.horizontalAdvance(label) > chosen.longest)
            label = fm.elidedText(label, Qt::ElideRight, int(chosen.longest));
        // Labels of an axis must differ; the padding does not show.
        while (shown.contains(label) || label.isEmpty()) label += QChar(0x200B);
        shown << label;
        ends << bar;
    }
    const double start = -0.5 - g.margin;
    // The categories anew only when they would differ.
    QString layout = shown.join(QChar(0x1F)) + QLatin1Char(';') + QString::number(start);
    for (int i = 0; i < ends.size(); ++i) layout += QLatin1Char(';') + QString::number(ends[i]);
    if (layout != m_layout || categoriesLabels().isEmpty() != shown.isEmpty()) {
        m_layout = layout;
        for (const QString &l : categoriesLabels()) remove(l);
        setStartValue(start);
        for (int i = 0; i < shown.size(); ++i) append(shown[i], ends[i]);
    }
    setRange(-0.5 - g.margin, qMax(0, g.n) - 0.5 + g.margin);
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
            // bar is outlined in its own colour, at least a pixel wide. So
            // is a bar whose outline is the colour of the chart's
            // background: a bar lower than its outline would be nothing
            // but that outline, unseen on the background.
            const bool unseen = outline > 0 && design.color() == m_chart->backgroundBrush().color();
            if (outline > 0 && (barWidth - outline < 2 || unseen)) {
                pen = QPen(set->brush().color());
                pen.setWidthF(1);
            }
            if (set->pen() != pen) set->setPen(pen);
            set->setProperty(kAppliedPen, set->pen());
        }
    }
}

void TCategoryLabelsAxis::fitPoints(double pitch)
{
    if (!m_chart) return;
    for (QAbstractSeries *s : m_chart->series()) {
        auto *line = qobject_cast<QXYSeries *>(s);
        if (!line || !line->attachedAxes().contains(this)) continue;
        // The size the chart gave the points, and the size they get here: no
        // wider than most of the room between two bars, so that the points
        // of a long row stand apart rather than as a band.
        const QVariant applied = line->property(kAppliedMarker);
        if (!applied.isValid() || !qFuzzyCompare(line->markerSize(), applied.toDouble()))
            line->setProperty(kDesignMarker, line->markerSize());
        const double design = line->property(kDesignMarker).toDouble();
        const double size = qBound(2.0, pitch * kPointPitchPart, qMax(2.0, design));
        if (!qFuzzyCompare(line->markerSize(), size)) line->setMarkerSize(size);
        line->setProperty(kAppliedMarker, line->markerSize());
    }
}
