/*
 * Builds the checking and numbering queries on a master table from the names in a TMasterDef.
 * Table and column names cannot be bound as parameters, so they pass IsPlainName before being
 * joined into SQL, while codes, names and identifiers travel as binds. The functions keep no state
 * between calls, and a DbError from a rejected name or a failing statement passes to the caller.
 * MaxNumericCode yields the number that NextCode turns into the next code text.
 */
#include "masters/MasterRules.h"

#include "data/Connection.h"

#include <QRegularExpression>

namespace MasterRules {

// The first character must be a letter or underscore, so an empty name or one starting with a
// digit fails; a dot is accepted later on, which lets a qualified name through.
bool IsPlainName(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$.]*$"));
    return re.match(s).hasMatch();
}

namespace {
void require(const TMasterDef &d, const QString &column)
{
    if (!IsPlainName(d.Table) || !IsPlainName(column)) throw DbError(QStringLiteral("invalid name: %1.%2").arg(d.Table, column));
}
// The code the editor opened with: an empty one leaves nothing out.
QVariant textOrNull(const QString &s) { return s.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(s); }
QVariant orgValue(const QString &orgCd) { return textOrNull(orgCd); }
}

namespace {
// " AND ID IS DISTINCT FROM ?" with its bind, when a record is left out.
QString otherThan(const TMasterDef &d, const QString &exceptId, QVariantList &binds)
{
    if (exceptId.isEmpty()) return {};
    require(d, d.IdField);
    // Placeholders are positional: this bind must come last because the condition is appended at
    // the end of the statement.
    binds << exceptId;
    return QStringLiteral(" AND %1 IS DISTINCT FROM ?").arg(d.IdField);
}
}

int CountCode(Connection &c, const TMasterDef &d, const QString &code, const QString &orgCd, const QString &exceptId)
{
    require(d, d.CodeField);
    QVariantList binds{code, orgValue(orgCd)};
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND %2 IS DISTINCT FROM ?").arg(d.Table, d.CodeField)
                        + otherThan(d, exceptId, binds);
    return c.scalar(sql, binds).toInt();
}

int CountName(Connection &c, const TMasterDef &d, const QString &name, const QString &orgCd, const QString &exceptId)
{
    require(d, d.NameField);
    require(d, d.CodeField);
    QVariantList binds{name, orgValue(orgCd)};
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND %3 IS DISTINCT FROM ?")
                            .arg(d.Table, d.NameField, d.CodeField)
                        + otherThan(d, exceptId, binds);
    return c.scalar(sql, binds).toInt();
}

std::optional<qint64> MaxNumericCode(Connection &c, const TMasterDef &d, const QString &currentId)
{
    require(d, d.CodeField);
    require(d, d.IdField);
    // A code that is not only digits is the user's case (the warning); any
    // error of the statements themselves reaches the caller as it is.
    const QString other = QStringLiteral("%1 IS DISTINCT FROM ?").arg(d.IdField);
    const QVariantList binds{textOrNull(currentId)};
    const QString nonDigits = QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE %2 AND TRIM(%3) NOT SIMILAR TO '[0-9]+'")
                                  .arg(d.Table, other, d.CodeField);
    // This check must precede the CAST below, which would raise a database error on a code such as
    // "A01". An empty code counts as non-digit too; a NULL code does not.
    if (c.scalar(nonDigits, binds).isValid()) return std::nullopt;
    const QVariant v =
        c.scalar(QStringLiteral("SELECT MAX(CAST(%1 AS BIGINT)) FROM %2 WHERE %3").arg(d.CodeField, d.Table, other), binds);
    // MAX over no rows still returns one row holding NULL, hence 0, and NextCode then starts at 1.
    if (!v.isValid() || v.isNull()) return 0;
    return v.toLongLong();
}

int MaxCodeWidth(Connection &c, const TMasterDef &d, const QString &currentId)
{
    require(d, d.CodeField);
    require(d, d.IdField);
    // The comparison is textual: with codes "10" and "9" the maximum is "9", so the result is 1.
    const QString sql = QStringLiteral("SELECT MAX(%1) FROM %2 WHERE %3 IS DISTINCT FROM ?").arg(d.CodeField, d.Table, d.IdField);
    const QVariant v = c.scalar(sql, {textOrNull(currentId)});
    return (v.isValid() && !v.isNull()) ? int(v.toString().length()) : 0;
}

QString NextCode(qint64 max, int width)
{
    // Padding never shortens: 41 at width 4 gives "0042", but 999 at width 3 gives "1000".
    return QString::number(max + 1).rightJustified(width, QLatin1Char('0'));
}

QString Trimmed(const QString &s)
{
    // Control characters and the plain blank, as the fields' own trimming does.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20) ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20) --e;
    // For text made only of blanks, b has reached e and the result is empty. A full-width space
    // (U+3000) lies above 0x20 and stays.
    return s.mid(b, e - b);
}

} // namespace MasterRules

namespace MasterRules {
bool HasChildren(Connection &c, const QString &childTable, const QString &childColumn, const QString &id)
{
    if (!IsPlainName(childTable) || !IsPlainName(childColumn)) throw DbError(QStringLiteral("invalid name: %1").arg(childTable));
    // One matching row is enough, so validity of the scalar, not its value, is the answer.
    return c.scalar(QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE %2 = ?").arg(childTable, childColumn), {id}).isValid();
}
}

MasterRules::WordHints MasterRules::HintsFor(const QString &word)
{
    return {word + QStringLiteral("を新規登録します。"), QStringLiteral("選択している") + word + QStringLiteral("を編集します。"),
            QStringLiteral("選択している") + word + QStringLiteral("を削除します。")};
}
