/*
 * Reads the catalogue of the connected database once, compares it in memory with the names
 * TableColumns expects, and turns what is lacking into lines for the user.
 */
#include "data/SchemaCheck.h"

#include "data/Connection.h"
#include "data/TableColumns.h"

#include <QHash>
#include <QSet>

QString SchemaLack::text() const
{
    const QString comma = QStringLiteral("、");
    QStringList lines;
    if (!tables.isEmpty()) lines << QStringLiteral("テーブルがありません：") + tables.join(comma);
    if (!columns.isEmpty()) lines << QStringLiteral("列がありません：") + columns.join(comma);
    if (companyRow) lines << QStringLiteral("自社情報の行がありません（T_KAISYA）。");
    return lines.join(QStringLiteral("\r\n"));
}

SchemaLack SchemaLack::of(Connection &c)
{
    // The columns of the database's own tables, system tables left out.
    QHash<QString, QSet<QString>> present;
    // The catalogue pads names with blanks, so without TRIM no lookup below would match; a null
    // system flag counts as 0, an own table.
    Query q = c.exec(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME), TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                        "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    while (q.next()) {
        present[q.value(0).toString()].insert(q.value(1).toString());
    }

    SchemaLack lack;
    for (const QString &table : TableColumns::tableNames()) {
        const auto it = present.constFind(table);
        if (it == present.constEnd()) {
            // A missing table is named once, without its columns.
            lack.tables << table;
            continue;
        }
        for (const QString &column : TableColumns::columns(table))
            if (!it->contains(column)) lack.columns << table + QLatin1Char('.') + column;
    }
    // Counting rows in a missing table would throw, and that table is already listed in tables, so
    // companyRow stays false then.
    if (present.contains(QStringLiteral("T_KAISYA")))
        lack.companyRow = c.scalar(QStringLiteral("SELECT COUNT(*) FROM T_KAISYA")).toInt() == 0;
    return lack;
}
