/*
 * Shows the categories as a tree of three levels, a root, the major categories and their minor
 * ones, and runs the editors and deletes started from it. A_MAKE_VSTExecute() builds the nodes
 * from the lookup copies in DM_db_lookup, so a change shows only once the copy holds it. Each node
 * carries its ids, codes and names as a list of texts, which selecting, editing and deleting read
 * back. A rebuild deletes all nodes, and EDIT_KUBUN then decides which kind of category is
 * selected again. A new selection is passed on as NodeChanged after a short delay.
 */
#include "core/WaitCursor.h"
#include "masters/CategoryTree.h"
#include "platform/MainWait.h"
#include "masters/Fgroup_list.h"

#include "core/DMp.h"
#include "core/Prompter.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "masters/Fclass_list.h"
#include "masters/Fclass_sub.h"
#include "masters/ListReading.h"
#include "masters/MasterRules.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <algorithm>

// Makes the editor for a minor category. While it is empty, adding and editing minor categories do
// nothing. runEditor() deletes the editor it returns.
std::function<TRecordEditor *(QWidget *owner)> TCategoryTree::GroupEditorFactory;

namespace {
constexpr int kDataRole = Qt::UserRole + 1;   // six texts, then the level
// The root node carries this as both its id and its code.
const QString kRootId = QStringLiteral("-999");


// A field the dataset does not have reads as an empty text instead of raising an error.
QString text(const Dataset &ds, int row, const char *field)
{
    const int i = ds.fieldIndex(QLatin1String(field));
    return i < 0 ? QString() : ds.valueAt(row, i).toString();
}
}

TCategoryTree::TCategoryTree(QWidget *parent, NodeText nodeText) : QTreeWidget(parent), m_text(nodeText)
{
    setObjectName(QStringLiteral("VST"));
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The view measures one row and uses its height for all, which holds as long as every node has
    // one line of text in the same font and icon size.
    setUniformRowHeights(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setExpandsOnDoubleClick(true);
    applyColors();

    auto action = [this](const char *name, const QString &caption) {
        auto *a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    A_INS_CLASS = action("A_INS_CLASS", QStringLiteral("大分類の追加"));
    A_INS_GROUP = action("A_INS_GROUP", QStringLiteral("小分類の追加"));
    A_EDIT_VST = action("A_EDIT_VST", QStringLiteral("分類の編集"));
    A_DEL_VST = action("A_DEL_VST", QStringLiteral("分類の削除"));
    A_FULLEXPAND = action("A_FULLEXPAND", QStringLiteral("ツリーをすべて展開"));
    A_FULLCOLLAPSE = action("A_FULLCOLLAPSE", QStringLiteral("ツリーを折りたたむ"));
    connect(A_INS_CLASS, &QAction::triggered, this, &TCategoryTree::A_INS_CLASSExecute);
    connect(A_INS_GROUP, &QAction::triggered, this, &TCategoryTree::A_INS_GROUPExecute);
    connect(A_EDIT_VST, &QAction::triggered, this, &TCategoryTree::A_EDIT_VSTExecute);
    connect(A_DEL_VST, &QAction::triggered, this, &TCategoryTree::A_DEL_VSTExecute);
    connect(A_FULLEXPAND, &QAction::triggered, this, &TCategoryTree::A_FULLEXPANDExecute);
    connect(A_FULLCOLLAPSE, &QAction::triggered, this, &TCategoryTree::A_FULLCOLLAPSEExecute);

    PM_VST = new QMenu(this);
    PM_VST->setObjectName(QStringLiteral("PM_VST"));
    // All actions stay in the menu whatever node is focused; the ones that edit or delete check
    // the level themselves and do nothing where it does not fit.
    PM_VST->addActions({A_INS_CLASS, A_INS_GROUP, A_EDIT_VST, A_DEL_VST});
    PM_VST->addSeparator();
    PM_VST->addActions({A_FULLEXPAND, A_FULLCOLLAPSE});
    // A scroll area gives this position in the coordinates of its viewport, so it is mapped to the
    // screen from there.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &p) { PM_VST->popup(viewport()->mapToGlobal(p)); });

    // The selection is reported once it has been stable for 250 ms.
    m_changeTimer = new QTimer(this);
    m_changeTimer->setSingleShot(true);
    m_changeTimer->setInterval(250);
    // Starting a running timer begins its interval anew, so moving quickly through several nodes
    // reports only the one it ends on. currentItem() is read when the report goes out and may be
    // null by then.
    connect(this, &QTreeWidget::currentItemChanged, m_changeTimer, qOverload<>(&QTimer::start));
    // Those told of it read the database: never inside a wait for the server.
    connect(m_changeTimer, &QTimer::timeout, this,
            [this] { MainWait::afterWaits(this, [this] { emit NodeChanged(currentItem()); }); });
}

TCategoryTree::~TCategoryTree() = default;

void TCategoryTree::applyColors()
{
    // Without DM_p there are no colours to take, and the style sheet stays as it is.
    if (!DM_p) return;
    const QColor sel = TDM_p::toColor(DM_p->SELECT_GRID_COLOR);
    const QColor border = TDM_p::toColor(DM_p->SELECT_GRID_BORDER_COLOR);
    // Node text keeps the window text colour also when selected.
    setStyleSheet(QStringLiteral("QTreeView::item:selected { background: %1; border: 1px solid %2; color: palette(window-text); }")
                      .arg(sel.name(), border.name()));
}

// Adds the frame on both sides and the room of a vertical scroll bar, whether or not one is
// showing: a column of 180 with a frame of 1 and a bar of 16 gives 198. 0 means that the column
// has no width to go by.
int TCategoryTree::ContentWidth() const
{
    const int column = sizeHintForColumn(0);
    if (column <= 0) return 0;
    return column + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
}

// Widens the tree's pane in its splitter where the names need it and never narrows it. Outside a
// splitter only the column's minimum width is set.
void TCategoryTree::fitToContent()
{
    const int column = sizeHintForColumn(0);
    if (column <= 0) return;
    // Keeps the column from being squeezed below its content when the pane is narrower.
    header()->setMinimumSectionSize(column);
    auto *splitter = qobject_cast<QSplitter *>(parentWidget());
    if (!splitter) return;
    // A splitter not shown yet has no sizes to share: once it is shown.
    m_fitPending = !splitter->isVisible();
    if (m_fitPending) return;
    const int i = splitter->indexOf(this);
    QList<int> sizes = splitter->sizes();
    if (i < 0 || i >= sizes.size()) return;
    int total = 0;
    for (int s : std::as_const(sizes)) total += s;
    // The tree gets what its content needs, but no more than half of the splitter unless it
    // already has more. With panes of 150 and 650 and a content width of 500, need is min(500,
    // max(150, 400)) = 400, and both panes end at 400.
    const int need = qMin(ContentWidth(), qMax(sizes[i], total / 2));
    if (sizes[i] >= need) return;
    // The pane after the tree gives up the width, or the one before it when the tree is last. At
    // least 1 pixel is left to it, because a splitter takes 0 as a collapsed pane.
    const int neighbour = i + 1 < sizes.size() ? i + 1 : i - 1;
    if (neighbour < 0) return;
    sizes[neighbour] = qMax(1, sizes[neighbour] - (need - sizes[i]));
    sizes[i] = need;
    splitter->setSizes(sizes);
}

void TCategoryTree::showEvent(QShowEvent *e)
{
    QTreeWidget::showEvent(e);
    // Left to the event loop, so that the showing is finished when the sizes are read. If the
    // splitter is still hidden then, m_fitPending stays set and the next showing tries again.
    if (m_fitPending) QTimer::singleShot(0, this, [this] { fitToContent(); });
}

// ---- nodes -------------------------------------------------------------------------------

int TCategoryTree::Level(const QTreeWidgetItem *node)
{
    // The root is 0, a major category 1 and a minor one 2. No node gives -1, which matches none of
    // the levels the actions ask for.
    if (!node) return -1;
    int level = 0;
    for (const QTreeWidgetItem *p = node->parent(); p; p = p->parent()) ++level;
    return level;
}

// No node, or one without its six texts, gives empty fields. The root gives kRootId as CLASS_ID,
// so a caller has to check the level before it uses the id as a category's.
T_F_SYOHIN_LIST_VST TCategoryTree::NodeData(const QTreeWidgetItem *node)
{
    T_F_SYOHIN_LIST_VST d;
    if (!node) return d;
    const QStringList l = node->data(0, kDataRole).toStringList();
    if (l.size() < 6) return d;
    d.CLASS_ID = l[0];
    d.CLASS_CD = l[1];
    d.CLASS_NAME = l[2];
    d.GROUP_ID = l[3];
    d.GROUP_CD = l[4];
    d.GROUP_NAME = l[5];
    return d;
}

QTreeWidgetItem *TCategoryTree::addNode(QTreeWidgetItem *parent, const T_F_SYOHIN_LIST_VST &d, int level)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    // The order is fixed: NodeData() and locate() read these texts by index, with CLASS_ID at 0
    // and GROUP_ID at 3.
    item->setData(0, kDataRole, QStringList{d.CLASS_ID, d.CLASS_CD, d.CLASS_NAME, d.GROUP_ID, d.GROUP_CD, d.GROUP_NAME});
    QString caption;
    // The root shows its name alone. Below it NamesOnly leaves the code out; otherwise code and
    // name stand with a full-width space between them.
    if (level == 0) caption = d.CLASS_NAME;
    else if (m_text == NamesOnly) caption = level == 1 ? d.CLASS_NAME : d.GROUP_NAME;
    else caption = level == 1 ? d.CLASS_CD + QStringLiteral("　") + d.CLASS_NAME : d.GROUP_CD + QStringLiteral("　") + d.GROUP_NAME;
    item->setText(0, caption);
    // Made with the first node, when the application and its style exist, and then shared by all
    // nodes. A selected node shows the open folder.
    static const QIcon icon = [] {
        QIcon i;
        const QStyle *s = QApplication::style();
        i.addPixmap(s->standardIcon(QStyle::SP_DirClosedIcon).pixmap(16, 16), QIcon::Normal);
        i.addPixmap(s->standardIcon(QStyle::SP_DirOpenIcon).pixmap(16, 16), QIcon::Selected);
        return i;
    }();
    item->setIcon(0, icon);
    item->setSizeHint(0, QSize(-1, qMax(17, fontMetrics().height() + 2)));
    return item;
}

// Builds the whole tree anew, fully expanded. Pointers to nodes from before the call are invalid
// afterwards. finish() also runs when the building throws, so that painting is switched on again
// before the exception goes on.
void TCategoryTree::A_MAKE_VSTExecute()
{
    setUpdatesEnabled(false);
    {
        // Keeps clear() from starting the change timer for nodes that are going away. The
        // selection in finish() is made after the blockers have ended, so that one is reported.
        const QSignalBlocker block(this);
        clear();
    }
    QTreeWidgetItem *root = nullptr;
    auto finish = [&] {
        expandAll();
        // Re-select the category last added or edited, else the root.
        auto bufferId = [](Dataset &buffer, const char *field) {
            // A closed or empty buffer names no category; the empty id then makes locate() select
            // nothing.
            if (!buffer.isOpen() || buffer.isEmpty()) return QString();
            return buffer.fieldByName(QLatin1String(field)).asString();
        };
        // The root is chosen only when EDIT_KUBUN names neither kind. If it names one and the id
        // is not in the tree, no node is selected.
        if (EDIT_KUBUN == QLatin1String("CLASS")) LocateNode_class(bufferId(DM_db_m->CDS_CLASS, "CLASS_ID"));
        else if (EDIT_KUBUN == QLatin1String("GROUP")) LocateNode_group(bufferId(DM_db_m->CDS_GROUP, "GROUP_ID"));
        else if (root) {
            setCurrentItem(root);
            root->setSelected(true);
        }
        fitToContent();
        setUpdatesEnabled(true);
    };
    try {
        const QSignalBlocker block(this);
        root = addNode(nullptr, {kRootId, kRootId, QStringLiteral("すべて"), {}, {}, {}}, 0);
        if (DM_db_lookup) {
            // Minor categories by major category, each list in code order.
            const Dataset &g = DM_db_lookup->CDS_T_GROUP;
            // Grouped in one pass, so that each major category finds its minor ones without going
            // through all rows again. A minor category whose CLASS_ID matches no major one gets no
            // node.
            QHash<QString, QList<T_F_SYOHIN_LIST_VST>> groups;
            if (g.isOpen())
                for (int r = 0; r < g.recordCount(); ++r)
                    groups[text(g, r, "CLASS_ID")].append(
                        {text(g, r, "CLASS_ID"), {}, {}, text(g, r, "GROUP_ID"), text(g, r, "GROUP_CD"), text(g, r, "GROUP_NAME")});
            const Dataset &c = DM_db_lookup->CDS_T_CLASS;   // in code order
            if (c.isOpen())
                for (int r = 0; r < c.recordCount(); ++r) {
                    const T_F_SYOHIN_LIST_VST major{text(c, r, "CLASS_ID"), text(c, r, "CLASS_CD"), text(c, r, "CLASS_NAME"), {}, {}, {}};
                    QTreeWidgetItem *node = addNode(root, major, 1);
                    QList<T_F_SYOHIN_LIST_VST> minors = groups.value(major.CLASS_ID);
                    // Codes compare as text, so "10" comes before "9". Equal codes are ordered by
                    // id, which keeps their order the same at every rebuild.
                    std::sort(minors.begin(), minors.end(), [](const auto &a, const auto &b) {
                        return a.GROUP_CD != b.GROUP_CD ? a.GROUP_CD < b.GROUP_CD : a.GROUP_ID < b.GROUP_ID;
                    });
                    for (T_F_SYOHIN_LIST_VST m : minors) {
                        // The minor rows were read with the major's id only. Its code and name are
                        // filled in here, so that NodeData() of a minor node tells both
                        // categories.
                        m.CLASS_CD = major.CLASS_CD;
                        m.CLASS_NAME = major.CLASS_NAME;
                        addNode(node, m, 2);
                    }
                }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// field is an index into the node's six texts. A minor node carries the CLASS_ID of its major
// category too, so the level is needed to tie a hit to the right kind of node. An empty or unknown
// id leaves nothing selected and returns null.
QTreeWidgetItem *TCategoryTree::locate(int level, int field, const QString &id)
{
    QTreeWidgetItem *found = nullptr;
    clearSelection();
    if (!id.isEmpty())
        for (QTreeWidgetItemIterator it(this); *it; ++it)
            if (Level(*it) == level && (*it)->data(0, kDataRole).toStringList().value(field) == id) {
                found = *it;
                break;
            }
    if (found) {
        setCurrentItem(found);
        found->setSelected(true);
    } else {
        setCurrentItem(nullptr);
        clearSelection();
    }
    return found;
}

QTreeWidgetItem *TCategoryTree::LocateNode_class(const QString &classId) { return locate(1, 0, classId); }
QTreeWidgetItem *TCategoryTree::LocateNode_group(const QString &groupId) { return locate(2, 3, groupId); }

// ---- mouse ---------------------------------------------------------------------------------

void TCategoryTree::mousePressEvent(QMouseEvent *e)
{
    // A right click selects the node under the mouse before the menu opens.
    if (e->button() == Qt::RightButton)
        if (QTreeWidgetItem *item = itemAt(e->position().toPoint())) setCurrentItem(item);
    QTreeWidget::mousePressEvent(e);
}

// The flag is cleared first and set by A_EDIT_CLASSExecute(), which returns only after its editor
// has closed, so it tells what this very double click did. On the root no editor opens, and the
// base class expands or collapses it as usual.
void TCategoryTree::mouseDoubleClickEvent(QMouseEvent *e)
{
    m_classEdited = false;
    A_EDIT_VSTExecute();
    // After a major category was edited the double click ends here: the
    // rebuilt tree is not expanded or collapsed under the mouse.
    if (m_classEdited) {
        e->accept();
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(e);
}

// ---- category editors ------------------------------------------------------------------------

bool TCategoryTree::runEditor(TRecordEditor *editor, const QString &id, const QString &code, const QString &kubun)
{
    // Takes over the editor and deletes it after use, also when a DbError was shown. An empty id
    // asks for a new record. The result is taken before the tree is rebuilt, so a save still
    // counts as one when the rebuild fails.
    if (!editor) return false;
    emit Busy(true);
    bool saved = false;
    try {
        editor->NEW_FLG = id.isEmpty();
        editor->EDIT_ID = id;
        editor->ORG_CD = id.isEmpty() ? QString() : code;
        editor->exec();
        saved = editor->COMMIT_FLG;
        // Painted at once, because the reading and rebuilding below run before the event loop
        // could paint what the dialog had covered.
        repaint();
        // Set whether or not the editor saved: the rebuild below chooses its selection by it.
        EDIT_KUBUN = kubun;
        WaitCursor wait;
        // A category the editor found gone (deleted on another workstation)
        // leaves the lookup copy the tree is built from, for good: no later
        // building of the tree brings its node back.
        if (editor->NOT_FOUND && DM_db_lookup) DM_db_lookup->refresh(kubun == QLatin1String("CLASS") ? DM_db_lookup->CDS_T_CLASS
                                                                                                       : DM_db_lookup->CDS_T_GROUP);
        A_MAKE_VSTExecute();   // while the editor's buffer still names the category
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
    }
    delete editor;
    emit Busy(false);
    return saved;
}

void TCategoryTree::A_INS_CLASSExecute() { runEditor(F_class_sub = new TF_class_sub(window()), {}, {}, QStringLiteral("CLASS")); }

void TCategoryTree::A_INS_GROUPExecute()
{
    if (!GroupEditorFactory) return;
    runEditor(GroupEditorFactory(window()), {}, {}, QStringLiteral("GROUP"));
}

void TCategoryTree::A_EDIT_VSTExecute()
{
    // The root and an empty focus match no case, so nothing opens for them.
    switch (FocusedLevel()) {
    case 1: A_EDIT_CLASSExecute(); break;
    case 2: A_EDIT_GROUPExecute(); break;
    default: break;
    }
}

void TCategoryTree::A_EDIT_CLASSExecute()
{
    // Copied out of the node before the editor runs, because the rebuild in runEditor() deletes
    // that node.
    const T_F_SYOHIN_LIST_VST d = FocusedData();
    if (FocusedLevel() != 1) return;
    runEditor(F_class_sub = new TF_class_sub(window()), d.CLASS_ID, d.CLASS_CD, QStringLiteral("CLASS"));
    m_classEdited = true;
    // Sent without a look at the result of runEditor(), so a receiver cannot take it as proof that
    // something was saved.
    emit CategoryEdited(QStringLiteral("CLASS"));
}

void TCategoryTree::A_EDIT_GROUPExecute()
{
    const T_F_SYOHIN_LIST_VST d = FocusedData();
    if (FocusedLevel() != 2 || !GroupEditorFactory) return;
    runEditor(GroupEditorFactory(window()), d.GROUP_ID, d.GROUP_CD, QStringLiteral("GROUP"));
    emit CategoryEdited(QStringLiteral("GROUP"));
}

// ---- deleting categories ----------------------------------------------------------------------

void TCategoryTree::A_DEL_VSTExecute()
{
    switch (FocusedLevel()) {
    case 1: A_DEL_CLASSExecute(); break;
    case 2: A_DEL_GROUPExecute(); break;
    default: break;
    }
}

void TCategoryTree::A_DEL_CLASSExecute()
{
    if (FocusedLevel() == 1) deleteCategory(true);
}

void TCategoryTree::A_DEL_GROUPExecute()
{
    if (FocusedLevel() == 2) deleteCategory(false);
}

// Checks for records that still use the category, asks the clerk, deletes, refreshes the lookup
// copy, and then rebuilds the tree and selects a node. The steps build on each other: the tree
// reads the copy, and the selection needs the new nodes.
void TCategoryTree::deleteCategory(bool major)
{
    const T_F_SYOHIN_LIST_VST d = FocusedData();
    const QString id = major ? d.CLASS_ID : d.GROUP_ID;
    const QString name = major ? d.CLASS_NAME : d.GROUP_NAME;
    try {
        // Asked before the confirmation, so that the clerk is not made to confirm a delete that is
        // bound to be refused. A check that fails ends the delete here, before Busy is sent.
        const QString refusal =
            major ? ClassChildRefusal(id) : GroupChildRefusal(id);
        if (!refusal.isEmpty()) {
            Prompter::warn(refusal, this);
            return;
        }
    } catch (const DbError &e) {
        Prompter::error(DM_db_m->CheckFailureText(e, QStringLiteral("削除")), this);
        return;
    }
    if (Prompter::ask(Prompter::Confirmation, name + QStringLiteral(" を削除してよろしいですか？"), Prompter::YesNo, this)
        != Prompter::AnswerYes)
        return;
    repaint();
    // From here on there is no early return, and a DbError from the refresh or the rebuild is
    // caught on the spot, so that the matching Busy(false) at the end is reached.
    emit Busy(true);
    ListReading::Missed missed;
    {
        WaitCursor wait;
        Dataset *copy = DM_db_lookup ? (major ? &DM_db_lookup->CDS_T_CLASS : &DM_db_lookup->CDS_T_GROUP) : nullptr;
        const QString key = major ? QStringLiteral("CLASS_ID") : QStringLiteral("GROUP_ID");
        // The lookup returns the key's own value when the row is there. A copy that is missing,
        // closed or without this id counts as not found, and no delete is sent.
        if (!copy || !copy->isOpen() || copy->lookup(key, id, key).toString() != id) {
            Prompter::error(QStringLiteral("データが見つかりません。"), this);
        } else {
            // The data module's delete refuses a category that revenue
            // records, presets, products or minor categories still name.
            const bool ok = major ? DM_db_m->CLASS_DELETE(key + QStringLiteral(" = ?"), {id})
                                  : DM_db_m->GROUP_DELETE(key + QStringLiteral(" = ?"), {id});
            if (ok) {
                // Gone before this delete reached it: said so once the
                // tree shows the categories as they are now.
                TMasterDef def;
                def.Table = major ? QStringLiteral("T_CLASS") : QStringLiteral("T_GROUP");
                def.IdField = key;
                missed = ListReading::Missed::Of(def, id, ok, QStringLiteral("削除エラーが発生しました。"));
                if (const QString done = DM_db_m->LostButDoneText(); !done.isEmpty()) Prompter::info(done, this);
                // A failed refresh is shown but does not end the method: the category is already
                // deleted, and the tree is still rebuilt from the copy as it stands.
                try {
                    DM_db_lookup->refresh(*copy);
                } catch (const DbError &e) {
                    Prompter::error(e.text(), this);
                }
            } else if (!DM_db_m->LAST_REFUSAL.isEmpty()) {
                // A refusal is shown as a warning with its own reason; a delete that failed
                // otherwise is shown as an error.
                Prompter::warn(DM_db_m->LAST_REFUSAL, this);
            } else {
                Prompter::error(DM_db_m->FailureText(QStringLiteral("削除エラーが発生しました。")), this);
            }
        }
        // Done after a failed or refused delete as well, so the tree matches the copy in every
        // case.
        try {
            A_MAKE_VSTExecute();
        } catch (const DbError &e) {
            Prompter::error(e.text(), this);
        }
        // The category the clerk chose stays selected where it is still
        // there (a delete that failed, to be repeated); a deleted minor
        // category leaves its major category selected, a major one the root.
        if (!(major ? LocateNode_class(id) : LocateNode_group(id)) && !(!major && LocateNode_class(d.CLASS_ID))
            && topLevelItem(0)) {
            // The failed searches have left nothing selected, so the root is set here. For a minor
            // category its major one was tried before; for a major category that second search
            // would only repeat the first.
            setCurrentItem(topLevelItem(0));
            topLevelItem(0)->setSelected(true);
        }
    }
    // Told after the block above has ended, and with it the wait cursor, when the tree is already
    // rebuilt.
    missed.tell(this);
    emit Busy(false);
}
