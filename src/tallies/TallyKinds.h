#pragma once
// The tallies that the main window's actions open.
void RegisterTallyKinds();
