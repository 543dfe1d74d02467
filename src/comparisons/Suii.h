#pragma once
// The yearly, monthly and daily trends: revenue amount and quantity per
// fiscal year, per closing-day month or per day, with a totals row, in a
// grid beside the trend chart. Each is the report window with one grid.
//
// A run reads the revenue of the whole range with ONE grouped query (sums
// per day under the committed conditions) and adds the days up per period
// in memory (Trend::Sum). Periods without records stay empty in the grid
// and are drawn as 0.
//
// Drill-downs: yearly → monthly (A_SUII_MONTH), monthly → daily
// (A_SUII_DAY), each → the revenue list (A_URIAGE) of the selected period,
// never from the totals row. Drill-ins go through the shared drill context:
// TF_suii_m::DrillDown (the yearly trend, the monthly tallies) and
// TF_suii_d::DrillDown (the monthly trend, the daily tallies, the cross
// tabulations), registered as the drill targets "SUII_M" and "SUII_D".
#include <QDate>
#include <QList>
#include <functional>

#include "data/Money.h"
#include "tallies/Conditions.h"
#include "tallies/ReportWindow.h"

class Connection;
class QAction;
class TConditionDialog;
class TTrendChart;

// One period of a trend: its label and days.
struct TTrendPeriod {
    QString label;
    QDate start, end;   // both inclusive
    int year = 0, month = 0;
};
struct TTrendSums {
    bool any = false;   // some record matched
    Money su, uriage;
};

namespace Trend {
// Fiscal years y1..y2 (closing month k, 1-12): each from the day after the
// end of closing-day month (N-1, k) to the end of (N, k). Throws TPeriodError.
QList<TTrendPeriod> FiscalYears(int y1, int y2, int k, const QString &closingDay);
// Closing-day months (y1, m1) to (y2, m2). Throws TPeriodError.
QList<TTrendPeriod> Months(int y1, int m1, int y2, int m2, const QString &closingDay);
// Every day from s to e.
QList<TTrendPeriod> Days(const QDate &s, const QDate &e);
// The closing-day months whose first day is start and last day end.
void MonthsOf(const QDate &start, const QDate &end, const QString &closingDay, int *y1, int *m1, int *y2, int *m2);
// The grouped statement over the conditions' range (for the benchmarks).
QString Statement(const TConditionSql &sql);
// The sums of each period under the conditions (their rows, not their
// period): one grouped query over the periods' whole range.
QList<TTrendSums> Sum(Connection &c, const TConditions &conditions, const QList<TTrendPeriod> &periods);
} // namespace Trend

// What a trend run reads: the committed conditions and, for the yearly and
// monthly trends, the years (and months).
struct TTrendInput {
    TConditions Conditions;
    int Y1 = 0, M1 = 0, Y2 = 0, M2 = 0;
};

class TTrendWindow : public TReportWindow {
    Q_OBJECT
public:
    enum Kind { Yearly, Monthly, Daily };
    TTrendWindow(QWidget *owner, Kind kind, TConditionDialog *dialog, std::function<void()> releaseDialog);

    Kind TrendKind() const { return m_kind; }
    TConditionDialog *Dialog() const { return m_dialog; }
    TTrendChart *Chart1 = nullptr;
    QAction *A_URIAGE = nullptr;
    QAction *A_NEXT = nullptr;   // A_SUII_MONTH (yearly) or A_SUII_DAY (monthly)

    // The committed input every run, refresh and drill reads.
    TTrendInput Committed;
    bool HasCommitted = false;
    // Replaces the dialog (tests): true when committed (Committed updated).
    std::function<bool(TTrendWindow &)> ConditionEditor;

    // The period of a grid row (invalid dates on the totals row).
    bool RowPeriod(int row, QDate *start, QDate *end) const;
    // The drill context of the current row: the conditions of the shown
    // result and the row's period; false on the totals row or without result.
    bool DrillContext(TDrillContext *context) const;

    // Puts drill-in conditions into the dialog as committed, shows the window
    // brought up by source and runs.
    void RunDrill(const TTrendInput &in, QWidget *source);

    void A_GRAPH_EXPORTExecute();

protected:
    bool EditConditions() override;
    std::unique_ptr<TReportResult> BuildResult() override;
    void ResultShown() override;
    void StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &style) override;
    void CMShowingChanged() override;
    void ApplyCaptions() override {}

private:
    void drill(const QString &target);
    Kind m_kind;
    TConditionDialog *m_dialog = nullptr;
    bool m_drilling = false;
};

class TF_suii_y : public TTrendWindow {
    Q_OBJECT
public:
    explicit TF_suii_y(QWidget *owner);
    ~TF_suii_y() override;
};

class TF_suii_m : public TTrendWindow {
    Q_OBJECT
public:
    explicit TF_suii_m(QWidget *owner);
    ~TF_suii_m() override;
    // The drill-in entry point: opens (creating it and its dialog owned by
    // owner when none exists) and runs the months of the context's period
    // under DrillConditions(context).
    static TF_suii_m *DrillDown(QWidget *owner, const TDrillContext &context);
};

class TF_suii_d : public TTrendWindow {
    Q_OBJECT
public:
    explicit TF_suii_d(QWidget *owner);
    ~TF_suii_d() override;
    // The drill-in entry point: opens (creating it and its dialog owned by
    // owner when none exists) and runs the days of DrillConditions(context),
    // the preset showing "指定".
    static TF_suii_d *DrillDown(QWidget *owner, const TDrillContext &context);
};

extern TF_suii_y *F_suii_y;
extern TF_suii_m *F_suii_m;
extern TF_suii_d *F_suii_d;
