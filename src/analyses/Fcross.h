#pragma once
// The three cross tabulations, specialisations of the report window: major
// categories, minor categories or products (rows, beside a frozen key grid)
// against the stores that have revenue under the conditions (value columns
// made at run time), with the total column of the chosen value and the
// totals row last. One grouped query by (row key, store) per run, pivoted in
// memory by the tallies' engine (tallies/Pivot.h).
//
// Drill-downs hand an explicit context (the committed conditions of the shown
// result, the row's key unless on the totals row, the column's store unless
// on the total column) to: the revenue list (cell), the daily trend (cell),
// the composition ratio by store (row) and the composition ratio of the
// window's own dimension (column).
#include <functional>

#include "core/MultiTitleDBGrid.h"
#include "tallies/Conditions.h"
#include "tallies/Pivot.h"
#include "tallies/ReportWindow.h"

class QAction;
class TConditionDialog;

class TCrossWindow : public TReportWindow {
    Q_OBJECT
public:
    // dim: Class, Group or Syohin. dialog: the window's condition dialog,
    // created just before it; releaseDialog frees it when the window goes.
    TCrossWindow(QWidget *owner, TRowDim dim, TConditionDialog *dialog = nullptr, std::function<void()> releaseDialog = {});

    TRowDim Dim() const { return m_dim; }
    TConditionDialog *Dialog() const { return m_dialog; }
    // "CROSS_CLASS", "CROSS_GROUP", "CROSS_SYOHIN".
    QString Kind() const { return ReportDef().Kind; }

    // The conditions of the last commit; every run, refresh and drill reads these.
    TConditions Committed;
    bool HasCommitted = false;
    // Replaces the dialog (tests): true when committed (Committed updated).
    std::function<bool(TCrossWindow &)> ConditionEditor;

    // Set only while the action brings its target up.
    bool OPEN_URIAGE_FLG = false, OPEN_SUII_D_FLG = false, OPEN_KOSEI_TENPO_FLG = false, OPEN_KOSEI_FLG = false;
    QAction *A_URIAGE = nullptr;        // revenue list of the selected cell
    QAction *A_SUII_D = nullptr;        // daily trend of the selected cell
    QAction *A_KOSEI_TENPO = nullptr;   // composition by store of the selected row
    QAction *A_KOSEI = nullptr;         // A_KOSEI_CLASS / _GROUP / _SYOHIN: of the selected column's store

    // The drill context of the selection: the shown result's conditions with
    // the row's key (withRow, none on the totals row) and the column's store
    // (withColumn, none on the total column).
    TDrillContext DrillContext(bool withRow, bool withColumn) const;
    // The pivot query of committed conditions.
    TPivotQuery QueryOf(const TConditions &c) const;
    // The drill target of the window's own composition ratio ("KOSEI_CLASS" ...).
    QString OwnCompositionTarget() const;

protected:
    bool EditConditions() override;
    std::unique_ptr<TReportResult> BuildResult() override;
    void ApplyCaptions() override;

private:
    void drill(const QString &target, bool *flag, bool withRow, bool withColumn);
    TRowDim m_dim;
    TConditionDialog *m_dialog = nullptr;
};

class TF_cross_class : public TCrossWindow {
public:
    explicit TF_cross_class(QWidget *owner);
    ~TF_cross_class() override;
};
class TF_cross_group : public TCrossWindow {
public:
    explicit TF_cross_group(QWidget *owner);
    ~TF_cross_group() override;
};
class TF_cross_syohin : public TCrossWindow {
public:
    explicit TF_cross_syohin(QWidget *owner);
    ~TF_cross_syohin() override;
};

extern TF_cross_class *F_cross_class;
extern TF_cross_group *F_cross_group;
extern TF_cross_syohin *F_cross_syohin;
