#pragma once
// Word of a restore that is replacing the database, left where the start of
// every workstation finds it: a small database of its own beside the
// database ("DATA.FDB" -> "DATA.FDB.restore"), made through the same engine
// or server as the database, so that a workstation that cannot see the
// server's files still reaches it. Its writes are forced to the disk.
//
// It holds one record per restore: the restored copy beside the database,
// the copy of the old database kept before the replacement (and on which
// computer it lies), when the old database was made, and how far the
// restore got. A restore started while the database waits for a restore cut
// off before to be put right adds its own record below that one, which
// stays until the new restore has put a whole database in place.
//
// Whoever works on it (a restore, or a start putting right a restore cut
// off) holds it from its first look to its last file: its hold is a
// reservation of the journal taken without waiting (Connection::
// reserveAlone), which one program of all workstations has at a time, which
// ends with that program however it ends, and which names its computer,
// program and process. Once the restore is over the journal is dropped; one
// left behind, with nobody holding it, tells the next start that a restore
// was cut off.
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "data/Connection.h"

class RestoreJournal {
public:
    struct Record {
        int id = 0;                  // the restore's number in the journal (1: the first)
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

        // A note, not a restore: the clerk of a start that found a restore
        // cut off chose to leave the database shut down for now (computer,
        // pid and started: that start's), with キャンセル, with いいえ
        // (WaitingNo), or nobody answered (WaitingUnanswered: the question
        // was closed as the program was ended).
        static QString Waiting() { return QStringLiteral("waiting"); }
        static QString WaitingNo() { return QStringLiteral("waiting no"); }
        static QString WaitingUnanswered() { return QStringLiteral("waiting unanswered"); }
        static bool IsWaiting(const QString &stage)
        {
            return stage == Waiting() || stage == WaitingNo() || stage == WaitingUnanswered();
        }
        // A note, not a restore: a start is about to put in place what its
        // clerk chose (or the one data it could put back: restored, or the
        // old data), written just before the restore's record says which
        // ("to old", "to restored"), so that a start on another computer
        // can name who chose it and when.
        static QString Chose(bool restored)
        {
            return restored ? QStringLiteral("chose restored") : QStringLiteral("chose old");
        }
        bool isNote() const { return IsWaiting(stage) || stage == Chose(true) || stage == Chose(false); }
    };

    // The journal's database text.
    static QString MarkerText(const QString &databaseText) { return databaseText + QStringLiteral(".restore"); }

    enum class Found {
        None,      // no journal (or only what a restore that ended or was cut
                   // off before it wrote anything left: that went)
        Running,   // another program holds it: a restore, or its putting right, runs now
        Left,      // a restore was cut off (records read)
        Unread     // a journal is there, but its records could not be read
                   // (failure, unread): it stays as it is, and decides
                   // nothing until a later look reads it whole
    };

    // What taking hold of the journal found.
    struct Taken {
        Found found = Found::None;
        // The journal, held (Left; None when make was asked).
        std::unique_ptr<RestoreJournal> journal;
        // Left: the records of the restores cut off, oldest first.
        QList<Record> records;
        // Running: who holds it, in the user's words (its computer as the
        // server sees it, program and since when, as far as they can be
        // told); whether that is known to be another program running on this
        // computer; and whether the server sees it at this computer's
        // address and name (which another space of process numbers of this
        // computer, or another computer installed alike, may share).
        QString holder;
        bool holderHere = false;
        bool holderAtThisAddress = false;
        // Running: a program of the server's computer has the journal's
        // file open with an engine of its own (not through the server), so
        // nothing more of it can be told.
        bool holderOnServer = false;
        // Running: what the holder does, as it said when it took the hold:
        // "restore" (a restore), "start" (a start putting a restore cut off
        // right, its clerk's question included); empty where not known.
        QString holderWork;
        // Running: why who holds it cannot be told now (the server's
        // monitoring could not be read, in the engine's words); empty when
        // it was told.
        QString holderUnknown;
        // A journal that could not be read, made or removed: why, in the
        // user's words.
        QString failure;
        // Unread: the engine's (or the network's) text of why.
        QString unread;
    };
    // Takes hold of the journal of the database without waiting. A journal
    // read whole whose restores ended but which could not be dropped then
    // goes (its failure to go in failure). One that has no record (half
    // made: its tables are there, or not all of them), and a file no engine
    // can open as a journal (damaged, of zero length, or one it may not
    // open), goes only when it never began: beside a database no restore
    // has touched (online, no restored copy beside it); beside a database
    // shut down or a restored copy it is the record of a restore cut off
    // that something damaged or replaced, and stays (Unread). A journal
    // whose reading fails (the connection lost at that moment, any other
    // error of the engine) is never taken for one that goes (Unread). A
    // holder known to be gone is let go of at once: the server is told to
    // end the attachments of that program it showed before the holder's
    // process number was looked at (by their numbers), on the database and
    // on the journal. It is
    // known to be gone when it is a program of this computer (the server
    // sees both at one network address, and the holder's word of itself
    // names this installation) that ran before this computer's last start,
    // or whose process number, in this program's space of numbers, no
    // program of its start time has any more. Any other holder is waited
    // for. make: with no journal, one is made and held (its failure in
    // failure).
    static Taken Take(const QString &databaseText, bool make = false);

    // Whether this program still holds the journal: asked before each step
    // that changes the database or removes a copy (the server ends a hold
    // only by ending the holder's attachment, as a start that took the
    // holder for gone would have it do). NotHeldText tells the clerk.
    bool Held();
    static QString NotHeldText(const QString &databaseText);
    // The same where a step went on after the hold was lost: what is told
    // of the database (what it is now, as looked at) comes in what.
    static QString LostHoldText(const QString &databaseText, const QString &what);
    // The database text the journal belongs to.
    const QString &databaseText() const { return m_database; }

    // Lets go of the journal (which stays, unless Finish ran).
    ~RestoreJournal();

    // The number of a new restore's record (its record then written by Write).
    int NextId();
    // The restore's record, rewritten whole in one transaction whose commit
    // is checked. Write and Forget throw DbError (NotHeldText) when the
    // journal is not held any more, and DbError when the server refuses
    // the commit (nothing is written then).
    void Write(const Record &r);
    Record &record() { return m_record; }
    // Writes the record with stage.
    void Stage(const QString &stage);
    // The record of a restore that ended without touching the database (or
    // of a restore cut off before it did) goes; the others stay.
    void Forget(int id);
    // Every restore of the journal is over: the journal goes. Returns why it
    // could not be removed (in the user's words; empty when it went): the
    // journal then says that it is over, and the next start removes it
    // without acting on it.
    QString Finish();

    // Takes hold of the journal and lets go again: what Take found, with the
    // record of the last restore cut off in record (notes left out).
    static Found Look(const QString &databaseText, Record *record = nullptr, QString *failure = nullptr);
    // The record of the last restore among records (notes left out).
    static std::optional<Record> LastRestore(const QList<Record> &records);

    // Why a journal that is not needed any more could not be removed, could
    // not be read or made, in the user's words, the engine's text below it.
    static QString NotRemovedText(const QString &databaseText, const QString &cause);
    // afterFirstLine: what the program does about it, between the first
    // line and the cause.
    static QString NotReadText(const QString &databaseText, const QString &cause, const QString &afterFirstLine = {});
    static QString NotMadeText(const QString &databaseText, const QString &cause);

    // Shows that the program waits while a journal that is over is dropped
    // and something else still has it (tried for some seconds): called once
    // then, what it returns is let go when the drop has ended.
    static std::function<std::shared_ptr<void>()> ShowWaiting;

    // Test seam: called when a start has found every holder of the journal
    // gone, after it looked at their process numbers and before it has the
    // server end their attachments.
    static std::function<void()> GoneHolderLookedAt;

    // Test seam: a restore reaching the stage named by the environment
    // variable KIVUNA_RESTORE_STOP_AT makes the file named by
    // KIVUNA_RESTORE_STOP_MARK and stops there for good (the tests then kill
    // the program, as a power cut would).
    static void Reached(const QString &stage);

private:
    class Taking;
    // Runs work on the writer in a transaction whose commit is checked:
    // throws DbError (nothing written) when the server refuses it.
    void Written(const std::function<void(Connection &)> &work);
    RestoreJournal(const QString &databaseText, std::unique_ptr<Connection> hold, std::unique_ptr<Transaction> holding);
    QString m_database;
    Record m_record;
    std::unique_ptr<Connection> m_hold;          // holds the reservation
    std::unique_ptr<Transaction> m_holding;
    std::unique_ptr<Connection> m_writer;        // writes the records
};
