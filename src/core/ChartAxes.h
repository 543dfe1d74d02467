#pragma once
// The axes of every report chart, written once:
//   - value axes run over whole multiples of a round step (1, 2 or 5 times a
//     power of ten, never below the axis' smallest step, 1 for whole yen and
//     whole quantities), from 0 (or the step below the smallest value) to the
//     step above the largest, and their labels carry thousands separators;
//   - the category axis under bars and points (TCategoryLabelsAxis) shows its
//     labels whole, turned 90 degrees or not, and thins them out to what
//     fits: every k-th label (k odd, so each label stands under its own bar),
//     recomputed whenever the plot area changes.
#include <QCategoryAxis>
#include <QStringList>

class QChart;
class QValueAxis;

namespace ChartAxes {
// The round step that divides span into at most maxSteps parts, at least minStep.
double RoundStep(double span, int maxSteps, double minStep = 1);
// Puts the axis on round steps over lo..hi (0 always included).
void ScaleValueAxis(QValueAxis *axis, double lo, double hi, double minStep = 1, int maxSteps = 8);
// Numbers on the chart's axes with thousands separators ("1,250,000").
void UseThousandsSeparators(QChart *chart);
// The labels an axis of the chart shows now, as drawn (for checks).
QStringList DrawnLabels(QChart *chart, Qt::Orientation orientation);
} // namespace ChartAxes

class TCategoryLabelsAxis : public QCategoryAxis {
    Q_OBJECT
public:
    explicit TCategoryLabelsAxis(QObject *parent = nullptr);
    // Adds the axis at the bottom of the chart and follows its plot area.
    void AttachTo(QChart *chart);
    // One label per bar (position 0 .. n-1).
    void SetLabels(const QStringList &labels);
    QStringList Labels() const { return m_labels; }
    // Every Step()-th label is shown.
    int Step() const { return m_step; }
    // Recomputes which labels fit (the plot area changed).
    void Relayout();

private:
    QChart *m_chart = nullptr;
    QStringList m_labels;
    int m_step = 0;
    bool m_busy = false;
};
