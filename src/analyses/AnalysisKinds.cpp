// The analyses that the main window's actions open.
#include "analyses/AnalysisKinds.h"

#include "analyses/Fabc_syohin.h"
#include "analyses/Fabc_syohin_sql.h"
#include "analyses/Favg_yobi.h"
#include "analyses/Favg_yobi_sql.h"
#include "core/Fmain.h"

// Each kind pairs the global of a condition dialog with the global of its report window, keyed by
// the name of the action.
void RegisterAnalysisKinds()
{
    TF_main::RegisterWindowKind(QStringLiteral("A_ABC_SYOHIN"), MdiKind(F_abc_syohin_sql, F_abc_syohin));
    TF_main::RegisterWindowKind(QStringLiteral("A_AVG_YOBI"), MdiKind(F_avg_yobi_sql, F_avg_yobi));
}
