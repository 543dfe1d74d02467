#pragma once
// The MDI list window of a master: the whole table in a grid, new and edit
// through the master's record editor, delete through the delete-scope
// dialog, import, CSV and Excel export, the code-width dialog, an
// alternating title-click sort and a grid layout that survives the window.
//
// A specialisation passes the table's names, its window name, caption, the
// title panel's caption and the menu item's caption, sets the grid's
// columns, and implements ListDataset (the data module's list dataset with
// its in-memory SORT_COLUMN), CreateEditor, DeleteRows and the hooks it needs.
#include <QPointer>
#include <functional>

#include "core/MdiChild.h"
#include "masters/MasterRules.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;
class QVBoxLayout;
class Dataset;
class DatasetModel;
class TMultiTitleDBGrid;
class TRecordEditor;
class TitlePanel;
struct TGridColumn;
namespace ListReading {
class Choice;
}

class TMasterListWindow : public TMdiChild {
    Q_OBJECT
public:
    TMasterListWindow(QWidget *owner, const TMasterDef &def, const QString &windowName, const QString &caption,
                      const QString &titleCaption, const QString &menuCaption);
    ~TMasterListWindow() override;

    // The master import window, when the program has one: runs it modally
    // for the kind word ("大分類") with the list window as owner.
    static std::function<void(QWidget *owner, const QString &kind)> ImportHook;

    const TMasterDef &Def() const { return m_def; }
    QString WindowName() const { return m_windowName; }
    virtual Dataset *ListDataset() const = 0;

    // ---- State ---------------------------------------------------------------
    QString SORT_KUBUN;            // "", "昇順" or "降順"
    bool GRID_READY_FLG = false;
    bool AUTO_EXEC_FLG = false;

    // ---- Controls -------------------------------------------------------------
    TitlePanel *P_TENPO_NAME = nullptr;
    QToolBar *ToolBar1 = nullptr;
    TMultiTitleDBGrid *DBGrid1 = nullptr;
    DatasetModel *Model() const { return m_model; }
    QLabel *SB_Panel1 = nullptr;   // row count
    QLabel *SB_Panel2 = nullptr;   // "行ダブルクリックで編集"
    QMenu *N1 = nullptr;           // the window's menu item, shown in the main menu bar while active
    QMenu *PM_EDIT = nullptr;
    QMenu *PM_FILE = nullptr;
    QAction *A_INSERT = nullptr, *A_LOAD = nullptr, *A_DELETE = nullptr, *A_EXCEL = nullptr, *A_CLOSE = nullptr,
            *A_CSV_OUT = nullptr, *A_IMPORT = nullptr, *A_FILE = nullptr, *A_CD_FORMAT = nullptr, *A_ALL = nullptr;

    // ---- Handlers -------------------------------------------------------------
    void A_ALLExecute();
    void A_INSERTExecute();
    void A_LOADExecute();
    // The delete-scope dialog (a specialisation may delete otherwise).
    virtual void A_DELETEExecute();
    void A_IMPORTExecute();
    void A_CD_FORMATExecute();
    void A_CSV_OUTExecute();
    void A_EXCELExecute();
    void A_CLOSEExecute() { CloseWindow(); }
    void KENSU_DISP();
    virtual void ACTION_ENABLE_SUB();
    void TitleClick(const QString &fieldName);
    // The delete of one scope without the dialog (true: the selected row).
    void DeleteScope(bool oneRow);
    // Reads the open list again: its current record stays current by its
    // identifier wherever it is still there, and a reading that fails keeps
    // the rows and is told (unless toldLost: see ListReading::ReadAgain).
    // False when the list is closed or the reading failed.
    bool ReadListAgain(bool toldLost = false);

    // How the record editor is opened: a new record, a new record copied
    // from the current row, or the current row.
    enum class EditorMode { New, Copy, Edit };

protected:
    // Runs the editor in a mode (New needs an open list, Copy and Edit a row);
    // refreshes the list and locates the saved record when it saved.
    void RunEditor(EditorMode mode);
    // The editor was created, before its modal run (defaults, copy source).
    virtual void EditorCreated(TRecordEditor *editor, EditorMode mode) { Q_UNUSED(editor); Q_UNUSED(mode); }
    // After the editor's run, whether or not it saved (the list was refreshed when it did).
    virtual void AfterEditor(EditorMode mode, bool committed) { Q_UNUSED(mode); Q_UNUSED(committed); }
    // The first activation after showing; default: the whole list loads.
    virtual void AutoExec() { A_ALLExecute(); }
    // The field a title click sorts by for a column's field (default: itself).
    virtual QString SortFieldFor(const QString &fieldName) const { return fieldName; }
    // The condition line the Excel export writes under the title.
    virtual QString ConditionLine() const { return {}; }
    // Sets the list statement and opens the dataset; default: opens it with
    // its own statement on DM_db_m's connection.
    virtual void OpenList();
    virtual TRecordEditor *CreateEditor() = 0;
    virtual bool DeleteRows(const QString &condition, const QVariantList &binds) = 0;
    virtual QString LastRefusal() const;
    // The refusal text when the selected row has child records ("" = none).
    virtual QString ChildRefusal(const QString &id) { Q_UNUSED(id); return {}; }
    // Refreshes the master's lookup copy (after deletes, imports, code widths).
    virtual void RefreshLookup() {}
    // After a save, before the list is refreshed (the store list refreshes its lookup copy).
    virtual void AfterSave() {}
    // The import: its kind word, and whether it may start (the minor
    // categories ask for major categories first and tell the user).
    virtual QString ImportKind() const { return m_def.Word; }
    virtual bool ImportAllowed() { return true; }
    // Each activation, before the list loads (captions from company words).
    virtual void ListActivate() {}
    // Captions, menu title, hints and the name column's title in the
    // company's own word for this master (stores and products).
    void ApplyWord(const QString &word, const QString &nameField);
    // Where the cursor goes after a load: the last row (default) or the first.
    virtual bool LoadAtLastRow() const { return true; }

    // Puts a pane (a category tree) left of the grid, with a splitter between
    // them; the pane starts `width` pixels wide. Without one the grid fills the body.
    void SetSidePane(QWidget *sidePane, int width);

    void SetColumns(const QList<TGridColumn> &columns);
    QVBoxLayout *Body() const { return m_body; }
    // The record the clerk chose in the grid (see ListReading::Choice): a
    // new list chooses its current record.
    ListReading::Choice &Chosen() const { return *m_choice; }

    void FormShow() override;
    void FormActivate() override;
    void FormDeactivate() override;
    void closeEvent(QCloseEvent *e) override;
    void DataReplaced() override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool isActiveChild() const;
    void mergeMenu(bool on);

    TMasterDef m_def;
    QString m_windowName;
    DatasetModel *m_model = nullptr;
    ListReading::Choice *m_choice = nullptr;
    QVBoxLayout *m_body = nullptr;
    QSplitter *m_splitter = nullptr;
    QPointer<QAction> m_mergedMenu;
};
