/*
 * Supplies the shared tally dialog with a form name and condition rows for each cross tabulation,
 * and clears the matching global on destruction.
 */
#include "analyses/Fcross_sql.h"

// The constructors don't set these pointers; whoever creates a dialog must assign its own.
TF_cross_class_sql *F_cross_class_sql = nullptr;
TF_cross_group_sql *F_cross_group_sql = nullptr;
TF_cross_syohin_sql *F_cross_syohin_sql = nullptr;

TF_cross_class_sql::TF_cross_class_sql(QWidget *parent)
    : TTallyConditionDialog(parent, QStringLiteral("F_cross_class_sql"), {CondRow::Bikou})
{
}
TF_cross_class_sql::~TF_cross_class_sql()
{
    if (F_cross_class_sql == this) F_cross_class_sql = nullptr;
}

TF_cross_group_sql::TF_cross_group_sql(QWidget *parent)
    : TTallyConditionDialog(parent, QStringLiteral("F_cross_group_sql"), {CondRow::Class, CondRow::Bikou})
{
}
TF_cross_group_sql::~TF_cross_group_sql()
{
    // Compared first, so destroying another instance leaves the pointer to the registered dialog
    // intact.
    if (F_cross_group_sql == this) F_cross_group_sql = nullptr;
}

TF_cross_syohin_sql::TF_cross_syohin_sql(QWidget *parent)
    : TTallyConditionDialog(parent, QStringLiteral("F_cross_syohin_sql"), {CondRow::Class, CondRow::Group, CondRow::Bikou})
{
}
TF_cross_syohin_sql::~TF_cross_syohin_sql()
{
    if (F_cross_syohin_sql == this) F_cross_syohin_sql = nullptr;
}
