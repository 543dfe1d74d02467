#pragma once
// The tallies that the main window's actions open, and the targets they
// drill into.
void RegisterTallyKinds();
