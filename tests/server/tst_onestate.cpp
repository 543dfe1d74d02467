// What one run reads is one committed state of the database while another
// workstation keeps saving: the year-on-year comparison, the revenue list and
// the calendar over TCP against the tests' own server. The other workstation
// is an attachment on a thread of its own; it commits a save between two
// statements of the run (the statement seam of Connection), so the test does
// not depend on timing: every statement after the first meets a commit the
// run must not see.
#include <QtTest>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "DataModules.h"
#include "comparisons/Hikaku.h"
#include "data/Connection.h"
#include "data/Money.h"
#include "records/Fnippo.h"
#include "records/Furiage.h"
#include "records/Furiage_sql.h"
#include "tallies/DatasetResult.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Another workstation saving revenue records of one store, product, day and
// amount: save() returns once its save has committed.
class OtherSaver {
public:
    OtherSaver(const QString &path, const QString &tenpo, const QString &syohin, const QDate &day, double amount)
    {
        m_thread = std::thread([=, this] {
            Connection b(QStringLiteral("OtherSaver"));
            try {
                b.setDatabaseText(QStringLiteral("127.0.0.1:") + path);
                b.open();
            } catch (const DbError &e) {
                std::lock_guard<std::mutex> l(m_mutex);
                m_error = e.text();
                m_stop = true;
                m_cv.notify_all();
                return;
            }
            std::unique_lock<std::mutex> l(m_mutex);
            for (;;) {
                m_cv.wait(l, [this] { return m_stop || m_requested > m_saved; });
                if (m_stop) return;
                l.unlock();
                QString error;
                try {
                    Transaction tr(b);
                    b.exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID, SYOHIN_ID, SU, TANKA, URIAGE) "
                           "VALUES (?, ?, ?, ?, 1, ?, ?)",
                           {b.nextId("STR_GET_URIAGE_ID"), QDateTime(day, QTime(0, 0)), tenpo, syohin, amount, amount});
                    tr.commit();
                } catch (const DbError &e) {
                    error = e.text();
                }
                l.lock();
                if (!error.isEmpty()) m_error = error;
                ++m_saved;
                m_cv.notify_all();
            }
        });
    }
    ~OtherSaver()
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_stop = true;
            m_cv.notify_all();
        }
        m_thread.join();
    }
    void save()
    {
        std::unique_lock<std::mutex> l(m_mutex);
        if (m_stop) throw DbError(m_error);
        const int target = ++m_requested;
        m_cv.notify_all();
        m_cv.wait(l, [&] { return m_stop || m_saved >= target; });
        if (!m_error.isEmpty()) throw DbError(m_error);
    }
    int saved()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_saved;
    }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_requested = 0, m_saved = 0;
    bool m_stop = false;
    QString m_error;
};

// The statement seam for one test: before each statement of this thread
// whose text contains `table`, the hook runs.
struct BeforeStatements {
    BeforeStatements(const QString &table, std::function<void()> hook)
    {
        Connection::setStatementHook([table, hook](const QString &sql) {
            if (sql.contains(table, Qt::CaseInsensitive)) hook();
        });
    }
    ~BeforeStatements() { Connection::setStatementHook({}); }
};

// A save the way an editor of this workstation makes it: the revenue
// buffer, its identifier, the save's transaction.
bool saveRevenue(TDM_db_m &m, const QString &tenpo, const QString &syohin)
{
    Dataset &u = m.CDS_URIAGE;
    m.openBuffer(u);
    u.append();
    u.fieldByName("URIAGE_DATE").setValue(QDateTime(QDate(2015, 1, 2), QTime(0, 0)));
    u.fieldByName("TENPO_ID").setValue(tenpo);
    u.fieldByName("SYOHIN_ID").setValue(syohin);
    u.fieldByName("TANKA").setValue(1);
    u.post();
    return m.URIAGE_APPLY();
}

} // namespace

class TestOneState : public QObject {
    Q_OBJECT

    std::unique_ptr<ReportFixture> fx;
    DataModules *dm = nullptr;
    QString storeA, storeB, prod;

    static QString num(THikakuWindow &w, int row, const char *field)
    {
        Dataset &d = static_cast<TDatasetResult *>(w.Result())->Data();
        const QVariant v = d.valueAt(row, d.fieldIndex(field));
        return v.isNull() ? QString() : QString::number(Money::fromVariant(v).toDouble(), 'g', 12);
    }
    static int rows(THikakuWindow &w) { return static_cast<TDatasetResult *>(w.Result())->Data().recordCount(); }

    std::unique_ptr<THikakuWindow> storeComparison(int y, int m)
    {
        auto w = std::make_unique<THikakuWindow>(nullptr, Comparisons::Def(Comparisons::Tenpo));
        w->ConditionEditor = [y, m](THikakuWindow &t) {
            t.Committed.Y = y;
            t.Committed.M = m;
            t.Committed.Conditions.value = ValueKind::Amount;
            t.HasCommitted = true;
            return true;
        };
        w->resize(900, 500);
        return w;
    }

private slots:
    void initTestCase()
    {
        const QString problem = TestServer::UseForTests();
        if (!problem.isEmpty()) QFAIL(qPrintable(problem));
    }
    void cleanupTestCase() { Connection::useEmbeddedEngine(); }

    void init()
    {
        fx = std::make_unique<ReportFixture>();
        dm = &fx->dm;
        QVERIFY(!dm->c().isEmbedded());
        // The fiscal year is the calendar year: in January the month and
        // the fiscal year to date are the same span.
        dm->c().exec("UPDATE T_KAISYA SET KESSANTSUKI = 12, SHIMEBI = '末日'");
        storeA = dm->tenpo("01");
        storeB = dm->tenpo("02");
        const QString c = dm->klass("1");
        const QString g = dm->group("11", c);
        prod = dm->syohin("100", c, g);
        dm->revenue({2015, 1, 5}, storeA, prod, c, g, 1, 100);
        dm->revenue({2015, 1, 6}, storeB, prod, c, g, 1, 50);
        dm->revenue({2014, 12, 20}, storeA, prod, c, g, 1, 70);   // the fiscal year before
        dm->revenue({2014, 1, 10}, storeA, prod, c, g, 1, 30);    // a year earlier
        dm->lookup->Master_Open();
    }
    void cleanup()
    {
        dm = nullptr;
        fx.reset();
    }

    // Each statement of the run meets a save of store A's January revenue
    // committed just before it: the run still reads the state at its start,
    // so this month equals the fiscal year to date on every row. The next
    // run reads the saves committed before it.
    void comparisonInJanuaryReadsOneState()
    {
        OtherSaver other(dm->db.path(), storeA, prod, {2015, 1, 20}, 10);
        BeforeStatements seam("T_URIAGE", [&] { other.save(); });
        auto w = storeComparison(2015, 1);
        int savedBefore = 0;
        for (int run = 0; run < 3; ++run) {
            savedBefore = other.saved();
            if (run == 0) w->A_SQLExecute();
            else QVERIFY(w->A_EXECSQLExecute());
            QVERIFY2(fx->prompts.shown().isEmpty(), qPrintable(fx->prompts.texts().join('\n')));
            QVERIFY(w->Result());
            QVERIFY2(other.saved() >= savedBefore + 3, "the other workstation committed between the run's statements");
            QCOMPARE(rows(*w), 3);   // stores A and B, the totals row
            for (int r = 0; r < rows(*w); ++r) QCOMPARE(num(*w, r, "KONKI"), num(*w, r, "KONKI_RUIKEI"));
            QCOMPARE(num(*w, 0, "KONKI"), QString::number(100 + 10 * savedBefore));
            QCOMPARE(num(*w, 2, "KONKI_RUIKEI"), QString::number(150 + 10 * savedBefore));
            QCOMPARE(num(*w, 0, "ZENKI"), QString("30"));
            QVERIFY(!dm->c().inTransaction());
        }
    }

    // A run that fails ends its snapshot too: a save of this workstation
    // afterwards goes through.
    void failedRunEndsItsSnapshot_data()
    {
        QTest::addColumn<bool>("databaseError");
        QTest::newRow("database error between statements") << true;
        QTest::newRow("closing month out of range") << false;
    }
    void failedRunEndsItsSnapshot()
    {
        QFETCH(bool, databaseError);
        int statements = 0;
        BeforeStatements seam("T_URIAGE", [&] {
            if (databaseError && ++statements == 2) throw DbError(QStringLiteral("接続が切れました。"));
        });
        if (!databaseError) {
            dm->c().exec("UPDATE T_KAISYA SET KESSANTSUKI = 13");
            dm->lookup->Master_Open();
        }
        auto w = storeComparison(2015, 1);
        w->A_SQLExecute();
        QVERIFY(!w->Result());
        QCOMPARE(fx->prompts.shown().size(), 1);
        QCOMPARE(fx->prompts.texts().first(),
                 databaseError ? QString("接続が切れました。") : QString("集計する期間が不正です。"));
        QVERIFY(!dm->c().inTransaction());
        QVERIFY2(saveRevenue(*dm->m, storeA, prod), qPrintable(dm->m->LAST_ERROR));
        QCOMPARE(dm->value("SELECT COUNT(*) FROM T_URIAGE WHERE URIAGE_DATE = '2015-01-02'").toInt(), 1);
    }

    // The revenue list's rows are the state at the search's start while the
    // other workstation commits a record of the period before the rows are
    // read; its count and sums are those of the rows it shows.
    void revenueListReadsOneState()
    {
        DM_p->AUTO_LIST = false;
        OtherSaver other(dm->db.path(), storeB, prod, {2015, 1, 7}, 25);
        F_uriage_sql = new TF_uriage_sql(nullptr);
        F_uriage = new TF_uriage(nullptr);
        std::unique_ptr<TF_uriage> w(F_uriage);
        TConditions c;
        c.start = QDate(2015, 1, 1);
        c.end = QDate(2015, 1, 31);
        {
            BeforeStatements seam("T_URIAGE", [&] { other.save(); });
            QVERIFY(w->RunSearch(c));
        }
        QCOMPARE(other.saved(), 1);
        Dataset *ds = w->ListDataset();
        QCOMPARE(ds->recordCount(), 2);
        QCOMPARE(w->SB_Panel1->text(), QString("2 件"));
        double su = 0, uriage = 0;
        for (int r = 0; r < ds->recordCount(); ++r) {
            su += ds->valueAt(r, ds->fieldIndex("SU")).toDouble();
            uriage += ds->valueAt(r, ds->fieldIndex("URIAGE")).toDouble();
        }
        QCOMPARE(su, 2.0);
        QCOMPARE(uriage, 150.0);
        QCOMPARE(w->DBE_SUM_SU->text(), QString("2"));
        QCOMPARE(w->DBE_SUM_URIAGE->text(), QString("150"));
        QVERIFY(!dm->c().inTransaction());
        // The next search reads the record committed meanwhile.
        QVERIFY(w->RunSearch(c));
        QCOMPARE(w->SB_Panel1->text(), QString("3 件"));
        QCOMPARE(w->DBE_SUM_URIAGE->text(), QString("175"));
        QVERIFY(fx->prompts.shown().isEmpty());
    }

    // The calendar reads the holidays, then the day totals: a save committed
    // between the two is not in the month it shows.
    void calendarReadsOneState()
    {
        OtherSaver other(dm->db.path(), storeA, prod, {2015, 1, 8}, 1000);
        auto w = std::make_unique<TF_nippo>(nullptr);
        F_nippo = w.get();
        w->DISP_YEAR = 2015;
        w->DISP_MONTH = 1;
        w->A_CAL_INIExecute();
        {
            BeforeStatements seam("T_KYUJITSU", [&] { other.save(); });
            QVERIFY(w->A_SQLExecute());
        }
        QCOMPARE(other.saved(), 1);
        QCOMPARE(w->L_URIAGE->text(), QString("150"));
        QVERIFY(!dm->c().inTransaction());
        QVERIFY(w->A_SQLExecute());
        QCOMPARE(w->L_URIAGE->text(), QString("1,150"));
        QVERIFY(fx->prompts.shown().isEmpty());
    }
};

QTEST_MAIN(TestOneState)
#include "tst_onestate.moc"
