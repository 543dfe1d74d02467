#pragma once
// The chart of the reports with an amount and a quantity axis (the yearly,
// monthly and daily trends, the monthly comparison of fiscal years), written
// once:
//   - any number of amount series drawn as bars on the left axis "売上"
//     (grouped side by side per category) and of quantity series drawn as
//     lines with square points on the right axis "数量";
//   - the legend on the left with a check box per series: bars are shown at
//     start, lines hidden; a click on a legend entry switches its series;
//   - the right axis draws grid lines unless amounts and quantities are
//     shown together; an axis whose series are all hidden is hidden with
//     them; the right axis' minimum stays at zero (or below for negative
//     quantities), its label step is at least 1;
//   - both value axes step by round numbers with thousands separators
//     (core/ChartAxes.h);
//   - the bottom axis has no grid and its labels are turned 90 degrees,
//     thinned out to what fits;
//   - a missing (null) value is drawn as 0;
//   - a point-to-row map: each category (bar position) stands for a row of
//     the report's grid; clicking a bar reports that row, double-clicking too;
//     a click on a point of a series that takes clicks also reports the
//     series (SeriesPointClicked): bars take clicks, lines do not, unless
//     the report says otherwise (SetSeriesClickable);
//   - the picture goes through DM_p's chart export; its legend has no check
//     boxes and lists only the series shown.
#include <QChartView>
#include <QColor>
#include <QList>
#include <QStringList>
#include <QVariant>

class TCategoryLabelsAxis;
class QBarSeries;
class QBarSet;
class QLegendMarker;
class QLineSeries;
class QValueAxis;

class TTrendChart : public QChartView {
    Q_OBJECT
public:
    explicit TTrendChart(QWidget *parent = nullptr);
    ~TTrendChart() override;

    // Series in the order they are added; the index is the series' number.
    int AddBarSeries(const QString &title, const QColor &color);
    int AddLineSeries(const QString &title, const QColor &color);
    int SeriesCount() const { return int(m_series.size()); }
    bool IsBar(int series) const;
    QString SeriesTitle(int series) const;
    void SetSeriesTitle(int series, const QString &title);

    // Empties every series and the categories.
    void Clear();
    // The categories (bottom axis labels) and the grid row each stands for;
    // rows may be shorter than labels (then the position is the row).
    void SetCategories(const QStringList &labels, const QList<int> &rows = {});
    // The values of one series, one per category; an invalid (null) value is
    // drawn as 0.
    void SetValues(int series, const QList<QVariant> &values);
    // What a series draws at a position (0 for a null value).
    double DrawnValue(int series, int position) const;
    int CategoryCount() const { return int(m_labels.size()); }
    QStringList Categories() const { return m_labels; }

    // The grid row of a position, -1 when there is none.
    int RowOfPoint(int position) const;

    // Shown state of a series, as its legend check box; switching it is what
    // a legend click does.
    bool IsSeriesShown(int series) const;
    void SetSeriesShown(int series, bool on);
    // Whether the right axis draws its grid lines now.
    bool RightGridShown() const;
    // Whether a click on a point of the series is taken.
    bool IsSeriesClickable(int series) const;
    void SetSeriesClickable(int series, bool on);

    QValueAxis *LeftAxis() const { return m_left; }
    QValueAxis *RightAxis() const { return m_right; }
    TCategoryLabelsAxis *BottomAxis() const { return m_bottom; }

    // "グラフをエクスポート": the picture through DM_p's chart export.
    QString Export(const QString &proposal);

    // A click (or double click) on the bar at a position, as a legend-less
    // click would give it (tests and the series' own signals).
    void ClickPoint(int position, bool doubleClick = false);
    // A click (or double click) on the point of a series at a position; a
    // series that is hidden or takes no clicks ignores it.
    void ClickSeriesPoint(int series, int position, bool doubleClick = false);

signals:
    void PointClicked(int row);
    void PointDoubleClicked(int row);
    void SeriesPointClicked(int series, int position);
    void SeriesPointDoubleClicked(int series, int position);

private:
    struct Series {
        bool bar = false;
        QString title;
        QColor color;
        bool shown = true;
        bool clickable = false;
        QList<double> values;
        QBarSet *set = nullptr;
        QLineSeries *line = nullptr;
    };
    void legendClicked(QLegendMarker *marker);
    void refresh();           // redraw values, colours, markers and axes
    void updateMarkers();
    void rescale();

    QList<Series> m_series;
    QStringList m_labels;
    QList<int> m_rows;
    QBarSeries *m_bars = nullptr;
    TCategoryLabelsAxis *m_bottom = nullptr;
    QValueAxis *m_left = nullptr;
    QValueAxis *m_right = nullptr;
};
