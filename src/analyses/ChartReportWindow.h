#pragma once
// The report window with charts beside its grid (the ABC analysis, the
// weekday averages, the composition ratios): the report window base with its
// condition dialog's committed conditions, a chart (Chart1) whose legend
// entries switch their series on and off, and the base's file menu A_FILE
// (PM_FILE: A_CSV_OUT "データをエクスポート", A_GRAPH_EXPORT "グラフをエクスポート").
// A report with charts of its own (several, on pages) makes them itself and
// says which one the graph export writes.
#include <QList>
#include <functional>

#include "tallies/ReportWindow.h"

class QAbstractSeries;
class TCategoryLabelsAxis;
class QChart;
class QChartView;
class QValueAxis;
class TConditionDialog;

class TChartReportWindow : public TReportWindow {
    Q_OBJECT
public:
    // dialog: the condition dialog, created just before the window;
    // releaseDialog frees it and clears its global when the window goes.
    // ownCharts: the report makes its chart views itself (Chart1 the first,
    // their pop-up menus included); otherwise the one Chart1 with its axes is
    // made here.
    TChartReportWindow(QWidget *owner, const Def &def, TConditionDialog *dialog, std::function<void()> releaseDialog,
                       bool ownCharts = false);

    TConditionDialog *Dialog() const { return m_dialog; }

    // The conditions of the last commit; every run and refresh reads these.
    TConditions Committed;
    bool HasCommitted = false;
    // Replaces the dialog (tests, benchmarks): true when committed. Takes a
    // callable on this window or on the report's own type.
    class Editor {
    public:
        template <class F>
        Editor &operator=(F f)
        {
            m_edit = adapt(std::move(f), &F::operator());
            return *this;
        }
        explicit operator bool() const { return bool(m_edit); }
        bool operator()(TChartReportWindow &w) const { return m_edit(w); }

    private:
        template <class F, class R, class W>
        static std::function<bool(TChartReportWindow &)> adapt(F f, R (F::*)(W &) const)
        {
            return [f = std::move(f)](TChartReportWindow &w) { return bool(f(static_cast<W &>(w))); };
        }
        std::function<bool(TChartReportWindow &)> m_edit;
    };
    Editor ConditionEditor;

    QChartView *Chart1 = nullptr;

    QChart *Chart() const;
    // The chart's axes, made once: categories at the bottom (thinned out to
    // what fits), amounts on the left, the line's values on the right, both
    // on round steps of at least 1 with thousands separators (none when the
    // report makes its own charts).
    TCategoryLabelsAxis *AxisBottom = nullptr;
    QValueAxis *AxisLeft = nullptr, *AxisRight = nullptr;
    void A_GRAPH_EXPORTExecute();
    // What a click on a series' legend entry does: the series is shown or
    // hidden, then Chart1ClickLegend().
    void ToggleSeries(QAbstractSeries *series);

protected:
    bool EditConditions() override;
    // After a commit of the dialog: read what else the run needs of it.
    virtual void CommittedHook() {}
    // The chart the graph export writes and the title it proposes (Chart1
    // under the window's caption unless the report says otherwise).
    virtual QChartView *GraphExportChart(QString &title) const;
    // After a legend entry switched a series (the axes' grid lines).
    virtual void Chart1ClickLegend() {}
    // Replaces the chart's series by a bar series (left axis) and a line
    // (right axis) over the category labels, scales both value axes to
    // the values, then hooks the legend.
    void SetSeries(QAbstractSeries *bars, QAbstractSeries *line, const QStringList &labels);
    // Call after the series were replaced: legend entries with their clicks,
    // and the value axes of the series shown (an axis without a shown series
    // is hidden).
    void HookLegend();
    // The line is a share in per cent: its axis ends at 100 (above it only
    // where the line rises above it).
    bool RightAxisShare = false;

    static QString TenpoWord();
    static QString SyohinWord();

private:
    void makeChart();
    TConditionDialog *m_dialog = nullptr;
};
