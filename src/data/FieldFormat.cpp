/*
 * Turns numbers and dates into text by format patterns and reads typed text back. A number format
 * is split into sections for positive, negative and zero values, the chosen one is parsed into a
 * NumberPattern, and the rounded decimal digits are laid into it. Rounding works on a string of 15
 * significant digits instead of on binary fractions. Date formats are walked from left to right,
 * one run of equal letters at a time. The parsers report failure by an ok flag or an invalid
 * QDateTime and leave messages to the caller.
 */
#include "data/FieldFormat.h"

#include "platform/Clock.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <cstdio>

namespace FieldFormat {

namespace {

// Splits a number format into its sections at ";" outside quotes.
QStringList sections(const QString &format)
{
    // Quotes stay in the sections for parsePattern() to remove. The list holds at least one entry,
    // even for an empty format, so its first can be used unchecked.
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar c : format) {
        if (!quote.isNull()) {
            cur += c;
            if (c == quote) quote = QChar();
        } else if (c == '\'' || c == '"') {
            quote = c;
            cur += c;
        } else if (c == ';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

// One section in parsed form: "¥#,##0.0#" gives prefix "¥", grouping, intMin 1, fracMin 1 and
// fracMax 2.
struct NumberPattern {
    QString prefix;
    QString suffix;
    bool grouping = false;
    int intMin = 0;
    int fracMin = 0;
    int fracMax = 0;
    bool hasDigits = false;
};

NumberPattern parsePattern(const QString &section)
{
    NumberPattern p;
    bool afterPoint = false;
    bool seenZeroInInt = false;
    bool digitsSeen = false;
    int fracPlaces = 0;
    QChar quote;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (!quote.isNull()) {
            if (c == quote) { quote = QChar(); continue; }
            (digitsSeen ? p.suffix : p.prefix) += c;
            continue;
        }
        if (c == '\'' || c == '"') { quote = c; continue; }
        if (c == '0' || c == '#') {
            digitsSeen = true;
            p.hasDigits = true;
            p.suffix.clear();   // literals between digits are dropped
            if (afterPoint) {
                ++fracPlaces;
                if (c == '0') p.fracMin = fracPlaces;
            } else {
                // From the first 0 on, each placeholder counts, so "0##" pads to three digits.
                if (c == '0') seenZeroInInt = true;
                if (seenZeroInInt) ++p.intMin;
            }
            continue;
        }
        if (c == '.' && !afterPoint && (digitsSeen || (i + 1 < section.size() && (section[i + 1] == '0' || section[i + 1] == '#')))) {
            afterPoint = true;
            digitsSeen = true;
            continue;
        }
        if (c == ',') { p.grouping = true; continue; }
        (digitsSeen ? p.suffix : p.prefix) += c;
    }
    p.fracMax = fracPlaces;
    return p;
}

// Decimal digits of |value| rounded half away from zero to `decimals`
// places: integer digits (no leading zeros, may be empty) and exactly
// `decimals` fraction digits.
void roundedDigits(double value, int decimals, QString &intDigits, QString &fracDigits)
{
    char buf[64];
    // Fifteen significant digits hide the binary error: 1.005, stored slightly lower, reads
    // 1.00500000000000 and rounds to 1.01 at two places.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    // d.dddddddddddddde[+-]XX
    QString digits;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits += QLatin1Char(*p);
    const int exp = (*p == 'e') ? std::atoi(p + 1) : 0;
    int pointPos = exp + 1;   // digits before the decimal point
    if (std::fabs(value) == 0.0) { digits = QStringLiteral("0"); pointPos = 1; }
    // How many digits survive. 0.05 at one place has pointPos -1 and keep 0: the 5 rounds up, no
    // digit is left to carry into, and the added 1 gives 0.1. A negative keep means the value is
    // too small to round up.
    const int keep = pointPos + decimals;
    if (keep < 0) {
        digits.clear();
    } else if (keep < digits.size()) {
        const bool up = digits[keep].unicode() >= '5';
        digits.truncate(keep);
        if (up) {
            int i = keep - 1;
            // The carry runs through nines: 9.996 at two places keeps 999, turns to 000, gains a 1
            // in front and moves the point, giving 10.00.
            while (i >= 0 && digits[i] == '9') { digits[i] = '0'; --i; }
            if (i >= 0) {
                digits[i] = QChar(digits[i].unicode() + 1);
            } else {
                digits.prepend('1');
                ++pointPos;
            }
        }
    }
    // Lay the digits out around the point.
    if (pointPos > 0) {
        intDigits = digits.left(pointPos);
        while (intDigits.size() < pointPos) intDigits += '0';
        fracDigits = digits.mid(pointPos);
    } else {
        intDigits.clear();
        fracDigits = QString(-pointPos, '0') + digits;
    }
    while (fracDigits.size() < decimals) fracDigits += '0';
    fracDigits.truncate(decimals);
    int lead = 0;
    while (lead < intDigits.size() && intDigits[lead] == '0') ++lead;
    // Leading zeros go, so 0.5 has no integer digits and the pattern decides: "0.0" shows 0.5,
    // "#.0" shows .5.
    intDigits = intDigits.mid(lead);
}

bool allZero(const QString &a, const QString &b)
{
    for (QChar c : a) if (c != '0') return false;
    for (QChar c : b) if (c != '0') return false;
    return true;
}

QString applyPattern(const NumberPattern &p, const QString &intIn, const QString &fracIn, bool minus)
{
    QString ip = intIn;
    while (ip.size() < p.intMin) ip.prepend('0');
    // Grouping comes after padding, so filled zeros get commas too: 12 in "0,000" becomes 0,012.
    if (p.grouping && ip.size() > 3) {
        QString g;
        const int n = int(ip.size());
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0) g += ',';
            g += ip[i];
        }
        ip = g;
    }
    QString fp = fracIn;
    while (fp.size() > p.fracMin && fp.endsWith('0')) fp.chop(1);
    QString s = p.prefix;
    // The sign goes between prefix and digits: -5 in "¥0" is ¥-5.
    if (minus) s += '-';
    s += ip;
    if (!fp.isEmpty()) s += '.' + fp;
    s += p.suffix;
    return s;
}

// Monday comes first, to match QDate::dayOfWeek(), which runs from 1 to 7.
const char16_t *const kShortDays[] = {u"月", u"火", u"水", u"木", u"金", u"土", u"日"};
const char16_t *const kLongDays[] = {u"月曜日", u"火曜日", u"水曜日", u"木曜日", u"金曜日", u"土曜日", u"日曜日"};

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

QString generalFloat(double value)
{
    if (!std::isfinite(value)) return QString::number(value);
    // Also catches negative zero, which could otherwise print with a sign.
    if (value == 0.0) return QStringLiteral("0");
    return QString::number(value, 'g', 15);
}

QString formatFloat(const QString &format, double value)
{
    if (format.isEmpty() || !std::isfinite(value)) return generalFloat(value);
    const QStringList secs = sections(format);
    const NumberPattern pos = parsePattern(secs[0]);
    QString ip, fp;
    roundedDigits(value, pos.fracMax, ip, fp);
    // Zero is judged after rounding to the first section's places, so 0.4 and -0.4 with
    // "0;-0;'none'" both show none, and a value that rounds to zero gets no minus.
    const bool zero = allZero(ip, fp);
    if (zero && secs.size() >= 3 && !secs[2].isEmpty()) {
        const NumberPattern z = parsePattern(secs[2]);
        if (!z.hasDigits) return z.prefix + z.suffix;
        roundedDigits(0.0, z.fracMax, ip, fp);
        return applyPattern(z, ip, fp, false);
    }
    if (value < 0 && !zero && secs.size() >= 2 && !secs[1].isEmpty()) {
        const NumberPattern neg = parsePattern(secs[1]);
        if (!neg.hasDigits) return neg.prefix + neg.suffix;
        // This section may have other decimals than the first, so the digits are made again. No
        // minus is added: "0;(0)" turns -5 into (5).
        roundedDigits(value, neg.fracMax, ip, fp);
        return applyPattern(neg, ip, fp, false);
    }
    if (!pos.hasDigits) return pos.prefix + pos.suffix;
    return applyPattern(pos, ip, fp, value < 0 && !zero);
}

QString shortDayName(const QDate &d) { return d.isValid() ? QString::fromUtf16(kShortDays[d.dayOfWeek() - 1]) : QString(); }
QString longDayName(const QDate &d) { return d.isValid() ? QString::fromUtf16(kLongDays[d.dayOfWeek() - 1]) : QString(); }

QString formatDateTime(const QString &format, const QDateTime &value)
{
    if (!value.isValid()) return QString();
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    // Decides whether "m" means minutes or months: in "h:mm" it reads minutes. Quoted text leaves
    // the flag alone, while other literals such as "/" clear it.
    bool lastWasHour = false;
    const int n = int(format.size());
    for (int i = 0; i < n;) {
        const QChar c = format[i];
        if (c == '\'' || c == '"') {
            int j = i + 1;
            while (j < n && format[j] != c) out += format[j++];
            i = j + 1;
            continue;
        }
        const QChar lc = c.toLower();
        int run = 1;
        while (i + run < n && format[i + run].toLower() == lc) ++run;
        if (lc == 'y') {
            out += run <= 2 ? two(d.year() % 100) : QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
            lastWasHour = false;
        } else if (lc == 'm') {
            if (lastWasHour && run <= 2) {
                out += run == 1 ? QString::number(t.minute()) : two(t.minute());
            } else if (run == 1) {
                out += QString::number(d.month());
            } else if (run == 2) {
                out += two(d.month());
            } else {
                out += QString::number(d.month()) + QStringLiteral("月");
            }
            lastWasHour = false;
        } else if (lc == 'd') {
            // Three and four letters give the short and long day name; five or more give the whole
            // date through one nested call with a fixed format.
            if (run == 1) out += QString::number(d.day());
            else if (run == 2) out += two(d.day());
            else if (run == 3) out += shortDayName(d);
            else if (run == 4) out += longDayName(d);
            else out += formatDateTime(QStringLiteral("yyyy/mm/dd"), value);
            lastWasHour = false;
        } else if (lc == 'h') {
            out += run == 1 ? QString::number(t.hour()) : two(t.hour());
            lastWasHour = true;
        } else if (lc == 'n') {
            out += run == 1 ? QString::number(t.minute()) : two(t.minute());
            lastWasHour = false;
        } else if (lc == 's') {
            out += run == 1 ? QString::number(t.second()) : two(t.second());
            lastWasHour = false;
        } else if (lc == 'z') {
            out += run == 1 ? QString::number(t.msec()) : QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
            lastWasHour = false;
        } else {
            out += QString(run, c);
            // A separator keeps "h:mm" reading minutes.
            if (c != ':' && c != ' ') lastWasHour = false;
        }
        i += run;
    }
    return out;
}

namespace {
QString cleanNumber(const QString &text)
{
    QString t = text.trimmed();
    // Commas go wherever they stand, and so do the half-width and full-width yen signs and the
    // backslash, which Japanese fonts often draw as a yen sign: "¥1,234" becomes 1234.
    t.remove(',');
    t.remove(QChar(0x00A5));
    t.remove(QChar(0xFFE5));
    t.remove('\\');
    t.remove(' ');
    return t;
}
} // namespace

double parseFloat(const QString &text, bool *ok)
{
    const QString t = cleanNumber(text);
    bool good = false;
    double v = t.toDouble(&good);
    if (good && !std::isfinite(v)) good = false;
    if (ok) *ok = good;
    return good ? v : 0.0;
}

qint64 parseInteger(const QString &text, bool *ok)
{
    const QString t = cleanNumber(text);
    bool good = false;
    qint64 v = t.toLongLong(&good);
    if (ok) *ok = good;
    return good ? v : 0;
}

bool isDateInRange(const QDate &d) { return d.isValid() && d.year() >= kFirstYear && d.year() <= kLastYear; }

QDateTime parseDateTime(const QString &textIn)
{
    const QString text = textIn.trimmed();
    // Accepts 20240305, 2024/3/5, 24-3-5 or 3/5, each with an optional time after a space. "12/5"
    // cannot fill all three parts, so the year is left out and it reads as month 12, day 5.
    static const QRegularExpression re(QStringLiteral(
        "^(?:(\\d{4})(\\d{2})(\\d{2})|(?:(\\d{2,4})[/\\-.])?(\\d{1,2})[/\\-.](\\d{1,2}))"
        "(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return {};
    int y, mo, d;
    if (!m.captured(1).isEmpty()) {
        y = m.captured(1).toInt();
        mo = m.captured(2).toInt();
        d = m.captured(3).toInt();
    } else {
        const QString ys = m.captured(4);
        y = ys.isEmpty() ? Clock::today().year() : ys.toInt();
        // Two-digit years all fall in the 2000s: "99" is 2099.
        if (!ys.isEmpty() && ys.size() <= 2) y += 2000;
        mo = m.captured(5).toInt();
        d = m.captured(6).toInt();
    }
    const QDate date(y, mo, d);
    // Also refuses days that do not exist, such as 2/30, since QDate is invalid for them.
    if (!isDateInRange(date)) return {};
    QTime time(0, 0);
    if (!m.captured(7).isEmpty()) {
        time = QTime(m.captured(7).toInt(), m.captured(8).toInt(), m.captured(9).isEmpty() ? 0 : m.captured(9).toInt());
        // A bad time such as 25:00 refuses the whole text, not only its time part.
        if (!time.isValid()) return {};
    }
    return QDateTime(date, time);
}

} // namespace FieldFormat
