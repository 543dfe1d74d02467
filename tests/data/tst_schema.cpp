/*
 * Checks the fresh database against what the program expects of it, so that a change in the schema
 * script shows up here first. Questions that only read the field catalogue go to one shared
 * database. Tests that draw numbers, alter tables or insert rows make their own TestDb, because
 * they rely on untouched generators and empty tables. Most expectations are data rows, which name
 * the table, procedure or text that is at fault when one fails.
 */
#include <QtTest>
#include "TestSupport.h"
#include "data/SchemaCheck.h"

#include <QSqlRecord>

// The database as the schema script leaves it: identifier procedures and
// generators, the switchable revenue indexes, the field catalogue, the
// company row and the widths of the text columns.
class TestSchema : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestDb> m_shared;   // read-only checks share one database

private slots:
    // Made once, since building a database for each catalogue row would repeat the same work more
    // than twenty times.
    void initTestCase() { m_shared = std::make_unique<TestDb>(QStringLiteral("shared")); }
    void cleanupTestCase() { m_shared.reset(); }

    void formatId_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        // Padding to ten digits lets identifiers sort as text in the order of their numbers:
        // "0000000009" comes before "0000000010".
        QTest::newRow("zero") << qint64(0) << "0000000000";
        QTest::newRow("one") << qint64(1) << "0000000001";
        QTest::newRow("12345") << qint64(12345) << "0000012345";
        // The largest signed 32-bit number has exactly ten digits, so nothing is padded or cut.
        QTest::newRow("ten digits") << qint64(2147483647) << "2147483647";
    }
    void formatId()
    {
        QFETCH(qint64, n);
        QTEST(Connection::formatId(n), "text");
    }

    void procedures_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::addColumn<QString>("generator");
        // Procedure and generator are linked only inside the database. The pairs here check that
        // each procedure draws from the generator that a reset would set.
        QTest::newRow("tenpo") << "STR_GET_TENPO_ID" << "GEN_TENPO_ID";
        QTest::newRow("class") << "STR_GET_CLASS_ID" << "GEN_CLASS_ID";
        QTest::newRow("group") << "STR_GET_GROUP_ID" << "GEN_GROUP_ID";
        QTest::newRow("syohin") << "STR_GET_SYOHIN_ID" << "GEN_SYOHIN_ID";
        QTest::newRow("uriage") << "STR_GET_URIAGE_ID" << "GEN_URIAGE_ID";
        QTest::newRow("preset") << "STR_GET_URIAGE_M_ID" << "GEN_URIAGE_M_ID";
        QTest::newRow("holiday") << "STR_GET_KYUJITSU_ID" << "GEN_KYUJITSU_ID";
    }
    // Fresh generators give 1, 2, ...; after "SET GENERATOR g TO n" the
    // next is n + 1, and after a reset to 0 it is 1 again.
    void procedures()
    {
        QFETCH(QString, procedure);
        QFETCH(QString, generator);
        // A new database for each row, because the first check needs a generator that has not been
        // used.
        TestDb db;
        Connection &c = db.conn();
        QCOMPARE(c.nextId(procedure), QStringLiteral("0000000001"));
        QCOMPARE(c.nextId(procedure), QStringLiteral("0000000002"));
        // The generator stores the last number given out, not the next one: 41 leads to 42.
        c.exec(QStringLiteral("SET GENERATOR %1 TO 41").arg(generator));
        QCOMPARE(c.nextId(procedure), QStringLiteral("0000000042"));
        c.exec(QStringLiteral("SET GENERATOR %1 TO 0").arg(generator));
        QCOMPARE(c.nextId(procedure), QStringLiteral("0000000001"));
        // The procedure answers inside an explicit transaction as well.
        Transaction t(c);
        // The count goes on from the draw before the transaction: reset to 0, then 1, now 2.
        QCOMPARE(c.nextId(procedure), QStringLiteral("0000000002"));
        t.commit();
    }

    // The reset after a delete: highest remaining identifier, or 0.
    void generatorResetAfterDelete()
    {
        TestDb db;
        Connection &c = db.conn();
        // Draws the identifier through the procedure, as the test is about how generator and
        // stored rows keep in step.
        auto add = [&](const QString &code) {
            c.exec(QStringLiteral("INSERT INTO T_CLASS (CLASS_ID, CLASS_CD, CLASS_NAME) VALUES (?, ?, ?)"),
                   {c.nextId(QStringLiteral("STR_GET_CLASS_ID")), code, QStringLiteral("大分類") + code});
        };
        auto reset = [&] {
            // MAX over an empty table returns one row with null, which the next line turns into 0.
            // Otherwise the text is read as a number: '0000000003' gives 3.
            const QVariant v = c.scalar(QStringLiteral("SELECT MAX(CLASS_ID) AS CLASS_ID FROM T_CLASS"));
            const qint64 n = v.isNull() ? 0 : v.toLongLong();
            c.exec(QStringLiteral("SET GENERATOR GEN_CLASS_ID TO ") + QString::number(n));
        };
        // Uses up the numbers 1 to 4.
        for (const char *code : {"01", "02", "03", "04"}) add(QString::fromLatin1(code));

        // One row goes from the middle and one from the end. The highest left is 3, so 4 is given
        // out again, while the gap at 2 stays.
        c.exec(QStringLiteral("DELETE FROM T_CLASS WHERE CLASS_ID IN ('0000000002', '0000000004')"));
        reset();
        QCOMPARE(c.nextId(QStringLiteral("STR_GET_CLASS_ID")), QStringLiteral("0000000004"));

        c.exec(QStringLiteral("DELETE FROM T_CLASS"));
        // With no row left the generator returns to 0, and numbering starts at 1.
        reset();
        QCOMPARE(c.nextId(QStringLiteral("STR_GET_CLASS_ID")), QStringLiteral("0000000001"));
    }

    // The import's index switches, in its order, inside one transaction
    // around an insert; also on their own.
    void uriageIndexes_data()
    {
        QTest::addColumn<bool>("inTransaction");
        // Both ways must work: each statement committed by itself, and all of them held in one
        // transaction.
        QTest::newRow("autocommit") << false;
        QTest::newRow("one transaction") << true;
    }
    void uriageIndexes()
    {
        QFETCH(bool, inTransaction);
        // These names are part of the contract with the schema script; the loops below switch the
        // indexes in this order.
        const QStringList names{"T_URIAGE_URIAGE_DATE", "T_URIAGE_TENPO_ID", "T_URIAGE_CLASS_ID", "T_URIAGE_GROUP_ID",
                                "T_URIAGE_SYOHIN_ID"};
        TestDb db;
        Connection &c = db.conn();
        // Firebird may leave the flag null for an active index, hence the COALESCE. The result 0
        // means active.
        auto inactive = [&](const QString &ix) {
            return c.scalar(QStringLiteral("SELECT COALESCE(RDB$INDEX_INACTIVE, 0) FROM RDB$INDICES "
                                           "WHERE RDB$INDEX_NAME = ?"),
                            {ix})
                .toInt();
        };
        // Before switching, each index must exist on the revenue table, be active and not be
        // unique. Firebird refuses to deactivate an index that backs a primary or unique key, so
        // such an index could not be in this list.
        for (const QString &ix : names) {
            QVERIFY2(c.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = ? "
                                             "AND RDB$RELATION_NAME = 'T_URIAGE' AND COALESCE(RDB$UNIQUE_FLAG, 0) = 0"),
                              {ix})
                             .toInt()
                         == 1,
                     qPrintable(ix));
            QCOMPARE(inactive(ix), 0);
        }

        // Stays empty in the autocommit case, so the same statements run with and without a
        // surrounding transaction.
        std::unique_ptr<Transaction> t;
        if (inTransaction) t = std::make_unique<Transaction>(c);
        for (const QString &ix : names) c.exec(QStringLiteral("ALTER INDEX %1 INACTIVE").arg(ix));
        // The row goes in while the indexes are off. Its values fit together: 30 November 2014 is
        // a Sunday, and 2.5 x 100 gives 250. The last bind is a null with a string type, so the
        // remark is stored as NULL and not as empty text.
        c.exec(QStringLiteral("INSERT INTO T_URIAGE (URIAGE_ID, TENPO_ID, URIAGE_DATE, YOBI, URIAGE_Y, URIAGE_M, "
                              "CLASS_ID, GROUP_ID, SYOHIN_ID, SU, TANKA, URIAGE, BIKOU) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {c.nextId(QStringLiteral("STR_GET_URIAGE_ID")), QStringLiteral("0000000001"),
                QDateTime(QDate(2014, 11, 30), QTime(0, 0)), QStringLiteral("日"), 2014, 11,
                QStringLiteral("0000000001"), QStringLiteral("0000000001"), QStringLiteral("0000000001"), 2.5, 100.0,
                250.0, QVariant(QMetaType::fromType<QString>())});
        // Activating an index builds it anew from the table, which takes in the row inserted
        // meanwhile.
        for (const QString &ix : names) c.exec(QStringLiteral("ALTER INDEX %1 ACTIVE").arg(ix));
        // Firebird does not keep index statistics up to date by itself. Computing them anew lets
        // the optimizer judge the indexes by the present data.
        for (const QString &ix : names) c.exec(QStringLiteral("SET STATISTICS INDEX %1").arg(ix));
        // The state is checked after the commit, because Firebird carries out index changes made
        // in a transaction when it commits.
        if (t) t->commit();

        for (const QString &ix : names) QCOMPARE(inactive(ix), 0);
        // The row must be found by its date after the index on that column has been off and on
        // again.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE WHERE URIAGE_DATE = ?"),
                          {QDateTime(QDate(2014, 11, 30), QTime(0, 0))})
                     .toInt(),
                 1);
    }

    void catalogue_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("colName");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("kubun");
        QTest::addColumn<int>("length");
        const QString text = QStringLiteral("文字列"), num = QStringLiteral("数値"), date = QStringLiteral("日付");
        // Kind and caption are UTF-8 text and the column name is plain Latin, so they are
        // converted differently when the rows are added.
        struct Row { const char *kind, *col, *caption; QString kubun; int length; };
        // The length counts bytes of the double-byte set: the flag columns have 4, just enough for
        // the two characters of "終了".
        const Row rows[] = {
            {"売上", "TENPO_CD", "店舗コードNo", text, 10},
            {"売上", "URIAGE_DATE", "売上日", date, 20},
            {"売上", "SYOHIN_CD", "商品コードNo", text, 20},
            {"売上", "SU", "数量", num, 20},
            {"売上", "TANKA", "単価", num, 20},
            {"売上", "BIKOU", "備考", text, 400},
            {"店舗", "TENPO_CD", "店舗コードNo", text, 10},
            {"店舗", "TENPO_NAME", "店舗名", text, 200},
            {"店舗", "BIKOU", "備考", text, 400},
            {"店舗", "ACTIVE_FLG", "閉店", text, 4},
            {"大分類", "CLASS_CD", "大分類コードNo", text, 10},
            {"大分類", "CLASS_NAME", "大分類名", text, 100},
            {"大分類", "BIKOU", "備考", text, 400},
            {"小分類", "GROUP_CD", "小分類コードNo", text, 10},
            {"小分類", "GROUP_NAME", "小分類名", text, 100},
            {"小分類", "CLASS_CD", "大分類コードNo", text, 10},
            {"小分類", "BIKOU", "備考", text, 400},
            {"商品", "SYOHIN_CD", "商品コードNo", text, 20},
            {"商品", "SYOHIN_NAME", "商品名", text, 200},
            {"商品", "GROUP_CD", "小分類コードNo", text, 10},
            {"商品", "TANKA", "単価", num, 20},
            {"商品", "BIKOU", "備考", text, 400},
            {"商品", "ACTIVE_FLG", "販売終了", text, 4},
        };
        // The row name joins kind and column, since a column alone is not unique: BIKOU appears
        // under all five kinds.
        for (const Row &r : rows)
            QTest::addRow("%s %s", r.kind, r.col)
                << QString::fromUtf8(r.kind) << QString::fromLatin1(r.col) << QString::fromUtf8(r.caption) << r.kubun
                << r.length;
    }
    void catalogue()
    {
        QFETCH(QString, kind);
        QFETCH(QString, colName);
        // Kind and column together must pick out a single row; the shared database is enough
        // because nothing is written.
        Query q = m_shared->conn().exec(QStringLiteral("SELECT COL_CAPTION, COL_KUBUN, IN_FLG, CSV_IMPORT_LENGTH, ZENKAI "
                                                     "FROM T_COLUMN WHERE TABLE_NAME = ? AND COL_NAME = ?"),
                                      {kind, colName});
        QVERIFY(q.next());
        QTEST(q.value(0).toString(), "caption");
        QTEST(q.value(1).toString(), "kubun");
        // All the fields listed here start with the same mark, so it is compared directly and not
        // kept in the data rows.
        QCOMPARE(q.value(2).toString(), QStringLiteral("●"));
        QTEST(q.value(3).toInt(), "length");
        // Nothing has been stored in this column yet, so it must be null and not empty text.
        QVERIFY(q.value(4).isNull());
        QVERIFY(!q.next());   // one row per field and kind
    }

    // What makes a database this program's: every table and column the
    // program reads, and the company row; what a later version adds counts
    // for nothing. The user is told each lack.
    void ownDatabaseCheck_data()
    {
        QTest::addColumn<bool>("otherProgram");   // else a database of the schema, then changes
        QTest::addColumn<QStringList>("changes");
        QTest::addColumn<QString>("text");
        QTest::newRow("as the schema makes it") << false << QStringList() << QString();
        // Additions are harmless, so the expected text is empty: an older program may open a
        // database that has more than it reads.
        QTest::newRow("a later version's table and column")
            << false << QStringList{"CREATE TABLE T_LATER (X INTEGER)", "ALTER TABLE T_KAISYA ADD MAIL VARCHAR(100)"}
            << QString();
        QTest::newRow("a table missing") << false << QStringList{"DROP TABLE T_WEATHER"}
                                         << QStringLiteral("テーブルがありません：T_WEATHER");
        // The changes touch T_URIAGE first, yet the text names T_KAISYA first. The order comes
        // from the check's own list of tables, not from the order of the changes.
        QTest::newRow("columns missing") << false
                                         << QStringList{"ALTER TABLE T_URIAGE DROP BIKOU", "ALTER TABLE T_KAISYA DROP PASS_WORD"}
                                         << QStringLiteral("列がありません：T_KAISYA.PASS_WORD、T_URIAGE.BIKOU");
        // All tables and columns are there, so the missing row is the only thing reported.
        QTest::newRow("no company row") << false << QStringList{"DELETE FROM T_KAISYA"}
                                        << QStringLiteral("自社情報の行がありません（T_KAISYA）。");
        // All eleven tables are lacking and T_KAISYA is among them. The text then names neither
        // their columns nor the company row, which would repeat the same lack.
        QTest::newRow("another program's database")
            << true << QStringList()
            << QStringLiteral("テーブルがありません：T_KAISYA、T_TENPO、T_CLASS、T_GROUP、T_SYOHIN、T_URIAGE、"
                              "T_URIAGE_M、T_KYUJITSU、T_WEATHER、T_COLUMN、T_TMP");
    }
    void ownDatabaseCheck()
    {
        QFETCH(bool, otherProgram);
        QFETCH(QStringList, changes);
        QFETCH(QString, text);
        // Declared before the connection and so destroyed after it: the database file is closed
        // before its directory is removed.
        QTemporaryDir dir;
        std::unique_ptr<TestDb> ours;
        std::unique_ptr<Connection> other;
        // Points to the connection in use, while one of the two owners above keeps it alive until
        // the test ends.
        Connection *c = nullptr;
        if (otherProgram) {
            const QString path = dir.filePath(QStringLiteral("OTHER.FDB"));
            MakeOtherProgramsDatabase(path);
            other = std::make_unique<Connection>(QStringLiteral("other"));
            other->setDatabaseText(path);
            other->open();
            c = other.get();
        } else {
            ours = std::make_unique<TestDb>();
            c = &ours->conn();
        }
        // Applied before the check, which reads the tables and columns as they are at that moment.
        for (const QString &sql : changes) c->exec(sql);
        const SchemaLack lack = SchemaLack::of(*c);
        QCOMPARE(lack.text(), text);
        // isEmpty() and text() must agree: no lack means no message, and a message means a lack.
        QCOMPARE(lack.isEmpty(), text.isEmpty());
    }

    void companyRowAndEmptyTables()
    {
        TestDb db;
        Connection &c = db.conn();
        // One company row, because the settings below are read and updated without choosing among
        // rows.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM T_KAISYA")).toInt(), 1);
        Query q = c.exec(QStringLiteral("SELECT HASU_SYORI, KESSANTSUKI, SHIMEBI, TENPO_NAME, SYOHIN_NAME, "
                                            "PASS_WORD FROM T_KAISYA"));
        QVERIFY(q.next());
        // The defaults a new user starts with. The rounding rule is the same text that is passed
        // to Money::byRule, so it must match to the letter.
        QCOMPARE(q.value(0).toString(), QStringLiteral("四捨五入"));
        QCOMPARE(q.value(1).toInt(), 3);
        QCOMPARE(q.value(2).toString(), QStringLiteral("末日"));
        QCOMPARE(q.value(3).toString(), QStringLiteral("店舗"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("商品"));
        // Accepts null as well as empty text; both mean that no password is set.
        QVERIFY(q.value(5).toString().isEmpty());
        // The other tables start empty, so the first identifier drawn for each belongs to the
        // first row.
        for (const char *t : {"T_TMP", "T_TENPO", "T_CLASS", "T_GROUP", "T_SYOHIN", "T_URIAGE", "T_URIAGE_M",
                              "T_KYUJITSU", "T_WEATHER"})
            QVERIFY2(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))).toInt() == 0, t);
        // The mapping set is opened from T_TMP and needs TMP_ID.
        Query tmp = c.exec(QStringLiteral("SELECT * FROM T_TMP"));
        // An empty result still describes its columns, so this works without a row. TMP_ID has to
        // come first, not merely be present.
        QCOMPARE(tmp.record().indexOf(QStringLiteral("TMP_ID")), 0);
    }

    // Widths given in bytes of the double-byte set are kept in full.
    void widths_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("readBack");
        // Exactly as long as the column allows. A width one too small would be refused or cut
        // here.
        QTest::newRow("product code 20") << "INSERT INTO T_SYOHIN (SYOHIN_ID, SYOHIN_CD) VALUES ('0000000001', ?)"
                                         << "12345678901234567890"
                                         << "SELECT SYOHIN_CD FROM T_SYOHIN";
        QTest::newRow("store code 10") << "INSERT INTO T_TENPO (TENPO_ID, TENPO_CD) VALUES ('0000000001', ?)"
                                       << "ABCDEFGHIJ"
                                       << "SELECT TENPO_CD FROM T_TENPO";
        // Twenty characters of two bytes each fill forty bytes; the next row does the same with
        // kana.
        QTest::newRow("store word 20 kanji") << "UPDATE T_KAISYA SET TENPO_NAME = ?"
                                             << "営業所営業所営業所営業所営業所営業所営業"
                                             << "SELECT TENPO_NAME FROM T_KAISYA";
        QTest::newRow("product word 20 kana") << "UPDATE T_KAISYA SET SYOHIN_NAME = ?"
                                              << "アイテムアイテムアイテムアイテムアイテム"
                                              << "SELECT SYOHIN_NAME FROM T_KAISYA";
        // Mixes characters that are easily lost in a conversion between character sets: a
        // full-width space, rare forms of kanji, a wave dash, a circled digit and half-width kana.
        QTest::newRow("japanese text") << "UPDATE T_KAISYA SET KAISYA_NAME = ?"
                                       << "株式会社　髙﨑ストア～①・ｶﾅ、「見本」"
                                       << "SELECT KAISYA_NAME FROM T_KAISYA";
        QTest::newRow("closed marker") << "INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, ACTIVE_FLG) VALUES ('0000000002', '02', ?)"
                                       << "終了"
                                       << "SELECT ACTIVE_FLG FROM T_TENPO WHERE TENPO_ID = '0000000002'";
    }
    void widths()
    {
        QFETCH(QString, sql);
        QFETCH(QString, value);
        QFETCH(QString, readBack);
        // A new database for each row, so the fixed identifiers cannot clash and the read-back
        // meets only the row just written.
        TestDb db;
        db.conn().exec(sql, {value});
        // Compared character for character, so text that was cut, padded or converted would be
        // noticed.
        QCOMPARE(db.conn().scalar(readBack).toString(), value);
    }

    void productCodeOver20Refused()
    {
        TestDb db;
        // One character more than the product code allows. The database must raise an error;
        // storing the first 20 could make two different codes equal.
        QVERIFY_THROWS_EXCEPTION(DbError, db.conn().exec(QStringLiteral("INSERT INTO T_SYOHIN (SYOHIN_ID, SYOHIN_CD) "
                                                                        "VALUES ('0000000001', ?)"),
                                                         {QStringLiteral("123456789012345678901")}));
    }

    void holidayDateComparesWithTextLiteral()
    {
        TestDb db;
        Connection &c = db.conn();
        // The date goes in as text within the SQL, in the year-first form with slashes, and
        // Firebird converts it.
        c.exec(QStringLiteral("INSERT INTO T_KYUJITSU (KYUJITSU_ID, TENPO_ID, KYUJITSU_DATE) VALUES ('%1', NULL, '%2')")
                   .arg(c.nextId(QStringLiteral("STR_GET_KYUJITSU_ID")), QStringLiteral("2014/11/03")));
        // The same form must also work in a comparison, where the text is converted to the type of
        // the column.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) AS SU FROM T_KYUJITSU WHERE  KYUJITSU_DATE = '2014/11/03' "))
                     .toInt(),
                 1);
        // Reading it as a date shows that month and day were not swapped: 3 November, not 11
        // March.
        QCOMPARE(c.scalar(QStringLiteral("SELECT KYUJITSU_DATE FROM T_KYUJITSU")).toDate(), QDate(2014, 11, 3));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
