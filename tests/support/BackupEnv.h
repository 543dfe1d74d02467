#pragma once
// What the backup and restore tests share: a registry file of their own, the
// settings module with a temporary backup folder, scripted prompts and the
// data modules on a fresh database whose test connection is closed, so that
// only the program's own connection stays on the file.
#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "DataModules.h"
#include "core/DMp.h"
#include "core/Fbackup.h"
#include "core/Prompter.h"
#include "core/RestoreJournal.h"
#include "platform/TRegistry.h"

struct BackupEnv {
    TestRegistryFile reg;
    ScriptedPrompter prompts;
    QTemporaryDir backups;
    std::unique_ptr<DataModules> dm;

    BackupEnv()
    {
        DM_p = new TDM_p;
        DM_p->BACKUP_PATH = backups.path();
        dm = std::make_unique<DataModules>();
        dm->db.conn().close();
    }
    ~BackupEnv()
    {
        TGbak::Chooser = {};
        TGbak::FolderDialog = {};
        dm.reset();
        delete DM_p;
        DM_p = nullptr;
    }
    // The file the backup or restore dialog's file chooser answers with.
    void choose(const QString &file)
    {
        TGbak::Chooser = [file](QWidget *, const QString &, const QString &, const QString &, const QString &, bool) {
            return file;
        };
    }
    int tenpoCount() { return dm->c().scalar("SELECT COUNT(*) FROM T_TENPO").toInt(); }

    // Backs the database up with the backup dialog's button, as a user does,
    // into name in the backup folder; returns the file's path.
    QString backUpAs(const QString &name)
    {
        const QString file = backups.filePath(name);
        choose(file);
        TF_backup dlg;
        dlg.MANUAL_BACKUP_EXE();
        return file;
    }

    // Chooses file in the restore dialog and restores from it, as a user
    // does. False when the dialog was not ready to restore.
    bool restoreFrom(const QString &file)
    {
        choose(file);
        TF_restore dlg;
        if (!dlg.READY_FLG) return false;
        dlg.A_RESTOREExecute();
        return true;
    }
    // The text of the one message shown, when that is an error; else empty.
    QString onlyError() const
    {
        const QList<ScriptedPrompter::Shown> &shown = prompts.shown();
        return shown.size() == 1 && shown.first().kind == Prompter::Error ? shown.first().text : QString();
    }
    // How a restore refused for a backup of some other database begins.
    static QString NotThisProgramsBackup(const QString &file)
    {
        return QStringLiteral("データベースは元のままです。\r\n"
                              "選択したファイルはKivunaのデータのバックアップではありません。\r\n\r\n※")
               + file + QStringLiteral("\r\n");
    }

    // The machine's own gbak.
    static QString systemGbak()
    {
        const QString found = QStandardPaths::findExecutable("gbak");
        return found.isEmpty() ? QStringLiteral("/usr/bin/gbak") : found;
    }
    // Backs the database at path (a file of this machine) up into the backup
    // folder as name with the machine's gbak. Returns the file.
    QString backupOf(const QString &path, const QString &name)
    {
        const QString file = backups.filePath(name);
        const QString failure = TGbak::BackupInto(systemGbak(), path, file);
        if (!failure.isEmpty()) qWarning("%s", qPrintable(failure));
        return file;
    }
    // Another program's database (INVOICES, two rows) and its backup in the
    // backup folder as name. Returns the backup.
    QString otherProgramsBackup(const QString &name)
    {
        const QString path = tools.filePath(QStringLiteral("OTHER.FDB"));
        MakeOtherProgramsDatabase(path);
        return backupOf(path, name);
    }
    // Makes a shell script the program's gbak: script first, then the
    // machine's gbak with the same arguments. Returns the script's path.
    QString useGbakScript(const QString &script)
    {
        const QString path = tools.filePath("gbak-script");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(("#!/bin/sh\n" + script + "\nexec '" + systemGbak() + "' \"$@\"\n").toLocal8Bit());
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        f.close();
        TRegistry r;
        r.OpenKey(DM_p->RegKey("Path"), true);
        r.WriteString("GBAKPath", path);
        return path;
    }
    QTemporaryDir tools;   // scripts and marks of a test, outside the backup folder
};

// The test program started again as a process of its own, which makes a
// mark file once it has come where the test waits for it.
class MarkingChild {
public:
    explicit MarkingChild(const QString &mark) : m_mark(mark)
    {
        m_child.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~MarkingChild() { kill(); }
    MarkingChild(const MarkingChild &) = delete;
    MarkingChild &operator=(const MarkingChild &) = delete;
    qint64 pid() const { return m_child.processId(); }
    // Killed as a power cut ends it, and collected.
    void kill()
    {
        if (m_child.state() == QProcess::NotRunning) return;
        ::kill(pid_t(m_child.processId()), SIGKILL);
        m_child.waitForFinished(-1);
    }

protected:
    // Waits (bounded) until it made its mark; empty when it did, otherwise
    // notThere and what it wrote (once killed, with killFirst).
    QString waitMark(const QString &notThere, bool killFirst)
    {
        if (!m_child.waitForStarted(-1)) return QStringLiteral("the child did not start");
        QDeadlineTimer deadline(300000);
        while (!QFileInfo::exists(m_mark) && m_child.state() != QProcess::NotRunning && !deadline.hasExpired())
            m_child.waitForFinished(100);
        if (QFileInfo::exists(m_mark)) return {};
        if (killFirst) kill();
        return notThere + QString::fromLocal8Bit(m_child.readAll());
    }
    QProcess m_child;

private:
    QString m_mark;
};

// A workstation whose restore is cut off: the test program started again as
// a process of its own restores a backup file into a database (on this
// machine or, routed, through the test server, or through a relay to it on
// that port), stops for good where the restore reaches a stage
// (RestoreJournal::Reached, or a mark that the test's gbak script makes)
// and is killed there (SIGKILL), as a power cut or a killed program ends it.
struct CutRestore {
    // The child's part, first thing in the test program's main; -1 when
    // the arguments are not the child's.
    static int ChildMain(int argc, char **argv)
    {
        if (argc != 6 || QByteArray(argv[1]) != "--restore-child") return -1;
        QApplication app(argc, argv);
        RouteChild(argv[5]);
        Timing::setScale(0);
        ScriptedPrompter prompts;
        DM_p = new TDM_p;
        DM_p->BACKUP_PATH = QString::fromLocal8Bit(argv[4]);
        TDM_db_m m;
        try {
            m.SQLC_DB.setDatabaseText(QStringLiteral("127.0.0.1:") + QString::fromLocal8Bit(argv[2]));
            m.SQLC_DB.open();
        } catch (const DbError &e) {
            std::printf("failed: %s\n", qPrintable(e.text()));
            return 1;
        }
        const QString file = QString::fromLocal8Bit(argv[3]);
        TGbak::Chooser = [file](QWidget *, const QString &, const QString &, const QString &, const QString &, bool) {
            return file;
        };
        {
            TF_restore dlg;
            if (dlg.READY_FLG) dlg.A_RESTOREExecute();
        }
        // The stage never came.
        std::printf("ended: %s\n", qPrintable(prompts.texts().join('|')));
        return 2;
    }
    // A child's way to the database: "here" on this machine, "server" to
    // the test server, "relay:<port>" through a relay to it.
    static void RouteChild(const QByteArray &way)
    {
        if (way == "server") TestServer::instance().route();
        if (way.startsWith("relay:"))
            Connection::useLoopbackServer(way.mid(6).toInt(), TestServer::instance().password());
    }
    static QString Way(const QString &dbPath, int relayPort)
    {
        if (relayPort > 0) return QStringLiteral("relay:%1").arg(relayPort);
        return Connection::route(QStringLiteral("127.0.0.1:") + dbPath).embedded ? QStringLiteral("here")
                                                                                 : QStringLiteral("server");
    }

    // One such workstation: started on the database at dbPath (this test's
    // route, or the relay's port), to restore file with its backups in
    // folder; it stops at stage (empty: none, the test's gbak script makes
    // mark itself) and stays there, holding what it holds, until killed.
    class Child : public MarkingChild {
    public:
        // wrapper: a program (with its first arguments) that starts the
        // child's command line, and whose end with SIGKILL ends the child.
        Child(const QString &dbPath, const QString &file, const QString &folder, const QString &stage, const QString &mark,
              int relayPort = -1, const QStringList &wrapper = {})
            : MarkingChild(mark)
        {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            if (!stage.isEmpty()) env.insert(QStringLiteral("KIVUNA_RESTORE_STOP_AT"), stage);
            env.insert(QStringLiteral("KIVUNA_RESTORE_STOP_MARK"), mark);
            m_child.setProcessEnvironment(env);
            QStringList command{QCoreApplication::applicationFilePath(), QStringLiteral("--restore-child"), dbPath, file,
                                folder, Way(dbPath, relayPort)};
            command = wrapper + command;
            m_child.start(command.takeFirst(), command);
        }
        // Waits (bounded) until it stopped at the stage; what went wrong,
        // empty when it did.
        QString waitStopped() { return waitMark(QStringLiteral("not stopped at the stage: "), true); }
    };

    // A child as above, killed once it stopped at the stage. Returns what
    // went wrong, empty when it was killed there.
    // pid: where its process number goes.
    static QString Run(const QString &dbPath, const QString &file, const QString &folder, const QString &stage,
                       const QString &mark, int relayPort = -1, qint64 *pid = nullptr)
    {
        Child child(dbPath, file, folder, stage, mark, relayPort);
        if (pid) *pid = child.pid();
        return child.waitStopped();
    }
};

// A program of this computer that holds the journal of the database at
// dbPath (as a restore does from its first step) while it has the database
// itself open too, through a relay on relayPort; it makes mark and stays so
// until killed (with a relay that keeps the server's sides, as a power cut
// leaves it).
class JournalHolderChild : public MarkingChild {
public:
    static int ChildMain(int argc, char **argv)
    {
        if (argc != 5 || QByteArray(argv[1]) != "--journal-holder-child") return -1;
        QApplication app(argc, argv);
        CutRestore::RouteChild(argv[4]);
        const QString text = QStringLiteral("127.0.0.1:") + QString::fromLocal8Bit(argv[2]);
        Connection database(QStringLiteral("HOLDER_DB"));
        database.setDatabaseText(text);
        RestoreJournal::Taken taken;
        try {
            database.open();
            database.scalar(QStringLiteral("SELECT COUNT(*) FROM T_TENPO"));
            taken = RestoreJournal::Take(text, true);
        } catch (const DbError &e) {
            std::printf("failed: %s\n", qPrintable(e.text()));
            return 1;
        }
        if (!taken.journal) {
            std::printf("not held: %s\n", qPrintable(taken.failure + taken.holder));
            return 1;
        }
        QFile(QString::fromLocal8Bit(argv[3])).open(QIODevice::WriteOnly);
        for (;;) ::pause();
    }

    JournalHolderChild(const QString &dbPath, const QString &mark, int relayPort) : MarkingChild(mark)
    {
        m_child.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--journal-holder-child"), dbPath, mark, CutRestore::Way(dbPath, relayPort)});
    }
    // Waits (bounded) until it holds the journal; what went wrong, empty when it does.
    QString waitHolding() { return waitMark(QStringLiteral("not holding: "), false); }
};

// Another workstation's start after a restore was cut off: the test program
// started again as a process of its own puts the cut restore right
// (TF_restore::RecoverCutRestore) on the database at dbPath. Its clerk's
// question (はい / いいえ / キャンセル) stays open until the test answers it;
// it writes every message it shows and what the start came to.
class RecoveryChild {
public:
    static int ChildMain(int argc, char **argv)
    {
        if (argc != 5 || QByteArray(argv[1]) != "--recovery-child") return -1;
        QApplication app(argc, argv);
        CutRestore::RouteChild(argv[4]);
        Timing::setScale(0);
        DM_p = new TDM_p;
        const QString mark = QString::fromLocal8Bit(argv[3]);
        Prompter::setScript([mark](Prompter::Kind, const QString &text, Prompter::Buttons buttons) {
            std::printf("shown: %s\n", qPrintable(QString(text).replace(QLatin1String("\r\n"), QLatin1String(" "))));
            std::fflush(stdout);
            if (buttons != Prompter::YesNoCancel) return Prompter::AnswerOk;
            QFile(mark).open(QIODevice::WriteOnly);
            char line[16] = {};
            if (!std::fgets(line, sizeof line, stdin)) return Prompter::AnswerCancel;
            const QByteArray answer = QByteArray(line).trimmed();
            return answer == "yes" ? Prompter::AnswerYes : answer == "no" ? Prompter::AnswerNo : Prompter::AnswerCancel;
        });
        const TF_restore::AfterCut after =
            TF_restore::RecoverCutRestore(QStringLiteral("127.0.0.1:") + QString::fromLocal8Bit(argv[2]), nullptr);
        std::printf("after: %d\n", int(after));
        return 0;
    }

    // stopAt: the stage (RestoreJournal::Reached) where it stops for good,
    // making stopMark, until it is killed; empty: none.
    RecoveryChild(const QString &dbPath, const QString &mark, int relayPort = -1, const QString &stopAt = {},
                  const QString &stopMark = {})
        : m_mark(mark), m_stopMark(stopMark)
    {
        if (!stopAt.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("KIVUNA_RESTORE_STOP_AT"), stopAt);
            env.insert(QStringLiteral("KIVUNA_RESTORE_STOP_MARK"), stopMark);
            m_child.setProcessEnvironment(env);
        }
        m_child.setProcessChannelMode(QProcess::MergedChannels);
        m_child.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--recovery-child"), dbPath, mark, CutRestore::Way(dbPath, relayPort)});
    }
    ~RecoveryChild()
    {
        if (m_child.state() == QProcess::NotRunning) return;
        m_child.kill();
        m_child.waitForFinished(-1);
    }
    qint64 pid() const { return m_child.processId(); }
    // Waits (bounded) until its clerk is asked.
    bool asked()
    {
        QDeadlineTimer deadline(300000);
        while (!QFileInfo::exists(m_mark) && m_child.state() != QProcess::NotRunning && !deadline.hasExpired())
            m_child.waitForFinished(100);
        return QFileInfo::exists(m_mark);
    }
    // Answers ("yes", "no", "cancel") and waits (bounded) for the start to
    // end; returns everything it wrote.
    QString answer(const QByteArray &answer)
    {
        m_child.write(answer + '\n');
        m_child.waitForBytesWritten(-1);
        QDeadlineTimer deadline(300000);
        while (m_child.state() != QProcess::NotRunning && !deadline.hasExpired()) m_child.waitForFinished(100);
        return QString::fromLocal8Bit(m_child.readAll());
    }

    // Answers and waits (bounded) until its clerk is asked again (はい /
    // いいえ / キャンセル); whether it was.
    bool answerAndAskedAgain(const QByteArray &answer)
    {
        QFile::remove(m_mark);
        m_child.write(answer + '\n');
        m_child.waitForBytesWritten(-1);
        return asked();
    }

    // Answers, waits (bounded) until it stopped at its stage and kills it
    // there, as a power cut would; what went wrong, empty when it was killed
    // there.
    QString answerAndCut(const QByteArray &answer)
    {
        m_child.write(answer + '\n');
        m_child.waitForBytesWritten(-1);
        QDeadlineTimer deadline(300000);
        while (!QFileInfo::exists(m_stopMark) && m_child.state() != QProcess::NotRunning && !deadline.hasExpired())
            m_child.waitForFinished(100);
        const bool stopped = QFileInfo::exists(m_stopMark);
        if (m_child.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_child.processId()), SIGKILL);
            m_child.waitForFinished(-1);
        }
        return stopped ? QString() : QStringLiteral("not stopped at the stage: ") + QString::fromLocal8Bit(m_child.readAll());
    }

private:
    QString m_mark;
    QString m_stopMark;
    QProcess m_child;
};
