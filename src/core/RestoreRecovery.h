#pragma once
// Putting right a restore that was cut off (the program killed, the power
// gone): what the start does before it opens the database
// (TF_restore::RecoverCutRestore), and what a restore started in that state
// shares with it.
#include <QList>
#include <QString>
#include <optional>

#include "core/RestoreJournal.h"

namespace RestoreRecovery {

// The words for a journal that another program holds: which computer (or
// another program of this computer) works on it, since when.
QString RunningText(const RestoreJournal::Taken &taken);

// The stages of a restore's record while a start puts the database right
// (the restore had reached "replacing"): the old data or the restored data
// is being put in place, and is in place (the journal is dropped next).
inline const QString kToOld = QStringLiteral("to old");
inline const QString kToRestored = QStringLiteral("to restored");
inline const QString kOldInPlace = QStringLiteral("old in place");
inline const QString kRestoredInPlace = QStringLiteral("restored in place");

// Whether a restore of that stage had reached the database.
bool ReachedDatabase(const QString &stage);

// The record that decides how the database is put right: the last restore
// that reached the database; none when no restore did.
std::optional<RestoreJournal::Record> Deciding(const QList<RestoreJournal::Record> &records);

// Removes what the restores of records left beside the database: their
// restored copies.
void RemoveLeftovers(const QList<RestoreJournal::Record> &records);
// Removes the copies of the old database that the restores of records kept
// on this computer (as they were written); only once the database is whole
// and their journal gone, since they served only those restores.
void RemoveKeptCopies(const QList<RestoreJournal::Record> &records);

} // namespace RestoreRecovery
