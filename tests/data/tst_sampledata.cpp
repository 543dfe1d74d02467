/*
 * Generates 3000 revenue rows with their master data once and then checks them with SQL from
 * several sides. initTestCase fills m_db and m_result, and the later slots read both, so they
 * depend on it having run first. Tests that touch shared state leave it as they found it: the
 * generator test puts back the number it draws, and the refusal test expects the row count
 * unchanged. The repeat test builds a second database and compares digests of the revenue rows.
 */
#include <QtTest>
#include "TestSupport.h"

#include "data/Money.h"
#include "data/SampleData.h"

// The demonstration data: consistent derived columns, identifiers in step
// with their generators, indexes switched on again, and the same data on
// every run.
class TestSampleData : public QObject {
    Q_OBJECT
private:
    // Lives from initTestCase to cleanupTestCase. References handed out by c() point into it and
    // must not outlast it.
    std::unique_ptr<TestDb> m_db;
    // The counts the generator reports about itself; counts() holds them against the tables.
    SampleData::Result m_result;
    // Both runs must ask for the same number of rows, or the digests in sameDataEveryRun could not
    // match.
    static constexpr int64_t kRecords = 3000;

    Connection &c() { return m_db->conn(); }
    // Takes the first value of the result as an int. A null would read as 0.
    int count(const QString &sql) { return c().scalar(sql).toInt(); }

    // A digest of all revenue rows, to compare two runs.
    static QString digest(Connection &c)
    {
        // The ORDER BY is essential: without it the database may return rows in another order, and
        // equal data would give different digests. The loop bound of 8 below must match this
        // column list.
        Query q = c.exec(QStringLiteral("SELECT URIAGE_ID, TENPO_ID, URIAGE_DATE, SYOHIN_ID, SU, TANKA, URIAGE, "
                                            "BIKOU FROM T_URIAGE ORDER BY URIAGE_ID"));
        QCryptographicHash h(QCryptographicHash::Sha1);
        // The '|' after each value keeps column borders in the digest: 1 and 23 hash as "1|23|",
        // 12 and 3 as "12|3|". A null remark goes in as empty text.
        while (q.next())
            for (int i = 0; i < 8; ++i) h.addData(q.value(i).toString().toUtf8() + '|');
        return QString::fromLatin1(h.result().toHex());
    }

private slots:
    void initTestCase()
    {
        m_db = std::make_unique<TestDb>();
        SampleData::Options o;
        o.records = kRecords;
        int64_t lastDone = 0;
        // Progress has to rise strictly from one call to the next, so a repeated or falling count
        // fails. lastDone is captured by reference and must outlive the generate() call.
        o.progress = [&](int64_t done, int64_t total) {
            QVERIFY(done > lastDone);
            QCOMPARE(total, kRecords);
            lastDone = done;
        };
        m_result = SampleData::generate(c(), o);
        // The last report must be the full 3000, so a progress display driven by it reaches its
        // end.
        QCOMPARE(lastDone, kRecords);
        // The generator has to close its own transaction, since the later tests go on working on
        // this connection.
        QVERIFY(!c().inTransaction());
    }
    void cleanupTestCase() { m_db.reset(); }

    void counts()
    {
        QCOMPARE(m_result.records, kRecords);
        // The reported numbers must be the stored ones, not just the ones asked for.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE")), int(kRecords));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_TENPO")), m_result.stores);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_CLASS")), m_result.classes);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_GROUP")), m_result.groups);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_SYOHIN")), m_result.products);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_KYUJITSU")), m_result.holidays);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE_M")), m_result.presets);
        // Stores and products need a minimum, holidays and presets at least one row; the category
        // counts are fixed at 6 and 18.
        QVERIFY(m_result.stores >= 5);
        QCOMPARE(m_result.classes, 6);
        QCOMPARE(m_result.groups, 18);
        QVERIFY(m_result.products >= 200);
        QVERIFY(m_result.holidays > 0);
        QVERIFY(m_result.presets > 0);
        // The schema already brings one company row, so the generator must not add a second.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_KAISYA")), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_TMP")), 0);
    }

    void period()
    {
        Query q = c().exec(QStringLiteral("SELECT MIN(URIAGE_DATE), MAX(URIAGE_DATE) FROM T_URIAGE"));
        QVERIFY(q.next());
        // Both borders are exact: there must be a sale on the first day and one on the last day of
        // the period.
        QCOMPARE(q.value(0).toDateTime().date(), QDate(2011, 4, 1));
        QCOMPARE(q.value(1).toDateTime().date(), QDate(2014, 11, 30));
        // Revenue dates carry a time part, which must be midnight. A row at 10:00 would be missed
        // by a comparison with the plain date.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE WHERE CAST(URIAGE_DATE AS TIME) <> '00:00:00'")),
                 0);
    }

    // YOBI, URIAGE_Y, URIAGE_M follow the date; categories are the product's.
    void derivedColumns()
    {
        // EXTRACT(WEEKDAY) counts from Sunday = 0.
        Query q = c().exec(QStringLiteral(
            "SELECT EXTRACT(WEEKDAY FROM URIAGE_DATE), YOBI, COUNT(*) FROM T_URIAGE GROUP BY 1, 2"));
        // The position in the list is the weekday number: 30 November 2014 is a Sunday, gives 0
        // and so "日".
        const QStringList names{"日", "月", "火", "水", "木", "金", "土"};
        int groups = 0;
        while (q.next()) {
            QCOMPARE(q.value(1).toString(), names.at(q.value(0).toInt()));
            ++groups;
        }
        // The query groups by number and name together. Seven groups therefore mean that all
        // weekdays occur and that none has two names.
        QCOMPARE(groups, 7);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE WHERE URIAGE_Y <> EXTRACT(YEAR FROM URIAGE_DATE) "
                                      "OR URIAGE_M <> EXTRACT(MONTH FROM URIAGE_DATE)")),
                 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE U JOIN T_SYOHIN S ON S.SYOHIN_ID = U.SYOHIN_ID "
                                      "WHERE U.CLASS_ID <> S.CLASS_ID OR U.GROUP_ID <> S.GROUP_ID")),
                 0);
        // The join above drops revenue rows without a product, so missing products and stores have
        // to be looked for separately.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE U WHERE NOT EXISTS "
                                      "(SELECT 1 FROM T_SYOHIN S WHERE S.SYOHIN_ID = U.SYOHIN_ID) OR NOT EXISTS "
                                      "(SELECT 1 FROM T_TENPO T WHERE T.TENPO_ID = U.TENPO_ID)")),
                 0);
        // Closes the chain: revenue agrees with the product, and here the product agrees with the
        // major category of its minor category.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_SYOHIN S JOIN T_GROUP G ON G.GROUP_ID = S.GROUP_ID "
                                      "WHERE S.CLASS_ID <> G.CLASS_ID")),
                 0);
    }

    // Every amount is quantity x unit price rounded half away from zero.
    void amounts()
    {
        Query q = c().exec(QStringLiteral("SELECT SU, TANKA, URIAGE FROM T_URIAGE"));
        int fractional = 0, negative = 0;
        while (q.next()) {
            const Money su = Money::fromVariant(q.value(0));
            const Money tanka = Money::fromVariant(q.value(1));
            const Money amount = Money::fromVariant(q.value(2));
            // Recomputes the amount from the stored factors. A quantity of 1.5 at 101 gives 151.5
            // and so 152; a return of -1.5 gives -152.
            QCOMPARE(amount, Money::byRule(QStringLiteral("四捨五入"), Money::multiply(su, tanka)));
            if (su.fraction() != 0) ++fractional;
            if (su < Money()) ++negative;
        }
        // Without fractional and negative quantities in the data, the loop above would pass
        // without having tried the rounding cases that matter.
        QVERIFY(fractional > 0);
        QVERIFY(negative > 0);
        QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE WHERE BIKOU IS NOT NULL")) > 0);
    }

    void generatorsAtHighestIdentifier_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("procedure");
        // The key column also names the generator: the test puts "GEN_" before it, so TENPO_ID
        // leads to GEN_TENPO_ID.
        QTest::newRow("tenpo") << "T_TENPO" << "TENPO_ID" << "STR_GET_TENPO_ID";
        QTest::newRow("class") << "T_CLASS" << "CLASS_ID" << "STR_GET_CLASS_ID";
        QTest::newRow("group") << "T_GROUP" << "GROUP_ID" << "STR_GET_GROUP_ID";
        QTest::newRow("syohin") << "T_SYOHIN" << "SYOHIN_ID" << "STR_GET_SYOHIN_ID";
        QTest::newRow("uriage") << "T_URIAGE" << "URIAGE_ID" << "STR_GET_URIAGE_ID";
        QTest::newRow("preset") << "T_URIAGE_M" << "URIAGE_M_ID" << "STR_GET_URIAGE_M_ID";
        QTest::newRow("holiday") << "T_KYUJITSU" << "KYUJITSU_ID" << "STR_GET_KYUJITSU_ID";
    }
    void generatorsAtHighestIdentifier()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, procedure);
        // MAX works on text here. That gives the highest number because identifiers are padded to
        // ten digits, so "0000000010" sorts after "0000000009".
        const QString max = c().scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(key, table)).toString();
        // As many rows as the highest number means numbering from 1 without gaps: 3000 revenue
        // rows end at 0000003000.
        QCOMPARE(c().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toString(), QString::number(max.toLongLong()));
        // Drawing one more gives the next number; put the generator back.
        QCOMPARE(c().nextId(procedure), Connection::formatId(max.toLongLong() + 1));
        // Firebird generators stand outside transactions, so a rollback would not return the drawn
        // number; it has to be set back explicitly.
        c().exec(QStringLiteral("SET GENERATOR GEN_%1 TO %2").arg(key).arg(max.toLongLong()));
    }

    void indexesActiveAgain()
    {
        // Firebird marks an active index with null or 0, hence the COALESCE. One index left
        // switched off would give 5.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$RELATION_NAME = 'T_URIAGE' "
                                      "AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0")),
                 6);
    }

    void closedStoreAndDiscontinuedProducts()
    {
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_TENPO WHERE ACTIVE_FLG = '終了'")), 1);
        // The flag knows two states, null for open and "終了" for closed; an empty text would be
        // counted here as an error.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_TENPO WHERE ACTIVE_FLG IS NOT NULL AND ACTIVE_FLG <> '終了'")), 0);
        QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM T_SYOHIN WHERE ACTIVE_FLG = '終了'")) > 0);
        // The closed store has revenue, all of it before 2014.
        QVERIFY(count(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE U JOIN T_TENPO T ON T.TENPO_ID = U.TENPO_ID "
                                     "WHERE T.ACTIVE_FLG = '終了'")) > 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE U JOIN T_TENPO T ON T.TENPO_ID = U.TENPO_ID "
                                      "WHERE T.ACTIVE_FLG = '終了' AND U.URIAGE_DATE >= '2014/01/01'")),
                 0);
    }

    void holidays()
    {
        // No holiday is tied to a single store, so the check below can compare dates without
        // looking at the store.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_KYUJITSU WHERE TENPO_ID IS NOT NULL")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE U JOIN T_KYUJITSU K "
                                      "ON CAST(U.URIAGE_DATE AS DATE) = K.KYUJITSU_DATE")),
                 0);
    }

    void presetsPointAtProducts()
    {
        // The inner joins drop a preset whose product, categories or store do not fit, so the full
        // count proves that all of them do. The sort number must equal the identifier:
        // '0000000003' goes with 3.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE_M M JOIN T_SYOHIN S ON S.SYOHIN_ID = M.SYOHIN_ID "
                                      "AND S.CLASS_ID = M.CLASS_ID AND S.GROUP_ID = M.GROUP_ID "
                                      "JOIN T_TENPO T ON T.TENPO_ID = M.TENPO_ID "
                                      "WHERE M.SORT_ID = CAST(M.URIAGE_M_ID AS INTEGER)")),
                 m_result.presets);
    }

    void sameDataEveryRun()
    {
        // A second database is needed because generate() refuses one that is already filled. No
        // progress callback is set this time, and the rows must still be the same.
        TestDb other(QStringLiteral("other"));
        SampleData::Options o;
        o.records = kRecords;
        SampleData::generate(other.conn(), o);
        QCOMPARE(digest(other.conn()), digest(c()));
    }

    void refusesFilledDatabase()
    {
        // The refusal has to come before anything is written or cleared; the row count below
        // confirms that the data is untouched.
        QVERIFY_THROWS_EXCEPTION(DbError, SampleData::generate(c()));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE")), int(kRecords));
    }

    void weekdayName_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("name");
        // Sunday is the border case: QDate numbers it 7, while Firebird's weekday starts with it
        // at 0. The last row is a leap day.
        QTest::newRow("sunday") << QDate(2014, 11, 30) << "日";
        QTest::newRow("monday") << QDate(2014, 12, 1) << "月";
        QTest::newRow("saturday") << QDate(2014, 11, 29) << "土";
        QTest::newRow("wednesday") << QDate(2012, 2, 29) << "水";
    }
    void weekdayName()
    {
        QFETCH(QDate, date);
        QTEST(SampleData::weekdayName(date), "name");
    }
};

// The tests need no window, so a core application without a GUI is enough. The class is declared
// in a .cpp file, hence the .moc include after it.
QTEST_GUILESS_MAIN(TestSampleData)
#include "tst_sampledata.moc"
