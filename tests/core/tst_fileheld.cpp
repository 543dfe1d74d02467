// Two programs on one computer over one database file. The engine inside a
// program keeps the file to that program while it has it open, so the other
// one is told, once and in the user's words, that another program on this
// computer has the database open (close it, or work through a server), never
// the server's checklist; once the file is free again it works on without
// a restart. The other program is a process of its own (this test program
// started again), holding the file until it is told to let it go.
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include "ProgramStart.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DatabaseFile.h"

namespace {

// In the other program: the folder where it says it is ready and is told
// to let go, and the database.
const char kHoldDir[] = "KIVUNA_TEST_HOLD_DIR";
const char kHoldDb[] = "KIVUNA_TEST_HOLD_DB";

bool waitFor(const std::function<bool()> &condition, int boundMs = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > boundMs) return false;
        QThread::msleep(20);
    }
    return true;
}

// The other program: opens the file on its own, saves a store "B1", says so
// and holds the file until it is told to let it go.
void holdFile()
{
    const QString dir = qEnvironmentVariable(kHoldDir);
    Connection c(QStringLiteral("B"));
    c.setDatabaseText(qEnvironmentVariable(kHoldDb));
    c.open();
    {
        Transaction t(c);
        c.exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES (?, 'B1', 'B店')",
               {c.nextId("STR_GET_TENPO_ID")});
        t.commit();
    }
    QFile(dir + "/ready").open(QIODevice::WriteOnly);
    if (!waitFor([&] { return QFile::exists(dir + "/release"); })) qFatal("never released");
    c.close();
}

class OtherProgram {
public:
    // Starts this test function again as the other program on path.
    explicit OtherProgram(const QString &path)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kHoldDir, m_dir.path());
        env.insert(kHoldDb, path);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(QTest::currentTestFunction())});
    }
    ~OtherProgram() { release(); }
    // It has the file open (false: it ended or never got there).
    bool ready()
    {
        return waitFor([&] { return QFile::exists(m_dir.filePath("ready")) || m_process.state() == QProcess::NotRunning; })
               && QFile::exists(m_dir.filePath("ready"));
    }
    // It lets the file go and ends; its output when it failed.
    QString release()
    {
        if (m_process.state() == QProcess::NotRunning) return m_output;
        QFile(m_dir.filePath("release")).open(QIODevice::WriteOnly);
        if (!m_process.waitForFinished(120000)) m_process.kill();
        m_process.waitForFinished();
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
            m_output = QString::fromLocal8Bit(m_process.readAll());
        return m_output;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_output;
};

bool anyReportFlag()
{
    bool any = false;
#define KIVUNA_ANY(n) any |= DM_db_m->MODIFY_FLG_##n;
    KIVUNA_MODIFY_FLAGS(KIVUNA_ANY)
#undef KIVUNA_ANY
    return any;
}

int storesB1() { return DM_db_m->SQLC_DB.scalar("SELECT COUNT(*) FROM T_TENPO WHERE TENPO_CD = 'B1'").toInt(); }

} // namespace

class TestFileHeld : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Timing::setScale(0);
        UseProgramWindowKinds();
    }

    // B has the file open when A starts: A says once that another program
    // on this computer has the database open (no server checklist, no
    // service tool); OK after B has closed it opens the database, and A
    // works with B's store.
    void startWhileAnotherProgramHasTheFile()
    {
        if (qEnvironmentVariableIsSet(kHoldDir)) return holdFile();
        TestRegistryFile reg;
        TestDb db;
        db.conn().close();
        ProgramStart::WriteSettings(db.path());
        OtherProgram b(db.path());
        QVERIFY(b.ready());

        QList<Prompter::Kind> kinds;
        QStringList shown;
        QList<Prompter::Buttons> buttons;
        QString bFailed;
        Prompter::setScript([&](Prompter::Kind k, const QString &t, Prompter::Buttons bt) {
            kinds << k;
            shown << t;
            buttons << bt;
            // The user closes B before answering the first message.
            if (shown.size() == 1) bFailed = b.release();
            return bt == Prompter::YesNo ? Prompter::AnswerNo : Prompter::AnswerOk;
        });
        ProgramStart::Start();
        Prompter::clearScript();
        const QString all = shown.join("\n---\n");
        QVERIFY2(bFailed.isEmpty(), qPrintable(bFailed));
        QVERIFY2(shown.size() == 1, qPrintable(all));
        QCOMPARE(kinds[0], Prompter::Warning);
        QCOMPARE(buttons[0], Prompter::OkCancel);
        QVERIFY2(shown[0].startsWith(Connection::openedElsewhereText()), qPrintable(all));
        QVERIFY(DatabaseFile::OpenedElsewhere(shown[0]));
        QVERIFY(!DM_p->DB_ERROR_FLG);
        QVERIFY(F_main->A_M_REFRESH->isEnabled());
        QVERIFY(F_main->A_RESTORE->isEnabled());
        QCOMPARE(storesB1(), 1);
        ProgramStart::End();
    }

    // A runs; its connection is closed for a while (as the restore dialog
    // does) and B opens the file and saves meanwhile. A's opening again is
    // refused in the user's words; every action stays available and says
    // the same once each time it is used; once B has closed, the next action
    // works without a restart and every report reads anew (B's store is
    // there).
    void fileTakenWhileClosedComesBack()
    {
        if (qEnvironmentVariableIsSet(kHoldDir)) return holdFile();
        TestRegistryFile reg;
        ScriptedPrompter prompts;
        TestDb db;
        db.conn().close();
        ProgramStart::WriteSettings(db.path());
        ProgramStart::Start();
        QVERIFY(!DM_p->DB_ERROR_FLG);
        Connection &c = DM_db_m->SQLC_DB;
        c.close();
        OtherProgram b(db.path());
        QVERIFY(b.ready());

        try {
            c.open();
            QFAIL("opened a file another program holds");
        } catch (const DbError &e) {
            QVERIFY2(e.text().startsWith(Connection::openedElsewhereText()), qPrintable(e.text()));
        }
        QVERIFY(c.lost());

        prompts.clear();
        F_main->A_M_REFRESH->trigger();
        QCOMPARE(prompts.shown().size(), 1);
        QCOMPARE(prompts.shown()[0].kind, Prompter::Error);
        QVERIFY2(prompts.shown()[0].text.startsWith(Connection::openedElsewhereText()), qPrintable(prompts.texts().join("\n")));
        for (QAction *a : {F_main->A_M_REFRESH, F_main->A_RESTORE, F_main->A_URIAGE_SERCH}) QVERIFY(a->isEnabled());
        // The lookup copies stayed as they were.
        QVERIFY(DM_db_lookup->CDS_T_KAISYA.isOpen());

        const QString bFailed = b.release();
        QVERIFY2(bFailed.isEmpty(), qPrintable(bFailed));
        prompts.clear();
        DM_db_m->MODIFY_FLG_OFF();
        F_main->A_M_REFRESH->trigger();
        QCOMPARE(prompts.texts(), QStringList{"最新のデータに更新しました。"});
        QVERIFY(!c.lost());
        QVERIFY(anyReportFlag());
        QCOMPARE(storesB1(), 1);
        ProgramStart::End();
    }
};

QTEST_MAIN(TestFileHeld)
#include "tst_fileheld.moc"
