/*
 * Drives the store editor, picker and list window against a test database and checks what they
 * show, ask and write. Each test builds its own MasterEnv, adds stores, opens a window and then
 * reads back the datasets, the table or the recorded prompts. Answers to questions are queued
 * before the action that asks. The windows share the buffers in DM_db_m and DM_db_list, so several
 * checks read those instead of the widgets. Where a call blocks in a dialog, a zero timer queued
 * beforehand does the user's part.
 */
#include <QtTest>

#include "MasterTestEnv.h"
#include "core/DbControls.h"
#include "core/MultiTitleDBGrid.h"
#include "core/WindowConventions.h"
#include "data/Dataset.h"
#include "masters/Ftenpo.h"
#include "masters/Ftenpo_list.h"
#include "masters/Ftenpo_sub.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

// Stores: the closed mark, the picker's closed-store rule and rights check,
// the captions in the company's word, the direct save and the delete rules.
class TestStores : public QObject {
    Q_OBJECT

    static QString revenueAt(MasterEnv &env, const QString &tenpoId)
    {
        // The id is drawn first because the same value goes into the row and back to the caller.
        const QString id = env.dm.c().nextId("STR_GET_URIAGE_ID");
        env.dm.c().exec("INSERT INTO T_URIAGE (URIAGE_ID, URIAGE_DATE, TENPO_ID, SU, TANKA, URIAGE) VALUES (?, ?, ?, 1, 1, 1)",
                        {id, QDateTime(QDate(2014, 11, 30), QTime(0, 0)), tenpoId});
        return id;
    }

private slots:
    void initTestCase()
    {
        // The factory also sets the global F_tenpo_list, through which codeEntry's timer reaches
        // the picker opened by the hook.
        TPickerList::RegisterPickerKind(PickerKind::Tenpo, [] { return F_tenpo_list = new TF_tenpo_list; });
    }

    // Enter moves through every field, the closed mark and both buttons,
    // and never presses a button or ticks the mark.
    void enterOrder()
    {
        MasterEnv env;
        WindowConventions::install();
        TF_tenpo_sub *ed = openEditor(F_tenpo_sub);
        ed->activateWindow();
        // QApplication::focusWidget() is null while no window of the program is active, so the key
        // clicks must wait for this.
        QVERIFY(QTest::qWaitForWindowActive(ed));
        ed->DBE_TENPO_CD->setFocus();
        // The walk starts on the code field and the code field stands last here, so the sixth
        // Enter must wrap round to the start.
        const QList<QWidget *> order{ed->DBE_TENPO_NAME, ed->DBE_BIKOU, ed->CB_ACTIVE_FLG,
                                     ed->BB_COMMIT, ed->BB_CANCEL, static_cast<QWidget *>(ed->DBE_TENPO_CD)};
        for (QWidget *next : order) {
            // The key goes to whatever has the focus, so each step depends on the one before and
            // the first wrong move ends the test.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // Enter has been pressed on the mark and on both buttons by now: an unticked mark, an open
        // window and no prompt show that it merely moved on.
        QVERIFY(!ed->CB_ACTIVE_FLG->isChecked());
        QVERIFY(ed->isVisible());
        QVERIFY(env.prompts.texts().isEmpty());
        delete ed;
    }

    // Without a prefix the closed stores are hidden; a prefix finds them.
    void closedStores_data()
    {
        // Stores 1 and 3 are open; 10, 2 and %9 are closed. Prefix "1" therefore finds 10 as well,
        // while the empty prefix leaves it out. "%" must find just %9, which it would not do as a
        // wildcard, and a quote must give an empty list.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no prefix") << "" << QStringList{"1", "3"};
        QTest::newRow("1") << "1" << QStringList{"1", "10"};
        QTest::newRow("closed code") << "2" << QStringList{"2"};
        QTest::newRow("percent is a character") << "%" << QStringList{"%9"};
        QTest::newRow("quote") << "'" << QStringList{};
    }
    void closedStores()
    {
        MasterEnv env;
        env.dm.tenpo("1");
        env.dm.tenpo("10", "終了");
        env.dm.tenpo("2", "終了");
        env.dm.tenpo("3");
        env.dm.tenpo("%9", "終了");
        TF_tenpo_list p;
        QFETCH(QString, prefix);
        p.LIST_OPEN(prefix);
        QTEST(columnValues(DM_db_list->CDS_TENPO_LIST, "TENPO_CD"), "expected");
        // Typing a prefix in the shown picker and clearing it again.
        p.show();
        // Setting the text is enough to filter the list again; no other call is made before the
        // check.
        p.E_ID->setText("1");
        QCOMPARE(columnValues(DM_db_list->CDS_TENPO_LIST, "TENPO_CD"), (QStringList{"1", "10"}));
        // Clearing returns to the rule for no prefix, so the closed store 10 disappears and 3
        // comes back.
        p.A_CLEARExecute();
        QCOMPARE(columnValues(DM_db_list->CDS_TENPO_LIST, "TENPO_CD"), (QStringList{"1", "3"}));
    }

    // A typed store code resolves through the store picker; a closed
    // store's own code is taken silently.
    void codeEntry_data()
    {
        // An exact code wins over longer ones: "1" resolves without the picker although 10 starts
        // with it too. "4" is no store's code, so the picker opens and its first row, 40, is
        // taken. "9" matches nothing; the picker still opens, and picking from the empty list
        // leaves the code empty.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pickerShown");
        QTest::addColumn<QString>("code");
        QTest::newRow("active") << "1" << false << "1";
        QTest::newRow("closed store's code") << "2" << false << "2";
        QTest::newRow("prefix of closed stores") << "4" << true << "40";
        QTest::newRow("nothing") << "9" << true << "";
    }
    void codeEntry()
    {
        QFETCH(QString, typed);
        MasterEnv env;
        env.dm.tenpo("1");
        env.dm.tenpo("10");
        env.dm.tenpo("2", "終了");
        env.dm.tenpo("40", "終了");
        env.dm.tenpo("41", "終了");
        // The lookup copy is brought up to date after the five stores are added and before a code
        // is typed.
        env.dm.lookup->Master_Refresh();
        TPickerList::InstallPickerHook(env.dm.m.get());
        bool shown = false;
        QStringList offered;
        // Queued before setText, because setText does not return while the picker is open; the
        // timer then fires inside the picker's event loop. When no picker opens, F_tenpo_list is
        // null and the timer leaves shown at false.
        QTimer::singleShot(0, [&] {
            if (!F_tenpo_list) return;
            shown = true;
            offered = columnValues(DM_db_list->CDS_TENPO_LIST, "TENPO_CD");
            F_tenpo_list->Pick();
        });
        Dataset &buf = env.dm.m->CDS_URIAGE;
        env.dm.m->openBuffer(buf);
        buf.append();
        // The typed code is put into the id field as text; the entry resolves it, and the store's
        // code is then read from TENPO_CD.
        buf.fieldByName("TENPO_ID").setText(typed);
        QTEST(shown, "pickerShown");
        QTEST(buf.fieldByName("TENPO_CD").asString(), "code");
        if (typed == "4") QCOMPARE(offered, (QStringList{"40", "41"}));
        // The global must be null again once the picker has closed.
        QVERIFY(!F_tenpo_list);
        // Lets a timer that has not fired yet run now, while the local variables it captured by
        // reference still exist.
        QCoreApplication::processEvents();
    }

    // Deleting from the picker needs the right; adding does not.
    void rightsCheck()
    {
        MasterEnv env;
        env.dm.tenpo("1");
        QAction rights;
        // A disabled action stands for a user without the right.
        rights.setEnabled(false);
        TF_tenpo_list p;
        p.RightsAction = &rights;
        p.LIST_OPEN("");
        p.A_DELETEExecute();
        // The refusal is the sole message: the delete question is not asked, and the store stays
        // in the table.
        QCOMPARE(env.prompts.texts(), QStringList{"実行する権限がありません。"});
        QCOMPARE(env.codes("SELECT TENPO_CD FROM T_TENPO"), QStringList{"1"});
        // A new store through the picker all the same.
        QTimer::singleShot(0, [] {
            Dataset &b = DM_db_m->CDS_TENPO;
            b.fieldByName("TENPO_CD").setAsString("2");
            b.fieldByName("TENPO_NAME").setAsString("二号店");
            F_tenpo_sub->A_COMMITExecute();
        });
        p.A_INSERTExecute();
        QCOMPARE(columnValues(DM_db_list->CDS_TENPO_LIST, "TENPO_CD"), (QStringList{"1", "2"}));
        QCOMPARE(env.dm.lookup->tenpoIdOfCode("2").isEmpty(), false);   // the lookup copy follows
        // The refusal recorded above would otherwise be part of the next comparison.
        env.prompts.clear();
        rights.setEnabled(true);
        // The delete works on the current row, so the cursor is put on store 2 first.
        DM_db_list->CDS_TENPO_LIST.locate("TENPO_CD", "2");
        env.prompts.answer(Prompter::AnswerYes);
        p.A_DELETEExecute();
        QCOMPARE(env.prompts.texts(), QStringList{"2 二号店 を削除してよろしいですか？"});
        QCOMPARE(columnValues(DM_db_list->CDS_TENPO_LIST, "TENPO_CD"), QStringList{"1"});
        // An empty id means the lookup copy has dropped the deleted store as well.
        QVERIFY(env.dm.lookup->tenpoIdOfCode("2").isEmpty());
    }

    // Revenue records and presets keep their store: one row or all rows.
    void deleteRefusals_data()
    {
        QTest::addColumn<QString>("where");   // "picker", "list", "list all"
        QTest::addColumn<QString>("child");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("deleted");
        const QString revenue = "売上が登録されているので削除できません。";
        const QString presets = "定型売上が登録されているので削除できません。";
        const QString askRow = "選択しているデータを削除してよろしいですか？";
        const QString askAll = "登録済みのすべてのデータを削除してよろしいですか？";
        // Revenue is found before the question, so the refusal comes alone. Presets are found
        // after the user has said yes, so the question comes first and the refusal second.
        QTest::newRow("picker, revenue") << "picker" << "revenue" << QStringList{revenue} << false;
        QTest::newRow("picker, preset") << "picker" << "preset" << QStringList{"1 店1 を削除してよろしいですか？", presets} << false;
        QTest::newRow("picker, free") << "picker" << "" << QStringList{"1 店1 を削除してよろしいですか？"} << true;
        QTest::newRow("list, revenue") << "list" << "revenue" << QStringList{revenue} << false;
        QTest::newRow("list, preset") << "list" << "preset" << QStringList{askRow, presets} << false;
        // Deleting all rows asks first even where revenue exists, unlike the delete of one row.
        QTest::newRow("list all, revenue") << "list all" << "revenue" << QStringList{askAll, revenue} << false;
        QTest::newRow("list all, free") << "list all" << "" << QStringList{askAll} << true;
    }
    void deleteRefusals()
    {
        QFETCH(QString, where);
        QFETCH(QString, child);
        MasterEnv env;
        const QString id = env.dm.tenpo("1");
        if (child == "revenue") revenueAt(env, id);
        if (child == "preset")
            env.dm.c().exec("INSERT INTO T_URIAGE_M (URIAGE_M_ID, URIAGE_M_NAME, TENPO_ID, SORT_ID) VALUES ('0000000001', 'P', ?, 1)", {id});
        // Queued for each case, also for those that are refused before a question is asked.
        env.prompts.answer(Prompter::AnswerYes);
        if (where == "picker") {
            TF_tenpo_list p;
            p.LIST_OPEN("");
            p.A_DELETEExecute();
        } else {
            F_tenpo = new TF_tenpo(nullptr);
            F_tenpo->Show();
            F_tenpo->Activated();
            // True deletes the selected row, false all rows.
            F_tenpo->DeleteScope(where == "list");
            delete F_tenpo;
        }
        QTEST(env.prompts.texts(), "texts");
        QFETCH(bool, deleted);
        // There is a single store, so an empty result means that it was deleted.
        QCOMPARE(env.codes("SELECT TENPO_CD FROM T_TENPO").isEmpty(), deleted);
    }

    // The list shows the stores in the order they were registered (not by
    // code), also where the engine put a store registered after a delete
    // into the deleted one's place.
    void listInRegistrationOrder()
    {
        MasterEnv env;
        QStringList ids;
        // Codes run downwards while ids are collected in registration order, so a list sorted by
        // code would come out reversed and fail.
        for (const char *cd : {"6", "5", "4", "3", "2", "1"}) ids << env.dm.tenpo(cd);
        // takeAt(2) gives the id of the third store, code 4, to the DELETE and removes it from the
        // expected list in the same step. With 7 added below, the expected codes are 6, 5, 3, 2,
        // 1, 7.
        env.dm.c().exec("DELETE FROM T_TENPO WHERE TENPO_ID = ?", {ids.takeAt(2)});
        QCOMPARE(env.dm.value("SELECT COUNT(*) FROM T_TENPO").toInt(), 5);   // the engine frees the deleted row's place
        ids << env.dm.tenpo("7");
        F_tenpo = new TF_tenpo(nullptr);
        F_tenpo->Show();
        F_tenpo->Activated();
        QCOMPARE(columnValues(DM_db_m->CDS_Q_TENPO, "TENPO_ID"), ids);
        // Code 0 would come first by code but must come last here; this time the list is already
        // open and is read again.
        ids << env.dm.tenpo("0");
        QVERIFY(F_tenpo->ReadListAgain());
        QCOMPARE(columnValues(DM_db_m->CDS_Q_TENPO, "TENPO_ID"), ids);
        delete F_tenpo;
    }

    // The closed mark: saved as "終了" or NULL, shown when the store opens.
    void closedMark()
    {
        MasterEnv env;
        TF_tenpo_sub *ed = openEditor(F_tenpo_sub);
        QVERIFY(!ed->CB_ACTIVE_FLG->isChecked());
        QCOMPARE(ed->CB_ACTIVE_FLG->text(), QString("終了(&E)"));
        typeText(ed->DBE_TENPO_CD, "店舗1234");
        typeText(ed->DBE_TENPO_NAME, "本店");
        ed->CB_ACTIVE_FLG->setChecked(true);
        ed->A_COMMITExecute();
        QVERIFY(ed->COMMIT_FLG);
        // The id is taken from the buffer before the editor is deleted; the checks below and the
        // second opening need it.
        const QString id = ed->BufferId();
        delete ed;
        QCOMPARE(env.dm.value("SELECT ACTIVE_FLG FROM T_TENPO WHERE TENPO_ID = ?", {id}).toString(), QString("終了"));
        QCOMPARE(env.dm.value("SELECT TENPO_CD FROM T_TENPO WHERE TENPO_ID = ?", {id}).toString(), QString("店舗1234"));

        ed = openEditor(F_tenpo_sub, id, "店舗1234");
        QVERIFY(ed->CB_ACTIVE_FLG->isChecked());
        // Ticking the mark alone is an edit: the cancel asks.
        QTest::mouseClick(ed->CB_ACTIVE_FLG, Qt::LeftButton);
        // The store opened with the mark set, so the click has removed it.
        QVERIFY(!ed->CB_ACTIVE_FLG->isChecked());
        // Answering no keeps the editor and its change, so the commit that follows can save the
        // removed mark.
        env.prompts.answer(Prompter::AnswerNo);
        ed->A_CANCELExecute();
        QCOMPARE(env.prompts.texts(), QStringList{"中止してよろしいですか？\n\n※現在編集中の内容は破棄されます。"});
        ed->A_COMMITExecute();
        QVERIFY(ed->COMMIT_FLG);
        delete ed;
        // The open state is stored as NULL, not as an empty string.
        QVERIFY(env.dm.value("SELECT ACTIVE_FLG FROM T_TENPO WHERE TENPO_ID = ?", {id}).isNull());
    }

    // A store changed by another user since it was opened is not overwritten.
    void conflict()
    {
        MasterEnv env;
        const QString id = env.dm.tenpo("1");
        TF_tenpo_sub *ed = openEditor(F_tenpo_sub, id, "1");
        // A second connection plays the other user. Its update comes after the editor has read the
        // store and before the editor saves.
        auto other = env.dm.db.openAnother("OTHER");
        other->exec("UPDATE T_TENPO SET TENPO_NAME = 'よそ' WHERE TENPO_ID = ?", {id});
        typeText(ed->DBE_TENPO_NAME, "こちら");
        ed->A_COMMITExecute();
        QCOMPARE(env.prompts.texts(), QStringList{TRecordEditor::ConflictText()});
        // After the conflict the editor stays open with COMMIT_FLG false, and the table keeps the
        // other user's name.
        QVERIFY(ed->isVisible());
        QVERIFY(!ed->COMMIT_FLG);
        QCOMPARE(env.dm.value("SELECT TENPO_NAME FROM T_TENPO WHERE TENPO_ID = ?", {id}).toString(), QString("よそ"));
        delete ed;
    }

    // Every caption that names stores uses the company's word.
    void storeWord()
    {
        MasterEnv env;
        env.dm.c().exec("UPDATE T_KAISYA SET TENPO_NAME = '支店'");
        // The company's word is changed and read again before the windows are created, so their
        // captions are built with it.
        env.dm.lookup->RefreshKaisya();
        env.dm.tenpo("1");
        env.dm.tenpo("2", "終了");

        TF_tenpo_sub *ed = openEditor(F_tenpo_sub);
        QCOMPARE(ed->windowTitle(), QString("支店の登録"));
        QCOMPARE(ed->DBE_TENPO_NAME->toolTip(), QString("支店名を入力します。"));
        auto *panel = ed->findChild<TitlePanel *>("JvGradientHeaderPanel2");
        QVERIFY(panel);
        QCOMPARE(panel->caption(), QString("支店"));
        // The name is left empty on purpose: the message asking for it must use the company's word
        // too.
        typeText(ed->DBE_TENPO_CD, "3");
        ed->A_COMMITExecute();
        QCOMPARE(env.prompts.texts(), QStringList{"支店名を入力して下さい。"});
        delete ed;

        TF_tenpo_list p;
        p.LIST_OPEN("");
        p.show();
        QCOMPARE(p.windowTitle(), QString("支店リスト"));
        QCOMPARE(p.A_INSERT->toolTip(), QString("支店を新規登録します。"));
        QCOMPARE(p.A_LOAD->toolTip(), QString("選択している支店を編集します。"));
        QCOMPARE(p.A_DELETE->toolTip(), QString("選択している支店を削除します。"));
        // The column is found by its field name, so the check does not depend on the column order.
        QCOMPARE(p.DBGrid1->columnTitle(p.DBGrid1->gridColumnByFieldName("TENPO_NAME")), QString("支店"));

        F_tenpo = new TF_tenpo(nullptr);
        F_tenpo->Show();
        F_tenpo->Activated();
        QCOMPARE(F_tenpo->windowTitle(), QString("支店"));
        QCOMPARE(F_tenpo->N1->title(), QString("支店(&A)"));
        QCOMPARE(F_tenpo->P_TENPO_NAME->caption(), QString("【支店】"));
        QCOMPARE(F_tenpo->A_DELETE->toolTip(), QString("選択している支店を削除します。"));
        TMultiTitleDBGrid *g = F_tenpo->DBGrid1;
        QCOMPARE(g->columnTitle(g->gridColumnByFieldName("TENPO_NAME")), QString("支店"));
        // The list shows closed stores with their mark.
        Dataset &ds = DM_db_m->CDS_Q_TENPO;
        QCOMPARE(ds.recordCount(), 2);
        QVERIFY(ds.locate("TENPO_CD", "2"));
        QCOMPARE(ds.fieldByName("ACTIVE_FLG").asString(), QString("終了"));
        // The first column keeps the fixed word for closed stores, whatever the company calls a
        // store.
        QCOMPARE(g->columnTitle(0), QString("終了"));
        delete F_tenpo;
    }
};

// The tests create widgets, so this main function sets up a full QApplication.
QTEST_MAIN(TestStores)
#include "tst_stores.moc"
