#pragma once
// Creating a database file and running a schema script on it. The program
// itself never creates databases; the set-up tool and the tests do.
#include <QString>
#include <QStringList>

#include "data/Connection.h"

namespace DatabaseFile {

// Creates an empty database (UTF8, dialect 3) at a path of this machine,
// through the embedded engine. Throws DbError.
void create(const QString &path);

// Creates an empty database (UTF8, dialect 3) given as the client library
// names it (a path on this machine, or "host:path" on a server, where the
// server makes it). Throws DbError.
void createAt(const QString &database);

// Drops a database given as the client library names it (a path on this
// machine, or "host:path"); the program drops only the half-made database of
// a failed restore. Throws DbError.
void drop(const QString &database);

// A database text (as a connection takes it) as the client library and the
// server's tools name the database: the file path of a database on this
// machine, "host:path" or "host/port:path" over TCP, a named-pipe text as it
// is.
QString argument(const QString &databaseText);

// Removes the database of a text (as a connection takes it) that a restore
// made or left: on this machine its file, through a server by dropping it.
// One that is not there is gone already. Throws DbError, with the engine's
// text or why the file could not be removed, when it stays (another
// attachment on it, among others).
void dropIfThere(const QString &databaseText);

// Removes a file that the engine cannot read as a database (one of zero
// length, left where the engine was cut off while it made it), as long as
// nothing is making it at this moment: through a server by making an empty
// database over it, which the server refuses while any attachment has that
// file, and dropping that again; on this machine by removing it while
// holding the lock that an engine takes on a database file from its first
// moment. Throws InUse when something has it, DbError when it stays for
// another cause.
void removeUnreadable(const QString &databaseText);

// Whether an engine's text says that the database file is not there.
bool MissingFile(const QString &engineText);

// Makes every write to the database reach the disk before the engine goes
// on (forced writes), so that what a committed statement wrote outlasts a
// power cut. Named as drop names it; nobody else may be attached. Throws
// DbError.
void forceWrites(const QString &database);

// A call on a server that got no answer within its bound and was given up:
// what it asked of the server may have been done all the same (the request
// reached it and the answer did not come back), or not at all. Whoever
// needs to know looks at the database afterwards (stateOf).
class Unanswered : public DbError {
public:
    explicit Unanswered(const QString &text) : DbError(text) {}
};

// How far a database is shut down: Single lets one attachment of the
// administrator in (to look at it), Full none at all (while it is replaced).
enum class Shutdown { Single, Full };

// A database that could not be shut down because something else has it.
class InUse : public DbError {
public:
    InUse(const QString &text, bool openedElsewhere) : DbError(text), m_openedElsewhere(openedElsewhere) {}
    // Another process has the file open with an engine of its own (the
    // embedded engine keeps a file to its own process), so no engine can
    // tell who it is; otherwise attachments were on the database.
    bool openedElsewhere() const { return m_openedElsewhere; }

private:
    bool m_openedElsewhere;
};

// Shuts the database (named as drop names it) down to mode at once: refused
// with InUse while any attachment is on it (or, when it is shut down for
// one already, while that one is taken), the database then staying as it
// was. A database in that mode already stays so. Throws Unanswered when the
// server did not answer in time (it may be shut down all the same), DbError
// for any other failure.
void shutDown(const QString &database, Shutdown mode);

// Whom a database that was shut down lets in again.
enum class LetIn {
    Everyone,           // fully online
    OneAdministrator    // still shut down, for one attachment of the administrator (to look at it)
};

// Brings a database that was shut down back so far that it lets who in.
// One that is so already stays so. Throws DbError.
void bringOnline(const QString &database, LetIn who);

// How far a database is shut down, as its header page says.
enum class State {
    Online,
    Multi,      // shut down for the administrator's attachments
    Single,     // shut down for one attachment of the administrator
    Full,       // shut down for nobody at all
    Unknown     // the header could not be read
};
// Reads the header page of the database (its text as a connection takes
// it) through the engine's services, which answer whatever state the
// database is in; failure gets the engine's text when it is Unknown.
State stateOf(const QString &databaseText, QString *failure = nullptr);

// How far a database is shut down, in the user's words ("誰も接続できない
// 状態（full shutdown）"); empty when it is not (or that is not known).
QString describe(State state);

// Whether an engine's text says that another process has the database file
// open with an engine of its own.
bool OpenedElsewhere(const QString &engineText);

// Splits a script into statements: honours "SET TERM x ;", drops comments,
// COMMIT and SET NAMES/SQL DIALECT lines.
QStringList splitScript(const QString &script);

// Runs each statement of the script file in order; throws DbError naming
// the statement that failed.
void runScript(Connection &c, const QString &scriptPath);

// Creates the file and applies the schema script.
void createWithSchema(const QString &path, const QString &schemaPath);

} // namespace DatabaseFile
