#pragma once
// The report window: the one base of every report of the program (tallies,
// comparisons, trends, cross tabulations, composition ratios, ABC analysis,
// weekday averages). Written once; a report specialises it through the hooks
// below and never copies it.
//
// What the base does
//   - Layout, top to bottom: the title strip (Panel4, "【…】"), the tool bar
//     (ToolBar1), the condition strip (P_JOKEN with L_JOKEN), the body and the
//     status bar (SB_Panel1 the count, SB_Panel2 the hint). The body is a
//     splitter (Splitter1) holding the grid area P_GRID and any extra panes a
//     report adds (a chart left of or above the grids: AddPane).
//   - Grids: DBGrid1 always; with TwoGrids a value grid DBGrid2 laid over the
//     key grid right of its first FIX_COL_COUNT columns (A_GRID_WIDTH_CONTROL),
//     both on the result's model, rows and vertical scrolling kept in step.
//     Without TwoGrids DBGrid1 shows every column of the result.
//   - Actions: A_SQL (F5: conditions, then a run), A_EXCEL (F8), A_CSV_OUT,
//     A_CLOSE (F12), the drill-down actions a report adds (AddDrillAction;
//     A_URIAGE is added by reports that drill into the revenue list) and,
//     in the reports with a chart, the file button A_FILE (AddFileMenu). The
//     window menu N1 is merged into the main menu while the window is active;
//     PM_EDIT is the grids' pop-up menu.
//   - Life: the first showing runs A_SQL once (AUTO_EXEC_FLG); an activation
//     re-runs when the result is shown, AUTO_REFRESH is on and the report's
//     data-changed flag (DM_db_m->modifyFlag(Kind)) is set; closing saves the
//     key grid's layout file (window name + "1.grd" with two grids, ".grd"
//     otherwise), which creation loads.
//   - Runs (A_EXECSQLExecute): BuildResult() fills a NEW result apart; only
//     when it returns is the result swapped in, with its value columns, its
//     condition line, the count and the drill actions. A run that fails keeps
//     the previous result, its condition line and its drill actions, and
//     leaves the data-changed flag set; the flag is cleared after a run
//     succeeded. A TPeriodError is shown as "集計する期間が不正です。", a
//     DbError with its text. The position (row key, selected value column
//     index) is kept across runs. Everything BuildResult() reads through
//     DM_db_m's connection, its totals included, is one committed state of
//     the database: the run's statements share one read-only snapshot
//     (ReadSnapshot), ended with the run in every outcome.
//   - A cancelled condition dialog changes nothing: the result, the condition
//     line and the drill actions stay as they were.
//   - Cell drawing (StyleCell): the totals row and the total column in
//     READ_ONLY_COLOR, numbers of 0 or less in red on data rows, the selected
//     value cell in SELECT_GRID_COLOR with a SELECT_GRID_BORDER_COLOR frame.
//   - Drill-downs: a drill action builds an explicit TDrillContext
//     (tallies/Conditions.h: the conditions of the shown result, the keys of
//     the selected row or column, the selected period) and hands it to the
//     target registered under a name (RegisterDrillTarget: "URIAGE" the
//     revenue list, "SUII_D", "SUII_M" the trends, ...); the target creates
//     itself owned by the source when needed and runs DrillConditions(context).
//     No target ever reads this window's widgets.
//
// Hooks a report implements
//   - EditConditions(): shows the report's condition dialog modally; true when
//     the user committed (the dialog then holds a new committed snapshot, which
//     every run, refresh and drill reads). ExecConditionDialog() runs the
//     dialog's protocol; the report copies the snapshot and its own fields.
//     A report that owns its dialog hands the constructor the function that
//     releases it; the base calls it when the window goes.
//   - BuildResult(): one run on the committed conditions: the queries, the
//     pivot or the rows, the totals row and the condition line, into a new
//     TReportResult. Throw TPeriodError or DbError to fail the run. Two
//     results exist: TPivotReportResult (PivotModel.h: row dimension x days
//     or closing-day months from one grouped query through Pivot::Run; a
//     column axis of stores for the cross tabulations belongs there too) and TDatasetResult (DatasetResult.h:
//     a dataset of the report kind's fixed shape from
//     DM_db_syukei->NewResult(kind), filled apart). Per-row or per-period
//     sums go through DM_db_syukei->SQLQ_CALC, prepared once per run under a
//     TDM_db_syukei::CalcRun guard. Conditions: TConditions and
//     BuildConditionSql (Conditions.h), never SQL of the report's own.
//   - optional: ResultShown() (fill charts, extra panes), RunFailed() (after
//     the message of a failed run; a report whose failed run leaves its grid
//     empty calls ClearResult() there), StyleCell() (own
//     colours, call the base first), ApplyCaptions() (company words at each
//     activation), KeyColumns() at creation through SetKeyColumns().
#include <QList>
#include <QPointer>
#include <QScopeGuard>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "core/MdiChild.h"
#include "tallies/Conditions.h"

class Dataset;
class QAbstractItemModel;
class QAction;
class QLabel;
class QMenu;
class QModelIndex;
class QSplitter;
class QToolBar;
class TMultiTitleDBGrid;
class TitlePanel;
class TConditionDialog;
struct TGridCellStyle;
struct TGridColumn;

// The result of one run, owned by the window once the run succeeded.
class TReportResult {
public:
    virtual ~TReportResult() = default;
    // The model both grids show (owned by the result). The totals row, when
    // the report has one, is its last row (IsTotalsRowRole true).
    virtual QAbstractItemModel *Model() = 0;
    // Rows without the totals row (the count " 件").
    virtual int DataRowCount() const = 0;
    virtual bool HasTotalsRow() const { return true; }
    // The key of a row, to find the same row after the next run (the totals
    // row has a key of its own); rowOfKey gives -1 when the key is gone.
    virtual QVariant RowKey(int row) const = 0;
    virtual int RowOfKey(const QVariant &key) const = 0;
    // The value grid's columns for this result (two-grid reports).
    virtual QList<TGridColumn> ValueColumns() const;

    // The condition line of the run (L_JOKEN and the workbook's second line).
    QString ConditionLine;
};

// The base window. Names follow the report windows' own names so that a
// report's code reads like its description.
class TReportWindow : public TMdiChild {
    Q_OBJECT
public:
    struct Def {
        QString WindowName;    // "F_syukei_tenpo_d": object name and layout file
        QString Kind;          // "SYUKEI_TENPO_D": the data-changed flag
        QString Caption;       // window caption
        QString Title;         // title strip, "【…】"
        QString MenuCaption;   // the window menu's caption
        bool TwoGrids = true;  // key grid + value grid
        int TitleHeight = 30;  // grid title rows (30: two-line titles)
        QString StatusHint = QStringLiteral("セルダブルクリックで売上明細表示");
        // The column that takes up the room left in a single grid: narrowed
        // by GRID_COLWIDTH_CONTROL when the window is shown without a layout
        // file, widened to its contents after a run (empty: none).
        QString FitField;
    };

    // releaseDialog: releases the condition dialog the window owns (it lives
    // exactly as long as the window).
    TReportWindow(QWidget *owner, const Def &def, std::function<void()> releaseDialog = {});
    ~TReportWindow() override;

    // The release of a condition dialog kept in its global (F_syukei_tenpo_d_sql
    // ...): frees the dialog and clears the global. Each report kind hands it
    // to its family's constructor.
    template <class D>
    static std::function<void()> DialogRelease(D *&dialog)
    {
        return [&dialog] {
            delete dialog;
            dialog = nullptr;
        };
    }

    const Def &ReportDef() const { return m_def; }

    // ---- State ---------------------------------------------------------------
    bool AUTO_EXEC_FLG = false;
    bool GRID_READY_FLG = false;
    int FIX_COL_COUNT = 0;
    QString SORT_KUBUN;
    // The shown result; nullptr before the first successful run.
    TReportResult *Result() const { return m_result.get(); }

    // ---- Controls --------------------------------------------------------------
    TitlePanel *Panel4 = nullptr;
    QToolBar *ToolBar1 = nullptr;
    QWidget *P_JOKEN = nullptr;
    QLabel *L_JOKEN = nullptr;
    QSplitter *Splitter1 = nullptr;
    QWidget *P_GRID = nullptr;
    TMultiTitleDBGrid *DBGrid1 = nullptr;
    TMultiTitleDBGrid *DBGrid2 = nullptr;   // nullptr without TwoGrids
    QLabel *SB_Panel1 = nullptr;
    QLabel *SB_Panel2 = nullptr;
    QMenu *N1 = nullptr;
    QMenu *PM_EDIT = nullptr;
    QAction *A_SQL = nullptr, *A_CSV_OUT = nullptr, *A_EXCEL = nullptr, *A_CLOSE = nullptr;
    // The file menu of a report with a chart (AddFileMenu); nullptr otherwise.
    QMenu *PM_FILE = nullptr;
    QAction *A_FILE = nullptr, *A_GRAPH_EXPORT = nullptr;

    // The database was replaced (a restore, another database chosen): a
    // shown result runs again on its committed conditions; when that run
    // fails, no figures of the old database stay on screen.
    void DataReplaced() override;

    // ---- Handlers ----------------------------------------------------------------
    void A_SQLExecute();
    // One run on the committed conditions; true when a new result is shown.
    bool A_EXECSQLExecute();
    void A_CSV_OUTExecute();
    void A_EXCELExecute();
    void A_GRID_WIDTH_CONTROLExecute();
    void KENSU_DISP();
    // Widens every column of numbers (and the FitField column) of both grids
    // to the widest text it shows, the totals included; never narrows one.
    // A single grid beside a chart gets the room its columns need.
    void FitColumnsToContents();
    // The value grid (or the single grid): the model column of the current cell.
    QString SelectedFieldName() const;
    int CurrentRow() const;
    // Moves to a row and (value grid) a column by field name; for tests and drills.
    void SelectCell(int row, const QString &fieldName);

    // Adds a drill-down action (tool bar, window menu, pop-up menu), disabled
    // until a run succeeded. `primary` also takes Enter and double clicks in the
    // value grid.
    QAction *AddDrillAction(const char *name, const QString &caption, const QString &hint,
                            std::function<void()> handler, bool primary = false);
    QList<QAction *> DrillActions() const { return m_drillActions; }

    // ---- Drill targets ------------------------------------------------------------
    // A window that reports can drill into, by name ("URIAGE", "SUII_D",
    // "SUII_M", ...): opens (creating it owned by source when needed) and runs
    // the context. Registered once by the window kinds.
    using DrillTarget = std::function<void(QWidget *source, const TDrillContext &context)>;
    static void RegisterDrillTarget(const QString &name, DrillTarget open);
    static bool HasDrillTarget(const QString &name);
    // Opens a target under the hourglass, the first-child flag cleared;
    // false when none is registered.
    bool OpenDrillTarget(const QString &name, const TDrillContext &context);

protected:
    // ---- hooks --------------------------------------------------------------------
    virtual bool EditConditions() = 0;
    // Shows the condition dialog modally (COMMIT_FLG cleared first); true when
    // the user committed. False without a dialog.
    bool ExecConditionDialog(TConditionDialog *dialog);
    virtual std::unique_ptr<TReportResult> BuildResult() = 0;
    // A result's dataset filled apart tells its views nothing while it is
    // filled: its controls are disabled from here until the returned guard
    // goes (then one reset), however the filling ends.
    using QuietGuard = QScopeGuard<std::function<void()>>;
    [[nodiscard]] static QuietGuard QuietWhileFilled(Dataset &ds);
    virtual void ResultShown() {}
    virtual void RunFailed() {}
    // Drops the shown result: empty grids and condition line, no count, drill
    // actions disabled.
    void ClearResult();
    virtual void StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &style);
    virtual void ApplyCaptions() {}

    // The key grid's design columns; the layout file replaces them when it exists.
    void SetKeyColumns(const QList<TGridColumn> &columns);
    // The file menu of a report with a chart: the graph export A_GRAPH_EXPORT
    // "グラフをエクスポート" (runs graphExport; in the window menu before
    // Excel), the data export called "データをエクスポート", and the tool
    // bar's button A_FILE "ファイル(&F)" before Excel, which drops PM_FILE
    // (both exports) down. The button shows its mnemonic: Alt+F drops the
    // menu down while the window is the active one.
    void AddFileMenu(std::function<void()> graphExport);
    // Adds a pane to the body beside the grids (before: left of / above them).
    void AddPane(QWidget *pane, bool before, int size);
    // Adds a pane left of the grids that takes the window's room (a chart);
    // the grids keep gridWidth pixels at the right.
    void AddWidePane(QWidget *pane, int gridWidth);
    // Before the first run: the grids show the columns of an empty result
    // (no rows, nothing to export or drill); the first run replaces it.
    void ShowColumnsBeforeRun(std::unique_ptr<TReportResult> empty);

    void FormShow() override;
    void CMShowingChanged() override;
    void FormActivate() override;
    void FormDeactivate() override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void showResult(std::unique_ptr<TReportResult> r, const QVariant &key, bool hadKey, int column);
    void setGridModel(TReportResult *r);
    void setDrillEnabled(bool on);
    void syncRows(TMultiTitleDBGrid *from, TMultiTitleDBGrid *to);
    TMultiTitleDBGrid *valueGrid() const;
    TMultiTitleDBGrid *makeGrid(const char *name);

    Def m_def;
    std::function<void()> m_releaseDialog;
    std::unique_ptr<TReportResult> m_result;
    std::unique_ptr<TReportResult> m_columnsOnly;   // ShowColumnsBeforeRun
    QList<QAction *> m_drillActions;
    QAction *m_primaryDrill = nullptr;
    bool m_syncing = false;
    bool m_settingUp = false;   // a new result is being put into the grids
};
