// Two workstations entering revenue for the same store and product at the
// same time, through a Firebird server on the loopback address: each saver
// has its own attachment and thread and saves new records the program's way
// (edit buffer, reference locks, apply) in a loop for a number of seconds.
// The baseline is one saver alone for the same time, in the same process.
// Prints saves, refusals and the mean time of a save; the mean wait is what
// a save of the pair takes beyond a save alone (below 0 when the pair's
// commits share the server's disk writes). Goal: no refusal.
//
// Usage: bench_concurrent_saves [seconds]   (default 20: 20 s alone, 20 s as a pair)
#include "BenchSupport.h"
#include "BuildPaths.h"
#include "data/Connection.h"
#include "data/DMdbm.h"
#include "data/DatabaseFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace {

struct Figures {
    int saves = 0;
    int refusals = 0;
    double totalMs = 0;
    QString firstRefusal;
    double meanMs() const { return saves + refusals > 0 ? totalMs / (saves + refusals) : 0; }
};

// One workstation: its own main data module and attachment.
class Saver {
public:
    Saver(const QString &name, const QString &databaseText, const QString &tenpo, const QString &syohin)
        : m_name(name), m_text(databaseText), m_tenpo(tenpo), m_syohin(syohin)
    {
    }

    // Saves until `seconds` have passed; runs on a thread of its own, where
    // its data module and connection are made and go again.
    Figures run(int seconds)
    {
        {
            // The module names itself the program's main one; keep the global as it was.
            std::lock_guard<std::mutex> l(globals());
            TDM_db_m *before = DM_db_m;
            m_m = std::make_unique<TDM_db_m>();
            DM_db_m = before;
        }
        Figures f;
        Connection &c = m_m->SQLC_DB;
        c.setName(m_name);
        c.setDatabaseText(m_text);
        try {
            c.open();
        } catch (const DbError &e) {
            f.refusals = 1;
            f.firstRefusal = e.text();
            std::lock_guard<std::mutex> l(globals());
            m_m.reset();
            return f;
        }
        Dataset &u = m_m->CDS_URIAGE;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000LL) {
            QElapsedTimer t;
            t.start();
            bool ok = false;
            try {
                m_m->openBuffer(u);
                u.append();
                u.fieldByName(QStringLiteral("TENPO_ID")).setValue(m_tenpo);
                u.fieldByName(QStringLiteral("SYOHIN_ID")).setValue(m_syohin);
                u.fieldByName(QStringLiteral("TANKA")).setValue(120);
                u.post();
                ok = m_m->URIAGE_APPLY();
            } catch (const DbError &e) {
                m_m->LAST_ERROR = e.text();
            }
            f.totalMs += t.nsecsElapsed() / 1e6;
            if (ok) {
                ++f.saves;
            } else {
                ++f.refusals;
                if (f.firstRefusal.isEmpty()) f.firstRefusal = m_m->LAST_ERROR;
                u.close();
            }
        }
        u.close();
        c.close();
        {
            std::lock_guard<std::mutex> l(globals());
            m_m.reset();
        }
        return f;
    }

private:
    static std::mutex &globals()
    {
        static std::mutex m;
        return m;
    }
    QString m_name, m_text, m_tenpo, m_syohin;
    std::unique_ptr<TDM_db_m> m_m;
};

void printRow(const char *name, const Figures &f, double baseMs)
{
    std::printf("%-28s %8d %9d %12.2f %12.2f %8.2f\n", name, f.saves, f.refusals, f.meanMs(),
                f.meanMs() - baseMs, baseMs > 0 ? f.meanMs() / baseMs : 0.0);
    if (!f.firstRefusal.isEmpty())
        std::printf("    first refusal: %s\n", qPrintable(f.firstRefusal.simplified()));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 20;
    return Bench::Run([&] {
        QTemporaryDir tmp;
        const QString path = tmp.path() + QStringLiteral("/SAVES.FDB");
        DatabaseFile::createWithSchema(path, QStringLiteral(KIVUNA_SCHEMA_SQL));
        QString tenpo, syohin;
        {
            Connection c(QStringLiteral("bench_setup"));
            c.setDatabaseText(path);
            c.open();
            tenpo = c.nextId(QStringLiteral("STR_GET_TENPO_ID"));
            c.exec(QStringLiteral("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES (?, '1', '本店')"), {tenpo});
            syohin = c.nextId(QStringLiteral("STR_GET_SYOHIN_ID"));
            c.exec(QStringLiteral("INSERT INTO T_SYOHIN (SYOHIN_ID, SYOHIN_CD, SYOHIN_NAME, TANKA) VALUES (?, 'P1', '品', 120)"),
                   {syohin});
        }

        Bench::LoopbackServer server;
        if (!Bench::StartServer(server, tmp.path() + QStringLiteral("/server"))) return 1;
        Connection::useLoopbackServer(server.port, server.password);
        const QString text = QStringLiteral("127.0.0.1:") + path;

        std::printf("revenue saves for one store and one product over TCP, %d s alone and %d s as a pair\n", seconds,
                    seconds);
        std::printf("%-28s %8s %9s %12s %12s %8s\n", "", "saves", "refusals", "mean ms", "mean wait", "ratio");

        // Alone and in pairs by turns, so that a machine busy with other
        // work weighs on both alike.
        constexpr int kRounds = 4;
        const int slice = std::max(1, seconds / kRounds);
        Figures base, fa, fb;
        auto add = [](Figures &to, const Figures &f) {
            to.saves += f.saves;
            to.refusals += f.refusals;
            to.totalMs += f.totalMs;
            if (to.firstRefusal.isEmpty()) to.firstRefusal = f.firstRefusal;
        };
        for (int round = 0; round < kRounds; ++round) {
            Saver alone(QStringLiteral("saver_alone"), text, tenpo, syohin);
            Figures f;
            std::thread([&] { f = alone.run(slice); }).join();
            add(base, f);
            Saver a(QStringLiteral("saver_a"), text, tenpo, syohin);
            Saver b(QStringLiteral("saver_b"), text, tenpo, syohin);
            Figures ra, rb;
            std::thread ta([&] { ra = a.run(slice); });
            std::thread tb([&] { rb = b.run(slice); });
            ta.join();
            tb.join();
            add(fa, ra);
            add(fb, rb);
        }
        std::printf("(%d rounds of %d s alone, then %d s as a pair)\n", kRounds, slice, slice);
        printRow("one workstation (baseline)", base, base.meanMs());
        printRow("two workstations: A", fa, base.meanMs());
        printRow("two workstations: B", fb, base.meanMs());
        Figures both;
        add(both, fa);
        add(both, fb);
        printRow("two workstations: together", both, base.meanMs());
        std::printf("goal: no refusal ... %s\n", both.refusals == 0 ? "met" : "NOT met");

        Connection::useEmbeddedEngine();
        return 0;
    });
}
