#pragma once
// The steps a restore and the putting right of a restore cut off share: each
// works on the database through the engine, the server or the backup tool,
// and answers with the cause of a failure in the engine's or the tool's
// words (empty when it went well).
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "data/Connection.h"

class QDialog;
class QTemporaryDir;
class SchemaLack;

namespace RestoreSteps {

// What an exception says.
QString errorText(const std::exception &e);

// Opens a connection of its own (named name) to the database for work and
// lets it go again. Returns the error text, empty when all went well.
QString onOwnConnection(const QString &name, const QString &databaseText, const std::function<void(Connection &)> &work);

// What more a restore asks of the database it made, on a connection of its own.
using Proof = std::function<void(Connection &)>;

// The database opens, answers and is online (it keeps nobody out), and
// stands the proof: the restore is complete.
QString openFailure(const QString &databaseText, const Proof &proof = {});

// The proof of a restored copy: brought up to date as the program's own
// database would be, it holds all the program reads. What it lacks goes
// into lack; a failed update is a failure of the restore.
Proof ownDataProof(SchemaLack &lack);

// Restores file into the database target (replacing whatever is there) and
// proves that the result opens and answers.
QString restoreInto(const QString &gbak, const QString &replaceSwitch, const QString &file, const QString &target,
                    const Proof &proof = {});

// TGbak::BackupInto with a tool that cannot be started as one more cause.
QString backupInto(const QString &gbak, const QString &database, const QString &file);

// When the database was made, as it says on a connection of its own;
// invalid when it cannot be opened.
QVariant createdOf(const QString &databaseText);
// The same as the journal writes it.
QString createdText(const QVariant &created);

// Puts the file from in the place of to in one step (an older to is
// replaced); why not, as every file the program writes tells it.
QString replaceFile(const QString &from, const QString &to);

// Puts a proven copy on this machine in the place of the database (a file
// of this machine, shut down) by one rename; the copy keeps the old file's
// permissions.
QString renameIntoPlace(const QString &copyText, const QString &databaseText);

// Shuts the database down for nobody at all where it can be, so that
// nobody works on what is left there; a database that refuses stays as it
// is (what is left there may refuse it).
void keepShutDown(const QString &databaseText);

// Removes a restored copy that is not needed any more (none there: nothing
// happens); one that cannot be removed stays, and the next restore of that
// name replaces it.
void dropCopy(const QString &copyText);

// Whether the program still holds the journal, asked before a step that
// changes the database after a long one.
using StillHeld = std::function<bool()>;

// Told (true) once a step begins to wait for another program to let go of
// the database, and (false) when that wait is over, so that the clerk sees
// what the program waits for.
using OthersWait = std::function<void(bool)>;

// Puts the database back from the copy taken before the replacement: as
// long as that copy is there as it was written, each attempt first waits
// (for at most a minute, told through othersWait) until nothing else holds
// the database, and a failed attempt is tried again. Each attempt is made
// only while held() says that the journal is still this program's; where
// it is not, nothing more is done and *lostHold is set.
QString putBack(const QString &gbak, const QString &replaceSwitch, const QString &copy, qint64 copySize,
                const QString &databaseText, const StillHeld &held, bool *lostHold, const OthersWait &othersWait = {});

// Whether the database made at created is still in place after a
// replacement that failed, untouched: shut down for nobody, it is let in for
// one attachment of the administrator to be looked at (a database the tool
// left half-made is so already), and when it is the old one it comes back
// online.
bool stillInPlace(const QString &databaseText, const QVariant &created);

// Whether the database is whole now: it opens, online, and holds all the
// program reads (looked at on a connection of its own, nothing written).
bool wholeNow(const QString &databaseText);

// After a step that replaced the database stopped (or went on) while the
// journal stopped being this program's: the database, not whole, may be
// half made. It is shut down for nobody again where that can be done, so
// that nobody works in it, and this program does not open it; whoever
// takes the journal next (a start on any computer) puts it right. What it
// is now, in the user's words.
QString shutHalfMade(const QString &databaseText);

// Who has the database that refused to be shut down, as far as the engine
// tells: the attachments in the words of AttachedText, or the engine's
// refusal as it is.
QString whoIsAttached(const QString &databaseText, const QString &refusal, bool openedElsewhere);

// Another program holds the database file with an engine of its own: who
// it is, no engine can tell.
QString openedElsewhereText(const QString &engineText);

// The name, in the system's temporary folder, that the folders of this run
// of the program for its scratch files begin with: this computer's boot,
// the process number and when the process began, so that no later process
// takes it for its own.
QString scratchPrefix();
// A folder of this run's own in the system's temporary folder, for the
// scratch files of putting a restore right; removed with its files when it
// goes (a run killed meanwhile leaves it to RemoveDeadScratch).
std::unique_ptr<QTemporaryDir> scratchFolder();
// Removes the scratch folders that runs of the program which do not run any
// more left in the system's temporary folder; those of a live run stay.
void removeDeadScratch();

// The restored copies beside the database that restores made or left
// (as the server's tools name them), as far as they can be seen: on this
// machine the files there; through a server those of the first numbers a
// restore of one journal gives (TGbak::RestoreSibling) that the server
// finds, one it cannot say is missing counted as there. known: false when
// the server could not be asked (nothing found then).
QStringList restoredCopies(const QString &databaseText, bool *known = nullptr);

} // namespace RestoreSteps
