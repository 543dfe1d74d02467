// Pure services of TDM_p: closing-day periods, date texts and rounding.
#include "core/DMp.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace {

// A month ending on the last calendar day.
bool isMonthEnd(const QString &closingDay)
{
    // "末日" is not a number and closingDayNumber would refuse it, so callers test for the month end
    // first.
    return closingDay == QStringLiteral("末日") || closingDay == QLatin1String("31");
}

// The closing day as a day number from 1 to 31; anything else is refused
// so that no caller can run into a period without end.
int closingDayNumber(const QString &closingDay)
{
    // Empty text, "0" and "32" all throw here.
    bool ok = false;
    const int d = closingDay.toInt(&ok);
    if (!ok || d < 1 || d > 31)
        throw TPeriodError(QStringLiteral("締日の値が不正です: %1").arg(closingDay));
    return d;
}

void checkMonth(int year, int month)
{
    if (month < 1 || month > 12 || year < 1 || year > 9999)
        throw TPeriodError(QStringLiteral("年月の値が不正です: %1/%2").arg(year).arg(month));
}

} // namespace

QDate TDM_p::CALC_START_DATE(int year, int month, const QString &closingDay)
{
    // Checked first because the arithmetic below relies on a real month.
    checkMonth(year, month);
    if (isMonthEnd(closingDay)) return QDate(year, month, 1);
    // The period starts the day after the previous month's closing day: closing day 20 and March
    // 2024 give 2024/02/21.
    const int d = closingDayNumber(closingDay) + 1;
    const int py = month == 1 ? year - 1 : year;
    const int pm = month == 1 ? 12 : month - 1;
    // When the previous month has no such day, the period starts on the 1st. Closing day 29 and
    // March 2023 would need February 30, so it starts on 2023/03/01, right after the end date
    // CALC_END_DATE gives for February. January of year 1 also ends up here, as QDate has no year
    // 0.
    if (QDate::isValid(py, pm, d)) return QDate(py, pm, d);
    return QDate(year, month, 1);
}

QDate TDM_p::CALC_END_DATE(int year, int month, const QString &closingDay)
{
    checkMonth(year, month);
    const QDate first(year, month, 1);
    if (isMonthEnd(closingDay)) return QDate(year, month, first.daysInMonth());
    const int d = closingDayNumber(closingDay);
    // A closing day beyond the month's length moves to its last day: 30 in February 2023 gives the
    // 28th.
    return QDate(year, month, std::min(d, first.daysInMonth()));
}

QDate TDM_p::FISCAL_START_DATE(int fiscalYear, int kessantsuki, const QString &closingDay)
{
    if (kessantsuki < 1 || kessantsuki > 12)
        throw TPeriodError(QStringLiteral("決算月の値が不正です: %1").arg(kessantsuki));
    // The year starts in the month after kessantsuki. For 12 that is January of the same year,
    // since month 13 would be refused. For 3, fiscal year 2024 and closing day 20, the start is
    // CALC_START_DATE(2023, 4), which is 2023/03/21.
    if (kessantsuki == 12) return CALC_START_DATE(fiscalYear, 1, closingDay);
    return CALC_START_DATE(fiscalYear - 1, kessantsuki + 1, closingDay);
}

QDate TDM_p::FISCAL_END_DATE(int fiscalYear, int kessantsuki, const QString &closingDay)
{
    if (kessantsuki < 1 || kessantsuki > 12)
        throw TPeriodError(QStringLiteral("決算月の値が不正です: %1").arg(kessantsuki));
    return CALC_END_DATE(fiscalYear, kessantsuki, closingDay);
}

int TDM_p::FISCAL_YEAR(int year, int month, int kessantsuki)
{
    if (kessantsuki < 1 || kessantsuki > 12)
        throw TPeriodError(QStringLiteral("決算月の値が不正です: %1").arg(kessantsuki));
    // A fiscal year is named after the calendar year it ends in: with kessantsuki 3, April 2023
    // belongs to 2024 and March 2023 to 2023. The month is not checked here.
    return month > kessantsuki ? year + 1 : year;
}

int TDM_p::KessantsukiValue(const QVariant &stored)
{
    bool ok = false;
    // A null or blank value turns into empty text, fails the conversion and throws; no default
    // month is assumed.
    const int k = stored.toString().trimmed().toInt(&ok);
    if (!ok || k < 1 || k > 12) throw TPeriodError(QStringLiteral("決算月の値が不正です: %1").arg(stored.toString()));
    return k;
}

QString TDM_p::ClosingDayText(const QVariant &stored)
{
    const QString s = stored.toString().trimmed();
    // Only blank input is replaced. Other text passes unchecked, and the CALC functions throw
    // later if it is no closing day.
    return s.isEmpty() ? QStringLiteral("末日") : s;
}

QString TDM_p::GetDateStr(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return text;
    const QString out = QStringLiteral("yyyy/MM/dd");

    // 1. The user's regional settings, date alone or with a time.
    const QLocale loc;
    // Each attempt runs only while d is still invalid, so the user's locale decides how an
    // ambiguous text such as 01/02/2014 is read.
    QDate d = loc.toDate(t, QLocale::ShortFormat);
    if (!d.isValid()) d = loc.toDateTime(t, QLocale::ShortFormat).date();
    if (!d.isValid()) d = loc.toDate(t, QLocale::LongFormat);
    // 2. The program's short date format, which takes one-digit months and
    //    days, optionally with a time; and the ISO form 2014-01-05.
    static const char *const formats[] = {
        "yyyy/M/d", "yyyy/M/d H:m", "yyyy/M/d H:m:s", "yyyy-M-d", "yyyy-M-d H:m", "yyyy-M-d H:m:s",
    };
    for (const char *f : formats) {
        if (d.isValid()) break;
        const QString fmt = QString::fromLatin1(f);
        // Formats with a time must go through QDateTime: "2014/1/5 9:30" matches the second one
        // and becomes 2014/01/05.
        d = fmt.contains(QLatin1Char('H')) ? QDateTime::fromString(t, fmt).date() : QDate::fromString(t, fmt);
    }
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate).date();
    if (d.isValid()) return d.toString(out);

    // 3. A plain number: days from 1899/12/30, time of day dropped.
    bool ok = false;
    // For example, 41644.75 gives 2014/01/05. Truncation is toward zero, so -1.5 gives 1899/12/29.
    // Text that fits no step is returned untouched, with its spaces.
    const double n = t.toDouble(&ok);
    // Dates from 0001/01/01 to 9999/12/31.
    if (ok && std::isfinite(n) && n >= -693593.0 && n < 2958466.0)
        return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::trunc(n))).toString(out);
    return text;
}

Money TDM_p::Roundoff(Money::Product x) { return Money::roundoff(x); }

Money TDM_p::CeilEx(Money::Product x) { return Money::ceilEx(x); }

Money TDM_p::HASU_SYORI(const QString &rule, Money value)
{
    if (rule == QStringLiteral("切上げ")) return Money::ceilEx(value);
    if (rule == QStringLiteral("切捨て")) return Money::truncate(value);
    // Any rule other than the two above, an empty one included, rounds off.
    return Money::roundoff(value);
}

Money TDM_p::CALC_AMOUNT(const QString &rule, Money su, Money tanka)
{
    // The rule is applied once, to the product, not to the factors.
    return Money::byRule(rule, Money::multiply(tanka, su));
}
