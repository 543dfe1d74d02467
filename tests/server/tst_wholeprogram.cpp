// The whole program through the test server, started, used and ended as a
// clerk does, under the check of this folder that no call to the server is
// made on the main thread (support/interpose/MainThreadCalls.cpp). The run
// is a process of its own (this test program again), so that the check's
// verdict on it (the status 97 and the call sites it names) is this test's.
//
// The program runs in that process from its own start code (the settings
// module and the main window, as src/main.cpp makes them): the program file
// itself reaches the test server only through the tests' route to it.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QThread>
#include <QtTest>

#include "ProgramStart.h"
#include "data/DMdbm.h"
#include "TestSupport.h"

namespace {

const char kChild[] = "KIVUNA_WHOLE_PROGRAM_CHILD";
const int kCaught = 97;   // the status the check ends a process with

// A thread of the test's own with an event loop, for what is no part of the
// program's run: the test database is made and removed there.
class Apart {
public:
    Apart()
    {
        m_thread.start();
        m_object.moveToThread(&m_thread);
    }
    ~Apart()
    {
        m_thread.quit();
        m_thread.wait();
    }
    void run(const std::function<void()> &work)
    {
        QMetaObject::invokeMethod(&m_object, work, Qt::BlockingQueuedConnection);
    }

private:
    QThread m_thread;
    QObject m_object;
};

} // namespace

class TestWholeProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (const QString problem = TestServer::UseForTests(); !problem.isEmpty()) QFAIL(qPrintable(problem));
        if (!qEnvironmentVariableIsSet(kChild))
            QVERIFY2(qEnvironmentVariable("LD_PRELOAD").contains(QStringLiteral("kivuna_mainthreadcalls")),
                     "the check is not preloaded (run through ctest)");
    }

    // The program starts on a database of the server, the clerk opens the
    // stores, the major categories and the products, and closes the main
    // window: the run ends normally, with no call to the server made on the
    // main thread.
    void startOpenMasterListsEnd()
    {
        if (!qEnvironmentVariableIsSet(kChild)) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kChild), QStringLiteral("1"));
            // The check's verdict on the run is its status.
            env.insert(QStringLiteral("KIVUNA_COUNT_MAIN_THREAD_CALLS"), QStringLiteral("1"));
            int exitCode = -1;
            QString output;
            RunCurrentTestAgain(env, {}, &exitCode, &output);
            // The run's output whole: the check's report is long.
            if (exitCode != 0) fputs(qPrintable(output), stderr);
            QVERIFY2(exitCode == 0, qPrintable(QStringLiteral("the run ended with %1%2")
                                                   .arg(exitCode)
                                                   .arg(exitCode == kCaught ? QStringLiteral(
                                                                                  ": calls to the server on its main "
                                                                                  "thread, named above")
                                                                            : QString())));
            return;
        }

        Apart apart;
        std::unique_ptr<TestDb> db;
        apart.run([&] {
            db = std::make_unique<TestDb>();
            db->conn().close();
        });
        {
            TestRegistryFile reg;
            ScriptedPrompter prompts;
            // The end's automatic backup goes to a folder of this run's own.
            QTemporaryDir backups;
            UseProgramWindowKinds();
            ProgramStart::WriteSettings(db->path(), {},
                                        {{"SV_PASSWORD", QString::fromUtf8(TestServer::instance().password())},
                                         {"BACKUP_PATH", backups.path()}});
            ProgramStart::Start();
            QVERIFY(!DM_p->DB_ERROR_FLG);
            QVERIFY(DM_db_m->SQLC_DB.isOpen());
            struct Opened {
                QAction *TF_main::*action;
                const char *title;
            };
            const Opened lists[] = {
                {&TF_main::A_M_TENPO, "店舗"}, {&TF_main::A_M_CLASS, "大分類"}, {&TF_main::A_M_SYOHIN, "商品"}};
            // Whatever the start opened besides.
            int opened = int(F_main->MDIClient()->subWindowList().size());
            for (const Opened &list : lists) {
                (F_main->*list.action)->trigger();
                ++opened;
                QTRY_COMPARE(F_main->MDIClient()->subWindowList().size(), opened);
                QMdiSubWindow *active = F_main->MDIClient()->activeSubWindow();
                QVERIFY(active);
                QVERIFY2(active->windowTitle().contains(QString::fromUtf8(list.title)),
                         qPrintable(active->windowTitle()));
            }
            F_main->close();
            QVERIFY(!F_main->isVisible());
            ProgramStart::End();
            QVERIFY2(prompts.texts().isEmpty(), qPrintable(prompts.texts().join('\n')));
        }
        apart.run([&] { db.reset(); });
    }
};

QTEST_MAIN(TestWholeProgram)
#include "tst_wholeprogram.moc"
