#pragma once
// One formatter for the number and date formats that fields, grids and
// exports use, written in the program's classic notation:
//   numbers  ",0.####"  ",0.##"  ",0"  "0.##"  "0.0 %"  "#,##0"  "pos;neg;zero"
//     0 digit always shown, # digit shown when significant, . decimal point,
//     a , anywhere groups the integer part by thousands, '...' or "..." quote
//     literal text, any other character is copied. Rounding is half away
//     from zero on the value's 15 significant decimal digits, so 2.5 → "3",
//     -2.5 → "-3" and 1.005 with ",0.##" → "1.01".
//   dates    "yyyy/mm/dd", "yyyy/m/d", "hh:nn:ss", "ddd" (日 … 土), "dddd" (日曜日 …)
//     yyyy yy  m mm (month; minutes right after an h)  mmm mmmm  d dd ddd dddd
//     h hh  n nn  s ss  zzz  '...' "..." literals; other characters copied.
#include <QDateTime>
#include <QString>

namespace FieldFormat {

QString formatFloat(const QString &format, double value);
QString formatDateTime(const QString &format, const QDateTime &value);
inline QString formatDate(const QString &format, const QDate &d) { return formatDateTime(format, QDateTime(d, QTime(0, 0))); }

// Plain text of a double with up to 15 significant digits ("1234.5").
QString generalFloat(double value);

// Japanese short and long weekday names ("月", "月曜日").
QString shortDayName(const QDate &d);
QString longDayName(const QDate &d);

// Number text as users type it: blanks, "," and the yen signs are ignored.
double parseFloat(const QString &text, bool *ok);
qint64 parseInteger(const QString &text, bool *ok);
// The years a date the program takes lies in (those of its month dialog):
// a shop means no other, and a date such as 0014/11/03 (a digit lost while
// typing) would vanish from every list of this year.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 2100;
bool isDateInRange(const QDate &d);

// "2014/11/30", "2014-11-30", "20141130", "14/11/30", "11/30" (this year),
// optionally followed by " h:nn[:ss]", in the years above. Invalid on
// anything else.
QDateTime parseDateTime(const QString &text);

} // namespace FieldFormat
