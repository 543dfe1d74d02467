#pragma once
// The eight tallies, specialisations of the report window: a row dimension
// (store, major category, minor category, product) times days or
// closing-day months, one pivot per run (see Pivot.h), the totals row last,
// weekend tints on the day columns, drill-down into the revenue list and
// into the daily or monthly trend.
#include <QDate>
#include <functional>

#include "core/MultiTitleDBGrid.h"
#include "tallies/DrillContext.h"
#include "tallies/Pivot.h"
#include "tallies/ReportWindow.h"

class QAction;

// What one run of a tally reads from its committed conditions.
struct TTallyInput {
    // Daily: the period's first and last day. Monthly: the closing-day months
    // (Y1/M1 to Y2/M2); the dates then follow from the company's closing day.
    QDate From, To;
    int Y1 = 0, M1 = 0, Y2 = 0, M2 = 0;
    bool Amounts = true;
    // The condition rows as SQL (built by the one condition builder) and as
    // the condition line's row parts ("大分類： … 「である」　　").
    TPivotFilter Filter;
    QString RowsLine;
};

struct TTallyDef {
    TReportWindow::Def Window;
    TRowDim Dim = TRowDim::Tenpo;
    bool Monthly = false;
    QList<TGridColumn> KeyColumns;
    // The company word the captions follow: "TENPO", "SYOHIN" or "" (fixed).
    QString Word;
};

class TTallyWindow : public TReportWindow {
    Q_OBJECT
public:
    TTallyWindow(QWidget *owner, const TTallyDef &def);

    const TTallyDef &TallyDef() const { return m_tally; }
    bool Monthly() const { return m_tally.Monthly; }

    // The committed conditions of the last commit of the dialog; every run,
    // refresh and drill reads these.
    TTallyInput Committed;
    bool HasCommitted = false;
    // Shows the condition dialog; true when committed (Committed is then
    // updated). Installed per tally kind by the window kinds; tests set it.
    std::function<bool(TTallyWindow &)> ConditionEditor;

    QAction *A_URIAGE = nullptr;   // revenue list of the selected cell
    QAction *A_SUII = nullptr;     // A_SUII_D (daily) or A_SUII_M (monthly)

    // The drill context of the selected cell; from the committed conditions.
    TDrillContext DrillContext() const;

    // Targets, registered by the window kinds: the revenue list and the trends.
    static std::function<void(QWidget *source, const TDrillContext &)> RevenueListTarget;
    static std::function<void(QWidget *source, const TDrillContext &)> DailyTrendTarget;
    static std::function<void(QWidget *source, const TDrillContext &)> MonthlyTrendTarget;

    // The condition line of a run: "日付： S～E　　", the rows, the value kind.
    static QString ConditionLineOf(const QDate &s, const QDate &e, const TTallyInput &in);
    // The pivot spec of an input (throws TPeriodError for a bad period).
    TPivotSpec SpecOf(const TTallyInput &in) const;

protected:
    bool EditConditions() override;
    std::unique_ptr<TReportResult> BuildResult() override;
    void StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &style) override;
    void ApplyCaptions() override;

private:
    void drill(const std::function<void(QWidget *, const TDrillContext &)> &target, bool cell);
    TTallyDef m_tally;
};

// The definitions of the eight tallies.
namespace Tallies {
enum Kind { TenpoD, ClassD, GroupD, SyohinD, TenpoM, ClassM, GroupM, SyohinM };
const TTallyDef &Def(Kind k);
}

class TF_syukei_tenpo_d;
class TF_syukei_class_d;
class TF_syukei_group_d;
class TF_syukei_syohin_d;
class TF_syukei_tenpo_m;
class TF_syukei_class_m;
class TF_syukei_group_m;
class TF_syukei_syohin_m;

class TF_syukei_tenpo_d : public TTallyWindow {
public:
    explicit TF_syukei_tenpo_d(QWidget *owner) : TTallyWindow(owner, Tallies::Def(Tallies::TenpoD)) {}
    ~TF_syukei_tenpo_d() override;
};
class TF_syukei_class_d : public TTallyWindow {
public:
    explicit TF_syukei_class_d(QWidget *owner) : TTallyWindow(owner, Tallies::Def(Tallies::ClassD)) {}
    ~TF_syukei_class_d() override;
};
class TF_syukei_group_d : public TTallyWindow {
public:
    explicit TF_syukei_group_d(QWidget *owner) : TTallyWindow(owner, Tallies::Def(Tallies::GroupD)) {}
    ~TF_syukei_group_d() override;
};
class TF_syukei_syohin_d : public TTallyWindow {
public:
    explicit TF_syukei_syohin_d(QWidget *owner) : TTallyWindow(owner, Tallies::Def(Tallies::SyohinD)) {}
    ~TF_syukei_syohin_d() override;
};
class TF_syukei_tenpo_m : public TTallyWindow {
public:
    explicit TF_syukei_tenpo_m(QWidget *owner) : TTallyWindow(owner, Tallies::Def(Tallies::TenpoM)) {}
    ~TF_syukei_tenpo_m() override;
};
class TF_syukei_class_m : public TTallyWindow {
public:
    explicit TF_syukei_class_m(QWidget *owner) : TTallyWindow(owner, Tallies::Def(Tallies::ClassM)) {}
    ~TF_syukei_class_m() override;
};
class TF_syukei_group_m : public TTallyWindow {
public:
    explicit TF_syukei_group_m(QWidget *owner) : TTallyWindow(owner, Tallies::Def(Tallies::GroupM)) {}
    ~TF_syukei_group_m() override;
};
class TF_syukei_syohin_m : public TTallyWindow {
public:
    explicit TF_syukei_syohin_m(QWidget *owner) : TTallyWindow(owner, Tallies::Def(Tallies::SyohinM)) {}
    ~TF_syukei_syohin_m() override;
};

// One window of a kind at a time; nullptr while none exists.
extern TF_syukei_tenpo_d *F_syukei_tenpo_d;
extern TF_syukei_class_d *F_syukei_class_d;
extern TF_syukei_group_d *F_syukei_group_d;
extern TF_syukei_syohin_d *F_syukei_syohin_d;
extern TF_syukei_tenpo_m *F_syukei_tenpo_m;
extern TF_syukei_class_m *F_syukei_class_m;
extern TF_syukei_group_m *F_syukei_group_m;
extern TF_syukei_syohin_m *F_syukei_syohin_m;
