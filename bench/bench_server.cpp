// The sample database served over TCP by a Firebird server on the loopback
// address, beside the same file opened by the embedded engine in this
// process: reading one year of revenue records into a dataset, and the
// grouped query of a monthly tally by store. Prints each figure and the
// ratio TCP / embedded (the embedded engine is the baseline).
//
// Usage: bench_server [SAMPLE.FDB] [rounds]
// Without a file it takes data/SAMPLE.FDB of the build (made by the set-up),
// or generates a sample database once and keeps it beside this program.
#include "BenchSupport.h"
#include "BuildPaths.h"
#include "data/Connection.h"
#include "data/DatabaseFile.h"
#include "data/Dataset.h"
#include "data/SampleData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QDateTime kFrom(QDate(2013, 12, 1), QTime(0, 0));
const QDateTime kTo(QDate(2014, 11, 30), QTime(0, 0));

// One year of revenue records into a dataset, every row loaded.
int readYear(Connection &c)
{
    Dataset d(QStringLiteral("CDS_Q_URIAGE"));
    d.setCommandText(QStringLiteral("SELECT * FROM T_URIAGE WHERE URIAGE_DATE >= :D1 AND URIAGE_DATE <= :D2 "
                                    "ORDER BY URIAGE_DATE, URIAGE_ID"));
    d.setParam(QStringLiteral("D1"), kFrom);
    d.setParam(QStringLiteral("D2"), kTo);
    d.open(c);
    const int n = d.recordCount();
    d.close();
    return n;
}

// The monthly tally by store: one grouped query, every row read.
int monthlyByStore(Connection &c)
{
    Query q = c.exec(QStringLiteral("SELECT TENPO_ID, URIAGE_Y, URIAGE_M, SUM(SU), SUM(URIAGE) FROM T_URIAGE "
                                        "WHERE URIAGE_DATE >= ? AND URIAGE_DATE <= ? "
                                        "GROUP BY TENPO_ID, URIAGE_Y, URIAGE_M"),
                         {kFrom, kTo});
    int n = 0;
    while (q.next()) ++n;
    return n;
}

template <typename F>
double timeIt(F f, int *rows)
{
    QElapsedTimer t;
    t.start();
    *rows = f();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString given = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;
    return Bench::Run([&] {
        const QString sample = Bench::SampleDatabase(given, QStringLiteral("bench_server_SAMPLE.FDB"));
        // Two copies of the same file: the server holds its copy exclusively.
        QTemporaryDir tmp;
        const QString local = tmp.path() + QStringLiteral("/LOCAL.FDB");
        const QString served = tmp.path() + QStringLiteral("/SERVED.FDB");
        if (!Bench::CopySample(sample, local) || !Bench::CopySample(sample, served)) return 1;

        Bench::LoopbackServer server;
        if (!Bench::StartServer(server, tmp.path() + QStringLiteral("/server"))) return 1;

        Connection embedded(QStringLiteral("bench_embedded"));
        embedded.setDatabaseText(QStringLiteral("127.0.0.1:") + local);
        embedded.open();
        Connection::useLoopbackServer(server.port, server.password);
        Connection tcp(QStringLiteral("bench_tcp"));
        tcp.setDatabaseText(QStringLiteral("127.0.0.1:") + served);
        tcp.open();
        if (!embedded.isEmbedded() || tcp.isEmbedded()) {
            std::fprintf(stderr, "routes are not as meant\n");
            return 1;
        }

        struct Case {
            const char *name;
            int (*run)(Connection &);
        };
        const Case cases[] = {{"one year of revenue into a dataset", readYear},
                              {"monthly tally by store (grouped query)", monthlyByStore}};
        std::printf("sample: %s, %d rounds (median), %s .. %s\n", qPrintable(QFileInfo(sample).fileName()), rounds,
                    qPrintable(kFrom.date().toString(Qt::ISODate)), qPrintable(kTo.date().toString(Qt::ISODate)));
        std::printf("%-40s %8s %12s %12s %8s\n", "", "rows", "embedded ms", "TCP ms", "TCP/emb");
        for (const Case &c : cases) {
            int rowsE = 0, rowsT = 0;
            timeIt([&] { return c.run(embedded); }, &rowsE);   // warm both caches
            timeIt([&] { return c.run(tcp); }, &rowsT);
            std::vector<double> e, t;
            for (int i = 0; i < rounds; ++i) {
                e.push_back(timeIt([&] { return c.run(embedded); }, &rowsE));
                t.push_back(timeIt([&] { return c.run(tcp); }, &rowsT));
            }
            const double me = Bench::Median(e), mt = Bench::Median(t);
            std::printf("%-40s %8d %12.1f %12.1f %8.2f%s\n", c.name, rowsE, me, mt, me > 0 ? mt / me : 0.0,
                        rowsE == rowsT ? "" : "  (row counts differ!)");
            std::fflush(stdout);
        }
        tcp.close();
        embedded.close();
        Connection::useEmbeddedEngine();
        return 0;
    });
}
