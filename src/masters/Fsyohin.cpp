/*
 * Shows the products in a grid beside a category tree and narrows the rows when a node is
 * selected. The filter sits on CDS_Q_SYOHIN, a dataset of the data module that the base window
 * displays and reloads, so it works without a new read. While the tree or the rows change,
 * GRID_READY_FLG is held false, and it goes back to true at the end. Editing is left to
 * TF_syohin_sub and deletion to the data module's SYOHIN_DELETE. The event filter moves the focus
 * between tree and grid.
 */
#include "core/WaitCursor.h"
#include "masters/Fsyohin.h"

#include "core/DMp.h"
#include "core/GridLayout.h"
#include "core/MultiTitleDBGrid.h"
#include "core/Prompter.h"
#include "core/WindowConventions.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "platform/Clock.h"
#include "masters/CategoryTree.h"
#include "masters/Fsyohin_list.h"
#include "masters/Fsyohin_sub.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

TF_syohin *F_syohin = nullptr;

namespace {

// Falls back to the literal word while the lookup module does not exist.
QString productWord() { return DM_db_lookup ? DM_db_lookup->SyohinWord() : QStringLiteral("商品"); }
}

TF_syohin::TF_syohin(QWidget *owner)
    : TMasterListWindow(owner, TF_syohin_sub::Definition(), QStringLiteral("F_syohin"), QStringLiteral("品目"),
                        QStringLiteral("【品目】"), QStringLiteral("品目(&A)"))
{
    P_TENPO_NAME->setObjectName(QStringLiteral("P_SYOHIN_NAME"));

    VST = new TCategoryTree(this, TCategoryTree::CodeAndName);
    VST->installEventFilter(this);
    SetSidePane(VST, 200);
    // The flag is the inverse of the tree's busy state: down while the tree works, up again when
    // it reports that it has finished.
    connect(VST, &TCategoryTree::Busy, this, [this](bool on) { GRID_READY_FLG = !on; });
    connect(VST, &TCategoryTree::NodeChanged, this, [this](QTreeWidgetItem *node) {
        // Only while the user works in the tree of the active window.
        if (VST->hasFocus()) VSTChange(node);
    });
    connect(VST, &TCategoryTree::CategoryEdited, this, &TF_syohin::categoryEdited);

    // The window's menu item also carries the tree's category actions.
    N1->insertActions(A_EXCEL, {VST->A_INS_CLASS, VST->A_INS_GROUP, VST->A_EDIT_VST, VST->A_DEL_VST});
    // Each insert lands directly before A_EXCEL, so the order of the calls is the order in the
    // menu: category actions, separator, expand and collapse, separator, then A_EXCEL.
    N1->insertSeparator(A_EXCEL);
    N1->insertActions(A_EXCEL, {VST->A_FULLEXPAND, VST->A_FULLCOLLAPSE});
    N1->insertSeparator(A_EXCEL);

    TGridColumn active(QStringLiteral("ACTIVE_FLG"), QStringLiteral("販売"));
    active.Width = 35;
    active.Alignment = Qt::AlignHCenter;
    TGridColumn cd(QStringLiteral("SYOHIN_CD"), QStringLiteral("コードNo"));
    cd.Width = 81;
    cd.Alignment = Qt::AlignHCenter;
    TGridColumn name(QStringLiteral("SYOHIN_NAME"), QStringLiteral("品目名"));
    name.Width = 200;
    TGridColumn classCd(QStringLiteral("CLASS_CD"), QStringLiteral("大分類;コードNo"));
    // The two code columns start hidden; the category names beside them are visible.
    classCd.Visible = false;
    TGridColumn className(QStringLiteral("CLASS_NAME"), QStringLiteral("大分類"));
    className.Width = 100;
    TGridColumn groupCd(QStringLiteral("GROUP_CD"), QStringLiteral("小分類;コードNo"));
    groupCd.Visible = false;
    TGridColumn groupName(QStringLiteral("GROUP_NAME"), QStringLiteral("小分類"));
    groupName.Width = 100;
    TGridColumn tanka(QStringLiteral("TANKA"), QStringLiteral("単価"));
    tanka.Width = 70;
    TGridColumn bikou(QStringLiteral("BIKOU"), QStringLiteral("備考"));
    bikou.Width = 250;
    SetColumns({active, cd, name, classCd, className, groupCd, groupName, tanka, bikou});
    SB_Panel1->setAlignment(Qt::AlignCenter);

    // The tree filter starts off; afterwards it stays in force across reloads.
    Dataset *ds = ListDataset();
    // The dataset belongs to the data module and outlives the window, so a filter set by an
    // earlier instance could still be in force here.
    ds->setFiltered(false);
    ds->setFilter({});
    VST->A_MAKE_VSTExecute();
    resize(936, 619);
}

TF_syohin::~TF_syohin()
{
    // The tree is emptied while the TF_syohin part of the object still exists; after this body
    // only member and base class destructors run.
    VST->clear();
    // Only the instance the global points to resets it, so a pointer to another window stays
    // intact.
    if (F_syohin == this) F_syohin = nullptr;
}

Dataset *TF_syohin::ListDataset() const { return &DM_db_m->CDS_Q_SYOHIN; }
QString TF_syohin::EDIT_KUBUN() const { return VST->EDIT_KUBUN; }

void TF_syohin::DataReplaced()
{
    VST->A_MAKE_VSTExecute();
    TMasterListWindow::DataReplaced();
}

void TF_syohin::FormShow()
{
    TMasterListWindow::FormShow();
    VST->A_MAKE_VSTExecute();   // the root selected
}

// Fits the remark column only when GridLayout has no entry for this window, so existing widths are
// not overwritten. Pending events are run first because the grid has its final size only after its
// resize and layout events.
void TF_syohin::CMShowingChanged()
{
    if (GridLayout::Exists(WindowName())) return;
    // The remark column takes the width the grid has left.
    QApplication::processEvents();
    Timing::pause(1);
    TDM_p::GRID_COLWIDTH_CONTROL(DBGrid1, QStringLiteral("BIKOU"), 1);
}

void TF_syohin::A_SYOHIN_NAMEExecute()
{
    const QString w = productWord();
    ApplyWord(w, QStringLiteral("SYOHIN_NAME"));
}

// Level 1 filters by major category, level 2 by minor category, and any other level shows
// everything. With CLASS_ID "3" on a level 1 node, the rows whose CLASS_ID reads "3" as text
// remain.
void TF_syohin::VSTChange(QTreeWidgetItem *node)
{
    GRID_READY_FLG = false;
    {
        WaitCursor wait;
        Dataset *ds = ListDataset();
        const T_F_SYOHIN_LIST_VST d = TCategoryTree::NodeData(node);
        // The identifiers are compared in memory; the list is not read again.
        switch (TCategoryTree::Level(node)) {
        case 1:
            // The identifier is captured by value: the filter stays on the dataset long after the
            // local node data is gone.
            ds->setFilter([id = d.CLASS_ID](Dataset &r) { return r.fieldByName(QStringLiteral("CLASS_ID")).asString() == id; });
            ds->setFiltered(true);
            break;
        case 2:
            ds->setFilter([id = d.GROUP_ID](Dataset &r) { return r.fieldByName(QStringLiteral("GROUP_ID")).asString() == id; });
            ds->setFiltered(true);
            break;
        default:
            ds->setFiltered(false);
            ds->setFilter({});
            break;
        }
        // The current row, the actions and the count are brought up to date only after the filter
        // is in place, since they depend on the rows that remain.
        if (ds->isOpen()) ds->first();
        ACTION_ENABLE_SUB();
        KENSU_DISP();
    }
    GRID_READY_FLG = true;
}

void TF_syohin::ACTION_ENABLE_SUB()
{
    // Delete stays enabled on an empty list: all rows can still be deleted.
    TMasterListWindow::ACTION_ENABLE_SUB();
    // Must follow the base call, which sets the actions by its own rules.
    A_DELETE->setEnabled(true);
}

void TF_syohin::categoryEdited()
{
    // Changed category names show in the list.
    Dataset *ds = ListDataset();
    if (!ds->isOpen()) return;
    GRID_READY_FLG = false;
    // The category names are fields of the list rows, so a changed name appears only once the rows
    // are read again.
    ReadListAgain();
    KENSU_DISP();
    ACTION_ENABLE_SUB();
    GRID_READY_FLG = true;
}

// Also publishes the editor in F_syohin_sub. On a major category or the root no default is set,
// because neither names a single minor category; the editor's RequiredChk then insists on a
// choice.
TRecordEditor *TF_syohin::CreateEditor()
{
    auto *ed = new TF_syohin_sub(this);
    F_syohin_sub = ed;
    // A new product starts in the selected minor category (the editor uses
    // it for new records only).
    if (VST->FocusedLevel() == 2) ed->DEF_GROUP_ID = VST->FocusedData().GROUP_ID;
    return ed;
}

bool TF_syohin::DeleteRows(const QString &condition, const QVariantList &binds)
{
    // The data module refuses while revenue records or presets name a
    // product that would go, for one row as for all rows.
    return DM_db_m->SYOHIN_DELETE(condition, binds);
}

QString TF_syohin::ChildRefusal(const QString &id) { return SyohinChildRefusal(id); }

void TF_syohin::RefreshLookup()
{
    if (DM_db_lookup) DM_db_lookup->RefreshSyohin();
}

// Products need a minor category, so the import is refused while the group table has no rows. A
// database error shows its own message and returns at once, which keeps the second message from
// following it.
bool TF_syohin::ImportAllowed()
{
    try {
        if (DM_db_lookup && DM_db_lookup->HoldsRows(DM_db_lookup->CDS_T_GROUP)) return true;
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
        return false;
    }
    Prompter::info(productWord() + QStringLiteral("データをインポートする前に") + QStringLiteral("分類データを作成（インポート）してください。"),
                   this);
    return false;
}

// Returning true consumes the key, so neither the base class nor the widget sees it. Combinations
// with Alt are passed on before any test, which keeps Alt+Left from counting as a plain Left.
bool TF_syohin::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() & Qt::AltModifier) return TMasterListWindow::eventFilter(o, e);
        const bool enter = (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier;
        if (o == VST) {
            if (k->key() == Qt::Key_Right) {
                // Right on a node without children moves on to the list.
                if (QTreeWidgetItem *n = VST->currentItem(); n && n->childCount() == 0) {
                    DBGrid1->setFocus();
                    return true;
                }
            } else if (enter) {
                DBGrid1->setFocus();
                return true;
            }
        } else if (o == DBGrid1) {
            Dataset *ds = ListDataset();
            if (k->key() == Qt::Key_Left) {
                VST->setFocus();
                return true;
            }
            // Up leaves the grid only from the top: on record 2 it moves to record 1 as usual, and
            // the next press goes to the tree. A closed or empty list leaves at once.
            if (k->key() == Qt::Key_Up && (!ds->isOpen() || ds->recordCount() == 0 || ds->recNo() <= 1)) {
                VST->setFocus();
                return true;
            }
            // Insert ends here and reaches neither the base filter nor the grid.
            if (k->key() == Qt::Key_Insert) return true;
        }
    }
    return TMasterListWindow::eventFilter(o, e);
}
