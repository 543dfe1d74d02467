#pragma once
// The modal picker list of a master: the records whose code begins with a
// prefix, picked by Enter or a double click and handed back in SELECT_ID;
// records can be added, edited and deleted on the spot through the master's
// record editor.
//
// A specialisation passes the table's names and its window name, sets the
// grid's columns, and implements ListDataset / OpenList (the data module's
// picker dataset and its statement), CreateEditor / EditorOpen, DeleteRows
// and, where the master has children, ChildRefusal.
#include <QDialog>
#include <functional>

#include "masters/MasterRules.h"

class QAction;
class QMenu;
class QLabel;
class QLineEdit;
class QToolBar;
class QHBoxLayout;
class QSplitter;
class QToolButton;
class QVBoxLayout;
class Dataset;
class DatasetModel;
class TMultiTitleDBGrid;
class TRecordEditor;
class TDM_db_m;
struct TGridColumn;
enum class PickerKind;
namespace ListReading {
class Choice;
}

class TPickerList : public QDialog {
    Q_OBJECT
public:
    // windowName: the registry subkey and the grid layout file's name ("F_class_list").
    TPickerList(QWidget *parent, const TMasterDef &def, const QString &windowName);
    ~TPickerList() override;

    QString SELECT_ID;
    bool COMMIT_FLG = false;
    QLineEdit *E_ID = nullptr;   // the code prefix; callers write the typed code before exec()

    // Reloads the list with the records whose code begins with the prefix.
    void LIST_OPEN(const QString &prefix);
    // Reads the open list again with the statement it was opened with: its
    // current record stays current by its identifier wherever it is still
    // there, and a reading that fails keeps the rows and is told (unless
    // toldLost: see ListReading::ReadAgain). False when the list is closed
    // or the reading failed.
    bool ReadListAgain(bool toldLost = false);

    const TMasterDef &Def() const { return m_def; }
    QString WindowName() const { return m_windowName; }
    virtual Dataset *ListDataset() const = 0;

    TMultiTitleDBGrid *DBGrid1 = nullptr;
    DatasetModel *Model() const { return m_model; }
    QToolBar *ToolBar1 = nullptr;
    QLabel *SB_Panel0 = nullptr;   // row count
    QLabel *SB_Panel1 = nullptr;   // "行ダブルクリックで書込み"
    QAction *A_INSERT = nullptr, *A_LOAD = nullptr, *A_DELETE = nullptr, *A_CLEAR = nullptr;
    // The grid's pop-up menu: new, edit, delete (a specialisation may set
    // other items).
    QMenu *PM_GRID = nullptr;

    // ---- Handlers -------------------------------------------------------------
    void A_INSERTExecute();
    void A_LOADExecute();
    void A_DELETEExecute();
    virtual void A_CLEARExecute();
    void Pick();            // double click / Enter in the grid
    void KENSU_DISP();      // ",0 件"
    virtual void ACTION_ENABLE_SUB();
    void TitleClick(const QString &fieldName);

    // Calling protocol of an editor's picker field and a dialog's code edit:
    // list all, locate `code`; when it is not there, list by it as prefix
    // with E_ID := code. Then the modal run. True when a record was picked.
    bool RunLocating(const QString &code);
    // Calling protocol of a code typed into the caller's field (F4 before
    // the field took it, or a typed code the list does not hold exactly):
    // the list by it as code prefix with E_ID := typed, E_ID keeping the
    // focus so that further keys extend the code. Empty: the whole list.
    bool RunTyped(const QString &typed);
    // The picker of a record editor's field: what was typed into its edit
    // and not yet written to the field (RunTyped), else the field's stored
    // code located in the whole list (RunLocating).
    bool RunForField(const QLineEdit *edit, const QString &storedCode);
    // Calling protocol of a typed code: the identifier of the first listed
    // code when it equals `code` exactly, without showing the picker;
    // otherwise the modal run with E_ID := code. `picked` tells whether an
    // identifier came back (empty `code`: false, nothing shown).
    QString Resolve(const QString &code, bool *picked = nullptr);

    // The automatic picker of a field just entered while it was empty: when
    // the clerk has paused 200 ms (no key, no button pressed, held or let
    // go: a click that entered the field counts from its release), the keys
    // typed so far are handled first (the window system's queue included);
    // then `open` runs only when the field has kept the focus all the time
    // since it was entered, no key was typed meanwhile nor waits to be
    // handed over, its edit is still empty and its data field still holds
    // no value. A code typed without pausing thus stays in the field, where
    // Enter resolves it; keys typed while the picker opens reach the picker
    // (every picker hands them to its code filter).
    static void OpenAfterPause(QWidget *field, std::function<void()> open);
    // Pauses begun and not yet ended (for tests that wait for them).
    static int PendingPauses();

    // The picker opens beside the window it serves (its focused field's window),
    // level with that field, where the clerk is looking; its size is the
    // one kept from the last time.
    void setVisible(bool visible) override;

    // ---- Code entry of the edit buffers ------------------------------------------
    // The picker of a master kind: creates it into its global (freeing it
    // clears the global). Registered once per kind at start-up.
    static void RegisterPickerKind(PickerKind kind, std::function<TPickerList *()> create);
    // Installs the data module's pickerHook: a typed code that the list does
    // not match exactly shows the kind's picker, pre-filtered with the code.
    static void InstallPickerHook(TDM_db_m *module);
    // A new picker of a registered kind (nullptr when the kind has none);
    // the caller frees it.
    static TPickerList *CreatePicker(PickerKind kind);

protected:
    // Sets the statement of the picker dataset for the prefix and opens it.
    virtual void OpenList(const QString &prefix) = 0;
    // The master's editor (stored in its global); EditorOpen: that global is set.
    virtual TRecordEditor *CreateEditor() = 0;
    virtual bool EditorOpen() const = 0;
    // Deletes the rows that match the condition (data module's delete:
    // false = refused or failed, LastRefusal() then tells why).
    virtual bool DeleteRows(const QString &condition, const QVariantList &binds) = 0;
    virtual QString LastRefusal() const;
    // The refusal text when the row has child records ("" = may be deleted).
    virtual QString ChildRefusal(const QString &id) { Q_UNUSED(id); return {}; }
    // Whether deleting is allowed at all (the store picker's rights check).
    virtual bool CanDelete() { return true; }
    // Whether adding and editing are allowed (checked after the open-editor
    // check; show the refusal and return false).
    virtual bool CanChange() { return true; }
    // The editor was created, before its modal run (default values of a new record).
    virtual void EditorCreated(TRecordEditor *editor, bool isNew) { Q_UNUSED(editor); Q_UNUSED(isNew); }
    // After a save: the list was refreshed and the saved record located.
    virtual void AfterCommit(bool isNew, const QString &id) { Q_UNUSED(isNew); Q_UNUSED(id); }
    // After a successful delete, or a save: refresh the master's lookup copy.
    virtual void RefreshLookup() {}
    virtual void AfterSave() {}
    // When the window is shown, before the list takes the focus (captions
    // built from the company's words).
    virtual void PickerShow() {}
    // The column that fills the grid's width when there is no layout file.
    virtual QString FillField() const { return m_def.NameField; }

    void SetColumns(const QList<TGridColumn> &columns);
    QVBoxLayout *Body() const { return m_body; }   // widgets a specialisation adds go here
    // The record the clerk chose in the grid (see ListReading::Choice).
    ListReading::Choice &Chosen() const { return *m_choice; }
    // The filter row: E_ID, then the clear button (ClearButton()).
    QHBoxLayout *FilterRow() const { return m_filter; }
    QToolButton *ClearButton() const { return m_clear; }
    // Puts a pane (a tree) left of the filter row and the grid, with a splitter.
    void SetSidePane(QWidget *pane, int width);
    // Letters typed into E_ID become upper case (the default) or stay as typed.
    void SetCodeUpperCase(bool on) { m_upperCode = on; }
    // The window's size when no remembered geometry exists (default 328 x 372).
    void SetDesignSize(const QSize &size);

    void showEvent(QShowEvent *e) override;
    void done(int r) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    // Text typed into a list or tree goes to the code filter E_ID instead of
    // the view's own keyboard search (which jumps to rows of other codes).
    bool typeIntoCode(QEvent *e);
    void runEditor(bool isNew);
    void fillWidth();
    void readGeometry();
    void writeGeometry();
    void placeBeside(QWidget *field);

    TMasterDef m_def;
    QString m_windowName;
    DatasetModel *m_model = nullptr;
    ListReading::Choice *m_choice = nullptr;   // the record the clerk chose in the grid
    QVBoxLayout *m_body = nullptr;
    QHBoxLayout *m_filter = nullptr;
    QToolButton *m_clear = nullptr;
    QWidget *m_listPane = nullptr;
    QSplitter *m_splitter = nullptr;
    bool m_upperCode = true;
    bool m_shown = false;
    bool m_hadLayout = false;
    bool m_caretAtEnd = false;
};
