#pragma once
// The modal one-record editor every master (and the revenue records) uses:
// it opens one record, or a new one, in the table's edit buffer, checks it,
// saves it optimistically and guards against losing typed changes.
//
// A specialisation passes the table's names (TMasterDef), the edit buffer
// and its save, adds its fields with AddCodeField / AddTextField /
// AddPickerField (each with its caption panel), and overrides the hooks it
// needs. The opener sets NEW_FLG or EDIT_ID and ORG_CD, runs exec() (or
// Run()), reads COMMIT_FLG and the saved identifier from the buffer, then
// frees the editor, which closes the buffer.
#include <QDialog>
#include <QHash>
#include <QPointer>
#include <functional>

#include "data/DMdbm.h"
#include "masters/MasterRules.h"

class QAction;
class QGridLayout;
class QLineEdit;
class QPushButton;
class Connection;
class Dataset;
class DbButtonEdit;
class TitlePanel;

class TRecordEditor : public QDialog {
    Q_OBJECT
public:
    using CommitFn = std::function<bool()>;
    // buffer: the table's edit buffer ("SELECT * FROM T WHERE ID = :ID", its
    // new-record event drawing the identifier); commit: its save (false =
    // conflict or refused).
    TRecordEditor(QWidget *parent, const TMasterDef &def, Dataset *buffer, CommitFn commit);
    ~TRecordEditor() override;

    // ---- State (the opener writes the first three) -----------------------
    bool NEW_FLG = false;
    QString EDIT_ID;
    QString ORG_CD;
    bool EDIT_FLG = false;
    bool COMMIT_FLG = false;
    // The record to edit was gone when the editor opened (deleted by another
    // user or window): the editor said so and closed without saving.
    bool NOT_FOUND = false;

    const TMasterDef &Def() const { return m_def; }
    Dataset *Buffer() const { return m_buffer; }
    // The identifier the buffer holds (the saved record's after a commit).
    QString BufferId() const;

    QAction *A_COMMIT = nullptr;       // F11
    QAction *A_CANCEL = nullptr;       // F12
    QAction *A_LIST = nullptr;         // F4
    QAction *A_MAX_CODENO = nullptr;   // the code field's button
    QAction *A_DATA_OPEN = nullptr;
    QPushButton *BB_COMMIT = nullptr;
    QPushButton *BB_CANCEL = nullptr;

    // The widget bound to a field (nullptr when none).
    QWidget *FieldWidget(const QString &fieldName) const;
    DbButtonEdit *CodeEdit() const { return m_codeEdit; }

    // ---- Handlers -------------------------------------------------------------
    void A_DATA_OPENExecute();
    // F11: SaveRecord(), then AfterCommit() when it saved.
    void A_COMMITExecute();
    void A_CANCELExecute();
    void A_LISTExecute();
    void A_MAX_CODENOExecute();
    // Validation in the pattern's order; true when the record may be saved.
    virtual bool Error_Chk();
    bool Cancel_Chk();
    void CANCEL_SUB();
    // Hands the typed texts to the buffer, checks (Error_Chk), posts and
    // saves. True when saved (COMMIT_FLG set). A refused text or check
    // returns false quietly (the message was shown); a failed save shows the
    // conflict message. Either way the editor keeps the record as typed.
    bool SaveRecord();

    // Runs an editor modally for a new record (editId empty) or an existing
    // one, and frees it. Returns whether it saved, and the saved identifier.
    struct Result {
        bool committed = false;
        bool missing = false;   // the record was gone: the opener refreshes its list
        QString id;
    };
    static Result Run(TRecordEditor *editor, const QString &editId = QString(), const QString &orgCd = QString());

    // The conflict message of a refused save.
    static QString ConflictText();
    // The message of a save that met a lost connection (see
    // TDM_db_m::LAST_LOST): nothing saved, or not known yet, what was typed
    // kept for the next 登録; or saved after all. detail: the data module's
    // LAST_LOST_DETAIL.
    // earlierUnclear: an earlier 登録 of this record could not be told and
    // still cannot (see TDM_db_m::LostWriteText).
    static QString LostText(TDM_db_m::LostOutcome outcome, const QString &detail, bool earlierUnclear = false);

protected:
    // ---- Building the form ------------------------------------------------------
    // The code field: edit with a button (A_MAX_CODENO), input method closed,
    // tag 1 (never opens a picker by itself). Named DBE_ + the code field.
    // `beside` (may be nullptr) stands to its right (the store's closed mark).
    DbButtonEdit *AddCodeField(const QString &caption, const QString &hint, QWidget *beside = nullptr);
    // A text field bound to a buffer field (imeMode: imOpen or imClose).
    QLineEdit *AddTextField(const QString &objectName, const QString &caption, const QString &fieldName,
                            const QString &hint, int imeMode);
    // A field entered through a picker: its button and F4 run `picker`;
    // entering it while it is empty opens the picker (AUTO_LIST). `beside`
    // (a read-only name display, may be nullptr) stands to its right.
    DbButtonEdit *AddPickerField(const QString &objectName, const QString &caption, const QString &fieldName,
                                 const QString &hint, std::function<void()> picker, QWidget *beside = nullptr);
    // Any other widget in a row with a caption panel (caption empty: no panel).
    void AddRow(const QString &caption, QWidget *w, QWidget *beside = nullptr);
    // Binds a widget to a buffer field (for widgets a specialisation builds itself).
    void Bind(QWidget *w, const QString &fieldName);
    TitlePanel *CaptionPanel(int n) const;   // 1-based, in the order the rows were added

    // ---- Hooks --------------------------------------------------------------------
    // Message of an empty name ("大分類名を入力して下さい。" = Word + "名を入力して下さい。").
    virtual QString NameRequiredText() const;
    // Checks after the name and before the duplicate checks (a parent that
    // must be chosen); show the warning, focus the field and return false.
    virtual bool RequiredChk() { return true; }
    // After the record is opened (or appended).
    virtual void AfterDataOpen() {}
    // In edit state, before post: store what the form keeps outside the
    // bound fields (a check box's mark).
    virtual void BeforePost() {}
    // The save; default: the commit function given to the constructor.
    virtual bool CommitBuffer();
    // After F11 saved the record; default: the editor closes. (Continuous
    // entry opens the next record instead and stays open.)
    virtual void AfterCommit();
    // Trims the code and name fields before post (default true).
    virtual bool TrimCodeAndName() const { return true; }
    // The connection of the checks and the buffer (DM_db_m's SQLC_DB).
    virtual Connection &Db() const;

    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    QString fieldText(const QString &fieldName) const;
    bool writePendingTexts();
    bool hasPendingTexts() const;
    void dropPendingTexts();
    void focusField(const QString &fieldName);
    void discardChanges();
    void finish(int result);
    void autoPicker(QWidget *field);
    int addRowInternal(const QString &caption, QWidget *w, QWidget *beside);

    TMasterDef m_def;
    Dataset *m_buffer;
    CommitFn m_commit;
    QGridLayout *m_form = nullptr;
    int m_rows = 0;
    QList<TitlePanel *> m_panels;
    QList<QPointer<QWidget>> m_bound;
    DbButtonEdit *m_codeEdit = nullptr;
    QHash<QWidget *, std::function<void()>> m_pickers;
    bool m_shown = false;
    bool m_closing = false;
};
