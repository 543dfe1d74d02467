// The comparisons and trends that the main window's actions open, and the
// drill targets among them and from the other reports.
#include "comparisons/ComparisonKinds.h"

#include "comparisons/Fhikaku_sql.h"
#include "comparisons/Fsuii_sql.h"
#include "comparisons/Fsuii_zenkihi_sql.h"
#include "comparisons/Hikaku.h"
#include "comparisons/Suii.h"
#include "comparisons/Suii_zenkihi.h"
#include "core/Fmain.h"

void RegisterComparisonKinds()
{
    TF_main::RegisterWindowKind(QStringLiteral("A_HIKAKU_TENPO_M"), MdiKind(F_hikaku_tenpo_m_sql, F_hikaku_tenpo_m));
    TF_main::RegisterWindowKind(QStringLiteral("A_HIKAKU_CLASS_M"), MdiKind(F_hikaku_class_m_sql, F_hikaku_class_m));
    TF_main::RegisterWindowKind(QStringLiteral("A_HIKAKU_GROUP_M"), MdiKind(F_hikaku_group_m_sql, F_hikaku_group_m));
    TF_main::RegisterWindowKind(QStringLiteral("A_HIKAKU_SYOHIN_M"), MdiKind(F_hikaku_syohin_m_sql, F_hikaku_syohin_m));
    TF_main::RegisterWindowKind(QStringLiteral("A_ZENKIHIKAKU_MONTH"), MdiKind(F_suii_zenkihi_sql, F_suii_zenkihi));
    TF_main::RegisterWindowKind(QStringLiteral("A_SUII_YEAR"), MdiKind(F_suii_y_sql, F_suii_y));
    TF_main::RegisterWindowKind(QStringLiteral("A_SUII_MONTH"), MdiKind(F_suii_m_sql, F_suii_m));
    TF_main::RegisterWindowKind(QStringLiteral("A_SUII_DAY"), MdiKind(F_suii_d_sql, F_suii_d));

    // The year-on-year comparisons drill into the monthly comparison of fiscal years.
    TReportWindow::RegisterDrillTarget(QStringLiteral("SUII_ZENKIHI"), [](QWidget *source, const TDrillContext &context) {
        TF_suii_zenkihi::DrillIn(source, context);
    });
    // The yearly trend and the monthly tallies open the monthly trend; the
    // monthly trend, the daily tallies and the cross tabulations the daily trend.
    TReportWindow::RegisterDrillTarget(QStringLiteral("SUII_M"), [](QWidget *source, const TDrillContext &context) {
        TF_suii_m::DrillDown(source, context);
    });
    TReportWindow::RegisterDrillTarget(QStringLiteral("SUII_D"), [](QWidget *source, const TDrillContext &context) {
        TF_suii_d::DrillDown(source, context);
    });
}
