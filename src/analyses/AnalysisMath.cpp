#include "analyses/AnalysisMath.h"

namespace {
// num ÷ den rounded half to even.
int64_t divEven(__int128 num, __int128 den)
{
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const bool negative = num < 0;
    if (negative) num = -num;
    __int128 q = num / den;
    const __int128 r = num % den;
    if (r * 2 > den || (r * 2 == den && (q & 1))) ++q;
    return int64_t(negative ? -q : q);
}
} // namespace

Money AnalysisMath::Percent(Money a, Money b)
{
    // a.raw / b.raw × 100 is the share; scaled by 10^4 for four decimals.
    return Money::fromRaw(divEven(__int128(a.raw()) * 100 * Money::kScale, b.raw()));
}

Money AnalysisMath::Divide(Money a, int64_t n) { return Money::fromRaw(divEven(a.raw(), n)); }
