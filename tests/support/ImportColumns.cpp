/*
 * Builds one ImportColumn per file title, in file order, and fills the mapped ones from the
 * T_COLUMN row of that kind and field name.
 */
#include "ImportColumns.h"

#include <QVariant>

QList<ImportColumn> MapImportColumns(Connection &c, const QString &kind, const QStringList &titles,
                                     const QStringList &colNames)
{
    const QStringList &names = colNames.isEmpty() ? titles : colNames;
    QList<ImportColumn> m;
    for (int i = 0; i < titles.size(); ++i) {
        ImportColumn col;
        col.tmpId = i;
        col.csvStr = titles[i];
        // value() gives "" past the end, so a shorter colNames leaves the remaining titles
        // unmapped: three titles with one name map only the first.
        const QString name = names.value(i);
        if (!name.isEmpty()) {
            Query q = c.exec("SELECT COL_ID, COL_CAPTION, COL_KUBUN, CSV_IMPORT_LENGTH FROM T_COLUMN "
                                 "WHERE TABLE_NAME = ? AND COL_NAME = ?",
                                 {kind, name});
            // A name the catalogue lacks ends the whole test program.
            if (!q.next()) qFatal("no catalogue row");
            col.colId = q.value(0);
            col.colName = name;
            col.colCaption = q.value(1).toString();
            col.colKubun = q.value(2).toString();
            col.importLength = q.value(3).toInt();
        }
        m << col;
    }
    return m;
}
