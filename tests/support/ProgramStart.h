#pragma once
// The whole program started on a test database, as a user starts it.
#include <QMap>
#include <QString>

#include "core/DMp.h"
#include "core/Fmain.h"
#include "platform/Clock.h"
#include "platform/TRegistry.h"
#include "TestSupport.h"
#include "WindowKinds.h"

namespace ProgramStart {

// The settings such a start reads: the database (DB_PATH and any further
// `path` values under Path) and no data selection at start (DataSelectFlg
// "False" and any further `kankyo` values under Kankyo).
inline void WriteSettings(const QString &dbPath, const QMap<QString, QString> &kankyo = {},
                          const QMap<QString, QString> &path = {})
{
    const QString base = QStringLiteral("\\Software\\Velhanko\\ORVEK");
    TRegistry r;
    r.OpenKey(base + QStringLiteral("\\Path"), true);
    r.WriteString(QStringLiteral("DB_PATH"), dbPath);
    for (auto it = path.cbegin(); it != path.cend(); ++it) r.WriteString(it.key(), it.value());
    r.CloseKey();
    r.OpenKey(base + QStringLiteral("\\Kankyo"), true);
    r.WriteString(QStringLiteral("DataSelectFlg"), QStringLiteral("False"));
    for (auto it = kankyo.cbegin(); it != kankyo.cend(); ++it) r.WriteString(it.key(), it.value());
    r.CloseKey();
}

// The settings module and the main window on those settings, shown and
// activated as at start.
inline TF_main *Start()
{
    DM_p = new TDM_p;
    new TF_main;
    F_main->show();
    F_main->FormActivate();
    return F_main;
}

// Both gone again.
inline void End()
{
    delete F_main;
    delete DM_p;
    DM_p = nullptr;
}

// The whole program with its window kinds on a new test database (the
// company's words 店舗 and 商品), started as above for the scope's life,
// with a private registry and scripted message boxes.
struct OnTestDb {
    TestRegistryFile reg;
    ScriptedPrompter prompts;
    TestDb db{QStringLiteral("TESTDB")};
    OnTestDb()
    {
        Timing::setScale(0);
        UseProgramWindowKinds();
        WriteSettings(db.path());
        Start();
    }
    ~OnTestDb() { End(); }
};

} // namespace ProgramStart
