// kivuna-mkdb: creates the company database (schema only) or the sample
// database (schema and demonstration data).
//
//   kivuna-mkdb --company PATH
//   kivuna-mkdb --sample PATH [--records N]
//   option --schema FILE: the schema script to use (default: schema.sql
//   beside the program, else the one of the source tree)
#include "BuildPaths.h"
#include "data/Connection.h"
#include "data/DatabaseFile.h"
#include "data/SampleData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>

namespace {

// Builds a new database file in one run from its command line. Arguments and paths are checked
// before anything is written; then the file is created, the schema script run over one connection
// and, for a sample, the data generated over that same connection. If a later step throws, the
// unfinished file is removed, so the next run is not refused because the path exists.
void out(const QString &s)
{
    std::fputs(s.toLocal8Bit().constData(), stdout);
    // Progress text ends without a newline, so it could stay in the buffer unless flushed.
    std::fflush(stdout);
}

// Returns the exit code 1, so that callers can report and leave in one statement.
int fail(const QString &s)
{
    std::fputs((QStringLiteral("kivuna-mkdb: ") + s + '\n').toLocal8Bit().constData(), stderr);
    return 1;
}

int usage()
{
    return fail(QStringLiteral("usage: kivuna-mkdb --company PATH | --sample PATH [--records N] [--schema FILE]"));
}

// Needs the application object for the program's folder. The fallback path is fixed at build time
// and not tested here; main() checks whichever path is finally used.
QString defaultSchema()
{
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/schema.sql");
    if (QFileInfo::exists(beside)) return beside;
    return QStringLiteral(KIVUNA_SOURCE_DIR "/tools/schema.sql");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    QString path;
    QString schema = defaultSchema();
    bool sample = false;
    bool haveMode = false;
    // Zero means the option was not given; the parser refuses an explicit 0.
    int64_t records = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        // A second mode, or an option without its value, fails these conditions and ends in the
        // usage message.
        if ((a == QLatin1String("--company") || a == QLatin1String("--sample")) && hasValue && !haveMode) {
            sample = a == QLatin1String("--sample");
            haveMode = true;
            path = args[++i];
        } else if (a == QLatin1String("--records") && hasValue) {
            bool ok = false;
            records = args[++i].toLongLong(&ok);
            if (!ok || records <= 0) return fail(QStringLiteral("--records needs a positive number"));
        } else if (a == QLatin1String("--schema") && hasValue) {
            schema = args[++i];
        } else {
            return usage();
        }
    }
    if (!haveMode || path.isEmpty()) return usage();
    // Tested after the loop because the options may come in any order.
    if (records > 0 && !sample) return fail(QStringLiteral("--records applies to --sample only"));
    if (QFileInfo::exists(path)) return fail(QStringLiteral("file exists, not overwritten: ") + path);
    if (!QFileInfo::exists(schema)) return fail(QStringLiteral("schema script not found: ") + schema);

    QElapsedTimer timer;
    timer.start();
    // Set only once create() has returned, so the handlers delete no file that this run did not
    // finish creating.
    bool created = false;
    try {
        out(QStringLiteral("creating %1\n").arg(path));
        DatabaseFile::create(path);
        created = true;
        {
            // Declared inside the try block, so an exception destroys the connection before a
            // handler removes the file.
            Connection c(QStringLiteral("kivuna_mkdb"));
            c.setDatabaseText(path);
            c.open();
            DatabaseFile::runScript(c, schema);
            if (sample) {
                SampleData::Options o;
                o.records = records;
                o.progress = [&](int64_t done, int64_t total) {
                    // The carriage return makes each report overwrite the last one. The summary
                    // therefore starts with a newline. 2340 ms shows as 2.3 s.
                    out(QStringLiteral("\r  revenue records %1 / %2 (%3 s)")
                            .arg(done)
                            .arg(total)
                            .arg(timer.elapsed() / 1000.0, 0, 'f', 1));
                };
                const SampleData::Result r = SampleData::generate(c, o);
                out(QStringLiteral("\n  stores %1, major categories %2, minor categories %3, products %4,\n"
                                   "  revenue records %5, holidays %6, presets %7\n")
                        .arg(r.stores)
                        .arg(r.classes)
                        .arg(r.groups)
                        .arg(r.products)
                        .arg(r.records)
                        .arg(r.holidays)
                        .arg(r.presets));
            }
            c.close();
        }
    } catch (const DbError &e) {
        if (created) QFile::remove(path);
        return fail(e.text());
    } catch (const std::exception &e) {
        if (created) QFile::remove(path);
        return fail(QString::fromLocal8Bit(e.what()));
    }
    out(QStringLiteral("done in %1 s\n").arg(timer.elapsed() / 1000.0, 0, 'f', 1));
    return 0;
}
