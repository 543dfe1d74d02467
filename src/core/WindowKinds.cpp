// The window kinds that the main window's actions open, one line per kind.
#include "core/Fmain.h"
#include "core/Fmenu.h"

void RegisterProgramWindowKinds()
{
    TF_main::RegisterWindowKind(QStringLiteral("A_MENU"), MdiKind(F_menu));
}
