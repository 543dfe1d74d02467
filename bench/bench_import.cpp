// The revenue import against bare prepared inserts of the same rows, in
// the same process, each into an empty database in one transaction, with
// the peak memory of each phase. The text files are generated once and
// kept in a cache folder.
// Usage: bench_import [rows ...] (default 100000 1000000)
#include "BenchSupport.h"
#include "BuildPaths.h"
#include "data/Connection.h"
#include "data/DMdblookup.h"
#include "data/DMdbm.h"
#include "data/DatabaseFile.h"
#include "records/ImportEngine.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Both sides of the comparison draw their records from rowOf, once written out as text and once
// bound directly, so they store the same data. For each size, two fresh databases get identical
// masters; the first takes the bare inserts, the second the import. Peak memory is reset after the
// masters are in place, just before each measured run. A line of figures is printed only when the
// import has committed and the stored count matches; otherwise the program ends with 1.
constexpr int kStores = 10, kClasses = 5, kGroups = 20, kProducts = 1000;

// Row i of the generated file.
struct Row {
    // Zero-based positions in the lists of Masters; the printed codes are one higher.
    int store, product;
    QDate date;
    int su;
    int tanka;
    bool remark;
};
Row rowOf(qint64 i)
{
    // Depends on i alone, so any run can rebuild the same row. Row 12345 has store 5, product
    // 86415 % 1000 = 415, the date 2014-10-28 (300 days on), quantity 7, price 100 + 45 * 37 =
    // 1765 and no remark.
    return Row{int(i % kStores), int((i * 7) % kProducts), QDate(2014, 1, 1).addDays(i % 365), int(i % 9) + 1,
               100 + int(i % 50) * 37, i % 10 == 0};
}
QString storeCode(int s) { return QStringLiteral("S%1").arg(s + 1, 2, 10, QLatin1Char('0')); }
QString productCode(int p) { return QStringLiteral("P%1").arg(p + 1, 4, 10, QLatin1Char('0')); }
// Holds a comma and quotes to exercise the CSV quoting. cacheFile writes the same text in its
// escaped form, so the two literals must change together.
const QString kRemark = QStringLiteral("備考, \"引用\"");

// Returns an empty string if the file cannot be opened for writing. A file that already has
// content is reused unread, so after a change to rowOf or to the line format the cached files must
// be deleted, or the two sides would store different rows.
QString cacheFile(qint64 n)
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) base = QDir::tempPath();
    QDir().mkpath(base + QStringLiteral("/kivuna-bench"));
    const QString path = base + QStringLiteral("/kivuna-bench/uriage_%1.csv").arg(n);
    if (QFileInfo(path).size() > 0) return path;
    // Written under a temporary name, so an interrupted run does not leave a partial file that a
    // later run would take as complete.
    QFile f(path + QStringLiteral(".part"));
    if (!f.open(QIODevice::WriteOnly)) return {};
    QStringEncoder enc("Shift_JIS");
    f.write(enc.encode(QStringLiteral("店舗,日付,商品,数量,単価,備考\r\n")));
    const QByteArray remark = enc.encode(QStringLiteral("\"備考, \"\"引用\"\"\""));
    QByteArray line;
    for (qint64 i = 0; i < n; ++i) {
        const Row r = rowOf(i);
        line.clear();
        QByteArray price = QByteArray::number(r.tanka);
        // Puts a comma before every third digit from the right: 1765 becomes 1,765, while a
        // three-digit price starts with k = 0 and stays as it is.
        for (qsizetype k = price.size() - 3; k > 0; k -= 3) price.insert(k, ',');
        // The price is quoted because of its comma. The backslash byte is the yen sign in
        // Shift_JIS. Row 12345 reads S06,2014/10/28,P0416,7,"\1,765", with the remark field left
        // empty.
        line += storeCode(r.store).toLatin1() + ',' + r.date.toString(QStringLiteral("yyyy/MM/dd")).toLatin1() + ',' +
                productCode(r.product).toLatin1() + ',' + QByteArray::number(r.su) + ",\"\\" + price + "\",";
        if (r.remark) line += remark;
        line += "\r\n";
        f.write(line);
    }
    f.close();
    // QFile::rename does not overwrite, so an empty file left under the final name has to go
    // first.
    QFile::remove(path);
    QFile::rename(path + QStringLiteral(".part"), path);
    return path;
}

// The three product lists run in parallel: one product index gives its identifier, class and
// group.
struct Masters {
    QStringList stores, products, productClass, productGroup;
};

// Stores the masters in one transaction and returns their identifiers in index order. The bare
// inserts need those identifiers; the import's file carries codes instead, so its caller ignores
// the result.
Masters makeMasters(Connection &c)
{
    Masters m;
    Transaction t(c);
    QStringList classes, groups;
    for (int i = 0; i < kClasses; ++i) {
        classes << c.nextId(QStringLiteral("STR_GET_CLASS_ID"));
        c.exec(QStringLiteral("INSERT INTO T_CLASS (CLASS_ID, CLASS_CD, CLASS_NAME) VALUES (?, ?, ?)"),
               {classes.last(), QStringLiteral("C%1").arg(i), QStringLiteral("大%1").arg(i)});
    }
    for (int i = 0; i < kGroups; ++i) {
        groups << c.nextId(QStringLiteral("STR_GET_GROUP_ID"));
        c.exec(QStringLiteral("INSERT INTO T_GROUP (GROUP_ID, GROUP_CD, GROUP_NAME, CLASS_ID) VALUES (?, ?, ?, ?)"),
               {groups.last(), QStringLiteral("G%1").arg(i), QStringLiteral("小%1").arg(i), classes[i % kClasses]});
    }
    for (int i = 0; i < kStores; ++i) {
        m.stores << c.nextId(QStringLiteral("STR_GET_TENPO_ID"));
        c.exec(QStringLiteral("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES (?, ?, ?)"),
               {m.stores.last(), storeCode(i), QStringLiteral("店%1").arg(i)});
    }
    for (int i = 0; i < kProducts; ++i) {
        m.products << c.nextId(QStringLiteral("STR_GET_SYOHIN_ID"));
        m.productGroup << groups[i % kGroups];
        // Goes through the group so that a product's class agrees with the class stored for its
        // group: product 27 has group 7, and group 7 has class 2.
        m.productClass << classes[(i % kGroups) % kClasses];
        c.exec(QStringLiteral("INSERT INTO T_SYOHIN (SYOHIN_ID, SYOHIN_CD, SYOHIN_NAME, CLASS_ID, GROUP_ID) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {m.products.last(), productCode(i), QStringLiteral("品%1").arg(i), m.productClass.last(),
                m.productGroup.last()});
    }
    t.commit();
    return m;
}

// Bare prepared inserts of the same rows, one transaction.
double bare(Connection &c, const Masters &m, qint64 n)
{
    static const QString yobi[7] = {QStringLiteral("月"), QStringLiteral("火"), QStringLiteral("水"),
                                    QStringLiteral("木"), QStringLiteral("金"), QStringLiteral("土"),
                                    QStringLiteral("日")};
    QElapsedTimer t;
    t.start();
    Transaction tr(c);
    Prepared q = c.prepare(QStringLiteral(
        "INSERT INTO T_URIAGE (URIAGE_ID, TENPO_ID, URIAGE_DATE, YOBI, URIAGE_Y, URIAGE_M, CLASS_ID, GROUP_ID, "
        "SYOHIN_ID, SU, TANKA, URIAGE, BIKOU) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // A null that still carries the text type, for rows without a remark.
    const QVariant nullText{QMetaType(QMetaType::QString)};
    for (qint64 i = 0; i < n; ++i) {
        const Row r = rowOf(i);
        // Numbered from the loop counter instead of asking the database for each identifier; this
        // works because the table starts empty.
        q.bindValue(0, Connection::formatId(i + 1));
        q.bindValue(1, m.stores[r.store]);
        q.bindValue(2, QDateTime(r.date, QTime(0, 0)));
        // dayOfWeek counts from 1 for Monday, hence the minus one: 2014-01-01, a Wednesday, gives
        // index 2.
        q.bindValue(3, yobi[r.date.dayOfWeek() - 1]);
        q.bindValue(4, r.date.year());
        q.bindValue(5, r.date.month());
        q.bindValue(6, m.productClass[r.product]);
        q.bindValue(7, m.productGroup[r.product]);
        q.bindValue(8, m.products[r.product]);
        q.bindValue(9, double(r.su));
        q.bindValue(10, double(r.tanka));
        q.bindValue(11, double(r.su) * r.tanka);
        q.bindValue(12, r.remark ? QVariant(kRemark) : nullText);
        Connection::run(q);
    }
    tr.commit();
    // Rows per second from milliseconds: 100,000 rows in 4,000 ms give 25,000. The minimum of 1 ms
    // prevents a division by zero.
    return n * 1000.0 / std::max<qint64>(1, t.elapsed());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i) sizes << QByteArray(argv[i]).toLongLong();
    if (sizes.isEmpty()) sizes = {100000, 1000000};
    std::printf("%10s %14s %14s %7s %14s %14s\n", "rows", "bare rows/s", "import rows/s", "ratio", "bare peak MB",
                "import peak MB");
    for (qint64 n : sizes) {
        const QString file = cacheFile(n);
        if (file.isEmpty()) {
            std::fprintf(stderr, "cannot write the text file\n");
            return 1;
        }
        try {
            // Bare inserts.
            QTemporaryDir d1;
            const QString p1 = d1.path() + QStringLiteral("/BARE.FDB");
            DatabaseFile::createWithSchema(p1, QStringLiteral(KIVUNA_SOURCE_DIR "/tools/schema.sql"));
            double bareRate = 0;
            qint64 barePeak = 0;
            {
                // The enclosing block ends this connection before the import's database is
                // created; the rate and peak are declared outside it because they are printed
                // after both runs.
                Connection c(QStringLiteral("bare"));
                c.setDatabaseText(p1);
                c.open();
                const Masters m = makeMasters(c);
                Bench::ResetPeak();
                bareRate = bare(c, m, n);
                barePeak = Bench::PeakSinceResetKb();
                c.close();
            }
            // The import.
            QTemporaryDir d2;
            const QString p2 = d2.path() + QStringLiteral("/IMPORT.FDB");
            DatabaseFile::createWithSchema(p2, QStringLiteral(KIVUNA_SOURCE_DIR "/tools/schema.sql"));
            double importRate = 0;
            qint64 importPeak = 0;
            {
                TDM_db_m dm;
                dm.SQLC_DB.setDatabaseText(p2);
                dm.SQLC_DB.open();
                makeMasters(dm.SQLC_DB);
                TDM_db_lookup lookup;
                // Runs after makeMasters has committed, so the masters are already in the database
                // when it opens.
                lookup.Master_Open();
                TImportEngine e(dm, lookup);
                e.kind = ImportKinds::Uriage;
                e.path = file;
                // In the order of the text file's columns, since each position becomes the tmpId
                // below: SYOHIN_CD, the third column, gets 2.
                const QStringList names{"TENPO_CD", "URIAGE_DATE", "SYOHIN_CD", "SU", "TANKA", "BIKOU"};
                Query q = dm.SQLC_DB.exec(QStringLiteral(
                    "SELECT COL_ID, COL_NAME, COL_CAPTION, COL_KUBUN, CSV_IMPORT_LENGTH FROM T_COLUMN WHERE TABLE_NAME = ?"),
                                              {ImportKinds::Uriage});
                QHash<QString, ImportColumn> cat;
                while (q.next()) {
                    ImportColumn col;
                    col.colId = q.value(0);
                    col.colName = q.value(1).toString();
                    col.colCaption = q.value(2).toString();
                    col.colKubun = q.value(3).toString();
                    col.importLength = q.value(4).toInt();
                    cat.insert(col.colName, col);
                }
                for (int i = 0; i < names.size(); ++i) {
                    ImportColumn col = cat.value(names[i]);
                    col.tmpId = i;
                    e.mapping << col;
                }
                qint64 seen = 0;
                // Keeps the last count reported; the check after the run requires it to equal n,
                // so the final call must report every row.
                e.onProgress = [&seen](qint64 done) {
                    seen = done;
                    return true;
                };
                Bench::ResetPeak();
                QElapsedTimer t;
                t.start();
                const ImportResult r = e.run();
                const qint64 ms = std::max<qint64>(1, t.elapsed());
                importPeak = Bench::PeakSinceResetKb();
                if (r.status != ImportResult::Committed || seen != n) {
                    std::fprintf(stderr, "import failed: %s\n",
                                 r.messages.isEmpty() ? "?" : qPrintable(r.messages.last().text));
                    return 1;
                }
                importRate = n * 1000.0 / ms;
                // Counts in the database itself, independently of what the import reports, and
                // after the clock has been read.
                const qint64 stored = dm.SQLC_DB.scalar(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE")).toLongLong();
                if (stored != n) {
                    std::fprintf(stderr, "stored %lld of %lld rows\n", static_cast<long long>(stored),
                                 static_cast<long long>(n));
                    return 1;
                }
            }
            // A ratio below 1 means the import is slower: 20,000 against 25,000 rows per second
            // prints 0.80.
            std::printf("%10lld %14.0f %14.0f %7.2f %14.1f %14.1f\n", static_cast<long long>(n), bareRate, importRate,
                        importRate / bareRate, barePeak / 1024.0, importPeak / 1024.0);
            // Shows each finished size at once even when the output goes to a pipe, as the next
            // size may take long.
            std::fflush(stdout);
        } catch (const DbError &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.text()));
            return 1;
        }
    }
    return 0;
}
