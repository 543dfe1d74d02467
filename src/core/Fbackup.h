#pragma once
// Backup and restore of the database with the server's backup tool (gbak),
// run as a separate process; the program never copies database files itself.
// The embedded engine holds a local database file exclusively, so while the
// tool works on it our own connection is closed and reopened afterwards.
#include <QDialog>
#include <QStringList>
#include <atomic>
#include <functional>

#include "platform/FileWriting.h"

class Connection;
class QAction;
class QProcess;
class QPushButton;

// Finding and running the tool, shared by both dialogs.
class TGbak {
public:
    // The file dialogs of both windows go through here; tests replace it.
    // save: a save dialog asking before overwriting. Returns the chosen file,
    // empty when cancelled.
    using FileChooser = std::function<QString(QWidget *parent, const QString &title, const QString &folder,
                                              const QString &proposal, const QString &filter, bool save)>;
    static FileChooser Chooser;
    static QString ChooseFile(QWidget *parent, const QString &title, const QString &folder, const QString &proposal,
                              const QString &filter, bool save);
    // The folder dialog (an existing folder, starting at folder); tests
    // replace it. Empty when cancelled.
    using FolderChooser = std::function<QString(QWidget *parent, const QString &title, const QString &folder)>;
    static FolderChooser FolderDialog;
    static QString ChooseFolder(QWidget *parent, const QString &title, const QString &folder);

    // The tool: "GBAKPath" under "\Path"; when that is empty, gbak on PATH,
    // else /usr/bin/gbak. A path naming no file brings the warning
    // (missingText) and the file dialog; the choice is stored as "GBAKPath".
    // Empty when none was chosen (the error naming the missing path shown).
    static QString FindTool(QWidget *parent, const QString &missingText, const QString &refusedText);
    // FindTool with the restore's words.
    static QString FindRestoreTool(QWidget *parent);

    // What the tool gets for the database: the file path of a database on
    // this machine, otherwise the database text itself.
    static QString DatabaseArgument(const QString &databaseText);

    // Sets up the tool's process: its standard input closed, and the user
    // name and password in its environment (ISC_USER, ISC_PASSWORD), never
    // on its command line, where every user of the machine could read them.
    // The tool is killed when the program ends, however it ends, so that no
    // tool goes on working for a program that is gone.
    static void Prepare(QProcess &process, const QString &program, const QStringList &args);

    // What one run of the tool came to.
    struct Result {
        int exitCode = 0;
        bool crashed = false;   // killed or crashed before it could end
        QString output;         // what it wrote (standard output and errors)
        // The tool was ended because its server did not answer for this
        // long (milliseconds; 0: it was not).
        qint64 silentMs = 0;
        bool ok() const { return !crashed && exitCode == 0 && silentMs == 0; }
        // Why it failed, for the user: the tool's own text without its
        // questions (WithoutPrompts), else how it ended.
        QString Cause() const;
    };
    // The tool's text without what it asks of a user at a terminal: on a
    // backup file that ends early it asks for the file's next volume ("Done
    // with volume #…", "Press return to reopen that file, …", "Name:"), reads
    // the end of its empty input and gives up. Its error lines stay.
    static QString WithoutPrompts(const QString &output);
    // Runs the tool (set up by Prepare) and waits, handling events every
    // 100 ms; output, when given, gets what the tool writes as it comes.
    // Throws std::runtime_error "Exec Error <code>" when the process cannot
    // be started. A tool working on a database through a server is watched:
    // every SilenceMs the program knocks at the server's port itself (a
    // connection request of the server's own protocol, which any server
    // answers at once, however busy); a knock left without any answer until
    // the next one means that the network between this computer and the
    // server is silent, and the tool, which would wait for it for ever, is
    // ended (silentMs in the result, told by Cause). A long step of the
    // server (indexes built at the end of a restore) is no silence: the
    // server answers the knocks meanwhile.
    using Output = std::function<void(const QString &text)>;
    static Result Run(const QString &program, const QStringList &args, const Output &output = {});
    // How long a knock at the server may stay unanswered (tests lower it).
    static std::atomic<int> SilenceMs;

    // Backs the database up into file. The tool writes "<file>.part" beside
    // it, which replaces file in one step only when the tool ended well;
    // otherwise it is removed, so a failed or interrupted backup leaves no
    // partial file and an older file of that name stays as it was. While the
    // tool writes, this process holds a lock on the part file. Leftovers of
    // backups cut off in the file's folder go first. Returns why it failed
    // (no failure on success), as every file the program writes tells it:
    // a place that cannot take the file (a full disk, a read-only place, no
    // permission, a file its user made read-only) with its cause and the
    // folder or the file, never the part file; else the tool's own text
    // (detail). Throws as Run does.
    static FileWriting::Failure Backup(const QString &program, const QString &database, const QString &file,
                                       const Output &output = {});
    // Backup() with its failure in words (FileWriting::Failure::reason),
    // empty on success.
    // Why a run of the tool that was to write file failed, when the place
    // of the file was at fault; no failure (error 0) when it was not. Asked
    // only when the tool met an I/O error or had begun to write (wrote):
    // the system's error the tool names beside the file ("Read-only file
    // system"), else what the folder shows now (FileWriting::causeIn: a
    // share that went away, a full disk, a used-up quota, found by a write
    // there). The tool tells neither of a write that failed half-way
    // ("Unexpected I/O error while writing to backup file").
    static FileWriting::Failure PlaceFailure(const Result &r, const QString &file, bool wrote);
    static QString BackupInto(const QString &program, const QString &database, const QString &file,
                              const Output &output = {});
    static QString PartFile(const QString &file) { return file + QStringLiteral(".part"); }

    // Removes the part files ("*.gbk.part") of backups that were cut off
    // from folder: those no running backup holds locked. A program killed
    // during a backup leaves one behind (its tool ends with it).
    static void RemoveBackupLeftovers(const QString &folder);

    // A restore into the new database beside a database on this machine that
    // was cut off (the program or the machine went down) leaves that file
    // behind; start-up removes such files, when no journal names them,
    // before it connects.
    static void RemoveRestoreLeftover(const QString &databaseText);

    // Arguments of a backup and of a restore (replace switch, page size
    // 8192); neither holds the password.
    static QStringList BackupArgs(const QString &database, const QString &file);
    static QStringList RestoreArgs(const QString &replaceSwitch, const QString &file, const QString &database);

    // Where a restore is made before it replaces the database: a new
    // database beside it ("DATA.FDB" -> "DATA.FDB.restoring"). A restore
    // started while a restore cut off waits to be put right (id: its number
    // in the journal) makes its own ("DATA.FDB.2.restoring"), so that what
    // the other left stays as it was.
    static QString RestoreSibling(const QString &databaseText, int id = 1);

    // How the copy of the database kept before a restore through a server
    // replaces it is named (then the time, and ".GBK").
    static QString KeptCopyPrefix() { return QStringLiteral("ORVEK_before_restore_"); }

    // The automatic backup file number after count: count + 1 while count is
    // below max, otherwise 1.
    static int NextAutoNumber(int count, int max);
    // folder + "/auto" + n + ".gbk".
    static QString AutoBackupFile(const QString &folder, int n);
};

class TF_backup : public QDialog {
    Q_OBJECT
public:
    explicit TF_backup(QWidget *owner = nullptr);
    ~TF_backup() override;

    bool READY_FLG = false;
    int BackUpCount = 1;
    QString GBAKPath;

    QAction *A_BACKUP = nullptr;
    QPushButton *Button1 = nullptr;

    // The automatic backup at shut-down (the dialog is not shown). On a
    // database on this machine the main connection is closed first. The tool
    // runs to its end, so that a failure is told (once, with the tool's
    // text) and BackUpCount moves only when the file was written. While it
    // runs, the tool's window titled "データベースバックアップ中..." (what the
    // tool writes) stands as AUTO_BACKUP_DISPLAY says: "表示" shown,
    // "非表示" none, otherwise minimised.
    void AUTO_BACKUP_EXE();
    // The button: asks for a file and backs up into it.
    void MANUAL_BACKUP_EXE();

    // The proposed file name of a manual backup on the given day.
    static QString ProposedFileName(const QDate &day);

protected:
    void showEvent(QShowEvent *e) override;
};

class TF_restore : public QDialog {
    Q_OBJECT
public:
    // Finds the tool, closes the main connection and counts the other
    // attachments; the restore is refused while there are any, and when
    // they cannot be counted (with the cause, unless that is another
    // program holding the database file).
    explicit TF_restore(QWidget *owner = nullptr);
    // Reopens the main connection when the dialog closed it and no restore did.
    ~TF_restore() override;

    bool READY_FLG = false;
    QString GBAKPath;

    QAction *A_RESTORE = nullptr;
    QPushButton *Button1 = nullptr;

    // Restores into a new database beside the current one; only when the
    // tool succeeded and the new database opens, online, does it replace
    // the current one, and only while nothing else is attached to that: the
    // database is shut down for the replacement, which is refused with the
    // database as it was (naming who is attached, as far as the engine
    // tells) while any other attachment is on it. On this machine the new
    // database takes the old one's place by one rename; the old file stays
    // shut down, so nothing can be made to it any more. On a server, where
    // files cannot be renamed, the current database is first backed up (into
    // the backup folder, or without one into a folder the user chooses;
    // cancelling that cancels the restore), then replaced from the backup
    // just proven; a replacement that fails is undone from that backup, and
    // when even that fails the proven new database and the backup of the
    // old one are kept and named. Either way the main connection is opened
    // again; after a restore every open window shows the restored data.
    void A_RESTOREExecute();

    // Whether anyone else is attached to the database (the server's own
    // attachments left out): the refusal to tell, "他にデータベース接続者が
    // いるのでリストアできません。" and below it who, as far as the engine
    // tells (another program holding the file on this machine counts);
    // empty when nobody is. When they could not be counted the refusal is
    // empty and failure gets the cause.
    static QString AttachedRefusal(const QString &databaseText, QString *failure = nullptr);

    // At the start, before the database is opened: a restore that was cut
    // off (the program killed, the power gone) while it replaced the
    // database left its journal (RestoreJournal). The database is put back
    // whole without a hand command: the old one (still in place, or from
    // the copy kept before the replacement) or the restored one where it
    // is whole, the clerk choosing where both can be had; what a start
    // before chose and this computer cannot put in place is asked about.
    // A journal whose records cannot be read is told and left for the next
    // start. A restore that never reached the database leaves nothing
    // behind it. Without a
    // journal: on this machine the half-made copy of a restore cut off goes.
    // The start holds the journal from its first look to its last file,
    // the clerk's question included (RestoreJournal::Take); another start
    // meanwhile is told which computer (or another program of this one)
    // does it and since when, and looks again when the clerk says OK. The
    // journal of a program of this computer that is gone is taken at once.
    // Written in core/RestoreRecovery.cpp.
    enum class AfterCut {
        Open,          // the database can be opened as usual
        OnlyRestore,   // it could not be put back (what to do was told): it
                       // stays shut down, and a restore is the way out; or
                       // the journal could not be read (told): it stays for
                       // the next start, and the database is not opened
        Wait           // another program puts the database right or
                       // restores it now (told), and the clerk did not wait
    };
    static AfterCut RecoverCutRestore(const QString &databaseText, QWidget *parent);

protected:
    void showEvent(QShowEvent *e) override;

private:
    // Opens the main connection again after a restore; false when that
    // failed (told).
    bool reconnect(Connection *c, bool restored);
    // The restored data read anew by the program, and told unless tell is
    // false (what the clerk was told already says so).
    void TakeUpRestoredData(bool tell);
    bool m_closedConnection = false;
};

extern TF_backup *F_backup;
extern TF_restore *F_restore;

// Registers the backup, restore and about-box kinds of the main window's
// actions and installs the automatic backup at shut-down.
void RegisterMaintenanceKinds();
