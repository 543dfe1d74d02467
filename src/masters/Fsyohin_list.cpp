/*
 * Offers products for selection and reads the list anew from the database module whenever a filter
 * changes. The code prefix travels as an argument of LIST_OPEN, while OpenList collects the name,
 * the check box and the tree node through Filter and has DM_db_list fill CDS_SYOHIN_LIST. Reloads
 * start only while the window is active, so building it does not query the list. After a new
 * product is saved, its code becomes the prefix and its row is located. Editor and picker meet
 * through the global F_syohin_sub.
 */
#include "masters/Fsyohin_list.h"

#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/Fmain.h"
#include "core/MultiTitleDBGrid.h"
#include "core/Prompter.h"
#include "core/WindowConventions.h"
#include "data/DMdblist.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/TableColumns.h"
#include "masters/CategoryTree.h"
#include "masters/Fsyohin_sub.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

TF_syohin_list *F_syohin_list = nullptr;

TF_syohin_list::TF_syohin_list(QWidget *parent) : TPickerList(parent, TF_syohin_sub::Definition(), QStringLiteral("F_syohin_list"))
{
    setWindowTitle(QStringLiteral("商品リスト"));
    setMinimumSize(596, 100);
    SetCodeUpperCase(false);
    E_ID->setAlignment(Qt::AlignHCenter);
    E_ID->setToolTip(QStringLiteral("コード番号を入力してリストを絞り込みます。"));
    FilterRow()->setStretchFactor(E_ID, 0);

    E_SYOHIN_NAME = new QLineEdit(this);
    E_SYOHIN_NAME->setObjectName(QStringLiteral("E_SYOHIN_NAME"));
    WindowConventions::setImeMode(E_SYOHIN_NAME, imOpen);
    // The limit is the byte size of the column searched. Japanese characters take more than one
    // byte, so fewer of them fit than the size suggests.
    LimitBytes(E_SYOHIN_NAME, TableColumns::size(QStringLiteral("T_SYOHIN"), QStringLiteral("SYOHIN_NAME")));
    FilterRow()->insertWidget(1, E_SYOHIN_NAME);
    FilterRow()->addStretch(1);
    CB_SYURYO = new QCheckBox(QStringLiteral("販売終了も表示(&V)"), this);
    CB_SYURYO->setObjectName(QStringLiteral("CB_SYURYO"));
    FilterRow()->addWidget(CB_SYURYO);
    // Without gaps the edits can line up with the grid columns below them, which the width control
    // relies on.
    FilterRow()->setSpacing(0);
    connect(E_SYOHIN_NAME, &QLineEdit::textChanged, this, [this] { reloadWhileActive(); });
    // The clicked signal follows user action only, whereas textChanged above also fires when code
    // sets the text; A_CLEARExecute has to block it for that reason.
    connect(CB_SYURYO, &QCheckBox::clicked, this, [this] { reloadWhileActive(); });

    A_INS_COPY = new QAction(QStringLiteral("コピー"), this);
    A_INS_COPY->setObjectName(QStringLiteral("A_INS_COPY"));
    A_INS_COPY->setToolTip(QStringLiteral("選択している品目をコピーし新規登録します。"));
    A_INS_COPY->setShortcut(QKeySequence(Qt::Key_F5));
    A_INS_COPY->setShortcutContext(Qt::WindowShortcut);
    addAction(A_INS_COPY);
    PM_GRID->clear();
    PM_GRID->addActions({A_INSERT, A_LOAD, A_INS_COPY});

    VST = new TCategoryTree(this, TCategoryTree::NamesOnly);
    VST->installEventFilter(this);
    SetSidePane(VST, 160);
    connect(VST, &TCategoryTree::Busy, this, [this](bool on) { GRID_READY_FLG = !on; });
    // Rebuilding the tree also changes the current node, so a reload needs both the active window
    // and the focus in the tree.
    connect(VST, &TCategoryTree::NodeChanged, this, [this] {
        if (isActiveWindow() && VST->hasFocus()) LIST_OPEN(E_ID->text());
    });

    TGridColumn cd(QStringLiteral("SYOHIN_CD"), QStringLiteral("CodeNo"));
    cd.Width = 80;
    cd.Alignment = Qt::AlignHCenter;
    TGridColumn name(QStringLiteral("SYOHIN_NAME"), QStringLiteral("品目名"));
    name.Width = 200;
    TGridColumn major(QStringLiteral("CLASS_NAME"), QStringLiteral("大分類"));
    major.Width = 100;
    TGridColumn minor(QStringLiteral("GROUP_NAME"), QStringLiteral("小分類"));
    minor.Width = 100;
    TGridColumn tanka(QStringLiteral("TANKA"), QStringLiteral("単価"));
    tanka.Width = 70;
    TGridColumn bikou(QStringLiteral("BIKOU"), QStringLiteral("備考"));
    bikou.Width = 150;
    SetColumns({cd, name, major, minor, tanka, bikou});
    // The filter edits follow the widths of the first two columns.
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { A_EDIT_WIDTH_CONTROLExecute(); });
    SB_Panel0->setAlignment(Qt::AlignCenter);

    // Comes after SetColumns and the creation of the name edit, because it sets a column title and
    // that edit's hint.
    A_SYOHIN_NAMEExecute();
    SetDesignSize(QSize(881, 476));
    VST->A_MAKE_VSTExecute();
    GRID_READY_FLG = true;
}

TF_syohin_list::~TF_syohin_list()
{
    if (F_syohin_list == this) F_syohin_list = nullptr;
}

Dataset *TF_syohin_list::ListDataset() const { return &DM_db_list->CDS_SYOHIN_LIST; }

QString TF_syohin_list::EDIT_KUBUN() const { return VST->EDIT_KUBUN; }

// Sets at most one of classId and groupId: a minor category is enough by itself, so a level 2 node
// fills groupId and leaves classId as it was initialised.
SyohinListFilter TF_syohin_list::Filter() const
{
    SyohinListFilter f;
    f.name = E_SYOHIN_NAME->text();
    f.showDiscontinued = CB_SYURYO->isChecked();
    const T_F_SYOHIN_LIST_VST node = VST->FocusedData();
    switch (VST->FocusedLevel()) {
    case 1: f.classId = node.CLASS_ID; break;
    case 2: f.groupId = node.GROUP_ID; break;
    default: break;   // the root or no node: any category
    }
    return f;
}

// The flag stays false while the rows are being replaced, and it is raised once the new list is
// complete.
void TF_syohin_list::OpenList(const QString &prefix)
{
    GRID_READY_FLG = false;
    DM_db_list->openSyohinList(prefix, Filter());
    GRID_READY_FLG = true;
}

// Changes made by code before the window is shown, or while another window is active, cause no
// query.
void TF_syohin_list::reloadWhileActive()
{
    if (isVisible() && isActiveWindow()) LIST_OPEN(E_ID->text());
}

// Empties both edits with one reload. With name "abc" and code "12", the name is cleared silently
// and emptying the code triggers the reload. If the code is already empty, clearing it would
// change nothing and send no signal, so the reload is called directly.
void TF_syohin_list::A_CLEARExecute()
{
    {
        const QSignalBlocker quiet(E_SYOHIN_NAME);
        E_SYOHIN_NAME->clear();
    }
    if (E_ID->text().isEmpty()) reloadWhileActive();
    else TPickerList::A_CLEARExecute();   // emptying E_ID reloads
}

// The row actions need an open list with rows and the focus in the grid. While the user types in a
// filter or works in the tree, edit and delete are therefore off.
void TF_syohin_list::ACTION_ENABLE_SUB()
{
    Dataset *ds = ListDataset();
    const bool on = ds->isOpen() && ds->recordCount() > 0 && DBGrid1->hasFocus();
    A_LOAD->setEnabled(on);
    A_DELETE->setEnabled(on);
    A_INS_COPY->setEnabled(on);
}

void TF_syohin_list::A_SYOHIN_NAMEExecute()
{
    const QString w = DM_db_lookup ? DM_db_lookup->SyohinWord() : QStringLiteral("商品");
    setWindowTitle(w + QStringLiteral("リスト"));
    const MasterRules::WordHints hints = MasterRules::HintsFor(w);
    A_INSERT->setToolTip(hints.insert);
    A_LOAD->setToolTip(hints.load);
    A_DELETE->setToolTip(hints.del);
    E_SYOHIN_NAME->setToolTip(w + QStringLiteral("名を入力してリストを絞り込みます。"));
    DBGrid1->setColumnTitleByField(QStringLiteral("SYOHIN_NAME"), w);
}

// Reads columns 0 and 1, so it returns while the grid has fewer than two. With the initial widths
// of 80 and 200 the edits become 81 and 201 wide.
void TF_syohin_list::A_EDIT_WIDTH_CONTROLExecute()
{
    if (DBGrid1->gridColumnCount() < 2) return;
    E_ID->setFixedWidth(DBGrid1->columnWidth(0) + 1);
    E_SYOHIN_NAME->setFixedWidth(DBGrid1->columnWidth(1) + 1);
}

void TF_syohin_list::PickerShow()
{
    A_EDIT_WIDTH_CONTROLExecute();
}

bool TF_syohin_list::Allowed()
{
    if (!F_main || !F_main->A_M_SYOHIN || F_main->A_M_SYOHIN->isEnabled()) return true;
    Prompter::warn(QStringLiteral("実行する権限がありません。"), this);
    return false;
}

// The editor gets no parent, so destroying the picker does not delete it. EditorOpen looks at the
// same global, which the editor's destructor resets, so an editor created by the product window
// counts as open too.
TRecordEditor *TF_syohin_list::CreateEditor() { return F_syohin_sub = new TF_syohin_sub(nullptr); }
bool TF_syohin_list::EditorOpen() const { return F_syohin_sub != nullptr; }

void TF_syohin_list::EditorCreated(TRecordEditor *editor, bool isNew)
{
    // A new product starts in the focused minor category.
    if (auto *ed = qobject_cast<TF_syohin_sub *>(editor); ed && isNew && VST->FocusedLevel() == 2)
        ed->DEF_GROUP_ID = VST->FocusedData().GROUP_ID;
}

// Leaves the filters alone after an edit of an existing product. For a new one the code comes from
// the lookup module, or from the table when the lookup returns nothing.
void TF_syohin_list::AfterCommit(bool isNew, const QString &id)
{
    if (!isNew) return;
    // The new product's code becomes the prefix; the list shows it.
    QString code = DM_db_lookup ? DM_db_lookup->syohinCode(id) : QString();
    if (code.isEmpty())
        code = DM_db_m->SQLC_DB.scalar(QStringLiteral("SELECT SYOHIN_CD FROM T_SYOHIN WHERE SYOHIN_ID = ?"), {id}).toString();
    {
        // Without the blocker, setting the text would start a reload of its own before the one
        // below.
        const QSignalBlocker quiet(E_ID);
        E_ID->setText(code);
    }
    LIST_OPEN(code);
    // A prefix can match several products: "12" also finds "120" and "123". The identifier picks
    // the row that was just saved.
    ListDataset()->locate(QStringLiteral("SYOHIN_ID"), id);
}

bool TF_syohin_list::DeleteRows(const QString &condition, const QVariantList &binds)
{
    return DM_db_m->SYOHIN_DELETE(condition, binds);
}

// Used by both product windows, so that they refuse for the same reason and with the same words.
// An empty result means no revenue record was found.
QString SyohinChildRefusal(const QString &syohinId)
{
    return MasterRules::HasChildren(DM_db_m->SQLC_DB, QStringLiteral("T_URIAGE"), QStringLiteral("SYOHIN_ID"), syohinId)
               ? QStringLiteral("売上が登録されているので削除できません。")
               : QString();
}

QString TF_syohin_list::ChildRefusal(const QString &id) { return SyohinChildRefusal(id); }

void TF_syohin_list::RefreshLookup()
{
    if (DM_db_lookup) DM_db_lookup->RefreshSyohin();
}

// Handles only the step between tree and grid. Right on a node with children is passed on, so the
// tree can expand it, and other keys go to the base class.
bool TF_syohin_list::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() & Qt::AltModifier) return TPickerList::eventFilter(o, e);
        if (o == VST && k->key() == Qt::Key_Right) {
            // Right on a node without children moves on to the list.
            if (QTreeWidgetItem *n = VST->currentItem(); n && n->childCount() == 0) {
                DBGrid1->setFocus();
                return true;
            }
        } else if (o == DBGrid1 && k->key() == Qt::Key_Left) {
            VST->setFocus();
            return true;
        }
    }
    return TPickerList::eventFilter(o, e);
}
