// The comparisons and trends that the main window's actions open, and the
// trends as drill targets of the other reports.
#include "comparisons/ComparisonKinds.h"

#include "comparisons/Fsuii_sql.h"
#include "comparisons/Suii.h"
#include "core/Fmain.h"

void RegisterComparisonKinds()
{
    TF_main::RegisterWindowKind(QStringLiteral("A_SUII_YEAR"), MdiKind(F_suii_y_sql, F_suii_y));
    TF_main::RegisterWindowKind(QStringLiteral("A_SUII_MONTH"), MdiKind(F_suii_m_sql, F_suii_m));
    TF_main::RegisterWindowKind(QStringLiteral("A_SUII_DAY"), MdiKind(F_suii_d_sql, F_suii_d));

    // The yearly trend and the monthly tallies open the monthly trend; the
    // monthly trend, the daily tallies and the cross tabulations the daily trend.
    TReportWindow::RegisterDrillTarget(QStringLiteral("SUII_M"), [](QWidget *source, const TDrillContext &context) {
        TF_suii_m::DrillDown(source, context);
    });
    TReportWindow::RegisterDrillTarget(QStringLiteral("SUII_D"), [](QWidget *source, const TDrillContext &context) {
        TF_suii_d::DrillDown(source, context);
    });
}
