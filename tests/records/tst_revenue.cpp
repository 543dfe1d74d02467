// The revenue record editor and the preset revenue records.
#include <QtTest>

#include "../masters/MasterTestEnv.h"
#include "ModalDriver.h"
#include "core/DbControls.h"
#include "core/WindowConventions.h"
#include "core/MultiTitleDBGrid.h"
#include "masters/Fsyohin_list.h"
#include "masters/Ftenpo_list.h"
#include "records/Furiage_m_list.h"
#include "records/Furiage_sub.h"

#include <QCheckBox>
#include <QTimer>

namespace {
// Every test that uses this environment starts with two stores, one class, one group and two
// products in that group. Only P is given a price, 120, so a test that saves Q has to type one.
// The string members hold record ids for use in queries, while the tests type the codes "A", "B",
// "P" and "Q" into the editor.
struct RevenueEnv : MasterEnv {
    QString storeA, storeB, prodP, prodQ, klass, group;
    RevenueEnv()
    {
        // With the automatic pickers on, entering an empty store or product field would open a
        // modal list, and these tests have nothing waiting to answer it.
        DM_p->AUTO_LIST = false;
        storeA = dm.tenpo("A");
        storeB = dm.tenpo("B");
        klass = dm.klass("1");
        group = dm.group("11", klass);
        prodP = dm.syohin("P", klass, group, 120);
        prodQ = dm.syohin("Q", klass, group);
        // Comes after all the inserts, so that the refreshed master data includes the rows just
        // created.
        dm.lookup->Master_Refresh();
    }
    // Sets the company's rounding rule in the database and then reloads the company data, because
    // the update alone goes past the lookup object. Call it before opening the editor whose
    // amounts depend on it.
    void rule(const QString &r)
    {
        dm.c().exec("UPDATE T_KAISYA SET HASU_SYORI = ?", {r});
        dm.lookup->RefreshKaisya();
    }
    int revenueCount() { return dm.value("SELECT COUNT(*) FROM T_URIAGE").toInt(); }
};

// Return completes the field's input, so the caller can read the record buffer straight
// afterwards. Where a test needs text that is typed but not yet completed, it calls typeText()
// alone.
void enter(QLineEdit *e, const QString &text)
{
    typeText(e, text);
    QTest::keyClick(e, Qt::Key_Return);
}

// Reads the amount from the record buffer and not from the screen. A test that also cares about
// the display compares DBE_URIAGE separately.
QString amount(TF_uriage_sub *ed) { return ed->Buffer()->fieldByName("URIAGE").asString(); }
} // namespace

// QtTest runs each private slot as a test and calls a slot ending in _data first to supply the
// rows for its namesake. Each test builds its own environment, so no test relies on records left
// by another.
class TestRevenue : public QObject {
    Q_OBJECT
private slots:
    void amountWhileTyping_data();
    void amountWhileTyping();
    void newRecordDefaultsAndCopy();
    void continuousEntry();
    void failedSaveKeepsRecord();
    void badInput_data();
    void badInput();
    void presetFills();
    void presetFilterAndMoves();
    void typedCodeEndsOnItsRow_data();
    void typedCodeEndsOnItsRow();
};

// Most rows use 1.5 × 33 = 49.5, which lies exactly between two whole amounts, with both signs.
// Rounding goes away from zero (50 and -50), truncating goes toward zero (49 and -49), and
// rounding up goes toward the larger number (50 but -49).
void TestRevenue::amountWhileTyping_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("su");
    QTest::addColumn<QString>("tanka");
    QTest::addColumn<QString>("expected");
    QTest::newRow("round, positive") << "四捨五入" << "1.5" << "33" << "50";
    QTest::newRow("round, negative") << "四捨五入" << "-1.5" << "33" << "-50";
    // 3 × 0.15 = 0.45 stays under one half and becomes 0.
    QTest::newRow("round, below half") << "四捨五入" << "3" << "0.15" << "0";
    QTest::newRow("truncate, positive") << "切捨て" << "1.5" << "33" << "49";
    QTest::newRow("truncate, negative") << "切捨て" << "-1.5" << "33" << "-49";
    QTest::newRow("up, positive") << "切上げ" << "1.5" << "33" << "50";
    QTest::newRow("up, negative") << "切上げ" << "-1.5" << "33" << "-49";
    // 2 × 33 = 66 has no fraction, so rounding up must not add one.
    QTest::newRow("up, exact") << "切上げ" << "2" << "33" << "66";
}

// The product goes in first because choosing it fills in the price. The typed price then replaces
// the 120, and the amount has to follow without any save.
void TestRevenue::amountWhileTyping()
{
    QFETCH(QString, rule);
    QFETCH(QString, su);
    QFETCH(QString, tanka);
    RevenueEnv env;
    env.rule(rule);
    TF_uriage_sub *ed = openEditor(F_uriage_sub);
    enter(ed->DBE_SYOHIN_CD, "P");
    QCOMPARE(amount(ed), QString("120"));   // quantity 1 × the product's price
    enter(ed->DBE_SU, su);
    enter(ed->DBE_TANKA, tanka);
    QTEST(amount(ed), "expected");
    // The field on screen must show the same rounded amount as the buffer.
    QTEST(ed->DBE_URIAGE->text(), "expected");
    delete ed;
}

// The flags, defaults and copy source are all set between construction and show(), and the record
// is examined only after show().
void TestRevenue::newRecordDefaultsAndCopy()
{
    RevenueEnv env;
    TF_uriage_sub *ed = new TF_uriage_sub;
    F_uriage_sub = ed;
    ed->NEW_FLG = true;
    ed->DEF_URIAGE_DATE = "2024/03/05";
    ed->DEF_TENPO_ID = env.storeB;
    ed->DEF_SYOHIN_ID = env.prodP;
    ed->show();
    Dataset *b = ed->Buffer();
    QCOMPARE(b->fieldByName("URIAGE_DATE").asDate(), QDate(2024, 3, 5));
    // 5 March 2024 is a Tuesday, so the weekday is derived from the default date.
    QCOMPARE(b->fieldByName("YOBI").asString(), QString("火"));
    QCOMPARE(ed->DBE_TENPO_ID->text(), QString("B"));
    QCOMPARE(ed->DBE_SYOHIN_CD->text(), QString("P"));
    // Only the product id was passed in; the class comes from the product's own record.
    QCOMPARE(b->fieldByName("CLASS_ID").asString(), env.klass);
    QCOMPARE(amount(ed), QString("120"));
    delete ed;

    // A copy keeps the copied unit price, not the product's.
    ed = F_uriage_sub = new TF_uriage_sub;
    ed->NEW_FLG = true;
    ed->COPY_FLG = true;
    // The source carries no amount, so it has to be calculated: 2 × 99 = 198. Had the product's
    // price of 120 been used instead, the result would be 240.
    ed->COPY_SOURCE = {{"URIAGE_DATE", QDateTime(QDate(2024, 3, 6), QTime(0, 0))}, {"TENPO_ID", env.storeA},
                       {"SYOHIN_ID", env.prodP}, {"SU", 2}, {"TANKA", 99}, {"BIKOU", "copied"}};
    ed->show();
    QCOMPARE(ed->Buffer()->fieldByName("TANKA").asString(), QString("99"));
    QCOMPARE(amount(ed), QString("198"));
    QCOMPARE(ed->DBE_BIKOU->text(), QString("copied"));
    ed->A_COMMITExecute();
    QVERIFY(ed->COMMIT_FLG);
    QVERIFY(!ed->isVisible());
    // The query needs no WHERE because the copy is the only record saved here; the first editor
    // was deleted without a commit.
    QCOMPARE(env.dm.value("SELECT URIAGE FROM T_URIAGE").toInt(), 198);
    delete ed;
}

// With the continuous box ticked, a commit stores the record and then starts a new one in the same
// window, so one editor saves several records before it is cancelled.
void TestRevenue::continuousEntry()
{
    RevenueEnv env;
    TF_uriage_sub *ed = openEditor(F_uriage_sub);
    ed->CB_RENZOKU->setChecked(true);
    // Kept to show later that the editor has moved on to a different record and is not still
    // showing the saved one.
    const QString first = ed->BufferId();
    enter(ed->DBE_TENPO_ID, "A");
    enter(ed->DBE_SYOHIN_CD, "P");
    ed->A_COMMITExecute();
    QVERIFY(ed->COMMIT_FLG);
    QVERIFY(ed->isVisible());
    QVERIFY(ed->EDIT_FLG);
    QCOMPARE(env.revenueCount(), 1);
    // The next record is new and empty but for the defaults.
    QVERIFY(ed->BufferId() != first);
    QVERIFY(ed->DBE_SYOHIN_CD->text().isEmpty());
    enter(ed->DBE_TENPO_ID, "B");
    enter(ed->DBE_SYOHIN_CD, "Q");
    // Q was created without a price, so the unit price is typed here.
    enter(ed->DBE_TANKA, "10");
    ed->A_COMMITExecute();
    QCOMPARE(env.revenueCount(), 2);
    // A cancel of the third record leaves the two saved ones.
    ed->A_CANCELExecute();
    QVERIFY(!ed->isVisible());
    // The flag tells how the last record ended. It was true after the first save and is false
    // after the cancel, although two records are stored.
    QVERIFY(!ed->COMMIT_FLG);
    QCOMPARE(env.revenueCount(), 2);
    delete ed;
}

// A second database connection plays the other workstation. Each part lets the editor load or
// create a record, changes the database behind it and then tries to save. What was typed must
// survive the refusal.
void TestRevenue::failedSaveKeepsRecord()
{
    RevenueEnv env;
    const QString id = env.dm.uriage(env.prodP, env.klass, env.group);
    auto other = env.dm.db.openAnother("other");

    // Continuous entry: the conflict keeps the edited record in the editor.
    TF_uriage_sub *ed = openEditor(F_uriage_sub, id);
    ed->CB_RENZOKU->setChecked(true);
    enter(ed->DBE_TENPO_ID, "A");
    enter(ed->DBE_BIKOU, "typed");
    // Runs after the editor has loaded the record, so the stored row no longer matches what was
    // read when the commit comes.
    other->exec("UPDATE T_URIAGE SET SU = 5 WHERE URIAGE_ID = ?", {id});
    ed->A_COMMITExecute();
    QCOMPARE(env.prompts.texts().last(), TRecordEditor::ConflictText());
    QVERIFY(!ed->COMMIT_FLG);
    QVERIFY(ed->isVisible());
    QCOMPARE(ed->BufferId(), id);
    QCOMPARE(ed->DBE_BIKOU->text(), QString("typed"));
    QCOMPARE(ed->DBE_TENPO_ID->text(), QString("A"));

    // Closing with "save" fails the same way and the editor stays open.
    env.prompts.clear();
    // The answer is queued before close(), because the question is asked while close() is still
    // running.
    env.prompts.answer(Prompter::AnswerYes);
    QVERIFY(!ed->close());
    QCOMPARE(env.prompts.texts(), (QStringList{"内容を保存しますか？", TRecordEditor::ConflictText()}));
    QVERIFY(ed->isVisible());
    QCOMPARE(ed->DBE_BIKOU->text(), QString("typed"));
    // Neither failed save may have written anything, so the stored remark is still empty.
    QCOMPARE(env.dm.value("SELECT BIKOU FROM T_URIAGE WHERE URIAGE_ID = ?", {id}).toString(), QString());
    // Deleting a widget sends no close event, so the question about saving is not asked again.
    delete ed;

    // A new record whose identifier another workstation took meanwhile.
    ed = openEditor(F_uriage_sub);
    ed->CB_RENZOKU->setChecked(true);
    // A new record has its identifier as soon as the editor opens, not only at the save. That
    // leaves time for the other connection to insert a row with the same one.
    const QString newId = ed->BufferId();
    enter(ed->DBE_TENPO_ID, "B");
    enter(ed->DBE_SYOHIN_CD, "Q");
    enter(ed->DBE_BIKOU, "mine");
    other->exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, SU) VALUES (?, CURRENT_DATE, 1)", {newId});
    ed->A_COMMITExecute();
    QVERIFY(ed->isVisible());
    QCOMPARE(ed->BufferId(), newId);
    QCOMPARE(ed->DBE_BIKOU->text(), QString("mine"));
    // The other workstation's row has no remark, so a count of zero shows that the failed save did
    // not overwrite it.
    QCOMPARE(env.dm.value("SELECT COUNT(*) FROM T_URIAGE WHERE BIKOU = 'mine'").toInt(), 0);
    delete ed;

    // The store was deleted on another workstation while the record was typed:
    // the save locks the store's row, finds it gone and keeps the record.
    ed = openEditor(F_uriage_sub);
    enter(ed->DBE_TENPO_ID, "A");
    enter(ed->DBE_SYOHIN_CD, "P");
    other->exec("DELETE FROM T_TENPO WHERE TENPO_ID = ?", {env.storeA});
    // Cleared so that the comparison below proves the conflict message was the one and only
    // prompt.
    env.prompts.clear();
    ed->A_COMMITExecute();
    QCOMPARE(env.prompts.texts(), QStringList{TRecordEditor::ConflictText()});
    QVERIFY(ed->isVisible());
    QCOMPARE(env.dm.value("SELECT COUNT(*) FROM T_URIAGE WHERE TENPO_ID = ?", {env.storeA}).toInt(), 0);
    delete ed;
}

// The field column holds the widget's object name, which the test uses to find the input. Each
// message is the first one expected when the commit is tried.
void TestRevenue::badInput_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("impossible date") << "DBE_URIAGE_DATE" << "2014/02/30" << "'2014/02/30' は正しい日付ではありません。";
    QTest::newRow("quantity not a number") << "DBE_SU" << "abc" << "'abc' は有効な浮動小数点数ではありません。";
    QTest::newRow("price not a number") << "DBE_TANKA" << "1,2x" << "'1,2x' は有効な浮動小数点数ではありません。";
    QTest::newRow("remark outside the code page") << "DBE_BIKOU" << "한국" << "備考に登録できない文字が含まれています。";
    // A code that matches no product leaves the record without one, so the message asks for a
    // product and does not mention the code.
    QTest::newRow("unknown product code") << "DBE_SYOHIN_CD" << "ZZ" << "商品を入力して下さい。";
}

// Store and product are filled with valid codes first, so that the field under test is the one
// thing wrong. The product is left out when it is itself under test.
void TestRevenue::badInput()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    RevenueEnv env;
    TF_uriage_sub *ed = openEditor(F_uriage_sub);
    enter(ed->DBE_TENPO_ID, "A");
    if (field != "DBE_SYOHIN_CD") enter(ed->DBE_SYOHIN_CD, "P");
    auto *e = ed->findChild<QLineEdit *>(field);
    QVERIFY(e);
    // No Return is pressed here, so the commit itself has to take up and check the pending text.
    typeText(e, text);
    env.prompts.clear();
    ed->A_COMMITExecute();
    QVERIFY(!env.prompts.texts().isEmpty());
    QTEST(env.prompts.texts().first(), "message");
    QVERIFY(ed->isVisible());
    QVERIFY(!ed->COMMIT_FLG);
    QCOMPARE(env.revenueCount(), 0);
    // The unknown product code is left out of this check; the other fields must still show the
    // rejected text so the user can correct it.
    if (field != "DBE_SYOHIN_CD") QCOMPARE(e->text(), text);   // what was typed stays
    delete ed;
}

// A preset is applied twice to the same unsaved record: first a complete one without a price, then
// one whose product no longer exists. The second must also clear what the first had filled in.
void TestRevenue::presetFills()
{
    RevenueEnv env;
    const QVariant none{QMetaType(QMetaType::QString)};
    env.dm.c().exec("INSERT INTO T_URIAGE_M (URIAGE_M_ID, URIAGE_M_NAME, TENPO_ID, SYOHIN_ID, CLASS_ID, GROUP_ID, SU, TANKA, "
                    "BIKOU, SORT_ID) VALUES ('0000000001', 'いつもの', ?, ?, ?, ?, 3, NULL, 'preset', 1)",
                    {env.storeB, env.prodP, env.klass, env.group});
    // A preset whose product has been deleted since.
    env.dm.c().exec("INSERT INTO T_URIAGE_M (URIAGE_M_ID, URIAGE_M_NAME, TENPO_ID, SYOHIN_ID, SU, SORT_ID) "
                    "VALUES ('0000000002', 'old', ?, '0000000999', 2, 2)",
                    {env.storeA});
    TF_uriage_sub *ed = F_uriage_sub = new TF_uriage_sub;
    ed->NEW_FLG = true;
    ed->DEF_URIAGE_DATE = "2024/03/05";
    ed->show();
    // A_URIAGE_MExecute() returns only after the preset list has closed, so the pick is queued
    // beforehand and runs while the list is open. The lambda reads the global pointer at that
    // moment, when the list exists.
    QTimer::singleShot(0, [] { F_uriage_m_list->Pick(); });
    ed->A_URIAGE_MExecute();
    Dataset *b = ed->Buffer();
    // The preset holds no date, so the default date given to the editor stays.
    QCOMPARE(b->fieldByName("URIAGE_DATE").asDate(), QDate(2024, 3, 5));
    QCOMPARE(ed->DBE_TENPO_ID->text(), QString("B"));
    QCOMPARE(ed->DBE_SYOHIN_CD->text(), QString("P"));
    QCOMPARE(b->fieldByName("SU").asString(), QString("3"));
    QVERIFY(b->fieldByName("TANKA").isNull());   // no price in the preset: none
    QCOMPARE(ed->DBE_BIKOU->text(), QString("preset"));
    QVERIFY(!F_uriage_m_list);

    QTimer::singleShot(0, [] {
        // Moves to the second preset, which has the higher SORT_ID; without this the first would
        // be picked again.
        F_uriage_m_list->ListDataset()->last();
        F_uriage_m_list->Pick();
    });
    ed->A_URIAGE_MExecute();
    QCOMPARE(ed->DBE_TENPO_ID->text(), QString("A"));
    // No product has the id 0000000999, so the field becomes null and does not keep P from the
    // first preset.
    QVERIFY(b->fieldByName("SYOHIN_ID").isNull());
    QVERIFY(ed->DBE_SYOHIN_CD->text().isEmpty());
    ed->A_COMMITExecute();
    QCOMPARE(env.prompts.texts().last(), QString("商品を入力して下さい。"));
    delete ed;
}

void TestRevenue::presetFilterAndMoves()
{
    RevenueEnv env;
    const QStringList names{"Lunch set", "LUNCH box", "Dinner", "Extra"};
    // The ids are padded to ten digits, for example 0000000001, and SORT_ID runs from 1 to 4 in
    // the order of the names.
    for (int i = 0; i < names.size(); ++i)
        env.dm.c().exec("INSERT INTO T_URIAGE_M (URIAGE_M_ID, URIAGE_M_NAME, SORT_ID) VALUES (?, ?, ?)",
                        {QString("%1").arg(i + 1, 10, 10, QChar('0')), names[i], i + 1});
    TF_uriage_m_list list;
    list.show();
    Dataset *ds = list.ListDataset();
    auto order = [&] { return columnValues(*ds, "URIAGE_M_NAME"); };
    QCOMPARE(order(), names);
    // Lower-case keys appear as capitals in the filter field, yet they match "Lunch set" as well
    // as "LUNCH box", so the filter ignores case.
    typeKeys(list.E_ID, "lunch");
    QCOMPARE(list.E_ID->text(), QString("LUNCH"));
    QCOMPARE(order(), (QStringList{"Lunch set", "LUNCH box"}));
    list.A_CLEARExecute();
    QCOMPARE(order(), names);

    // Moving "Extra" up twice: the list shows each move at once, the moved
    // row stays current, so the second press moves it further.
    list.DBGrid1->setFocus();
    ds->last();
    list.A_UPExecute();
    QCOMPARE(order(), (QStringList{"Lunch set", "LUNCH box", "Extra", "Dinner"}));
    QCOMPARE(ds->fieldByName("URIAGE_M_NAME").asString(), QString("Extra"));
    list.A_UPExecute();
    QCOMPARE(order(), (QStringList{"Lunch set", "Extra", "LUNCH box", "Dinner"}));
    list.A_DOWNExecute();
    QCOMPARE(order(), (QStringList{"Lunch set", "LUNCH box", "Extra", "Dinner"}));
    // The first row does not move up; the order is the database's.
    ds->first();
    list.A_UPExecute();
    // Read from the table and not from the list, to prove that the moves were stored in SORT_ID.
    QCOMPARE(env.codes("SELECT URIAGE_M_NAME FROM T_URIAGE_M ORDER BY SORT_ID"),
             (QStringList{"Lunch set", "LUNCH box", "Extra", "Dinner"}));
    // While the filter has the focus the move keys do nothing.
    ds->last();
    list.E_ID->setFocus();
    // A widget reports focus only in an active window, so the check is skipped where the platform
    // does not activate this one. If the move did run, "Dinner" would no longer be last.
    if (list.E_ID->hasFocus()) {
        list.A_UPExecute();
        QCOMPARE(order().last(), QString("Dinner"));
    }
}

// Keys typed into the store or product field, before its picker opened and
// while it is open, end on the record whose code was typed (or on none):
// the picker's list never jumps to another code by its own keyboard search.
void TestRevenue::typedCodeEndsOnItsRow_data()
{
    QTest::addColumn<QString>("field");      // "store" or "product"
    QTest::addColumn<bool>("automatic");     // opened by entering the empty field; else by F4
    QTest::addColumn<QString>("stored");     // the field's code before ("" = empty)
    QTest::addColumn<QString>("before");     // typed into the field before the picker opened
    QTest::addColumn<QString>("after");      // typed while the picker is open
    QTest::addColumn<QString>("expected");   // the record's code afterwards ("" = none)
    QTest::newRow("store, automatic, 0002") << "store" << true << "" << "" << "0002" << "0002";
    QTest::newRow("store, automatic, 0003") << "store" << true << "" << "" << "0003" << "0003";
    // "00" and "02" are typed on either side of the pause and must join into 0002.
    QTest::newRow("store, automatic, half before") << "store" << true << "" << "00" << "02" << "0002";
    QTest::newRow("store, automatic, all before") << "store" << true << "" << "0003" << "" << "0003";
    // No store has the code 0009, so the record must end with no store, not with a neighbouring
    // one.
    QTest::newRow("store, automatic, no such code") << "store" << true << "" << "" << "0009" << "";
    QTest::newRow("store, F4 on a stored code") << "store" << false << "0004" << "" << "0002" << "0002";
    QTest::newRow("store, F4 after typing") << "store" << false << "" << "00" << "03" << "0003";
    // 0301003 differs from 0301004 in its last digit alone, so the whole code has to count.
    QTest::newRow("product, automatic") << "product" << true << "" << "" << "0301003" << "0301003";
    QTest::newRow("product, automatic, half before") << "product" << true << "" << "030" << "1003" << "0301003";
    QTest::newRow("product, F4 on a stored code") << "product" << false << "0101003" << "" << "0301003" << "0301003";
    QTest::newRow("product, F4 after typing") << "product" << false << "" << "02" << "01003" << "0201003";
}

// There are three ways through: the picker opens by itself after a pause, typing during that pause
// keeps it from opening, or F4 opens it. All end by comparing the id in the record with the id of
// the expected code.
void TestRevenue::typedCodeEndsOnItsRow()
{
    QFETCH(QString, field);
    QFETCH(bool, automatic);
    QFETCH(QString, stored);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, expected);
    MasterEnv env;
    WindowConventions::install();   // Enter moves between fields, as in the program
    DM_p->AUTO_LIST = automatic;
    // Each factory also sets the global pointer for its picker when it creates the window.
    TPickerList::RegisterPickerKind(PickerKind::Tenpo, [] { return F_tenpo_list = new TF_tenpo_list(nullptr); });
    TPickerList::RegisterPickerKind(PickerKind::Syohin, [] { return F_syohin_list = new TF_syohin_list(nullptr); });
    QHash<QString, QString> stores, products;
    for (const char *cd : {"0001", "0002", "0003", "0004"}) stores.insert(cd, env.dm.tenpo(cd));
    const QString k = env.dm.klass("1"), g = env.dm.group("11", k);
    for (const char *cd : {"0101003", "0201003", "0301003", "0301004"}) products.insert(cd, env.dm.syohin(cd, k, g));
    env.dm.lookup->Master_Refresh();

    const bool store = field == "store";
    const QHash<QString, QString> &ids = store ? stores : products;
    TF_uriage_sub *ed = F_uriage_sub = new TF_uriage_sub;
    ed->NEW_FLG = true;
    // The product cases start from the store field. With automatic pickers on, an empty store
    // field would open its own list on being entered, so it is filled beforehand.
    if (!store) ed->DEF_TENPO_ID = stores.value("0001");
    if (!stored.isEmpty()) (store ? ed->DEF_TENPO_ID : ed->DEF_SYOHIN_ID) = ids.value(stored);
    ed->show();
    // Keyboard focus needs an active window, and the editor must have settled on its first field
    // before the test moves the focus itself.
    QVERIFY(QTest::qWaitForWindowActive(ed));
    QTRY_VERIFY(ed->DBE_URIAGE_DATE->hasFocus());
    DbButtonEdit *edit = store ? ed->DBE_TENPO_ID : ed->DBE_SYOHIN_CD;
    // The field just before the one under test, from which Tab enters it. The cast gives both
    // branches of the conditional a common type.
    QLineEdit *previous = store ? static_cast<QLineEdit *>(ed->DBE_URIAGE_DATE) : ed->DBE_TENPO_ID;

    // Set up before any key is pressed, because the picker is modal and has to be operated while
    // it is open.
    ModalDriver<TPickerList> driver([&](TPickerList *picker) {
        typeIntoFocus(after);
        // Enter moves from the code filter to the list, and picks there.
        for (int i = 0; i < 3 && picker->isVisible(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    });
    previous->setFocus();
    if (automatic) {
        QTest::keyClick(previous, Qt::Key_Tab);
        QVERIFY(edit->hasFocus());
        typeIntoFocus(before);
        if (!before.isEmpty()) {
            // Typed before the pause ended: the code stays in the field and
            // no picker opens; the rest goes there too and Enter takes it.
            QTRY_COMPARE(TPickerList::PendingPauses(), 0);
            QVERIFY(!driver.finished());
            QVERIFY(!qobject_cast<TPickerList *>(QApplication::activeModalWidget()));
            typeIntoFocus(after);
            QTest::keyClick(edit, Qt::Key_Return);
            QVERIFY(!driver.finished());
            QCOMPARE(ed->Buffer()->fieldByName(store ? "TENPO_ID" : "SYOHIN_ID").asString(), ids.value(expected));
            delete ed;
            return;
        }
    } else {
        // AUTO_LIST is off in this branch, so entering the field opens nothing and F4 is what
        // brings up the picker.
        QTest::keyClick(previous, Qt::Key_Tab);
        typeIntoFocus(before);
        QTest::keyClick(edit, Qt::Key_F4);
    }
    QTRY_VERIFY_WITH_TIMEOUT(driver.finished(), 60000);
    // For an expected code that is empty, the lookup in the hash gives an empty string, which
    // matches a field with no record chosen.
    QCOMPARE(ed->Buffer()->fieldByName(store ? "TENPO_ID" : "SYOHIN_ID").asString(), ids.value(expected));
    delete ed;
}

// Supplies main() with an application object. The .moc file is included because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(TestRevenue)
#include "tst_revenue.moc"
