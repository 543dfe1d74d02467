// Figures of the dataset layer: loading 100,000 rows from the database,
// sorting them, filtering them, and painting-style reads through the model.
#include "BuildPaths.h"
#include "data/Connection.h"
#include "data/DatabaseFile.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

// Each stage works on the state the one before it left, so the order matters. A temporary database
// is filled first, then read by two datasets: one takes its fields from the query, the other
// declares them. The second dataset goes on to serve the sorting, display, filter and lookup
// figures, while a third is built in memory without the database. One timer is restarted before
// each measured stage, which keeps the setup between stages out of the figures.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    const QString path = dir.path() + "/BENCH.FDB";
    DatabaseFile::createWithSchema(path, QStringLiteral(KIVUNA_SOURCE_DIR "/tools/schema.sql"));
    Connection c("BENCH");
    c.setDatabaseText("127.0.0.1:" + path);
    c.open();
    c.exec("CREATE TABLE T_BENCH (B_ID VARCHAR(10) NOT NULL, B_CD VARCHAR(20), B_NAME VARCHAR(200), "
           "SU DOUBLE PRECISION, TANKA DOUBLE PRECISION, URIAGE DOUBLE PRECISION, URIAGE_DATE TIMESTAMP, YOBI VARCHAR(4))");

    QElapsedTimer t;
    t.start();
    {
        Transaction tr(c);
        Prepared q = c.prepare("INSERT INTO T_BENCH VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (int i = 0; i < n; ++i) {
            q.bindValue(0, Connection::formatId(i + 1));
            // Spreads the codes so that they do not arrive sorted: with 100,000 rows, row 1 gets
            // 7919 and row 13 gets 102947 % 100000 = 2947. 7919 is prime and does not divide
            // 100,000, so no code repeats at that size.
            q.bindValue(1, QString::number((i * 7919) % n));
            q.bindValue(2, QStringLiteral("商品名 %1").arg(i));
            q.bindValue(3, 1.5 + i % 10);
            q.bindValue(4, 33.33);
            q.bindValue(5, 100.0 * (i % 97));
            q.bindValue(6, QDateTime(QDate(2014, 1, 1).addDays(i % 365), QTime(0, 0)));
            q.bindValue(7, QStringLiteral("月"));
            Connection::run(q);
        }
        // The commit comes before the clock is read, so its cost is part of the insert figure.
        tr.commit();
    }
    std::printf("insert %d rows (prepared, one transaction): %lld ms\n", n, t.elapsed());

    Dataset ds("CDS_BENCH");
    ds.setCommandText("SELECT * FROM T_BENCH");
    t.restart();
    ds.open(c);
    std::printf("open, %d rows, auto fields: %lld ms\n", ds.recordCount(), t.elapsed());
    ds.close();

    Dataset pf("CDS_BENCH2");
    pf.addField("B_ID", FieldType::String, 10);
    pf.addField("B_CD", FieldType::String, 20);
    pf.addField("B_NAME", FieldType::String, 200);
    pf.addField("SU", FieldType::Float).setDisplayFormat(",0.####");
    pf.addField("TANKA", FieldType::Money).setDisplayFormat(",0.##");
    pf.addField("URIAGE", FieldType::Money).setDisplayFormat(",0");
    pf.addField("URIAGE_DATE", FieldType::DateTime).setDisplayFormat("yyyy/mm/dd");
    pf.addField("YOBI", FieldType::String, 4);
    pf.addField("SORT_COLUMN", FieldType::Integer, 0, FieldKind::InternalCalc);
    pf.setCommandText("SELECT * FROM T_BENCH");
    t.restart();
    pf.open(c);
    std::printf("open, %d rows, persistent fields: %lld ms\n", pf.recordCount(), t.elapsed());

    DatasetModel m(&pf);
    t.restart();
    pf.setIndexFieldNames("B_CD");
    std::printf("sort by text code: %lld ms\n", t.elapsed());
    t.restart();
    // Column 5 counts from zero in the order of the addField calls above, which makes it URIAGE.
    // Inserting a field before it would change what is sorted.
    m.sort(5, Qt::DescendingOrder);
    std::printf("sort by amount (model): %lld ms\n", t.elapsed());

    t.restart();
    // The total length is printed with the last figure, so the texts fetched here have a visible
    // use.
    qint64 chars = 0;
    for (int r = 0; r < 2000; ++r)
        for (int col = 0; col < m.columnCount(); ++col) chars += m.data(m.index(r, col)).toString().size();
    std::printf("2,000 rows x %d columns of display text: %lld ms\n", m.columnCount(), t.elapsed());

    t.restart();
    // URIAGE runs from 0 to 9,600 in steps of 100. The remainders 51 to 96 pass, so 47,419 of
    // 100,000 rows stay; exactly 5,000 is left out.
    pf.setFilter([](Dataset &d) { return d.fieldByName("URIAGE").asFloat() > 5000; });
    pf.setFiltered(true);
    std::printf("filter (%d rows left): %lld ms\n", pf.recordCount(), t.elapsed());
    pf.setFiltered(false);

    t.restart();
    pf.lookup("B_ID", "0000050000", "B_NAME");
    std::printf("first lookup (builds key index): %lld ms\n", t.elapsed());
    t.restart();
    // The inserts numbered the rows from 1, so at the default size all of these identifiers exist
    // and only successful lookups are timed.
    for (int i = 1; i <= 10000; ++i) pf.lookup("B_ID", Connection::formatId(i), "B_NAME");
    std::printf("10,000 lookups: %lld ms\n", t.elapsed());

    Dataset mem("CDS_MEM");
    mem.addField("CD", FieldType::String, 10);
    mem.addField("URIAGE", FieldType::Money).setDisplayFormat(",0");
    mem.createDataset();
    t.restart();
    mem.disableControls();
    for (int i = 0; i < n; ++i) {
        mem.append();
        mem.field(0).setValue(QString::number(i));
        mem.field(1).setValue(double(i));
        mem.post();
    }
    mem.enableControls();
    std::printf("append %d rows in memory: %lld ms (chars %lld)\n", n, t.elapsed(), chars);
    return 0;
}
