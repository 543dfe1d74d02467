#pragma once
// The columns of the database tables as dataset fields: one definition of
// every column's type and byte width, shared by the edit buffers, the list
// and picker datasets and the lookup copies.
#include <QString>
#include <QStringList>

#include "data/Field.h"

class Dataset;

namespace TableColumns {

// The names of every table the program reads, in one order.
QStringList tableNames();

// The column names of a table in the table's order ("T_CLASS").
QStringList columns(const QString &table);

// Adds one column of a table as a data field: type and size as the table
// has them, identifiers and codes required and centred, the key column
// marked as key. Throws DatasetError for an unknown table or column.
Field &add(Dataset &ds, const QString &table, const QString &column);

// Adds every column of the table, in the table's order.
void addAll(Dataset &ds, const QString &table);

// True for the key and code columns ("CLASS_ID", "CLASS_CD").
bool isIdOrCode(const QString &column);

// The width of a text column in code page 932 bytes, as the table declares
// it (0 for a column that is no text). Throws DatasetError for an unknown
// table or column.
int size(const QString &table, const QString &column);

// Whether a text fits into a text column: a longer text cannot be bound
// against the column (the engine refuses it) and equals no value stored there.
bool fits(const QString &table, const QString &column, const QString &text);

} // namespace TableColumns
