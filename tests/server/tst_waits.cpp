// The main thread's waits for the server (a statement behind another
// workstation's lock, through a relay on the loopback address): a call comes
// back as soon as its answer does, whatever the moment, also the moment its
// busy window appears; each wait of one action shows the busy window and
// leaves the cursor as it found it; and what falls due meanwhile (a timer's
// list read, a window's activation) runs after the wait, in a transaction of
// its own, never inside the waiting one.
#include <QElapsedTimer>
#include <QMessageBox>
#include <QtTest>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "../masters/MasterTestEnv.h"
#include "RelayedTest.h"
#include "core/Fclose.h"
#include "core/Prompter.h"
#include "data/Connection.h"
#include "ProgramStart.h"
#include "WindowKinds.h"
#include "core/DMp.h"
#include "core/Fmain.h"
#include "core/MdiChild.h"
#include "data/DMdbm.h"
#include "masters/CategoryTree.h"

#include <QDialog>
#include <QLabel>
#include <QMdiArea>

namespace {

using Steady = std::chrono::steady_clock;

// Another workstation that holds a store's row (updated in a transaction of
// its own, on a thread of its own) until it is told to let go: at a moment
// given, or at once.
class Holder {
public:
    Holder(const TestDb &db, const QString &storeId)
    {
        m_thread = std::thread([this, &db, storeId] {
            std::unique_ptr<Connection> c;
            try {
                c = db.openAnother(QStringLiteral("holder"));
                Transaction t(*c);
                c->execute(QStringLiteral("UPDATE T_TENPO SET TENPO_NAME = TENPO_NAME WHERE TENPO_ID = ?"), {storeId});
                std::unique_lock<std::mutex> lock(m_mutex);
                m_held = true;
                m_cv.notify_all();
                m_cv.wait(lock, [this] { return m_letGo.has_value(); });
                const Steady::time_point at = *m_letGo;
                lock.unlock();
                std::this_thread::sleep_until(at);
                t.rollback();
            } catch (const DbError &e) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_error = e.text();
            }
            c.reset();
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_held = true;
            m_done = true;
            m_cv.notify_all();
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_held; });
    }
    ~Holder()
    {
        letGoAt(Steady::now());
        m_thread.join();
    }
    QString error()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_error;
    }
    void letGoAt(Steady::time_point at)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_letGo) m_letGo = at;
        m_cv.notify_all();
    }
    // Lets go now; back once the lock is gone.
    void letGo()
    {
        letGoAt(Steady::now());
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_done; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false, m_done = false;
    std::optional<Steady::time_point> m_letGo;
    QString m_error;
    std::thread m_thread;
};

struct Env : MasterEnv {
    QString storeA, storeB, klass, group1, group2;
    Env()
    {
        DM_p->AUTO_LIST = false;
        storeA = dm.tenpo("A");
        storeB = dm.tenpo("B");
        klass = dm.klass("1");
        group1 = dm.group("11", klass);
        group2 = dm.group("12", klass);
        dm.lookup->Master_Refresh();
    }
};

// The busy window that shows a wait for the server, while it shows.
TF_close *waitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *c = qobject_cast<TF_close *>(w); c && c->objectName() == "F_wait" && c->isVisible()) return c;
    return nullptr;
}

// The shown wait's delay, short for the test.
struct ShortDelay {
    explicit ShortDelay(int ms) { ServerCall::showAfterMs = ms; }
    ~ShortDelay() { ServerCall::showAfterMs = ServerCall::kShowAfterMs; }
};

// A call that never comes back is ended after a generous bound, so that the
// test fails instead of hanging: the main thread's loops are told to end.
class Rescue {
public:
    Rescue()
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(30000);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_used = true;
            QThread::currentThread()->exit(1);
        });
        m_timer.start();
    }
    bool used() const { return m_used; }

private:
    QTimer m_timer;
    bool m_used = false;
};

// A list window that reads whenever it becomes the active child.
class ReadingChild : public TMdiChild {
public:
    using TMdiChild::TMdiChild;
    std::function<void()> onActivate;

protected:
    void FormActivate() override
    {
        if (onActivate) onActivate();
    }
};

struct Read {
    bool duringSave = false;
    int stores = -1;
    QString error;
};

// A read of the stores as a list makes it, in a snapshot of its own.
Read readStores(Connection &c, bool saving)
{
    Read r;
    r.duringSave = saving;
    try {
        ReadSnapshot s(&c);
        r.stores = c.scalar("SELECT COUNT(*) FROM T_TENPO").toInt();
    } catch (const DbError &e) {
        r.error = e.text();
    }
    return r;
}

// The whole program over the tests' server through a relay, its main window
// shown and active, with one store.
struct Program {
    TestRegistryFile reg;
    TestDb db;
    ScriptedPrompter prompts;
    QString store;
    explicit Program(std::unique_ptr<TcpRelay> &relay)
    {
        const TestServer &server = TestServer::instance();
        UseProgramWindowKinds();
        Timing::setScale(0);
        store = db.conn().nextId("STR_GET_TENPO_ID");
        db.conn().exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES (?, '1', 'A')", {store});
        db.conn().close();
        ProgramStart::WriteSettings(db.path(), {}, {{"SV_PASSWORD", QString::fromUtf8(server.password())}});
        relay = std::make_unique<TcpRelay>(server.port());
        Connection::useLoopbackServer(relay->port(), server.password());
        DM_p = new TDM_p;
        new TF_main;
        F_main->show();
        F_main->activateWindow();
    }
    ~Program()
    {
        delete F_main;
        delete DM_p;
        DM_p = nullptr;
        Prompter::setUnattended(false);
    }
};

const QString kUpdate = QStringLiteral("UPDATE T_TENPO SET TENPO_NAME = 'w' WHERE TENPO_ID = ?");

// The holder lets go `ms` after the update of a store starts.
void letGoAfterTheUpdate(Holder &holder, int ms)
{
    Connection::setStatementHook([&holder, ms](const QString &sql) {
        if (sql == kUpdate) holder.letGoAt(Steady::now() + std::chrono::milliseconds(ms));
    });
}

// Runs an act once, at the first look (every 5 ms, from start()) that
// finds the busy window shown.
class OnceTheWaitShows {
public:
    explicit OnceTheWaitShows(std::function<void()> act) : m_act(std::move(act))
    {
        m_look.setInterval(5);
        QObject::connect(&m_look, &QTimer::timeout, [this] {
            if (m_done || !waitWindow()) return;
            m_done = true;
            m_act();
        });
    }
    void start() { m_look.start(); }
    void stop() { m_look.stop(); }
    bool done() const { return m_done; }

private:
    std::function<void()> m_act;
    QTimer m_look;
    bool m_done = false;
};

// A save that adds a store, then waits for the lock on `store` and is
// rolled back; `saving` is true while it runs. False where the rescue had
// to end its wait.
bool saveThatWaits(Connection &c, const QString &store, bool &saving)
{
    const Rescue rescue;
    saving = true;
    Transaction t(c);
    c.execute("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES (?, 'N', 'new')", {c.nextId("STR_GET_TENPO_ID")});
    c.execute(kUpdate, {store});
    t.rollback();
    saving = false;
    return !rescue.used();
}

} // namespace

class TestWaits : public RelayedTest {
    Q_OBJECT

    // The workstation of env through the relay, its waits for the server
    // shown in the busy window.
    Connection &relayedShowingWaits(Env &env)
    {
        throughRelay(env.dm);
        Connection &c = env.dm.c();
        TF_close::ShowWaits(c, nullptr);
        return c;
    }

private slots:
    // A statement waits for another workstation's lock, which goes as the
    // busy window appears (the answer is there before the window's first
    // turn of events), or at moments swept across the delay after which the
    // wait shows: each call comes back with its answer, never stays in its
    // wait.
    void callAnsweredAsItsWaitShows_data()
    {
        QTest::addColumn<bool>("asShown");
        QTest::newRow("the answer there as the window shows") << true;
        QTest::newRow("answers swept across the delay") << false;
    }
    void callAnsweredAsItsWaitShows()
    {
        QFETCH(bool, asShown);
        Env env;
        Connection &c = relayedShowingWaits(env);
        constexpr int kDelay = 40;
        const ShortDelay delay(kDelay);
        const auto show = c.onWaiting;
        const int refused = Connection::callsRefusedWhileWaiting();

        QList<int> moments;   // ms after the statement starts, the lock goes then
        if (asShown) moments << -1;
        else
            for (int ms = 0; ms <= 2 * kDelay; ms += 2) moments << ms;
        for (const int ms : moments) {
            Holder holder(env.dm.db, env.storeA);
            QVERIFY2(holder.error().isEmpty(), qPrintable(holder.error()));
            int shown = 0;
            c.onWaiting = [&](const QString &what) {
                if (!what.isEmpty() && ms < 0) {
                    // The answer comes before the busy window's first turn of events.
                    holder.letGo();
                    QThread::msleep(700);
                }
                if (!what.isEmpty()) ++shown;
                show(what);
            };
            Connection::setStatementHook([&](const QString &sql) {
                if (sql == kUpdate && ms >= 0) holder.letGoAt(Steady::now() + std::chrono::milliseconds(ms));
            });
            const Rescue rescue;
            int updated = -1;
            {
                Transaction t(c);
                updated = c.execute(kUpdate, {env.storeA});
                t.rollback();
            }
            Connection::setStatementHook({});
            QVERIFY2(!rescue.used(), qPrintable(ms < 0 ? QString("stayed in its wait (the answer there as it showed)")
                                                       : QString("stayed in its wait (the lock let go %1 ms after the start)").arg(ms)));
            QCOMPARE(updated, 1);
            QVERIFY(!waitWindow());
            if (ms < 0) QVERIFY(shown >= 1);
        }
        c.onWaiting = show;
        QCOMPARE(Connection::callsRefusedWhileWaiting(), refused);
    }

    // One action waits twice (two statements of one transaction, each
    // behind another workstation's lock), at the top or inside a modal
    // window: the two are one wait, which shows the busy window once with
    // the wait cursor, and once it is over the cursor is the one set before
    // (the action's own) and no busy window is left.
    void twoWaitsInOneAction_data()
    {
        QTest::addColumn<bool>("inModal");
        QTest::newRow("at the top") << false;
        QTest::newRow("inside a modal window") << true;
    }
    void twoWaitsInOneAction()
    {
        QFETCH(bool, inModal);
        Env env;
        Connection &c = relayedShowingWaits(env);
        const ShortDelay delay(40);
        const auto show = c.onWaiting;
        struct Seen {
            bool window = false;
            bool waitCursor = false;
        };
        QList<Seen> seen;
        c.onWaiting = [&](const QString &what) {
            show(what);
            if (what.isEmpty()) return;
            const QCursor *cursor = QApplication::overrideCursor();
            seen << Seen{waitWindow() != nullptr, cursor && cursor->shape() == Qt::WaitCursor};
        };
        Holder a(env.dm.db, env.storeA), b(env.dm.db, env.storeB);
        int statement = 0;
        // Each statement's lock goes 400 ms after it starts.
        Connection::setStatementHook([&](const QString &sql) {
            if (sql != kUpdate) return;
            (++statement == 1 ? a : b).letGoAt(Steady::now() + std::chrono::milliseconds(400));
        });
        QString failed;
        const auto action = [&] {
            try {
                Transaction t(c);
                c.execute(kUpdate, {env.storeA});
                c.execute(kUpdate, {env.storeB});
                t.rollback();
            } catch (const DbError &e) {
                failed = e.text();
            }
        };
        // The action's own cursor, set before it.
        QApplication::setOverrideCursor(Qt::BusyCursor);
        const Rescue rescue;
        if (inModal) {
            QDialog modal;
            QTimer::singleShot(0, &modal, [&] {
                action();
                modal.accept();
            });
            modal.exec();
        } else {
            action();
        }
        Connection::setStatementHook({});
        c.onWaiting = show;
        const QCursor *after = QApplication::overrideCursor();
        const bool ownCursor = after && after->shape() == Qt::BusyCursor;
        QApplication::restoreOverrideCursor();
        QVERIFY(!rescue.used());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QVERIFY2(seen.size() == 1, qPrintable(QString::number(seen.size())));
        for (const Seen &s : seen) {
            QVERIFY(s.window);
            QVERIFY(s.waitCursor);
        }
        QVERIFY(ownCursor);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!waitWindow());
    }

    // A scalar over a slow line (every answer 500 ms late) takes several
    // answers of the server: it is one wait to the clerk all the same. The
    // busy window shows once, and the wait cursor, once set, stays until
    // the value is there (looked at every 10 ms).
    void scalarOfSlowStepsIsOneWait()
    {
        Env env;
        Connection &c = relayedShowingWaits(env);
        const ShortDelay delay(1200);
        const auto show = c.onWaiting;
        int shown = 0;
        c.onWaiting = [&](const QString &what) {
            show(what);
            if (!what.isEmpty()) ++shown;
        };
        m_relay->delayAnswers(500);
        bool cursorSet = false, gap = false;
        QTimer look;
        look.setInterval(10);
        QObject::connect(&look, &QTimer::timeout, [&] {
            const QCursor *cursor = QApplication::overrideCursor();
            const bool waitCursor = cursor && cursor->shape() == Qt::WaitCursor;
            gap |= cursorSet && !waitCursor;
            cursorSet |= waitCursor;
        });
        look.start();
        const Rescue rescue;
        QElapsedTimer took;
        took.start();
        const QVariant stores = c.scalar("SELECT COUNT(*) FROM T_TENPO");
        const qint64 ms = took.elapsed();
        look.stop();
        m_relay->delayAnswers(0);
        c.onWaiting = show;
        QVERIFY(!rescue.used());
        QCOMPARE(stores.toInt(), 2);
        // Slow enough for the busy window, in steps each too short for it.
        QVERIFY2(ms >= 1500, qPrintable(QString::number(ms)));
        QCOMPARE(shown, 1);
        QVERIFY(cursorSet);
        QVERIFY(!gap);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!waitWindow());
    }

    // A save over a slow line asks the clerk something between two of its
    // statements (the first held the input, being slow): the box gets the
    // keys the clerk types into it, and the save goes on with the answer.
    void boxBetweenStatementsOfASaveGetsItsKeys()
    {
        Env env;
        Connection &c = relayedShowingWaits(env);
        const ShortDelay delay(1200);
        Prompter::clearScript();
        m_relay->delayAnswers(500);
        // The clerk presses Enter (its default: はい) once the box shows.
        QTimer look;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                look.stop();
                QTest::keyClick(box, Qt::Key_Return);
            }
        });
        const Rescue rescue;
        Prompter::Answer answer = Prompter::AnswerCancel;
        QString failed;
        try {
            Transaction t(c);
            c.execute("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES (?, 'N', 'new')",
                      {c.nextId("STR_GET_TENPO_ID")});
            look.start();
            answer = Prompter::ask(Prompter::Confirmation, "続けますか?", Prompter::YesNo);
            c.execute(kUpdate, {env.storeA});
            t.rollback();
        } catch (const DbError &e) {
            failed = e.text();
        }
        look.stop();
        m_relay->delayAnswers(0);
        QVERIFY(!rescue.used());
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(answer, Prompter::AnswerYes);
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(!waitWindow());
    }

    // While a save waits for another workstation's lock, the clerk's choice
    // in the category tree falls due (its pause ends inside the wait): the
    // list it reads is read once the save is over, in a transaction of its
    // own, and never shows the save's rows that were not committed (here
    // rolled back); nothing is refused, no box is opened.
    void timerDueWhileASaveWaits()
    {
        Env env;
        Connection &c = relayedShowingWaits(env);
        const ShortDelay delay(40);
        const int refused = Connection::callsRefusedWhileWaiting();
        const int stores = c.scalar("SELECT COUNT(*) FROM T_TENPO").toInt();
        TCategoryTree tree;
        tree.A_MAKE_VSTExecute();
        // The first choice is told before the save begins (its pause would
        // otherwise end inside the save too, a second choice).
        bool toldFirst = false;
        const auto first = connect(&tree, &TCategoryTree::NodeChanged, this, [&] { toldFirst = true; });
        QVERIFY(tree.LocateNode_group(env.group1));
        QTRY_VERIFY(toldFirst);
        disconnect(first);
        QList<Read> reads;
        bool saving = false;
        connect(&tree, &TCategoryTree::NodeChanged, this, [&] { reads << readStores(c, saving); });
        // Changed once the wait shows; its pause (250 ms) ends inside the wait.
        OnceTheWaitShows change([&] { QVERIFY(tree.LocateNode_group(env.group2)); });
        Holder holder(env.dm.db, env.storeA);
        letGoAfterTheUpdate(holder, 1500);
        change.start();
        reads.clear();
        QVERIFY(saveThatWaits(c, env.storeA, saving));
        change.stop();
        Connection::setStatementHook({});
        QVERIFY(change.done());
        QTRY_VERIFY_WITH_TIMEOUT(!reads.isEmpty(), 10000);
        QTest::qWait(300);   // the pause of any second choice
        QCOMPARE(reads.size(), 1);
        QVERIFY(!reads[0].duringSave);
        QVERIFY2(reads[0].error.isEmpty(), qPrintable(reads[0].error));
        QCOMPARE(reads[0].stores, stores);
        QCOMPARE(Connection::callsRefusedWhileWaiting(), refused);
        QCOMPARE(env.prompts.texts(), QStringList());
    }

    // Something begun on the main thread inside a wait for the server on
    // the same connection, past the program's own deferral (here the test's
    // timer): its statement is refused before it reaches the server (it
    // would read inside the waiting transaction), and counted; a message
    // asked for meanwhile, which the clerk could not answer with input
    // held, shows once the wait is over.
    void callBegunInsideAWaitIsRefused()
    {
        Env env;
        Connection &c = relayedShowingWaits(env);
        const ShortDelay delay(40);
        const int refused = Connection::callsRefusedWhileWaiting();
        QString error;
        QStringList toldInside;
        OnceTheWaitShows tryInside([&] {
            try {
                ReadSnapshot s(&c);
                c.scalar("SELECT COUNT(*) FROM T_TENPO");
            } catch (const DbError &e) {
                error = e.text();
            }
            Prompter::error(QStringLiteral("told"));
            toldInside = env.prompts.texts();
        });
        Holder holder(env.dm.db, env.storeA);
        letGoAfterTheUpdate(holder, 500);
        tryInside.start();
        int updated = -1;
        {
            const Rescue rescue;
            Transaction t(c);
            updated = c.execute(kUpdate, {env.storeA});
            t.commit();
            QVERIFY(!rescue.used());
        }
        tryInside.stop();
        Connection::setStatementHook({});
        QVERIFY(tryInside.done());
        QCOMPARE(updated, 1);
        QVERIFY(!error.isEmpty());
        QCOMPARE(Connection::callsRefusedWhileWaiting(), refused + 1);
        QCOMPARE(toldInside, QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(env.prompts.texts(), QStringList{"told"}, 10000);
        QCOMPARE(c.scalar("SELECT TENPO_NAME FROM T_TENPO WHERE TENPO_ID = ?", {env.storeA}).toString(), QString("w"));
    }

    // While a save of the program waits for another workstation's lock,
    // another list window is made the active one from code: its refresh
    // never reads inside the save (it would join the save's transaction and
    // show its rows that were not committed); what is active once the save
    // is over reads then, in a transaction of its own.
    void activationDueWhileASaveWaits()
    {
        Program program(m_relay);
        QVERIFY(!DM_p->DB_ERROR_FLG);
        QVERIFY(QTest::qWaitForWindowActive(F_main));
        const QString store = program.store;
        Holder holder(program.db, store);
        Connection &c = DM_db_m->SQLC_DB;
        QVERIFY(c.watch());
        const ShortDelay delay(40);
        const int refused = Connection::callsRefusedWhileWaiting();

        QList<Read> reads;
        bool saving = false;
        QPointer<ReadingChild> first = new ReadingChild(F_main);
        QPointer<ReadingChild> second = new ReadingChild(F_main);
        for (ReadingChild *w : {first.data(), second.data()}) w->onActivate = [&] { reads << readStores(c, saving); };
        // The windows outlive this test's reads (they go with the main
        // window, whose closing activates them): unhooked as the reads go.
        struct Unhook {
            QPointer<ReadingChild> &first, &second;
            ~Unhook()
            {
                for (ReadingChild *w : {first.data(), second.data()})
                    if (w) w->onActivate = nullptr;
            }
        } unhook{first, second};
        first->Show();
        second->Show();
        QTRY_COMPARE(F_main->MDIClient()->activeSubWindow(), second->SubWindow());
        reads.clear();

        OnceTheWaitShows activate([&] { F_main->MDIClient()->setActiveSubWindow(first->SubWindow()); });
        letGoAfterTheUpdate(holder, 1000);
        activate.start();
        QVERIFY(saveThatWaits(c, store, saving));
        activate.stop();
        Connection::setStatementHook({});
        QVERIFY(activate.done());
        // What the activations meanwhile asked for runs now: each read (for
        // the window active once the wait is over, when that changed) in a
        // transaction of its own.
        QTest::qWait(200);
        for (const Read &r : reads) {
            QVERIFY(!r.duringSave);
            QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
            QCOMPARE(r.stores, 1);
        }
        QCOMPARE(Connection::callsRefusedWhileWaiting(), refused);
        QCOMPARE(program.prompts.texts(), QStringList());
    }
};

QTEST_MAIN(TestWaits)
#include "tst_waits.moc"
