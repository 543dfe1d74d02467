#pragma once
// The analyses' window kinds (the ABC analysis, the weekday averages).
void RegisterAnalysisKinds();
