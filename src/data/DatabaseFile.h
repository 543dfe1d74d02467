#pragma once
// Creating a database file and running a schema script on it. The program
// itself never creates databases; the set-up tool and the tests do.
#include <QString>
#include <QStringList>

class Connection;

namespace DatabaseFile {

// Creates an empty database (UTF8, dialect 3) at a path of this machine,
// through the embedded engine. Throws DbError.
void create(const QString &path);

// Drops a database given as the client library names it (a path on this
// machine, or "host:path"); the program drops only the half-made database of
// a failed restore. Throws DbError.
void drop(const QString &database);

// Splits a script into statements: honours "SET TERM x ;", drops comments,
// COMMIT and SET NAMES/SQL DIALECT lines.
QStringList splitScript(const QString &script);

// Runs each statement of the script file in order; throws DbError naming
// the statement that failed.
void runScript(Connection &c, const QString &scriptPath);

// Creates the file and applies the schema script.
void createWithSchema(const QString &path, const QString &schemaPath);

} // namespace DatabaseFile
