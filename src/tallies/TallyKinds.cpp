// The daily and monthly tallies that the main window's actions open.
#include "tallies/TallyKinds.h"

#include "core/Fmain.h"
#include "tallies/Fsyukei_sql.h"
#include "tallies/Tally.h"

// Each call ties one action name to MdiKind, which receives the two globals of the same tally: the
// _sql one and the window pointer declared in Tally.h. The name and both globals in a line have to
// belong to one tally, and a new tally needs a line of its own here.
void RegisterTallyKinds()
{
    TF_main::RegisterWindowKind(QStringLiteral("A_SYUKEI_TENPO_D"), MdiKind(F_syukei_tenpo_d_sql, F_syukei_tenpo_d));
    TF_main::RegisterWindowKind(QStringLiteral("A_SYUKEI_CLASS_D"), MdiKind(F_syukei_class_d_sql, F_syukei_class_d));
    TF_main::RegisterWindowKind(QStringLiteral("A_SYUKEI_GROUP_D"), MdiKind(F_syukei_group_d_sql, F_syukei_group_d));
    TF_main::RegisterWindowKind(QStringLiteral("A_SYUKEI_SYOHIN_D"), MdiKind(F_syukei_syohin_d_sql, F_syukei_syohin_d));
    TF_main::RegisterWindowKind(QStringLiteral("A_SYUKEI_TENPO_M"), MdiKind(F_syukei_tenpo_m_sql, F_syukei_tenpo_m));
    TF_main::RegisterWindowKind(QStringLiteral("A_SYUKEI_CLASS_M"), MdiKind(F_syukei_class_m_sql, F_syukei_class_m));
    TF_main::RegisterWindowKind(QStringLiteral("A_SYUKEI_GROUP_M"), MdiKind(F_syukei_group_m_sql, F_syukei_group_m));
    TF_main::RegisterWindowKind(QStringLiteral("A_SYUKEI_SYOHIN_M"), MdiKind(F_syukei_syohin_m_sql, F_syukei_syohin_m));
}
