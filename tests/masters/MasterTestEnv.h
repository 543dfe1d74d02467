#pragma once
// The settings module, the data modules on a fresh database, a private
// registry and grid folder, and scripted message boxes for the master tests.
#include <QTemporaryDir>
#include <QtTest>

#include "DataModules.h"
#include "TestSupport.h"
#include "core/DMp.h"
#include "data/Dataset.h"
#include "platform/Clock.h"

#include <QInputMethodEvent>
#include <QLineEdit>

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
        Query q = dm.c().exec(sql);
        while (q.next()) l << q.value(0).toString();
        return l;
    }
};

// Opens an editor (new when id is empty) the way the openers do, into its
// global, shown without a modal loop so that the test can drive it.
template <class Editor>
Editor *openEditor(Editor *&global, const QString &id = {}, const QString &orgCd = {})
{
    global = new Editor;
    global->NEW_FLG = id.isEmpty();
    global->EDIT_ID = id;
    global->ORG_CD = orgCd;
    global->show();
    return global;
}

// Types into an edit as the user does, after clearing it: the whole text as
// one input-method commit (typeText), or one commit per character (typeKeys).
inline void typeCommits(QLineEdit *e, const QStringList &commits)
{
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    for (const QString &c : commits) {
        QInputMethodEvent ime;
        ime.setCommitString(c);
        QCoreApplication::sendEvent(e, &ime);
    }
}
inline void typeText(QLineEdit *e, const QString &text) { typeCommits(e, {text}); }
inline void typeKeys(QLineEdit *e, const QString &text)
{
    QStringList chars;
    for (const QChar ch : text) chars << QString(ch);
    typeCommits(e, chars);
}

// The values of one column of a dataset, in its order.
inline QStringList columnValues(Dataset &ds, const QString &field)
{
    QStringList l;
    for (int i = 0; i < ds.recordCount(); ++i) l << ds.valueAt(i, ds.fieldIndex(field)).toString();
    return l;
}
