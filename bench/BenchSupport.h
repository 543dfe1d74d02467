// What the benchmarks on the cached 1,000,000-record database share: finding
// (or generating) that database, opening the data modules on it, and the
// peak-memory line.
#pragma once

#include "data/DMdblookup.h"
#include "data/DMdbm.h"

#include <QString>
#include <QStringList>

namespace Bench {

// The database named on the command line, else the first of `candidates`
// that exists, else tallies-1m.fdb beside the program, generated with
// kivuna-mkdb (1,000,000 revenue records) when missing. Exits on failure.
QString Database(int argc, char **argv, const QStringList &candidates);

// uriage-1m.fdb, revenue-1m.fdb and tallies-1m.fdb beside the program.
QStringList CachedBesideProgram();

// The peak resident set of this process in kilobytes.
long PeakKb();

// Prints "peak memory: N MB".
void PrintPeakMemory();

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
