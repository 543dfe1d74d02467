// The core's own windows that the main window's actions open.
#include "core/CoreKinds.h"

#include "core/Fbackup.h"
#include "core/Fdata_change.h"
#include "core/Fkankyo.h"
#include "core/Fmain.h"
#include "core/Fmenu.h"

void RegisterCoreKinds()
{
    TF_main::RegisterWindowKind(QStringLiteral("A_MENU"), MdiKind(F_menu));
    TF_main::RegisterWindowKind(QStringLiteral("A_DATE_SELECT_UTIL"), ModalKind(F_data_change));
    RegisterMaintenanceKinds();
    TF_main::RegisterWindowKind(QStringLiteral("A_KANKYO"), ModalKind(F_kankyo));
}
