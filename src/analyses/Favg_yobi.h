#pragma once
// The weekday averages (F_avg_yobi): for each weekday from Sunday to
// Saturday the amount and quantity of the revenue records that pass the
// conditions, divided by the number of calendar days of that weekday in the
// period (days without revenue count too), as a table beside a chart (the
// average amounts as bars, the average quantities as a line on the right
// axis, hidden until its legend entry is clicked). No totals row, no drill.
#include <QDate>
#include <array>

#include "analyses/ChartReportWindow.h"

class Dataset;
class QBarSeries;
class QLineSeries;

class TF_avg_yobi : public TChartReportWindow {
    Q_OBJECT
public:
    explicit TF_avg_yobi(QWidget *owner);
    ~TF_avg_yobi() override;

    QBarSeries *S_URIAGE = nullptr;
    QLineSeries *S_SU = nullptr;

    Dataset *Data() const;

    // The weekday names as the revenue records hold them, Sunday first.
    static const std::array<QString, 7> &WeekdayNames();
    // The calendar days of each weekday (Sunday first) from start to end,
    // both included; all zero when the start is after the end.
    static std::array<int, 7> DayCounts(const QDate &start, const QDate &end);
    static QString Sql(const TConditions &c, TConditionSql *conditions);
    // Day counts, missing weekdays, averages and the order on an opened result.
    static void Complete(Dataset &ds, const QDate &start, const QDate &end);

protected:
    std::unique_ptr<TReportResult> BuildResult() override;
    void ResultShown() override;
    void StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &style) override;
    void Chart1ClickLegend() override;

private:
    void GRAPH_DRAW();
};

extern TF_avg_yobi *F_avg_yobi;
