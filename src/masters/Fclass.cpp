/*
 * Supplies what the shared master list window needs for major categories: the table definition
 * borrowed from the editor, the grid columns, and the data module calls that delete rows and
 * refresh the lookup copy. The refusal text comes from the same function the picker uses, so both
 * refuse a deletion alike.
 */
#include "masters/Fclass.h"

#include "core/MultiTitleDBGrid.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "masters/Fclass_list.h"
#include "masters/Fclass_sub.h"

TF_class *F_class = nullptr;

TF_class::TF_class(QWidget *owner)
    : TMasterListWindow(owner, TF_class_sub::Definition(), QStringLiteral("F_class"), QStringLiteral("大分類"),
                        QStringLiteral("【大分類】"), QStringLiteral("大分類(&A)"))
{
    // Rows come in CLASS_ID order, not by the code shown. The statement goes onto the data
    // module's dataset, so it outlasts this window.
    DM_db_m->CDS_Q_CLASS.setCommandText(QStringLiteral("SELECT * FROM T_CLASS ORDER BY CLASS_ID"));
    TGridColumn cd(QStringLiteral("CLASS_CD"), QStringLiteral("コードNo"));
    cd.Width = 81;
    cd.Alignment = Qt::AlignHCenter;
    TGridColumn name(QStringLiteral("CLASS_NAME"), QStringLiteral("大分類"));
    name.Width = 200;
    TGridColumn bikou(QStringLiteral("BIKOU"), QStringLiteral("備考"));
    bikou.Width = 400;
    SetColumns({cd, name, bikou});
}

TF_class::~TF_class()
{
    // Guarded so that destroying an older window leaves a newer one's pointer alone.
    if (F_class == this) F_class = nullptr;
}

Dataset *TF_class::ListDataset() const { return &DM_db_m->CDS_Q_CLASS; }
TRecordEditor *TF_class::CreateEditor() { return F_class_sub = new TF_class_sub(this); }
bool TF_class::DeleteRows(const QString &condition, const QVariantList &binds) { return DM_db_m->CLASS_DELETE(condition, binds); }
QString TF_class::ChildRefusal(const QString &id) { return ClassChildRefusal(id); }
void TF_class::RefreshLookup()
{
    if (DM_db_lookup) DM_db_lookup->RefreshClass();
}
