// A workstation whose connection to the database server is lost: a relay
// between it and the tests' server on the loopback address is cut the way a
// network fails (every connection at once, or only the server's answer to
// the import's commit). The user is told that the connection was lost, an
// import goes in whole or not at all and says which, and the next action
// connects again without a restart and saves nothing twice.
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QThread>
#include <QtTest>
#include <memory>

#include "DataModules.h"
#include "ImportColumns.h"
#include "RelayedTest.h"
#include "TcpRelay.h"
#include "data/AnswerWatch.h"
#include "data/Connection.h"
#include "platform/HeldInput.h"
#include "records/Fimport.h"
#include "records/Fprogress.h"
#include "records/ImportEngine.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const QString kLostHead = QStringLiteral("データベースサーバとの接続が切れたため、インポートを中止しました。");
const QString kWentInHead = QStringLiteral("インポートの終わりにデータベースサーバとの接続が切れましたが、");
const QString kReopenFailedHead = QStringLiteral("データベースサーバとの接続が切れているため、処理できません。");
const QString kCancelled = QStringLiteral("インポートを中止しました。\r\nファイルのデータは1件も取り込まれていません。");

bool anyReportFlag(const TDM_db_m &m)
{
    bool any = false;
#define KIVUNA_ANY(n) any |= m.MODIFY_FLG_##n;
    KIVUNA_MODIFY_FLAGS(KIVUNA_ANY)
#undef KIVUNA_ANY
    return any;
}

} // namespace

class TestLostConnection : public RelayedTest {
    Q_OBJECT

    QTemporaryDir m_dir;

    static void storesAndProduct(DataModules &dm)
    {
        dm.tenpo("S1");
        dm.tenpo("S2");
        const QString c1 = dm.klass("C1");
        dm.syohin("P1", c1, dm.group("G1", c1));
        dm.lookup->Master_Refresh();
    }

    QString revenueFile(int records)
    {
        QString text = QStringLiteral("TENPO_CD,URIAGE_DATE,SYOHIN_CD,SU,TANKA\r\n");
        for (int i = 1; i <= records; ++i) text += QStringLiteral("S1,2014/11/%1,P1,%1,100\r\n").arg(i);
        const QString p = m_dir.filePath("revenue.csv");
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write");
        QStringEncoder e("Shift_JIS");
        f.write(e.encode(text));
        return p;
    }

    static ImportResult importRevenue(DataModules &dm, const QString &path)
    {
        TImportEngine e(*dm.m, *dm.lookup);
        e.kind = ImportKinds::Uriage;
        e.path = path;
        e.mapping = MapImportColumns(dm.c(), ImportKinds::Uriage, {"TENPO_CD", "URIAGE_DATE", "SYOHIN_CD", "SU", "TANKA"});
        return e.run();
    }

    // The import window shown with file checked and its revenue columns
    // mapped, ready to run.
    static bool revenueImportShown(TF_import &w, DataModules &dm, const QString &file, int records)
    {
        w.IMPORT_KUBUN = ImportKinds::Uriage;
        w.show();
        if (!QTest::qWaitForWindowExposed(&w)) return false;
        w.E_FILE->setText(file);
        w.A_CSV_CHKExecute();
        if (w.REC_COUNT != qint64(records)) return false;
        const QStringList titles{"TENPO_CD", "URIAGE_DATE", "SYOHIN_CD", "SU", "TANKA"};
        const QList<ImportColumn> m = MapImportColumns(dm.c(), ImportKinds::Uriage, titles);
        Dataset &set = dm.m->CDS_IMPORT_COLUMN;
        for (int i = 0; i < titles.size(); ++i) {
            set.setRecNo(i + 1);
            ImportMapping::Assign(set, m[i].colId, m[i].colName, m[i].colCaption, m[i].colKubun, m[i].importLength);
        }
        return true;
    }

    static QString texts(const ImportResult &r)
    {
        QStringList t;
        for (const ImportMessage &m : r.messages) t << m.text;
        return t.join("\n---\n");
    }

private slots:
    // The connection is lost while the records go in (the relay cut before
    // the third insert), or only the answer to the commit is lost (the
    // commit reached the server). Either way the records are in the database
    // all or none, the message says which (never a bad line of the file, never
    // a guess), the indexes are active, and the next run of the file
    // connects again without a restart; a file that did not go in goes in
    // then once, one that went in is not asked to go in again.
    void importGoesInWholeOrNotAtAllAndSaysWhich_data()
    {
        QTest::addColumn<QString>("where");
        QTest::newRow("records") << "records";
        QTest::newRow("commit's answer") << "commit";
    }
    void importGoesInWholeOrNotAtAllAndSaysWhich()
    {
        QFETCH(QString, where);
        const int records = 6;
        DataModules dm;
        storesAndProduct(dm);
        const auto check = dm.db.openAnother("check");
        throughRelay(dm);
        const QVariant lostAttachment = dm.value("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        const QString file = revenueFile(records);

        int inserts = 0;
        Connection::setStatementHook([&](const QString &sql) {
            if (where == "records" && sql.startsWith("INSERT INTO T_URIAGE") && ++inserts == 3) m_relay->cut();
            if (where == "commit" && sql == "COMMIT") m_relay->loseNextAnswer();
        });
        dm.m->MODIFY_FLG_OFF();
        const ImportResult r = importRevenue(dm, file);
        Connection::setStatementHook({});

        const auto rows = [&] { return check->scalar("SELECT COUNT(*) FROM T_URIAGE").toInt(); };
        // The engine's view once the old attachment is gone, so that an
        // undecided transaction cannot turn either way after the check.
        const int after = rows();
        qInfo("%s: %d of %d records in", qPrintable(where), after, records);
        QVERIFY2(after == 0 || after == records, qPrintable(QString::number(after)));
        const QString said = texts(r);
        QVERIFY2(!said.contains("行の読込みに失敗しました"), qPrintable(said));
        if (where == "records") QCOMPARE(after, 0);
        if (after == 0) {
            QCOMPARE(r.status, ImportResult::Failed);
            QVERIFY2(r.messages.size() == 1 && r.messages[0].text.startsWith(kLostHead), qPrintable(said));
            QVERIFY2(said.contains("1件も取り込まれていません"), qPrintable(said));
        } else {
            QCOMPARE(r.status, ImportResult::Committed);
            QVERIFY2(r.messages.size() == 1 && r.messages[0].text.startsWith(kWentInHead), qPrintable(said));
            QVERIFY2(said.contains(QString("%1件はすべて取り込まれています").arg(records)), qPrintable(said));
            QVERIFY(anyReportFlag(*dm.m));
        }
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$RELATION_NAME = 'T_URIAGE' "
                               "AND COALESCE(RDB$INDEX_INACTIVE, 0) <> 0")
                     .toInt(),
                 0);

        // The next action: connected again, nothing twice.
        if (after == 0) {
            const ImportResult again = importRevenue(dm, file);
            QVERIFY2(again.status == ImportResult::Committed, qPrintable(texts(again)));
        } else {
            QVERIFY(dm.m->KYUJITSU_UPDATE({}, QDate(2014, 11, 3)));
        }
        QVERIFY(!dm.c().lost());
        QCOMPARE(rows(), records);
        QCOMPARE(check->scalar("SELECT COUNT(DISTINCT URIAGE_DATE) FROM T_URIAGE").toInt(), records);
        // The attachment that was lost is gone from the server.
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?", {lostAttachment}).toInt(),
                 0);
    }

    // An import on a network that falls silent in the middle of the records
    // (the relay forwards nothing more and closes nothing), run from the
    // import window. 中止 ends it while the network stays silent, and it says
    // that nothing went in; without 中止 the program gives the connection up
    // once the server shows it has no request of it (the bound lowered for
    // the test) and says the connection was lost and nothing went in. Either
    // way no record is in, and once the network answers again the next import
    // goes in whole. The same holds when the network dropped the
    // connection while the program stood idle, so that the import first
    // connects again on its own thread: 中止 and the watch act on the
    // connection the run uses now, not on the one that is gone.
    void importOnASilentNetworkEnds_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("idleDrop");
        QTest::newRow("中止") << true << false;
        QTest::newRow("without 中止") << false << false;
        QTest::newRow("中止, after an idle drop") << true << true;
        QTest::newRow("without 中止, after an idle drop") << false << true;
    }
    void importOnASilentNetworkEnds()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, idleDrop);
        const int records = 8;
        DataModules dm;
        storesAndProduct(dm);
        const auto check = dm.db.openAnother("check");
        throughRelay(dm);
        const QString file = revenueFile(records);
        // Where the connection is opened again.
        QThread *reopenedOn = nullptr;
        const auto reopened = dm.c().onReopened;
        dm.c().onReopened = [&] {
            reopenedOn = QThread::currentThread();
            reopened();
        };
        struct Limit {
            ~Limit() { AnswerWatch::limitMs = AnswerWatch::kLimitMs; }
        } limit;
        ScriptedPrompter prompts;

        TF_import w;
        QVERIFY(revenueImportShown(w, dm, file, records));

        // The network drops the connection while nothing is sent on it.
        if (idleDrop) {
            const QVariant gone = dm.value("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
            m_relay->cut();
            QElapsedTimer waited;
            waited.start();
            while (check->scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?", {gone}).toInt() > 0
                   && waited.elapsed() < 60000)
                QThread::msleep(5);
        }
        // The network falls silent before the third record goes; without
        // 中止 the server is asked about the run's attachment soon after.
        int inserts = 0;
        Connection::setStatementHook([&](const QString &sql) {
            if (!sql.startsWith("INSERT INTO T_URIAGE") || ++inserts != 3) return;
            m_relay->stall();
            if (!cancel) AnswerWatch::limitMs = 50;
        });
        // 中止 once the third record's request waits in the relay.
        bool pressed = false;
        QTimer press;
        press.setInterval(10);
        connect(&press, &QTimer::timeout, this, [&] {
            if (!cancel || pressed || !F_progress || m_relay->keptForServer() == 0) return;
            pressed = true;
            QTest::mouseClick(F_progress->BB_CANCEL, Qt::LeftButton);
        });
        press.start();
        {
            const Unstall bound(*m_relay);
            w.A_COMMITExecute();
        }
        press.stop();
        Connection::setStatementHook({});
        QCOMPARE(pressed, cancel);
        // After an idle drop the run connected again on its own thread.
        QCOMPARE(reopenedOn != nullptr, idleDrop);
        if (idleDrop) QVERIFY(reopenedOn != QThread::currentThread());
        const ImportResult &r = w.LastResult();
        const QString said = texts(r);
        QVERIFY2(r.messages.size() == 1, qPrintable(said));
        if (cancel) {
            QVERIFY2(r.status == ImportResult::Cancelled, qPrintable(said));
            QCOMPARE(r.messages[0].text, kCancelled);
        } else {
            QVERIFY2(r.status == ImportResult::Failed, qPrintable(said));
            QVERIFY2(said.startsWith(kLostHead), qPrintable(said));
            QVERIFY2(said.contains("ファイルのデータは1件も取り込まれていません。"), qPrintable(said));
            QVERIFY2(said.contains("応答がなかった"), qPrintable(said));
        }
        QCOMPARE(prompts.texts(), QStringList{r.messages[0].text});
        // Ended while the network is still silent: the relay still keeps the request.
        QVERIFY(m_relay->keptForServer() > 0);
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM T_URIAGE").toInt(), 0);

        // The network answers again: the next import connects again and goes in once.
        m_relay->resume();
        const ImportResult again = importRevenue(dm, file);
        QVERIFY2(again.status == ImportResult::Committed, qPrintable(texts(again)));
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM T_URIAGE").toInt(), records);
    }

    // A key the clerk typed while the program waited for the server is
    // still waiting to be handed over when an import's run begins: the run
    // leaves the keyboard to the clerk all the same, and Enter or Space on
    // the progress window's 中止 ends it at once, as a click does.
    void keysOnTheProgressWindowAfterAWait_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }
    void keysOnTheProgressWindowAfterAWait()
    {
        QFETCH(int, key);
        const int records = 8;
        DataModules dm;
        storesAndProduct(dm);
        const auto check = dm.db.openAnother("check");
        throughRelay(dm);
        const QString file = revenueFile(records);
        ScriptedPrompter prompts;
        TF_import w;
        QVERIFY(revenueImportShown(w, dm, file, records));

        // A wait for the server, during which the clerk types a key in the
        // import window; the run begins before it is handed over.
        bool typed = false;
        QTimer during;
        during.setInterval(10);
        connect(&during, &QTimer::timeout, this, [&] {
            if (typed || m_relay->kept() == 0) return;
            typed = true;
            QTest::keyClick(w.windowHandle(), Qt::Key_A);
            m_relay->resume();
        });
        m_relay->stall();
        during.start();
        {
            const Unstall bound(*m_relay);
            dm.value("SELECT COUNT(*) FROM T_TENPO");
        }
        during.stop();
        QVERIFY(typed);
        QVERIFY(HeldInput::Waiting() > 0);

        // The network falls silent before the third record goes; once its
        // request waits, the clerk presses the key on 中止. A key that does
        // nothing lets the run go on (the network answers again).
        int inserts = 0;
        Connection::setStatementHook([&](const QString &sql) {
            if (sql.startsWith("INSERT INTO T_URIAGE") && ++inserts == 3) m_relay->stall();
        });
        bool pressed = false, acted = false;
        QTimer press;
        press.setInterval(10);
        connect(&press, &QTimer::timeout, this, [&] {
            if (pressed || !F_progress || m_relay->keptForServer() == 0) return;
            if (!F_progress->isActiveWindow()) {
                F_progress->activateWindow();   // as the window manager does
                return;
            }
            pressed = true;
            QTest::keyClick(F_progress->windowHandle(), Qt::Key(key));
            acted = F_progress && F_progress->CANCEL_FLG;
            if (!acted) m_relay->resume();
        });
        press.start();
        {
            const Unstall bound(*m_relay);
            w.A_COMMITExecute();
        }
        press.stop();
        Connection::setStatementHook({});
        QVERIFY(pressed);
        QVERIFY(acted);
        const ImportResult &r = w.LastResult();
        QVERIFY2(r.status == ImportResult::Cancelled, qPrintable(texts(r)));
        QCOMPARE(prompts.texts(), QStringList{kCancelled});
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM T_URIAGE").toInt(), 0);
        m_relay->resume();
    }

    // The network falls silent as the commit goes, and the server, which
    // has not received the commit yet, carries it out while the program,
    // connected again, asks whether it went in (here between its questions
    // about the old attachment and about the run's first record). The old
    // attachment is asked about first, so the answer is the database's: the
    // file went in, and the clerk is not led to import it a second time.
    void wentInAsksAboutTheOldAttachmentFirst()
    {
        const int records = 4;
        DataModules dm;
        storesAndProduct(dm);
        const auto check = dm.db.openAnother("check");
        throughRelay(dm);
        const QVariant old = dm.value("SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        const QString file = revenueFile(records);
        const QString aliveQuestion =
            "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ? AND MON$REMOTE_PID = ?";
        struct Limit {
            ~Limit() { AnswerWatch::limitMs = AnswerWatch::kLimitMs; }
        } limit;
        int asked = 0;
        bool released = false, inHook = false;
        // The hook runs on the run's thread.
        Connection::setStatementHook([&](const QString &sql) {
            if (inHook) return;
            // The commit waits in the silent network; the watch soon gives
            // the connection up.
            if (sql == "COMMIT") {
                m_relay->stall();
                AnswerWatch::limitMs = 50;
            }
            // Opening again cannot end the old attachment this time.
            if (sql.startsWith("DELETE FROM MON$ATTACHMENTS")) throw DbError("not ended");
            // Before the second question about the old attachment the
            // network answers again: the server receives the commit,
            // carries it out and ends the attachment (as its monitoring shows).
            if (sql == aliveQuestion && ++asked == 2) {
                AnswerWatch::limitMs = AnswerWatch::kLimitMs;
                released = true;
                inHook = true;
                m_relay->resume();
                const auto server = dm.db.openAnother("server");
                QElapsedTimer waited;
                waited.start();
                while (server->scalar("SELECT COUNT(*) FROM MON$ATTACHMENTS A WHERE A.MON$ATTACHMENT_ID = ?", {old}).toInt() > 0
                       && waited.elapsed() < 60000)
                    QThread::msleep(5);
                inHook = false;
            }
        });
        ImportResult r;
        {
            const Unstall bound(*m_relay);
            TImportEngine e(*dm.m, *dm.lookup);
            e.kind = ImportKinds::Uriage;
            e.path = file;
            e.mapping = MapImportColumns(dm.c(), ImportKinds::Uriage, {"TENPO_CD", "URIAGE_DATE", "SYOHIN_CD", "SU", "TANKA"});
            r = e.runApart();
        }
        Connection::setStatementHook({});
        QVERIFY(released);
        QCOMPARE(check->scalar("SELECT COUNT(*) FROM T_URIAGE").toInt(), records);
        const QString said = texts(r);
        QVERIFY2(r.status == ImportResult::Committed, qPrintable(said));
        QVERIFY2(r.messages.size() == 1 && r.messages[0].text.startsWith(kWentInHead), qPrintable(said));
    }

    // A connection lost while nobody worked on it, the server then not
    // answering: the next action (a save, a report's read, a statement of its
    // own) says the connection is lost and could not be made again, without
    // anything else failing for it; once the server answers, the action
    // after it connects again, does its work once, and every report reads
    // anew.
    void nextActionConnectsAgain_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("save") << "save";
        QTest::newRow("read") << "read";
        QTest::newRow("statement") << "statement";
    }
    void nextActionConnectsAgain()
    {
        QFETCH(QString, action);
        DataModules dm;
        const auto check = dm.db.openAnother("check");
        throughRelay(dm);
        int day = 0;
        const auto act = [&]() -> QString {
            try {
                if (action == "save") {
                    if (!dm.m->KYUJITSU_UPDATE({}, QDate(2014, 11, ++day))) return dm.m->LAST_ERROR;
                } else if (action == "read") {
                    ReadSnapshot s(&dm.c());
                    dm.c().scalar("SELECT COUNT(*) FROM T_KYUJITSU");
                } else {
                    dm.c().scalar("SELECT COUNT(*) FROM T_KYUJITSU");
                }
            } catch (const DbError &e) {
                return e.text();
            }
            return {};
        };
        QCOMPARE(act(), QString());

        // The server goes away: the first statement on the dead connection
        // finds it lost (at the start of an action it tries at once to
        // connect again, which the server refuses now).
        serverAway();
        dm.m->MODIFY_FLG_OFF();
        // A save says in its own words, once, that it was not done, the
        // engine's reason below (not the reconnect's paragraph saying the
        // same again).
        const auto told = [&](const QString &t) {
            return action == "save" ? t.startsWith(QStringLiteral("データベースサーバとの接続が切れました。更新は行われていません。"))
                                          && !t.contains(kReopenFailedHead) && t.contains(QStringLiteral("\n\n"))
                                    : t.startsWith(kReopenFailedHead);
        };
        const QString refused = act();
        QVERIFY2(told(refused), qPrintable(refused));
        QVERIFY(dm.c().lost());
        QVERIFY(!dm.c().inTransaction());
        // Still down: told again, nothing else breaks.
        QVERIFY(told(act()));

        m_relay->setDown(false);
        QCOMPARE(act(), QString());
        QVERIFY(!dm.c().lost());
        QVERIFY(anyReportFlag(*dm.m));
        if (action == "save")
            QCOMPARE(check->scalar("SELECT COUNT(*) FROM T_KYUJITSU").toInt(), 2);   // the first day and the last
    }

    // A refused import reads who holds the import from the engine's
    // monitoring within a limit; the read is cancelled when the limit
    // passes. Within the limit the holder is named. A limit that passes
    // when the read has not even started (here the statement waits until
    // it has) cancels nothing else: the read ends either way, and the
    // statements and the rollback after it work.
    void monitoringReadHasALimit()
    {
        DataModules dm;
        Transaction a(dm.c());
        QVERIFY(dm.c().reserveAlone("T_TMP"));
        const auto b = dm.db.openAnother("B");
        Transaction tb(*b);
        QVERIFY(!b->reserveAlone("T_TMP"));
        QCOMPARE(b->reservationHolders("T_TMP").size(), 1);

        struct Limit {
            Limit() { Connection::monitoringLimitMs = 1; }
            ~Limit() { Connection::monitoringLimitMs = Connection::kMonitoringLimitMs; }
        } limit;
        const int cancelled = Connection::monitoringReadsCancelled();
        Connection::setStatementHook([&](const QString &sql) {
            if (!sql.contains("MON$CONTEXT_VARIABLES")) return;
            QElapsedTimer t;
            t.start();
            // A bound for a watch that never fires, not a measure of time.
            while (Connection::monitoringReadsCancelled() == cancelled && t.elapsed() < 60000) QThread::msleep(5);
        });
        QVERIFY(b->reservationHolders("T_TMP").size() <= 1);
        Connection::setStatementHook({});
        QCOMPARE(Connection::monitoringReadsCancelled(), cancelled + 1);
        for (int i = 0; i < 3; ++i) QCOMPARE(b->scalar("SELECT COUNT(*) FROM T_TENPO").toInt(), 0);
        tb.rollback();
        QVERIFY(!b->inTransaction());
        QCOMPARE(b->scalar("SELECT COUNT(*) FROM RDB$DATABASE").toInt(), 1);
        QVERIFY(!b->lost());
    }
};

QTEST_MAIN(TestLostConnection)
#include "tst_lostconnection.moc"
