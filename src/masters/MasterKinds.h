#pragma once
// Registration of the master windows and pickers with the main window.
class TDM_db_m;

void RegisterMasterKinds();
void InstallMasterPickers(TDM_db_m *dm);
