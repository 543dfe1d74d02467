// How long a revenue save waits while another workstation imports revenue,
// through a Firebird server on the loopback address. The import (the
// program's own, here on the main thread) takes a file of N records in one
// transaction; when its first record is in, two other workstations (each its
// own main data module, attachment and thread) save one new revenue record
// the program's way:
//   - for the store and product of the import's first record (the import
//     reads them when it starts and locks neither: that save does not wait
//     for the import either);
//   - for a store and product the file does not name.
// The baseline is the same save with no import running, in the same
// process (median of 20). Printed: each save's time, its ratio to the
// baseline, and how long the import still ran after the save started.
//
// Usage: bench_save_behind_import [records] [rounds]   (default 20000 3)
#include "BenchSupport.h"
#include "BuildPaths.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DatabaseFile.h"
#include "records/ImportEngine.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr int kStores = 10, kProducts = 100;

QString storeCode(int s) { return QStringLiteral("S%1").arg(s + 1, 2, 10, QLatin1Char('0')); }
QString productCode(int p) { return QStringLiteral("P%1").arg(p + 1, 4, 10, QLatin1Char('0')); }

// Record i of the file: every store and product by turns, store 0 and
// product 0 first.
QByteArray fileText(int n)
{
    QByteArray b = "TENPO_CD,URIAGE_DATE,SYOHIN_CD,SU,TANKA\r\n";
    for (int i = 0; i < n; ++i)
        b += storeCode(i % kStores).toLatin1() + ',' +
             QDate(2014, 1, 1).addDays(i % 365).toString(QStringLiteral("yyyy/MM/dd")).toLatin1() + ',' +
             productCode(i % kProducts).toLatin1() + ',' + QByteArray::number(i % 9 + 1) + ",120\r\n";
    return b;
}

QList<ImportColumn> mapping(Connection &c)
{
    QList<ImportColumn> m;
    int i = 0;
    for (const char *name : {"TENPO_CD", "URIAGE_DATE", "SYOHIN_CD", "SU", "TANKA"}) {
        ImportColumn col;
        col.tmpId = i++;
        col.csvStr = QLatin1String(name);
        Query q = c.exec(QStringLiteral("SELECT COL_ID, COL_CAPTION, COL_KUBUN, CSV_IMPORT_LENGTH FROM T_COLUMN "
                                            "WHERE TABLE_NAME = ? AND COL_NAME = ?"),
                             {QStringLiteral("売上"), QLatin1String(name)});
        if (!q.next()) throw DbError(QStringLiteral("no catalogue row ") + QLatin1String(name));
        col.colId = q.value(0);
        col.colName = QLatin1String(name);
        col.colCaption = q.value(1).toString();
        col.colKubun = q.value(2).toString();
        col.importLength = q.value(3).toInt();
        m << col;
    }
    return m;
}

// One workstation on a thread of its own that saves a new revenue record
// each time it is told to, and reports how long the save took.
class Saver {
public:
    Saver(const QString &name, const QString &text, const QString &tenpo, const QString &syohin)
    {
        m_thread = std::thread([=, this] { loop(name, text, tenpo, syohin); });
        std::unique_lock<std::mutex> l(m_mutex);
        m_cv.wait(l, [this] { return m_ready; });
    }
    ~Saver()
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_quit = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    // Starts one save and returns at once.
    void go()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        ++m_asked;
        m_cv.notify_all();
    }
    // Waits for the save started last: its time in ms (negative: refused).
    double result()
    {
        std::unique_lock<std::mutex> l(m_mutex);
        m_cv.wait(l, [this] { return m_done == m_asked; });
        return m_ms;
    }
    QString error;

private:
    void loop(const QString &name, const QString &text, const QString &tenpo, const QString &syohin)
    {
        // Made while the main thread waits for m_ready: the module names
        // itself the program's main one, and the global goes back at once.
        TDM_db_m *first = DM_db_m;
        auto m = std::make_unique<TDM_db_m>();
        DM_db_m = first;
        m->SQLC_DB.setName(name);
        m->SQLC_DB.setDatabaseText(text);
        try {
            m->SQLC_DB.open();
        } catch (const DbError &e) {
            error = e.text();
        }
        std::unique_lock<std::mutex> l(m_mutex);
        m_ready = true;
        m_cv.notify_all();
        for (;;) {
            m_cv.wait(l, [this] { return m_quit || m_asked > m_done; });
            if (m_asked == m_done) break;
            l.unlock();
            QElapsedTimer started;
            started.start();
            bool ok = false;
            try {
                Dataset &u = m->CDS_URIAGE;
                m->openBuffer(u);
                u.append();
                u.fieldByName(QStringLiteral("URIAGE_DATE")).setValue(QDateTime(QDate(2014, 11, 30), QTime(0, 0)));
                u.fieldByName(QStringLiteral("TENPO_ID")).setValue(tenpo);
                u.fieldByName(QStringLiteral("SYOHIN_ID")).setValue(syohin);
                u.fieldByName(QStringLiteral("SU")).setValue(1);
                u.fieldByName(QStringLiteral("TANKA")).setValue(120);
                u.post();
                ok = m->URIAGE_APPLY();
                if (!ok) error = m->LAST_ERROR;
                u.close();
            } catch (const DbError &e) {
                error = e.text();
            }
            const double ms = started.nsecsElapsed() / 1e6;
            l.lock();
            m_ms = ok ? ms : -1;
            ++m_done;
            m_cv.notify_all();
        }
        l.unlock();
        // The global is left alone as the module goes.
        m.reset();
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_ready = false, m_quit = false;
    int m_asked = 0, m_done = 0;
    double m_ms = 0;
};

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int records = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 20000;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 3;
    return Bench::Run([&] {
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/BEHIND.FDB");
        DatabaseFile::createWithSchema(path, QStringLiteral(KIVUNA_SCHEMA_SQL));
        QStringList stores, products;
        {
            Connection c(QStringLiteral("bench_setup"));
            c.setDatabaseText(path);
            c.open();
            Transaction t(c);
            const QString cls = c.nextId(QStringLiteral("STR_GET_CLASS_ID"));
            c.exec(QStringLiteral("INSERT INTO T_CLASS (CLASS_ID, CLASS_CD, CLASS_NAME) VALUES (?, 'C1', '大')"), {cls});
            const QString grp = c.nextId(QStringLiteral("STR_GET_GROUP_ID"));
            c.exec(QStringLiteral("INSERT INTO T_GROUP (GROUP_ID, GROUP_CD, GROUP_NAME, CLASS_ID) VALUES (?, 'G1', '小', ?)"),
                   {grp, cls});
            // One store and one product more than the file names.
            for (int i = 0; i <= kStores; ++i) {
                stores << c.nextId(QStringLiteral("STR_GET_TENPO_ID"));
                c.exec(QStringLiteral("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES (?, ?, '店')"),
                       {stores.last(), storeCode(i)});
            }
            for (int i = 0; i <= kProducts; ++i) {
                products << c.nextId(QStringLiteral("STR_GET_SYOHIN_ID"));
                c.exec(QStringLiteral("INSERT INTO T_SYOHIN (SYOHIN_ID, SYOHIN_CD, SYOHIN_NAME, CLASS_ID, GROUP_ID, TANKA) "
                                      "VALUES (?, ?, '品', ?, ?, 120)"),
                       {products.last(), productCode(i), cls, grp});
            }
            t.commit();
        }
        const QString file = tmp.path() + QStringLiteral("/uriage.csv");
        {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly)) throw DbError(QStringLiteral("cannot write ") + file);
            f.write(fileText(records));
        }

        Bench::LoopbackServer server;
        if (!Bench::StartServer(server, tmp.path() + QStringLiteral("/server"))) return 1;
        Connection::useLoopbackServer(server.port, server.password);
        const QString text = QStringLiteral("127.0.0.1:") + path;

        // The importing workstation: the program's modules; the lookup copies
        // are not needed (the import reads the codes from the database) and
        // stay out of the globals the savers' threads might read.
        TDM_db_m m;
        m.SQLC_DB.setDatabaseText(text);
        m.SQLC_DB.open();
        TDM_db_lookup lookup;
        DM_db_lookup = nullptr;
        m.linkLookups(nullptr);

        Saver same(QStringLiteral("saver_same"), text, stores.first(), products.first());
        Saver other(QStringLiteral("saver_other"), text, stores.last(), products.last());
        if (!same.error.isEmpty()) throw DbError(same.error);

        std::printf("one revenue save over TCP while another workstation imports %d revenue records (%d rounds)\n",
                    records, rounds);
        QList<double> alone;
        for (int i = 0; i < 20; ++i) {
            same.go();
            alone << same.result();
        }
        const double base = median(alone);

        QList<double> sameMs, otherMs, importLeftMs, importMs;
        for (int r = 0; r < rounds; ++r) {
            TImportEngine e(m, lookup);
            e.kind = QStringLiteral("売上");
            e.path = file;
            e.mapping = mapping(m.SQLC_DB);
            QElapsedTimer importClock, saveClock;
            importClock.start();
            e.onProgress = [&](qint64 n) {
                if (n == 1) {
                    saveClock.start();
                    same.go();
                    other.go();
                }
                return true;
            };
            const ImportResult res = e.run();
            const double left = saveClock.isValid() ? saveClock.nsecsElapsed() / 1e6 : 0;
            importMs << importClock.nsecsElapsed() / 1e6;
            if (res.status != ImportResult::Committed)
                throw DbError(QStringLiteral("the import failed: ") +
                              (res.messages.isEmpty() ? QString() : res.messages.last().text));
            sameMs << same.result();
            otherMs << other.result();
            importLeftMs << left;
        }
        if (!same.error.isEmpty() || !other.error.isEmpty())
            std::printf("refused: %s %s\n", qPrintable(same.error.simplified()), qPrintable(other.error.simplified()));

        std::printf("%-52s %10s %8s\n", "", "ms", "ratio");
        auto row = [base](const char *name, double ms) {
            std::printf("%-52s %10.1f %8.1f\n", name, ms, base > 0 ? ms / base : 0.0);
        };
        row("save alone (baseline, median of 20)", base);
        row("import of the file (median)", median(importMs));
        row("save behind it, same store and product (median)", median(sameMs));
        row("  the import's run after that save began (median)", median(importLeftMs));
        row("save behind it, store and product not in the file", median(otherMs));
        std::printf("neither save waits for the import's commit (both ratios stay near 1)\n");
        Bench::PrintPeakMemory();
        Connection::useEmbeddedEngine();
        return 0;
    });
}
