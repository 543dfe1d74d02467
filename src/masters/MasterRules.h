#pragma once
// The checks and numbering rules that every master editor, picker and list
// window shares, on one table described by a TMasterDef. No widgets here;
// every value the user typed is bound as a parameter, so quotes, "%" and
// "_" in codes and names are ordinary characters.
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

class Connection;

// The names of one master table. Only program-defined names go here; they
// are joined into statement text and are checked as plain identifiers.
struct TMasterDef {
    QString Table;       // "T_CLASS"
    QString IdField;     // "CLASS_ID"
    QString CodeField;   // "CLASS_CD" (empty: the table has no code the user types)
    QString NameField;   // "CLASS_NAME"
    QString Word;        // "大分類": the master's word in messages and hints
};

namespace MasterRules {

// Rows whose code equals `code`, leaving out the rows whose code is `orgCd`
// (the code the edited record had when the editor opened; empty for a new one)
// and the record `exceptId` (the edited one, a new one under the identifier
// drawn for it: stored already when its save's answer was lost).
int CountCode(Connection &c, const TMasterDef &d, const QString &code, const QString &orgCd, const QString &exceptId = {});
// Rows whose name equals `name`, leaving out the rows whose code is `orgCd`
// and the record `exceptId`.
int CountName(Connection &c, const TMasterDef &d, const QString &name, const QString &orgCd, const QString &exceptId = {});

// Highest code of the other rows (all but `currentId`) read as a whole
// number: 0 when there is none; nullopt when some code is not only digits.
// Throws DbError when the database fails.
std::optional<qint64> MaxNumericCode(Connection &c, const TMasterDef &d, const QString &currentId);
// Length of the largest code of the other rows in text order (0 when none).
int MaxCodeWidth(Connection &c, const TMasterDef &d, const QString &currentId);
// max + 1 with at least `width` digits, zero-padded on the left.
QString NextCode(qint64 max, int width);

// The text as the code and name fields store it: blanks at both ends removed.
QString Trimmed(const QString &s);

// True for a program-defined name (letters, digits, "_", "$", ".").
bool IsPlainName(const QString &s);

} // namespace MasterRules

namespace MasterRules {
// The hints of the new, edit and delete actions, built from the master's word
// ("店舗を新規登録します。", "選択している店舗を編集します。", ...).
struct WordHints {
    QString insert, load, del;
};
WordHints HintsFor(const QString &word);
// True when some row of childTable has childColumn = id.
bool HasChildren(Connection &c, const QString &childTable, const QString &childColumn, const QString &id);
}
