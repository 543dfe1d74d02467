#pragma once
// The fixed-point divisions of the analyses: four decimals, rounded half to
// even, as the shares and averages are defined.
#include "data/Money.h"

namespace AnalysisMath {
// a ÷ b × 100 (b not zero).
Money Percent(Money a, Money b);
// a ÷ n (n not zero).
Money Divide(Money a, int64_t n);
}
