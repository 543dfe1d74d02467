// Figures of the revenue list on 1,000,000 revenue records (generated once
// with the sample-data generator and cached): a one-year search filling the
// list's grid against the bare fetch of the same SELECT through the same
// driver, the title-click sorts of those rows (a date, a code, a name and an
// amount column, each descending and ascending) against a plain sort of the
// same key values, and the peak memory after a quarter, after the year and
// during the clicks (the baseline's own key values freed by then). Each
// figure is printed with its goal.
//
// Usage: bench_revenue_list [records]   (default 1,000,000)
// The database is cached in $KIVUNA_BENCH_CACHE (default ~/.cache/kivuna-bench).
#include "BenchSupport.h"
#include "BuildPaths.h"
#include "core/DMp.h"
#include "core/MultiTitleDBGrid.h"
#include "data/Connection.h"
#include "data/DMdblist.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DatabaseFile.h"
#include "data/Dataset.h"
#include "data/SampleData.h"
#include "records/Furiage.h"
#include "records/Furiage_sql.h"
#include "tallies/Conditions.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <vector>

namespace {

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

QString cachedDatabase(qint64 records)
{
    QString dir = qEnvironmentVariable("KIVUNA_BENCH_CACHE");
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.cache/kivuna-bench");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/REVENUE_%1.FDB").arg(records);
    if (QFileInfo::exists(path)) return path;
    std::printf("generating %lld revenue records into %s (once) ...\n", static_cast<long long>(records), qPrintable(path));
    std::fflush(stdout);
    const QString tmp = path + QStringLiteral(".part");
    QFile::remove(tmp);
    DatabaseFile::createWithSchema(tmp, QStringLiteral(KIVUNA_SOURCE_DIR "/tools/schema.sql"));
    {
        Connection c(QStringLiteral("generate"));
        c.setDatabaseText(tmp);
        c.open();
        SampleData::Options o;
        o.records = records;
        SampleData::generate(c, o);
    }
    QFile::rename(tmp, path);
    return path;
}

void line(const char *what, double value, const char *unit, const QString &goal, bool ok)
{
    std::printf("%-52s %10.3f %-3s goal: %-28s %s\n", what, value, unit, qPrintable(goal), ok ? "met" : "NOT MET");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 records = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    return Bench::Run([&] {
        const QString path = cachedDatabase(records);
        DM_p = new TDM_p;
        DM_p->AUTO_LIST = false;
        DM_p->GRID_SAVE = false;
        DM_db_m = new TDM_db_m;
        DM_db_m->SQLC_DB.setDatabaseText(path);
        DM_db_m->SQLC_DB.open();
        DM_db_lookup = new TDM_db_lookup;
        DM_db_lookup->Master_Open();
        DM_db_list = new TDM_db_list;
        const double baseMb = rssMb();

        F_uriage_sql = new TF_uriage_sql(nullptr);
        F_uriage = new TF_uriage(nullptr);
        F_uriage->resize(1200, 800);
        F_uriage->show();
        QApplication::processEvents();

        // The bare fetch of the list's SELECT for a period: every value of
        // every row read by index through the same driver, nothing kept.
        auto bare = [&](const TConditions &c) {
            const TConditionSql where = BuildConditionSql(c);
            QString positional = TF_uriage::ListStatement(where);
            for (const auto &p : where.params) positional.replace(QLatin1Char(':') + p.first, QStringLiteral("?"));
            QElapsedTimer t;
            t.start();
            QVariantList binds;
            for (const auto &p : where.params) binds << p.second;
            const qint64 rows = DM_db_m->SQLC_DB.read<qint64>(positional, binds, [](Rows &r) {
                const int cols = r.record().count();
                qint64 n = 0;
                QVariant sink;
                while (r.next()) {
                    for (int i = 0; i < cols; ++i) sink = r.value(i);
                    ++n;
                }
                return n;
            });
            return std::pair<qint64, qint64>(t.nsecsElapsed(), rows);
        };
        // The list's search, its grid painted.
        auto list = [&](const TConditions &c) {
            QElapsedTimer t;
            t.start();
            F_uriage->RunSearch(c);
            F_uriage->DBGrid1->viewport()->repaint();
            QApplication::processEvents();
            return t.nsecsElapsed();
        };
        Dataset *ds = F_uriage->ListDataset();

        // The peak of the bare fetch of the year alone: what the engine (in
        // this process) and the driver take, without the list.
        TConditions year;   // one fiscal year of the sample period
        year.start = QDate(2013, 4, 1);
        year.end = QDate(2014, 3, 31);
        Bench::ResetPeak();
        const double bareStart = rssMb();
        bare(year);
        const double barePeak = (Bench::PeakSinceResetKb() / 1024.0);
        Bench::ResetPeak();

        // A quarter first: the peak after it, beside the year's, shows how
        // the memory grows with the rows.
        TConditions quarter;
        quarter.start = QDate(2013, 4, 1);
        quarter.end = QDate(2013, 6, 30);
        bare(quarter);
        list(quarter);
        const int quarterRows = ds->recordCount();
        const double quarterPeak = (Bench::PeakSinceResetKb() / 1024.0);

        // One fiscal year of the sample period.
        const TConditions &c = year;
        // Side by side, three times each; the best of each counts.
        qint64 bareNs = INT64_MAX, listNs = INT64_MAX, rows = 0;
        for (int round = 0; round < 3; ++round) {
            const auto b = bare(c);
            bareNs = std::min(bareNs, b.first);
            rows = b.second;
            listNs = std::min(listNs, list(c));
        }
        const double yearPeak = (Bench::PeakSinceResetKb() / 1024.0);
        std::printf("one year: %lld records (list shows %d)\n", static_cast<long long>(rows), ds->recordCount());
        line("bare fetch of the SELECT", bareNs / 1e9, "s", QStringLiteral("(baseline)"), true);
        line("revenue list search filling its grid", listNs / 1e9, "s", QStringLiteral("(see ratio)"), true);
        const double fillRatio = double(listNs) / double(bareNs);
        line("  ratio list / bare fetch", fillRatio, "x", QStringLiteral("<= 1.15"), fillRatio <= 1.15);

        // Title-click sorts: the first click on a title sorts descending,
        // the next one ascending, by the column's key and then the record's
        // identifier. The baseline sorts the same key values, taken out
        // beforehand in their plain types (texts, the date's milliseconds,
        // the amount's double), with nothing else to do. The list's order
        // is checked against the baseline's.
        const int idIx = ds->fieldIndex(QStringLiteral("URIAGE_ID"));
        struct Column {
            const char *title;   // the clicked column
            const char *key;     // the field it sorts by
            const char *what;
        };
        const Column columns[] = {{"URIAGE_DATE", "URIAGE_DATE", "date"},
                                  {"SYOHIN_CD", "SYOHIN_ID", "code"},
                                  {"TENPO_NAME", "TENPO_ID", "name"},
                                  {"URIAGE", "URIAGE", "amount"}};
        bool ordersMatch = true;
        double clicksPeak = 0;   // MB, the clicks' own (the baselines' key values freed)
        for (const Column &col : columns) {
            const int keyIx = ds->fieldIndex(QLatin1String(col.key));
            const FieldType type = ds->field(keyIx).type();
            const int n = ds->recordCount();
            // The baseline sorts the rows as listed before the column's first
            // click, both ways. Its key values live only while it sorts, so
            // the clicks' peak memory is the list's own; the orders it finds
            // are kept as the identifiers' numbers.
            std::vector<qint64> expected[2];   // [descending]
            qint64 plainNs[2] = {INT64_MAX, INT64_MAX};
            {
                std::vector<QString> texts(static_cast<size_t>(n)), ids(static_cast<size_t>(n));
                std::vector<qint64> moments(static_cast<size_t>(n));
                std::vector<double> amounts(static_cast<size_t>(n));
                std::vector<char> nulls(static_cast<size_t>(n));
                for (int r = 0; r < n; ++r) {
                    const QVariant v = ds->valueAt(r, keyIx);
                    nulls[size_t(r)] = isNullValue(v);
                    if (type == FieldType::DateTime) moments[size_t(r)] = v.toDateTime().toMSecsSinceEpoch();
                    else if (type == FieldType::Money || type == FieldType::Float) amounts[size_t(r)] = v.toDouble();
                    else texts[size_t(r)] = v.toString();
                    ids[size_t(r)] = ds->valueAt(r, idIx).toString();
                }
                auto keyCompare = [&](int a, int b) {
                    const size_t x = size_t(a), y = size_t(b);
                    if (nulls[x] || nulls[y]) return nulls[x] == nulls[y] ? 0 : (nulls[x] ? -1 : 1);
                    if (type == FieldType::DateTime) return moments[x] < moments[y] ? -1 : (moments[x] > moments[y] ? 1 : 0);
                    if (type == FieldType::Money || type == FieldType::Float)
                        return amounts[x] < amounts[y] ? -1 : (amounts[x] > amounts[y] ? 1 : 0);
                    return QString::compare(texts[x], texts[y]);
                };
                std::vector<int> order(static_cast<size_t>(n));
                for (const bool descending : {true, false}) {
                    for (int round = 0; round < 2; ++round) {
                        QElapsedTimer t;
                        t.start();
                        for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
                        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                            int r = keyCompare(a, b);
                            if (r == 0) r = QString::compare(ids[size_t(a)], ids[size_t(b)]);
                            return descending ? r > 0 : r < 0;
                        });
                        plainNs[descending] = std::min(plainNs[descending], t.nsecsElapsed());
                    }
                    expected[descending].resize(order.size());
                    for (size_t i = 0; i < order.size(); ++i) expected[descending][i] = ids[size_t(order[i])].toLongLong();
                }
            }
            // The baseline's freed texts go back to the system, so that
            // the resident size counts only what the program holds.
            malloc_trim(0);
            for (const bool descending : {true, false}) {
                qint64 clickNs = INT64_MAX;
                Bench::ResetPeak();
                for (int round = 0; round < 2; ++round) {
                    // Each title click alternates the direction; a click the
                    // other way, untimed, comes first where needed, so the
                    // timed click turns the order of the same column round.
                    if ((F_uriage->SORT_KUBUN != QStringLiteral("昇順")) != descending) F_uriage->TitleClick(QLatin1String(col.title));
                    QElapsedTimer t;
                    t.start();
                    F_uriage->TitleClick(QLatin1String(col.title));
                    F_uriage->DBGrid1->viewport()->repaint();
                    QApplication::processEvents();
                    clickNs = std::min(clickNs, t.nsecsElapsed());
                }
                clicksPeak = std::max(clicksPeak, Bench::PeakSinceResetKb() / 1024.0);
                bool same = ds->sortKeys().value(0).descending == descending && ds->recordCount() == n;
                for (int r = 0; same && r < n; ++r)
                    same = ds->valueAt(r, idIx).toString().toLongLong() == expected[descending][size_t(r)];
                ordersMatch = ordersMatch && same;
                const char *way = descending ? " desc" : " asc";
                line(QByteArray("plain sort, ").append(col.what).append(way).constData(), plainNs[descending] / 1e9, "s",
                     QStringLiteral("(baseline)"), true);
                line((QByteArray("title-click sort, ") + col.what + " " + col.title + way).constData(), clickNs / 1e9, "s",
                     QStringLiteral("<= 0.2 s"), clickNs <= 200000000);
                const double ratio = double(clickNs) / double(plainNs[descending]);
                line("  ratio title click / plain sort", ratio, "x", QStringLiteral("<= 2"), ratio <= 2.0);
            }
        }
        line("list orders equal the plain sorts", ordersMatch ? 1 : 0, "", QStringLiteral("1"), ordersMatch);

        // Peak memory: the quarter's and the year's, each over the resident
        // size before the first search, per row.
        const double quarterKb = (quarterPeak - baseMb) * 1024.0 / std::max(1, quarterRows);
        const double yearKb = (yearPeak - baseMb) * 1024.0 / std::max(1, ds->recordCount());
        std::printf("(resident before the searches: %.1f MB; quarter: %d rows, year: %d rows)\n", baseMb, quarterRows,
                    ds->recordCount());
        std::printf("(peak of the bare fetch of the year alone: %.1f MB, from %.1f MB)\n", barePeak, bareStart);
        line("peak memory after the quarter", quarterPeak, "MB", QStringLiteral("(for the growth)"), true);
        line("peak memory after the year", yearPeak, "MB", QStringLiteral("<= 150 MB"), yearPeak <= 150);
        line("  KB per row over the start, quarter", quarterKb, "KB", QStringLiteral("(for the growth)"), true);
        line("  KB per row over the start, year", yearKb, "KB", QStringLiteral("<= the quarter's"), yearKb <= quarterKb * 1.05);
        const double marginalKb = (yearPeak - quarterPeak) * 1024.0 / std::max(1, ds->recordCount() - quarterRows);
        line("  KB per row added from the quarter to the year", marginalKb, "KB", QStringLiteral("(for the growth)"), true);
        line("peak memory during the title clicks", clicksPeak, "MB", QStringLiteral("<= 150 MB"), clicksPeak <= 150);
        const double peak = std::max(yearPeak, clicksPeak);
        line("peak memory of the process (searches, clicks)", peak, "MB", QStringLiteral("<= 150 MB"), peak <= 150);
        delete F_uriage;
        return 0;
    });
}
