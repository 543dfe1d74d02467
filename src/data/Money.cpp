/*
 * Converts between Money's scaled integer and doubles, variants and text, and rounds exact
 * products to whole numbers. Values read from the database enter through fromVariant, which hands
 * on to fromInt, fromString or fromDouble by type. Amounts pass through a 128-bit Product scaled
 * by 10^8, and byRule picks the rounding that brings them back to a whole Money.
 */
#include "data/Money.h"

#include <cmath>

Money Money::fromDouble(double d)
{
    // A fifth decimal of 5 goes away from zero, and binary noise disappears: 0.1 + 0.2 becomes raw
    // 3000.
    return fromRaw(static_cast<int64_t>(std::llround(d * kScale)));
}

Money Money::fromVariant(const QVariant &v)
{
    if (!v.isValid() || v.isNull()) return {};
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return fromInt(v.toLongLong());
    case QMetaType::QString: {
        bool ok = false;
        Money m = fromString(v.toString(), &ok);
        // Unreadable text counts as 0 just as NULL does, so a caller who must tell them apart
        // calls fromString with ok.
        return ok ? m : Money();
    }
    default:
        return fromDouble(v.toDouble());
    }
}

Money Money::fromString(const QString &textIn, bool *ok)
{
    // Set first, so that each early return below reports failure.
    if (ok) *ok = false;
    QString t = textIn.trimmed();
    t.remove(',');
    t.remove(QChar(0x00A5));   // yen sign
    t.remove(QChar(0xFFE5));
    t.remove('\\');
    if (t.isEmpty()) return {};
    bool neg = false;
    int i = 0;
    // The yen sign is already gone here, so "¥-100" and "-¥100" both give -100.
    if (t[0] == '-' || t[0] == '+') { neg = t[0] == '-'; i = 1; }
    int64_t whole = 0;
    int64_t frac = 0;
    int fracDigits = 0;
    bool digits = false;
    bool dot = false;
    bool roundUp = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == '.' && !dot) { dot = true; continue; }
        // A second point and full-width digits, which isDigit accepts, are refused here.
        if (!c.isDigit() || c.unicode() > '9') return {};
        digits = true;
        const int dgt = c.unicode() - '0';
        if (!dot) {
            if (whole > (INT64_MAX / kScale) / 10) return {};
            whole = whole * 10 + dgt;
        } else if (fracDigits < 4) {
            frac = frac * 10 + dgt;
            ++fracDigits;
        } else if (fracDigits == 4) {
            // Later decimals are checked but change nothing: "1.99995" gives 10000 + 9999 + 1, raw
            // 20000.
            roundUp = dgt >= 5;   // fifth decimal rounds half away from zero
            ++fracDigits;
        }
    }
    if (!digits) return {};
    while (fracDigits < 4) { frac *= 10; ++fracDigits; }
    int64_t raw = whole * kScale + frac + (roundUp ? 1 : 0);
    if (ok) *ok = true;
    return fromRaw(neg ? -raw : raw);
}

QString Money::toString() const
{
    const int64_t a = m_raw < 0 ? -m_raw : m_raw;
    QString s = QString::number(a / kScale);
    int64_t f = a % kScale;
    if (f != 0) {
        // The zeros in front matter: raw 10500 leaves 500, padded to "0500" and cut to "05",
        // giving "1.05".
        QString fs = QStringLiteral("%1").arg(f, 4, 10, QLatin1Char('0'));
        while (fs.endsWith('0')) fs.chop(1);
        s += '.' + fs;
    }
    return m_raw < 0 ? '-' + s : s;
}

namespace {
constexpr __int128 kScale8 = static_cast<__int128>(Money::kScale) * Money::kScale;
}

Money Money::truncate(Product p)
{
    return fromInt(static_cast<int64_t>(p.raw8 / kScale8));
}

Money Money::roundoff(Product p)
{
    const __int128 whole = p.raw8 / kScale8;
    const __int128 rem = p.raw8 % kScale8;
    __int128 r = whole;
    // The remainder carries the sign of the product, hence the two tests: -2.5 leaves -0.5 and
    // goes to -3.
    if (rem * 2 >= kScale8) r += 1;
    else if (rem * 2 <= -kScale8) r -= 1;
    return fromInt(static_cast<int64_t>(r));
}

Money Money::ceilEx(Product p)
{
    const __int128 whole = p.raw8 / kScale8;
    const __int128 rem = p.raw8 % kScale8;
    // Division already cuts toward zero, so -2.5 stays -2 while 2.0001 becomes 3.
    return fromInt(static_cast<int64_t>(rem > 0 ? whole + 1 : whole));
}

Money Money::byRule(const QString &rule, Product p)
{
    if (rule.isEmpty() || rule == QStringLiteral("四捨五入")) return roundoff(p);
    if (rule == QStringLiteral("切捨て")) return truncate(p);
    return ceilEx(p);
}

Money Money::percent(Money a, Money b)
{
    // The factor kScale keeps four decimals in the quotient: 2 ÷ 3 gives 666666 and a remainder
    // above half, so raw 666667, or 66.6667.
    const __int128 num = static_cast<__int128>(a.m_raw) * 100 * kScale;
    const __int128 den = b.m_raw;
    __int128 q = num / den;
    const __int128 r = num % den;
    const __int128 ar = r < 0 ? -r : r;
    const __int128 ad = den < 0 ? -den : den;
    if (ar * 2 >= ad) q += ((num < 0) != (den < 0)) ? -1 : 1;
    return fromRaw(static_cast<int64_t>(q));
}
