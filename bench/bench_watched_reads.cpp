// The revenue list of one year read through a Firebird server on the
// loopback address, twice side by side on the same served file: on a
// connection with an answer watch, whose reads on the main thread (the
// snapshot's start and end, the statement, the rows, the statement's end)
// are handed to the connection's own call thread while the main thread
// waits, and on a bare connection left unwatched, where the same reads run
// on the main thread (the baseline). Prints both, the ratio watched / bare and whether it is
// within the goal of 1.1.
//
// Usage: bench_watched_reads [SAMPLE.FDB] [rounds]
// Without a file it takes data/SAMPLE.FDB of the build (made by the set-up),
// or generates a sample database once and keeps it beside this program.
#include "BenchSupport.h"
#include "BuildPaths.h"
#include "data/AnswerWatch.h"
#include "data/Connection.h"
#include "data/DatabaseFile.h"
#include "data/Dataset.h"
#include "data/SampleData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QDateTime kFrom(QDate(2013, 12, 1), QTime(0, 0));
const QDateTime kTo(QDate(2014, 11, 30), QTime(0, 0));
constexpr double kGoal = 1.1;

const QString kListStatement = QStringLiteral("SELECT U.* FROM T_URIAGE U WHERE U.URIAGE_ID IS NOT NULL "
                                              "AND U.URIAGE_DATE >= :D1 AND U.URIAGE_DATE <= :D2");

// The list's fields, defined in code as the list's dataset has them: each
// column of its statement.
struct FieldDef {
    QString name;
    FieldType type;
    int size;
};
std::vector<FieldDef> g_fields;

void learnFields(Connection &c)
{
    Dataset d(QStringLiteral("columns"));
    d.setCommandText(kListStatement + QStringLiteral(" AND 1 = 0"));
    d.open(c);
    for (int i = 0; i < d.fieldCount(); ++i) g_fields.push_back({d.field(i).fieldName(), d.field(i).type(), d.field(i).size()});
    d.close();
}

// The revenue list of the year as the list reads it: its statement, its own
// order (date, store, record) and its identifier as key, every row loaded,
// then read again (as after a save or an activation).
int readList(Connection &c)
{
    Dataset d(QStringLiteral("CDS_Q_URIAGE"));
    for (const FieldDef &f : g_fields) d.addField(f.name, f.type, f.size);
    d.setCommandText(kListStatement);
    d.setParam(QStringLiteral("D1"), kFrom);
    d.setParam(QStringLiteral("D2"), kTo);
    d.setSortKeys({{QStringLiteral("URIAGE_DATE"), false}, {QStringLiteral("TENPO_ID"), false}, {QStringLiteral("URIAGE_ID"), false}});
    d.setKeyFields(QStringLiteral("URIAGE_ID"));
    d.open(c);
    d.refresh();
    const int n = d.recordCount();
    d.close();
    return n;
}

double timeIt(Connection &c, int *rows)
{
    QElapsedTimer t;
    t.start();
    *rows = readList(c);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString given = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 7;
    return Bench::Run([&] {
        const QString sample = Bench::SampleDatabase(given, QStringLiteral("bench_watched_reads_SAMPLE.FDB"));
        QTemporaryDir tmp;
        const QString served = tmp.path() + QStringLiteral("/SERVED.FDB");
        if (!Bench::CopySample(sample, served)) return 1;
        Bench::LoopbackServer server;
        if (!Bench::StartServer(server, tmp.path() + QStringLiteral("/server"))) return 1;
        Connection::useLoopbackServer(server.port, server.password);
        Connection bare(QStringLiteral("bench_bare"));
        bare.leaveUnwatched();
        bare.setDatabaseText(QStringLiteral("127.0.0.1:") + served);
        bare.open();
        Connection watched(QStringLiteral("bench_watched"));
        watched.setDatabaseText(QStringLiteral("127.0.0.1:") + served);
        watched.open();
        int result = 0;
        {
            AnswerWatch watch(watched);
            if (bare.isEmbedded() || watched.isEmbedded() || !watch.watching() || bare.watch()) {
                std::fprintf(stderr, "routes are not as meant\n");
                return 1;
            }
            learnFields(bare);
            int rowsB = 0, rowsW = 0;
            timeIt(bare, &rowsB);   // warm both
            timeIt(watched, &rowsW);
            std::vector<double> b, w;
            for (int i = 0; i < rounds; ++i) {
                b.push_back(timeIt(bare, &rowsB));
                w.push_back(timeIt(watched, &rowsW));
            }
            const double mb = Bench::Median(b), mw = Bench::Median(w);
            const double ratio = mb > 0 ? mw / mb : 0.0;
            std::printf("sample: %s, %d rounds (median), %s .. %s, read and read again\n",
                        qPrintable(QFileInfo(sample).fileName()), rounds, qPrintable(kFrom.date().toString(Qt::ISODate)),
                        qPrintable(kTo.date().toString(Qt::ISODate)));
            std::printf("%-36s %8s %10s %12s %8s %6s\n", "", "rows", "bare ms", "watched ms", "ratio", "goal");
            std::printf("%-36s %8d %10.1f %12.1f %8.2f %6.1f %s%s\n", "revenue list of a year over TCP", rowsB, mb, mw,
                        ratio, kGoal, ratio <= kGoal ? "met" : "NOT met",
                        rowsB == rowsW ? "" : "  (row counts differ!)");
            std::fflush(stdout);
            result = rowsB == rowsW ? 0 : 1;
        }
        watched.close();
        bare.close();
        Connection::useEmbeddedEngine();
        Bench::PrintPeakMemory();
        return result;
    });
}
