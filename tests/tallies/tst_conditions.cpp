// The conditions value, its builder and the condition dialog: the SQL the
// builder gives for each kind of row, what it finds on a real database
// (NULL keys and remarks, quotes and wildcards), the period presets, and the
// dialog's refusal of a code that matches nothing.
#include <QtTest>

#include "DataModules.h"
#include "ModalDriver.h"
#include "TestSupport.h"
#include "core/DMp.h"
#include "core/DbControls.h"
#include "core/WindowConventions.h"
#include "masters/Ftenpo_list.h"
#include "platform/Clock.h"
#include "tallies/ConditionDialog.h"
#include "tallies/Conditions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QRadioButton>

// Runs the condition value through its builder and its dialog, with one seeded database shared by
// the whole run. initTestCase builds the masters and eight records. The builder tests then turn a
// hand-filled TConditions into SQL and compare the text or, through count(), the number of records
// found. The dialog tests drive the widgets and look at the committed snapshot. Data rows carry a
// kind number that the matching test function turns into a condition, so the two lists must be
// changed together. Tests that alter shared state, such as the closing day, the clock or
// AUTO_LIST, set it back for those that follow.
class TestConditions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void builderText_data();
    void builderText();
    void builderOnDatabase_data();
    void builderOnDatabase();
    void unresolvedCodeRefused();
    void presets_data();
    void presets();
    void dialogCommitsSnapshot();
    void dialogRefusesUnknownCode();
    void codeEditsLimitBytes_data();
    void codeEditsLimitBytes();
    void typedAheadCodeEndsOnItsRow_data();
    void typedAheadCodeEndsOnItsRow();

private:
    std::unique_ptr<TestRegistryFile> reg;
    std::unique_ptr<DataModules> dm;
    QString storeA, storeB, prod1;
    int count(const TConditions &c);
};

void TestConditions::initTestCase()
{
    reg = std::make_unique<TestRegistryFile>();
    Timing::setScale(0);
    DM_p = new TDM_p;
    // Off for the whole run, so that pickers don't open by themselves; typedAheadCodeEndsOnItsRow
    // switches it on for its own duration.
    DM_p->AUTO_LIST = false;
    dm = std::make_unique<DataModules>();
    storeA = dm->tenpo("A");
    storeB = dm->tenpo("B");
    const QString c = dm->klass("1");
    const QString g = dm->group("11", c);
    prod1 = dm->syohin("P1", c, g, 100);
    // Has to follow the master inserts: the dialog tests look up codes such as "A", and the lookup
    // must have read the new rows by then.
    dm->lookup->Master_Refresh();
    // Records: stores A, B and none; remarks with a quote, a percent, an
    // underscore, a backslash, an empty one and none.
    struct R {
        QVariant store;
        QVariant bikou;
        QDate day;
    };
    // A null of string type, which is stored as NULL. The record with "" is a different case in
    // the database, and the remark tests need both.
    const QVariant noText{QMetaType(QMetaType::QString)};
    const QList<R> rows{{storeA, "O'Neil", QDate(2024, 3, 1)},  {storeA, "50%引き", QDate(2024, 3, 2)},
                        {storeB, "500円", QDate(2024, 3, 3)},   {storeB, "a_b", QDate(2024, 3, 4)},
                        {noText, "axb", QDate(2024, 3, 5)},     {noText, "c:\\x", QDate(2024, 3, 31)},
                        {storeA, "", QDate(2024, 4, 1)},        {noText, noText, QDate(2024, 2, 29)}};
    for (const R &r : rows) {
        const QString id = dm->c().nextId("STR_GET_URIAGE_ID");
        dm->c().exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID, SYOHIN_ID, SU, TANKA, URIAGE, BIKOU) "
                     "VALUES (?, ?, ?, ?, 1, 100, 100, ?)",
                     {id, QDateTime(r.day, QTime(0, 0)), r.store, prod1, r.bikou});
    }
}

void TestConditions::cleanupTestCase()
{
    // Torn down in the reverse of the order of creation: the data modules were made while DM_p
    // existed, so they go before it.
    dm.reset();
    delete DM_p;
    DM_p = nullptr;
}

// Counts the seeded records that a condition finds. A refused condition gives -1, which no
// expected count can equal, so a refusal can't pass for "found nothing".
int TestConditions::count(const TConditions &c)
{
    const TConditionSql s = BuildConditionSql(c);
    if (!s.ok) return -1;
    return dm->c()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM T_URIAGE U WHERE U.URIAGE_ID IS NOT NULL")
                    + (s.isEmpty() ? QString() : QStringLiteral(" AND ") + s.positional()),
                s.binds())
        .toInt();
}

// Starts a test from a condition without a date range, so that the SQL comes from just the row the
// test fills in.
static TConditions noPeriod()
{
    TConditions c;
    c.periodOn = false;
    return c;
}

void TestConditions::builderText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("binds");
    // Kind 0 has no case in builderText: with no row switched on, the builder must succeed and
    // give empty text and no binds.
    QTest::newRow("nothing") << 0 << QString() << QVariantList{};
    // The end day is turned into an exclusive bound on the next day: an end of 31 March gives "< 1
    // April 00:00", so a record at 15:00 on the 31st is still inside.
    QTest::newRow("period") << 1 << "U.URIAGE_DATE >= ? AND U.URIAGE_DATE < ?"
                            << QVariantList{QDateTime(QDate(2024, 3, 1), QTime(0, 0)), QDateTime(QDate(2024, 4, 1), QTime(0, 0))};
    QTest::newRow("store is") << 2 << "U.TENPO_ID = ?" << QVariantList{"0000000001"};
    // A plain <> gives unknown for NULL and would drop the records without a store; IS DISTINCT
    // FROM keeps them.
    QTest::newRow("store is not") << 3 << "U.TENPO_ID IS DISTINCT FROM ?" << QVariantList{"0000000001"};
    QTest::newRow("no store") << 4 << "U.TENPO_ID IS NULL" << QVariantList{};
    QTest::newRow("any store") << 5 << "U.TENPO_ID IS NOT NULL" << QVariantList{};
    // The text 50%_\' has its percent, underscore and backslash each prefixed with a backslash,
    // and is then wrapped in two bare percents as the real wildcards. The quote needs no escape
    // because the text travels as a bind.
    QTest::newRow("remark contains") << 6 << "U.BIKOU LIKE CAST(? AS VARCHAR(1000)) ESCAPE '\\'" << QVariantList{"%50\\%\\_\\\\'%"};
    QTest::newRow("remark is not") << 7 << "(U.BIKOU IS NULL OR U.BIKOU <> ?)" << QVariantList{"x"};
    // NULL and '' both count as "no remark", so the negation has to exclude both and needs no
    // bind.
    QTest::newRow("empty remark is not") << 8 << "(U.BIKOU IS NOT NULL AND U.BIKOU <> '')" << QVariantList{};
    // Rows are joined with AND, and the binds must come in the order of their question marks:
    // category first, then product.
    QTest::newRow("category and product") << 9 << "U.CLASS_ID = ? AND U.SYOHIN_ID IS DISTINCT FROM ?"
                                          << QVariantList{"C", "S"};
}

void TestConditions::builderText()
{
    QFETCH(int, kind);
    QFETCH(QString, sql);
    QFETCH(QVariantList, binds);
    TConditions c = noPeriod();
    switch (kind) {
    case 1: c.periodOn = true; c.start = QDate(2024, 3, 1); c.end = QDate(2024, 3, 31); break;
    // The values are: row switched on, code, key, name, mode. The builder uses the key; an empty
    // code with an empty key, as in kinds 4 and 5, asks for NULL or NOT NULL.
    case 2: c.tenpo = {true, "A", "0000000001", "店A", KeyMode::Is}; break;
    case 3: c.tenpo = {true, "A", "0000000001", "店A", KeyMode::IsNot}; break;
    case 4: c.tenpo = {true, "", "", "", KeyMode::Is}; break;
    case 5: c.tenpo = {true, "", "", "", KeyMode::IsNot}; break;
    case 6: c.remark = {true, "50%_\\'", RemarkMode::Contains}; break;
    case 7: c.remark = {true, "x", RemarkMode::IsNot}; break;
    case 8: c.remark = {true, "", RemarkMode::IsNot}; break;
    case 9:
        c.klass = {true, "1", "C", "", KeyMode::Is};
        c.syohin = {true, "", "S", "", KeyMode::IsNot};   // a key without a code (a deleted product) still counts
        break;
    }
    const TConditionSql s = BuildConditionSql(c);
    QVERIFY(s.ok);
    QCOMPARE(s.positional(), sql);
    QCOMPARE(s.binds(), binds);
}

void TestConditions::builderOnDatabase_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("expected");
    // 8 records: A ×3, B ×2, none ×3.
    QTest::newRow("store A") << 1 << 3;
    // 2 records of store B plus 3 without a store. With a plain <> the answer would be 2.
    QTest::newRow("not store A keeps records without a store") << 2 << 5;
    QTest::newRow("without a store") << 3 << 3;
    QTest::newRow("with a store") << 4 << 5;
    QTest::newRow("contains a quote") << 5 << 1;
    // Finds "50%引き" alone. An unescaped percent would also match "500円" and give 2.
    QTest::newRow("contains 50% is not 500円") << 6 << 1;
    // Finds "a_b" but not "axb". Unescaped, the underscore would match any one character and so
    // find all 6 records with a non-empty remark.
    QTest::newRow("underscore is no wildcard") << 7 << 1;
    QTest::newRow("backslash") << 8 << 1;
    // Of the 8 records just "axb" drops out; the one with a NULL remark must stay.
    QTest::newRow("remark is not keeps NULL and empty") << 9 << 7;
    QTest::newRow("empty remark: NULL and empty") << 10 << 2;
    // The records of 29 February and 1 April lie one day outside each end; those of 1 and 31 March
    // lie on the ends and count.
    QTest::newRow("month of March, whole days") << 11 << 6;
    QTest::newRow("is + is not = all") << 12 << 8;
}

void TestConditions::builderOnDatabase()
{
    QFETCH(int, kind);
    QFETCH(int, expected);
    TConditions c = noPeriod();
    switch (kind) {
    case 1: c.tenpo = {true, "A", storeA, "", KeyMode::Is}; break;
    case 2: c.tenpo = {true, "A", storeA, "", KeyMode::IsNot}; break;
    case 3: c.tenpo = {true, "", "", "", KeyMode::Is}; break;
    case 4: c.tenpo = {true, "", "", "", KeyMode::IsNot}; break;
    case 5: c.remark = {true, "'", RemarkMode::Contains}; break;
    case 6: c.remark = {true, "50%", RemarkMode::Contains}; break;
    case 7: c.remark = {true, "_", RemarkMode::Contains}; break;
    case 8: c.remark = {true, "\\", RemarkMode::Contains}; break;
    case 9: c.remark = {true, "axb", RemarkMode::IsNot}; break;
    // An empty search text means "no remark". Taken literally as LIKE '%%' it would find the 7
    // records whose remark isn't NULL, instead of 2.
    case 10: c.remark = {true, "", RemarkMode::Contains}; break;
    case 11: c.periodOn = true; c.start = QDate(2024, 3, 1); c.end = QDate(2024, 3, 31); break;
    // Is and IsNot on the same key must split the records without gap or overlap: 2 of store B
    // plus 6 others, 3 of them without a store. This case compares its own sum and returns before
    // the common check below.
    case 12: {
        TConditions isNot = noPeriod();
        c.tenpo = {true, "B", storeB, "", KeyMode::Is};
        isNot.tenpo = {true, "B", storeB, "", KeyMode::IsNot};
        QCOMPARE(count(c) + count(isNot), expected);
        return;
    }
    }
    QCOMPARE(count(c), expected);
}

void TestConditions::unresolvedCodeRefused()
{
    TConditions c = noPeriod();
    // A code without a key is one the master doesn't know. It must not be taken for the empty row
    // that means "no product", so the builder refuses and names the row.
    c.syohin = {true, "ZZ", "", "", KeyMode::IsNot};
    QCOMPARE(c.unresolvedRow(), std::optional<CondRow>(CondRow::Syohin));
    const TConditionSql s = BuildConditionSql(c);
    QVERIFY(!s.ok);
    QCOMPARE(s.refusedRow, CondRow::Syohin);
    // The text of a refused condition is empty, just like that of no condition at all, so a caller
    // must look at ok first or it would select everything.
    QVERIFY(s.text.isEmpty());
    // Switched off, the same row is no condition at all.
    c.syohin.on = false;
    QVERIFY(BuildConditionSql(c).ok);
}

void TestConditions::presets_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<int>("kessan");
    QTest::addColumn<int>("preset");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    const QDate t(2024, 3, 25);
    // The month is named after the calendar month of today, even when the closing day has passed:
    // on 25 March with closing day 20 it is still 21 February to 20 March.
    QTest::newRow("this month, day 20") << t << "20" << 3 << int(PeriodPreset::ThisMonth) << QDate(2024, 2, 21) << QDate(2024, 3, 20);
    QTest::newRow("this month, month end") << t << "末日" << 3 << int(PeriodPreset::ThisMonth) << QDate(2024, 3, 1) << QDate(2024, 3, 31);
    // Today is the 31st, a day February doesn't have; stepping back a month must still land on the
    // period that closes on 20 February.
    QTest::newRow("last month on 31 March, day 20") << QDate(2024, 3, 31) << "20" << 3 << int(PeriodPreset::LastMonth)
                                                    << QDate(2024, 1, 21) << QDate(2024, 2, 20);
    QTest::newRow("last month, month end, leap year") << QDate(2024, 3, 31) << "末日" << 3 << int(PeriodPreset::LastMonth)
                                                      << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    // Seven whole days that end yesterday; today, the 25th, isn't among them.
    QTest::newRow("past 7 days") << t << "20" << 3 << int(PeriodPreset::Past7) << QDate(2024, 3, 18) << QDate(2024, 3, 24);
    QTest::newRow("yesterday") << QDate(2024, 3, 1) << "末日" << 3 << int(PeriodPreset::Yesterday) << QDate(2024, 2, 29) << QDate(2024, 2, 29);
    QTest::newRow("this term, March end, May") << QDate(2024, 5, 10) << "末日" << 3 << int(PeriodPreset::ThisTerm)
                                               << QDate(2024, 4, 1) << QDate(2025, 3, 31);
    // The closing month still belongs to the old term: March 2024 gives the term that ends on 31
    // March 2024, while May 2024 gives the next one.
    QTest::newRow("this term, March end, in March") << t << "末日" << 3 << int(PeriodPreset::ThisTerm) << QDate(2023, 4, 1)
                                                    << QDate(2024, 3, 31);
    // With closing day 20 the term starts on the day after the previous closing, 21 March, not on
    // the first of a month.
    QTest::newRow("this term, day 20, May") << QDate(2024, 5, 10) << "20" << 3 << int(PeriodPreset::ThisTerm)
                                            << QDate(2024, 3, 21) << QDate(2025, 3, 20);
    QTest::newRow("this term, December") << t << "末日" << 12 << int(PeriodPreset::ThisTerm) << QDate(2024, 1, 1) << QDate(2024, 12, 31);
    QTest::newRow("last term, March end, in March") << t << "末日" << 3 << int(PeriodPreset::LastTerm) << QDate(2022, 4, 1)
                                                    << QDate(2023, 3, 31);
    // In March 2024 the current term runs from 21 December 2023 to 20 December 2024, so the last
    // one ends on 20 December 2023.
    QTest::newRow("last term, December, day 20") << t << "20" << 12 << int(PeriodPreset::LastTerm) << QDate(2022, 12, 21)
                                                 << QDate(2023, 12, 20);
}

void TestConditions::presets()
{
    QFETCH(QDate, today);
    QFETCH(QString, closing);
    QFETCH(int, kessan);
    QFETCH(int, preset);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    QDate s, e;
    QVERIFY(PresetPeriod(PeriodPreset(preset), today, closing, kessan, &s, &e));
    QCOMPARE(s, start);
    QCOMPARE(e, end);
    // Custom has no dates of its own to work out, so the function returns false for it.
    QVERIFY(!PresetPeriod(PeriodPreset::Custom, today, closing, kessan, &s, &e));
}

void TestConditions::dialogCommitsSnapshot()
{
    ScriptedPrompter prompts;
    // The closing day and the clock must be set before the dialog is built, as its first period is
    // worked out from them: 25 March with day 20 gives 2024/02/21 to 2024/03/20.
    dm->c().exec("UPDATE T_KAISYA SET SHIMEBI = '20'");
    dm->lookup->RefreshKaisya();
    Clock::setToday(QDate(2024, 3, 25));
    TConditionDialog d(nullptr, "F_test_sql", "集計条件", "集計条件を指定してください。",
                       {CondRow::Tenpo, CondRow::Syohin, CondRow::Bikou}, {true, true});
    QCOMPARE(d.E_S_DATE->text(), QString("2024/02/21"));
    QCOMPARE(d.E_E_DATE->text(), QString("2024/03/20"));
    QVERIFY(!d.CodeEdit(CondRow::Tenpo)->isEnabled());
    d.show();
    d.RowCheck(CondRow::Tenpo)->click();
    QVERIFY(d.CodeEdit(CondRow::Tenpo)->isEnabled());
    // Setting the text is enough to resolve the code: key and name are there at once, without
    // Enter or a change of focus.
    d.CodeEdit(CondRow::Tenpo)->setText("A");
    QCOMPARE(d.JOKEN_ID(CondRow::Tenpo), storeA);
    QCOMPARE(d.NameEdit(CondRow::Tenpo)->text(), QString("店A"));
    d.ModeCombo(CondRow::Tenpo)->setCurrentIndex(1);
    d.RB_SU->setChecked(true);
    d.A_COMMITExecute();
    QVERIFY(d.COMMIT_FLG);
    QCOMPARE(d.Committed().tenpo.id, storeA);
    QCOMPARE(d.Committed().tenpo.mode, KeyMode::IsNot);
    QCOMPARE(d.Committed().value, ValueKind::Quantity);
    // A cancelled change stays in the widgets but not in the snapshot.
    d.show();
    d.CodeEdit(CondRow::Tenpo)->setText("B");
    d.reject();
    QVERIFY(!d.COMMIT_FLG);
    QCOMPARE(d.Current().tenpo.id, storeB);
    QCOMPARE(d.Committed().tenpo.id, storeA);
    // Unchecking keeps the code; the value kind is remembered.
    d.RowCheck(CondRow::Tenpo)->click();
    QCOMPARE(d.CodeEdit(CondRow::Tenpo)->text(), QString("B"));
    // Given the same first name as the dialog above, this one starts with RB_SU checked although
    // nobody touched it.
    TConditionDialog again(nullptr, "F_test_sql", "集計条件", "", {CondRow::Tenpo}, {false, true});
    QVERIFY(again.RB_SU->isChecked());
    // A bad date is refused with the focus on it.
    d.show();
    // A day that doesn't exist, a year 14 that the calendar would allow but the dialog doesn't,
    // and a year of three digits. All must be refused with the same message.
    for (const char *bad : {"2014/02/30", "0014/11/03", "014/11/03"}) {
        d.E_S_DATE->setText(bad);
        d.A_COMMITExecute();
        QVERIFY2(!d.COMMIT_FLG, bad);
        QCOMPARE(prompts.texts().last(), QString("日付として認識できません。"));
    }
    // Undoes the fixed day and the closing day. The lookup is refreshed after the update, since it
    // would otherwise go on with day 20.
    Clock::setToday(QDate());
    dm->c().exec("UPDATE T_KAISYA SET SHIMEBI = NULL");
    dm->lookup->RefreshKaisya();
}

void TestConditions::dialogRefusesUnknownCode()
{
    ScriptedPrompter prompts;
    TConditionDialog d(nullptr, "F_test2_sql", "売上抽出条件", "", {CondRow::Tenpo, CondRow::Class}, {true, false});
    d.show();
    d.RowCheck(CondRow::Class)->click();
    d.CodeEdit(CondRow::Class)->setText("9");   // no major category has the code 9
    // The unknown code stays visible in the edit while key and name are empty; that combination is
    // what the commit refuses.
    QVERIFY(d.JOKEN_ID(CondRow::Class).isEmpty());
    QVERIFY(d.NameEdit(CondRow::Class)->text().isEmpty());
    d.A_COMMITExecute();
    QVERIFY(!d.COMMIT_FLG);
    QCOMPARE(prompts.texts().last(), QString("大分類のコード「9」は登録されていません。"));
    QVERIFY(!d.CommitConditions());
    // An empty code still means "records without a major category".
    d.CodeEdit(CondRow::Class)->clear();
    d.A_COMMITExecute();
    QVERIFY(d.COMMIT_FLG);
    QVERIFY(d.Committed().klass.on && d.Committed().klass.id.isEmpty());
    // The switched-on row with neither code nor key becomes IS NULL, next to the period.
    QCOMPARE(BuildConditionSql(d.Committed()).positional(), QString("U.URIAGE_DATE >= ? AND U.URIAGE_DATE < ? AND U.CLASS_ID IS NULL"));
    // A key handed over without a code (its master's code is gone) stays a key.
    TConditions c = d.Committed();
    // SetConditions must keep the key as given. Looking it up again from the empty code would lose
    // it and turn the condition into "without a major category".
    c.klass = {true, "", "0000000099", "", KeyMode::Is};
    d.SetConditions(c);
    QCOMPARE(d.JOKEN_ID(CondRow::Class), QString("0000000099"));
    QVERIFY(d.CommitConditions());
    QCOMPARE(d.Committed().klass.id, QString("0000000099"));
}

// The code edits take as many characters as fit into the code column's size
// in code page 932 bytes (a Japanese character two), whether typed or
// committed by the input method.
void TestConditions::codeEditsLimitBytes_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("commits");
    QTest::addColumn<QString>("expected");
    const int store = int(CondRow::Tenpo), product = int(CondRow::Syohin);
    // The store code has room for 10 bytes: of 11 one-byte letters the last is cut.
    QTest::newRow("store, 11 letters") << store << QStringList{"ABCDEFGHIJK"} << "ABCDEFGHIJ";
    QTest::newRow("store, 5 kanji fit") << store << QStringList{"店舗コード"} << "店舗コード";
    QTest::newRow("store, 7 kanji") << store << QStringList{"店舗コード番号"} << "店舗コード";
    QTest::newRow("store, 8 digits and a kanji") << store << QStringList{"12345678", "店"} << "12345678店";
    // 9 digits leave one byte free and the kanji needs two, so it is left out whole. With 8
    // digits, in the row above, it just fits.
    QTest::newRow("store, 9 digits and a kanji") << store << QStringList{"123456789", "店"} << "123456789";
    // Half-width kana take one byte each in code page 932, so 10 fit where just 5 full-width
    // characters would.
    QTest::newRow("store, half-width kana") << store << QStringList{"ｱｲｳｴｵｶｷｸｹｺｻ"} << "ｱｲｳｴｵｶｷｸｹｺ";
    // The product code has room for 20 bytes, which is 10 full-width letters or 20 digits.
    QTest::newRow("product, 11 full-width") << product << QStringList{"ＡＢＣＤＥＦＧＨＩＪＫ"} << "ＡＢＣＤＥＦＧＨＩＪ";
    QTest::newRow("product, 20 digits") << product << QStringList{"123456789012345678901"} << "12345678901234567890";
}

void TestConditions::codeEditsLimitBytes()
{
    QFETCH(int, row);
    QFETCH(QStringList, commits);
    TConditionDialog d(nullptr, "F_test4_sql", "集計条件", "", {CondRow::Tenpo, CondRow::Syohin}, {});
    d.show();
    d.RowCheck(CondRow(row))->click();
    QLineEdit *e = d.CodeEdit(CondRow(row));
    for (const QString &c : commits) {
        // Each commit is an event of its own, so the limit has to count what the edit already
        // holds, not just the new text.
        QInputMethodEvent ime;
        ime.setCommitString(c);
        QCoreApplication::sendEvent(e, &ime);
    }
    QTEST(e->text(), "expected");
}

// Keys typed into an empty code edit whose picker opens by itself end on
// the store whose code was typed, also when the first of them arrived
// before the pause ended and already named another store ("1" of "10"):
// then no picker opens at all.
void TestConditions::typedAheadCodeEndsOnItsRow_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("expected");
    QTest::newRow("all in the picker") << "" << "10" << "10";
    QTest::newRow("first key before it opened") << "1" << "0" << "10";
    // "1" is a full code and also the start of "10"; with nothing more typed it must stay "1".
    QTest::newRow("all before it opened") << "1" << "" << "1";
}

void TestConditions::typedAheadCodeEndsOnItsRow()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    WindowConventions::install();   // Enter moves between fields, as in the program
    TPickerList::RegisterPickerKind(PickerKind::Tenpo, [] { return F_tenpo_list = new TF_tenpo_list(nullptr); });
    // The function runs once per data row on the same database, so the stores are added the first
    // time only.
    if (dm->value("SELECT COUNT(*) FROM T_TENPO WHERE TENPO_CD = '10'").toInt() == 0) {
        dm->tenpo("1");
        dm->tenpo("10");
        dm->lookup->Master_Refresh();
    }
    // Switches AUTO_LIST back off in its destructor, also when a failed check returns from the
    // function early.
    struct AutoList {
        AutoList() { DM_p->AUTO_LIST = true; }
        ~AutoList() { DM_p->AUTO_LIST = false; }
    } autoList;
    TConditionDialog d(nullptr, "F_test3_sql", "集計条件", "", {CondRow::Tenpo}, {});
    d.show();
    QVERIFY(QTest::qWaitForWindowActive(&d));
    // Has to exist before the click below, which leads to the picker. It types the rest of the
    // code into the picker and then presses Enter at most 3 times, stopping as soon as the picker
    // has closed.
    ModalDriver<TPickerList> driver([&](TPickerList *picker) {
        typeIntoFocus(after);
        for (int i = 0; i < 3 && picker->isVisible(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    d.RowCheck(CondRow::Tenpo)->click();   // the focus goes into the empty code edit
    QVERIFY(d.CodeEdit(CondRow::Tenpo)->hasFocus());
    typeIntoFocus(before);
    if (!before.isEmpty()) {
        // Typed before the pause ended: the code stays in the edit, no
        // picker opens, and the rest of the code goes there too.
        QTRY_COMPARE(TPickerList::PendingPauses(), 0);
        QVERIFY(!driver.finished());
        QVERIFY(!qobject_cast<TPickerList *>(QApplication::activeModalWidget()));
        typeIntoFocus(after);
    } else {
        // With nothing typed ahead the picker does open, and the driver must have finished with it
        // before the edit is compared.
        QTRY_VERIFY_WITH_TIMEOUT(driver.finished(), 60000);
    }
    QTEST(d.CodeEdit(CondRow::Tenpo)->text(), "expected");
}

// Creates the application object that the widgets need and runs the test slots in the order of
// their declaration.
QTEST_MAIN(TestConditions)
#include "tst_conditions.moc"
