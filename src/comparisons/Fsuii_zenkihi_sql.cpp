/*
 * Passes the fiscal-year span and all five condition rows to the shared year-month dialog, and
 * clears the global pointer when the dialog goes.
 */
#include "comparisons/Fsuii_zenkihi_sql.h"

TF_suii_zenkihi_sql *F_suii_zenkihi_sql = nullptr;

TF_suii_zenkihi_sql::TF_suii_zenkihi_sql(QWidget *parent)
    : TYearMonthConditionDialog(parent, QStringLiteral("F_suii_zenkihi_sql"),
                                {CondRow::Tenpo, CondRow::Class, CondRow::Group, CondRow::Syohin, CondRow::Bikou}, true, false,
                                Span::FiscalYear)
{
}

TF_suii_zenkihi_sql::~TF_suii_zenkihi_sql()
{
    if (F_suii_zenkihi_sql == this) F_suii_zenkihi_sql = nullptr;
}
