// Figures of the cross tabulations and composition ratios over a full year of
// a 1,000,000-record database with every store: the time a window takes to
// fill its result (query, pivot or shares, totals row, swap, grids, charts)
// beside the bare grouped SQL behind it (the same statement fetched through
// the same driver), run side by side in this process; and the paint time of
// scrolling the product cross tabulation (every product x every store).
//
// Usage: bench_crosstab [DATABASE]. Without one it uses the tallies'
// benchmark's cached database beside this program, else it generates
// tallies-1m.fdb with kivuna-mkdb and keeps it.
#include "analyses/Fcross.h"
#include "analyses/Fkosei.h"
#include "core/DMp.h"
#include "core/MultiTitleDBGrid.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DMdbsyukei.h"
#include "tallies/Pivot.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QScrollBar>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

QString database(int argc, char **argv)
{
    if (argc > 1) return QString::fromLocal8Bit(argv[1]);
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString &name : {QStringLiteral("uriage-1m.fdb"), QStringLiteral("revenue-1m.fdb"), QStringLiteral("tallies-1m.fdb")})
        if (QFileInfo::exists(here + "/" + name)) return here + "/" + name;
    const QString path = here + "/tallies-1m.fdb";
    std::printf("generating %s (1,000,000 revenue records) ...\n", qPrintable(path));
    std::fflush(stdout);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(here + "/../kivuna-mkdb", {"--sample", path, "--records", "1000000"});
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "kivuna-mkdb failed\n");
        std::exit(1);
    }
    return path;
}

// The bare statement: every row fetched and every column read.
double bare(Connection &c, const QString &sql, const QVariantList &binds, int *rows)
{
    QElapsedTimer t;
    t.start();
    Query q = c.exec(sql, binds);
    const int cols = q.record().count();
    int n = 0;
    while (q.next()) {
        for (int i = 0; i < cols; ++i) q.value(i);
        ++n;
    }
    *rows = n;
    return t.nsecsElapsed() / 1e6;
}

// Warm-up of both, then alternating runs; the best of five each.
bool measure(const QString &name, const std::function<double(int *)> &bareRun, const std::function<bool()> &windowRun)
{
    int rows = 0;
    bareRun(&rows);
    if (!windowRun()) return false;
    double b = 1e18, w = 1e18;
    for (int i = 0; i < 5; ++i) {
        b = std::min(b, bareRun(&rows));
        QElapsedTimer t;
        t.start();
        if (!windowRun()) return false;
        w = std::min(w, t.nsecsElapsed() / 1e6);
    }
    const double ratio = w / b;
    std::printf("%-22s %8d %10.1f %10.1f %7.2f   %s\n", qPrintable(name), rows, b, w, ratio, ratio <= 1.2 ? "met" : "NOT met");
    return ratio <= 1.2;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString path = database(argc, argv);

    DM_p = new TDM_p;
    DM_p->GRID_SAVE = false;
    TDM_db_m m;
    m.SQLC_DB.setDatabaseText("127.0.0.1:" + path);
    m.SQLC_DB.open();
    TDM_db_lookup lookup;
    lookup.Master_Open();
    TDM_db_syukei syukei;

    // The last full year of the sample data, every store.
    TConditions c;
    c.start = QDate(2013, 12, 1);
    c.end = QDate(2014, 11, 30);
    std::printf("database %s, %s revenue records, %s stores, period %s - %s\n", qPrintable(path),
                qPrintable(m.SQLC_DB.scalar("SELECT COUNT(*) FROM T_URIAGE").toString()),
                qPrintable(m.SQLC_DB.scalar("SELECT COUNT(*) FROM T_TENPO").toString()), qPrintable(c.start.toString("yyyy/MM/dd")),
                qPrintable(c.end.toString("yyyy/MM/dd")));
    std::printf("%-22s %8s %10s %10s %7s   goal <= 1.20\n", "report", "rows", "bare ms", "window ms", "ratio");

    bool allMet = true;
    std::unique_ptr<TCrossWindow> products;
    for (TRowDim dim : {TRowDim::Class, TRowDim::Group, TRowDim::Syohin}) {
        auto w = std::make_unique<TCrossWindow>(nullptr, dim);
        w->resize(1200, 800);
        w->Committed = c;
        w->HasCommitted = true;
        const TPivotQuery query = w->QueryOf(c);
        allMet = measure(w->ReportDef().WindowName,
                         [&](int *rows) { return bare(m.SQLC_DB, Pivot::Sql(query), Pivot::Binds(query), rows); },
                         [&] { return w->A_EXECSQLExecute(); })
                 && allMet;
        if (dim == TRowDim::Syohin) products = std::move(w);
    }
    for (TRowDim dim : {TRowDim::Tenpo, TRowDim::Class, TRowDim::Group, TRowDim::Syohin}) {
        auto w = std::make_unique<TKoseiWindow>(nullptr, dim);
        w->resize(1200, 800);
        w->Committed = c;
        w->HasCommitted = true;
        const TConditionSql cs = BuildConditionSql(c, QStringLiteral("U"));
        allMet = measure(w->ReportDef().WindowName,
                         [&](int *rows) { return bare(m.SQLC_DB, w->Statement(cs), cs.binds(), rows); },
                         [&] { return w->A_EXECSQLExecute(); })
                 && allMet;
    }

    // Scrolling the product cross tabulation: the time to paint the value
    // grid at each of 40 scroll positions down and across.
    TMultiTitleDBGrid *g = products->DBGrid2;
    products->show();
    app.processEvents();
    g->grab();
    double worst = 0, total = 0;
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
    }
    std::printf("product cross tabulation, %d rows x %d columns: paint per scroll step %.1f ms average, %.1f ms worst "
                "(goal: under 16 ms, one frame) %s\n",
                products->Result()->Model()->rowCount(), products->Result()->Model()->columnCount(), total / (steps + 1), worst,
                worst < 16 ? "met" : "NOT met");
    std::printf("%s\n", allMet ? "every report within 1.2 times its bare SQL" : "some reports above 1.2 times their bare SQL");
    products.reset();
    delete DM_p;
    DM_p = nullptr;
    return 0;
}
