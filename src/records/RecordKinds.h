#pragma once
// The revenue windows that the main window's actions open, and the revenue
// list as the reports' drill target "URIAGE".
void RegisterRecordKinds();
