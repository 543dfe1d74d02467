/*
 * Builds the major category editor on the shared record editor by handing it the table definition,
 * the edit dataset and a commit callback, then adding one bound input per column. The list window
 * and the picker use the same definition.
 */
#include "masters/Fclass_sub.h"

#include "core/DMp.h"
#include "core/DbControls.h"
#include "data/DMdbm.h"

TF_class_sub *F_class_sub = nullptr;

TMasterDef TF_class_sub::Definition()
{
    return {QStringLiteral("T_CLASS"), QStringLiteral("CLASS_ID"), QStringLiteral("CLASS_CD"), QStringLiteral("CLASS_NAME"),
            QStringLiteral("大分類")};
}

TF_class_sub::TF_class_sub(QWidget *parent)
    : TRecordEditor(parent, Definition(), &DM_db_m->CDS_CLASS, [] { return DM_db_m->CLASS_COMMIT(); })
{
    setObjectName(QStringLiteral("F_class_sub"));
    setWindowTitle(QStringLiteral("大分類の登録"));
    DBE_CLASS_CD = AddCodeField(QStringLiteral("コードNo"), QStringLiteral("コード番号を入力します。　[F4]キーで自動採番します。"));
    DBE_CLASS_NAME = AddTextField(QStringLiteral("DBE_CLASS_NAME"), QStringLiteral("大分類"), QStringLiteral("CLASS_NAME"),
                                  QStringLiteral("大分類名を入力します。"), imOpen);
    DBE_BIKOU = AddTextField(QStringLiteral("DBE_BIKOU"), QStringLiteral("備考"), QStringLiteral("BIKOU"),
                             QStringLiteral("備考欄です。"), imOpen);
    resize(392, 140);
}

TF_class_sub::~TF_class_sub()
{
    // The picker reads this global to see whether an editor is open, so it must not outlive the
    // object.
    if (F_class_sub == this) F_class_sub = nullptr;
}
