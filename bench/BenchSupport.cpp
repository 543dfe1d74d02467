/*
 * Gives the benchmark programs their common ground: a database to run on, a server or open data
 * modules to reach it through, and the timing and memory figures they print. Paths are resolved
 * from the program's own folder or the source tree, so the working directory doesn't matter.
 * Costly databases are generated once and found again by later runs. Timing results travel in a
 * Best, filled by the alternating runs and then judged as a ratio.
 */
#include "BenchSupport.h"

#include "BuildPaths.h"
#include "core/DMp.h"
#include "data/Connection.h"
#include "data/DatabaseFile.h"
#include "data/SampleData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <sys/resource.h>

namespace Bench {

// An exception unwinds the body before 1 is returned, so the destructors of its locals, such as a
// LoopbackServer, still run.
int Run(const std::function<int()> &body)
{
    try {
        return body();
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", e.text().toLocal8Bit().constData());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}

QString Database(int argc, char **argv, const QStringList &candidates)
{
    if (argc > 1) return QString::fromLocal8Bit(argv[1]);
    for (const QString &candidate : candidates)
        if (QFileInfo::exists(candidate)) return candidate;
    const QString here = QCoreApplication::applicationDirPath();
    const QString path = here + "/tallies-1m.fdb";
    std::printf("generating %s (1,000,000 revenue records) ...\n", qPrintable(path));
    // The child writes to the same stdout, so without this flush its output could appear ahead of
    // the line above.
    std::fflush(stdout);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(here + "/../kivuna-mkdb", {"--sample", path, "--records", "1000000"});
    // The wait has no time limit, and it also returns false when the program could not be started
    // at all.
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "kivuna-mkdb failed\n");
        std::exit(1);
    }
    return path;
}

namespace {
const QString kServerScript = QStringLiteral(KIVUNA_SOURCE_DIR "/tools/fbserver.sh");
}

bool LoopbackServer::start(const QString &folder)
{
    // Set before anything can fail, so the destructor runs the stop command even after a failed
    // start.
    dir = folder;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(kServerScript, {QStringLiteral("start"), dir});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return false;
    QFile f(dir + QStringLiteral("/server.env"));
    if (!f.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("PORT=")) port = line.mid(5).toInt();
        if (line.startsWith("PASSWORD=")) password = line.mid(9).trimmed();
    }
    // A missing PORT line leaves -1 and an unreadable number gives 0; both count as not started.
    return port > 0;
}

LoopbackServer::~LoopbackServer()
{
    if (!dir.isEmpty()) QProcess::execute(kServerScript, {QStringLiteral("stop"), dir});
}

bool StartServer(LoopbackServer &server, const QString &folder)
{
    if (server.start(folder)) return true;
    std::fprintf(stderr, "the Firebird server did not start (tools/fbserver.sh)\n");
    return false;
}

QString SampleDatabase(const QString &given, const QString &cachedName)
{
    if (!given.isEmpty()) return given;
    const QString dir = QCoreApplication::applicationDirPath();
    const QString built = dir + QStringLiteral("/../data/SAMPLE.FDB");
    if (QFileInfo::exists(built)) return built;
    const QString cached = dir + QStringLiteral("/") + cachedName;
    if (!QFileInfo::exists(cached)) {
        std::printf("generating a sample database (kept as %s)\n", qPrintable(cached));
        DatabaseFile::createWithSchema(cached, QStringLiteral(KIVUNA_SOURCE_DIR "/tools/schema.sql"));
        Connection c(QStringLiteral("bench_gen"));
        c.setDatabaseText(cached);
        c.open();
        SampleData::generate(c, SampleData::Options{});
    }
    return cached;
}

bool CopySample(const QString &sample, const QString &copy)
{
    // QFile::copy never overwrites, so an existing target also ends here.
    if (!QFile::copy(sample, copy)) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(sample));
        return false;
    }
    // The copy inherits the sample's permissions, so a read-only sample would otherwise give a
    // read-only copy.
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

// Sorts its own copy and needs at least one time. For an even count it takes the upper middle: 4,
// 1, 3, 2 sorts to 1, 2, 3, 4 and index 2 gives 3.
double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QStringList CachedBesideProgram()
{
    const QString here = QCoreApplication::applicationDirPath();
    QStringList out;
    for (const QString &name : {QStringLiteral("uriage-1m.fdb"), QStringLiteral("revenue-1m.fdb"), QStringLiteral("tallies-1m.fdb")})
        out << here + "/" + name;
    return out;
}

Best BestOf(int runs, const std::function<double()> &bare, const std::function<bool()> &window)
{
    Best best;
    bare();
    // A failed warm-up is only recorded; the timed runs still follow.
    best.warmedUp = window();
    for (int i = 0; i < runs; ++i) {
        // The bare run reports its own time, while the window's is measured here.
        best.bare = std::min(best.bare, bare());
        QElapsedTimer t;
        t.start();
        if (!window()) {
            best.ok = false;
            return best;
        }
        best.window = std::min(best.window, t.nsecsElapsed() / 1e6);
    }
    return best;
}

// The unrounded ratio decides: 120.4 ms against 100 ms prints as 1.20 yet is NOT met.
bool PrintRatio(const QString &name, int rows, const Best &best)
{
    const double ratio = best.window / best.bare;
    std::printf("%-22s %8d %10.1f %10.1f %7.2f   %s\n", qPrintable(name), rows, best.bare, best.window, ratio,
                ratio <= 1.2 ? "met" : "NOT met");
    return ratio <= 1.2;
}

long PeakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void PrintPeakMemory()
{
    std::printf("peak memory: %.1f MB\n", PeakKb() / 1024.0);
}

void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 makes Linux lower the high-water mark to the current resident size; where the file
    // can't be opened, the old peak stays.
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

long PeakSinceResetKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // A line "VmHWM:   12345 kB" loses its label and unit and gives 12345; -1 means no figure was
    // found.
    for (const QByteArray &l : f.readAll().split('\n'))
        if (l.startsWith("VmHWM:")) return l.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

Session::Session(const QString &path)
{
    DM_p = new TDM_p;
    DM_p->GRID_SAVE = false;
    m.SQLC_DB.setDatabaseText("127.0.0.1:" + path);
    m.SQLC_DB.open();
    lookup.Master_Open();
}

// The members are destroyed after this body, lookup before m, so DM_p is already null by then.
Session::~Session()
{
    delete DM_p;
    DM_p = nullptr;
}

} // namespace Bench
