#pragma once
// The conditions of a search or a report, as one value, and the one builder
// that turns them into SQL. Nothing else in the program builds condition SQL:
// the revenue list, the revenue deletion and every report use BuildConditionSql,
// so a drill-down lists exactly the records its cell counts.
//
// TConditions holds what a condition dialog shows: the period (with the
// preset chosen in its combo), one row per master (store, major category,
// minor category, product) with "である" / "でない", the remark with
// "を含む" / "である" / "でない", and the value kind (amounts or quantities).
// A dialog edits it and, on its commit, keeps a snapshot; runs, refreshes and
// drill-downs read that snapshot, never the dialog's widgets.
//
// A master row carries both the code as typed and the master's key (`id`):
// - id set: the records of that master (a drill-down may set the key of a
//   master whose code was deleted meanwhile; code then stays empty);
// - id and code empty: the records without that master (NULL key);
// - code set but id empty: the code matches no master. Such a row is
//   refused (unresolvedRow(), and BuildConditionSql fails) instead of
//   silently meaning "records without a store".
//
// BuildConditionSql(conditions, "U") gives the clauses over a table alias:
//   period      U.URIAGE_DATE >= :S_DATE AND U.URIAGE_DATE < :E_DATE  (end + 1 day)
//   key, is     U.X_ID = :X_ID                  key empty: U.X_ID IS NULL
//   key, is not U.X_ID IS DISTINCT FROM :X_ID   key empty: U.X_ID IS NOT NULL
//               (records without that master are kept)
//   remark      を含む: U.BIKOU LIKE CAST(:BIKOU AS VARCHAR(1000)) ESCAPE '\'
//                      with %, _ and \ escaped
//               である: U.BIKOU = :BIKOU
//               でない: (U.BIKOU IS NULL OR U.BIKOU <> :BIKOU)
//               text longer than the column: である / を含む 1 = 0, でない 1 = 1
//               empty text, でない: U.BIKOU IS NOT NULL AND U.BIKOU <> ''
//               empty text, otherwise: (U.BIKOU IS NULL OR U.BIKOU = '')
// Every value is a bound parameter; only the column names are program text.
#include <QDate>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>

class Dataset;

// The row numbers of the condition dialogs (the Tag of each row's check box).
enum class CondRow { Period = 1, Tenpo = 2, Class = 3, Group = 4, Syohin = 5, Bikou = 6 };

enum class KeyMode { Is, IsNot };                   // "である", "でない"
enum class RemarkMode { Contains, Is, IsNot };      // "を含む", "である", "でない"
enum class ValueKind { Amount, Quantity };          // "売上", "数量"

struct TKeyCondition {
    bool on = false;
    QString code;   // as typed (empty: none)
    QString id;     // the master's key (empty: records without that master, unless code is set)
    QString name;   // the master's name, for the condition line
    KeyMode mode = KeyMode::Is;

    // A checked row whose code matches no master.
    bool unresolved() const { return on && !code.isEmpty() && id.isEmpty(); }
    static QString ModeText(KeyMode m) { return m == KeyMode::IsNot ? QStringLiteral("でない") : QStringLiteral("である"); }
};

struct TRemarkCondition {
    bool on = false;
    QString text;
    RemarkMode mode = RemarkMode::Contains;
    static QString ModeText(RemarkMode m);
};

// The period presets of the dialogs' CB1, in their order.
enum class PeriodPreset { Custom, Today, Yesterday, Past7, Past14, Past30, ThisMonth, LastMonth, ThisTerm, LastTerm };

struct TConditions {
    bool periodOn = true;                        // the revenue list can switch the period off
    PeriodPreset preset = PeriodPreset::ThisMonth;
    QDate start, end;                            // both inclusive
    TKeyCondition tenpo, klass, group, syohin;
    TRemarkCondition remark;
    ValueKind value = ValueKind::Amount;

    TKeyCondition &row(CondRow r);
    const TKeyCondition &row(CondRow r) const;
    // The first checked master row whose code matches nothing (R4).
    std::optional<CondRow> unresolvedRow() const;
    // The day of a one-day period ("yyyy/mm/dd"), else empty.
    QString singleDay() const;

    // The condition line of the revenue list and the reports: for each row
    // that is on, "日付： s～e　　", word + "： " + name + " 「である」　　", ...
    QString conditionLine(const QString &tenpoWord, const QString &syohinWord) const;
};

// The items of CB1 and of the key and remark mode combos, in order.
const QStringList &PeriodPresetTexts();
const QStringList &KeyModeTexts();
const QStringList &RemarkModeTexts();

// The dates of a preset for today, the closing day ("1".."31" or "末日";
// anything else counts as "末日") and the month that ends the fiscal year
// (1-12; 0 or out of range counts as 12). False for "指定" (dates unchanged).
bool PresetPeriod(PeriodPreset p, const QDate &today, const QString &closingDay, int fiscalEndMonth, QDate *start,
                  QDate *end);
// The closing-day month of the date's calendar month (the dialogs' first period).
void ClosingMonthOf(const QDate &base, const QString &closingDay, QDate *start, QDate *end);

// The builder's result: the clauses joined with " AND " (empty when no
// condition applies), with named parameters, each used exactly once and in
// the order of `params`.
struct TConditionSql {
    bool ok = true;                        // false: a row's code matches nothing (refusedRow)
    CondRow refusedRow = CondRow::Period;
    QString text;                          // "U.URIAGE_DATE >= :S_DATE AND ..."
    QList<QPair<QString, QVariant>> params;

    bool isEmpty() const { return text.isEmpty(); }
    // " AND " + text, or empty.
    QString andText() const { return text.isEmpty() ? QString() : QStringLiteral(" AND ") + text; }
    // The same text with "?" in place of each parameter, and the values in order
    // (for statements run through Connection::exec or the data module's deletes).
    QString positional() const;
    QVariantList binds() const;
    // Sets the parameters on a dataset whose command text holds `text`.
    void applyTo(Dataset &ds) const;
};

// alias: the revenue table's alias in the statement ("U"); empty: no alias.
TConditionSql BuildConditionSql(const TConditions &c, const QString &alias = QStringLiteral("U"));

// "LIKE" pattern for "contains text" with "\" as the escape character.
QString LikeContainsPattern(const QString &text);

// The code and name of a master's key in the lookup copies (both empty when
// the copy holds no such key).
void KeyCodeAndName(CondRow row, const QString &id, QString *code, QString *name);

// What a drill-down hands to its target: the source's committed conditions,
// the keys the selected cell stands for (its row's master and, in a table
// whose columns are masters, the column's) and the selected column's period.
// The target runs exactly DrillConditions(context), so its records are the
// ones the cell counts; each pinned row takes the code and name of its key
// from the lookup copies, so the target's condition line names it.
struct TDrillContext {
    QString source;              // the source window's kind ("SYUKEI_TENPO_D")
    TConditions conditions;      // the source's committed conditions
    // Each key pins its master row to "である" that key; an empty key means
    // the records without that master. None for the totals row.
    QList<QPair<CondRow, QString>> keys;
    QDate start, end;            // the selected day or month; invalid: the conditions' period
};
TConditions DrillConditions(const TDrillContext &context);
