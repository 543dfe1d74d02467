#pragma once
// The monthly comparison of fiscal years (F_suii_zenkihi): the closing-day
// months of one fiscal year beside the same months of the four fiscal years
// before it, amounts and quantities, in a grid (a row per year and value,
// the 前期比 rows, a column per month and the fiscal years' totals) and a
// chart. A specialisation of the report window.
//
// A run reads the committed conditions and fiscal year N, works out the 60
// months first (a bad closing month or day fails before anything changes),
// runs ONE grouped statement (sums by day over the five years) and places
// the days into their months in memory; the result store's dataset
// CDS_SUII_ZENKIHI holds a row per month in fiscal order and the totals row,
// with the 前期比 from its calculation handler.
//
// The year-on-year comparisons drill in through DrillIn(): their committed
// conditions and row key, the fiscal year of their month; the window runs at
// once without its dialog. It drills into the revenue list for a month or,
// from the totals column, a whole fiscal year.
#include <QDate>
#include <functional>
#include <memory>

#include "tallies/Conditions.h"
#include "tallies/ReportWindow.h"

class QAction;
class TYearMonthConditionDialog;
class TTrendChartPane;

struct TZenkihiInput {
    TConditions Conditions;
    int N = 0;   // the fiscal year
};

namespace Zenkihi {
// The months of fiscal years N - 4 to N for the closing month k: the first
// month of each year (k = 12: January of it). Throws TPeriodError for k
// outside 1 to 12.
void FirstMonth(int n, int k, int *y, int *m);
// The grouped statement of a run (sums of quantity and amount by day) over
// the condition text ("?" placeholders, the period included).
QString Sql(const QString &where);
// The grid's row labels for fiscal year N (rows 1 to 12 of the grid).
QStringList RowLabels(int n);
// The month headers for the closing month k ("4月" ... "3月", "合 計").
QStringList MonthHeaders(int k);
}

class TF_suii_zenkihi : public TReportWindow {
    Q_OBJECT
public:
    explicit TF_suii_zenkihi(QWidget *owner);
    ~TF_suii_zenkihi() override;

    TZenkihiInput Committed;
    bool HasCommitted = false;
    std::function<bool(TF_suii_zenkihi &)> ConditionEditor;   // tests

    QAction *A_ZENNEN = nullptr, *A_YOKUNEN = nullptr, *A_URIAGE = nullptr;
    QWidget *Chart1 = nullptr;   // the chart pane

    const TZenkihiInput *ShownInput() const;
    // The drill context of the selected cell; false on a 前期比 row or the label column.
    bool DrillContext(TDrillContext *c) const;
    void A_ZENNENExecute() { step(-1); }
    void A_YOKUNENExecute() { step(+1); }

    // Opens (creating owned by source when none exists) and runs the context
    // of a year-on-year comparison.
    static TF_suii_zenkihi *DrillIn(QWidget *source, const TDrillContext &context);

protected:
    bool EditConditions() override;
    std::unique_ptr<TReportResult> BuildResult() override;
    void ResultShown() override;
    void StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &style) override;
    void CMShowingChanged() override;

private:
    void step(int delta);
    void updateStepActions();
    void fillChart();
    void setSeriesTitles(int n);
    void selectPoint(int series, int position);
    const TZenkihiInput *m_running = nullptr;
    bool m_drilling = false;
};

class TF_suii_zenkihi_sql;
extern TF_suii_zenkihi *F_suii_zenkihi;
extern TF_suii_zenkihi_sql *F_suii_zenkihi_sql;
