/*
 * Draws bars on a left axis and lines on a right axis over shared category labels, with a legend
 * that works as a set of check boxes. Each series has a record in m_series with its values, colour
 * and flags, and its number is its index there. The setters change the records, and refresh()
 * carries them over to the Qt series, axes and legend markers. Categories must be set before
 * values. Clicks from Qt pass through ClickSeriesPoint, which filters them and sends the signals.
 */
#include "comparisons/TrendChart.h"

#include "core/ChartAxes.h"
#include "core/ChartText.h"
#include "core/DMp.h"

#include <QBarSeries>
#include <QBarLegendMarker>
#include <QBarSet>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QValueAxis>
#include <cmath>

namespace {
// The legend's check boxes are plain characters put before the title in the marker's label; the
// stored title stays without them.
const QString kOn = QStringLiteral("☑ ");
const QString kOff = QStringLiteral("☐ ");
} // namespace

TTrendChart::TTrendChart(QWidget *parent) : QChartView(parent)
{
    setObjectName(QStringLiteral("Chart1"));
    setRenderHint(QPainter::Antialiasing);
    QChart *c = chart();
    c->setBackgroundBrush(Qt::white);
    c->setTitle(QString());
    c->setAnimationOptions(QChart::NoAnimation);
    c->legend()->setAlignment(Qt::AlignLeft);
    c->legend()->setVisible(true);

    ChartAxes::UseThousandsSeparators(c);

    // One bar series holds the sets of all bar series added later, so that Qt groups them side by
    // side in a category.
    m_bars = new QBarSeries(c);
    c->addSeries(m_bars);
    m_bottom = new TCategoryLabelsAxis(c);
    m_bottom->setLabelsAngle(-90);
    m_left = new QValueAxis(c);
    m_left->setTitleText(QStringLiteral("売上"));
    m_right = new QValueAxis(c);
    m_right->setTitleText(QStringLiteral("数量"));
    // The axes must belong to the chart before a series can be attached to them.
    m_bottom->AttachTo(c);
    c->addAxis(m_left, Qt::AlignLeft);
    c->addAxis(m_right, Qt::AlignRight);
    m_bars->attachAxis(m_bottom);
    m_bars->attachAxis(m_left);
    // Qt reports the clicked set, not a number, so the set is looked up by its pointer.
    // ClickSeriesPoint drops the -1 of an unknown set.
    auto seriesOf = [this](QBarSet *set) {
        for (int i = 0; i < m_series.size(); ++i)
            if (m_series[i].set == set) return i;
        return -1;
    };
    connect(m_bars, &QBarSeries::clicked, this, [this, seriesOf](int index, QBarSet *set) {
        ClickSeriesPoint(seriesOf(set), index, false);
    });
    connect(m_bars, &QBarSeries::doubleClicked, this, [this, seriesOf](int index, QBarSet *set) {
        ClickSeriesPoint(seriesOf(set), index, true);
    });
    ChartText::UseFont(c);
    ChartAxes::KeepValueLabelsWhole(c);
    // The picture shows no check boxes: its legend names the series it draws.
    ChartAxes::SetPictureHook(c, [this](bool) { updateMarkers(); });
    rescale();
}

TTrendChart::~TTrendChart() = default;

// Returns the number by which the other methods address the series. Bars start shown, and m_bars
// takes ownership of the set.
int TTrendChart::AddBarSeries(const QString &title, const QColor &color)
{
    Series s;
    s.bar = true;
    s.title = title;
    s.color = color;
    s.shown = true;
    s.clickable = true;
    s.set = new QBarSet(title);
    s.set->setColor(color);
    s.set->setBorderColor(color);
    m_bars->append(s.set);
    m_series << s;
    refresh();
    return int(m_series.size()) - 1;
}

int TTrendChart::AddLineSeries(const QString &title, const QColor &color)
{
    Series s;
    s.bar = false;
    s.title = title;
    s.color = color;
    // Lines start hidden, so the right axis has no scale until one of them is switched on.
    s.shown = false;
    s.line = new QLineSeries(chart());
    s.line->setName(title);
    QPen pen(color);
    pen.setWidth(2);
    s.line->setPen(pen);
    s.line->setPointsVisible(true);
    s.line->setMarkerSize(7);
    chart()->addSeries(s.line);
    s.line->attachAxis(m_bottom);
    s.line->attachAxis(m_right);
    // Taken before the record is appended, so it equals the index the record will get. The click
    // handlers below keep it by value.
    const int number = int(m_series.size());
    // A line reports the clicked point in axis values. Positions are whole numbers on the x axis,
    // so a click at 3.4 counts as position 3 and one at 3.6 as position 4.
    connect(s.line, &QLineSeries::clicked, this,
            [this, number](const QPointF &p) { ClickSeriesPoint(number, int(std::lround(p.x())), false); });
    connect(s.line, &QLineSeries::doubleClicked, this,
            [this, number](const QPointF &p) { ClickSeriesPoint(number, int(std::lround(p.x())), true); });
    m_series << s;
    refresh();
    return int(m_series.size()) - 1;
}

bool TTrendChart::IsBar(int series) const { return series >= 0 && series < m_series.size() && m_series[series].bar; }

QString TTrendChart::SeriesTitle(int series) const
{
    return series >= 0 && series < m_series.size() ? m_series[series].title : QString();
}

void TTrendChart::SetSeriesTitle(int series, const QString &title)
{
    if (series < 0 || series >= m_series.size()) return;
    Series &s = m_series[series];
    s.title = title;
    if (s.set) s.set->setLabel(title);
    if (s.line) s.line->setName(title);
    updateMarkers();
}

// Empties labels, rows and values but keeps the series with their titles, colours and flags, ready
// for the next SetCategories.
void TTrendChart::Clear()
{
    m_labels.clear();
    m_rows.clear();
    for (Series &s : m_series) s.values.clear();
    refresh();
}

void TTrendChart::SetCategories(const QStringList &labels, const QList<int> &rows)
{
    m_labels = labels;
    m_rows = rows;
    for (Series &s : m_series) s.values.resize(labels.size(), 0.0);
    refresh();
}

// Fits the values to the categories: a short list is filled up with 0 and a longer one is cut off.
// Without categories nothing is kept.
void TTrendChart::SetValues(int series, const QList<QVariant> &values)
{
    if (series < 0 || series >= m_series.size()) return;
    Series &s = m_series[series];
    s.values.clear();
    for (int i = 0; i < m_labels.size(); ++i) {
        const QVariant v = values.value(i);
        // A missing value is drawn as 0.
        s.values << (v.isValid() && !v.isNull() ? v.toDouble() : 0.0);
    }
    refresh();
}

double TTrendChart::DrawnValue(int series, int position) const
{
    if (series < 0 || series >= m_series.size()) return 0;
    return m_series[series].values.value(position, 0.0);
}

// Translates a position into the caller's row, or -1 outside the labels. Positions without an
// entry in m_rows stand for themselves, so with no rows given position 4 is row 4.
int TTrendChart::RowOfPoint(int position) const
{
    if (position < 0 || position >= m_labels.size()) return -1;
    return position < m_rows.size() ? m_rows[position] : position;
}

bool TTrendChart::IsSeriesShown(int series) const
{
    return series >= 0 && series < m_series.size() && m_series[series].shown;
}

void TTrendChart::SetSeriesShown(int series, bool on)
{
    if (series < 0 || series >= m_series.size()) return;
    m_series[series].shown = on;
    refresh();
}

bool TTrendChart::RightGridShown() const { return m_right->isGridLineVisible(); }

bool TTrendChart::IsSeriesClickable(int series) const
{
    return series >= 0 && series < m_series.size() && m_series[series].clickable;
}

void TTrendChart::SetSeriesClickable(int series, bool on)
{
    if (series >= 0 && series < m_series.size()) m_series[series].clickable = on;
}

// A hidden series stays in the chart, so its clicks have to be dropped here. A click that passes
// sends two signals: first the one with series and position, then through ClickPoint the one with
// the row.
void TTrendChart::ClickSeriesPoint(int series, int position, bool doubleClick)
{
    if (!IsSeriesClickable(series) || !IsSeriesShown(series) || RowOfPoint(position) < 0) return;
    if (doubleClick) emit SeriesPointDoubleClicked(series, position);
    else emit SeriesPointClicked(series, position);
    ClickPoint(position, doubleClick);
}

QString TTrendChart::Export(const QString &proposal) { return DM_p ? DM_p->GRAPH_EXPORT(chart(), proposal) : QString(); }

void TTrendChart::ClickPoint(int position, bool doubleClick)
{
    const int row = RowOfPoint(position);
    if (row < 0) return;
    if (doubleClick) emit PointDoubleClicked(row);
    else emit PointClicked(row);
}

// The bars' markers share one series, so they are told apart by their bar set; a line's marker is
// known by its series.
void TTrendChart::legendClicked(QLegendMarker *marker)
{
    for (int i = 0; i < m_series.size(); ++i) {
        const Series &s = m_series[i];
        const bool mine = s.bar ? marker->type() == QLegendMarker::LegendMarkerTypeBar
                                      && static_cast<QBarLegendMarker *>(marker)->barset() == s.set
                                : marker->series() == s.line;
        if (mine) {
            SetSeriesShown(i, !s.shown);
            return;
        }
    }
}

// Rewrites the whole picture from the records. The axes' visibility and scale depend on which
// series are shown, so they are settled after the loop over the series.
void TTrendChart::refresh()
{
    m_bottom->SetLabels(m_labels);
    for (Series &s : m_series) {
        if (s.bar) {
            s.set->remove(0, s.set->count());
            QList<qreal> v;
            for (double d : std::as_const(s.values)) v << d;
            s.set->append(v);
            // A hidden bar keeps its place in the group but draws nothing.
            const QColor c = s.shown ? s.color : QColor(Qt::transparent);
            s.set->setColor(c);
            s.set->setBorderColor(c);
        } else {
            QList<QPointF> pts;
            for (int i = 0; i < s.values.size(); ++i) pts << QPointF(i, s.values[i]);
            s.line->replace(pts);
            // A hidden line keeps its legend entry and draws nothing.
            QPen pen(s.shown ? s.color : QColor(Qt::transparent));
            pen.setWidth(2);
            s.line->setPen(pen);
            s.line->setBrush(s.shown ? QBrush(s.color) : QBrush(Qt::transparent));
            s.line->setPointsVisible(s.shown);
        }
    }
    // The right axis draws grid lines unless amounts and quantities show together.
    bool barShown = false, lineShown = false;
    // Sets the flag of the kind the series belongs to. Hidden series add nothing, so one shown bar
    // is enough for barShown.
    for (const Series &s : std::as_const(m_series)) (s.bar ? barShown : lineShown) |= s.shown;
    m_right->setGridLineVisible(!(barShown && lineShown));
    // An axis goes with its series: no scale for what is not drawn.
    m_left->setVisible(barShown);
    m_right->setVisible(lineShown);
    rescale();
    updateMarkers();
}

void TTrendChart::updateMarkers()
{
    // Decides whether labels get boxes. The picture hook ignores its argument because the state is
    // asked for here.
    const bool picture = ChartAxes::InPicture(chart());
    for (QLegendMarker *m : chart()->legend()->markers()) {
        for (const Series &s : std::as_const(m_series)) {
            const bool mine = s.bar ? m->type() == QLegendMarker::LegendMarkerTypeBar
                                          && static_cast<QBarLegendMarker *>(m)->barset() == s.set
                                    : m->series() == s.line;
            if (!mine) continue;
            // A hidden series keeps its legend entry, with its box unticked;
            // the picture has no boxes and names only what it draws.
            m->setLabel(picture ? s.title : (s.shown ? kOn : kOff) + s.title);
            m->setBrush(s.color);
            m->setPen(QPen(s.color));
            m->setVisible(!picture || s.shown);
        }
        // This method runs on each refresh, so the old connection goes first. With two connections
        // one click would toggle the series twice and seem to do nothing.
        m->disconnect(this);
        connect(m, &QLegendMarker::clicked, this, [this, m] { legendClicked(m); });
    }
}

// The bounds start at 0, so zero is within the range handed to each axis: values from 120 to 300
// give 0 to 300, and values from -50 to 300 give -50 to 300. Hidden series are left out, so
// showing or hiding one can change the scale.
void TTrendChart::rescale()
{
    double blo = 0, bhi = 0, llo = 0, lhi = 0;
    for (const Series &s : std::as_const(m_series)) {
        if (!s.shown) continue;
        for (double v : s.values) {
            (s.bar ? blo : llo) = std::min(s.bar ? blo : llo, v);
            (s.bar ? bhi : lhi) = std::max(s.bar ? bhi : lhi, v);
        }
    }
    ChartAxes::ScaleValueAxis(m_left, blo, bhi, 1);
    ChartAxes::ScaleValueAxis(m_right, llo, lhi, 1);
}
