#pragma once
// The revenue list (F_uriage): the revenue records that match the committed
// conditions of its search dialog F_uriage_sql, with their count and the
// sums of quantity and amount; new (with the last search's day, store and
// product as defaults), copy, edit and delete of the current row, import,
// CSV and Excel. It re-reads its rows on every activation while the
// automatic refresh setting is on.
//
// Drill-down entry point: TF_uriage::DrillDown(source, context) opens (or
// brings forward) the list, puts DrillConditions(context) into its dialog as
// the committed conditions and runs the search at once, without showing the
// dialog. RunSearch(conditions) runs any committed conditions directly.
#include <functional>

#include "data/Dataset.h"
#include "masters/MasterListWindow.h"
#include "tallies/Conditions.h"

class QLabel;
class QLineEdit;

class TF_uriage : public TMasterListWindow {
    Q_OBJECT
public:
    explicit TF_uriage(QWidget *owner);
    ~TF_uriage() override;

    static TMasterDef Definition();
    Dataset *ListDataset() const override;

    // ---- The drill-down entry point ---------------------------------------------
    // Creates F_uriage_sql and F_uriage (owned by `source`) when no list
    // exists, shows the list (closing it activates `source` again) and runs
    // the context's conditions. Returns the list.
    static TF_uriage *DrillDown(QWidget *source, const TDrillContext &context);

    // Runs a search with committed conditions (A_EXECSQL). False when the
    // period is unreadable or a code matches nothing (message shown, list
    // closed); a database error is shown and leaves the list as it was: the
    // rows of the search before (kept on screen while the new ones are
    // read), their count, sums and conditions.
    bool RunSearch(const TConditions &conditions);
    // The list's statement for built conditions, in no order, and the
    // order of a new search's rows: date, store (records without one first)
    // and identifier.
    static QString ListStatement(const TConditionSql &where);
    static QVector<SortKey> ListOrder();
    // The conditions of the rows shown (the last search's).
    const TConditions &Conditions() const { return m_conditions; }

    // The deletion dialog, when the program has one; without it A_DELETE
    // deletes the current row after a confirmation.
    static std::function<void(TF_uriage *list)> DeleteHook;
    // The column settings dialog, when the program has one.
    static std::function<void(TF_uriage *list)> GridSettingsHook;

    // ---- State ------------------------------------------------------------------
    QString DEF_URIAGE_DATE;   // "yyyy/mm/dd" of a one-day search, else empty
    QString DEF_TENPO_ID;
    QString DEF_SYOHIN_ID;

    QLabel *L_JOKEN = nullptr;
    QLineEdit *DBE_SUM_SU = nullptr, *DBE_SUM_URIAGE = nullptr;
    QAction *A_INS_COPY = nullptr, *A_SQL = nullptr, *A_GRID_SETTEI = nullptr;

    void A_SQLExecute();
    void A_INS_COPYExecute() { RunEditor(EditorMode::Copy); }
    void A_DELETEExecute() override;
    // Deletes the current row (still as listed) after the confirmation.
    void DeleteCurrentRow();
    void ACTION_ENABLE_SUB() override;
    void SUM_DISP();

protected:
    TRecordEditor *CreateEditor() override;
    bool DeleteRows(const QString &condition, const QVariantList &binds) override;
    void EditorCreated(TRecordEditor *editor, EditorMode mode) override;
    void AfterEditor(EditorMode mode, bool committed) override;
    void AutoExec() override;
    void ListActivate() override;
    QString SortFieldFor(const QString &fieldName) const override;
    QString ConditionLine() const override;
    QString ImportKind() const override { return QStringLiteral("売上"); }
    bool ImportAllowed() override;
    void OpenList() override;

private:
    void applyWords();
    void afterRead();
    // Opens the list on the statement of `sql` (the rows shown stay until
    // the new ones are in, and where the reading fails).
    void openList(const TConditionSql &sql);
    TConditions m_conditions;
    TConditionSql m_sql;
    bool m_drilling = false;
};

extern TF_uriage *F_uriage;
