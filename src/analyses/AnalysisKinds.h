#pragma once
// The cross tabulations and composition ratios that the main window's actions open.
void RegisterAnalysisKinds();
