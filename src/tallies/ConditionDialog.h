#pragma once
// The modal condition dialog, written once: the revenue search, the revenue
// deletion and every report's dialog are this class with their own rows.
//
// It edits a TConditions value (tallies/Conditions.h) through its widgets:
//   row 1 period: CheckBox1 (only with Options::periodCheck), CB1 presets,
//         E_S_DATE ～ E_E_DATE (date edits, F4 or the button: date picker);
//   rows 2-5 store, major, minor, product: CheckBoxN, E_X_CD (code as wide as
//         the master's code column, F4 or the button: the master's picker),
//         E_X_NAME (read-only), CBN "である"/"でない";
//   row 6 remark: CheckBox6, E_BIKOU, CB6 "を含む"/"である"/"でない";
//   value kind: GroupBox1 with RB_URIAGE / RB_SU (only with Options::valueKind;
//         remembered as "RB" under REG_KEY + "\" + the dialog's form name).
// Typing a code resolves it through the lookup copies: the row's key
// (JOKEN_ID) and name follow at once; a code that matches nothing leaves both
// empty, Enter there opens the picker filtered by the code, and A_COMMIT (F11)
// refuses it with a warning, the focus on the code and its picker.
//
// Protocol: the owner clears COMMIT_FLG, runs exec(); when COMMIT_FLG is set,
// Committed() holds the snapshot taken by that commit. Runs, refreshes and
// drill-downs read Committed(), never the widgets; after a cancel the widgets
// still show what the user left in them, Committed() is unchanged.
// A drill-down target fills the dialog with SetConditions() (and, to run at
// once, CommitConditions(), which takes the snapshot without showing it).
//
// Specialisations pass their rows and options and may override CommitChk()
// (checks after the built-in ones) and FormShowHook().
#include <QDialog>
#include <QHash>
#include <QList>

#include "tallies/Conditions.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;
class DbButtonEdit;
class TitlePanel;

class TConditionDialog : public QDialog {
    Q_OBJECT
public:
    struct Options {
        bool periodCheck = false;   // the period row has CheckBox1 (on at start)
        bool valueKind = false;     // GroupBox1 with RB_URIAGE / RB_SU, remembered in the registry
        bool dayPresets = true;     // CB1 offers "今日" and "昨日"
    };
    // formName: object name and registry subkey ("F_uriage_sql"); rows: the
    // master and remark rows in their order (the period row always comes first).
    TConditionDialog(QWidget *parent, const QString &formName, const QString &caption, const QString &prompt,
                     const QList<CondRow> &rows, const Options &options);
    ~TConditionDialog() override;

    bool COMMIT_FLG = false;

    // ---- The conditions -------------------------------------------------------
    // What the widgets hold now (dates that do not parse are invalid QDates).
    TConditions Current() const;
    // Puts conditions into the widgets (codes resolve as if typed; a key
    // without a code, from a drill-down, is kept as the row's key).
    void SetConditions(const TConditions &c);
    // The snapshot of the last commit (the start values before any commit).
    const TConditions &Committed() const { return m_committed; }
    bool HasCommitted() const { return m_hasCommitted; }
    // Takes the snapshot of the widgets without showing the dialog (drill-down
    // targets, after SetConditions); false when the dates or a code are refused.
    bool CommitConditions();

    bool HasRow(CondRow r) const { return m_rows.contains(int(r)); }
    QString JOKEN_ID(CondRow r) const;   // JOKEN_TENPO_ID, JOKEN_CLASS_ID, ...

    // ---- Widgets (nullptr when the dialog has no such row) ------------------------
    QLabel *Label1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;
    QComboBox *CB1 = nullptr;
    DbButtonEdit *E_S_DATE = nullptr, *E_E_DATE = nullptr;
    QCheckBox *RowCheck(CondRow r) const;
    DbButtonEdit *CodeEdit(CondRow r) const;
    QLineEdit *NameEdit(CondRow r) const;
    QComboBox *ModeCombo(CondRow r) const;
    TitlePanel *Caption(CondRow r) const;
    QLineEdit *E_BIKOU = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QRadioButton *RB_URIAGE = nullptr, *RB_SU = nullptr;
    QPushButton *BitBtn2 = nullptr;   // "実行 [F11]"
    QPushButton *BitBtn1 = nullptr;   // "キャンセル"
    QAction *A_COMMIT = nullptr, *A_LIST = nullptr, *A_S_DATE = nullptr, *A_E_DATE = nullptr;

    // ---- Handlers -------------------------------------------------------------------
    void A_COMMITExecute();
    void A_LISTExecute();
    void A_S_DATEExecute() { datePicker(E_S_DATE, QStringLiteral("開始日")); }
    void A_E_DATEExecute() { datePicker(E_E_DATE, QStringLiteral("終了日")); }
    // A_TENPO_LIST, A_CLASS_LIST, A_GROUP_LIST, A_SYOHIN_LIST.
    void RowPicker(CondRow r);
    void CB1Change();
    void JOKEN_ONOFF(CondRow r, bool on);
    void A_TENPO_NAMEExecute();
    void A_SYOHIN_NAMEExecute();

protected:
    // Checks of a specialisation after the dates and codes passed; show the
    // message, focus the field and return false to keep the dialog open.
    virtual bool CommitChk() { return true; }
    // At each showing, after the company words and before COMMIT_FLG is cleared.
    virtual void FormShowHook() {}
    // Whether the condition rows take part in the commit; when false F11
    // skips the date and code checks (the deletion's scopes without conditions).
    virtual bool ConditionsInUse() const { return true; }
    // The dialog's layout (prompt, condition grid, buttons) and the grid of
    // the condition rows, for a specialisation that frames the rows.
    QVBoxLayout *MainLayout() const { return m_main; }
    QGridLayout *ConditionGrid() const { return m_grid; }

    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    struct RowWidgets {
        CondRow row;
        QCheckBox *check = nullptr;
        TitlePanel *caption = nullptr;
        DbButtonEdit *code = nullptr;
        QLineEdit *name = nullptr;
        QComboBox *mode = nullptr;
        QString id;   // JOKEN_X_ID
    };
    void addPeriodRow(QGridLayout *g, int line);
    void addKeyRow(QGridLayout *g, int line, CondRow r);
    void addRemarkRow(QGridLayout *g, int line);
    void codeChanged(CondRow r);
    void datePicker(DbButtonEdit *edit, const QString &caption);
    bool validate();
    void autoList(QWidget *w);
    void readValueKind();
    void writeValueKind();
    RowWidgets *rowOf(CondRow r);
    const RowWidgets *rowOf(CondRow r) const;

    QString m_formName;
    Options m_options;
    QVBoxLayout *m_main = nullptr;
    QGridLayout *m_grid = nullptr;
    QHash<int, RowWidgets> m_rows;
    QList<CondRow> m_order;
    TConditions m_committed;
    bool m_hasCommitted = false;
    bool m_settingCode = false;
};
