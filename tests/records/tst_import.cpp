// The text import against a real database: revenue records (codes, dates,
// numbers, amounts, all or nothing, cancel, busy), the master imports (skip,
// overwrite, parents, over-long codes), the remembered mapping, and the
// import window on files the program exported itself.
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStringEncoder>
#include <QtTest>
#include <algorithm>

#include "DataModules.h"
#include "ImportColumns.h"
#include "TestSupport.h"
#include "core/DMp.h"
#include "core/Exporter.h"
#include "data/Dataset.h"
#include "platform/TRegistry.h"
#include "records/Fimport.h"
#include "records/ImportEngine.h"

namespace {

// Shift_JIS bytes for the test files. A backslash comes out as byte 0x5C, which stands at the yen
// sign's place in that code page, so "\\1,000" in a test is a price written with its yen sign.
QByteArray sjis(const QString &s)
{
    QStringEncoder e("Shift_JIS");
    return e.encode(s);
}

// True when no index of T_URIAGE is marked inactive. Firebird leaves the flag null on an index
// that was never switched, so COALESCE counts null as active. The revenue tests ask this after
// committed, failed and cancelled runs alike, as none of these may leave an index off.
bool indexesActive(Connection &c)
{
    return c.scalar("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$RELATION_NAME = 'T_URIAGE' "
                    "AND COALESCE(RDB$INDEX_INACTIVE, 0) <> 0")
               .toInt() == 0;
}

// Pairs with kUriageCols by position: the title at an index is mapped to the column at the same
// index. The titles must also stay equal to the heading row that runUriage writes.
const QStringList kUriageTitles{"店舗", "日付", "商品", "数量", "単価", "備考"};
const QStringList kUriageCols{"TENPO_CD", "URIAGE_DATE", "SYOHIN_CD", "SU", "TANKA", "BIKOU"};

} // namespace

// Runs the import engine, and once the import window, on files written to a temporary folder, then
// compares the result and its messages with the rows in the database. Qt Test calls init before
// each test, and before each row of a data-driven one, and cleanup after it, so the tests share no
// database rows and may run in any order. A test normally goes through runUriage or runMaster,
// which write the file, build the mapping and run the engine; tests that need raw bytes or their
// own lock callback set up the engine themselves.
class TestImport : public QObject {
    Q_OBJECT

    std::unique_ptr<DataModules> dm;
    std::unique_ptr<ScriptedPrompter> prompts;
    // Lives as long as the test object, not one test, so files stay between tests. The helpers
    // reuse the names uriage.csv and master.csv, and opening with WriteOnly empties the earlier
    // content.
    QTemporaryDir dir;
    // Identifiers of the rows init creates, not their codes: p1 belongs to code P1, s1 to code S1.
    // Tests write codes into the files and expect these identifiers in the records.
    QString classId, groupId, p1, p2, longP, s1, s2;

    // Writes the text in Shift_JIS and returns the full path. The QFile goes out of scope on
    // return, which flushes and closes it, so the engine finds the complete file.
    QString write(const QString &name, const QString &text)
    {
        const QString p = dir.filePath(name);
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write");
        f.write(sjis(text));
        return p;
    }

    // Puts the heading row before the text, so the text holds records only; messages count from
    // there, and "3行" is the third record, not the third line of the file. The adjust callback
    // runs last, after path and mapping are set, and can therefore replace either of them or add
    // callbacks.
    ImportResult runUriage(const QString &text, std::function<void(TImportEngine &)> adjust = {})
    {
        TImportEngine e(*dm->m, *dm->lookup);
        e.kind = ImportKinds::Uriage;
        e.path = write("uriage.csv", QStringLiteral("店舗,日付,商品,数量,単価,備考\r\n") + text);
        e.mapping = MapImportColumns(dm->c(), e.kind, kUriageTitles, kUriageCols);
        if (adjust) adjust(e);
        return e.run();
    }

    // The master counterpart of runUriage: titles become the heading row and cols names the target
    // column for each title in the same order. An empty name in cols leaves that title unmapped.
    // With overwrite false, records whose code already exists are skipped.
    ImportResult runMaster(const QString &kind, const QStringList &titles, const QStringList &cols,
                           const QString &text, bool overwrite)
    {
        TImportEngine e(*dm->m, *dm->lookup);
        e.kind = kind;
        e.path = write("master.csv", titles.join(',') + "\r\n" + text);
        e.mapping = MapImportColumns(dm->c(), kind, titles, cols);
        e.overwrite = overwrite;
        return e.run();
    }

    // The name goes into the SQL text as it stands, so pass only table names written out in a
    // test.
    int count(const QString &table) { return dm->value("SELECT COUNT(*) FROM " + table).toInt(); }

    // When a run fails on a record, the message naming the record comes last and the cause before
    // it. Without messages this gives an empty string, so a comparison fails normally instead of
    // reading past the list.
    static QString lastText(const ImportResult &r) { return r.messages.isEmpty() ? QString() : r.messages.last().text; }

private slots:
    // The order matters: the group needs the class's identifier and the products need both.
    // Master_Refresh comes last so that the lookup copies hold all these rows.
    void init()
    {
        dm = std::make_unique<DataModules>();
        prompts = std::make_unique<ScriptedPrompter>();
        classId = dm->klass("C1");
        groupId = dm->group("G1", classId);
        p1 = dm->syohin("P1", classId, groupId);
        p2 = dm->syohin("P2", classId, groupId);
        // Exactly 20 bytes long, the counterpart of the 21-byte code in badRecord_data. If the
        // engine cut that code to 20 bytes, it would find this product and wrongly succeed.
        longP = dm->syohin("P1234567890123456789", classId, groupId);
        s1 = dm->tenpo("S1");
        s2 = dm->tenpo("S2");
        dm->lookup->Master_Refresh();
    }
    // Releases in the reverse order of init. Qt Test also calls this after a failed test, so the
    // next one still starts from a new database.
    void cleanup()
    {
        prompts.reset();
        dm.reset();
    }

    // ---- revenue ---------------------------------------------------------------------------

    void uriageValues()
    {
        // Cleared first so that the check at the end proves that the import itself set the flag.
        dm->m->MODIFY_FLG_NIPPO = false;
        // Each record covers several spellings. The first has a time after the date, blanks behind
        // the code, a negative quantity and a quoted line break; the second has thousands
        // separators and a yen sign; the third has blanks around the code, a date given as a day
        // number, and no price.
        const ImportResult r = runUriage(
            "S1,2014/11/30 10:15,\"P1  \",-3,33.5,\"メモ\r\n二行\"\r\n"
            "S2,2014/11/29,P2,\"1,250\",\"\\1,000\",\r\n"
            " S1 ,41973,P1,12.5,,\r\n");
        QCOMPARE(r.status, ImportResult::Committed);
        QCOMPARE(r.total, qint64(3));
        Query q = dm->c().exec("SELECT TENPO_ID, URIAGE_DATE, YOBI, URIAGE_Y, URIAGE_M, CLASS_ID, GROUP_ID, "
                                   "SYOHIN_ID, SU, TANKA, URIAGE, BIKOU FROM T_URIAGE ORDER BY URIAGE_ID");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), s1);
        // The 10:15 of the file is dropped: a revenue date is stored at midnight.
        QCOMPARE(q.value(1).toDateTime(), QDateTime(QDate(2014, 11, 30), QTime(0, 0)));
        // Weekday, year and month are not in the file; they are derived from the date. 30 November
        // 2014 was a Sunday, and the 29th in the next record a Saturday.
        QCOMPARE(q.value(2).toString(), QStringLiteral("日"));
        QCOMPARE(q.value(3).toInt(), 2014);
        QCOMPARE(q.value(4).toInt(), 11);
        // Class and group have no column in the file either. They come from the product that the
        // code resolves to.
        QCOMPARE(q.value(5).toString(), classId);
        QCOMPARE(q.value(6).toString(), groupId);
        QCOMPARE(q.value(7).toString(), p1);
        QCOMPARE(q.value(8).toDouble(), -3.0);
        QCOMPARE(q.value(9).toDouble(), 33.5);
        QCOMPARE(q.value(10).toDouble(), -101.0);   // -100.5 half away from zero
        QCOMPARE(q.value(11).toString(), QStringLiteral("メモ\r\n二行"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), s2);
        QCOMPARE(q.value(2).toString(), QStringLiteral("土"));
        QCOMPARE(q.value(8).toDouble(), 1250.0);
        QCOMPARE(q.value(9).toDouble(), 1000.0);
        QCOMPARE(q.value(10).toDouble(), 1250000.0);
        // The last field of the second record is empty, and an empty remark is stored as null, not
        // as an empty string.
        QVERIFY(q.value(11).isNull());
        QVERIFY(q.next());
        QCOMPARE(q.value(1).toDateTime().date(), QDate(2014, 11, 30));   // a day number
        QCOMPARE(q.value(8).toDouble(), 12.5);
        QVERIFY(q.value(9).isNull());
        // A missing price stays null, but the amount is still written, as 0.
        QCOMPARE(q.value(10).toDouble(), 0.0);
        QVERIFY(!q.next());
        QVERIFY(dm->m->MODIFY_FLG_NIPPO);
        QVERIFY(indexesActive(dm->c()));
    }

    // The amounts are for -3 × 33.5 = -100.5. Half up goes away from zero to -101, and a missing
    // rule behaves the same. Cutting off goes towards zero, to -100. Rounding up goes towards the
    // larger number, which for a negative amount is also -100.
    void amountRules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<double>("amount");
        QTest::newRow("四捨五入") << "四捨五入" << -101.0;
        QTest::newRow("empty") << "" << -101.0;
        QTest::newRow("切捨て") << "切捨て" << -100.0;
        QTest::newRow("切上げ") << "切上げ" << -100.0;
    }
    void amountRules()
    {
        QFETCH(QString, rule);
        QFETCH(double, amount);
        // The empty row stores a typed null, so it covers a company record without any rule.
        // RefreshKaisya has to follow, because the engine works with the lookup module and not
        // with this statement's result.
        dm->c().exec("UPDATE T_KAISYA SET HASU_SYORI = ?", {rule.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(rule)});
        dm->lookup->RefreshKaisya();
        QCOMPARE(runUriage("S1,2014/11/30,P1,-3,33.5,\r\nS1,2014/11/30,P1,3,33.5,\r\n").status, ImportResult::Committed);
        Query q = dm->c().exec("SELECT URIAGE FROM T_URIAGE ORDER BY URIAGE_ID");
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toDouble(), amount);
        QVERIFY(q.next());
        // The second record is the same sale with a positive quantity, 100.5. Two rules mirror the
        // negative result, giving 101 and 100. Rounding up does not: -100.5 became -100, but 100.5
        // becomes 101.
        QCOMPARE(q.value(0).toDouble(), rule == "切上げ" ? 101.0 : -amount);
    }

    // One bad record anywhere imports nothing and names its record.
    void badRecord_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("own");
        // The message column is the start of the last message, which names the record, the field
        // and the data. The own column is a part of the first message, which gives the cause; left
        // empty, the cause is not checked.
        QTest::newRow("bad date") << "S1,2014/13/45,P1,1,1,"
                                  << "3行　売上日のデータを読込めません。\r\n\r\nデータ：　2014/13/45"
                                  << "有効な日付ではありません";
        QTest::newRow("empty date") << "S1,,P1,1,1," << "3行　売上日のデータを読込めません。\r\n\r\nデータ：　" << "";
        QTest::newRow("bad number") << "S1,2014/11/30,P1,abc,1,"
                                    << "3行　数量のデータを読込めません。\r\n\r\nデータ：　abc" << "有効な数値ではありません";
        QTest::newRow("two decimal points") << "S1,2014/11/30,P1,1,1.2.3," << "3行　単価のデータを読込めません。" << "";
        QTest::newRow("unknown product") << "S1,2014/11/30,ZZ,1,1,"
                                         << "3行　商品コードNoのデータを読込めません。\r\n\r\nデータ：　ZZ"
                                         << "登録されていません";
        QTest::newRow("unknown store") << "S9,2014/11/30,P1,1,1," << "3行　店舗コードNoのデータを読込めません。" << "";
        // Cut to 20 bytes it would be the product P1234567890123456789.
        QTest::newRow("over-long product code") << "S1,2014/11/30,P1234567890123456789X,1,1,"
                                                << "3行　商品コードNoのデータを読込めません。" << "バイトを超えています";
    }
    void badRecord()
    {
        QFETCH(QString, line);
        QFETCH(QString, message);
        QFETCH(QString, own);
        // With this row in place the final count must be exactly 1. A count of 0 would mean the
        // run removed older data, and 3 that the two good records ahead of the bad one stayed.
        dm->uriage(p1, classId, groupId);   // a record from before
        const ImportResult r =
            runUriage("S1,2014/11/30,P1,1,1,\r\nS2,2014/11/30,P2,1,1,\r\n" + line + "\r\nS1,2014/11/30,P1,1,1,\r\n");
        QCOMPARE(r.status, ImportResult::Failed);
        QVERIFY2(lastText(r).startsWith(message), qPrintable(lastText(r)));
        if (!own.isEmpty()) QVERIFY(r.messages.first().text.contains(own));
        QCOMPARE(count("T_URIAGE"), 1);
        QVERIFY(indexesActive(dm->c()));
    }

    // The database refuses a record (here: another workstation's record
    // already holds the identifier the run draws next): one error box, the
    // record's Japanese message first and the engine's text below it.
    void databaseRefusalLeadsWithTheRecordsMessage()
    {
        // GEN_ID with a step of 0 reads the generator without moving it. The run's first record
        // draws the value plus 1 and its second the value plus 2, so the row inserted here
        // collides with the second record, after the first has already gone in.
        const qint64 next = dm->c().scalar("SELECT GEN_ID(GEN_URIAGE_ID, 0) FROM RDB$DATABASE").toLongLong() + 2;
        dm->c().exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE) VALUES (?, ?)",
                     {Connection::formatId(next), QDateTime(QDate(2014, 11, 1), QTime(0, 0))});
        const ImportResult r = runUriage("S1,2014/11/30,P1,1,1,\r\nS1,2014/11/30,P1,1,1,\r\n");
        QCOMPARE(r.status, ImportResult::Failed);
        QCOMPARE(r.messages.size(), qsizetype(1));
        QCOMPARE(r.messages.first().kind, Prompter::Error);
        const QString text = r.messages.first().text;
        QVERIFY2(text.startsWith(QStringLiteral("2行の読込みに失敗しました。\n\n")), qPrintable(text));
        // Longer than the fixed Japanese part means that the engine's own text really follows it.
        QVERIFY2(text.size() > QStringLiteral("2行の読込みに失敗しました。\n\n").size(), qPrintable(text));
        QCOMPARE(count("T_URIAGE"), 1);
        QVERIFY(indexesActive(dm->c()));
    }

    // A byte the code page cannot read in the middle of the file undoes the run too.
    void unreadableByteInTheMiddle()
    {
        // Written by hand because write() encodes text and could not produce a broken character.
        // 0x81 opens a two-byte character in Shift_JIS, and 0x20 cannot be its second byte.
        const QString p = dir.filePath("bytes.csv");
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(sjis("店舗,日付,商品,数量,単価,備考\r\nS1,2014/11/30,P1,1,1,\r\nS1,2014/11/30,P1,1,1,\r\n") +
                "S1,2014/11/30,P1,1,1,\x81\x20\r\nS1,2014/11/30,P1,1,1,\r\n");
        // The file object stays in scope here, so it must be closed before the engine reads;
        // otherwise the bytes could still sit in its buffer.
        f.close();
        TImportEngine e(*dm->m, *dm->lookup);
        e.kind = ImportKinds::Uriage;
        e.path = p;
        e.mapping = MapImportColumns(dm->c(), e.kind, kUriageTitles, kUriageCols);
        const ImportResult r = e.run();
        QCOMPARE(r.status, ImportResult::Failed);
        QVERIFY2(lastText(r).contains("3行目"), qPrintable(lastText(r)));
        QCOMPARE(count("T_URIAGE"), 0);
        QVERIFY(indexesActive(dm->c()));
    }

    // The progress callback stops the run by returning false, here as soon as the count reaches 2
    // of 3 records. The record from before is the only one left afterwards.
    void cancelInTheMiddle()
    {
        dm->uriage(p1, classId, groupId);
        const ImportResult r = runUriage("S1,2014/11/30,P1,1,1,\r\nS1,2014/11/30,P1,1,1,\r\nS1,2014/11/30,P1,1,1,\r\n",
                                         [](TImportEngine &e) { e.onProgress = [](qint64 n) { return n < 2; }; });
        QCOMPARE(r.status, ImportResult::Cancelled);
        // A cancelled import says what went in.
        QCOMPARE(r.messages.size(), 1);
        QCOMPARE(r.messages[0].text, QStringLiteral("インポートを中止しました。\r\nファイルのデータは1件も取り込まれていません。"));
        QCOMPARE(count("T_URIAGE"), 1);
        QVERIFY(indexesActive(dm->c()));
    }

    // An open transaction on the same connection is enough to keep the import from starting. It
    // reports this as a status of its own with one message, instead of joining the other
    // transaction. The rollback comes before the count so that the count runs outside it.
    void busyConnectionSaysSo()
    {
        Transaction other(dm->c());
        const ImportResult r = runUriage("S1,2014/11/30,P1,1,1,\r\n");
        QCOMPARE(r.status, ImportResult::Busy);
        QCOMPARE(r.messages.size(), 1);
        other.rollback();
        QCOMPARE(count("T_URIAGE"), 0);
    }

    void checksOfTheMapping()
    {
        // Runs the import with one required column left unmapped. The callback replaces the
        // complete mapping that runUriage has just built; the title stays in the file, only its
        // target is empty.
        auto without = [&](const QString &col) {
            return runUriage("S1,2014/11/30,P1,1,1,\r\n", [&](TImportEngine &e) {
                QStringList cols = kUriageCols;
                cols[cols.indexOf(col)] = QString();
                e.mapping = MapImportColumns(dm->c(), e.kind, kUriageTitles, cols);
            });
        };
        ImportResult r = without("SYOHIN_CD");
        QCOMPARE(r.status, ImportResult::Refused);
        QCOMPARE(lastText(r), QStringLiteral("商品コードNoの関連付けを行ってください。"));
        QCOMPARE(lastText(without("TENPO_CD")), QStringLiteral("店舗コードNoの関連付けを行ってください。"));
        QCOMPARE(lastText(without("URIAGE_DATE")), QStringLiteral("日付の関連付けを行ってください。"));
        // The helper still writes its file, but the callback then points the engine to a path that
        // does not exist.
        r = runUriage("", [](TImportEngine &e) { e.path = QStringLiteral("/nonexistent/x.csv"); });
        QCOMPARE(r.status, ImportResult::NoFile);
        QCOMPARE(lastText(r), QStringLiteral("読み込むテキストファイルを選択してください。"));
        QCOMPARE(count("T_URIAGE"), 0);
    }

    // With one store every record is that store's, whatever the file says;
    // a file without records commits at once.
    void singleStoreAndEmptyFile()
    {
        // The refresh is needed because the lookup copies from init still hold two stores. The
        // unknown code S9 and the empty code, both errors with several stores, then go to S1.
        dm->c().exec("DELETE FROM T_TENPO WHERE TENPO_ID = ?", {s2});
        dm->lookup->Master_Refresh();
        QCOMPARE(runUriage("S9,2014/11/30,P1,1,1,\r\n,2014/11/30,P2,1,1,\r\n").status, ImportResult::Committed);
        QCOMPARE(dm->value("SELECT COUNT(*) FROM T_URIAGE WHERE TENPO_ID = ?", {s1}).toInt(), 2);
        // The file still has its heading row, which does not count as a record, so the total is 0.
        const ImportResult r = runUriage("");
        QCOMPARE(r.status, ImportResult::Committed);
        QCOMPARE(r.total, qint64(0));
    }

    // A master import locks each category its records refer to once. A
    // revenue import locks no store or product, so that the clerks may edit
    // them while it runs (it holds the revenue import's lock instead, which
    // what would make its records wrong takes too).
    void referenceLocksOncePerMaster()
    {
        QStringList taken;
        auto record = [&](TImportEngine &e) {
            // Stands in for the real lock and notes each request as table and identifier.
            // Returning true grants the lock, so the run goes on.
            e.lockReference = [&](Connection &, const QString &table, const QString &id, QString *) {
                taken << table + ":" + id;
                return true;
            };
        };
        const ImportResult r = runUriage(
            "S1,2014/11/30,P1,1,1,\r\nS1,2014/11/30,P2,1,1,\r\nS2,2014/11/30,P1,1,1,\r\nS1,2014/11/30,P1,1,1,\r\n", record);
        QCOMPARE(r.status, ImportResult::Committed);
        QCOMPARE(taken, QStringList());

        const QString g2 = dm->group("G2", classId);
        const QStringList titles{"コード", "名前", "小分類"};
        // Built by hand because runMaster offers no callback for changing the engine before it
        // runs.
        TImportEngine e(*dm->m, *dm->lookup);
        e.kind = ImportKinds::Syohin;
        e.path = write("master.csv", titles.join(',') + "\r\nN1,一,G1\r\nN2,二,G2\r\nN3,三,G1\r\n");
        e.mapping = MapImportColumns(dm->c(), e.kind, titles, {"SYOHIN_CD", "SYOHIN_NAME", "GROUP_CD"});
        record(e);
        QCOMPARE(e.run().status, ImportResult::Committed);
        // Three records name two groups, so two locks are taken, in the order of first use: N1
        // asks for G1, N2 for G2, and N3 finds G1 already locked.
        QCOMPARE(taken, (QStringList{"T_GROUP:" + groupId, "T_GROUP:" + g2}));
    }

    // A product deleted on another workstation since the lookup copies were
    // read is no longer registered: the run fails on its record instead of
    // leaving records that point at nothing.
    void deletedMasterFailsTheRun()
    {
        // Master_Refresh is left out on purpose: the lookup copies still know P2 while the
        // database no longer does.
        dm->c().exec("DELETE FROM T_SYOHIN WHERE SYOHIN_ID = ?", {p2});
        const ImportResult r = runUriage("S1,2014/11/30,P1,1,1,\r\nS1,2014/11/30,P2,1,1,\r\n");
        QCOMPARE(r.status, ImportResult::Failed);
        QCOMPARE(r.messages.first().text, QStringLiteral("コードNo 'P2' は登録されていません。"));
        QVERIFY(lastText(r).startsWith(QStringLiteral("2行　商品コードNoのデータを読込めません。")));
        QCOMPARE(count("T_URIAGE"), 0);
    }

    // Codes resolve against the database as it stands when the run starts:
    // a store and a product saved by another workstation since the lookup
    // copies were read, and a minor category saved there before a product
    // import, are found.
    void resolvesMastersSavedElsewhere()
    {
        // A second connection to the same database plays the other workstation. Its rows must be
        // committed before the import starts, or the import's connection could not see them; dm's
        // lookup copies are not refreshed.
        auto other = dm->db.openAnother("other");
        QString s9, n9, g9;
        {
            Transaction t(*other);
            s9 = other->nextId("STR_GET_TENPO_ID");
            other->exec("INSERT INTO T_TENPO (TENPO_ID, TENPO_CD, TENPO_NAME) VALUES (?, 'S9', '店9')", {s9});
            n9 = other->nextId("STR_GET_SYOHIN_ID");
            other->exec("INSERT INTO T_SYOHIN (SYOHIN_ID, SYOHIN_CD, SYOHIN_NAME, CLASS_ID, GROUP_ID) "
                        "VALUES (?, 'N9', '品9', ?, ?)",
                        {n9, classId, groupId});
            g9 = other->nextId("STR_GET_GROUP_ID");
            other->exec("INSERT INTO T_GROUP (GROUP_ID, GROUP_CD, GROUP_NAME, CLASS_ID) VALUES (?, 'G9', '小9', ?)",
                        {g9, classId});
            t.commit();
        }
        QCOMPARE(runUriage("S9,2014/11/30,N9,2,50,\r\nS1,2014/11/30,P1,1,1,\r\n").status, ImportResult::Committed);
        QCOMPARE(dm->value("SELECT TENPO_ID FROM T_URIAGE WHERE SYOHIN_ID = ?", {n9}).toString(), s9);
        // The sold product was unknown to the lookup copies, so its group too must have been read
        // from the database.
        QCOMPARE(dm->value("SELECT GROUP_ID FROM T_URIAGE WHERE SYOHIN_ID = ?", {n9}).toString(), groupId);

        const ImportResult r = runMaster(ImportKinds::Syohin, {"コード", "名前", "小分類"},
                                         {"SYOHIN_CD", "SYOHIN_NAME", "GROUP_CD"}, "N10,十,G9\r\n", false);
        QCOMPARE(r.status, ImportResult::Committed);
        QCOMPARE(dm->value("SELECT GROUP_ID FROM T_SYOHIN WHERE SYOHIN_CD = 'N10'").toString(), g9);
    }

    // ---- masters ---------------------------------------------------------------------------

    void storesSkipOrOverwrite()
    {
        // The old remark shows the difference between the two runs: skipping leaves the store
        // alone, while overwriting must empty the remark, because its column is mapped and the
        // field is empty.
        dm->c().exec("UPDATE T_TENPO SET BIKOU = 'old' WHERE TENPO_ID = ?", {s1});
        const QStringList titles{"コード", "名前", "備考"};
        const QStringList cols{"TENPO_CD", "TENPO_NAME", "BIKOU"};
        const QString file = "S1,新しい名前,\r\nS3,\"店\r\n三\",\"一\r\n二\"\r\n";
        QCOMPARE(runMaster(ImportKinds::Tenpo, titles, cols, file, false).status, ImportResult::Committed);
        QCOMPARE(dm->value("SELECT TENPO_NAME FROM T_TENPO WHERE TENPO_ID = ?", {s1}).toString(), QStringLiteral("店S1"));
        // A line break inside a name is removed, so the name stays on one line. The remark below
        // keeps its line break.
        QCOMPARE(dm->value("SELECT TENPO_NAME FROM T_TENPO WHERE TENPO_CD = 'S3'").toString(), QStringLiteral("店三"));
        QCOMPARE(dm->value("SELECT BIKOU FROM T_TENPO WHERE TENPO_CD = 'S3'").toString(), QStringLiteral("一\r\n二"));
        QCOMPARE(count("T_TENPO"), 3);

        // The same file again. S3 exists by now, so both records update and the count stays at 3.
        QCOMPARE(runMaster(ImportKinds::Tenpo, titles, cols, file, true).status, ImportResult::Committed);
        QCOMPARE(dm->value("SELECT TENPO_NAME FROM T_TENPO WHERE TENPO_ID = ?", {s1}).toString(),
                 QStringLiteral("新しい名前"));
        QVERIFY(dm->value("SELECT BIKOU FROM T_TENPO WHERE TENPO_ID = ?", {s1}).isNull());   // mapped, empty
        QCOMPARE(count("T_TENPO"), 3);
    }

    // An over-long code is refused, never stored cut beside the code it would match.
    void overLongMasterCode()
    {
        // The second code is 11 bytes long, one more than the 10 the column holds. The valid S7
        // ahead of it is undone as well, leaving the two stores of init.
        const ImportResult r = runMaster(ImportKinds::Tenpo, {"コード", "名前"}, {"TENPO_CD", "TENPO_NAME"},
                                         "S7,a\r\nS1xxxxxxxxx,b\r\n", false);
        QCOMPARE(r.status, ImportResult::Failed);
        QVERIFY(lastText(r).startsWith("2行　店舗コードNoのデータを読込めません。"));
        QCOMPARE(count("T_TENPO"), 2);
    }

    // The code column's width holds also where the catalogue gives no
    // length, or a larger one: the code is refused as too long before it is
    // looked up (the engine would refuse it in English).
    void overLongMasterCodeWithoutCatalogueLength_data()
    {
        QTest::addColumn<int>("catalogueLength");
        QTest::newRow("no length") << 0;
        QTest::newRow("longer than the column") << 30;
    }
    void overLongMasterCodeWithoutCatalogueLength()
    {
        QFETCH(int, catalogueLength);
        // Changed before runMaster, which builds its mapping afterwards. Neither 0 nor 30 may lift
        // the limit: the message must still name 10 bytes.
        dm->c().exec("UPDATE T_COLUMN SET CSV_IMPORT_LENGTH = ? WHERE TABLE_NAME = '店舗' AND COL_NAME = 'TENPO_CD'",
                     {catalogueLength});
        const ImportResult r = runMaster(ImportKinds::Tenpo, {"コード", "名前"}, {"TENPO_CD", "TENPO_NAME"},
                                         "S7,a\r\nS1xxxxxxxxx,b\r\n", false);
        QCOMPARE(r.status, ImportResult::Failed);
        QVERIFY(lastText(r).startsWith("2行　店舗コードNoのデータを読込めません。"));
        // Firebird's own refusal would speak of truncation. Finding that word in any message would
        // mean that the code had reached the engine unchecked.
        for (const ImportMessage &m : r.messages) QVERIFY2(!m.text.contains("truncation"), qPrintable(m.text));
        QVERIFY(std::any_of(r.messages.cbegin(), r.messages.cend(),
                            [](const ImportMessage &m) { return m.text.contains("10バイトを超えています"); }));
        QCOMPARE(count("T_TENPO"), 2);
    }

    // First an unknown class fails the second record and takes the good G2 with it, leaving only
    // G1. Then the class column is unmapped, which is refused before any record counts. Last, the
    // valid record alone goes in, which also shows that the failed runs left no G2 behind.
    void groupsNeedKnownMajorCategories()
    {
        const QStringList titles{"コード", "名前", "大分類"};
        const QStringList cols{"GROUP_CD", "GROUP_NAME", "CLASS_CD"};
        ImportResult r = runMaster(ImportKinds::Group, titles, cols, "G2,a,C1\r\nG3,b,C9\r\n", false);
        QCOMPARE(r.status, ImportResult::Failed);
        QVERIFY(lastText(r).startsWith("2行　大分類コードNoのデータを読込めません。"));
        QCOMPARE(count("T_GROUP"), 1);
        r = runMaster(ImportKinds::Group, titles, {"GROUP_CD", "GROUP_NAME", ""}, "G2,a,C1\r\n", false);
        QCOMPARE(lastText(r), QStringLiteral("大分類コードNoの関連付けを行ってください。"));
        QCOMPARE(runMaster(ImportKinds::Group, titles, cols, "G2,a,C1\r\n", false).status, ImportResult::Committed);
        QCOMPARE(dm->value("SELECT CLASS_ID FROM T_GROUP WHERE GROUP_CD = 'G2'").toString(), classId);
    }

    void productsFlagsPricesAndCategories()
    {
        const QStringList titles{"コード", "名前", "小分類", "単価", "販売終了"};
        const QStringList cols{"SYOHIN_CD", "SYOHIN_NAME", "GROUP_CD", "TANKA", "ACTIVE_FLG"};
        const ImportResult r = runMaster(ImportKinds::Syohin, titles, cols,
                                         "N1,a,G1,\"\\1,200\",○\r\nN2,b,G1,,y\r\nN3,c,G1,5,0\r\nN4,d,G1,5,\r\n", false);
        QCOMPARE(r.status, ImportResult::Committed);
        Query q = dm->c().exec("SELECT SYOHIN_CD, ACTIVE_FLG, TANKA, CLASS_ID, GROUP_ID FROM T_SYOHIN "
                                   "WHERE SYOHIN_CD STARTING WITH 'N' ORDER BY SYOHIN_CD");
        // The marks ○ and y flag a product as discontinued; 0 and an empty field leave the flag
        // null.
        const QList<QVariant> flags{"終了", "終了", QVariant(), QVariant()};
        for (int i = 0; i < 4; ++i) {
            QVERIFY(q.next());
            QCOMPARE(q.value(1).isNull(), flags[i].isNull());
            // The file names only the minor category. The major one is taken from that group's own
            // row.
            QCOMPARE(q.value(3).toString(), classId);
            QCOMPARE(q.value(4).toString(), groupId);
            if (i == 0) QCOMPARE(q.value(2).toDouble(), 1200.0);
            if (i == 1) QVERIFY(q.value(2).isNull());
        }
    }

    // ---- remembered mapping ----------------------------------------------------------------

    void rememberedMapping()
    {
        // The window test fills this same set, which belongs to the data module. Closing it and
        // calling createDataset gives an empty set, so rows of one case cannot pass for remembered
        // ones in the next.
        Dataset &set = dm->m->CDS_IMPORT_COLUMN;
        set.close();
        set.createDataset();
        ImportMapping::Fill(set, {"コード", "名前"});
        const QList<ImportColumn> mapping =
            MapImportColumns(dm->c(), ImportKinds::Tenpo, {"コード", "名前"}, {"TENPO_CD", "TENPO_NAME"});
        QVERIFY(ImportMapping::StoreRemembered(dm->c(), ImportKinds::Tenpo, mapping));

        // Two equal titles: the first takes it; another kind gets nothing.
        set.close();
        set.createDataset();
        // The titles now stand in another order than when the mapping was stored, so the match
        // must go by title and not by position.
        ImportMapping::Fill(set, {"名前", "コード", "コード"});
        ImportMapping::LoadRemembered(dm->c(), ImportKinds::Tenpo, set);
        const QList<ImportColumn> loaded = ImportMapping::FromDataset(set);
        QCOMPARE(loaded[0].colName, QStringLiteral("TENPO_NAME"));
        QCOMPARE(loaded[1].colName, QStringLiteral("TENPO_CD"));
        QVERIFY(!loaded[2].mapped());
        set.close();
        set.createDataset();
        ImportMapping::Fill(set, {"コード"});
        ImportMapping::LoadRemembered(dm->c(), ImportKinds::Class, set);
        QVERIFY(!ImportMapping::FromDataset(set)[0].mapped());

        // Storing needs the connection to itself: with a transaction open on it, the call returns
        // false instead of writing into that transaction.
        Transaction busy(dm->c());
        QVERIFY(!ImportMapping::StoreRemembered(dm->c(), ImportKinds::Tenpo, {}));
        busy.rollback();
        set.close();
    }

    // ---- the window --------------------------------------------------------------------------

    // A master list exported by the program imports back unchanged; a
    // "schema.ini" in the folder stays exactly as it was.
    void windowRoundTripKeepsSchemaIni()
    {
        TestRegistryFile reg;
        // The window uses this global for its registry key and grid folder, so it must exist
        // before the window is created. The test owns it and deletes it at the end.
        DM_p = new TDM_p;
        QTemporaryDir grids;
        DM_p->GRID_PATH = grids.filePath("grids");

        QStandardItemModel model(2, 3);
        // Quotes and commas are the characters a CSV writer has to escape. If export and import
        // disagreed on them, the text would come back changed or spread over the wrong columns.
        const QStringList names{"店 \"本\", 駅前", "二号店"};
        const QStringList notes{"a,b", "\"q\""};
        for (int r = 0; r < 2; ++r) {
            model.setItem(r, 0, new QStandardItem(QString("E%1").arg(r + 1)));
            model.setItem(r, 1, new QStandardItem(names[r]));
            model.setItem(r, 2, new QStandardItem(notes[r]));
        }
        QList<ExportColumn> columns;
        const QStringList titles{"店舗コードNo", "店舗名", "備考"};
        for (int c = 0; c < 3; ++c) columns << ExportColumn{titles[c], &model, c, 64, true};
        const QString csv = dir.filePath("stores.csv");
        QVERIFY(!FileWriting::write(csv, Exporter::csvOfColumns(columns)));
        // The section is for another file and says that there is no heading row. The import must
        // neither follow it nor rewrite it, so the bytes are compared at the end.
        const QByteArray schema = "[other.csv]\r\nColNameHeader=False\r\n";
        {
            QFile s(dir.filePath("schema.ini"));
            QVERIFY(s.open(QIODevice::WriteOnly));
            s.write(schema);
        }

        TF_import w;
        w.IMPORT_KUBUN = ImportKinds::Tenpo;
        w.show();
        w.E_FILE->setText(csv);
        w.A_CSV_CHKExecute();
        // Two records, the heading row not counted.
        QCOMPARE(w.REC_COUNT, qint64(2));
        Dataset &set = dm->m->CDS_IMPORT_COLUMN;
        const QList<ImportColumn> m = MapImportColumns(dm->c(), ImportKinds::Tenpo, titles, {"TENPO_CD", "TENPO_NAME", "BIKOU"});
        for (int i = 0; i < 3; ++i) {
            // Record numbers in the set start at 1, the list at 0. Assigning row by row does what
            // a user does when linking each title to a column.
            set.setRecNo(i + 1);
            ImportMapping::Assign(set, m[i].colId, m[i].colName, m[i].colCaption, m[i].colKubun, m[i].importLength);
        }
        w.A_COMMITExecute();
        QVERIFY(w.Committed());
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(dm->value("SELECT TENPO_NAME FROM T_TENPO WHERE TENPO_CD = ?", {QString("E%1").arg(r + 1)}).toString(),
                     names[r]);
            QCOMPARE(dm->value("SELECT BIKOU FROM T_TENPO WHERE TENPO_CD = ?", {QString("E%1").arg(r + 1)}).toString(),
                     notes[r]);
        }
        QFile s(dir.filePath("schema.ini"));
        QVERIFY(s.open(QIODevice::ReadOnly));
        QCOMPARE(s.readAll(), schema);

        // The registry remembers the file; the next window finds the mapping again.
        TRegistry r;
        QVERIFY(r.OpenKey(DM_p->REG_KEY + "\\F_import", false));
        // Only the name is kept under this value, without its folder, and the value's name starts
        // with the kind.
        QCOMPARE(r.ReadString("TENPO_FileName"), QStringLiteral("stores.csv"));
        QCOMPARE(r.ReadString("TITLE"), QStringLiteral("TITLE"));
        // Emptying the set drops the links assigned above. Checking the file again fills it anew,
        // so a link on the second title can only come from the stored mapping.
        set.close();
        set.createDataset();
        w.A_CSV_CHKExecute();
        QCOMPARE(ImportMapping::FromDataset(set)[1].colName, QStringLiteral("TENPO_NAME"));
        // The window is closed while DM_p still exists; only then is the global deleted and reset,
        // so that no later test finds a dangling pointer.
        w.close();
        delete DM_p;
        DM_p = nullptr;
    }
};

// The generated main creates the application object that the window test needs. The moc file is
// included below because a Q_OBJECT class declared in a source file needs its meta-object code in
// the same unit.
QTEST_MAIN(TestImport)
#include "tst_import.moc"
