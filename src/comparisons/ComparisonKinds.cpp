// The comparisons and trends that the main window's actions open.
#include "comparisons/ComparisonKinds.h"

#include "comparisons/Fhikaku_sql.h"
#include "comparisons/Hikaku.h"
#include "core/Fmain.h"

void RegisterComparisonKinds()
{
    TF_main::RegisterWindowKind(QStringLiteral("A_HIKAKU_TENPO_M"), MdiKind(F_hikaku_tenpo_m_sql, F_hikaku_tenpo_m));
    TF_main::RegisterWindowKind(QStringLiteral("A_HIKAKU_CLASS_M"), MdiKind(F_hikaku_class_m_sql, F_hikaku_class_m));
    TF_main::RegisterWindowKind(QStringLiteral("A_HIKAKU_GROUP_M"), MdiKind(F_hikaku_group_m_sql, F_hikaku_group_m));
    TF_main::RegisterWindowKind(QStringLiteral("A_HIKAKU_SYOHIN_M"), MdiKind(F_hikaku_syohin_m_sql, F_hikaku_syohin_m));
}
