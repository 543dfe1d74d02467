#pragma once
// The window kinds of the comparisons and trends, and their drill targets.
void RegisterComparisonKinds();
