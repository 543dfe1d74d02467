// The program's window kinds: every subsystem registers its own. This file
// stands above the subsystems, so that none of them includes another above it.
#include "WindowKinds.h"

#include "analyses/AnalysisKinds.h"
#include "core/CoreKinds.h"
#include "masters/MasterKinds.h"
#include "records/RecordKinds.h"
#include "tallies/TallyKinds.h"

void RegisterProgramWindowKinds()
{
    RegisterCoreKinds();
    RegisterMasterKinds();
    RegisterRecordKinds();
    RegisterTallyKinds();
    RegisterAnalysisKinds();
}

void InstallProgramPickers(TDM_db_m *dm)
{
    InstallMasterPickers(dm);
}
