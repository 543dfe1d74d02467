#pragma once
// The axes of every report chart, written once:
//   - value axes run over whole multiples of a round step (1, 1.2, 1.5, 2,
//     2.5, 3, 4, 5, 6 or 8 times a power of ten, never below the axis'
//     smallest step, 1 for whole yen and whole quantities), from 0 (or the
//     step below the smallest value) to a top close above the largest
//     value, so that the largest bar fills most of the plot at every size,
//     and their labels carry thousands separators;
//   - the category axis under bars and points (TCategoryLabelsAxis) names
//     every bar where the chart's width or height holds the names: in the
//     chart's own way (level or turned 90 degrees), else the other way, else
//     in a smaller font (down to 7 points to stand closer, 6 to be whole, as
//     the value labels); otherwise it thins them out to every k-th label,
//     from the first bar on: turned in the chart's font, long names
//     shortened to the room below the plot ("…") while they keep at least
//     half of their text (a name that cannot leaves its bar unnamed), else
//     in a smaller font that keeps them whole, else fewer level names
//     whole, else none; never every name cut to a few characters.
//     Recomputed whenever the plot area changes;
//   - the bars keep their fill and the value axes their lines at every size:
//     a bar has its outline only where it is wide enough to keep its fill
//     inside it (narrower bars are outlined in their own colour, so that
//     even a bar under a pixel wide shows its height), and the bars stand
//     a little clear of the value axes; the points of a line are no wider
//     than most of the room between two bars;
//   - the spacings of the axes grow with their font;
//   - no text is cut to "...": a value axis' title that has no room goes (at
//     that size of the chart); the value axes' numbers are of one size; in
//     a picture a value axis whose numbers have no room beside the plot goes
//     together with its series (the second axis first), never its numbers
//     alone; a picture's legend that cannot name its entries whole, or that
//     beside the plot takes the value axes' room, moves above the plot (in
//     rows where one row does not hold it), or goes.
#include <QCategoryAxis>
#include <QFont>
#include <QStringList>
#include <functional>

class QChart;
class QValueAxis;

namespace ChartAxes {
// The round step that divides span into at most maxSteps parts, at least minStep.
double RoundStep(double span, int maxSteps, double minStep = 1);
// The scale of an axis over lo..hi (0 always included): at most maxSteps
// round steps (at least minStep, whole multiples of it), from the step at or below lo to a top close above hi
// (or at hi itself where topMayEqual: a share's axis ends at 100 %);
// of the tops hardly higher than the closest, the one with the most steps.
struct Scale {
    double from = 0, to = 1, step = 1;
    int steps = 1;
};
Scale ChooseScale(double lo, double hi, double minStep = 1, int maxSteps = 8, bool topMayEqual = false);
// What an axis is scaled over.
struct Span {
    double lo = 0, hi = 0, minStep = 1;
    bool topMayEqual = false;
};
// The scales of two axes in one number of steps (each as ChooseScale), so
// that the steps of one fall on the grid lines of the other: of the numbers
// of steps both take, the one that leaves the emptier axis fullest, or one
// with more steps hardly emptier. False where they have no number in common.
bool ChooseScales(const Span &a, const Span &b, int maxSteps, Scale *sa, Scale *sb);
// Puts the axis on round steps over lo..hi (0 always included).
void ScaleValueAxis(QValueAxis *axis, double lo, double hi, double minStep = 1, int maxSteps = 8,
                    bool topMayEqual = false);
// From now on the two axes take one number of steps (ChooseScales) whenever
// either is scaled or the plot's height changes their steps.
void ShareSteps(QValueAxis *a, QValueAxis *b);
// Numbers on the chart's axes with thousands separators ("1,250,000").
void UseThousandsSeparators(QChart *chart);
// Keeps the labels of the chart's value axes whole at every size of the
// chart (on screen and in its pictures): where an axis' labels have no room
// beside the plot, its label font gets smaller (down to 6 points; both
// axes' numbers in one size; the title goes before the numbers get smaller
// than the names under the plot), then its title goes, then its labels (in
// a picture the axis with its series); where the plot is too low for every
// step, the axis takes larger steps.
void KeepValueLabelsWhole(QChart *chart);
// Fits the value axes' labels to the chart's present size now.
void FitValueLabels(QChart *chart);
// The labels an axis of the chart shows now, as drawn (for checks).
QStringList DrawnLabels(QChart *chart, Qt::Orientation orientation);

// What a chart draws differently in its picture (the chart export): the hook
// is called with true once the chart has the picture's size, before it is
// drawn, and with false once it is back at its own size. One hook a chart;
// it goes with the chart. A picture narrower or lower than 300 pixels keeps
// margins of 4 pixels at those edges (the room goes to the plot and the
// axes' numbers).
using PictureHook = std::function<void(bool picture)>;
void SetPictureHook(QChart *chart, PictureHook hook);
// Called by the chart export around the drawing of the picture.
void BeginPicture(QChart *chart);
void EndPicture(QChart *chart);
// Whether the chart is being drawn as a picture now.
bool InPicture(const QChart *chart);
} // namespace ChartAxes

class TCategoryLabelsAxis : public QCategoryAxis {
    Q_OBJECT
public:
    explicit TCategoryLabelsAxis(QObject *parent = nullptr);
    // Adds the axis at the bottom of the chart and follows its plot area.
    void AttachTo(QChart *chart);
    // One label per bar (position 0 .. n-1). Call it after the chart's bar
    // series are attached (their outlines follow the bars' width).
    void SetLabels(const QStringList &labels);
    QStringList Labels() const { return m_labels; }
    // Every Step()-th label is shown (0: none).
    int Step() const { return m_step; }
    // Labels level while each one fits under its own bar, turned 90 degrees
    // otherwise; off: the labels keep the angle they are given wherever
    // that names the bars as well as the other way (level ones stay level).
    void SetTurnWhenNeeded(bool on);
    // Recomputes which labels fit and the bars' outlines (the plot area changed).
    void Relayout();

private:
    struct Geometry;
    struct Choice;
    void relayoutOnce();
    // The font and angle the chart gives the labels now.
    void takeDesign();
    // A length of count lines of the chart's label font.
    double lines(double count) const;
    // Where the bars stand and the room the labels have.
    Geometry measure() const;
    // The chart's font and the smaller ones labels may take.
    QList<QFont> fonts() const;
    // Which bars one way of labelling names (shorten: long turned names
    // shortened to the room below the plot).
    Choice labelling(const Geometry &g, bool turned, const QFont &font, bool shorten) const;
    // The way the bars are named at this size.
    Choice choose(const Geometry &g) const;
    // Puts the chosen labels on the axis.
    void apply(const Choice &chosen, const Geometry &g);
    // The bars' outlines and the lines' points for the room a bar has.
    void fitBars(double pitch);
    void fitPoints(double pitch);
    QChart *m_chart = nullptr;
    QStringList m_labels;
    int m_step = 0;
    bool m_busy = false, m_again = false;
    bool m_turnWhenNeeded = false;
    // The font and angle the chart gave the labels, and those this axis
    // set itself (a change by the chart is the new design).
    QFont m_designFont, m_appliedFont;
    qreal m_designAngle = 0, m_appliedAngle = 0;
    bool m_applied = false;
    QString m_layout;   // what the categories were made for
};
