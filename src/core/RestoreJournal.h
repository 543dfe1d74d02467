#pragma once
// Word of a restore that is replacing the database, left where the start of
// every workstation finds it: a small database of its own beside the
// database ("DATA.FDB" -> "DATA.FDB.restore"), made through the same engine
// or server as the database, so that a workstation that cannot see the
// server's files still reaches it. It names the restored copy beside the
// database, the copy of the old database kept before the replacement (and
// on which computer it lies), when the old database was made, and how far
// the restore got. The restoring program stays attached to it to the end:
// while it is, the restore is running; once the restore is done it is
// dropped, and one left behind tells the next start that a restore was cut
// off.
#include <QDateTime>
#include <QString>
#include <memory>

#include "data/Connection.h"

class RestoreJournal {
public:
    struct Record {
        // "copying": the database has not been touched yet (the restored
        // copy is being made and proven, or the old database kept);
        // "replacing": the database is shut down for its replacement or
        // being replaced.
        QString stage;
        QString restored;            // the restored copy's database text
        bool restoredProven = false; // it was whole, online and this program's
        QString kept;                // the copy of the old database (a backup file)
        qint64 keptSize = 0;
        QString computer;            // where the restore ran (and kept lies)
        qint64 pid = 0;
        QDateTime started;
        QString oldCreated;          // when the old database was made (ISO text)
    };

    // The marker's database text.
    static QString MarkerText(const QString &databaseText) { return databaseText + QStringLiteral(".restore"); }

    // Begins the journal of a restore of the database: a marker left by a
    // restore cut off before goes first. Throws DbError.
    explicit RestoreJournal(const QString &databaseText);
    // Lets go of the marker (which stays, unless Finish ran).
    ~RestoreJournal();

    // Writes the record whole.
    void Write(const Record &r);
    Record &record() { return m_record; }
    // Writes the record with stage.
    void Stage(const QString &stage);
    // The restore is over (done, refused or failed with the database whole):
    // the marker goes.
    void Finish();

    enum class Found { None, Running, Left };
    // Looks for the marker of the database. Running: a restore holds it now;
    // Left: a restore was cut off (record filled). A marker that cannot be
    // read counts as none, with its cause in failure.
    static Found Look(const QString &databaseText, Record *record, QString *failure = nullptr);
    // Drops a marker left behind (none there: nothing happens).
    static void Remove(const QString &databaseText);

    // Test seam: a restore reaching the stage named by the environment
    // variable KIVUNA_RESTORE_STOP_AT makes the file named by
    // KIVUNA_RESTORE_STOP_MARK and stops there for good (the tests then kill
    // the program, as a power cut would).
    static void Reached(const QString &stage);

private:
    QString m_database;
    Record m_record;
    std::unique_ptr<Connection> m_marker;
};
