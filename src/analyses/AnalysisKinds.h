#pragma once
// The analyses' window kinds: cross tabulations, composition ratios, the ABC
// analysis and the weekday averages; the composition ratios as drill targets.
void RegisterAnalysisKinds();
