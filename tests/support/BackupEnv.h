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

#include "DataModules.h"
#include "core/DMp.h"
#include "core/Fbackup.h"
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

// A workstation whose restore is cut off: the test program started again as
// a process of its own restores a backup file into a database (on this
// machine or, routed, through the test server), stops for good where the
// restore reaches a stage (RestoreJournal::Reached, or a mark that the
// test's gbak script makes) and is killed there (SIGKILL), as a power cut
// or a killed program ends it.
struct CutRestore {
    // The child's part, first thing in the test program's main; -1 when
    // the arguments are not the child's.
    static int ChildMain(int argc, char **argv)
    {
        if (argc != 6 || QByteArray(argv[1]) != "--restore-child") return -1;
        QApplication app(argc, argv);
        if (QByteArray(argv[5]) == "server") TestServer::instance().route();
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

    // Starts the child on the database at dbPath (this test's route), to
    // restore file with its backups in folder; it stops at stage (empty:
    // none, the test's gbak script makes mark itself) and is killed once
    // mark exists. Returns what went wrong, empty when it was killed there.
    static QString Run(const QString &dbPath, const QString &file, const QString &folder, const QString &stage,
                       const QString &mark)
    {
        const bool server = !Connection::route(QStringLiteral("127.0.0.1:") + dbPath).embedded;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!stage.isEmpty()) env.insert(QStringLiteral("KIVUNA_RESTORE_STOP_AT"), stage);
        env.insert(QStringLiteral("KIVUNA_RESTORE_STOP_MARK"), mark);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--restore-child"), dbPath, file, folder,
                     server ? QStringLiteral("server") : QStringLiteral("here")});
        if (!child.waitForStarted(-1)) return QStringLiteral("the child did not start");
        QDeadlineTimer deadline(300000);
        while (!QFileInfo::exists(mark) && child.state() != QProcess::NotRunning && !deadline.hasExpired())
            child.waitForFinished(100);
        if (!QFileInfo::exists(mark)) {
            child.kill();
            child.waitForFinished(-1);
            return QStringLiteral("not stopped at the stage: ") + QString::fromLocal8Bit(child.readAll());
        }
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished(-1);
        return {};
    }
};
