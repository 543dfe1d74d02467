// Figures of the ABC analysis over a full year of every product and of the
// weekday averages over the whole database, on a 1,000,000-record database:
// the time a window takes to fill its result (query, shares and ranks or day
// counts and averages, swap, grid, chart) beside the bare grouped SQL behind
// it (the same statement fetched through the same driver), run side by side
// in this process.
//
// Usage: bench_analyses [DATABASE]. Without one it uses the tallies'
// benchmark cache beside this program (uriage-1m.fdb, revenue-1m.fdb or
// tallies-1m.fdb), else it generates tallies-1m.fdb with kivuna-mkdb.
#include "analyses/Fabc_syohin.h"
#include "analyses/Favg_yobi.h"
#include "BenchSupport.h"
#include "core/DMp.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DMdbsyukei.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// The bare statement: every row fetched and every column read.
double bare(Connection &c, const QString &sql, const TConditionSql &a, const TConditionSql *b, int *rows)
{
    QElapsedTimer t;
    t.start();
    QStringList names;
    const QString positional = Dataset::toPositionalSql(sql, names);
    QVariantList binds;
    for (const QString &n : names) {
        for (const auto &p : a.params)
            if (p.first.compare(n, Qt::CaseInsensitive) == 0) binds << p.second;
        if (b)
            for (const auto &p : b->params)
                if (p.first.compare(n, Qt::CaseInsensitive) == 0) binds << p.second;
    }
    Query q = c.exec(positional, binds);
    const int cols = q.record().count();
    int n = 0;
    while (q.next()) {
        for (int i = 0; i < cols; ++i) q.value(i);
        ++n;
    }
    *rows = n;
    return t.nsecsElapsed() / 1e6;
}

// Best of five alternating runs of both.
bool measure(const char *name, const std::function<double(int *)> &sql, TChartReportWindow &w)
{
    int rows = 0;
    const Bench::Best best = Bench::BestOf(5, [&] { return sql(&rows); }, [&] { return w.A_EXECSQLExecute(); });
    if (!best.ok) std::exit(1);
    return Bench::PrintRatio(QString::fromUtf8(name), rows, best);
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

    std::printf("database %s, %s revenue records\n", qPrintable(path),
                qPrintable(m.SQLC_DB.scalar("SELECT COUNT(*) FROM T_URIAGE").toString()));
    std::printf("%-22s %8s %10s %10s %7s   goal <= 1.20\n", "report", "rows", "bare ms", "window ms", "ratio");

    bool allMet = true;
    {
        // The last full year of the sample data, every product.
        TConditions c;
        c.start = QDate(2013, 12, 1);
        c.end = QDate(2014, 11, 30);
        TF_abc_syohin w(nullptr);
        w.resize(1200, 800);
        w.Committed = c;
        w.HasCommitted = true;
        TConditionSql revenue, product;
        const QString sql = TF_abc_syohin::Sql(c, &revenue, &product);
        allMet = measure("F_abc_syohin (year)", [&](int *rows) { return bare(m.SQLC_DB, sql, revenue, &product, rows); }, w)
                 && allMet;
    }
    {
        // The whole database.
        TConditions c;
        c.start = m.SQLC_DB.scalar("SELECT MIN(URIAGE_DATE) FROM T_URIAGE").toDate();
        c.end = m.SQLC_DB.scalar("SELECT MAX(URIAGE_DATE) FROM T_URIAGE").toDate();
        TF_avg_yobi w(nullptr);
        w.resize(1200, 800);
        w.Committed = c;
        w.HasCommitted = true;
        TConditionSql cond;
        const QString sql = TF_avg_yobi::Sql(c, &cond);
        allMet = measure("F_avg_yobi (all)", [&](int *rows) { return bare(m.SQLC_DB, sql, cond, nullptr, rows); }, w) && allMet;
    }
    std::printf("%s\n", allMet ? "both within 1.2 times their bare SQL" : "some above 1.2 times their bare SQL");
    return 0;
}
