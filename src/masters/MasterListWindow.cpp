/*
 * Runs a master list window: it builds the actions, menus and grid, loads the rows, and carries
 * out edit, delete, import, code width change, export and sorting. Subclasses supply the dataset,
 * editor and delete through virtual methods and call SetColumns to bind the grid. After an action
 * that may change data the list is read again, then the count and the enabled actions are updated.
 * m_choice records whether the current row is one the clerk chose, and a single delete or Enter
 * acts only on such a row.
 */
#include "core/WaitCursor.h"
#include "masters/MasterListWindow.h"

#include "core/DMp.h"
#include "core/Fcode_update.h"
#include "core/Fmain.h"
#include "core/GridLayout.h"
#include "core/MultiTitleDBGrid.h"
#include "core/Prompter.h"
#include "core/WindowConventions.h"
#include "data/DMdbm.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "masters/Fdelete_sql.h"
#include "masters/ListReading.h"
#include "masters/RecordEditor.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Shared by all list windows and called by A_IMPORTExecute with the window and its import kind.
// While it is unset, an import just reads the lookups and the list again.
std::function<void(QWidget *, const QString &)> TMasterListWindow::ImportHook;


// Builds the controls without touching the data. ListDataset is virtual and cannot reach the
// subclass from here, so the binding waits until the subclass calls SetColumns.
TMasterListWindow::TMasterListWindow(QWidget *owner, const TMasterDef &def, const QString &windowName,
                                     const QString &caption, const QString &titleCaption, const QString &menuCaption)
    : TMdiChild(owner), m_def(def), m_windowName(windowName)
{
    setObjectName(windowName);
    setWindowTitle(caption);

    // Makes an action owned by the window. An empty hint makes the tool tip fall back to the menu
    // text, while the status tip stays empty. Adding the action to the window lets its shortcut
    // work without the menu being open.
    auto action = [this](const char *name, const QString &text, const QString &button, const QString &hint,
                         const QKeySequence &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!button.isEmpty()) a->setIconText(button);
        a->setToolTip(hint.isEmpty() ? text : hint);
        a->setStatusTip(hint);
        if (!key.isEmpty()) a->setShortcut(key);
        addAction(a);
        return a;
    };
    const MasterRules::WordHints hints = MasterRules::HintsFor(def.Word);
    A_INSERT = action("A_INSERT", QStringLiteral("新規"), QStringLiteral("新規 ［F1］"), hints.insert, QKeySequence(Qt::Key_F1));
    A_LOAD = action("A_LOAD", QStringLiteral("編集"), QStringLiteral("編集 ［F2］"), hints.load, QKeySequence(Qt::Key_F2));
    A_DELETE = action("A_DELETE", QStringLiteral("削除"), QStringLiteral("削除 ［F3］"), hints.del, QKeySequence(Qt::Key_F3));
    A_EXCEL = action("A_EXCEL", QStringLiteral("Excel出力"), QStringLiteral("Excel [F8]"),
                     QStringLiteral("表示している一覧をExcelに書き出します。"), QKeySequence(Qt::Key_F8));
    A_CLOSE = action("A_CLOSE", QStringLiteral("閉じる"), QStringLiteral("閉じる ［F12］"), QStringLiteral("この画面を閉じます。"),
                     QKeySequence(Qt::Key_F12));
    A_CSV_OUT = action("A_CSV_OUT", QStringLiteral("エクスポート"), {}, {}, {});
    A_IMPORT = action("A_IMPORT", QStringLiteral("インポート"), {}, QStringLiteral("CSVファイルからデータをインポートします。"), {});
    A_FILE = action("A_FILE", QStringLiteral("ファイル(&F)"), QStringLiteral("ファイル"),
                    QStringLiteral("CSVファイルのインポート・エクスポートを行います。"), {});
    A_CD_FORMAT = action("A_CD_FORMAT", QStringLiteral("CodeNoの桁数変更"), {}, {}, {});
    A_ALL = action("A_ALL", QStringLiteral("全件表示"), {}, {}, {});
    // These stay disabled until ACTION_ENABLE_SUB has looked at the list, so F1 to F3 do nothing
    // before the first load.
    A_INSERT->setEnabled(false);
    A_LOAD->setEnabled(false);
    A_DELETE->setEnabled(false);
    connect(A_INSERT, &QAction::triggered, this, &TMasterListWindow::A_INSERTExecute);
    connect(A_LOAD, &QAction::triggered, this, &TMasterListWindow::A_LOADExecute);
    connect(A_DELETE, &QAction::triggered, this, &TMasterListWindow::A_DELETEExecute);
    connect(A_EXCEL, &QAction::triggered, this, &TMasterListWindow::A_EXCELExecute);
    connect(A_CLOSE, &QAction::triggered, this, &TMasterListWindow::A_CLOSEExecute);
    connect(A_CSV_OUT, &QAction::triggered, this, &TMasterListWindow::A_CSV_OUTExecute);
    connect(A_IMPORT, &QAction::triggered, this, &TMasterListWindow::A_IMPORTExecute);
    connect(A_CD_FORMAT, &QAction::triggered, this, &TMasterListWindow::A_CD_FORMATExecute);
    connect(A_ALL, &QAction::triggered, this, &TMasterListWindow::A_ALLExecute);
    WindowConventions::ImeTrigger(this);
    WindowConventions::ImeAction(this);

    PM_FILE = new QMenu(this);
    PM_FILE->setObjectName(QStringLiteral("PM_FILE"));
    PM_FILE->addAction(A_IMPORT);
    PM_FILE->addAction(A_CSV_OUT);
    A_FILE->setMenu(PM_FILE);

    // This menu is shown in the main window's menu bar by mergeMenu while the window is active;
    // the window itself has no menu bar.
    N1 = new QMenu(menuCaption, this);
    N1->setObjectName(QStringLiteral("N1"));
    N1->addActions({A_INSERT, A_LOAD, A_DELETE});
    N1->addSeparator();
    N1->addActions({A_IMPORT, A_CSV_OUT});
    N1->addSeparator();
    N1->addAction(A_EXCEL);
    N1->addSeparator();
    N1->addAction(A_CD_FORMAT);
    N1->addSeparator();
    N1->addAction(A_CLOSE);

    PM_EDIT = new QMenu(this);
    PM_EDIT->setObjectName(QStringLiteral("PM_EDIT"));
    PM_EDIT->addActions({A_INSERT, A_LOAD, A_DELETE});
    PM_EDIT->addSeparator();
    PM_EDIT->addActions({A_EXCEL, A_CSV_OUT});

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    P_TENPO_NAME = new TitlePanel(titleCaption, this);
    P_TENPO_NAME->setObjectName(QStringLiteral("P_TENPO_NAME"));
    P_TENPO_NAME->setMinimumHeight(30);
    QFont f = P_TENPO_NAME->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setBold(true);
    P_TENPO_NAME->setFont(f);
    v->addWidget(P_TENPO_NAME);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    ToolBar1->setIconSize(QSize(24, 24));
    ToolBar1->addActions({A_INSERT, A_LOAD, A_DELETE});
    ToolBar1->addSeparator();
    ToolBar1->addAction(A_FILE);
    if (auto *b = qobject_cast<QToolButton *>(ToolBar1->widgetForAction(A_FILE))) b->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addAction(A_EXCEL);
    ToolBar1->addSeparator();
    ToolBar1->addAction(A_CLOSE);
    for (QAction *a : ToolBar1->actions())
        if (QWidget *b = ToolBar1->widgetForAction(a)) b->setMinimumWidth(86);
    v->addWidget(ToolBar1);

    // A slot between the tool bar and the grid that takes no room while it is empty.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    v->addLayout(m_body);

    DBGrid1 = new TMultiTitleDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setToolTip(QStringLiteral("ダブルクリックで選択している行を編集します。"));
    DBGrid1->setWholeRowSelect(true);
    DBGrid1->setAlternateRows(true);
    DBGrid1->applyColorSettings();
    DBGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see the grid's keys before the grid handles them.
    DBGrid1->installEventFilter(this);
    // Owned by the grid and starts out as chosen, so the first row of a fresh list can be acted on
    // at once.
    m_choice = new ListReading::Choice(DBGrid1);
    v->addWidget(DBGrid1, 1);
    connect(DBGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { PM_EDIT->popup(DBGrid1->viewport()->mapToGlobal(p)); });
    // The slot calls the method directly, which bypasses the action's enabled state; hence the
    // check.
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] {
        if (A_LOAD->isEnabled()) A_LOADExecute();
    });
    connect(DBGrid1, &TMultiTitleDBGrid::TitleClick, this, [this](int, const QString &f) { TitleClick(f); });

    auto *sb = new QStatusBar(this);
    sb->setObjectName(QStringLiteral("SB_SHITA"));
    sb->setSizeGripEnabled(false);
    SB_Panel1 = new QLabel(this);
    SB_Panel1->setMinimumWidth(100);
    SB_Panel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SB_Panel2 = new QLabel(QStringLiteral("行ダブルクリックで編集"), this);
    sb->addWidget(SB_Panel1);
    sb->addWidget(SB_Panel2, 1);
    v->addWidget(sb);

    SORT_KUBUN.clear();
    // Set again when shown; a window is always shown after its creation.
    AUTO_EXEC_FLG = true;
    resize(936, 640);
}

// Takes the menu out of the main window's bar while N1 still exists; as a child of this window N1
// is destroyed only afterwards.
TMasterListWindow::~TMasterListWindow() { mergeMenu(false); }

// Puts the company's word into the window's texts. With \"店舗\" the title becomes \"店舗\", the menu
// \"店舗(&A)\" and the panel \"【店舗】\", and the column showing nameField gets the word as its title.
void TMasterListWindow::ApplyWord(const QString &w, const QString &nameField)
{
    setWindowTitle(w);
    N1->setTitle(w + QStringLiteral("(&A)"));
    P_TENPO_NAME->setCaption(QStringLiteral("【") + w + QStringLiteral("】"));
    const MasterRules::WordHints hints = MasterRules::HintsFor(w);
    for (auto [a, t] : {std::pair{A_INSERT, hints.insert}, std::pair{A_LOAD, hints.load}, std::pair{A_DELETE, hints.del}}) {
        a->setToolTip(t);
        a->setStatusTip(t);
    }
    DBGrid1->setColumnTitleByField(nameField, w);
}

// Gives the reason the data module kept for refusing the last delete; DeleteScope shows it in
// place of the general failure text when it is not empty.
QString TMasterListWindow::LastRefusal() const { return DM_db_m ? DM_db_m->LAST_REFUSAL : QString(); }

void TMasterListWindow::SetColumns(const QList<TGridColumn> &columns)
{
    // The model is bound on the first call and kept, so the columns can be set again later.
    if (!m_model) m_model = DBGrid1->BindDataset(ListDataset());
    // Reading the list again keeps the clerk's record by its identifier.
    ListDataset()->setKeyFields(m_def.IdField);
    DBGrid1->setColumns(columns);
    // Comes after setColumns so that the saved layout is applied to the columns just set.
    // closeEvent saves it under the same window name.
    GridLayout::Load(DBGrid1, m_windowName);
}

// Puts a pane to the left of the grid. It works once: a null pane or a second call changes
// nothing. The cast relies on the constructor having given the window a QVBoxLayout.
void TMasterListWindow::SetSidePane(QWidget *sidePane, int width)
{
    if (!sidePane || m_splitter) return;
    auto *v = static_cast<QVBoxLayout *>(layout());
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setObjectName(QStringLiteral("Splitter1"));
    m_splitter->setChildrenCollapsible(false);
    m_splitter->setHandleWidth(2);
    m_splitter->setFrameShape(QFrame::NoFrame);
    // The layout hands back the grid's old item, which is ours to free.
    delete v->replaceWidget(DBGrid1, m_splitter);
    m_splitter->addWidget(sidePane);
    m_splitter->addWidget(DBGrid1);
    // Extra width goes to the grid; the pane keeps its size when the window grows.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    // The grid's stretch has to be given to the splitter that took its place, or it would not fill
    // the height.
    v->setStretchFactor(m_splitter, 1);
    // At the constructor's width of 936 a pane of 236 leaves 700 for the grid. The lower bound of
    // 1 keeps the grid's size positive when the pane is wider than the window.
    m_splitter->setSizes({width, qMax(1, this->width() - width)});
}

// ---- showing, activation, closing ----------------------------------------------------------

void TMasterListWindow::FormShow() { AUTO_EXEC_FLG = true; }

// Merges the menu and refreshes the captions on each activation, but runs AutoExec once per
// showing, as FormShow sets the flag again.
void TMasterListWindow::FormActivate()
{
    mergeMenu(true);
    ListActivate();
    if (!AUTO_EXEC_FLG) return;
    setEnabled(false);
    // Cleared before AutoExec, so an activation that arrives while it is still running, for
    // instance after a message box, does not start it a second time.
    AUTO_EXEC_FLG = false;
    AutoExec();
    setEnabled(true);
}

void TMasterListWindow::FormDeactivate() { mergeMenu(false); }

// Adds or removes N1 in the main window's bar, just before the window1 menu. m_mergedMenu
// remembers the state, so repeated calls are harmless: activation, deactivation, closing and
// destruction may follow in any mix. Without a main window nothing happens.
void TMasterListWindow::mergeMenu(bool on)
{
    if (!F_main || !F_main->window1) return;
    QMenuBar *bar = F_main->menuBar();
    if (on && !m_mergedMenu) {
        bar->insertMenu(F_main->window1->menuAction(), N1);
        m_mergedMenu = N1->menuAction();
    } else if (!on && m_mergedMenu) {
        bar->removeAction(m_mergedMenu);
        m_mergedMenu = nullptr;
    }
}

void TMasterListWindow::closeEvent(QCloseEvent *e)
{
    // The close is never refused.
    GridLayout::Save(DBGrid1, m_windowName);
    mergeMenu(false);
    // The dataset may belong to the data module, as for the stores, and then outlives this window,
    // so its rows are let go here.
    if (Dataset *ds = ListDataset()) ds->close();
    TMdiChild::closeEvent(e);
    // Set after the base class has run, so that its answer cannot keep the window open.
    e->accept();
}

bool TMasterListWindow::isActiveChild() const
{
    // A window outside an MDI area counts as active, which keeps sorting by title usable there.
    if (!SubWindow() || !SubWindow()->mdiArea()) return true;
    return SubWindow()->mdiArea()->activeSubWindow() == SubWindow();
}

// ---- loading -----------------------------------------------------------------------------------

void TMasterListWindow::OpenList() { ListDataset()->open(DM_db_m->SQLC_DB); }

// Loads the list anew, in its own order and without the previous index. A failure is told in a
// box, and the count and actions are then set from whatever state the dataset is in.
void TMasterListWindow::A_ALLExecute()
{
    Dataset *ds = ListDataset();
    GRID_READY_FLG = false;
    {
        WaitCursor wait;
        try {
            ds->close();
            ds->setIndexFieldNames(QString());
            OpenList();
            if (LoadAtLastRow()) ds->last();
            else ds->first();
            // A new list ends an earlier dropped choice: the row the cursor was just put on counts
            // as chosen.
            m_choice->choose();
        } catch (const DbError &e) {
            // Set before the box opens, since the box handles events while the clerk reads it.
            GRID_READY_FLG = true;
            Prompter::error(e.text(), this);
        }
    }
    KENSU_DISP();
    ACTION_ENABLE_SUB();
    GRID_READY_FLG = true;
}

// Reads the lookups and then the list after data was replaced as a whole. A failed lookup does not
// stop the list from being read.
void TMasterListWindow::DataReplaced()
{
    bool toldLost = false;
    try {
        RefreshLookup();
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
        // If the box just shown was about a lost connection, the reading below does not tell the
        // same loss again.
        toldLost = e.connectionLost();
    }
    ReadListAgain(toldLost);
    KENSU_DISP();
    ACTION_ENABLE_SUB();
}

// Goes through the choice object, so that a reading never makes a row chosen by itself.
bool TMasterListWindow::ReadListAgain(bool toldLost)
{
    return m_choice->readAgain(*ListDataset(), this, toldLost);
}

void TMasterListWindow::KENSU_DISP()
{
    Dataset *ds = ListDataset();
    // A closed list counts as 0 rows, so the panel shows \"0 件\" after a failed load. The scroll
    // bar is allowed from 2 rows on.
    const int n = ds->isOpen() ? ds->recordCount() : 0;
    SB_Panel1->setText(QString::number(n) + QStringLiteral(" 件"));
    DBGrid1->setVerticalScrollBarPolicy(n > 1 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TMasterListWindow::ACTION_ENABLE_SUB()
{
    Dataset *ds = ListDataset();
    // Editing and deleting need a row to act on; a new record does not.
    const bool rows = ds->isOpen() && ds->recordCount() > 0;
    A_INSERT->setEnabled(true);
    A_LOAD->setEnabled(rows);
    A_DELETE->setEnabled(rows);
}

// ---- new and edit ------------------------------------------------------------------------------

void TMasterListWindow::RunEditor(EditorMode mode)
{
    // Runs the editor for a new record or the current one, then brings the list up to date. Every
    // mode but Edit yields a new record, and every mode but New needs a row in the list, so a mode
    // that is neither starts from a row yet saves a new record.
    Dataset *ds = ListDataset();
    const bool isNew = mode != EditorMode::Edit;
    if (!ds->isOpen() || (mode != EditorMode::New && ds->recordCount() == 0)) return;
    // The identifier and code are copied out now, because the reading after the editor may move
    // the cursor. A new record passes both empty.
    const QString id = isNew ? QString() : ds->fieldByName(m_def.IdField).asString();
    // Lists without a code column (revenue records) pass none.
    const QString code = isNew || m_def.CodeField.isEmpty() ? QString() : ds->fieldByName(m_def.CodeField).asString();
    GRID_READY_FLG = false;
    TRecordEditor *ed = nullptr;
    {
        WaitCursor wait;
        ed = CreateEditor();
        if (ed) {
            // NEW_FLG and the EditorCreated hook come before Run, so the editor knows its mode by
            // the time it is run.
            ed->NEW_FLG = isNew;
            EditorCreated(ed, mode);
        }
    }
    const TRecordEditor::Result r = TRecordEditor::Run(ed, id, code);
    // The list is also read again when the editor reports the record missing, so that a row which
    // no longer exists leaves the grid.
    if (r.committed || r.missing) {
        bool toldLost = false;
        try {
            if (r.committed) AfterSave();
        } catch (const DbError &e) {
            Prompter::error(e.text(), this);
            toldLost = e.connectionLost();
        }
        if (ReadListAgain(toldLost) && r.committed) {
            // The identifier comes from the editor's result, because a new record had none when
            // the editor was started.
            ds->locate(m_def.IdField, r.id);
            // A reading alone never chooses a row, so the saved record is marked as chosen here.
            m_choice->choose();
        }
    }
    AfterEditor(mode, r.committed);
    KENSU_DISP();
    ACTION_ENABLE_SUB();
    GRID_READY_FLG = true;
}

void TMasterListWindow::A_INSERTExecute() { RunEditor(EditorMode::New); }
void TMasterListWindow::A_LOADExecute() { RunEditor(EditorMode::Edit); }

// ---- delete -----------------------------------------------------------------------------------

void TMasterListWindow::A_DELETEExecute()
{
    F_delete_sql = new TF_delete_sql(this);
    // Deletes the dialog on every way out of this method and clears the global with it. It stays
    // alive during DeleteScope, which takes its answer as an argument.
    struct Release {
        ~Release()
        {
            delete F_delete_sql;
            F_delete_sql = nullptr;
        }
    } release;
    F_delete_sql->exec();
    // The pointer is tested again because the global may have been cleared while the dialog ran.
    if (!F_delete_sql || !F_delete_sql->COMMIT_FLG) return;
    DeleteScope(F_delete_sql->RB_ONE->isChecked());
}

void TMasterListWindow::DeleteScope(bool oneRow)
{
    // Deletes the chosen record or the whole list. For one row the order is: choice, child check,
    // question, delete; for all rows there is just the question, and the condition and binds stay
    // empty. The list is read again whether the delete worked or not.
    Dataset *ds = ListDataset();
    QString condition;
    QVariantList binds;
    QString id;
    if (oneRow) {
        if (!ds->isOpen() || ds->recordCount() == 0) return;
        // The record that became current when the chosen one was found
        // gone is not taken until the clerk chooses it.
        if (!m_choice->required(this)) return;
        // Copied before the questions and the delete, since later steps must name the chosen
        // record even when the cursor has moved.
        id = ds->fieldByName(m_def.IdField).asString();
        try {
            // Asked before the confirmation, so the clerk is not asked about a delete that cannot
            // be done. If the check itself fails, nothing is deleted.
            const QString refusal = ChildRefusal(id);
            if (!refusal.isEmpty()) {
                Prompter::warn(refusal, this);
                return;
            }
        } catch (const DbError &e) {
            Prompter::error(DM_db_m->CheckFailureText(e, QStringLiteral("削除")), this);
            return;
        }
        if (Prompter::ask(Prompter::Confirmation, QStringLiteral("選択しているデータを削除してよろしいですか？"), Prompter::YesNo, this)
            != Prompter::AnswerYes)
            return;
        // For stores this gives \"TENPO_ID = ?\" with the identifier as the bound value, so it
        // never becomes part of the SQL text.
        condition = m_def.IdField + QStringLiteral(" = ?");
        binds << id;
    } else {
        if (Prompter::ask(Prompter::Warning, QStringLiteral("登録済みのすべてのデータを削除してよろしいですか？"), Prompter::YesNo, this)
            != Prompter::AnswerYes)
            return;
    }
    WaitCursor wait;
    // Returning true means the delete ended as usual, not that a row was removed; Missed looks
    // into that difference.
    const bool deleted = DeleteRows(condition, binds);
    // The chosen record gone before this delete reached it: said so once
    // the list shows the rows as they are now.
    const ListReading::Missed missed = oneRow ? ListReading::Missed::Of(m_def, id, deleted, QStringLiteral("削除エラーが発生しました。"))
                                              : ListReading::Missed();
    if (deleted) {
        // A non-empty text here means there is something to tell about the connection although the
        // delete counts as done.
        if (const QString done = DM_db_m->LostButDoneText(); !done.isEmpty()) Prompter::info(done, this);
        // The lookups are read only after the list could be read, so a failed reading is not
        // followed by a second failure box.
        if (ReadListAgain()) {
            try {
                RefreshLookup();
            } catch (const DbError &e) {
                Prompter::error(e.text(), this);
            }
        }
    } else {
        // A refusal with a stated reason is shown as a warning; anything else is shown as an
        // error.
        if (const QString why = LastRefusal(); !why.isEmpty()) Prompter::warn(why, this);
        else Prompter::error(DM_db_m->FailureText(QStringLiteral("削除エラーが発生しました。")), this);
        // What another workstation changed shows; the clerk's record stays current.
        ReadListAgain(ListReading::ToldLost(deleted));
    }
    // Has to follow the reading, as it compares the current row with the old identifier. If record
    // 7 was found gone and the cursor now stands on 8, nothing is chosen; if 7 is still there, it
    // stays chosen. After a delete of all rows the choice is left alone.
    if (oneRow) ListReading::DropWhereGone(*m_choice, *ds, m_def.IdField, id, deleted && !missed.found());
    KENSU_DISP();
    ACTION_ENABLE_SUB();
    // Told last, when the grid, count and actions already match what the message says.
    missed.tell(this);
}

// ---- import, code width, export -------------------------------------------------------------------

void TMasterListWindow::A_IMPORTExecute()
{
    // The subclass can refuse the import here, and then nothing is read again. The reading below
    // names this class explicitly, so this class's DataReplaced runs even where a subclass has its
    // own.
    if (!ImportAllowed()) return;
    if (ImportHook) ImportHook(this, ImportKind());
    // The lookups and the list are read again as after a restore.
    TMasterListWindow::DataReplaced();
}

void TMasterListWindow::A_CD_FORMATExecute()
{
    // Lets the clerk change the width of the codes in this window's table. The dialog is released
    // on every way out, as in A_DELETEExecute.
    F_code_update = new TF_code_update(nullptr);
    struct Release {
        ~Release()
        {
            delete F_code_update;
            F_code_update = nullptr;
        }
    } release;
    // The table, identifier and code column must be set before exec, because the dialog is general
    // and learns from these which codes to change.
    F_code_update->ID_COL_NAME = m_def.IdField;
    F_code_update->CD_COL_NAME = m_def.CodeField;
    F_code_update->TBL_NAME = m_def.Table;
    F_code_update->exec();
    if (!F_code_update || !F_code_update->COMMIT_FLG) return;
    // The lookups take the new codes also where the list is closed; a
    // reading of the list that failed has told why they are not read.
    if (!ListDataset()->isOpen() || ReadListAgain()) {
        try {
            RefreshLookup();
        } catch (const DbError &e) {
            Prompter::error(e.text(), this);
        }
    }
    KENSU_DISP();
    ACTION_ENABLE_SUB();
}

void TMasterListWindow::A_CSV_OUTExecute()
{
    if (DM_p) DM_p->CSV_EXPORT(windowTitle(), DBGrid1);
}

void TMasterListWindow::A_EXCELExecute()
{
    // Passes the title panel's caption, which follows the company's word, and the subclass's
    // condition line along with the grid.
    if (DM_p) DM_p->EXCEL_EXPORT(DBGrid1, P_TENPO_NAME->caption(), ConditionLine());
}

// ---- sort and keys ---------------------------------------------------------------------------------

void TMasterListWindow::TitleClick(const QString &fieldName)
{
    // Sorts by the clicked column. Clicks are ignored while the list is closed, while another
    // child window is active, or when the dataset lacks the sort field.
    Dataset *ds = ListDataset();
    if (!ds->isOpen() || fieldName.isEmpty() || !isActiveChild()) return;
    // The subclass may sort a column by a field other than the one it shows.
    const QString key = SortFieldFor(fieldName);
    if (!ds->findField(key)) return;
    // The first click sorts descending, each further click alternates. The
    // descending order is the exact reverse of the ascending one (key, then
    // identifier), sorted in one pass instead of numbering every row.
    ds->disableControls();
    try {
        // SORT_KUBUN starts empty and so takes the second branch first; from then on the two
        // branches alternate. It belongs to the window and not to a column, so clicking another
        // title continues the alternation.
        if (SORT_KUBUN == QStringLiteral("昇順")) {
            // The identifier as second key gives rows with equal values a fixed order. Both keys
            // turn together, which makes one order the exact reverse of the other.
            ds->setSortKeys({{key, false}, {m_def.IdField, false}});
            SORT_KUBUN = QStringLiteral("降順");
        } else {
            ds->setSortKeys({{key, true}, {m_def.IdField, true}});
            SORT_KUBUN = QStringLiteral("昇順");
        }
    } catch (const DbError &e) {
        // The controls must be enabled again on this path too, or the grid would stay frozen.
        // SORT_KUBUN is set only after a successful sort, so the next click tries the same
        // direction again.
        ds->first();
        ds->enableControls();
        Prompter::error(e.text(), this);
        return;
    }
    // Moving to the first row before enabling the controls spares the grid from following the
    // cursor through the sort.
    ds->first();
    ds->enableControls();
    // A new order counts as a new list, so its first row is taken as chosen.
    m_choice->choose();
}

bool TMasterListWindow::eventFilter(QObject *o, QEvent *e)
{
    // Handles the grid's Enter and Ctrl+Delete before the grid sees them. Plain Enter is used up
    // even when no editor opens, so the grid does not act on it in its own way.
    if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            // The record that became current when the chosen one was found
            // gone is not edited until the clerk chooses it: Enter then
            // chooses nothing, as Space does.
            if (A_LOAD->isEnabled() && m_choice->chosen()) A_LOADExecute();
            return true;
        }
        // Tests for Ctrl among the modifiers, so Ctrl+Shift+Delete is swallowed as well.
        if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) return true;
    }
    return TMdiChild::eventFilter(o, e);
}

void TMasterListWindow::keyPressEvent(QKeyEvent *e)
{
    // The grid never deletes a row itself.
    if (e->key() == Qt::Key_Delete && (e->modifiers() & Qt::ControlModifier)) {
        e->accept();
        return;
    }
    TMdiChild::keyPressEvent(e);
}
