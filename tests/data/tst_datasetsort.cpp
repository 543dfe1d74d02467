// The dataset's sort on keys taken out of the rows: texts longer than the
// packed part, texts that are prefixes of others, NULLs first, dates,
// numbers, descending keys and ties kept in storage order.
#include <QtTest>

#include "data/Dataset.h"

class TestDatasetSort : public QObject {
    Q_OBJECT
private slots:
    void order_data()
    {
        QTest::addColumn<QString>("keys");   // field[:desc];...
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("texts") << "T" << QStringList{"n", "a", "c", "d", "e", "f", "b", "g"};
        QTest::newRow("texts descending") << "T:desc" << QStringList{"g", "b", "f", "e", "d", "c", "a", "n"};
        QTest::newRow("numbers, ties in storage order") << "N" << QStringList{"n", "g", "c", "e", "a", "b", "d", "f"};
        QTest::newRow("dates then text descending") << "D;T:desc" << QStringList{"n", "g", "d", "c", "a", "b", "f", "e"};
    }
    void order()
    {
        QFETCH(QString, keys);
        Dataset ds;
        ds.addField("ID", FieldType::String, 2);
        ds.addField("T", FieldType::String, 40);
        ds.addField("N", FieldType::Float);
        ds.addField("D", FieldType::DateTime);
        ds.createDataset();
        struct R {
            const char *id;
            QVariant t, n, d;
        };
        const QDateTime d1(QDate(2024, 3, 1), QTime(0, 0)), d2(QDate(2024, 3, 1), QTime(9, 30)), d3(QDate(2023, 12, 31), QTime(0, 0));
        // Texts: all but g share their first twelve units, so the packed part
        // decides nothing among a..f; "a" is a prefix of the others.
        const QList<R> rows{{"a", "abcdefghijkl", 2, d1},     {"b", "abcdefghijklz", 2, d2},
                            {"c", "abcdefghijklm", 1, d1},    {"d", "abcdefghijklmn", 2, d1},
                            {"e", "abcdefghijklmo", 1.5, d2}, {"f", "abcdefghijklmp", 3, d2},
                            {"g", "漢字", -1, d3},            {"n", QVariant(), QVariant(), QVariant()}};
        for (const R &r : rows) {
            ds.append();
            ds.fieldByName("ID").setValue(QString::fromLatin1(r.id));
            if (r.t.isValid()) ds.fieldByName("T").setValue(r.t);
            if (r.n.isValid()) ds.fieldByName("N").setValue(r.n);
            if (r.d.isValid()) ds.fieldByName("D").setValue(r.d);
            ds.post();
        }
        QVector<SortKey> sk;
        for (const QString &k : keys.split(';')) sk.append({k.section(':', 0, 0), k.endsWith(":desc")});
        ds.setSortKeys(sk);
        QStringList got;
        for (int i = 0; i < ds.recordCount(); ++i) got << ds.valueAt(i, 0).toString();
        QTEST(got, "expected");
    }
};

QTEST_MAIN(TestDatasetSort)
#include "tst_datasetsort.moc"
