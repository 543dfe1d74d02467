#pragma once
// Writes the pending changes of a Dataset to one table, the way the edit
// buffers are saved: INSERT of the data fields; DELETE and UPDATE (of the
// changed columns only) WHERE every original column IS NOT DISTINCT FROM
// the value read, all with bound parameters. A statement that hits a row
// count other than one (the row was changed or deleted by another user)
// or fails in the database counts as an error.
//
// The resolver starts and ends no transaction: the caller's Transaction
// decides (without one every statement commits on its own). With no error
// the change log is merged (unless told otherwise); with errors the dataset
// keeps every pending change, so the caller can roll back and try again.
// A lost connection is not an error of a row: its DbError goes to the
// caller as it is (nothing more can be written on that connection).
#include <QString>
#include <QStringList>
#include <vector>

class Dataset;
struct PendingChange;
class Connection;

struct ResolveResult {
    int errors = 0;
    QStringList messages;   // one per error, in order
    int applied = 0;        // changes written successfully
    bool ok() const { return errors == 0; }
};

class Resolver {
public:
    enum class WhereMode {
        AllColumns,   // every updatable field with inWhere() set (the default)
        KeyOnly,      // the key fields only
    };
    struct Options {
        int maxErrors = 0;            // stop once errors exceed this; -1: go through all
        bool mergeOnSuccess = true;   // mergeChangeLog() when no error occurred
        WhereMode where = WhereMode::AllColumns;
    };

    // tableName, keyFields and updateFields are program-defined names
    // (letters, digits, "_", "$"); anything else is refused with DbError.
    // updateFields empty: every Data field with inUpdate() set.
    static ResolveResult apply(Dataset &ds, Connection &c, const QString &tableName,
                               const QStringList &keyFields, const QStringList &updateFields = {});
    static ResolveResult apply(Dataset &ds, Connection &c, const QString &tableName,
                               const QStringList &keyFields, const QStringList &updateFields, const Options &options);

    // Whether the table already holds every pending change as the dataset
    // would write it: an inserted or changed row with each value it writes
    // (the key's row, compared by the engine as the UPDATE compares), a
    // deleted row gone. A save repeated after its connection was lost asks
    // it, and so does the check whether its commit went in. False when
    // nothing is pending, or a changed row changes no value. Throws DbError.
    static bool stored(const Dataset &ds, Connection &c, const QString &tableName, const QStringList &keyFields);
    // The same for changes the dataset held at an earlier moment (its
    // pendingChanges() then): whether a save of them went in.
    static bool stored(const std::vector<PendingChange> &changes, const Dataset &ds, Connection &c,
                       const QString &tableName, const QStringList &keyFields);

    // Text of the error for a row that another user changed or deleted.
    static QString conflictText();
};
