#pragma once
// What the backup and restore tests share: a registry file of their own, the
// settings module with a temporary backup folder, scripted prompts and the
// data modules on a fresh database whose test connection is closed, so that
// only the program's own connection stays on the file.
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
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
