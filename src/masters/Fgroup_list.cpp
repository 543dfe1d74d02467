/*
 * Fills the shared picker with minor categories and their major category names, taking rows from
 * the list data module and deleting through the master data module. The check for products that
 * still use a category lives here and is shared with the list window. Lookup copies are refreshed
 * through the override at the end.
 */
#include "masters/Fgroup_list.h"

#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "data/DMdblist.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "masters/Fgroup_sub.h"

#include <QLineEdit>

TF_group_list *F_group_list = nullptr;

// Returns an empty text when no T_SYOHIN row carries this GROUP_ID. Otherwise the word for
// products is put in front of the fixed ending: with "商品" the text reads "商品が登録されているので削除できません。".
// That word is also the fallback when the lookup module does not exist.
QString GroupChildRefusal(const QString &groupId)
{
    if (!MasterRules::HasChildren(DM_db_m->SQLC_DB, QStringLiteral("T_SYOHIN"), QStringLiteral("GROUP_ID"), groupId)) return {};
    const QString word = DM_db_lookup ? DM_db_lookup->SyohinWord() : QStringLiteral("商品");
    return word + QStringLiteral("が登録されているので削除できません。");
}

TF_group_list::TF_group_list(QWidget *parent) : TPickerList(parent, TF_group_sub::Definition(), QStringLiteral("F_group_list"))
{
    setWindowTitle(QStringLiteral("分類リスト"));
    TGridColumn cd(QStringLiteral("GROUP_CD"), QStringLiteral("コードNo"));
    cd.Width = 80;
    cd.Alignment = Qt::AlignHCenter;
    TGridColumn cls(QStringLiteral("CLASS_NAME"), QStringLiteral("大分類"));
    cls.Width = 120;
    TGridColumn name(QStringLiteral("GROUP_NAME"), QStringLiteral("小分類"));
    name.Width = 230;
    SetColumns({cd, cls, name});
    SetDesignSize(QSize(448, 372));
}

TF_group_list::~TF_group_list()
{
    if (F_group_list == this) F_group_list = nullptr;
}

Dataset *TF_group_list::ListDataset() const { return &DM_db_list->CDS_GROUP_LIST; }
void TF_group_list::OpenList(const QString &prefix) { DM_db_list->openGroupList(prefix); }
TRecordEditor *TF_group_list::CreateEditor() { return F_group_sub = new TF_group_sub(nullptr); }
// The editor is open exactly as long as its global is set, which its destructor undoes.
bool TF_group_list::EditorOpen() const { return F_group_sub != nullptr; }
bool TF_group_list::DeleteRows(const QString &condition, const QVariantList &binds)
{
    return DM_db_m->GROUP_DELETE(condition, binds);
}
QString TF_group_list::ChildRefusal(const QString &id) { return GroupChildRefusal(id); }
void TF_group_list::RefreshLookup()
{
    if (DM_db_lookup) DM_db_lookup->RefreshGroup();
}
