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

    // The machine's own gbak.
    static QString systemGbak()
    {
        const QString found = QStandardPaths::findExecutable("gbak");
        return found.isEmpty() ? QStringLiteral("/usr/bin/gbak") : found;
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
