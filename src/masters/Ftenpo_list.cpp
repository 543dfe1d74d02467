/*
 * Supplies the store picker's columns, rows, editor and delete rule, and the check that both the
 * picker and the store list window make before a delete. The picker base calls the overrides. Rows
 * come from DM_db_list, whereas deletes go to DM_db_m, so both modules must exist by the time
 * these are called.
 */
#include "masters/Ftenpo_list.h"

#include "core/DbControls.h"
#include "core/Fmain.h"
#include "core/MultiTitleDBGrid.h"
#include "core/Prompter.h"
#include "data/DMdblist.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "masters/Ftenpo_sub.h"

#include <QAction>
#include <QLineEdit>

TF_tenpo_list *F_tenpo_list = nullptr;

// Looks for rows in T_URIAGE whose TENPO_ID is this store. The result doubles as the message for
// the clerk, and an empty string lets the delete go on. A DbError from the query is not caught
// here but passes to the caller.
QString TenpoChildRefusal(const QString &tenpoId)
{
    return MasterRules::HasChildren(DM_db_m->SQLC_DB, QStringLiteral("T_URIAGE"), QStringLiteral("TENPO_ID"), tenpoId)
               ? QStringLiteral("売上が登録されているので削除できません。")
               : QString();
}

TF_tenpo_list::TF_tenpo_list(QWidget *parent) : TPickerList(parent, TF_tenpo_sub::Definition(), QStringLiteral("F_tenpo_list"))
{
    setWindowTitle(QStringLiteral("店舗リスト"));
    // Without a main window RightsAction stays null, which CanDelete takes as allowed.
    if (F_main) RightsAction = F_main->A_M_TENPO;
    TGridColumn cd(QStringLiteral("TENPO_CD"), QStringLiteral("コードNo"));
    cd.Width = 80;
    cd.Alignment = Qt::AlignHCenter;
    TGridColumn name(QStringLiteral("TENPO_NAME"), QStringLiteral("店舗名"));
    name.Width = 230;
    SetColumns({cd, name});
}

TF_tenpo_list::~TF_tenpo_list()
{
    // A newer picker may already be in the global, so it is cleared only if it is this one.
    if (F_tenpo_list == this) F_tenpo_list = nullptr;
}

void TF_tenpo_list::A_TENPO_NAMEExecute()
{
    const QString w = TF_tenpo_sub::Word();
    setWindowTitle(w + QStringLiteral("リスト"));
    const MasterRules::WordHints hints = MasterRules::HintsFor(w);
    A_INSERT->setToolTip(hints.insert);
    A_LOAD->setToolTip(hints.load);
    A_DELETE->setToolTip(hints.del);
    DBGrid1->setColumnTitleByField(QStringLiteral("TENPO_NAME"), w);
}

void TF_tenpo_list::PickerShow() { A_TENPO_NAMEExecute(); }

Dataset *TF_tenpo_list::ListDataset() const { return &DM_db_list->CDS_TENPO_LIST; }
void TF_tenpo_list::OpenList(const QString &prefix) { DM_db_list->openTenpoList(prefix); }
TRecordEditor *TF_tenpo_list::CreateEditor() { return F_tenpo_sub = new TF_tenpo_sub(nullptr); }
// Relies on the editor's destructor setting F_tenpo_sub back to null. An editor opened from the
// store list window counts too, since both share that global.
bool TF_tenpo_list::EditorOpen() const { return F_tenpo_sub != nullptr; }
bool TF_tenpo_list::DeleteRows(const QString &condition, const QVariantList &binds)
{
    return DM_db_m->TENPO_DELETE(condition, binds);
}
QString TF_tenpo_list::ChildRefusal(const QString &id) { return TenpoChildRefusal(id); }

bool TF_tenpo_list::CanDelete()
{
    // RightsAction is a QPointer, so it also turns null when the action is destroyed, and deleting
    // is then allowed. Only an existing, disabled action leads to the refusal.
    if (!RightsAction || RightsAction->isEnabled()) return true;
    Prompter::warn(QStringLiteral("実行する権限がありません。"), this);
    return false;
}

void TF_tenpo_list::RefreshLookup()
{
    if (DM_db_lookup) DM_db_lookup->RefreshTenpo();
}

// The store save leaves the lookup copy to its opener.
void TF_tenpo_list::AfterSave() { RefreshLookup(); }
