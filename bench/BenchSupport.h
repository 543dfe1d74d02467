// What the benchmarks share: finding (or generating) the cached
// 1,000,000-record database or the sample database, opening the data modules
// on it, a private server on the loopback address, and the peak-memory line.
#pragma once

#include "data/DMdblookup.h"
#include "data/DMdbm.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace Bench {

// The database named on the command line, else the first of `candidates`
// that exists, else tallies-1m.fdb beside the program, generated with
// kivuna-mkdb (1,000,000 revenue records) when missing. Exits on failure.
QString Database(int argc, char **argv, const QStringList &candidates);

// uriage-1m.fdb, revenue-1m.fdb and tallies-1m.fdb beside the program.
QStringList CachedBesideProgram();

// The best times of a window's run beside its bare SQL, in milliseconds.
struct Best {
    double bare = 1e18;
    double window = 1e18;
    bool warmedUp = true;   // the window's warm-up run succeeded
    bool ok = true;         // every timed run of the window succeeded
};

// One warm-up run of both, then `runs` alternating runs (bare first); the
// best time of each. Stops at the first timed window run that fails.
Best BestOf(int runs, const std::function<double()> &bare, const std::function<bool()> &window);

// Prints the row "name rows bare window ratio met|NOT met" under the
// benchmarks' common header; true when the ratio is within 1.2.
bool PrintRatio(const QString &name, int rows, const Best &best);

// Runs a benchmark's body and returns its exit code; a database or other
// error is printed instead, with the exit code 1.
int Run(const std::function<int()> &body);

// The peak resident set of this process in kilobytes.
long PeakKb();

// Prints "peak memory: N MB".
void PrintPeakMemory();

// A private Firebird server on the loopback address for the run
// (tools/fbserver.sh), stopped and removed again on destruction.
struct LoopbackServer {
    QString dir;
    int port = -1;
    QByteArray password;
    // Starts it with its files in `folder`; false when it did not start.
    bool start(const QString &folder);
    ~LoopbackServer();
};

// Starts `server` with its files in `folder`; where it does not start, says
// so on stderr and returns false.
bool StartServer(LoopbackServer &server, const QString &folder);

// The sample database for the benchmarks over the loopback server: `given`
// (named on the command line), else data/SAMPLE.FDB of the build (made by the
// set-up), else `cachedName` beside the program, generated once when missing.
QString SampleDatabase(const QString &given, const QString &cachedName);

// Copies `sample` to `copy`, readable and writable by its owner (a server
// holds its copy exclusively); where it cannot, says so on stderr and returns
// false.
bool CopySample(const QString &sample, const QString &copy);

// The median of the times of the rounds.
double Median(std::vector<double> times);

// Starts a new peak: the next PeakSinceResetKb() is the peak resident set
// of what ran in between (the kernel's high-water mark, reset).
void ResetPeak();
long PeakSinceResetKb();

// The settings module (grid layouts not saved), the main data module
// connected to `path` through the local server and the lookup module with its
// masters open; the settings module goes again on destruction.
class Session
{
public:
    explicit Session(const QString &path);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    TDM_db_m m;
    TDM_db_lookup lookup;
};

} // namespace Bench
