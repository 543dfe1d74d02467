// Figures of the revenue list on 1,000,000 revenue records (generated once
// with the sample-data generator and cached): a one-year search filling the
// list's grid against the bare fetch of the same SELECT through the same
// driver, the title-click sort of those rows against a plain sort of the
// same key values, and the peak memory. Each figure is printed with its goal.
//
// Usage: bench_revenue_list [records]   (default 1,000,000)
// The database is cached in $KIVUNA_BENCH_CACHE (default ~/.cache/kivuna-bench).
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
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double peakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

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
    try {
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

        // One fiscal year of the sample period.
        TConditions c;
        c.start = QDate(2013, 4, 1);
        c.end = QDate(2014, 3, 31);
        const TConditionSql where = BuildConditionSql(c);
        const QString sql = TF_uriage::ListStatement(where);
        QString positional = sql;
        for (const auto &p : where.params) positional.replace(QLatin1Char(':') + p.first, QStringLiteral("?"));

        F_uriage_sql = new TF_uriage_sql(nullptr);
        F_uriage = new TF_uriage(nullptr);
        F_uriage->resize(1200, 800);
        F_uriage->show();
        QApplication::processEvents();

        auto bare = [&] {
            QElapsedTimer t;
            t.start();
            QSqlQuery q = DM_db_m->SQLC_DB.prepare(positional);
            q.setForwardOnly(true);
            for (int i = 0; i < where.params.size(); ++i) q.bindValue(i, where.params[i].second);
            Connection::run(q);
            const int cols = q.record().count();
            qint64 rows = 0;
            QVariant sink;
            while (q.next()) {
                for (int i = 0; i < cols; ++i) sink = q.value(i);
                ++rows;
            }
            return std::pair<qint64, qint64>(t.nsecsElapsed(), rows);
        };
        auto list = [&] {
            QElapsedTimer t;
            t.start();
            F_uriage->RunSearch(c);
            F_uriage->DBGrid1->viewport()->repaint();
            QApplication::processEvents();
            return t.nsecsElapsed();
        };
        // Side by side, twice each; the better of two counts.
        qint64 bareNs = INT64_MAX, listNs = INT64_MAX, rows = 0;
        for (int round = 0; round < 2; ++round) {
            const auto b = bare();
            bareNs = std::min(bareNs, b.first);
            rows = b.second;
            listNs = std::min(listNs, list());
        }
        Dataset *ds = F_uriage->ListDataset();
        std::printf("one year: %lld records (list shows %d)\n", static_cast<long long>(rows), ds->recordCount());
        line("bare fetch of the SELECT", bareNs / 1e9, "s", QStringLiteral("(baseline)"), true);
        line("revenue list search filling its grid", listNs / 1e9, "s", QStringLiteral("(see ratio)"), true);
        const double fillRatio = double(listNs) / double(bareNs);
        line("  ratio list / bare fetch", fillRatio, "x", QStringLiteral("<= 1.3"), fillRatio <= 1.3);

        // Title-click sort by a text key: the product columns sort by
        // SYOHIN_ID, then by the record's identifier. The baseline sorts the
        // same pairs of texts with nothing else to do.
        const int keyIx = ds->fieldIndex(QStringLiteral("SYOHIN_ID"));
        const int idIx = ds->fieldIndex(QStringLiteral("URIAGE_ID"));
        qint64 plainNs = INT64_MAX, clickNs = INT64_MAX;
        for (int round = 0; round < 2; ++round) {
            std::vector<QString> keys, ids;
            keys.reserve(size_t(ds->recordCount()));
            ids.reserve(size_t(ds->recordCount()));
            for (int r = 0; r < ds->recordCount(); ++r) {
                keys.push_back(ds->valueAt(r, keyIx).toString());
                ids.push_back(ds->valueAt(r, idIx).toString());
            }
            QElapsedTimer t;
            t.start();
            std::vector<int> order(keys.size());
            for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                const int c = QString::compare(keys[size_t(a)], keys[size_t(b)]);
                return c != 0 ? c > 0 : QString::compare(ids[size_t(a)], ids[size_t(b)]) > 0;
            });
            plainNs = std::min(plainNs, t.nsecsElapsed());

            t.restart();
            F_uriage->TitleClick(QStringLiteral("SYOHIN_NAME"));
            F_uriage->DBGrid1->viewport()->repaint();
            QApplication::processEvents();
            clickNs = std::min(clickNs, t.nsecsElapsed());
        }
        line("plain sort of the same key values", plainNs / 1e9, "s", QStringLiteral("(baseline)"), true);
        line("title-click sort of the list", clickNs / 1e9, "s", QStringLiteral("< 0.3 s"), clickNs < 300000000);
        const double sortRatio = double(clickNs) / double(plainNs);
        line("  ratio title click / plain sort", sortRatio, "x", QStringLiteral("<= 3"), sortRatio <= 3.0);

        const double peak = peakMb();
        line("peak memory of the process", peak, "MB", QStringLiteral("< 300 MB"), peak < 300);
        std::printf("(resident before the search: %.1f MB)\n", baseMb);
        delete F_uriage;
    } catch (const DbError &e) {
        std::fprintf(stderr, "error: %s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
