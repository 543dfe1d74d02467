#pragma once
// The revenue deletion (F_uriage_delete_sql, "売上削除条件"): the condition
// dialog with three scopes, the list's current row (RB_ONE), every record
// (RB_ALL) or the records matching its conditions (RB_SELECT). The
// conditions start as those of the list's last search and are framed in
// GB_JOKEN, shown only for RB_SELECT; nothing typed here flows back into
// the search dialog.
//
// RunUriageDelete(list) is the revenue list's A_DELETE: it runs the dialog
// owned by the list, confirms the scope and deletes in one transaction
// through DM_db_m's URIAGE_DELETE, which also raises the data-changed
// flags; identifiers of deleted records are never handed out again. The
// conditions become clauses through BuildConditionSql, the same builder
// the list searches with, so a deletion removes exactly the records those
// conditions list.
#include "tallies/ConditionDialog.h"

class QGroupBox;
class QRadioButton;
class TF_uriage;

class TF_uriage_delete_sql : public TConditionDialog {
    Q_OBJECT
public:
    explicit TF_uriage_delete_sql(QWidget *parent = nullptr);
    ~TF_uriage_delete_sql() override;

    QRadioButton *RB_ONE = nullptr, *RB_ALL = nullptr, *RB_SELECT = nullptr;
    QGroupBox *GB_JOKEN = nullptr;

    // The click of a scope: the conditions are shown for RB_SELECT only.
    void A_RB_CHANGEExecute();

protected:
    bool ConditionsInUse() const override;
    void FormShowHook() override;
};

extern TF_uriage_delete_sql *F_uriage_delete_sql;

// A_DELETE of the revenue list.
void RunUriageDelete(TF_uriage *list);
