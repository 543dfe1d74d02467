#pragma once
// Whether a database is this program's: it holds every table and column the
// program reads (the tables of TableColumns, column by column) and the
// company row. Tables and columns beyond those, as a later version may add,
// do not count against it. Asked of a restored copy before it takes the
// database's place, of the database at start-up, and by the service check.
#include <QString>
#include <QStringList>

class Connection;

struct SchemaLack {
    QStringList tables;        // tables that are not there at all
    QStringList columns;       // "T_URIAGE.BIKOU": missing from a table that is there
    bool companyRow = false;   // T_KAISYA is there but holds no row

    bool isEmpty() const { return tables.isEmpty() && columns.isEmpty() && !companyRow; }
    // For the user: one line for each kind of lack.
    QString text() const;

    // What the database on c lacks; empty when it is the program's. Throws
    // DbError when the database cannot be read.
    static SchemaLack of(Connection &c);
};
