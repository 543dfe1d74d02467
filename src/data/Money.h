#pragma once
// Fixed-point currency value with four decimals (a 64-bit integer scaled by
// 10,000). Quantities, unit prices and amounts are computed in it, never in
// binary floating point; the database stores them as doubles.
#include <QString>
#include <QVariant>
#include <cstdint>
#include <compare>

class Money {
public:
    static constexpr int64_t kScale = 10000;

    constexpr Money() = default;
    static constexpr Money fromRaw(int64_t raw) { Money m; m.m_raw = raw; return m; }
    static constexpr Money fromInt(int64_t whole) { return fromRaw(whole * kScale); }
    // Nearest four-decimal value of a double (as the database stores it).
    static Money fromDouble(double d);
    // Reads "1,234.5", "-0.25", "¥100"; ok=false on anything else.
    static Money fromString(const QString &text, bool *ok = nullptr);
    // NULL or invalid counts as 0.
    static Money fromVariant(const QVariant &v);

    constexpr int64_t raw() const { return m_raw; }
    double toDouble() const { return static_cast<double>(m_raw) / kScale; }
    QVariant toVariant() const { return QVariant(toDouble()); }
    // Plain text with up to four decimals, no grouping ("1234.5").
    QString toString() const;

    constexpr bool isZero() const { return m_raw == 0; }
    constexpr int64_t wholePart() const { return m_raw / kScale; }   // toward zero
    constexpr int64_t fraction() const { return m_raw % kScale; }

    // Exact product of two four-decimal values, kept with eight decimals
    // internally and then rounded by the rule given (amounts are whole).
    struct Product {
        __int128 raw8 = 0;   // scaled by 10^8
    };
    static Product multiply(Money a, Money b) { return Product{static_cast<__int128>(a.m_raw) * b.m_raw}; }

    // The three rounding rules to a whole number.
    static Money roundoff(Product p);    // half away from zero
    static Money truncate(Product p);    // toward zero
    static Money ceilEx(Product p);      // up whenever a positive fraction remains
    static Money roundoff(Money m) { return roundoff(Product{static_cast<__int128>(m.m_raw) * kScale}); }
    static Money truncate(Money m) { return truncate(Product{static_cast<__int128>(m.m_raw) * kScale}); }
    static Money ceilEx(Money m) { return ceilEx(Product{static_cast<__int128>(m.m_raw) * kScale}); }

    // The company's rule HASU_SYORI: "四捨五入" (or empty) rounds half away
    // from zero, "切捨て" truncates, anything else ("切上げ") rounds up.
    static Money byRule(const QString &rule, Product p);

    // a ÷ b × 100, rounded half away from zero to four decimals (the
    // ratios of the reports). b must not be 0.
    static Money percent(Money a, Money b);

    friend constexpr Money operator+(Money a, Money b) { return fromRaw(a.m_raw + b.m_raw); }
    friend constexpr Money operator-(Money a, Money b) { return fromRaw(a.m_raw - b.m_raw); }
    constexpr Money operator-() const { return fromRaw(-m_raw); }
    Money &operator+=(Money o) { m_raw += o.m_raw; return *this; }
    Money &operator-=(Money o) { m_raw -= o.m_raw; return *this; }
    friend constexpr auto operator<=>(Money a, Money b) = default;

private:
    int64_t m_raw = 0;
};
