#pragma once
// The settings module, the data modules on a fresh database, a private
// registry and grid folder, and scripted message boxes for the master tests.
#include <QTemporaryDir>
#include <QtTest>

#include "DataModules.h"
#include "TestSupport.h"
#include "core/DMp.h"
#include "platform/Clock.h"

struct MasterEnv {
    TestRegistryFile reg;
    QTemporaryDir grids;
    DataModules dm;
    ScriptedPrompter prompts;

    MasterEnv()
    {
        Timing::setScale(0);
        DM_p = new TDM_p;
        DM_p->GRID_PATH = grids.path() + QStringLiteral("/grids");
    }
    ~MasterEnv()
    {
        delete DM_p;
        DM_p = nullptr;
    }
    QStringList codes(const QString &sql = QStringLiteral("SELECT CLASS_CD FROM T_CLASS ORDER BY CLASS_CD"))
    {
        QStringList l;
        QSqlQuery q = dm.c().exec(sql);
        while (q.next()) l << q.value(0).toString();
        return l;
    }
};
