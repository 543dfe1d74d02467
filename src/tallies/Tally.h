#pragma once
// The eight tallies, specialisations of the report window: a row dimension
// (store, major category, minor category, product) times days or
// closing-day months, one pivot per run (see Pivot.h), the totals row last,
// weekend tints on the day columns, drill-down into the revenue list and
// into the daily or monthly trend.
#include <QDate>
#include <functional>

#include "core/MultiTitleDBGrid.h"
#include "tallies/Conditions.h"
#include "tallies/Pivot.h"
#include "tallies/ReportWindow.h"

class QAction;
class TConditionDialog;

// What one run of a tally reads: the committed conditions of its dialog and,
// for a monthly tally, the closing-day months Y1/M1 to Y2/M2 (the dates of
// the conditions then follow from the company's closing day).
struct TTallyInput {
    TConditions Conditions;
    int Y1 = 0, M1 = 0, Y2 = 0, M2 = 0;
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
    // dialog: the tally's condition dialog, created just before the window;
    // releaseDialog frees it and clears its global when the window goes.
    TTallyWindow(QWidget *owner, const TTallyDef &def, TConditionDialog *dialog = nullptr,
                 std::function<void()> releaseDialog = {});
    TConditionDialog *Dialog() const { return m_dialog; }

    const TTallyDef &TallyDef() const { return m_tally; }
    bool Monthly() const { return m_tally.Monthly; }

    // The committed conditions of the last commit of the dialog; every run,
    // refresh and drill reads these.
    TTallyInput Committed;
    bool HasCommitted = false;
    // Replaces the dialog (tests): true when committed (Committed updated).
    std::function<bool(TTallyWindow &)> ConditionEditor;

    QAction *A_URIAGE = nullptr;   // revenue list of the selected cell
    QAction *A_SUII = nullptr;     // A_SUII_D (daily) or A_SUII_M (monthly)

    // The drill context of the selected cell: the conditions of the shown
    // result, the row's key (none on the totals row) and the selected day or
    // month (the whole period on the total column).
    TDrillContext DrillContext() const;


    // The condition line of a run: "日付： S～E　　", the rows, the value kind.
    static QString ConditionLineOf(const TConditions &c);
    // The pivot pq of an input (throws TPeriodError for a bad period).
    TPivotQuery QueryOf(const TTallyInput &in) const;

protected:
    bool EditConditions() override;
    std::unique_ptr<TReportResult> BuildResult() override;
    void StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &style) override;
    void ApplyCaptions() override;

private:
    void drill(const QString &target, bool cell);
    TTallyDef m_tally;
    TConditionDialog *m_dialog = nullptr;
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
    explicit TF_syukei_tenpo_d(QWidget *owner);
    ~TF_syukei_tenpo_d() override;
};
class TF_syukei_class_d : public TTallyWindow {
public:
    explicit TF_syukei_class_d(QWidget *owner);
    ~TF_syukei_class_d() override;
};
class TF_syukei_group_d : public TTallyWindow {
public:
    explicit TF_syukei_group_d(QWidget *owner);
    ~TF_syukei_group_d() override;
};
class TF_syukei_syohin_d : public TTallyWindow {
public:
    explicit TF_syukei_syohin_d(QWidget *owner);
    ~TF_syukei_syohin_d() override;
};
class TF_syukei_tenpo_m : public TTallyWindow {
public:
    explicit TF_syukei_tenpo_m(QWidget *owner);
    ~TF_syukei_tenpo_m() override;
};
class TF_syukei_class_m : public TTallyWindow {
public:
    explicit TF_syukei_class_m(QWidget *owner);
    ~TF_syukei_class_m() override;
};
class TF_syukei_group_m : public TTallyWindow {
public:
    explicit TF_syukei_group_m(QWidget *owner);
    ~TF_syukei_group_m() override;
};
class TF_syukei_syohin_m : public TTallyWindow {
public:
    explicit TF_syukei_syohin_m(QWidget *owner);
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
