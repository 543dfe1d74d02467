/*
 * Fills the shared picker with major categories: rows come from the list data module, filtered by
 * a prefix, while deletes go through the master data module. The child check here serves both this
 * picker and the list window. Creating an editor stores it in its global, and that global is what
 * tells the picker whether an editor is open.
 */
#include "masters/Fclass_list.h"

#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "data/DMdblist.h"
#include "data/DMdbm.h"
#include "masters/Fclass_sub.h"

TF_class_list *F_class_list = nullptr;

QString ClassChildRefusal(const QString &classId)
{
    return MasterRules::HasChildren(DM_db_m->SQLC_DB, QStringLiteral("T_GROUP"), QStringLiteral("CLASS_ID"), classId)
               ? QStringLiteral("小分類が登録されているので削除できません。")
               : QString();
}

TF_class_list::TF_class_list(QWidget *parent) : TPickerList(parent, TF_class_sub::Definition(), QStringLiteral("F_class_list"))
{
    setWindowTitle(QStringLiteral("大分類リスト"));
    TGridColumn cd(QStringLiteral("CLASS_CD"), QStringLiteral("コードNo"));
    cd.Width = 80;
    cd.Alignment = Qt::AlignHCenter;
    TGridColumn name(QStringLiteral("CLASS_NAME"), QStringLiteral("大分類"));
    name.Width = 230;
    SetColumns({cd, name});
}

TF_class_list::~TF_class_list()
{
    if (F_class_list == this) F_class_list = nullptr;
}

Dataset *TF_class_list::ListDataset() const { return &DM_db_list->CDS_CLASS_LIST; }
void TF_class_list::OpenList(const QString &prefix) { DM_db_list->openClassList(prefix); }
TRecordEditor *TF_class_list::CreateEditor() { return F_class_sub = new TF_class_sub(nullptr); }
// Relies on the editor's destructor resetting the global; without that, a destroyed editor would
// still count as open.
bool TF_class_list::EditorOpen() const { return F_class_sub != nullptr; }
bool TF_class_list::DeleteRows(const QString &condition, const QVariantList &binds)
{
    return DM_db_m->CLASS_DELETE(condition, binds);
}
QString TF_class_list::ChildRefusal(const QString &id) { return ClassChildRefusal(id); }
