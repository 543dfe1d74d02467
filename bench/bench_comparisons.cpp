// Figures of the year-on-year comparisons (and, once it stands, the monthly
// comparison of fiscal years) on the 1,000,000-record database of the
// tallies' benchmark: the time a window takes to fill its result (four
// executions of one prepared grouped statement, the merge by key, the totals
// row, the swap into the grid) beside the bare SQL of its passes (the same
// statement executed and fetched four times through the same driver), run
// side by side in this process.
//
// Usage: bench_comparisons [DATABASE]. Without one it uses the cached
// database of the other benchmarks beside this program, else it generates
// tallies-1m.fdb with kivuna-mkdb and keeps it.
#include "comparisons/Hikaku.h"
#include "BenchSupport.h"
#include "core/DMp.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DMdbsyukei.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>

namespace {

// The bare passes: the window's statement with each pass's values, every
// row fetched and read.
double bare(Connection &c, TRowDim dim, const THikakuInput &in, int *rows)
{
    const QList<THikakuPass> passes =
        Hikaku::Passes(in.Y, in.M, DM_db_lookup->KESSANTSUKI(), DM_db_lookup->SHIMEBI());
    QElapsedTimer t;
    t.start();
    int n = 0;
    for (const THikakuPass &p : passes) {
        TConditions cond = in.Conditions;
        cond.periodOn = true;
        cond.start = p.from;
        cond.end = p.to;
        const TConditionSql sql = BuildConditionSql(cond, QStringLiteral("U"));
        Query q = c.exec(Hikaku::Sql(dim, true, sql.positional()), sql.binds());
        const int cols = q.record().count();
        while (q.next()) {
            for (int i = 0; i < cols; ++i) q.value(i);
            ++n;
        }
    }
    *rows = n;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = Bench::Database(argc, argv, Bench::CachedBesideProgram());

    Bench::Session session(path);
    TDM_db_m &m = session.m;
    TDM_db_syukei syukei;

    THikakuInput in;
    in.Y = 2014;
    in.M = 11;
    std::printf("database %s, %s revenue records, month %d/%d\n", qPrintable(path),
                qPrintable(m.SQLC_DB.scalar("SELECT COUNT(*) FROM T_URIAGE").toString()), in.Y, in.M);
    std::printf("%-22s %8s %10s %10s %7s   goal <= 1.20\n", "comparison", "rows", "bare ms", "window ms", "ratio");
    bool allMet = true;
    for (int k = Comparisons::Tenpo; k <= Comparisons::Syohin; ++k) {
        const THikakuDef &def = Comparisons::Def(Comparisons::Kind(k));
        auto w = std::make_unique<THikakuWindow>(nullptr, def);
        w->resize(1200, 800);
        w->Committed = in;
        w->HasCommitted = true;
        int rows = 0;
        // Warm-up of both, then alternating runs; the best of five each.
        const Bench::Best best = Bench::BestOf(
            5, [&] { return bare(m.SQLC_DB, def.Dim, in, &rows); }, [&] { return w->A_EXECSQLExecute(); });
        if (!best.ok) return 1;
        allMet = Bench::PrintRatio(def.Window.WindowName, rows, best) && allMet;
    }
    Bench::PrintPeakMemory();
    std::printf("%s\n", allMet ? "every comparison within 1.2 times its bare SQL" : "some comparisons above 1.2 times their bare SQL");
    return 0;
}
