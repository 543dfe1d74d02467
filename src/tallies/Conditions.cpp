/*
 * Turns a TConditions value into what its users need: period dates, a printable condition line,
 * and WHERE clauses with their bound values. Data flows one way. PresetPeriod or ClosingMonthOf
 * supplies the dates, DrillConditions narrows a source's conditions to one cell, and
 * BuildConditionSql writes the clauses, which are then used by name (applyTo) or by position
 * (positional with binds). The table kKeyColumns ties each master row to its columns and fixes the
 * order in which rows are checked, written and bound. A row whose code resolved to no key stops
 * the builder before any clause is written.
 */
#include "tallies/Conditions.h"

#include "core/DMp.h"
#include "data/DMdblist.h"
#include "data/DMdblookup.h"
#include "data/Dataset.h"
#include "data/TableColumns.h"

#include <QDateTime>
#include <algorithm>
#include <stdexcept>

namespace {
const QString kFmt = QStringLiteral("yyyy/MM/dd");

// Normalises the setting before it reaches the date calculation: " 05 " becomes "5", while "",
// "0", "32" and "abc" become "末日".
QString closingDayOrMonthEnd(const QString &closingDay)
{
    bool ok = false;
    const int d = closingDay.trimmed().toInt(&ok);
    if (ok && d >= 1 && d <= 31) return QString::number(d);
    return QStringLiteral("末日");
}

// A closing day that the calculation refuses by throwing is retried as month end. An exception
// from the retry itself goes on to the caller.
QDate startOf(int y, int m, const QString &cd)
{
    try {
        return TDM_p::CALC_START_DATE(y, m, cd);
    } catch (const std::exception &) {
        return TDM_p::CALC_START_DATE(y, m, QStringLiteral("末日"));
    }
}

QDate endOf(int y, int m, const QString &cd)
{
    try {
        return TDM_p::CALC_END_DATE(y, m, cd);
    } catch (const std::exception &) {
        return TDM_p::CALC_END_DATE(y, m, QStringLiteral("末日"));
    }
}

// `column` serves three purposes: column of the revenue table, name of the bound parameter, and
// key field searched in the master's lookup copy. It must therefore be spelled alike in all three
// and be unique within the table.
struct KeyColumn {
    CondRow row;
    const char *column;   // the key, in the revenue table and the master's
    const char *table;    // the master and its code and name
    const char *cdField;
    const char *nameField;
};
const KeyColumn kKeyColumns[] = {{CondRow::Tenpo, "TENPO_ID", "T_TENPO", "TENPO_CD", "TENPO_NAME"},
                                 {CondRow::Class, "CLASS_ID", "T_CLASS", "CLASS_CD", "CLASS_NAME"},
                                 {CondRow::Group, "GROUP_ID", "T_GROUP", "GROUP_CD", "GROUP_NAME"},
                                 {CondRow::Syohin, "SYOHIN_ID", "T_SYOHIN", "SYOHIN_CD", "SYOHIN_NAME"}};
} // namespace

QString TRemarkCondition::ModeText(RemarkMode m)
{
    switch (m) {
    case RemarkMode::Is: return QStringLiteral("である");
    case RemarkMode::IsNot: return QStringLiteral("でない");
    default: return QStringLiteral("を含む");
    }
}

// The texts stand in the order of PeriodPreset, from "指定" for Custom to "前期" for LastTerm; a new
// preset needs its entry at the same position in both.
const QStringList &PeriodPresetTexts()
{
    static const QStringList l{QStringLiteral("指定"),      QStringLiteral("今日"),       QStringLiteral("昨日"),
                               QStringLiteral("過去7日間"), QStringLiteral("過去14日間"), QStringLiteral("過去30日間"),
                               QStringLiteral("今月度"),    QStringLiteral("前月度"),     QStringLiteral("今期"),
                               QStringLiteral("前期")};
    return l;
}

const QStringList &KeyModeTexts()
{
    static const QStringList l{QStringLiteral("である"), QStringLiteral("でない")};
    return l;
}

// Follows RemarkMode, so "である" is at index 1 here but at index 0 in KeyModeTexts; an index of one
// list must not be used with the other.
const QStringList &RemarkModeTexts()
{
    static const QStringList l{QStringLiteral("を含む"), QStringLiteral("である"), QStringLiteral("でない")};
    return l;
}

// ---- the value -----------------------------------------------------------------------

TKeyCondition &TConditions::row(CondRow r)
{
    // Period and Bikou have no key condition and fall to the default, which hands back the store
    // row. Callers looping over arbitrary rows have to skip those two first.
    switch (r) {
    case CondRow::Class: return klass;
    case CondRow::Group: return group;
    case CondRow::Syohin: return syohin;
    default: return tenpo;
    }
}

// The non-const overload only selects a member and writes nothing, so the cast modifies no object.
const TKeyCondition &TConditions::row(CondRow r) const { return const_cast<TConditions *>(this)->row(r); }

std::optional<CondRow> TConditions::unresolvedRow() const
{
    for (const KeyColumn &k : kKeyColumns)
        if (row(k.row).unresolved()) return k.row;
    return std::nullopt;
}

QString TConditions::singleDay() const
{
    // The validity test is needed besides the comparison: two invalid dates compare equal.
    if (!periodOn || !start.isValid() || start != end) return {};
    return start.toString(kFmt);
}

QString TConditions::conditionLine(const QString &tenpoWord, const QString &syohinWord) const
{
    const QString gap = QStringLiteral("　　");
    QString s;
    if (periodOn) s += QStringLiteral("日付： ") + start.toString(kFmt) + QStringLiteral("～") + end.toString(kFmt) + gap;
    // Prints the name, not the code, so a row for records without that master shows an empty name
    // before its mode. Each part ends with the gap, the last one too.
    auto key = [&](const QString &word, const TKeyCondition &k) {
        if (k.on) s += word + QStringLiteral("： ") + k.name + QStringLiteral(" 「") + TKeyCondition::ModeText(k.mode) + QStringLiteral("」") + gap;
    };
    key(tenpoWord, tenpo);
    key(QStringLiteral("大分類"), klass);
    key(QStringLiteral("小分類"), group);
    key(syohinWord, syohin);
    if (remark.on)
        s += QStringLiteral("備考： ") + remark.text + QStringLiteral(" 「") + TRemarkCondition::ModeText(remark.mode)
             + QStringLiteral("」") + gap;
    return s;
}

// ---- periods ---------------------------------------------------------------------------

void ClosingMonthOf(const QDate &base, const QString &closingDay, QDate *start, QDate *end)
{
    // Only the year and month of base count: 1 March and 31 March give the same period. Either
    // output pointer may be null.
    const QString cd = closingDayOrMonthEnd(closingDay);
    if (start) *start = startOf(base.year(), base.month(), cd);
    if (end) *end = endOf(base.year(), base.month(), cd);
}

bool PresetPeriod(PeriodPreset p, const QDate &t, const QString &closingDay, int k, QDate *start, QDate *end)
{
    const QString cd = closingDayOrMonthEnd(closingDay);
    if (k < 1 || k > 12) k = 12;
    const int y = t.year(), m = t.month();
    QDate s, e;
    switch (p) {
    // Returns before the outputs are touched, so the caller's own dates survive.
    case PeriodPreset::Custom: return false;
    case PeriodPreset::Today: s = e = t; break;
    case PeriodPreset::Yesterday: s = e = t.addDays(-1); break;
    // The past-days presets end yesterday and leave today out: on 10 March, 3 to 9 March, seven
    // days.
    case PeriodPreset::Past7: s = t.addDays(-7); e = t.addDays(-1); break;
    case PeriodPreset::Past14: s = t.addDays(-14); e = t.addDays(-1); break;
    case PeriodPreset::Past30: s = t.addDays(-30); e = t.addDays(-1); break;
    case PeriodPreset::ThisMonth: s = startOf(y, m, cd); e = endOf(y, m, cd); break;
    case PeriodPreset::LastMonth: {
        // Stepping back a real date carries the year: January 2024 gives December 2023.
        const QDate prev = QDate(y, m, 1).addMonths(-1);
        s = startOf(prev.year(), prev.month(), cd);
        e = endOf(prev.year(), prev.month(), cd);
        break;
    }
    case PeriodPreset::ThisTerm:
    case PeriodPreset::LastTerm: {
        const int back = p == PeriodPreset::LastTerm ? 1 : 0;
        // A fiscal year ending in December is the calendar year; the branches below would ask for
        // month 13 as its start.
        if (k == 12) {
            s = startOf(y - back, 1, cd);
            e = endOf(y - back, 12, cd);
        } else if (k < m) {
            // The end month has passed, so the term runs into next year. With k = 3 in May 2024:
            // April 2024 to March 2025, and for LastTerm April 2023 to March 2024.
            s = startOf(y - back, k + 1, cd);
            e = endOf(y + 1 - back, k, cd);
        } else {
            // The end month is still ahead or is the current one (k >= m). With k = 3 in February
            // or March 2024: April 2023 to March 2024.
            s = startOf(y - 1 - back, k + 1, cd);
            e = endOf(y - back, k, cd);
        }
        break;
    }
    }
    if (start) *start = s;
    if (end) *end = e;
    return true;
}

// ---- the builder ------------------------------------------------------------------------

QString LikeContainsPattern(const QString &text) { return TDM_db_list::containsPattern(text); }

QString TConditionSql::positional() const
{
    QString out = text;
    // Longest names first, so that no name is replaced inside another.
    QList<QPair<QString, QVariant>> byLength = params;
    std::sort(byLength.begin(), byLength.end(),
              [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    // Only the copy was sorted; params keeps the order of the text, so the n-th "?" belongs to the
    // n-th value of binds().
    for (const auto &p : byLength) out.replace(QLatin1Char(':') + p.first, QStringLiteral("?"));
    return out;
}

QVariantList TConditionSql::binds() const
{
    QVariantList l;
    for (const auto &p : params) l << p.second;
    return l;
}

void TConditionSql::applyTo(Dataset &ds) const
{
    for (const auto &p : params) ds.setParam(p.first, p.second);
}

TConditionSql BuildConditionSql(const TConditions &c, const QString &alias)
{
    TConditionSql out;
    // A refusal leaves text empty, which also means "no condition applies", so callers must test
    // ok before using the text.
    if (const auto bad = c.unresolvedRow()) {
        out.ok = false;
        out.refusedRow = *bad;
        return out;
    }
    const QString a = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
    QStringList clauses;
    // Records the value at the moment its placeholder is written, which keeps params in the order
    // of the text. Building a clause ahead of its place would break positional().
    auto param = [&out](const QString &name, const QVariant &v) {
        out.params.append({name, v});
        return QLatin1Char(':') + name;
    };

    if (c.periodOn) {
        // Whole days: from the start day's midnight up to (not including) the
        // day after the end, whatever time of day a record carries.
        clauses << a + QStringLiteral("URIAGE_DATE >= ") + param(QStringLiteral("S_DATE"), QDateTime(c.start, QTime(0, 0)));
        // For an end of 2024/03/31 the bound is midnight of 2024/04/01. If no valid next day
        // exists, the end day's last second is the inclusive bound instead.
        const QDate next = c.end.addDays(1);
        if (next.isValid())
            clauses << a + QStringLiteral("URIAGE_DATE < ") + param(QStringLiteral("E_DATE"), QDateTime(next, QTime(0, 0)));
        else
            clauses << a + QStringLiteral("URIAGE_DATE <= ") + param(QStringLiteral("E_DATE"), QDateTime(c.end, QTime(23, 59, 59)));
    }

    for (const KeyColumn &k : kKeyColumns) {
        const TKeyCondition &r = c.row(k.row);
        if (!r.on) continue;
        const QString col = a + QLatin1String(k.column);
        // Code is empty here as well, since a code without a key was refused above; the row really
        // means records without that master.
        if (r.id.isEmpty()) {
            clauses << col + (r.mode == KeyMode::IsNot ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL"));
        } else {
            const QString p = param(QLatin1String(k.column), r.id);
            // IS DISTINCT FROM is true for a NULL column, where a plain <> would yield NULL and
            // drop the record.
            clauses << col + (r.mode == KeyMode::IsNot ? QStringLiteral(" IS DISTINCT FROM ") : QStringLiteral(" = ")) + p;
        }
    }

    if (c.remark.on) {
        const QString col = a + QStringLiteral("BIKOU");
        const QString t = c.remark.text;
        // An empty text asks about the absence of a remark, with NULL and '' treated alike; "を含む"
        // then means the same as "である". The text is not trimmed, so a single blank counts as text.
        if (t.isEmpty()) {
            if (c.remark.mode == RemarkMode::IsNot)
                clauses << QStringLiteral("(") + col + QStringLiteral(" IS NOT NULL AND ") + col + QStringLiteral(" <> '')");
            else
                clauses << QStringLiteral("(") + col + QStringLiteral(" IS NULL OR ") + col + QStringLiteral(" = '')");
        } else if (!TableColumns::fits(QStringLiteral("T_URIAGE"), QStringLiteral("BIKOU"), t)) {
            // A text longer than the column is in no remark and is no remark:
            // every record differs from it, none holds it. It is not bound:
            // compared with the column the engine refuses it.
            clauses << (c.remark.mode == RemarkMode::IsNot ? QStringLiteral("1 = 1") : QStringLiteral("1 = 0"));
        } else {
            switch (c.remark.mode) {
            case RemarkMode::Contains:
                // Called only to record the value; the placeholder comes from patternParam, so
                // both must use the same name.
                param(QStringLiteral("BIKOU"), LikeContainsPattern(t));
                clauses << col + QStringLiteral(" LIKE ") + TDM_db_list::patternParam(QStringLiteral("BIKOU"))
                               + QStringLiteral(" ESCAPE '\\'");
                break;
            case RemarkMode::Is: clauses << col + QStringLiteral(" = ") + param(QStringLiteral("BIKOU"), t); break;
            case RemarkMode::IsNot:
                // The parentheses matter because clauses are joined with AND: without them the OR
                // would let in records outside the period and the other rows.
                clauses << QStringLiteral("(") + col + QStringLiteral(" IS NULL OR ") + col + QStringLiteral(" <> ")
                               + param(QStringLiteral("BIKOU"), t) + QStringLiteral(")");
                break;
            }
        }
    }
    out.text = clauses.join(QStringLiteral(" AND "));
    return out;
}

void KeyCodeAndName(CondRow row, const QString &id, QString *code, QString *name)
{
    // Cleared first, so that each early return below, and a row with no entry in the table, leaves
    // both empty. Neither pointer may be null.
    code->clear();
    name->clear();
    if (id.isEmpty() || !DM_db_lookup) return;
    for (const KeyColumn &k : kKeyColumns) {
        if (k.row != row) continue;
        try {
            Dataset *copy = DM_db_lookup->copyOf(QLatin1String(k.table));
            if (!copy || !copy->isOpen()) return;
            *code = copy->lookup(QLatin1String(k.column), id, QLatin1String(k.cdField)).toString();
            *name = copy->lookup(QLatin1String(k.column), id, QLatin1String(k.nameField)).toString();
        } catch (const DbError &) {
            // The code may already be filled when the name's lookup throws; clearing both avoids a
            // half-filled pair.
            code->clear();
            name->clear();
        }
        return;
    }
}

// Starts from a copy of the source's conditions, so rows without a key, the remark and the value
// kind carry over. If a row is given twice, the later key wins.
TConditions DrillConditions(const TDrillContext &ctx)
{
    TConditions c = ctx.conditions;
    for (const auto &k : ctx.keys) {
        // row() would return the store condition for these two, and the key would overwrite it.
        if (k.first == CondRow::Period || k.first == CondRow::Bikou) continue;
        TKeyCondition &r = c.row(k.first);
        // The key decides, never the code: a master deleted since has no code,
        // and its records must not turn into "records without a store". The
        // code and name are the key's, for the dialog and the condition line.
        r.on = true;
        r.id = k.second;
        // Also wipes the code copied from the source. With an empty key, a leftover code would
        // make the row unresolved and BuildConditionSql would refuse it.
        KeyCodeAndName(k.first, r.id, &r.code, &r.name);
        // Replaces the source's mode: from "でない" store A, a cell of store B must list B's records
        // alone.
        r.mode = KeyMode::Is;
    }
    // Unless both dates are valid, the source's period stays as it was, even when switched off.
    if (ctx.start.isValid() && ctx.end.isValid()) {
        c.periodOn = true;
        c.preset = PeriodPreset::Custom;
        c.start = ctx.start;
        c.end = ctx.end;
    }
    return c;
}
