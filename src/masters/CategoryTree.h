#pragma once
// The category tree of the product windows: one root "すべて", the major
// categories under it and each one's minor categories under those, built
// from the lookup copies. Its pop-up menu adds, edits and deletes
// categories through their editors and the data module's deletes (which
// refuse a category that is still referred to), and rebuilds itself.
// Selecting a node filters the window's products by major or minor category.
#include <QString>
#include <QTreeWidget>
#include <functional>

class QAction;
class QMenu;
class QTimer;
class TRecordEditor;

// The record every node carries (root: "-999", "-999", "すべて" and empty
// minor category texts; a major category: its own texts; a minor category:
// its major category's texts and its own).
struct T_F_SYOHIN_LIST_VST {
    QString CLASS_ID, CLASS_CD, CLASS_NAME, GROUP_ID, GROUP_CD, GROUP_NAME;
    bool operator==(const T_F_SYOHIN_LIST_VST &) const = default;
};
using T_F_SYOHIN_VST = T_F_SYOHIN_LIST_VST;

class TCategoryTree : public QTreeWidget {
    Q_OBJECT
public:
    // NamesOnly: every node shows its name (the picker); CodeAndName: the
    // categories show code + "　" + name (the list window).
    enum NodeText { NamesOnly, CodeAndName };
    explicit TCategoryTree(QWidget *parent = nullptr, NodeText text = NamesOnly);
    ~TCategoryTree() override;

    // "CLASS" or "GROUP": the kind of category last added or edited here;
    // the rebuild re-selects that category from its edit buffer.
    QString EDIT_KUBUN;

    QMenu *PM_VST = nullptr;
    QAction *A_INS_CLASS = nullptr, *A_INS_GROUP = nullptr, *A_EDIT_VST = nullptr, *A_DEL_VST = nullptr,
            *A_FULLEXPAND = nullptr, *A_FULLCOLLAPSE = nullptr;

    // ---- Nodes ---------------------------------------------------------------
    static int Level(const QTreeWidgetItem *node);   // 0 root, 1 major, 2 minor; -1 for none
    static T_F_SYOHIN_LIST_VST NodeData(const QTreeWidgetItem *node);
    QTreeWidgetItem *FocusedNode() const { return currentItem(); }
    int FocusedLevel() const { return Level(currentItem()); }
    T_F_SYOHIN_LIST_VST FocusedData() const { return NodeData(currentItem()); }
    // Selects the node of a major (minor) category and makes it the focused
    // node; returns it, or nullptr (then no node is selected).
    QTreeWidgetItem *LocateNode_class(const QString &classId);
    QTreeWidgetItem *LocateNode_group(const QString &groupId);

    // ---- Handlers ---------------------------------------------------------------
    // Rebuilds the tree from the lookup copies and re-selects (EDIT_KUBUN).
    void A_MAKE_VSTExecute();
    void A_INS_CLASSExecute();
    void A_INS_GROUPExecute();
    void A_EDIT_VSTExecute();   // by the focused node's level
    void A_EDIT_CLASSExecute();
    void A_EDIT_GROUPExecute();
    void A_DEL_VSTExecute();
    void A_DEL_CLASSExecute();
    void A_DEL_GROUPExecute();
    void A_FULLEXPANDExecute() { expandAll(); }
    void A_FULLCOLLAPSEExecute() { collapseAll(); }

    // The width that shows every node of the built tree whole: the widest
    // node with its indentation and picture, the frame and a vertical scroll bar.
    int ContentWidth() const;

    // Creates the minor category editor (owned by `owner`) into its global.
    // The program sets it with its window kinds; while it is empty the
    // minor category actions do nothing.
    static std::function<TRecordEditor *(QWidget *owner)> GroupEditorFactory;

signals:
    // The selection settled on a node (250 ms after the last change).
    void NodeChanged(QTreeWidgetItem *node);
    // A category action starts (true) and ends (false).
    void Busy(bool on);
    // A category was edited and the tree rebuilt ("CLASS" or "GROUP").
    void CategoryEdited(const QString &kubun);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const T_F_SYOHIN_LIST_VST &data, int level);
    QTreeWidgetItem *locate(int level, int field, const QString &id);
    // Runs a category editor modally, then rebuilds; returns whether it saved.
    bool runEditor(TRecordEditor *editor, const QString &id, const QString &code, const QString &kubun);
    // Deletes a category after the checks; refusal of children already shown.
    void deleteCategory(bool major);
    void applyColors();
    // After a build: the node column keeps the widest node's width (a pane
    // made narrower scrolls sideways instead of cutting names), and the
    // splitter pane holding the tree widens to show it, up to half the splitter.
    void fitToContent();

    NodeText m_text;
    QTimer *m_changeTimer = nullptr;
    bool m_classEdited = false;
    bool m_fitPending = false;
};
