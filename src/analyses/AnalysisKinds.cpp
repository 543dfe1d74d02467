// The analyses that the main window's actions open, and the composition
// ratios as drill targets of the cross tabulations.
#include "analyses/AnalysisKinds.h"

#include "analyses/Fabc_syohin.h"
#include "analyses/Fabc_syohin_sql.h"
#include "analyses/Favg_yobi.h"
#include "analyses/Favg_yobi_sql.h"
#include "analyses/Fcross.h"
#include "analyses/Fcross_sql.h"
#include "analyses/Fkosei.h"
#include "analyses/Fkosei_sql.h"
#include "core/Fmain.h"

void RegisterAnalysisKinds()
{
    TF_main::RegisterWindowKind(QStringLiteral("A_CROSS_CLASS"), MdiKind(F_cross_class_sql, F_cross_class));
    TF_main::RegisterWindowKind(QStringLiteral("A_CROSS_GROUP"), MdiKind(F_cross_group_sql, F_cross_group));
    TF_main::RegisterWindowKind(QStringLiteral("A_CROSS_SYOHIN"), MdiKind(F_cross_syohin_sql, F_cross_syohin));
    TF_main::RegisterWindowKind(QStringLiteral("A_KOSEIHI_TENPO"), MdiKind(F_kosei_tenpo_sql, F_kosei_tenpo));
    TF_main::RegisterWindowKind(QStringLiteral("A_KOSEIHI_CLASS"), MdiKind(F_kosei_class_sql, F_kosei_class));
    TF_main::RegisterWindowKind(QStringLiteral("A_KOSEIHI_GROUP"), MdiKind(F_kosei_group_sql, F_kosei_group));
    TF_main::RegisterWindowKind(QStringLiteral("A_KOSEIHI_SYOHIN"), MdiKind(F_kosei_syohin_sql, F_kosei_syohin));
    TF_main::RegisterWindowKind(QStringLiteral("A_ABC_SYOHIN"), MdiKind(F_abc_syohin_sql, F_abc_syohin));
    TF_main::RegisterWindowKind(QStringLiteral("A_AVG_YOBI"), MdiKind(F_avg_yobi_sql, F_avg_yobi));

    const struct {
        const char *name;
        TRowDim dim;
    } targets[] = {{"KOSEI_TENPO", TRowDim::Tenpo}, {"KOSEI_CLASS", TRowDim::Class}, {"KOSEI_GROUP", TRowDim::Group},
                   {"KOSEI_SYOHIN", TRowDim::Syohin}};
    for (const auto &t : targets) {
        const TRowDim dim = t.dim;
        TReportWindow::RegisterDrillTarget(QLatin1String(t.name), [dim](QWidget *source, const TDrillContext &context) {
            TKoseiWindow::DrillIn(dim, source, context);
        });
    }
}
