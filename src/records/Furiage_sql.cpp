/*
 * Sets the shared condition dialog up for revenue searches; on destruction the global pointer is
 * cleared only if it still names this very instance.
 */
#include "records/Furiage_sql.h"

TF_uriage_sql *F_uriage_sql = nullptr;

TF_uriage_sql::TF_uriage_sql(QWidget *parent)
    : TConditionDialog(parent, QStringLiteral("F_uriage_sql"), QStringLiteral("売上抽出条件"),
                       QStringLiteral("売上を抽出する条件を指定してください。"),
                       {CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Syohin, CondRow::Bikou},
                       Options{true, false})
{
}

TF_uriage_sql::~TF_uriage_sql()
{
    if (F_uriage_sql == this) F_uriage_sql = nullptr;
}
