/*
 * Runs a report window from the condition dialog to the shown figures, with drill-downs and
 * exports on top. A run goes from A_SQLExecute through A_EXECSQLExecute, which builds a result
 * inside one read snapshot, to showResult, which hands its model to the grids and restores the
 * position. With two grids, the value grid lies over the right part of the key grid, and rows and
 * scrolling are kept level between them. m_result owns the model the grids show, so it may be
 * freed only after they have let go of it. m_settingUp and m_syncing stop the window from reacting
 * to its own changes.
 */
#include "tallies/ReportWindow.h"
#include "tallies/ConditionDialog.h"

#include "core/DMp.h"
#include "core/Fmain.h"
#include "core/GridLayout.h"
#include "core/MultiTitleDBGrid.h"
#include "core/Prompter.h"
#include "core/WaitCursor.h"
#include "core/WindowConventions.h"
#include "data/Connection.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "data/FieldFormat.h"
#include "data/ModelRoles.h"
#include "platform/Clock.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QMenu>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

QList<TGridColumn> TReportResult::ValueColumns() const { return {}; }

namespace {
// The table is created at the first call, so a registration made during static initialisation
// already finds it. It is shared by the windows of the program.
QHash<QString, TReportWindow::DrillTarget> &drillTargets()
{
    static QHash<QString, TReportWindow::DrillTarget> targets;
    return targets;
}
} // namespace

// The parts are built in order of need: actions before the menus and the tool bar that take them,
// PM_EDIT before a grid can pop it up, and P_GRID before makeGrid, which makes it the parent of
// the grids. No result exists yet when this ends.
TReportWindow::TReportWindow(QWidget *owner, const Def &def, std::function<void()> releaseDialog)
    : TMdiChild(owner), m_def(def), m_releaseDialog(std::move(releaseDialog))
{
    setObjectName(def.WindowName);
    setWindowTitle(def.Caption);

    auto action = [this](const char *name, const QString &text, const QString &button, const QString &hint,
                         const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!button.isEmpty()) a->setIconText(button);
        // Without a hint the tool tip falls back to the text, while the status tip stays empty.
        a->setToolTip(hint.isEmpty() ? text : hint);
        a->setStatusTip(hint);
        if (!key.isEmpty()) a->setShortcut(key);
        addAction(a);
        return a;
    };
    A_SQL = action("A_SQL", QStringLiteral("集計"), QStringLiteral("集計 ［F5］"), QStringLiteral("条件を指定して集計します。"),
                   QKeySequence(Qt::Key_F5));
    A_EXCEL = action("A_EXCEL", QStringLiteral("Excel出力"), QStringLiteral("Excel [F8]"),
                     QStringLiteral("表示している一覧をExcelに書き出します。"), QKeySequence(Qt::Key_F8));
    A_CSV_OUT = action("A_CSV_OUT", QStringLiteral("エクスポート"), {}, {}, {});
    A_CLOSE = action("A_CLOSE", QStringLiteral("閉じる"), QStringLiteral("閉じる ［F12］"), QStringLiteral("この画面を閉じます。"),
                     QKeySequence(Qt::Key_F12));
    connect(A_SQL, &QAction::triggered, this, &TReportWindow::A_SQLExecute);
    connect(A_EXCEL, &QAction::triggered, this, &TReportWindow::A_EXCELExecute);
    connect(A_CSV_OUT, &QAction::triggered, this, &TReportWindow::A_CSV_OUTExecute);
    connect(A_CLOSE, &QAction::triggered, this, [this] { CloseWindow(); });
    WindowConventions::ImeTrigger(this);
    WindowConventions::ImeAction(this);

    N1 = new QMenu(def.MenuCaption, this);
    N1->setObjectName(QStringLiteral("N1"));
    N1->addAction(A_SQL);
    N1->addSeparator();
    N1->addActions({A_CSV_OUT, A_EXCEL});
    N1->addSeparator();
    N1->addAction(A_CLOSE);
    PM_EDIT = new QMenu(this);
    PM_EDIT->setObjectName(QStringLiteral("PM_EDIT"));
    // This separator leads the menu so that drill actions can be put in front of it:
    // AddDrillAction uses the number of actions added so far as the index of the insertion point.
    PM_EDIT->addSeparator();
    PM_EDIT->addActions({A_EXCEL, A_CSV_OUT});

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    Panel4 = new TitlePanel(def.Title, this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setMinimumHeight(29);
    QFont f = Panel4->font();
    f.setBold(true);
    Panel4->setFont(f);
    v->addWidget(Panel4);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->addAction(A_SQL);
    ToolBar1->addSeparator();
    ToolBar1->addSeparator();
    ToolBar1->addAction(A_EXCEL);
    ToolBar1->addSeparator();
    ToolBar1->addAction(A_CLOSE);
    v->addWidget(ToolBar1);

    P_JOKEN = new QWidget(this);
    P_JOKEN->setObjectName(QStringLiteral("P_JOKEN"));
    P_JOKEN->setFixedHeight(28);
    auto *jl = new QHBoxLayout(P_JOKEN);
    jl->setContentsMargins(8, 0, 8, 0);
    L_JOKEN = new QLabel(P_JOKEN);
    L_JOKEN->setObjectName(QStringLiteral("L_JOKEN"));
    L_JOKEN->setStyleSheet(QStringLiteral("color: navy;"));
    jl->addWidget(L_JOKEN, 1);
    v->addWidget(P_JOKEN);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    P_GRID = new QWidget(Splitter1);
    P_GRID->setObjectName(QStringLiteral("P_GRID"));
    // P_GRID has no layout. Its grids are placed by hand, and the filter tells the window when the
    // panel's size changes so that they can be placed again.
    P_GRID->installEventFilter(this);
    Splitter1->addWidget(P_GRID);
    v->addWidget(Splitter1, 1);

    DBGrid1 = makeGrid("DBGrid1");
    DBGrid1->setWholeRowSelect(true);
    // A key column resized or moved moves the value grid with it.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        if (!m_settingUp) A_GRID_WIDTH_CONTROLExecute();
    });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionMoved, this, [this] {
        if (!m_settingUp) A_GRID_WIDTH_CONTROLExecute();
    });
    if (def.TwoGrids) {
        DBGrid2 = makeGrid("DBGrid2");
        DBGrid2->setWholeRowSelect(false);
        // The key grid shows no bar of its own and follows the value grid, yet a scroll started in
        // either one reaches the other. The two links do not call each other endlessly, because
        // setting a scroll bar to the value it already has emits no signal.
        DBGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        connect(DBGrid1->verticalScrollBar(), &QScrollBar::valueChanged, DBGrid2->verticalScrollBar(), &QScrollBar::setValue);
        connect(DBGrid2->verticalScrollBar(), &QScrollBar::valueChanged, DBGrid1->verticalScrollBar(), &QScrollBar::setValue);
    }

    auto *sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("SB_SHITA"));
    sb->setSizeGripEnabled(false);
    auto *p0 = new QLabel(this);
    p0->setMinimumWidth(100);
    SB_Panel1 = new QLabel(this);
    SB_Panel1->setMinimumWidth(100);
    SB_Panel1->setAlignment(Qt::AlignCenter);
    SB_Panel2 = new QLabel(def.StatusHint, this);
    sb->addWidget(p0);
    sb->addWidget(SB_Panel1);
    sb->addWidget(SB_Panel2, 1);
    v->addWidget(sb);

    L_JOKEN->clear();
    SORT_KUBUN.clear();
    resize(936, 619);
}

TReportWindow::~TReportWindow()
{
    // The dialog lives exactly as long as its window.
    if (m_releaseDialog) m_releaseDialog();
    MergeMenu(N1, false);
    // The grids go before the result whose model they show.
    if (DBGrid2) DBGrid2->setModel(nullptr);
    DBGrid1->setModel(nullptr);
}

bool TReportWindow::ExecConditionDialog(TConditionDialog *dialog)
{
    if (!dialog) return false;
    // The dialog is kept from one run to the next, so a flag left from an earlier commit would
    // make a cancel look like a commit. The answer is read from the flag, not from what exec
    // returns.
    dialog->COMMIT_FLG = false;
    dialog->exec();
    return dialog->COMMIT_FLG;
}

TReportWindow::QuietGuard TReportWindow::QuietWhileFilled(Dataset &ds)
{
    ds.disableControls();
    // The guard's function holds the dataset by reference, so the dataset must outlive the guard.
    return QuietGuard([&ds] { ds.enableControls(); });
}

TMultiTitleDBGrid *TReportWindow::makeGrid(const char *name)
{
    auto *g = new TMultiTitleDBGrid(P_GRID);
    g->setObjectName(QLatin1String(name));
    g->setTitleHeight(m_def.TitleHeight);
    g->setAlternateRows(false);
    g->setLastRowIsTotals(true);
    g->applyColorSettings();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    g->installEventFilter(this);
    connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint &p) {
        PM_EDIT->popup(g->viewport()->mapToGlobal(p));
    });
    g->setCellStyler([this, g](const QModelIndex &i, TGridCellStyle &st) { StyleCell(g, i, st); });
    if (g != DBGrid1 || !m_def.TwoGrids) {
        connect(g, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &) {
            if (m_primaryDrill && m_primaryDrill->isEnabled()) m_primaryDrill->trigger();
        });
    }
    return g;
}

TMultiTitleDBGrid *TReportWindow::valueGrid() const { return DBGrid2 ? DBGrid2 : DBGrid1; }

// Adds a drill-down to the tool bar and both menus. The action starts disabled, and showResult
// enables it once there are figures to drill into. A primary action also answers to a double click
// and to Enter in the value grid; a later primary one takes the place of an earlier one.
QAction *TReportWindow::AddDrillAction(const char *name, const QString &caption, const QString &hint,
                                       std::function<void()> handler, bool primary)
{
    auto *a = new QAction(caption, this);
    a->setObjectName(QLatin1String(name));
    // The button text loses a mnemonic in brackets: a caption ending in "(&D)" is shown without
    // those four characters.
    a->setIconText(QString(caption).remove(QRegularExpression(QStringLiteral("\\(&.\\)"))));
    a->setToolTip(hint);
    a->setStatusTip(hint);
    a->setEnabled(false);
    addAction(a);
    connect(a, &QAction::triggered, this, [this, handler] {
        // Nothing happens without a shown result.
        if (m_result && handler) handler();
    });
    // Tool bar: after A_SQL and its separator; menus: before the exports.
    const QList<QAction *> tb = ToolBar1->actions();
    ToolBar1->insertAction(tb.value(2), a);
    const QList<QAction *> nm = N1->actions();
    // The first drill action brings its own separator. N1 starts as A_SQL, separator, exports; the
    // new separator goes in at index 2 and the action in front of it. The second action is
    // inserted at index 3, which is that separator again, so the menu keeps the order of the
    // calls.
    if (m_drillActions.isEmpty()) N1->insertSeparator(nm.value(2));
    N1->insertAction(N1->actions().value(2 + m_drillActions.size()), a);
    PM_EDIT->insertAction(PM_EDIT->actions().value(m_drillActions.size()), a);
    m_drillActions << a;
    if (primary) m_primaryDrill = a;
    return a;
}

// Meant to be called once per window, since each call creates and inserts new actions. Unlike a
// drill handler, graphExport is connected directly with no test for a shown result, so it must be
// a callable function and cope with an empty window itself.
void TReportWindow::AddFileMenu(std::function<void()> graphExport)
{
    A_CSV_OUT->setText(QStringLiteral("データをエクスポート"));
    A_GRAPH_EXPORT = new QAction(QStringLiteral("グラフをエクスポート"), this);
    A_GRAPH_EXPORT->setObjectName(QStringLiteral("A_GRAPH_EXPORT"));
    addAction(A_GRAPH_EXPORT);
    connect(A_GRAPH_EXPORT, &QAction::triggered, this, std::move(graphExport));
    N1->insertAction(A_EXCEL, A_GRAPH_EXPORT);
    PM_FILE = new QMenu(this);
    PM_FILE->setObjectName(QStringLiteral("PM_FILE"));
    PM_FILE->addActions({A_CSV_OUT, A_GRAPH_EXPORT});
    A_FILE = new QAction(QStringLiteral("ファイル(&F)"), this);
    A_FILE->setObjectName(QStringLiteral("A_FILE"));
    // The button takes the caption with its mnemonic as it stands; a button
    // text made from the caption would show "(F)" with no key behind it.
    A_FILE->setIconText(A_FILE->text());
    A_FILE->setToolTip(QStringLiteral("ファイルにエクスポートします。"));
    A_FILE->setStatusTip(A_FILE->toolTip());
    A_FILE->setMenu(PM_FILE);
    addAction(A_FILE);
    ToolBar1->insertAction(A_EXCEL, A_FILE);
    // The tool bar creates the button when the action is inserted, so it can be looked up only
    // after that. With InstantPopup a plain click opens the menu.
    if (auto *b = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(A_FILE))) {
        b->setObjectName(QStringLiteral("ToolButton_FILE"));
        b->setPopupMode(QToolButton::InstantPopup);
    }
}

void TReportWindow::RegisterDrillTarget(const QString &name, DrillTarget open) { drillTargets().insert(name, std::move(open)); }

// An unknown name yields an empty function, so a name registered with an empty function counts as
// missing too.
bool TReportWindow::HasDrillTarget(const QString &name) { return bool(drillTargets().value(name)); }

// False means that no target has this name. An error while opening is reported here and still
// gives true, so true does not prove that a window came up.
bool TReportWindow::OpenDrillTarget(const QString &name, const TDrillContext &context)
{
    const DrillTarget open = drillTargets().value(name);
    if (!open) return false;
    // A window brought up by a drill-down is never a first child: it does
    // not open maximised, also when this report was the first window.
    if (DM_p) DM_p->FIRST_CHILD_FLG = false;
    WaitCursor wait;
    try {
        open(this, context);
    } catch (const DbError &e) {
        wait.restore();
        Prompter::error(e.text(), this);
    } catch (const std::exception &e) {
        wait.restore();
        Prompter::error(QString::fromUtf8(e.what()), this);
    }
    return true;
}

void TReportWindow::setDrillEnabled(bool on)
{
    for (QAction *a : std::as_const(m_drillActions)) a->setEnabled(on);
}

// The order matters: the saved layout is loaded onto columns that must already exist, and the
// count is taken afterwards. A_GRID_WIDTH_CONTROLExecute uses that count and the loaded widths to
// find where the value grid begins.
void TReportWindow::SetKeyColumns(const QList<TGridColumn> &columns)
{
    DBGrid1->setColumns(columns);
    GridLayout::Load(DBGrid1, m_def.WindowName, m_def.TwoGrids ? QStringLiteral("1") : QString());
    FIX_COL_COUNT = DBGrid1->gridColumnCount();
    A_GRID_WIDTH_CONTROLExecute();
}

void TReportWindow::AddPane(QWidget *pane, bool before, int size)
{
    if (before) Splitter1->insertWidget(0, pane);
    else Splitter1->addWidget(pane);
    const int i = Splitter1->indexOf(pane);
    // The pane keeps its width when the window is resized and P_GRID takes up the difference. The
    // indexes are looked up after the insertion, because a pane placed in front shifts P_GRID.
    Splitter1->setStretchFactor(i, 0);
    Splitter1->setStretchFactor(Splitter1->indexOf(P_GRID), 1);
    QList<int> sizes = Splitter1->sizes();
    sizes[i] = size;
    Splitter1->setSizes(sizes);
}

void TReportWindow::AddWidePane(QWidget *pane, int gridWidth)
{
    AddPane(pane, true, 600);
    Splitter1->setStretchFactor(Splitter1->indexOf(pane), 1);
    Splitter1->setStretchFactor(Splitter1->indexOf(P_GRID), 0);
    // These sizes replace the 600 given to AddPane, and the stretch is reversed so that the pane
    // grows instead of the grid. A window 936 wide with a gridWidth of 300 gives the pane 636. Two
    // sizes are set, so the splitter should hold just this pane and P_GRID.
    Splitter1->setSizes({qMax(100, width() - gridWidth), gridWidth});
}

// ---- life ---------------------------------------------------------------------------------------

void TReportWindow::FormShow() { AUTO_EXEC_FLG = true; }

void TReportWindow::CMShowingChanged()
{
    // Without a layout file the fit column takes what room the grid has left.
    if (!m_def.FitField.isEmpty() && !GridLayout::Exists(m_def.WindowName, m_def.TwoGrids ? QStringLiteral("1") : QString())) {
        A_GRID_WIDTH_CONTROLExecute();
        TDM_p::GRID_COLWIDTH_CONTROL(DBGrid1, m_def.FitField, 1);
    }
    if (!AUTO_EXEC_FLG) return;
    // FormShow raises the flag and it is lowered here before the pause and the dialog. The dialog
    // runs its own event loop, and a further showing change arriving there must not start a second
    // run.
    AUTO_EXEC_FLG = false;
    Timing::pause(250);
    A_SQLExecute();
}

void TReportWindow::FormActivate()
{
    MergeMenu(N1, true);
    if (F_main) F_main->repaint();
    ApplyCaptions();
    bool *flag = DM_db_m ? DM_db_m->modifyFlag(m_def.Kind) : nullptr;
    // A rerun on activation needs a shown result, automatic refresh switched on and a raised
    // modify flag for this kind of report. A successful run lowers the flag; after a failed one it
    // stays up, so the next activation tries again.
    if (!m_result || !DM_p || !DM_p->AUTO_REFRESH || !flag || !*flag) return;
    setEnabled(false);
    {
        WaitCursor wait;
        A_EXECSQLExecute();
    }
    setEnabled(true);
}

void TReportWindow::FormDeactivate() { MergeMenu(N1, false); }

void TReportWindow::DataReplaced()
{
    ApplyCaptions();
    if (!m_result) return;
    WaitCursor wait;
    // After an ordinary failed run the old figures may stay on show, but here they belong to data
    // that has been replaced, so they are cleared.
    if (!A_EXECSQLExecute()) ClearResult();
}

void TReportWindow::closeEvent(QCloseEvent *e)
{
    GridLayout::Save(DBGrid1, m_def.WindowName, m_def.TwoGrids ? QStringLiteral("1") : QString());
    MergeMenu(N1, false);
    TMdiChild::closeEvent(e);
    // Accepting comes last, so the window closes whatever the base class decided about the event.
    e->accept();
}

// ---- conditions and runs --------------------------------------------------------------------------

void TReportWindow::A_SQLExecute()
{
    // The drill actions are off while the dialog is open, and their former states are noted one by
    // one because they need not all be equal.
    QList<bool> drillWas;
    for (QAction *a : std::as_const(m_drillActions)) drillWas << a->isEnabled();
    setDrillEnabled(false);
    const bool committed = EditConditions();
    repaint();
    if (!committed) {
        // A cancelled dialog changes nothing.
        for (int i = 0; i < m_drillActions.size(); ++i) m_drillActions[i]->setEnabled(drillWas[i]);
        return;
    }
    {
        WaitCursor wait;
        // A failed run that leaves the old result in place gives the drill actions their former
        // states back; with no result they stay off. After a successful run showResult has already
        // enabled them.
        if (!A_EXECSQLExecute() && m_result)
            for (int i = 0; i < m_drillActions.size(); ++i) m_drillActions[i]->setEnabled(drillWas[i]);
    }
    A_EXCEL->setEnabled(true);
}

// Runs the report with the present conditions and returns whether a new result is shown. The old
// result is not touched until the new one is complete, so a failure here leaves the grids as they
// were, apart from what RunFailed does.
bool TReportWindow::A_EXECSQLExecute()
{
    GRID_READY_FLG = false;
    QVariant key;
    bool hadKey = false;
    int column = 0;
    // The position is remembered by row key, since the same record may stand in another row after
    // the run. hadKey is kept apart from the key because an empty key is itself valid: it names
    // the row of records without one.
    if (m_result) {
        const int row = CurrentRow();
        if (row >= 0) {
            key = m_result->RowKey(row);
            hadKey = true;
        }
        TMultiTitleDBGrid *g = valueGrid();
        column = qMax(0, g->SelectedIndex());
    }
    std::unique_ptr<TReportResult> r;
    QString error;
    try {
        // Every statement of the run reads one committed state of the
        // database, whatever other workstations save meanwhile; the snapshot
        // ends with the run, before any message is shown.
        ReadSnapshot snapshot(DM_db_m ? &DM_db_m->SQLC_DB : nullptr);
        r = BuildResult();
    } catch (const TPeriodError &) {
        error = TPeriodError::PeriodMessage();
    } catch (const DbError &e) {
        error = e.text();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    // A missing result is the one sign of failure, whether an exception was caught or BuildResult
    // returned null. With no error text the period message is shown.
    if (!r) {
        GRID_READY_FLG = true;
        // The message shows with the ordinary cursor.
        const bool busy = QGuiApplication::overrideCursor() != nullptr;
        if (busy) QGuiApplication::restoreOverrideCursor();
        Prompter::error(error.isEmpty() ? TPeriodError::PeriodMessage() : error, this);
        if (busy) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        RunFailed();
        return false;
    }
    showResult(std::move(r), key, hadKey, column);
    if (bool *flag = DM_db_m ? DM_db_m->modifyFlag(m_def.Kind) : nullptr) *flag = false;
    return true;
}

void TReportWindow::showResult(std::unique_ptr<TReportResult> r, const QVariant &key, bool hadKey, int column)
{
    // The old results are set aside, not freed, because the grids still use their models. They can
    // go once setGridModel has switched the grids to the new model.
    std::unique_ptr<TReportResult> old = std::move(m_result);
    std::unique_ptr<TReportResult> oldColumns = std::move(m_columnsOnly);
    m_result = std::move(r);
    QAbstractItemModel *model = m_result->Model();
    setGridModel(m_result.get());
    old.reset();
    oldColumns.reset();
    A_GRID_WIDTH_CONTROLExecute();

    int row = 0;
    if (hadKey) {
        row = m_result->RowOfKey(key);
        if (row < 0) row = model->rowCount() - 1;   // the totals row
    }
    TMultiTitleDBGrid *g = valueGrid();
    if (model->rowCount() > 0) {
        // The new result may have fewer columns: if column 9 was selected and no model column is
        // found for it now, or it is hidden, the selection goes to column 0.
        const int col = g->modelColumnOf(column) >= 0 && g->isColumnVisible(column) ? column : 0;
        const int mc = g->modelColumnOf(col);
        g->setCurrentIndex(model->index(row, qMax(0, mc)));
        if (!g->setSelectedIndex(col)) g->setSelectedIndex(0);
        syncRows(g, DBGrid1);
    }
    L_JOKEN->setText(m_result->ConditionLine);
    KENSU_DISP();
    setDrillEnabled(true);
    GRID_READY_FLG = true;
    ResultShown();
    FitColumnsToContents();
}

void TReportWindow::setGridModel(TReportResult *r)
{
    QAbstractItemModel *model = r->Model();
    // Header signals sent while models and columns change would place the grids by half-finished
    // widths, so they are ignored until the end. Callers place the grids themselves afterwards.
    m_settingUp = true;
    DBGrid1->setLastRowIsTotals(r->HasTotalsRow());
    if (DBGrid2) DBGrid2->setLastRowIsTotals(r->HasTotalsRow());
    DBGrid1->setModel(model);
    if (DBGrid2) {
        DBGrid2->setModel(model);
        DBGrid2->setColumns(r->ValueColumns());
        // Setting a model gives a view a new selection model, so the links that keep the rows
        // level have to be made again for each result.
        connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this] { syncRows(DBGrid1, DBGrid2); });
        connect(DBGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this] { syncRows(DBGrid2, DBGrid1); });
    }
    m_settingUp = false;
}

void TReportWindow::ShowColumnsBeforeRun(std::unique_ptr<TReportResult> empty)
{
    // Once a result is shown, bare columns must not replace it. They are kept in m_columnsOnly, so
    // m_result stays empty and exports and drill-downs still do nothing; showResult drops them at
    // the first run.
    if (m_result || !empty) return;
    std::unique_ptr<TReportResult> old = std::move(m_columnsOnly);
    m_columnsOnly = std::move(empty);
    setGridModel(m_columnsOnly.get());
    old.reset();
    A_GRID_WIDTH_CONTROLExecute();
}

namespace {
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return true;
    default: return false;
    }
}
} // namespace

// Widens number columns and the fit field to their longest text and never narrows a column, so
// widths from a saved layout are kept where they suffice. Other text columns are left alone.
void TReportWindow::FitColumnsToContents()
{
    QAbstractItemModel *model = m_result ? m_result->Model() : nullptr;
    if (!model) return;
    const int rows = model->rowCount();
    m_settingUp = true;
    for (TMultiTitleDBGrid *g : {DBGrid1, DBGrid2}) {
        if (!g || g->model() != model) continue;
        const QFontMetrics fm(g->font());
        for (int gc = 0; gc < g->gridColumnCount(); ++gc) {
            const int mc = g->modelColumnOf(gc);
            if (mc < 0 || !g->isColumnVisible(gc)) continue;
            const bool fitField = !m_def.FitField.isEmpty()
                                  && g->gridColumn(gc).FieldName.compare(m_def.FitField, Qt::CaseInsensitive) == 0;
            bool numbers = false;
            // Two rows are tested because a cell of the first row may be empty; the last row,
            // often the totals, then still shows that the column holds numbers. In an empty model
            // neither test finds a number.
            for (int row : {0, rows - 1})
                if (row >= 0 && isNumber(model->index(row, mc).data(KivunaRole::ValueRole))) numbers = true;
            if (!numbers && !fitField) continue;
            // Digits are about equally wide: only the longest texts are measured.
            int longest = 0, widest = 0;
            for (int row = 0; row < rows; ++row) {
                const QString t = model->index(row, mc).data(Qt::DisplayRole).toString();
                if (t.size() < longest) continue;
                longest = t.size();
                widest = qMax(widest, fm.horizontalAdvance(t));
            }
            // The cell's text margins and its grid line; a name column stops at a
            // width that still leaves room for the rest.
            int need = widest + 8;
            // A name measuring 400 pixels needs 408 and is cut to 300. Numbers have no such limit,
            // since a number cut short could be misread.
            if (!numbers) need = qMin(need, 300);
            if (need > g->columnWidth(gc)) g->setColumnWidthPx(gc, need);
        }
    }
    m_settingUp = false;
    A_GRID_WIDTH_CONTROLExecute();
    // A single grid beside a chart takes the room its columns need.
    if (!DBGrid2 && Splitter1->isVisible() && Splitter1->orientation() == Qt::Horizontal && Splitter1->count() > 1) {
        int w = 2 * DBGrid1->frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
        for (int gc = 0; gc < DBGrid1->gridColumnCount(); ++gc)
            if (DBGrid1->isColumnVisible(gc)) w += DBGrid1->columnWidth(gc) + 1;
        QList<int> sizes = Splitter1->sizes();
        const int i = Splitter1->indexOf(P_GRID);
        int total = 0;
        for (int s : sizes) total += s;
        if (i >= 0 && sizes[i] < w && total > 0) {
            // The grid may take at most two thirds of the splitter. With panes of 300 for the grid
            // and 600 beside it, and a need of 700, the limit is 600: the grid grows by 300 and
            // the other pane shrinks to 300.
            const int grow = qMin(w, total * 2 / 3) - sizes[i];
            if (grow > 0) {
                sizes[i] += grow;
                // The room comes from the widest other pane.
                int from = i == 0 ? 1 : 0;
                for (int j = 0; j < sizes.size(); ++j)
                    if (j != i && sizes[j] > sizes[from]) from = j;
                sizes[from] = qMax(0, sizes[from] - grow);
                Splitter1->setSizes(sizes);
            }
        }
    }
}

void TReportWindow::ClearResult()
{
    // The grids let go of the model before the results that own it are freed.
    if (DBGrid2) DBGrid2->setModel(nullptr);
    DBGrid1->setModel(nullptr);
    m_result.reset();
    m_columnsOnly.reset();
    L_JOKEN->clear();
    KENSU_DISP();
    setDrillEnabled(false);
}

void TReportWindow::syncRows(TMultiTitleDBGrid *from, TMultiTitleDBGrid *to)
{
    // Moving the row in one grid signals back to the other, and m_syncing ends that circle. The
    // call also does nothing for a single grid, where both arguments are the same.
    if (m_syncing || !to || from == to || !to->model()) return;
    m_syncing = true;
    const int row = from->currentIndex().row();
    QModelIndex cur = to->currentIndex();
    // The target grid keeps its own column and just the row is carried over; without a current
    // cell it takes its first column.
    const int col = cur.isValid() ? cur.column() : qMax(0, to->modelColumnOf(0));
    if (row >= 0 && row != cur.row()) to->setCurrentIndex(to->model()->index(row, col));
    m_syncing = false;
}

int TReportWindow::CurrentRow() const
{
    const QModelIndex i = valueGrid()->currentIndex();
    // Without a current cell in the value grid the key grid decides; the answer is -1 when neither
    // has one.
    return i.isValid() ? i.row() : DBGrid1->currentIndex().row();
}

QString TReportWindow::SelectedFieldName() const { return valueGrid()->selectedFieldName(); }

void TReportWindow::SelectCell(int row, const QString &fieldName)
{
    TMultiTitleDBGrid *g = valueGrid();
    if (!g->model()) return;
    const int mc = g->columnByFieldName(fieldName);
    // A field the grid does not have leaves the selection in its present column and changes just
    // the row.
    g->setCurrentIndex(g->model()->index(row, mc >= 0 ? mc : qMax(0, g->currentIndex().column())));
    syncRows(g, DBGrid1);
}

void TReportWindow::KENSU_DISP()
{
    const int n = m_result ? m_result->DataRowCount() : 0;
    // One row, such as the totals row of a pivot without data, leaves nothing to scroll, so the
    // bar is switched off.
    valueGrid()->setVerticalScrollBarPolicy(m_result && m_result->Model()->rowCount() > 1 ? Qt::ScrollBarAsNeeded
                                                                                            : Qt::ScrollBarAlwaysOff);
    SB_Panel1->setText(FieldFormat::formatFloat(QStringLiteral(",0"), n) + QStringLiteral(" 件"));
}

// ---- exports ---------------------------------------------------------------------------------------

void TReportWindow::A_CSV_OUTExecute()
{
    if (!DM_p || !m_result) return;
    if (DBGrid2) DM_p->CSV_EXPORT_FIX(windowTitle(), DBGrid1, DBGrid2);
    else DM_p->CSV_EXPORT(windowTitle(), DBGrid1);
}

void TReportWindow::A_EXCELExecute()
{
    if (!DM_p || !m_result) return;
    if (DBGrid2) DM_p->EXCEL_EXPORT_FIX(DBGrid1, DBGrid2, Panel4->caption(), L_JOKEN->text());
    else DM_p->EXCEL_EXPORT(DBGrid1, Panel4->caption(), L_JOKEN->text());
}

// ---- grid placement and cells -----------------------------------------------------------------------

void TReportWindow::A_GRID_WIDTH_CONTROLExecute()
{
    if (!DBGrid2) {
        DBGrid1->setGeometry(P_GRID->rect());
        return;
    }
    int x = 0;
    const int n = qMin(FIX_COL_COUNT, DBGrid1->gridColumnCount());
    // A visible column takes its width plus one pixel for the grid line, and a hidden one adds -1
    // + 1 = 0. Widths of 60, hidden and 120 put the value grid at 61 + 0 + 121 = 182.
    for (int i = 0; i < n; ++i) x += (DBGrid1->isColumnVisible(i) ? DBGrid1->columnWidth(i) : -1) + 1;
    x = qMax(0, x);
    DBGrid2->setGeometry(x, 0, qMax(0, P_GRID->width() - x), P_GRID->height());
    int w = 0;
    for (int i = 0; i < DBGrid2->gridColumnCount(); ++i) w += DBGrid2->columnWidth(i) + 1;
    // When the value grid scrolls sideways its scroll bar takes room at the
    // bottom: the key grid stops above it, so that the rows stay level.
    const int v = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int margin = w > DBGrid2->width() - v + 1 ? v : 0;
    // The key grid spans the whole panel, and the value grid covers its right part. That is why
    // the value grid has to be raised afterwards.
    DBGrid1->setGeometry(0, 0, P_GRID->width(), qMax(0, P_GRID->height() - margin));
    DBGrid2->raise();
}

void TReportWindow::StyleCell(TMultiTitleDBGrid *grid, const QModelIndex &index, TGridCellStyle &st)
{
    const bool valueGridCell = grid == DBGrid2 || !DBGrid2;
    const bool totalColumn = st.fieldName == QLatin1String("URIAGE") || st.fieldName == QLatin1String("SU");
    const QColor readOnly = SettingColor(&TDM_p::READ_ONLY_COLOR, 15263976);
    // The first match wins: in a value grid beside a key grid the current cell keeps its selection
    // colour even in the totals row or the total column. With a single grid, a current cell
    // outside the totals row keeps the background it came with.
    if (valueGridCell && st.current && grid == DBGrid2) st.background = SettingColor(&TDM_p::SELECT_GRID_COLOR, 16771281);
    else if (st.totals) st.background = readOnly;
    else if (valueGridCell && totalColumn && grid == DBGrid2) st.background = readOnly;
    else if (grid == DBGrid1 && DBGrid2) st.background = SettingColor(&TDM_p::GRID_COLOR, 14215166);
    else if (!st.current) st.background = grid->palette().color(QPalette::Base);
    st.text = grid->palette().color(QPalette::Text);
    if (!st.totals) {
        const QVariant v = index.data(KivunaRole::ValueRole);
        const int t = v.typeId();
        // Zero and negative figures turn red, while a cell without records has no valid value and
        // keeps the normal colour. The totals row is left out.
        if (v.isValid() && (t == QMetaType::Double || t == QMetaType::Int || t == QMetaType::LongLong) && v.toDouble() <= 0)
            st.text = Qt::red;
    }
    if (grid == DBGrid2) {
        const bool on = st.current;
        st.frameTop = st.frameBottom = st.frameLeft = st.frameRight = on;
        st.frameColor = SettingColor(&TDM_p::SELECT_GRID_BORDER_COLOR, 15247206);
    }
}

bool TReportWindow::eventFilter(QObject *o, QEvent *e)
{
    if (o == P_GRID && e->type() == QEvent::Resize) A_GRID_WIDTH_CONTROLExecute();
    if ((o == DBGrid1 || (DBGrid2 && o == DBGrid2)) && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && o == valueGrid()) {
            if (m_primaryDrill && m_primaryDrill->isEnabled()) m_primaryDrill->trigger();
            // Enter is consumed even when no primary drill-down is enabled, so the grid does not
            // act on it itself.
            return true;
        }
        // Ctrl+Delete and Insert are swallowed in both grids, so they do not reach the grid's own
        // key handling.
        if ((k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) || k->key() == Qt::Key_Insert) return true;
    }
    return TMdiChild::eventFilter(o, e);
}
