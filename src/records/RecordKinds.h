#pragma once
// The revenue windows that the main window's actions open.
void RegisterRecordKinds();
