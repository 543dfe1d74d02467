#pragma once
// The four year-on-year comparisons (store, major category, minor category,
// product): one closing-day month against the same month a year earlier,
// and the fiscal year to date against the same span a year earlier, row by
// row for one dimension. Specialisations of the report window.
//
// A run computes the dates of its four passes first (a bad closing month or
// closing day fails the run before anything changes), then prepares ONE
// grouped statement (key, parents' keys, sum; code and name joined after
// grouping) and executes it for each pass with the pass's dates. The first
// pass gives the rows in code order; the others fill their column of the
// row with the same key (NULL matches NULL) and append, in code order, the
// rows the month has not. The totals row comes last; NOBI and the rates
// come from the result store's calculation handler.
#include <QDate>
#include <QList>
#include <functional>
#include <memory>

#include "core/MultiTitleDBGrid.h"
#include "tallies/Conditions.h"
#include "tallies/Pivot.h"
#include "tallies/ReportWindow.h"

class QAction;
class TYearMonthConditionDialog;

// What one run reads: the committed conditions and the chosen month.
struct THikakuInput {
    TConditions Conditions;
    int Y = 0, M = 0;
};

// One pass: the value column it fills and the closing-day months it spans.
struct THikakuPass {
    QString field;   // KONKI, ZENKI, KONKI_RUIKEI, ZENKI_RUIKEI
    int y1 = 0, m1 = 0, y2 = 0, m2 = 0;
    QDate from, to;
};

namespace Hikaku {
// The four passes of a month (y, m) for the closing month k (1-12) and the
// closing day. Throws TPeriodError for k or m out of range or a bad closing day.
QList<THikakuPass> Passes(int y, int m, int k, const QString &closingDay);
// The grouped statement of a dimension over the condition text (named
// parameters, the period included).
QString Sql(TRowDim dim, bool amounts, const QString &where);
// The fields of the tie-break of the title-click sort.
QString TieBreak(TRowDim dim);
}

struct THikakuDef {
    TReportWindow::Def Window;
    TRowDim Dim = TRowDim::Tenpo;
    QList<TGridColumn> Columns;
    QString Word;   // "TENPO", "SYOHIN" or "" (fixed captions)
};

class THikakuWindow : public TReportWindow {
    Q_OBJECT
public:
    THikakuWindow(QWidget *owner, const THikakuDef &def, TYearMonthConditionDialog *dialog = nullptr,
                  std::function<void()> releaseDialog = {});

    const THikakuDef &HikakuDef() const { return m_hikaku; }
    TYearMonthConditionDialog *Dialog() const { return m_dialog; }

    // The last committed conditions and month; every run, step and drill reads these.
    THikakuInput Committed;
    bool HasCommitted = false;
    // Replaces the dialog (tests): true when committed (Committed updated).
    std::function<bool(THikakuWindow &)> ConditionEditor;

    QAction *A_ZENGETSU = nullptr, *A_YOKUGETSU = nullptr;
    QAction *A_URIAGE = nullptr, *A_SUII_ZENKIHI = nullptr;

    void A_ZENGETSUExecute() { step(-1); }
    void A_YOKUGETSUExecute() { step(+1); }
    void DBGrid1TitleClick(const QString &fieldName);
    // The drill context of the selected cell (the shown result's conditions,
    // the row's key unless on the totals row, the period of the selected
    // value column or, for the fiscal-year comparison, the chosen month).
    TDrillContext DrillContext(bool monthOnly) const;
    // The input and passes of the shown result.
    const THikakuInput *ShownInput() const;
    QList<THikakuPass> ShownPasses() const;

    static QString ConditionLineOf(const THikakuInput &in);

protected:
    bool EditConditions() override;
    std::unique_ptr<TReportResult> BuildResult() override;
    void ResultShown() override;
    void StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &style) override;
    void ApplyCaptions() override;

private:
    void step(int delta);
    void gridIni(int y, int m);
    void updateStepActions();
    void drillUriage();
    void drillZenkihi();

    THikakuDef m_hikaku;
    TYearMonthConditionDialog *m_dialog = nullptr;
    const THikakuInput *m_running = nullptr;   // the input of a step's run
};

namespace Comparisons {
enum Kind { Tenpo, Class, Group, Syohin };
const THikakuDef &Def(Kind k);
}

class TF_hikaku_tenpo_m : public THikakuWindow {
public:
    explicit TF_hikaku_tenpo_m(QWidget *owner);
    ~TF_hikaku_tenpo_m() override;
};
class TF_hikaku_class_m : public THikakuWindow {
public:
    explicit TF_hikaku_class_m(QWidget *owner);
    ~TF_hikaku_class_m() override;
};
class TF_hikaku_group_m : public THikakuWindow {
public:
    explicit TF_hikaku_group_m(QWidget *owner);
    ~TF_hikaku_group_m() override;
};
class TF_hikaku_syohin_m : public THikakuWindow {
public:
    explicit TF_hikaku_syohin_m(QWidget *owner);
    ~TF_hikaku_syohin_m() override;
};

extern TF_hikaku_tenpo_m *F_hikaku_tenpo_m;
extern TF_hikaku_class_m *F_hikaku_class_m;
extern TF_hikaku_group_m *F_hikaku_group_m;
extern TF_hikaku_syohin_m *F_hikaku_syohin_m;
