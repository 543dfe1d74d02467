/*
 * Sets up the condition dialog of the weekday averages with the day presets switched off and five
 * condition rows; its destructor clears the global pointer if that still points to this dialog.
 */
#include "analyses/Favg_yobi_sql.h"

TF_avg_yobi_sql *F_avg_yobi_sql = nullptr;

namespace {
TConditionDialog::Options options()
{
    TConditionDialog::Options o;
    o.dayPresets = false;
    return o;
}
} // namespace

TF_avg_yobi_sql::TF_avg_yobi_sql(QWidget *parent)
    : TConditionDialog(parent, QStringLiteral("F_avg_yobi_sql"), QStringLiteral("集計条件"),
                       QStringLiteral("集計条件を指定してください。"),
                       {CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Syohin, CondRow::Bikou}, options())
{
}

TF_avg_yobi_sql::~TF_avg_yobi_sql()
{
    if (F_avg_yobi_sql == this) F_avg_yobi_sql = nullptr;
}
