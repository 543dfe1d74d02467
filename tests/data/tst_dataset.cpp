/*
 * Checks an in-memory dataset from its text formats up to a table model on top of it. Tests define
 * fields first, then create the dataset empty or open it from a query, and write rows through
 * append or edit, field values and post; what they check is values, order, current row, state,
 * change count or signals. The database tests create their own tables on a TestDb connection. No
 * test leaves anything for another, as datasets and databases are locals of the test that uses
 * them.
 */
#include <QtTest>
#include <QSignalSpy>

#include "TestSupport.h"
#include "data/Dataset.h"
#include "data/DatasetModel.h"
#include "data/FieldFormat.h"
#include "data/TextBytes.h"

namespace {

// A small in-memory dataset: CODE (text 10, required), NAME, QTY, PRICE (money).
void defineItems(Dataset &ds)
{
    // The label is plain text although it holds a semicolon: it comes back whole in the message of
    // a failed post and as the model's column header.
    ds.addField("CODE", FieldType::String, 10).setRequired(true).setDisplayLabel("コード;No");
    ds.addField("NAME", FieldType::String, 20);
    ds.addField("QTY", FieldType::Float).setDisplayFormat(",0.####").setEditFormat("0.####");
    ds.addField("PRICE", FieldType::Money).setDisplayFormat(",0.##");
}

// Goes through the same steps as a user's entry, so event handlers and signals of the dataset fire
// here too. The new row is current afterwards. An empty code would make the post throw, since an
// empty string is stored as NULL and CODE is required.
void addItem(Dataset &ds, const QString &code, const QString &name, double qty, double price)
{
    ds.append();
    ds.fieldByName("CODE").setValue(code);
    ds.fieldByName("NAME").setValue(name);
    ds.fieldByName("QTY").setValue(qty);
    ds.fieldByName("PRICE").setValue(price);
    ds.post();
}

// Reads one field down the rows as the dataset shows them, in its present order and with its
// filter applied. Tests rely on the current row being the same afterwards: they check recNo or the
// current code right after a call.
QStringList column(Dataset &ds, const QString &name)
{
    QStringList l;
    for (int r = 0; r < ds.recordCount(); ++r) {
        // The scope lives for one pass of the loop, so the dataset points at row r just while its
        // text is read and is put back before the next row.
        Dataset::RowScope s(ds, r);
        l << ds.fieldByName(name).asString();
    }
    return l;
}

// The table T_ITEM with the records "1" to "4" (named "n1" to "n4") on
// `c`, and its two columns as fields of `ds`.
void fourItems(Connection &c, Dataset &ds)
{
    // The ids are texts, but of one digit each, so sorting them as texts and as numbers gives the
    // same order.
    c.exec("CREATE TABLE T_ITEM (ITEM_ID VARCHAR(10) NOT NULL PRIMARY KEY, ITEM_NAME VARCHAR(100))");
    for (const char *id : {"1", "2", "3", "4"}) c.exec("INSERT INTO T_ITEM VALUES (?, ?)", {QString(id), QString("n") + id});
    ds.addField("ITEM_ID", FieldType::String, 10);
    ds.addField("ITEM_NAME", FieldType::String, 100);
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table first,
// and the slot of the same name then runs once for each row of it.
class TestDataset : public QObject {
    Q_OBJECT
private slots:
    void numberFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("qty4") << ",0.####" << 1234.5 << "1,234.5";
        QTest::newRow("qty4 whole") << ",0.####" << 1234567.0 << "1,234,567";
        // The half at the fourth decimal is rounded up, so a small amount shows as 0.0001 and does
        // not vanish to 0.
        QTest::newRow("qty4 small") << ",0.####" << 0.00005 << "0.0001";
        QTest::newRow("price2") << ",0.##" << 33.333 << "33.33";
        // As a double, 1.005 lies slightly below the half, so rounding its exact binary value
        // would give 1.00. The expected 1.01 asks for rounding by the decimal digits a user sees.
        QTest::newRow("price2 half") << ",0.##" << 1.005 << "1.01";
        QTest::newRow("amount") << ",0" << 1234567.5 << "1,234,568";
        // Halves go away from zero on both sides: -2.5 gives -3 and 2.5 gives 3, where rounding to
        // even would give 2.
        QTest::newRow("amount neg half") << ",0" << -2.5 << "-3";
        QTest::newRow("amount half") << ",0" << 2.5 << "3";
        // A negative value that rounds to zero must lose its sign too, or the text would be "-0".
        QTest::newRow("neg to zero") << ",0" << -0.4 << "0";
        QTest::newRow("edit 100") << "0.##" << 100.0 << "100";
        QTest::newRow("edit frac") << "0.##" << 0.5 << "0.5";
        QTest::newRow("edit4") << "0.####" << -0.25 << "-0.25";
        QTest::newRow("plain") << "0" << 99.99 << "100";
        // The percent sign is copied as text and does not scale the value: 110.0 stays 110.0 and
        // does not become 11000.0.
        QTest::newRow("ratio") << "0.0 %" << 110.0 << "110.0 %";
        QTest::newRow("ratio neg") << "0.0 %" << -50.0 << "-50.0 %";
        QTest::newRow("ratio whole") << "0 %" << 99.5 << "100 %";
        QTest::newRow("hash") << "#,##0" << 0.0 << "0";
        // Semicolons part the format into sections for positive, negative and zero values. The
        // negative section brings its own marks, here the brackets, so no minus sign is added.
        QTest::newRow("neg section") << "0;(0)" << -5.0 << "(5)";
        QTest::newRow("zero section") << "0;-0;ゼロ" << 0.0 << "ゼロ";
        QTest::newRow("quoted") << "'¥',0" << 1000.0 << "¥1,000";
        // Rounding to two decimals carries through to 1000.00. The separator has to be placed
        // after that, and the optional decimals, now zeros, are dropped.
        QTest::newRow("carry") << ",0.##" << 999.999 << "1,000";
        // Without a format the number comes out plain, with neither grouping nor padding.
        QTest::newRow("empty") << "" << 1234.5 << "1234.5";
    }
    void numberFormats()
    {
        QFETCH(QString, format);
        QFETCH(double, value);
        QTEST(FieldFormat::formatFloat(format, value), "text");
    }

    void dateFormats()
    {
        const QDateTime dt(QDate(2014, 11, 30), QTime(9, 5, 7));
        QCOMPARE(FieldFormat::formatDateTime("yyyy/mm/dd", dt), QString("2014/11/30"));
        // An invalid QTime beside a valid date counts as midnight. The single letters m and d
        // leave out the leading zero.
        QCOMPARE(FieldFormat::formatDateTime("yyyy/m/d", QDateTime(QDate(2014, 1, 5), QTime())), QString("2014/1/5"));
        QCOMPARE(FieldFormat::formatDateTime("hh:nn:ss", dt), QString("09:05:07"));
        // The letters mm mean minutes when they follow an hour and the month elsewhere, so this
        // gives 05, not 11.
        QCOMPARE(FieldFormat::formatDateTime("h:mm", dt), QString("9:05"));
        // 30 November 2014 was a Sunday; the short day name is the Japanese one.
        QCOMPARE(FieldFormat::formatDateTime("ddd", dt), QString("日"));
        QCOMPARE(FieldFormat::formatDateTime("yyyy\"年\"m\"月\"", dt), QString("2014年11月"));
        QCOMPARE(FieldFormat::parseDateTime("2014/11/30").date(), QDate(2014, 11, 30));
        QCOMPARE(FieldFormat::parseDateTime("20141130").date(), QDate(2014, 11, 30));
        QCOMPARE(FieldFormat::parseDateTime("2014-1-2 10:30").time(), QTime(10, 30));
        // A day the month does not have is refused, not rolled over into March.
        QVERIFY(!FieldFormat::parseDateTime("2014/02/30").isValid());
        QVERIFY(!FieldFormat::parseDateTime("abc").isValid());
        // The years a shop means, no others: a digit lost from the year is no date.
        QCOMPARE(FieldFormat::parseDateTime("1900/01/01").date(), QDate(1900, 1, 1));
        QCOMPARE(FieldFormat::parseDateTime("2100/12/31").date(), QDate(2100, 12, 31));
        // The eight digits of the last text are read as year 0014, so the form without separators
        // keeps the same limits as the one with slashes.
        for (const char *text : {"014/11/03", "0014/11/03", "1899/12/31", "2101/01/01", "00141103"})
            QVERIFY2(!FieldFormat::parseDateTime(text).isValid(), text);
    }

    void cp932_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::addColumn<int>("cut");
        QTest::addColumn<QString>("left");
        QTest::newRow("ascii") << "ABC12" << 5 << 3 << "ABC";
        // Each kanji takes two bytes in code page 932. Three need 6, so a limit of 5 keeps two of
        // them (4 bytes) and leaves one byte unused, since half a character would be unreadable.
        QTest::newRow("kanji") << "大分類" << 6 << 5 << "大分";
        QTest::newRow("mixed") << "A大B" << 4 << 2 << "A";
        // Half-width kana take one byte each in this code page, unlike in UTF-8, so two fit into
        // two bytes.
        QTest::newRow("halfwidth kana") << "ｱｲｳ" << 3 << 2 << "ｱｲ";
        // The full-width space is a character of two bytes like the others and is kept at the end
        // of the cut text, not trimmed.
        QTest::newRow("full-width space") << "合　計" << 6 << 4 << "合　";
        QTest::newRow("empty") << "" << 0 << 4 << "";
        QTest::newRow("fits") << "店舗" << 4 << 40 << "店舗";
    }
    void cp932()
    {
        QFETCH(QString, text);
        QFETCH(int, cut);
        QTEST(cp932Length(text), "bytes");
        QTEST(cp932Left(text, cut), "left");
    }

    // Follows one record through the states: a refused post keeps the entry open for correction,
    // cancel drops it, and the change log tells what still waits to be applied.
    void appendPostCancelRequired()
    {
        Dataset ds("CDS_ITEMS");
        defineItems(ds);
        ds.createDataset();
        QCOMPARE(ds.state(), DatasetState::Browse);
        QVERIFY(ds.isEmpty());
        addItem(ds, "1", "りんご", 1.5, 100);
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(ds.changeCount(), 1);

        // Without a value for the required code the post fails and the row stays in insert state.
        ds.append();
        ds.fieldByName("NAME").setValue("みかん");
        // Caught by hand instead of with the macro used elsewhere, because the text matters too:
        // it must name the field by its display label, not by its field name.
        try {
            ds.post();
            QFAIL("post without the required code succeeded");
        } catch (const DatasetError &e) {
            QCOMPARE(e.text(), QString("フィールド 'コード;No' には値が必要です。"));
        }
        QCOMPARE(ds.state(), DatasetState::Insert);
        // Cancelling an insert takes the new row away and makes the row before it current again.
        ds.cancel();
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(ds.recNo(), 1);

        // Edit then cancel restores the value.
        ds.edit();
        ds.fieldByName("NAME").setValue("ばなな");
        QCOMPARE(ds.fieldByName("NAME").asString(), QString("ばなな"));
        ds.cancel();
        QCOMPARE(ds.fieldByName("NAME").asString(), QString("りんご"));

        // Assigning outside edit state is refused.
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.fieldByName("NAME").setValue("x"));

        // Strings: empty is NULL, too long is cut in code page 932 bytes.
        ds.edit();
        ds.fieldByName("NAME").setValue("");
        QVERIFY(ds.fieldByName("NAME").isNull());
        // Twelve kanji are 24 bytes and NAME holds 20, so ten characters remain. The value is
        // shortened silently; no error is raised.
        ds.fieldByName("NAME").setValue("一二三四五六七八九十一二");
        QCOMPARE(ds.fieldByName("NAME").asString(), QString("一二三四五六七八九十"));
        ds.post();

        // Delete an inserted row: no change left for it.
        ds.mergeChangeLog();
        QCOMPARE(ds.changeCount(), 0);
        ds.remove();
        QCOMPARE(ds.recordCount(), 0);
        QCOMPARE(ds.changeCount(), 1);   // the deleted row waits in the log
        ds.cancelUpdates();
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(ds.changeCount(), 0);
    }

    void textsAndFormats()
    {
        Dataset ds;
        defineItems(ds);
        ds.addField("D", FieldType::Date).setDisplayFormat("yyyy/mm/dd");
        ds.addField("N", FieldType::Integer);
        ds.createDataset();
        addItem(ds, "1", "a", 1234.5, 33.333);
        // The reference is used across edit, refused values and post, so the field object has to
        // stay the same while the dataset is open.
        Field &qty = ds.fieldByName("QTY");
        QCOMPARE(qty.displayText(), QString("1,234.5"));
        QCOMPARE(qty.editText(), QString("1234.5"));
        QCOMPARE(ds.fieldByName("PRICE").displayText(), QString("33.33"));
        // The format shortens just the shown text. The stored amount keeps its third decimal.
        QCOMPARE(ds.fieldByName("PRICE").asMoney(), Money::fromString("33.333"));
        QCOMPARE(qty.alignment(), Qt::Alignment(Qt::AlignRight));
        ds.edit();
        // Typed text may carry the thousands separators that the display format writes; they are
        // skipped when the number is read.
        qty.setText("2,000.25");
        QCOMPARE(qty.asFloat(), 2000.25);
        qty.setText("");
        QVERIFY(qty.isNull());
        // A refused text leaves the dataset in edit state, which is why the next fields can be set
        // without another call of edit.
        QVERIFY_THROWS_EXCEPTION(DatasetError, qty.setText("abc"));
        ds.fieldByName("D").setText("2014/11/30");
        QCOMPARE(ds.fieldByName("D").asDate(), QDate(2014, 11, 30));
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.fieldByName("D").setText("2014/13/01"));
        ds.fieldByName("N").setText("1,234");
        QCOMPARE(ds.fieldByName("N").asInteger(), 1234);
        ds.fieldByName("PRICE").setAsMoney(Money::fromString("10.5"));
        QCOMPARE(ds.fieldByName("PRICE").editText(), QString("10.5"));
        ds.post();
    }

    // Checks when the handlers run and what they may write. The counters are captured by
    // reference, so each step below can tell exactly how many events it caused.
    void events()
    {
        Dataset ds;
        defineItems(ds);
        ds.addField("AMOUNT", FieldType::Money, 0, FieldKind::InternalCalc);
        ds.addField("LABEL", FieldType::String, 20, FieldKind::Calculated);
        int newRecords = 0, changes = 0, calcs = 0, afterPosts = 0;
        // Runs inside append, once the row can already take values, so defaults set here go
        // through the normal assignment and its events.
        ds.onNewRecord = [&](Dataset &d) {
            ++newRecords;
            d.fieldByName("QTY").setValue(1);   // fires the change event below
        };
        // Shared by QTY and PRICE. Writing AMOUNT from here cannot call it again, because AMOUNT
        // has no change handler. A price that is still NULL counts as 0 in the product.
        auto amount = [&](Field &f) {
            ++changes;
            Dataset &d = f.dataset();
            d.fieldByName("AMOUNT").setAsMoney(Money::roundoff(Money::multiply(d.fieldByName("QTY").asMoney(), d.fieldByName("PRICE").asMoney())));
        };
        ds.fieldByName("QTY").onChange = amount;
        ds.fieldByName("PRICE").onChange = amount;
        ds.onCalcFields = [&](Dataset &d) {
            ++calcs;
            d.fieldByName("LABEL").setValue(d.fieldByName("CODE").asString() + "!");
        };
        ds.afterPost = [&](Dataset &) { ++afterPosts; };
        // Codes are shown and typed as "No.<code>" but stored bare.
        ds.fieldByName("CODE").onGetText = [](Field &f, bool display) { return f.isNull() ? QString() : (display ? "No." : "") + f.asString(); };
        ds.fieldByName("CODE").onSetText = [](Field &f, const QString &t) { f.setValue(QString(t).remove("No.")); };
        ds.createDataset();

        ds.append();
        QCOMPARE(newRecords, 1);
        // The one change comes from the default quantity set in onNewRecord: 1 times an empty
        // price gives the amount 0.
        QCOMPARE(changes, 1);
        QCOMPARE(ds.fieldByName("QTY").asFloat(), 1.0);
        QCOMPARE(ds.fieldByName("AMOUNT").asFloat(), 0.0);
        ds.fieldByName("CODE").setText("No.7");
        QCOMPARE(ds.fieldByName("CODE").asString(), QString("7"));
        QCOMPARE(ds.fieldByName("CODE").displayText(), QString("No.7"));
        QCOMPARE(ds.fieldByName("CODE").editText(), QString("7"));
        // The price makes the amount 1 × 33.33, rounded to 33, and the quantity then makes it 3 ×
        // 33.33 = 99.99, rounded to 100. With the default quantity that is three change events.
        ds.fieldByName("PRICE").setValue(33.33);
        ds.fieldByName("QTY").setValue(3);
        QCOMPARE(ds.fieldByName("AMOUNT").asFloat(), 100.0);
        QCOMPARE(changes, 3);
        ds.fieldByName("QTY").setValue(3);   // the same value again still fires
        QCOMPARE(changes, 4);
        ds.post();
        QCOMPARE(afterPosts, 1);
        // How often the calculation runs is left open, so just the fact that it ran and the
        // resulting label are checked.
        QVERIFY(calcs > 0);
        QCOMPARE(ds.fieldByName("LABEL").asString(), QString("7!"));
        // Calculated fields cannot be set outside onCalcFields... data fields inside it neither.
        ds.onCalcFields = [](Dataset &d) { d.fieldByName("CODE").setValue("x"); };
        ds.edit();
        // Setting NAME runs the calculation, whose handler then writes to a data field. That error
        // comes out of the assignment that set it off.
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.fieldByName("NAME").setValue("y"));
        // Taken away before the next steps, since any later assignment would run into the same
        // refusal.
        ds.onCalcFields = nullptr;
        ds.cancel();

        // onValidate refuses a value.
        ds.fieldByName("NAME").onValidate = [](Field &, const QVariant &v) {
            if (v.toString() == "bad") throw DatasetError("不正な値です。");
        };
        ds.edit();
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds.fieldByName("NAME").setValue("bad"));
        ds.fieldByName("NAME").setValue("good");
        ds.post();
        QCOMPARE(ds.fieldByName("NAME").asString(), QString("good"));
    }

    // An exception from onNewRecord reaches the caller of append with its own type, and the
    // half-made row is withdrawn, leaving the dataset in browse state.
    void newRecordFailureCancels()
    {
        Dataset ds;
        defineItems(ds);
        ds.createDataset();
        ds.onNewRecord = [](Dataset &) { throw DbError("procedure failed"); };
        QVERIFY_THROWS_EXCEPTION(DbError, ds.append());
        QCOMPARE(ds.state(), DatasetState::Browse);
        QCOMPARE(ds.recordCount(), 0);
    }

    void filterSortLocateLookup()
    {
        Dataset ds;
        defineItems(ds);
        ds.createDataset();
        addItem(ds, "30", "Cherry", 1, 300);
        addItem(ds, "10", "apple", 2, 100);
        addItem(ds, "20", "Banana", 3, 200);
        addItem(ds, "21", "banana2", 4, 100);
        QCOMPARE(column(ds, "CODE"), QStringList({"30", "10", "20", "21"}));

        ds.setIndexFieldNames("CODE");
        QCOMPARE(column(ds, "CODE"), QStringList({"10", "20", "21", "30"}));
        // Stable with two keys, one descending.
        ds.setSortKeys({SortKey{"PRICE", true}, SortKey{"CODE", false}});
        QCOMPARE(column(ds, "CODE"), QStringList({"30", "20", "10", "21"}));
        ds.setIndexFieldNames("CODE");

        // A post moves the row to its place in the order.
        ds.first();
        ds.edit();
        ds.fieldByName("CODE").setValue("99");
        ds.post();
        QCOMPARE(column(ds, "CODE"), QStringList({"20", "21", "30", "99"}));
        QCOMPARE(ds.fieldByName("CODE").asString(), QString("99"));
        QCOMPARE(ds.recNo(), 4);

        // Code 30 costs 300 and is hidden. Searching goes over the visible rows only, so locate
        // cannot find it until the filter is off.
        ds.setFilter([](Dataset &d) { return d.fieldByName("PRICE").asFloat() < 250; });
        ds.setFiltered(true);
        QCOMPARE(column(ds, "CODE"), QStringList({"20", "21", "99"}));
        QVERIFY(!ds.locate("CODE", "30"));
        ds.setFiltered(false);
        QCOMPARE(ds.recordCount(), 4);

        QVERIFY(ds.locate("CODE", "30"));
        QCOMPARE(ds.fieldByName("NAME").asString(), QString("Cherry"));
        QVERIFY(ds.locate("NAME", "BANANA", LocateCaseInsensitive));
        QCOMPARE(ds.fieldByName("CODE").asString(), QString("20"));
        QVERIFY(ds.locate("NAME", "banana2", 0));
        // The case counts unless the flag says otherwise: "ban" passes over "Banana" in row 20 and
        // stops at "banana2" in row 21.
        QVERIFY(ds.locate("NAME", "ban", LocatePartialKey));
        QCOMPARE(ds.fieldByName("CODE").asString(), QString("21"));
        QVERIFY(!ds.locate("NAME", "cher", LocatePartialKey));
        QVERIFY(ds.locate("NAME", "cher", LocatePartialKey | LocateCaseInsensitive));
        // Several fields are matched together, with the values in the order of the names. The
        // price 100 fits codes 21 and 99, and the quantity 4 leaves 21.
        QVERIFY(ds.locate("PRICE;QTY", {100, 4}));
        QCOMPARE(ds.fieldByName("CODE").asString(), QString("21"));

        // Unlike locate, lookup returns a value without moving the current row. A key that is not
        // there gives an invalid QVariant.
        const int before = ds.recNo();
        QCOMPARE(ds.lookup("CODE", "99", "NAME").toString(), QString("apple"));
        QVERIFY(!ds.lookup("CODE", "77", "NAME").isValid());
        QCOMPARE(ds.recNo(), before);

        // Cursor walk.
        QStringList walked;
        for (ds.first(); !ds.eof(); ds.next()) walked << ds.fieldByName("CODE").asString();
        QCOMPARE(walked, QStringList({"20", "21", "30", "99"}));
        // Going to the last row sets eof at once, without a further next, and prior then steps to
        // row 3.
        ds.last();
        QVERIFY(ds.eof());
        ds.prior();
        QCOMPARE(ds.recNo(), 3);
        // The earlier edit changed a code only, so the totals are those of the four rows added: 1
        // + 2 + 3 + 4 and 300 + 100 + 200 + 100.
        QCOMPARE(ds.sum("QTY"), 10.0);
        QCOMPARE(ds.sumMoney("PRICE"), Money::fromInt(700));
    }

    void lookupFields()
    {
        Dataset stores("CDS_T_TENPO");
        stores.addField("TENPO_ID", FieldType::String, 10);
        stores.addField("TENPO_CD", FieldType::String, 10);
        stores.createDataset();
        for (int i = 1; i <= 3; ++i) {
            stores.append();
            stores.fieldByName("TENPO_ID").setValue(Connection::formatId(i));
            stores.fieldByName("TENPO_CD").setValue(QString::number(i * 10));
            stores.post();
        }
        Dataset rec;
        rec.addField("TENPO_ID", FieldType::String, 10);
        // The last argument is the key field in this dataset; the two before it are the key and
        // the result field in `stores`. The value follows the key as soon as that is set, before
        // any post. An empty key or one without a match reads as NULL, and the field itself cannot
        // be written.
        rec.addLookupField("TENPO_CD", FieldType::String, 10, &stores, "TENPO_ID", "TENPO_CD", "TENPO_ID");
        rec.createDataset();
        rec.append();
        QVERIFY(rec.fieldByName("TENPO_CD").isNull());
        rec.fieldByName("TENPO_ID").setValue("0000000002");
        QCOMPARE(rec.fieldByName("TENPO_CD").asString(), QString("20"));
        rec.fieldByName("TENPO_ID").setValue("0000000009");
        QVERIFY(rec.fieldByName("TENPO_CD").isNull());
        QVERIFY_THROWS_EXCEPTION(DatasetError, rec.fieldByName("TENPO_CD").setValue("1"));
        rec.cancel();
    }

    void signalsAndBatches()
    {
        Dataset ds;
        defineItems(ds);
        ds.createDataset();
        QSignalSpy inserted(&ds, &Dataset::rowsInserted);
        QSignalSpy resets(&ds, &Dataset::modelReset);
        QSignalSpy current(&ds, &Dataset::currentChanged);
        addItem(ds, "1", "a", 1, 1);
        QCOMPARE(inserted.count(), 1);
        QVERIFY(current.count() >= 1);
        inserted.clear();
        current.clear();
        // Between the two calls no row or current-row signal goes out. The 48 rows added here are
        // reported by one reset and one currentChanged at the end, which spares views the work for
        // each row.
        ds.disableControls();
        for (int i = 2; i < 50; ++i) addItem(ds, QString::number(i), "x", i, i);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(current.count(), 0);
        ds.enableControls();
        // The spy has listened since before the first row, so this also shows that a single insert
        // is reported as an insert and not as a reset.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(current.count(), 1);
        QCOMPARE(ds.recordCount(), 49);
    }

    void openFromDatabase()
    {
        TestDb db;
        Connection &c = db.conn();
        c.exec("CREATE TABLE T_ITEM (ITEM_ID VARCHAR(10) NOT NULL PRIMARY KEY, ITEM_CD VARCHAR(10), "
               "ITEM_NAME VARCHAR(100), SU DOUBLE PRECISION, KOSU SMALLINT, URIAGE_DATE TIMESTAMP, D DATE)");
        c.exec("INSERT INTO T_ITEM VALUES ('0000000001', '1', '大根', 1.5, 2, '2014-11-30 00:00:00', '2014-11-30')");
        c.exec("INSERT INTO T_ITEM VALUES ('0000000002', '2', NULL, NULL, NULL, NULL, NULL)");

        // Fields from the columns.
        Dataset dyn("CDS_DYN");
        // With no fields defined, open makes one for each column and takes its type from the
        // column. Such fields belong to the open result, so close removes them again.
        dyn.setCommandText("SELECT * FROM T_ITEM WHERE ITEM_CD >= :CD ORDER BY ITEM_ID");
        dyn.setParam("CD", "1");
        dyn.open(c);
        QVERIFY(dyn.hasAutoFields());
        QCOMPARE(dyn.recordCount(), 2);
        QCOMPARE(dyn.fieldByName("SU").type(), FieldType::Float);
        QCOMPARE(dyn.fieldByName("URIAGE_DATE").type(), FieldType::DateTime);
        QCOMPARE(dyn.fieldByName("D").type(), FieldType::Date);
        QCOMPARE(dyn.fieldByName("ITEM_NAME").asString(), QString("大根"));
        // A moment at midnight is written as the date alone.
        QCOMPARE(dyn.fieldByName("URIAGE_DATE").asString(), QString("2014/11/30"));
        dyn.next();
        QVERIFY(dyn.fieldByName("ITEM_NAME").isNull());
        QVERIFY(dyn.fieldByName("SU").isNull());
        dyn.close();
        QCOMPARE(dyn.fieldCount(), 0);

        // Persistent fields defined in code, in-memory field beside them.
        Dataset ds("CDS_ITEM");
        ds.addField("ITEM_ID", FieldType::String, 10).setRequired(true);
        ds.addField("ITEM_NAME", FieldType::String, 100);
        ds.addField("SU", FieldType::Float).setDisplayFormat(",0.####");
        // An internal field needs no column in the query and starts as NULL in the rows read.
        ds.addField("MEMO", FieldType::String, 20, FieldKind::InternalCalc);
        ds.setCommandText("SELECT * FROM T_ITEM WHERE ITEM_ID = :ITEM_ID");
        ds.setParam("ITEM_ID", "0000000001");
        ds.open(c);
        QCOMPARE(ds.recordCount(), 1);
        QCOMPARE(ds.fieldByName("SU").displayText(), QString("1.5"));
        QVERIFY(ds.fieldByName("MEMO").isNull());

        // A persistent field the query does not deliver.
        Dataset bad;
        bad.addField("NOPE", FieldType::String, 10);
        bad.setCommandText("SELECT * FROM T_ITEM");
        // The mismatch is found while opening and leaves the dataset closed, not half open.
        QVERIFY_THROWS_EXCEPTION(DatasetError, bad.open(c));
        QVERIFY(!bad.isOpen());
    }

    // A reading again that fails, at its statement or while its rows come,
    // leaves the rows, their order, the filter and the current row as they
    // were (the model with them); the next one keeps the current record by
    // its key.
    void refreshThatFailsKeepsRows_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("the statement") << "statement";
        QTest::newRow("while the rows come") << "rows";
        QTest::newRow("the engine, at a later row") << "engine";
    }
    void refreshThatFailsKeepsRows()
    {
        QFETCH(QString, failure);
        TestDb db;
        Connection &c = db.conn();
        Dataset ds("CDS_ITEM");
        fourItems(c, ds);
        ds.addField("MEMO", FieldType::String, 20, FieldKind::InternalCalc);
        bool fail = false;
        int calculated = 0;
        ds.onCalcFields = [&](Dataset &d) {
            // The counter moves only in the "rows" case and while failing is switched on, so the
            // first open is not disturbed. The throw comes at the second calculation and once
            // only; later ones count past 2 and work again.
            if (fail && failure == "rows" && ++calculated == 2) throw DbError("the rows stopped");
            d.fieldByName("MEMO").setValue(d.fieldByName("ITEM_NAME").value());
        };
        ds.setKeyFields("ITEM_ID");
        ds.setCommandText("SELECT * FROM T_ITEM");
        ds.open(c);
        ds.setSortKeys({{"ITEM_ID", true}});
        ds.setFilter([](Dataset &d) { return d.fieldByName("ITEM_ID").asString() != "2"; });
        ds.setFiltered(true);
        // Descending order gives 4, 3, 2, 1 and the filter takes out 2, so the second row, made
        // current next, is record 3.
        QCOMPARE(column(ds, "ITEM_ID"), (QStringList{"4", "3", "1"}));
        ds.setRecNo(2);
        DatasetModel model;
        model.setDataset(&ds);
        QCOMPARE(model.rowCount(), 3);

        // Makes the table differ from what is shown. If a failed reading let new rows through,
        // record 4 would be missing from the checks below.
        c.exec("DELETE FROM T_ITEM WHERE ITEM_ID = '4'");
        fail = true;
        if (failure == "statement") ds.setCommandText("SELECT * FROM T_ITEM_GONE");
        // The engine fails on the row of "3", after the first rows came.
        if (failure == "engine")
            ds.setCommandText("SELECT ITEM_ID, ITEM_NAME, 1 / (CAST(ITEM_ID AS INTEGER) - 3) AS X FROM T_ITEM ORDER BY ITEM_ID");
        QVERIFY_THROWS_EXCEPTION(DbError, ds.refresh());
        QVERIFY(ds.isOpen());
        QCOMPARE(column(ds, "ITEM_ID"), (QStringList{"4", "3", "1"}));
        QCOMPARE(column(ds, "MEMO"), (QStringList{"n4", "n3", "n1"}));
        QCOMPARE(ds.fieldByName("ITEM_ID").asString(), QString("3"));
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(ds.lookup("ITEM_ID", "1", "ITEM_NAME").toString(), QString("n1"));

        fail = false;
        ds.setCommandText("SELECT * FROM T_ITEM");
        ds.refresh();
        QCOMPARE(column(ds, "ITEM_ID"), (QStringList{"3", "1"}));
        // Record 3 has moved from the second row to the first, so this holds only if the current
        // row is found again by key, not by position.
        QCOMPARE(ds.fieldByName("ITEM_ID").asString(), QString("3"));
        QCOMPARE(model.rowCount(), 2);
    }

    // Another statement read into an open dataset as a new list: a reading
    // that fails leaves the statement, its parameters, the order, the rows
    // and the current row as they were, so that a reading again afterwards
    // reads what was shown; one that succeeds shows the new rows in the new
    // order, the first current.
    void openAnewThatFailsKeepsAll()
    {
        TestDb db;
        Connection &c = db.conn();
        Dataset ds("CDS_ITEM");
        fourItems(c, ds);
        ds.setKeyFields("ITEM_ID");
        ds.setCommandText("SELECT * FROM T_ITEM WHERE ITEM_ID >= :FROM_ID");
        ds.setParam("FROM_ID", "2");
        ds.open(c);
        ds.setSortKeys({{"ITEM_ID", true}});
        ds.setRecNo(2);
        QCOMPARE(column(ds, "ITEM_ID"), (QStringList{"4", "3", "2"}));

        // Builds the step that openAnew runs to set up the new list. The texts are captured by
        // value because the returned function is called after this one has ended; `ds` outlives
        // both.
        const auto list = [&](const QString &sql, const QString &param, const QString &value, bool descending) {
            return [&ds, sql, param, value, descending] {
                ds.setCommandText(sql);
                ds.clearParams();
                ds.setParam(param, value);
                ds.setSortKeys({{"ITEM_ID", descending}});
            };
        };
        QVERIFY_THROWS_EXCEPTION(DbError, ds.openAnew(c, list("SELECT * FROM T_ITEM_GONE WHERE ITEM_ID <= :TO_ID", "TO_ID", "3", false)));
        QVERIFY(ds.isOpen());
        QCOMPARE(column(ds, "ITEM_ID"), (QStringList{"4", "3", "2"}));
        QCOMPARE(ds.fieldByName("ITEM_ID").asString(), QString("3"));
        // Shows which statement is in force. The old one, from id 2 upwards and descending, picks
        // up record 5; the failed one would have stopped at id 3.
        c.exec("INSERT INTO T_ITEM VALUES ('5', 'n5')");
        ds.refresh();
        QCOMPARE(column(ds, "ITEM_ID"), (QStringList{"5", "4", "3", "2"}));
        QCOMPARE(ds.fieldByName("ITEM_ID").asString(), QString("3"));

        ds.openAnew(c, list("SELECT * FROM T_ITEM WHERE ITEM_ID <= :TO_ID", "TO_ID", "3", false));
        QCOMPARE(column(ds, "ITEM_ID"), (QStringList{"1", "2", "3"}));
        QCOMPARE(ds.fieldByName("ITEM_ID").asString(), QString("1"));
    }

    void model()
    {
        Dataset ds;
        defineItems(ds);
        // A hidden field gets no column of its own, so the model shows CODE, QTY and PRICE, and
        // column 1 below is QTY.
        ds.fieldByName("NAME").setVisible(false);
        ds.createDataset();
        DatasetModel m(&ds);
        QCOMPARE(m.columnCount(), 3);
        QCOMPARE(m.rowCount(), 0);
        addItem(ds, "2", "b", 1234.5, 10);
        addItem(ds, "1", "a", 2, 20);
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QString("コード;No"));
        QCOMPARE(m.data(m.index(0, 1)).toString(), QString("1,234.5"));
        QCOMPARE(m.data(m.index(0, 1), Qt::EditRole).toString(), QString("1234.5"));
        // The field itself gives right alignment only; the model adds the vertical centring.
        QCOMPARE(m.data(m.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignRight | Qt::AlignVCenter);
        m.setBackgroundHook([](int row, int) { return row == 1 ? QVariant(QString("total")) : QVariant(); });
        QCOMPARE(m.data(m.index(1, 0), Qt::BackgroundRole).toString(), QString("total"));
        QVERIFY(!m.data(m.index(0, 0), Qt::BackgroundRole).isValid());

        m.sort(0);
        QCOMPARE(m.data(m.index(0, 0)).toString(), QString("1"));
        m.sort(0, Qt::DescendingOrder);
        QCOMPARE(m.data(m.index(0, 0)).toString(), QString("2"));

        QSignalSpy cur(&m, &DatasetModel::currentRowChanged);
        // Model rows count from 0 and recNo from 1. Record "1" was added last and is current; in
        // descending order it stands second, which is model row 1.
        QCOMPARE(m.currentRow(), 1);   // the sort kept the current row ("1")
        m.setCurrentRow(0);
        QCOMPARE(ds.recNo(), 1);
        QCOMPARE(cur.count(), 1);

        // Editing through the model; refused text reports an error.
        QVERIFY(!(m.flags(m.index(0, 1)) & Qt::ItemIsEditable));
        m.setEditable(true);
        // One call does the whole edit: it sets the text and posts it. For a refused text it
        // returns false, signals editError and gives up the edit, so the dataset is back in browse
        // state.
        QVERIFY(m.setData(m.index(0, 1), "5"));
        QCOMPARE(m.data(m.index(0, 1)).toString(), QString("5"));
        QSignalSpy err(&m, &DatasetModel::editError);
        QVERIFY(!m.setData(m.index(0, 1), "abc"));
        QCOMPARE(err.count(), 1);
        QCOMPARE(ds.state(), DatasetState::Browse);

        // Columns named here are shown in the given order, even NAME, whose field is marked as not
        // visible.
        m.setColumns({"NAME", "CODE"});
        QCOMPARE(m.columnCount(), 2);
        QCOMPARE(m.data(m.index(0, 0)).toString(), QString("b"));

        ds.first();
        ds.remove();
        QCOMPARE(m.rowCount(), 1);
        ds.close();
        QCOMPARE(m.rowCount(), 0);
    }
};

// Starts the tests with a QCoreApplication, so they run without a display.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
