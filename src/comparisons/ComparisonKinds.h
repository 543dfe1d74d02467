#pragma once
// The year-on-year comparisons, the monthly comparison of fiscal years and
// the trends that the main window's actions open, and the drill targets
// among them and from the other reports.
void RegisterComparisonKinds();
