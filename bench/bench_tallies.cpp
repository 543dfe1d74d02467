// Figures of the eight tallies over a full year of a 1,000,000-record
// database: the time a window takes to fill its result (query, pivot, swap,
// grids) beside the bare grouped SQL behind it (the same statement fetched
// through the same driver), run side by side in this process; the peak
// memory; and the paint time of scrolling the product daily tally.
//
// Usage: bench_tallies [DATABASE]. Without one it uses the revenue list
// benchmark's cached database (REVENUE_1000000.FDB in $KIVUNA_BENCH_CACHE,
// default ~/.cache/kivuna-bench) when there is one, else it generates
// tallies-1m.fdb beside this program (under build/) with kivuna-mkdb and
// keeps it.
#include "BenchSupport.h"
#include "core/DMp.h"
#include "core/MultiTitleDBGrid.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "tallies/Pivot.h"
#include "tallies/Tally.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>

namespace {

// The bare statement: the same grouped SQL, every row fetched and read.
double bare(Connection &c, const TPivotQuery &pq, int *rows)
{
    QElapsedTimer t;
    t.start();
    // Read where the statement runs, as the tallies read, none of it kept.
    *rows = c.read<int>(Pivot::Sql(pq), Pivot::Binds(pq), [](Rows &q) {
        const int cols = q.record().count();
        int n = 0;
        while (q.next()) {
            for (int i = 0; i < cols; ++i) q.value(i);
            ++n;
        }
        return n;
    });
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The revenue list benchmark's cache ($KIVUNA_BENCH_CACHE or ~/.cache/kivuna-bench).
    QString cache = qEnvironmentVariable("KIVUNA_BENCH_CACHE");
    if (cache.isEmpty()) cache = QDir::homePath() + QStringLiteral("/.cache/kivuna-bench");
    const QString path = Bench::Database(
        argc, argv,
        {cache + QStringLiteral("/REVENUE_1000000.FDB"), QCoreApplication::applicationDirPath() + QStringLiteral("/tallies-1m.fdb")});

    Bench::Session session(path);
    TDM_db_m &m = session.m;

    // The last full year of the sample data: 2013/12 to 2014/11.
    const QDate s(2013, 12, 1), e(2014, 11, 30);
    std::printf("database %s, %s revenue records, period %s - %s\n", qPrintable(path),
                qPrintable(m.SQLC_DB.scalar("SELECT COUNT(*) FROM T_URIAGE").toString()), qPrintable(s.toString("yyyy/MM/dd")),
                qPrintable(e.toString("yyyy/MM/dd")));
    std::printf("%-22s %8s %10s %10s %7s   goal <= 1.20\n", "tally", "rows", "bare ms", "window ms", "ratio");

    bool allMet = true;
    std::unique_ptr<TTallyWindow> productDaily;
    for (int k = Tallies::TenpoD; k <= Tallies::SyohinM; ++k) {
        auto w = std::make_unique<TTallyWindow>(nullptr, Tallies::Def(Tallies::Kind(k)));
        w->resize(1200, 800);
        TTallyInput in;
        in.Conditions.start = s;
        in.Conditions.end = e;
        in.Y1 = 2013;
        in.M1 = 12;
        in.Y2 = 2014;
        in.M2 = 11;
        w->Committed = in;
        w->HasCommitted = true;
        const TPivotQuery pq = w->QueryOf(in);
        int rows = 0;
        // Warm-up of both, then alternating runs; the best of seven each.
        bare(m.SQLC_DB, pq, &rows);
        w->A_EXECSQLExecute();
        double b = 1e18, win = 1e18, piv = 1e18;
        for (int i = 0; i < 7; ++i) {
            if (qEnvironmentVariableIsSet("KIVUNA_BENCH_PARTS")) {
                QElapsedTimer tp;
                tp.start();
                Pivot::Run(m.SQLC_DB, pq);
                piv = std::min(piv, tp.nsecsElapsed() / 1e6);
            }
            b = std::min(b, bare(m.SQLC_DB, pq, &rows));
            QElapsedTimer t;
            t.start();
            if (!w->A_EXECSQLExecute()) return 1;
            win = std::min(win, t.nsecsElapsed() / 1e6);
        }
        if (piv < 1e18) std::printf("  (pivot alone %.1f ms)\n", piv);
        Bench::Best best;
        best.bare = b;
        best.window = win;
        allMet = Bench::PrintRatio(w->ReportDef().WindowName, rows, best) && allMet;
        if (k == Tallies::SyohinD) productDaily = std::move(w);
    }

    // Scrolling the product daily tally (every product x 365 days): the time
    // to paint the value grid at each of 40 scroll positions down and across.
    TMultiTitleDBGrid *g = productDaily->DBGrid2;
    productDaily->show();
    app.processEvents();
    g->grab();   // fonts and glyphs cached once
    double worst = 0, total = 0;
    std::vector<double> times;
    const int steps = 40;
    for (int i = 0; i <= steps; ++i) {
        g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum() * i / steps);
        g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum() * i / steps);
        QElapsedTimer t;
        t.start();
        g->grab();
        const double ms = t.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        total += ms;
        times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    const double p90 = times[times.size() * 9 / 10];
    std::printf("product daily tally, %d rows x %d columns: paint per scroll step %.1f ms average, %.1f ms at the "
                "90th percentile, %.1f ms worst (goal: 90th percentile under 16 ms, one frame) %s\n",
                productDaily->Result()->Model()->rowCount(), productDaily->Result()->Model()->columnCount(),
                total / (steps + 1), p90, worst, p90 < 16 ? "met" : "NOT met");
    Bench::PrintPeakMemory();
    std::printf("%s\n", allMet ? "every tally within 1.2 times its bare SQL" : "some tallies above 1.2 times their bare SQL");
    productDaily.reset();
    return 0;
}
