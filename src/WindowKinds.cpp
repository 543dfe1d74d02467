// The program's window kinds: every subsystem registers its own. This file
// stands above the subsystems, so that none of them includes another above it.
#include "WindowKinds.h"

#include "analyses/AnalysisKinds.h"
#include "comparisons/ComparisonKinds.h"
#include "core/CoreKinds.h"
#include "core/Fmain.h"
#include "masters/MasterKinds.h"
#include "records/RecordKinds.h"
#include "tallies/TallyKinds.h"

void RegisterProgramWindowKinds()
{
    RegisterCoreKinds();
    RegisterMasterKinds();
    RegisterRecordKinds();
    RegisterTallyKinds();
    RegisterComparisonKinds();
    RegisterAnalysisKinds();
}

void InstallProgramPickers(TDM_db_m *dm)
{
    InstallMasterPickers(dm);
}

void UseProgramWindowKinds()
{
    TF_main::SetProgramTable({RegisterProgramWindowKinds, InstallProgramPickers});
}
