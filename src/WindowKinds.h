#pragma once
// Registers every window kind of the program with the main window, and the
// pickers that resolve typed codes once the data modules exist.
class TDM_db_m;

void RegisterProgramWindowKinds();
void InstallProgramPickers(TDM_db_m *dm);
