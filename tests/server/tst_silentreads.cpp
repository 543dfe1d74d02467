// Reading a list while the network to the database server falls silent
// (the relay forwards nothing more and closes nothing): as the read's
// snapshot begins, or once the statement has answered and its rows come.
// The windows are painted meanwhile and show that the program waits for
// the server, and what the clerk types or clicks does nothing. Once the
// server shows that it has no request of the workstation (the bound lowered
// once the wait is seen), the reading ends as for a lost connection while
// the network is still silent, told once; a list read again keeps its rows,
// their count and the record the clerk chose. Where a new connection
// reaches the server, a search whose start found its connection given up
// is made on it at once.
#include <QtTest>
#include <memory>

#include "../masters/MasterTestEnv.h"
#include "RelayedTest.h"
#include "TcpRelay.h"
#include "core/Fclose.h"
#include "data/AnswerWatch.h"
#include "data/Connection.h"
#include "records/Furiage.h"
#include "records/Furiage_sql.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>

namespace {

// Enough revenue records that their rows come in many answers.
constexpr int kRecords = 3000;

struct Env : MasterEnv {
    QStringList revenue;
    Env()
    {
        DM_p->AUTO_LIST = false;
        DM_p->AUTO_REFRESH = true;
        const QString klass = dm.klass("1");
        const QString group = dm.group("11", klass);
        const QString product = dm.syohin("P", klass, group, 100);
        Transaction t(dm.c());
        Prepared q = dm.c().prepare("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, SYOHIN_ID, CLASS_ID, GROUP_ID, "
                                     "SU, TANKA, URIAGE, BIKOU) VALUES (?, ?, ?, ?, ?, 1, 100, 100, ?)");
        for (int i = 1; i <= kRecords; ++i) {
            const QString id = Connection::formatId(i);
            q.bindValue(0, id);
            q.bindValue(1, QDateTime(QDate(2014, 11, 30), QTime(0, 0)));
            q.bindValue(2, product);
            q.bindValue(3, klass);
            q.bindValue(4, group);
            q.bindValue(5, QString("remark of the record %1").arg(i));
            Connection::run(q);
            revenue << id;
        }
        t.commit();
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

} // namespace

class TestSilentReads : public RelayedTest {
    Q_OBJECT

private slots:
    void cleanup()
    {
        RelayedTest::cleanup();
        AnswerWatch::limitMs = AnswerWatch::kLimitMs;
    }

    void readOnASilentNetwork_data()
    {
        QTest::addColumn<QString>("read");     // "search" (a new search), "again" (the list activated)
        QTest::addColumn<QString>("silent");   // "start": as its snapshot begins; "rows": as its rows come
        QTest::addColumn<QString>("anew");     // a new connection meanwhile: "refused", "passes", "silent"
        QTest::newRow("search, at its start") << "search" << "start" << "refused";
        QTest::newRow("search, at its start, server reachable anew") << "search" << "start" << "passes";
        QTest::newRow("search, at its start, new connections silent too") << "search" << "start" << "silent";
        QTest::newRow("search, in its rows") << "search" << "rows" << "refused";
        QTest::newRow("read again, at its start") << "again" << "start" << "refused";
        QTest::newRow("read again, in its rows") << "again" << "rows" << "refused";
    }
    void readOnASilentNetwork()
    {
        QFETCH(QString, read);
        QFETCH(QString, silent);
        QFETCH(QString, anew);
        const bool reachable = anew == "passes";
        struct Bound {
            // A server that is silent when connecting again is found so within a second.
            Bound() { Connection::connectTimeoutMs = 1000; }
            ~Bound() { Connection::connectTimeoutMs = Connection::kConnectTimeoutMs; }
        } bound;
        Env env;
        throughRelay(env.dm);
        TF_close::ShowWaits(env.dm.c(), nullptr);
        F_uriage_sql = new TF_uriage_sql(nullptr);
        F_uriage = new TF_uriage(nullptr);
        // The list (and its search dialog with it) goes before the data modules.
        const std::unique_ptr<TF_uriage> list(F_uriage);
        F_uriage->show();
        F_uriage->AUTO_EXEC_FLG = false;
        TConditions all;
        all.periodOn = false;
        QVERIFY(F_uriage->RunSearch(all));
        Dataset *ds = F_uriage->ListDataset();
        QCOMPARE(ds->recordCount(), kRecords);
        const QString chosen = env.revenue[kRecords / 2];
        QVERIFY(ds->locate("URIAGE_ID", chosen));
        const QString count = F_uriage->SB_Panel1->text();
        const QString sums = F_uriage->DBE_SUM_SU->text() + " / " + F_uriage->DBE_SUM_URIAGE->text();
        const QString shown = QString("%1 rows, %2, %3").arg(kRecords).arg(count, sums);
        const auto showing = [&] {
            return QString("%1 rows, %2, %3")
                .arg(ds->recordCount())
                .arg(F_uriage->SB_Panel1->text(), F_uriage->DBE_SUM_SU->text() + " / " + F_uriage->DBE_SUM_URIAGE->text());
        };
        QString duringWait;

        // Not before the test has seen the wait.
        AnswerWatch::limitMs = 24 * 3600 * 1000;
        if (silent == "start") m_relay->stall();
        else
            Connection::setStatementHook([this](const QString &sql) {
                if (sql.startsWith("SELECT U.* FROM T_URIAGE")) m_relay->stallAfterAnswers(2);
            });
        // Once the relay keeps a request or its answer: the wait shows, the clerk types
        // and clicks the list; then the bound is lowered.
        bool seen = false;
        QElapsedTimer began;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, this, [&] {
            if (seen || m_relay->kept() == 0) return;
            const TF_close *w = waitWindow();
            if (!w || w->Label1->text() != Connection::answerWaitText()) return;
            // The clerk has waited a while before the server is asked.
            if (began.elapsed() < 2000) return;
            seen = true;
            // The rows read before stay shown while the new ones are awaited.
            duringWait = showing();
            QTest::keyClick(F_uriage, Qt::Key_F11);
            QTest::mouseClick(F_uriage, Qt::LeftButton);
            if (anew == "refused") m_relay->setDown(true);
            if (anew == "silent") m_relay->stallNewConnections(true);
            AnswerWatch::limitMs = 50;
        });
        look.start();
        env.prompts.clear();
        bool found = false;
        began.start();
        {
            const Unstall bound(*m_relay);
            if (read == "search") found = F_uriage->RunSearch(all);
            else F_uriage->Activated();
        }
        look.stop();
        const qint64 waited = began.elapsed();
        Connection::setStatementHook({});
        QVERIFY(seen);
        QCOMPARE(duringWait, shown);
        QVERIFY(!waitWindow());
        // Ended while the network is still silent: the relay still keeps
        // the request (or the answer to a request for rows sent ahead).
        QVERIFY(m_relay->kept() > 0);
        const QStringList said = env.prompts.texts();
        if (reachable) {
            QVERIFY2(found, qPrintable(said.join("\n---\n")));
            QCOMPARE(said, QStringList());
            QCOMPARE(ds->recordCount(), kRecords);
        } else {
            QVERIFY2(said.size() == 1 && said[0].startsWith("データベースサーバとの接続が切れ"),
                     qPrintable(said.join("\n---\n")));
            if (anew == "silent") {
                // The time named is the time the clerk waited: from the
                // search to the message, not the last probe's second.
                static const QRegularExpression named("のポート \\d+ から (\\d+) 秒以内に応答がありませんでした");
                const QRegularExpressionMatch m = named.match(said[0]);
                QVERIFY2(m.hasMatch(), qPrintable(said[0]));
                const qint64 seconds = m.captured(1).toLongLong();
                QVERIFY2(seconds >= 3 && seconds * 1000 <= waited + 1000,
                         qPrintable(QString("%1 s named, %2 ms waited").arg(seconds).arg(waited)));
            }
            // A new search that could not be read leaves the list as it
            // was, as a reading again does: its rows, their count and sums,
            // and the record chosen.
            if (read == "search") QVERIFY(!found);
            QCOMPARE(showing(), shown);
            QCOMPARE(ds->fieldByName("URIAGE_ID").asString(), chosen);
        }

        // The network answers again: the list is read again whole, the
        // chosen record still current where the list kept it.
        m_relay->resume();
        m_relay->setDown(false);
        env.prompts.clear();
        if (read == "search" && !reachable) QVERIFY(F_uriage->RunSearch(all));
        else F_uriage->Activated();
        QCOMPARE(env.prompts.texts(), QStringList());
        QCOMPARE(ds->recordCount(), kRecords);
        if (read == "again") QCOMPARE(ds->fieldByName("URIAGE_ID").asString(), chosen);
    }
};

QTEST_MAIN(TestSilentReads)
#include "tst_silentreads.moc"
