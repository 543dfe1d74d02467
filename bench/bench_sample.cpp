// Times the creation of a sample database with N revenue records and a few
// typical reads on it. Usage: bench_sample [N] (default 1,000,000).
#include "BenchSupport.h"
#include "BuildPaths.h"
#include "data/Connection.h"
#include "data/DatabaseFile.h"
#include "data/SampleData.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// A negative row count, the default, leaves out the rows and the rate; zero still prints both. The
// rate is rows * 1000 / ms: 1,000,000 rows in 4,000 ms print as 250,000 rows/s, and 0 ms prints a
// rate of 0 instead of dividing by it.
void report(const char *what, qint64 ms, qint64 rows = -1)
{
    if (rows >= 0)
        std::printf("%-44s %8.2f s  (%lld rows, %.0f rows/s)\n", what, ms / 1000.0, static_cast<long long>(rows),
                    ms > 0 ? rows * 1000.0 / ms : 0.0);
    else
        std::printf("%-44s %8.2f s\n", what, ms / 1000.0);
    // Shows each figure as its step ends, even when stdout is a pipe or file and so buffered.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    // An argument that is not a number converts to 0 and ends at the usage message.
    QCoreApplication app(argc, argv);
    const qint64 n = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    if (n <= 0) {
        std::fprintf(stderr, "usage: bench_sample [records]\n");
        return 1;
    }
    // Declared outside the lambda so that the directory outlives the connection to the database in
    // it.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/BENCH.FDB");
    return Bench::Run([&] {
        QElapsedTimer t;
        t.start();
        DatabaseFile::createWithSchema(path, QStringLiteral(KIVUNA_SOURCE_DIR "/tools/schema.sql"));
        report("create database with schema", t.elapsed());

        // Opening the connection stays out of the figures: the clock restarts after it.
        Connection c(QStringLiteral("bench"));
        c.setDatabaseText(path);
        c.open();
        SampleData::Options o;
        o.records = n;
        t.restart();
        SampleData::generate(c, o);
        report("generate revenue records (indexes rebuilt)", t.elapsed(), n);
        std::printf("%-44s %8.1f MB\n", "database file size", QFileInfo(path).size() / 1048576.0);

        t.restart();
        c.scalar(QStringLiteral("SELECT SUM(URIAGE) FROM T_URIAGE"));
        report("full scan SUM(URIAGE)", t.elapsed(), n);

        // Both bounds are midnights and inclusive. The empty loop fetches every group, so the time
        // covers the whole result.
        t.restart();
        Query q = c.exec(QStringLiteral("SELECT TENPO_ID, SUM(SU), SUM(URIAGE) FROM T_URIAGE "
                                            "WHERE URIAGE_DATE >= ? AND URIAGE_DATE <= ? GROUP BY TENPO_ID"),
                             {QDateTime(QDate(2014, 11, 1), QTime(0, 0)), QDateTime(QDate(2014, 11, 30), QTime(0, 0))});
        while (q.next()) {}
        report("one month by store (date index)", t.elapsed());

        t.restart();
        q = c.exec(QStringLiteral("SELECT URIAGE_Y, URIAGE_M, SUM(URIAGE) FROM T_URIAGE GROUP BY URIAGE_Y, URIAGE_M"));
        while (q.next()) {}
        report("all months (group by year, month)", t.elapsed());
        c.close();
        return 0;
    });
}
