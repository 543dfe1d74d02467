// Figures of the yearly, monthly and daily trends on the cached
// 1,000,000-record database: the time a window takes to fill its result
// (the grouped query, the sums per period, the totals row, the swap, the
// grid and the chart) beside the bare grouped SQL behind it (the same
// statement fetched through the same driver), run side by side in this
// process. The yearly trend runs over the whole database, the monthly and
// daily trends over the last full year of the sample data.
//
// Usage: bench_trends [DATABASE]. Without one it uses the tallies' cached
// database (uriage-1m.fdb, revenue-1m.fdb or tallies-1m.fdb beside this
// program), generating tallies-1m.fdb with kivuna-mkdb when there is none.
#include "comparisons/Suii.h"
#include "BenchSupport.h"
#include "core/DMp.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DMdbsyukei.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

namespace {

// The bare statement: the same grouped SQL over the same range, every row read.
double bare(Connection &c, const QDate &s, const QDate &e, int *rows)
{
    TConditions cond;
    cond.start = s;
    cond.end = e;
    const TConditionSql sql = BuildConditionSql(cond, QStringLiteral("U"));
    QElapsedTimer t;
    t.start();
    Query q = c.exec(Trend::Statement(sql), sql.binds());
    int n = 0;
    while (q.next()) {
        q.value(0);
        q.value(1);
        q.value(2);
        ++n;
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
    TDM_db_lookup &lookup = session.lookup;
    TDM_db_syukei syukei;

    const QDate first = m.SQLC_DB.scalar("SELECT MIN(URIAGE_DATE) FROM T_URIAGE").toDate();
    const QDate last = m.SQLC_DB.scalar("SELECT MAX(URIAGE_DATE) FROM T_URIAGE").toDate();
    const QString closing = TDM_p::ClosingDayText(lookup.SHIMEBI());
    const int k = lookup.KESSANTSUKI() >= 1 && lookup.KESSANTSUKI() <= 12 ? lookup.KESSANTSUKI() : 12;
    std::printf("database %s, %s revenue records from %s to %s\n", qPrintable(path),
                qPrintable(m.SQLC_DB.scalar("SELECT COUNT(*) FROM T_URIAGE").toString()),
                qPrintable(first.toString("yyyy/MM/dd")), qPrintable(last.toString("yyyy/MM/dd")));
    std::printf("%-10s %-24s %8s %10s %10s %7s   goal <= 1.20\n", "trend", "range", "days", "bare ms", "window ms", "ratio");

    struct Case {
        TTrendWindow::Kind kind;
        TTrendInput in;
        QDate s, e;
    };
    QList<Case> cases;
    {
        // Every fiscal year of the database.
        Case y{TTrendWindow::Yearly, {}, {}, {}};
        y.in.Y1 = TDM_p::FISCAL_YEAR(first.year(), first.month(), k);
        y.in.Y2 = TDM_p::FISCAL_YEAR(last.year(), last.month(), k);
        y.s = TDM_p::FISCAL_START_DATE(y.in.Y1, k, closing);
        y.e = TDM_p::FISCAL_END_DATE(y.in.Y2, k, closing);
        cases << y;
        // The last full year of the sample data: 2013/12 to 2014/11.
        Case mo{TTrendWindow::Monthly, {}, {}, {}};
        mo.in.Y1 = 2013, mo.in.M1 = 12, mo.in.Y2 = 2014, mo.in.M2 = 11;
        mo.s = TDM_p::CALC_START_DATE(2013, 12, closing);
        mo.e = TDM_p::CALC_END_DATE(2014, 11, closing);
        cases << mo;
        Case d{TTrendWindow::Daily, {}, mo.s, mo.e};
        d.in.Conditions.start = mo.s;
        d.in.Conditions.end = mo.e;
        cases << d;
    }

    bool allMet = true;
    for (const Case &c : cases) {
        std::unique_ptr<TTrendWindow> w;
        if (c.kind == TTrendWindow::Yearly) w = std::make_unique<TF_suii_y>(nullptr);
        else if (c.kind == TTrendWindow::Monthly) w = std::make_unique<TF_suii_m>(nullptr);
        else w = std::make_unique<TF_suii_d>(nullptr);
        w->resize(1200, 800);
        w->Committed = c.in;
        w->HasCommitted = true;
        int rows = 0;
        // Warm-up of both, then alternating runs; the best of five each.
        const Bench::Best best = Bench::BestOf(
            5, [&] { return bare(m.SQLC_DB, c.s, c.e, &rows); }, [&] { return w->A_EXECSQLExecute(); });
        if (!best.warmedUp || !best.ok) return 1;
        const double b = best.bare, win = best.window;
        const double ratio = win / b;
        allMet = allMet && ratio <= 1.2;
        const QString range = c.s.toString("yyyy/MM/dd") + " - " + c.e.toString("yyyy/MM/dd");
        std::printf("%-10s %-24s %8d %10.1f %10.1f %7.2f   %s\n", qPrintable(w->ReportDef().WindowName), qPrintable(range), rows,
                    b, win, ratio, ratio <= 1.2 ? "met" : "NOT met");
    }
    Bench::PrintPeakMemory();
    std::printf("%s\n", allMet ? "every trend within 1.2 times its bare SQL" : "some trends above 1.2 times their bare SQL");
    return 0;
}
