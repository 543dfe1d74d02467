/*
 * Adapts the shared master list window to minor categories, with the table definition taken from
 * their editor and the parent major category shown beside each row. Deletes and lookup refreshes
 * go to the data modules. Unlike the major category window, it also puts a condition on importing.
 */
#include "masters/Fgroup.h"

#include "core/MultiTitleDBGrid.h"
#include "core/Prompter.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "masters/Fgroup_list.h"
#include "masters/Fgroup_sub.h"

TF_group *F_group = nullptr;

TF_group::TF_group(QWidget *owner)
    : TMasterListWindow(owner, TF_group_sub::Definition(), QStringLiteral("F_group"), QStringLiteral("小分類"),
                        QStringLiteral("【小分類】"), QStringLiteral("小分類(&A)"))
{
    TGridColumn cd(QStringLiteral("GROUP_CD"), QStringLiteral("コードNo"));
    cd.Width = 81;
    cd.Alignment = Qt::AlignHCenter;
    TGridColumn classCd(QStringLiteral("CLASS_CD"), QStringLiteral("大分類;コードNo"));
    // The parent's code stays in the column set but is hidden; the parent's name is what the user
    // sees.
    classCd.Visible = false;
    TGridColumn className(QStringLiteral("CLASS_NAME"), QStringLiteral("大分類"));
    className.Width = 200;
    TGridColumn name(QStringLiteral("GROUP_NAME"), QStringLiteral("小分類"));
    name.Width = 200;
    TGridColumn bikou(QStringLiteral("BIKOU"), QStringLiteral("備考"));
    bikou.Width = 400;
    SetColumns({cd, classCd, className, name, bikou});
    resize(936, 598);
}

TF_group::~TF_group()
{
    if (F_group == this) F_group = nullptr;
}

Dataset *TF_group::ListDataset() const { return &DM_db_m->CDS_Q_GROUP; }

TRecordEditor *TF_group::CreateEditor() { return F_group_sub = new TF_group_sub(this); }
bool TF_group::DeleteRows(const QString &condition, const QVariantList &binds) { return DM_db_m->GROUP_DELETE(condition, binds); }
QString TF_group::ChildRefusal(const QString &id) { return GroupChildRefusal(id); }

void TF_group::RefreshLookup()
{
    if (DM_db_lookup) DM_db_lookup->RefreshGroup();
}

// Minor categories refer to a major category, so at least one must exist first. A missing lookup
// module or an empty table gives the hint below; a database error shows its own text instead, and
// all three refuse the import.
bool TF_group::ImportAllowed()
{
    try {
        if (DM_db_lookup && DM_db_lookup->HoldsRows(DM_db_lookup->CDS_T_CLASS)) return true;
    } catch (const DbError &e) {
        Prompter::error(e.text(), this);
        return false;
    }
    Prompter::info(QStringLiteral("小分類データをインポートする前に大分類データを作成（インポート）してください。"), this);
    return false;
}
