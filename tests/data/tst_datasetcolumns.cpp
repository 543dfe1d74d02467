// The dataset keeps its cells by type: every value read from the database
// comes back exactly as the driver gave it (type, value, typed NULL), also
// once a column of texts that do not repeat has moved them into one run of
// characters; edits keep the values as read for the change log; sorts on
// such columns, on repeating texts and on looked-up values give the order a
// plain sort of the values gives, for one key and for several. The blocks
// the cells are kept in behave as one sequence through every edit.
#include <QtTest>

#include "TestSupport.h"
#include "data/ChunkedVector.h"
#include "data/Dataset.h"
#include "data/DatasetColumn.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// More rows than the distinct texts a column shares, so that the unique
// texts of ID and MEMO move into runs of characters while CD repeats, and
// more than a block of cells holds.
constexpr int kRows = 20000;

void fillItems(Connection &c)
{
    c.exec("CREATE TABLE T_ITEM (ITEM_ID VARCHAR(10) NOT NULL PRIMARY KEY, ITEM_CD VARCHAR(10), MEMO VARCHAR(40), "
           "KOSU SMALLINT, N INTEGER, B BIGINT, SU DOUBLE PRECISION, AT_TIME TIMESTAMP, D DATE)");
    Transaction t(c);
    Prepared q = c.prepare("INSERT INTO T_ITEM VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kRows; ++i) {
        const bool nulls = i % 97 == 5;
        q.bindValue(0, Connection::formatId(kRows - i));
        q.bindValue(1, nulls ? QVariant(QMetaType(QMetaType::QString)) : QVariant(QString::number(i % 7 * 10)));
        // Long texts that share their first twelve characters, a few empty.
        q.bindValue(2, nulls ? QVariant(QMetaType(QMetaType::QString))
                             : QVariant(i % 50 == 3 ? QString() : QStringLiteral("商品の備考です・%1").arg((i * 7919) % kRows)));
        q.bindValue(3, nulls ? QVariant(QMetaType(QMetaType::Int)) : QVariant(i % 12));
        q.bindValue(4, nulls ? QVariant(QMetaType(QMetaType::Int)) : QVariant(i * 3 - 5000));
        q.bindValue(5, nulls ? QVariant(QMetaType(QMetaType::LongLong)) : QVariant(qlonglong(i) * 10000000000LL));
        q.bindValue(6, nulls ? QVariant(QMetaType(QMetaType::Double)) : QVariant((i % 13) * 0.25 - 1.5));
        q.bindValue(7, nulls ? QVariant(QMetaType(QMetaType::QDateTime))
                             : QVariant(QDateTime(QDate(2013, 4, 1).addDays(i % 365), QTime(i % 24, i % 60, 0, i % 1000))));
        q.bindValue(8, nulls ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(QDate(2014, 1, 1).addDays(-(i % 400))));
        Connection::run(q);
    }
    t.commit();
}

} // namespace

class TestDatasetColumns : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDb>();
        fillItems(m_db->conn());
    }
    void cleanupTestCase() { m_db.reset(); }

    void valuesComeBackAsRead()
    {
        Connection &c = m_db->conn();
        const QString sql = QStringLiteral("SELECT * FROM T_ITEM ORDER BY AT_TIME, ITEM_ID");
        Dataset ds;
        ds.setCommandText(sql);
        ds.open(c);
        QCOMPARE(ds.recordCount(), kRows);
        Query q = c.exec(sql);
        int row = 0, nulls = 0;
        while (q.next()) {
            for (int f = 0; f < ds.fieldCount(); ++f) {
                const QVariant want = q.value(f), got = ds.valueAt(row, f);
                if (want.isNull()) ++nulls;
                if (got.typeId() != want.typeId() || got.isNull() != want.isNull() || got != want)
                    QFAIL(qPrintable(QStringLiteral("row %1, %2: %3 (%4) read as %5 (%6)")
                                         .arg(row)
                                         .arg(ds.field(f).fieldName(), want.toString(), QString::fromLatin1(want.typeName()),
                                              got.toString(), QString::fromLatin1(got.typeName()))));
            }
            ++row;
        }
        QCOMPARE(row, kRows);
        QVERIFY(nulls > 0);
    }

    void editsKeepTheValuesAsRead()
    {
        Dataset ds;
        ds.addField("ITEM_ID", FieldType::String, 10);
        ds.addField("ITEM_CD", FieldType::String, 10);
        ds.addField("MEMO", FieldType::String, 40);
        ds.addField("SU", FieldType::Float);
        ds.addField("AT_TIME", FieldType::DateTime);
        ds.addField("NOTE", FieldType::String, 20, FieldKind::InternalCalc);
        ds.setCommandText("SELECT * FROM T_ITEM ORDER BY ITEM_ID");
        ds.open(m_db->conn());
        QCOMPARE(ds.recordCount(), kRows);

        auto rowOf = [&](int row) {
            QVariantList v;
            for (int f = 0; f < ds.fieldCount(); ++f) v << ds.valueAt(row, f);
            return v;
        };
        const QVariantList first = rowOf(10), second = rowOf(20), third = rowOf(30);

        ds.setRecNo(11);
        ds.edit();
        ds.fieldByName("MEMO").setValue("書き換えた備考");
        ds.fieldByName("ITEM_CD").setValue("99");
        ds.fieldByName("SU").setValue(7.25);
        ds.post();
        ds.setRecNo(21);
        ds.edit();
        ds.fieldByName("AT_TIME").setValue(QDateTime(QDate(2020, 2, 29), QTime(23, 59, 59, 999)));
        ds.post();
        ds.setRecNo(31);
        ds.edit();
        ds.fieldByName("MEMO").clear();
        ds.cancel();
        QCOMPARE(rowOf(30), third);
        ds.setRecNo(21);
        ds.remove();   // a changed row is deleted with the values it was read with

        const std::vector<PendingChange> changes = ds.pendingChanges();
        QCOMPARE(int(changes.size()), 2);
        QCOMPARE(changes[0].status, RowStatus::Modified);
        QCOMPARE(QVariantList(changes[0].original.begin(), changes[0].original.end()), first);
        QCOMPARE(changes[0].current.value(2).toString(), QString("書き換えた備考"));
        QCOMPARE(changes[0].current.value(1).toString(), QString("99"));
        QCOMPARE(changes[1].status, RowStatus::Deleted);
        QCOMPARE(QVariantList(changes[1].original.begin(), changes[1].original.end()), second);

        ds.cancelUpdates();
        QCOMPARE(ds.changeCount(), 0);
        QCOMPARE(ds.recordCount(), kRows);
        QVERIFY(ds.locate("ITEM_ID", first.value(0)));
        QCOMPARE(rowOf(ds.currentRow()), first);
        QVERIFY(ds.locate("ITEM_ID", second.value(0)));   // back, at the end
        QCOMPARE(ds.recNo(), kRows);
        QCOMPARE(rowOf(ds.currentRow()), second);

        // Merged changes become the values as read.
        ds.first();
        ds.edit();
        ds.fieldByName("MEMO").setValue("merged");
        ds.post();
        ds.mergeChangeLog();
        QCOMPARE(ds.changeCount(), 0);
        ds.edit();
        ds.fieldByName("MEMO").setValue("again");
        ds.post();
        QCOMPARE(ds.pendingChanges().at(0).original.value(2).toString(), QString("merged"));
    }

    // The view's order against a plain stable sort of the values (NULL
    // first), ties in storage order: each listed key ascending ("-" before
    // it: descending), then every direction turned round. Most orders are
    // sorted as one packed number per row; texts that are not all digits of
    // one length, and keys too wide to pack together, are sorted otherwise.
    void sortsLikeAPlainSort_data()
    {
        QTest::addColumn<QString>("keys");
        for (const char *k : {"ITEM_ID", "ITEM_CD", "MEMO", "KOSU", "N", "B", "SU", "AT_TIME", "D", "CD_NAME"})
            QTest::newRow(k) << QString::fromLatin1(k);
        QTest::newRow("code, amount down, id") << "ITEM_CD;-SU;ITEM_ID";
        QTest::newRow("date, code (NULL first), id") << "AT_TIME;ITEM_CD;ITEM_ID";
        QTest::newRow("looked-up name, number") << "CD_NAME;-N";
        QTest::newRow("day, count") << "D;KOSU";
        QTest::newRow("text, then count") << "MEMO;-KOSU";
        QTest::newRow("too wide to pack") << "B;-SU;AT_TIME;N;ITEM_ID";
    }
    void sortsLikeAPlainSort()
    {
        QFETCH(QString, keys);
        Dataset codes("codes");
        codes.addField("CD", FieldType::String, 10);
        codes.addField("NAME", FieldType::String, 20);
        codes.createDataset();
        // Names in another order than the codes; code 30 has no name, 60 none at all.
        const QList<QPair<const char *, QVariant>> names{{"0", "ね"}, {"10", "か"}, {"20", "あ"}, {"30", QVariant()},
                                                         {"40", "か"}, {"50", "Z"}};
        for (const auto &n : names) {
            codes.append();
            codes.fieldByName("CD").setValue(QString::fromLatin1(n.first));
            codes.fieldByName("NAME").setValue(n.second);
            codes.post();
        }
        // The table's columns, with the code's name looked up.
        Dataset ds;
        ds.setCommandText("SELECT * FROM T_ITEM ORDER BY ITEM_CD, ITEM_ID");
        for (const char *f : {"ITEM_ID", "ITEM_CD", "MEMO"}) ds.addField(f, FieldType::String, 40);
        for (const char *f : {"KOSU", "N", "B"}) ds.addField(f, FieldType::Integer);
        ds.addField("SU", FieldType::Float);
        ds.addField("AT_TIME", FieldType::DateTime);
        ds.addField("D", FieldType::Date);
        ds.addLookupField("CD_NAME", FieldType::String, 20, &codes, "CD", "NAME", "ITEM_CD");
        ds.open(m_db->conn());
        const int n = ds.recordCount();
        const int id = ds.fieldIndex("ITEM_ID");
        QVector<SortKey> sortKeys;
        QVector<QVector<QVariant>> values;   // by key, then storage row
        for (QString k : keys.split(';')) {
            const bool down = k.startsWith('-');
            if (down) k.remove(0, 1);
            sortKeys.append(SortKey{k, down});
            const int f = ds.fieldIndex(k);
            QVector<QVariant> column(n);
            for (int r = 0; r < n; ++r) column[r] = ds.valueAt(r, f);
            values.append(column);
        }
        QStringList storage;
        for (int r = 0; r < n; ++r) storage << ds.valueAt(r, id).toString();
        for (const bool turned : {false, true}) {
            QVector<SortKey> order = sortKeys;
            for (SortKey &k : order) k.descending = k.descending != turned;
            QVector<int> rows(n);
            std::iota(rows.begin(), rows.end(), 0);
            std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
                for (int k = 0; k < order.size(); ++k) {
                    const int c = DatasetValues::compare(values[k][a], values[k][b]);
                    if (c != 0) return order[k].descending ? c > 0 : c < 0;
                }
                return false;
            });
            ds.setSortKeys(order);
            QStringList want, got;
            for (int r = 0; r < n; ++r) {
                want << storage[rows[r]];
                got << ds.valueAt(r, id).toString();
            }
            QCOMPARE(got, want);
            ds.setSortKeys({});
            for (int r = 0; r < n; ++r) QCOMPARE(ds.valueAt(r, id).toString(), storage[r]);
        }
    }

    // Appends, insertions and removals at and around the edges of blocks,
    // against a plain vector doing the same.
    void blocksActAsOneSequence()
    {
        auto check = [](auto make) {
            using T = decltype(make(0));
            ChunkedVector<T> blocks;
            std::vector<T> plain;
            std::mt19937 rnd(7);
            const size_t block = ChunkedVector<T>::kBlock;
            for (int i = 0; i < int(3 * block + 5); ++i) {
                blocks.push_back(make(i));
                plain.push_back(make(i));
            }
            const size_t edges[] = {0, 1, block - 1, block, block + 1, 2 * block, plain.size() - 1};
            int next = -1;
            for (int round = 0; round < 40; ++round) {
                const size_t at = round < 14 ? edges[round % 7] : rnd() % plain.size();
                if (round % 2 == 0) {
                    blocks.insert(at, make(next));
                    plain.insert(plain.begin() + std::ptrdiff_t(at), make(next));
                    --next;
                } else {
                    blocks.erase(at);
                    plain.erase(plain.begin() + std::ptrdiff_t(at));
                }
            }
            ChunkedVector<T> copy = blocks;
            QCOMPARE(copy.size(), plain.size());
            size_t i = 0;
            for (const T &v : copy) QCOMPARE(v, plain[i++]);
            for (size_t j = 0; j < plain.size(); ++j) QCOMPARE(blocks[j], plain[j]);
        };
        check([](int i) { return i; });
        check([](int i) { return QVariant(QString::number(i)); });
    }

    // A column of texts that do not repeat keeps them in blocks of
    // characters; a text longer than a block, empty texts and NULLs come
    // back as given, also after edits, insertions and removals.
    void textsInBlocks()
    {
        DatasetColumn col;
        std::vector<QVariant> plain;
        auto add = [&](const QVariant &v) {
            col.append(v);
            plain.push_back(v);
        };
        for (int i = 0; i < 30000; ++i) {
            if (i == 9000) add(QString(70000, QChar(u'長')));
            if (i % 1000 == 7) add(QVariant(QMetaType(QMetaType::QString)));
            add(i % 999 == 3 ? QString("") : QStringLiteral("備考%1・%2").arg(i).arg(QString(i % 50, QChar(u'x'))));
        }
        QCOMPARE(col.kind(), DatasetColumn::Kind::Arena);
        col.set(5, QStringLiteral("書き換え"));
        plain[5] = QStringLiteral("書き換え");
        col.insertNull(20000);
        plain.insert(plain.begin() + 20000, QVariant());
        col.erase(3);
        plain.erase(plain.begin() + 3);
        QCOMPARE(col.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) {
            const QVariant got = col.value(i);
            if (got.typeId() != plain[i].typeId() || got.isNull() != plain[i].isNull() || got != plain[i])
                QFAIL(qPrintable(QStringLiteral("cell %1 read back as %2").arg(i).arg(got.toString().left(20))));
        }
    }

    // A column keeps its cells in the width their values need (codes of a
    // few texts in a byte, of more in two or four; small numbers and days
    // in 32 bits; no NULL marks while no cell is NULL) and widens as other
    // values come, by appends and by edits: every cell reads back as given.
    void widthsFollowTheValues_data()
    {
        QTest::addColumn<QString>("values");
        QTest::addColumn<int>("kind");
        QTest::newRow("texts past 256 and 65,536 distinct ones") << "texts" << int(DatasetColumn::Kind::Dict);
        QTest::newRow("small numbers, a NULL late") << "shorts" << int(DatasetColumn::Kind::Int);
        QTest::newRow("numbers, NULLs first") << "ints" << int(DatasetColumn::Kind::Int);
        QTest::newRow("days, one beyond 32 bits") << "days" << int(DatasetColumn::Kind::Variant);
        QTest::newRow("days") << "near days" << int(DatasetColumn::Kind::Date);
        QTest::newRow("moments") << "moments" << int(DatasetColumn::Kind::DateTime);
        QTest::newRow("NULLs only, typed and untyped") << "nulls" << int(DatasetColumn::Kind::Nulls);
    }
    void widthsFollowTheValues()
    {
        QFETCH(QString, values);
        QFETCH(int, kind);
        DatasetColumn col;
        std::vector<QVariant> plain;
        const int n = values == "texts" ? 210000 : 70000;
        auto valueOf = [&](int i) -> QVariant {
            if (values == "texts") return QStringLiteral("T%1").arg(i / 3);
            if (values == "shorts") return i == 60000 ? QVariant(QMetaType(QMetaType::Short)) : QVariant::fromValue(short(i % 300 - 150));
            if (values == "ints") return i < 3 ? QVariant() : QVariant(i % 2 ? INT_MAX - i : INT_MIN + i);
            if (values == "days") return i == 50000 ? QDate::fromJulianDay(qint64(INT32_MAX) + 10) : QDate(2014, 1, 1).addDays(i % 900);
            if (values == "near days") return i % 5000 == 4 ? QVariant(QMetaType(QMetaType::QDate)) : QVariant(QDate(2014, 1, 1).addDays(-i));
            if (values == "moments") return QDateTime(QDate(2013, 4, 1).addDays(i % 365), QTime(i % 24, i % 60, 0, i % 1000));
            return i % 3 ? QVariant() : QVariant(QMetaType(QMetaType::Double));
        };
        for (int i = 0; i < n; ++i) {
            col.append(valueOf(i));
            plain.push_back(valueOf(i));
        }
        // Edits: a NULL into a column without one, an insert, an erase, a
        // new value where the first cells were.
        col.set(7, QVariant());
        plain[7] = QVariant();
        col.insertNull(1000);
        plain.insert(plain.begin() + 1000, QVariant());
        col.erase(2);
        plain.erase(plain.begin() + 2);
        col.set(0, valueOf(n - 1));
        plain[0] = valueOf(n - 1);
        QCOMPARE(int(col.kind()), kind);
        QCOMPARE(col.size(), plain.size());
        for (size_t i = 0; i < plain.size(); ++i) {
            const QVariant got = col.value(i);
            if (got.typeId() != plain[i].typeId() || got.isNull() != plain[i].isNull() || got != plain[i]
                || col.isNull(i) != (!plain[i].isValid() || plain[i].isNull()))
                QFAIL(qPrintable(QStringLiteral("cell %1: %2 read back as %3").arg(i).arg(plain[i].toString(), got.toString())));
        }
    }

    // An edit may give a column a value of another type than the driver's
    // (a small integer column in an integer field, a moment with a zone):
    // every cell still keeps the value and type it was given.
    void editsOfAnotherType()
    {
        Dataset ds;
        ds.addField("ITEM_ID", FieldType::String, 10);
        ds.addField("KOSU", FieldType::Integer);
        ds.addField("AT_TIME", FieldType::DateTime);
        ds.setCommandText("SELECT * FROM T_ITEM ORDER BY ITEM_ID");
        ds.open(m_db->conn());
        QVector<QVariant> kosu, at;
        for (int r = 0; r < ds.recordCount(); ++r) {
            kosu << ds.valueAt(r, 1);
            at << ds.valueAt(r, 2);
        }
        QCOMPARE(kosu.at(0).typeId(), int(QMetaType::Int));
        const QDateTime utc(QDate(2014, 3, 31), QTime(12, 0), Qt::UTC);
        ds.setRecNo(3);
        ds.edit();
        ds.fieldByName("KOSU").setValue(70000);
        ds.fieldByName("AT_TIME").setValue(utc);
        ds.post();
        kosu[2] = QVariant(qlonglong(70000));
        at[2] = utc;
        for (int r = 0; r < ds.recordCount(); ++r) {
            QCOMPARE(ds.valueAt(r, 1).typeId(), kosu[r].typeId());
            QCOMPARE(ds.valueAt(r, 1), kosu[r]);
            QCOMPARE(ds.valueAt(r, 2), at[r]);
            QCOMPARE(ds.valueAt(r, 2).toDateTime().timeSpec(), at[r].toDateTime().timeSpec());
        }
        ds.setSortKeys({SortKey{"KOSU", true}});
        QCOMPARE(ds.valueAt(0, 1), QVariant(qlonglong(70000)));
    }

private:
    std::unique_ptr<TestDb> m_db;
};

QTEST_MAIN(TestDatasetColumns)
#include "tst_datasetcolumns.moc"
