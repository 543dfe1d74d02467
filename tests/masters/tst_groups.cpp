/*
 * Exercises the minor category windows from seeding to stored rows. A test builds its own
 * MasterEnv, seeds categories through env.dm, opens an editor, picker or list window, works it
 * through typed text or its action methods, then compares the recorded prompts, the datasets and
 * the tables. Windows are reached through globals such as F_group_sub and F_class_list, and a null
 * global means that none is open. Pickers run modally, so the code that works one is queued with a
 * zero timer before the call that opens it. The functions ending in _data supply the rows that the
 * test of the same name fetches.
 */
#include <QtTest>

#include "MasterTestEnv.h"
#include "core/DbControls.h"
#include "data/Dataset.h"
#include "masters/Fclass_list.h"
#include "masters/Fgroup.h"
#include "masters/Fgroup_list.h"
#include "masters/Fgroup_sub.h"

#include <QLabel>
#include <QLineEdit>

// Minor categories: the editor with its parent major category, the picker,
// the list window and their delete rules.
class TestGroups : public QObject {
    Q_OBJECT

    static QString classIds(MasterEnv &env, const char *table)
    {
        // Joins the CLASS_ID of every row with commas, sorted and with duplicates kept: two rows
        // under b give "b,b", so a row left behind under another category shows up in the
        // comparison.
        QStringList l;
        // A table name cannot be bound as a parameter, so it becomes part of the statement text;
        // the callers pass literals.
        Query q = env.dm.c().exec(QStringLiteral("SELECT CLASS_ID FROM %1 ORDER BY 1").arg(QLatin1String(table)));
        while (q.next()) l << q.value(0).toString();
        return l.join(',');
    }

private slots:
    // Qt Test runs this once before the first test. The factories also store the new picker in its
    // global, which is how the timers below reach a window created deep inside a call.
    void initTestCase()
    {
        TPickerList::RegisterPickerKind(PickerKind::Class, [] { return F_class_list = new TF_class_list; });
        TPickerList::RegisterPickerKind(PickerKind::Group, [] { return F_group_list = new TF_group_list; });
    }

    // Saving a minor category under another major category moves its
    // products, revenue records and presets there, in the one transaction
    // of the save, and marks every report's data as changed; a refused save
    // changes nothing.
    void saveRewritesCategories_data()
    {
        QTest::addColumn<bool>("conflict");
        QTest::newRow("saved") << false;
        QTest::newRow("conflict") << true;
    }
    void saveRewritesCategories()
    {
        // In the conflict row a second connection changes the record between opening and saving;
        // everything else is the same, so the expectations differ by that alone.
        QFETCH(bool, conflict);
        MasterEnv env;
        const QString a = env.dm.klass("1"), b = env.dm.klass("2");
        const QString g = env.dm.group("10", a);
        const QString s = env.dm.syohin("100", a, g);
        env.dm.uriage(s, a, g);
        env.dm.uriage(s, b, g);   // already under another major category
        env.dm.preset(s, a, g);
        env.dm.lookup->Master_Refresh();
        // The flags start cleared, so any found set at the end come from the save and not from the
        // seeding.
        env.dm.m->MODIFY_FLG_OFF();

        TF_group_sub *ed = openEditor(F_group_sub, g, "10");
        // Typing the other major category's code resolves it without a
        // picker and shows its name at once.
        typeText(ed->DBE_CLASS_ID, "2");
        QTest::keyClick(ed->DBE_CLASS_ID, Qt::Key_Return);
        // The buffer has to hold the identifier b, not the typed code 2. Both it and the name are
        // checked before the save.
        QCOMPARE(env.dm.m->CDS_GROUP.fieldByName("CLASS_ID").asString(), b);
        QCOMPARE(ed->DBE_CLASS_NAME->text(), QString("大2"));
        QVERIFY(!F_class_list);
        if (conflict) {
            // The editor has already read the row, so this change from another connection makes
            // its copy stale and the save must be refused.
            auto other = env.dm.db.openAnother("OTHER");
            other->exec("UPDATE T_GROUP SET BIKOU = 'よそ' WHERE GROUP_ID = ?", {g});
        }
        ed->A_COMMITExecute();
        QCOMPARE(env.prompts.texts(), conflict ? QStringList{TRecordEditor::ConflictText()} : QStringList{});
        QCOMPARE(classIds(env, "T_SYOHIN"), conflict ? a : b);
        // Revenue starts with one row under a and one under b. A save gives "b,b": the first moves
        // and the second stays where it was. A refused save leaves "a,b".
        QCOMPARE(classIds(env, "T_URIAGE"), (conflict ? QStringList{a, b} : QStringList{b, b}).join(','));
        QCOMPARE(classIds(env, "T_URIAGE_M"), conflict ? a : b);
        QCOMPARE(env.dm.value("SELECT CLASS_ID FROM T_GROUP WHERE GROUP_ID = ?", {g}).toString(), conflict ? a : b);
        QCOMPARE(env.dm.m->MODIFY_FLG_NIPPO, !conflict);
        QCOMPARE(env.dm.m->MODIFY_FLG_AVG_YOBI, !conflict);
        QCOMPARE(ed->COMMIT_FLG, !conflict);
        // A refused save leaves the editor open with its input; a successful one closes it.
        QCOMPARE(ed->isVisible(), conflict);
        delete ed;
        // Deleting the editor must also reset its global, so that null keeps meaning that no
        // editor is open.
        QVERIFY(!F_group_sub);
    }

    // Order of the checks: code, name, major category, then the duplicates.
    void validation_data()
    {
        // A failing row expects one message even if later fields are empty too: with code, name
        // and category all empty, only the code is complained about. The checks therefore stop at
        // the first failure.
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("classCode");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("saved");
        QTest::newRow("empty code") << "" << "" << "" << QStringList{"コードNoを入力して下さい。"} << false;
        QTest::newRow("empty name") << "5" << "" << "" << QStringList{"小分類名を入力して下さい。"} << false;
        QTest::newRow("no major category") << "5" << "名" << "" << QStringList{"大分類を選択して下さい。"} << false;
        // Code 7 exists under major category 2 and is entered here under 1. It is still a
        // duplicate, because a minor category code is unique across all major categories.
        QTest::newRow("code used under another major category")
            << "7" << "名" << "1" << QStringList{"No： 7 はすでに登録されています。"} << false;
        QTest::newRow("saved") << "5" << "名" << "1" << QStringList{} << true;
    }
    void validation()
    {
        MasterEnv env;
        env.dm.klass("1");
        env.dm.group("7", env.dm.klass("2"));
        env.dm.lookup->Master_Refresh();
        TF_group_sub *ed = openEditor(F_group_sub);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, classCode);
        typeText(ed->DBE_GROUP_CD, code);
        typeText(ed->DBE_GROUP_NAME, name);
        typeText(ed->DBE_CLASS_ID, classCode);
        ed->A_COMMITExecute();
        QTEST(env.prompts.texts(), "texts");
        QFETCH(bool, saved);
        QCOMPARE(ed->COMMIT_FLG, saved);
        // Only the "no major category" row meets this condition. The focus must land on the field
        // that has to be filled in.
        if (!saved && !name.isEmpty() && classCode.isEmpty()) QCOMPARE(ed->focusWidget(), ed->DBE_CLASS_ID);
        delete ed;
    }

    // The parent field's picker: located at the current code; a pick sets
    // the major category and shows its name.
    void parentPicker()
    {
        MasterEnv env;
        env.dm.klass("1");
        const QString b = env.dm.klass("2");
        env.dm.lookup->Master_Refresh();
        TF_group_sub *ed = openEditor(F_group_sub);
        QString current;
        // A_LISTExecute does not return until the picker has closed, so this has to be queued
        // first; it then runs inside the picker's own event loop.
        QTimer::singleShot(0, [&] {
            Dataset &ds = DM_db_list->CDS_CLASS_LIST;
            QCOMPARE(ds.recordCount(), 2);
            // Pick takes the current row, so the cursor is moved to code 2 before it is called.
            ds.locate("CLASS_CD", "2");
            F_class_list->Pick();
        });
        // The list action works on the focused field, so the focus has to be on the parent field
        // first.
        ed->DBE_CLASS_ID->setFocus();
        ed->A_LISTExecute();   // F4 on the parent field
        QVERIFY(!F_class_list);
        QCOMPARE(env.dm.m->CDS_GROUP.fieldByName("CLASS_ID").asString(), b);
        QCOMPARE(ed->DBE_CLASS_ID->text(), QString("2"));
        QCOMPARE(ed->DBE_CLASS_NAME->text(), QString("大2"));
        // The name is display only, and tabbing or clicking must not stop there.
        QCOMPARE(ed->DBE_CLASS_NAME->focusPolicy(), Qt::NoFocus);
        delete ed;
    }

    // F12 and the close box with an unknown code typed into the major
    // category field ask their question and close without opening the
    // picker; nothing is saved.
    void cancelAndCloseOpenNoPicker_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<QStringList>("texts");
        const QString cancelQ = "中止してよろしいですか？\n\n※現在編集中の内容は破棄されます。";
        QTest::newRow("F12") << false << QStringList{cancelQ};
        // The close box first offers to save. Answering No leads to the same discard question that
        // F12 asks directly.
        QTest::newRow("close box") << true << QStringList{"内容を保存しますか？", cancelQ};
    }
    void cancelAndCloseOpenNoPicker()
    {
        QFETCH(bool, closeBox);
        MasterEnv env;
        DM_p->AUTO_LIST = false;
        env.dm.klass("1");
        env.dm.lookup->Master_Refresh();
        TPickerList::InstallPickerHook(env.dm.m.get());
        TF_group_sub *ed = openEditor(F_group_sub);
        // Only major category 1 exists, so 9 cannot be resolved and would be a reason to open the
        // picker.
        typeText(ed->DBE_CLASS_ID, "9");
        bool shown = false;
        // Should a picker open after all, this notes it and closes it, so the test fails instead
        // of waiting in a modal loop.
        QTimer::singleShot(0, [&] {
            if (!F_class_list) return;
            shown = true;
            F_class_list->close();
        });
        // Answers are used in the order queued. The close box takes No for saving, then Yes for
        // discarding; F12 asks one question and needs only the first Yes.
        env.prompts.answer(closeBox ? Prompter::AnswerNo : Prompter::AnswerYes);
        env.prompts.answer(Prompter::AnswerYes);
        if (closeBox) ed->close();
        else ed->A_CANCELExecute();
        // If no modal loop has run, the timer is still pending. It fires here, while the variable
        // it refers to still exists.
        QCoreApplication::processEvents();
        QVERIFY(!shown);
        QTEST(env.prompts.texts(), "texts");
        QVERIFY(!ed->isVisible());
        QVERIFY(!ed->COMMIT_FLG);
        QCOMPARE(env.dm.value("SELECT COUNT(*) FROM T_GROUP").toInt(), 0);
        delete ed;
    }

    void pickerFilter_data()
    {
        // Rows are ordered by the major category's code and then by their own, which is why 10
        // under category 1 comes before 02 under category 2.
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all, by major category code") << "" << QStringList{"0%", "01", "10", "02", "0_"};
        QTest::newRow("0") << "0" << QStringList{"0%", "01", "02", "0_"};
        // Taken as a wildcard, "0%" would match all four codes that start with 0, and so would
        // "0_" in the next row. Each must find just the one code that contains the character
        // itself.
        QTest::newRow("percent is a character") << "0%" << QStringList{"0%"};
        QTest::newRow("underscore is a character") << "0_" << QStringList{"0_"};
    }
    void pickerFilter()
    {
        MasterEnv env;
        const QString c1 = env.dm.klass("1"), c2 = env.dm.klass("2");
        // Seeded out of order, so the expected order can come only from the picker's query.
        env.dm.group("02", c2);
        env.dm.group("10", c1);
        env.dm.group("01", c1);
        env.dm.group("0_", c2);
        env.dm.group("0%", c1);
        TF_group_list p;
        QFETCH(QString, prefix);
        p.LIST_OPEN(prefix);
        QTEST(columnValues(DM_db_list->CDS_GROUP_LIST, "GROUP_CD"), "expected");
        QCOMPARE(p.windowTitle(), QString("分類リスト"));
        if (prefix.isEmpty()) {
            Dataset &ds = DM_db_list->CDS_GROUP_LIST;
            // The first row is 0%, which belongs to major category 1, so the name must be that of
            // its parent.
            ds.first();
            QCOMPARE(ds.fieldByName("CLASS_NAME").asString(), QString("大1"));
        }
    }

    // A minor category code typed into a product's field goes through the
    // minor category picker.
    void codeEntry_data()
    {
        // "1" is a prefix of 1 and 10, but the first match equals it and is taken silently. "2"
        // matches 20 and 21 without equalling either, so the picker opens and its first row, 20,
        // is picked. "2'" finds nothing to pick, and its quote must not break the query.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pickerShown");
        QTest::addColumn<QString>("code");
        QTest::newRow("exact first row") << "1" << false << "1";
        QTest::newRow("prefix only") << "2" << true << "20";
        QTest::newRow("quote") << "2'" << true << "";
    }
    void codeEntry()
    {
        QFETCH(QString, typed);
        MasterEnv env;
        const QString c = env.dm.klass("1");
        for (const char *cd : {"1", "10", "20", "21"}) env.dm.group(cd, c);
        env.dm.lookup->Master_Refresh();
        TPickerList::InstallPickerHook(env.dm.m.get());
        bool shown = false;
        // Runs inside the picker's loop if one opens, and picks whatever row is current there.
        QTimer::singleShot(0, [&] {
            if (!F_group_list) return;
            shown = true;
            F_group_list->Pick();
        });
        Dataset &buf = env.dm.m->CDS_SYOHIN;
        env.dm.m->openBuffer(buf);
        buf.append();
        // The text given to the identifier field is a code. The installed hook resolves it, and
        // GROUP_CD then tells which record was found.
        buf.fieldByName("GROUP_ID").setText(typed);
        QTEST(shown, "pickerShown");
        QTEST(buf.fieldByName("GROUP_CD").asString(), "code");
        QVERIFY(!F_group_list);
        // When no picker opened, the timer has not fired yet; it must do so before the variable it
        // refers to goes away.
        QCoreApplication::processEvents();
    }

    // Deletes: products in the company's word; revenue records and presets
    // through the data module's refusal; all rows refused too.
    void deleteRefusals_data()
    {
        QTest::addColumn<QString>("child");
        QTest::addColumn<bool>("allRows");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("free") << "" << false << "";
        QTest::newRow("product") << "product" << false << "品目が登録されているので削除できません。";
        QTest::newRow("revenue") << "revenue" << false << "売上が登録されているので削除できません。";
        QTest::newRow("preset") << "preset" << false << "定型売上が登録されているので削除できません。";
        QTest::newRow("all rows, free") << "" << true << "";
        QTest::newRow("all rows, product") << "product" << true << "品目が登録されているので削除できません。";
        QTest::newRow("all rows, revenue") << "revenue" << true << "売上が登録されているので削除できません。";
    }
    void deleteRefusals()
    {
        QFETCH(QString, child);
        QFETCH(bool, allRows);
        QFETCH(QString, refusal);
        MasterEnv env;
        // The refusal for products is worded with this name, so the expected text contains 品目.
        env.dm.c().exec("UPDATE T_KAISYA SET SYOHIN_NAME = '品目'");
        const QString c = env.dm.klass("1");
        env.dm.group("1", c);
        // Children are attached to this second category only. When all rows are deleted, that one
        // category must keep the first from being deleted as well.
        const QString g = env.dm.group("2", c);
        if (child == "product") env.dm.syohin("9", c, g);
        // No product is given, so the revenue record alone refers to the category, and the product
        // check cannot be what refuses.
        if (child == "revenue") env.dm.uriage({}, c, g);
        if (child == "preset") env.dm.preset({}, c, g);
        env.dm.lookup->Master_Refresh();
        // The picker on the row (the list window alike through the scope dialog).
        const QStringList before = env.codes("SELECT GROUP_CD FROM T_GROUP ORDER BY 1");
        if (allRows) {
            F_group = new TF_group(nullptr);
            F_group->Show();
            F_group->Activated();
            env.prompts.answer(Prompter::AnswerYes);
            // Goes past the scope dialog straight to deleting; false stands for all rows.
            F_group->DeleteScope(false);
            const QStringList expected = refusal.isEmpty()
                ? QStringList{"登録済みのすべてのデータを削除してよろしいですか？"}
                : QStringList{"登録済みのすべてのデータを削除してよろしいですか？", refusal};
            QCOMPARE(env.prompts.texts(), expected);
            QCOMPARE(F_group->SB_Panel1->text(), refusal.isEmpty() ? QString("0 件") : QString("2 件"));
            delete F_group;
        } else {
            TF_group_list p;
            p.LIST_OPEN("2");
            env.prompts.answer(Prompter::AnswerYes);
            p.A_DELETEExecute();
            const QString ask = "2 小2 を削除してよろしいですか？";
            QStringList expected{ask};
            // On a single row the product check comes before the question, so the refusal stands
            // alone and the queued Yes is not used. Revenue and presets are refused only after the
            // user has agreed. For all rows, products too are refused after the question.
            if (child == "product") expected = QStringList{refusal};
            else if (!refusal.isEmpty()) expected << refusal;
            QCOMPARE(env.prompts.texts(), expected);
        }
        const QStringList after = env.codes("SELECT GROUP_CD FROM T_GROUP ORDER BY 1");
        if (refusal.isEmpty()) QCOMPARE(after, allRows ? QStringList{} : QStringList{"1"});
        else QCOMPARE(after, before);
    }

    void listWindow()
    {
        MasterEnv env;
        QStringList texts;
        {
            F_group = new TF_group(nullptr);
            F_group->Show();
            F_group->Activated();
            // No major category yet: the import does not start.
            F_group->A_IMPORTExecute();
            texts = env.prompts.texts();
            delete F_group;
        }
        QCOMPARE(texts, QStringList{"小分類データをインポートする前に大分類データを作成（インポート）してください。"});
        // Category 2 is created before 1, so identifiers and codes run in opposite orders. Sorting
        // by the parent's identifier would put 5 ahead of 6.
        const QString c2 = env.dm.klass("2"), c1 = env.dm.klass("1");
        env.dm.group("5", c2);
        env.dm.group("6", c1);
        env.dm.group("7", "999");   // its major category does not exist
        F_group = new TF_group(nullptr);
        F_group->Show();
        F_group->Activated();
        QCOMPARE(F_group->windowTitle(), QString("小分類"));
        Dataset &ds = DM_db_m->CDS_Q_GROUP;
        QStringList shown;
        for (int i = 0; i < ds.recordCount(); ++i)
            shown << ds.valueAt(i, ds.fieldIndex("GROUP_CD")).toString() + ":" + ds.valueAt(i, ds.fieldIndex("CLASS_NAME")).toString();
        // The row without a parent is still listed, first and with an empty name, so it can be
        // found and corrected.
        QCOMPARE(shown, (QStringList{"7:", "6:大1", "5:大2"}));
        delete F_group;
    }

    // Codes take at most 10 code page 932 bytes.
    void codeBytes_data()
    {
        // In code page 932 a digit takes one byte and a kanji two: 店舗 is 4 bytes and leaves room
        // for six digits.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");   // the text committed at once
        QTest::addColumn<QString>("keyed");    // typed character by character
        QTest::newRow("10 digits") << "1234567890" << "1234567890" << "1234567890";
        QTest::newRow("11 digits") << "12345678901" << "1234567890" << "1234567890";
        QTest::newRow("8 bytes") << "店舗1234" << "店舗1234" << "店舗1234";
        QTest::newRow("10 bytes") << "店舗123456" << "店舗123456" << "店舗123456";
        // Committed at once, a text keeps what fits, as typing does.
        QTest::newRow("11 bytes") << "店舗1234567" << "店舗123456" << "店舗123456";
        // Nine digits leave one byte, and 店 needs two. The character is dropped whole, never cut
        // in half.
        QTest::newRow("11 bytes, double-byte last") << "123456789店" << "123456789" << "123456789";
    }
    void codeBytes()
    {
        QFETCH(QString, typed);
        MasterEnv env;
        TF_group_sub *ed = openEditor(F_group_sub);
        // The parent field takes a code as well, so the same limit holds for both.
        for (QLineEdit *e : {static_cast<QLineEdit *>(ed->DBE_GROUP_CD), static_cast<QLineEdit *>(ed->DBE_CLASS_ID)}) {
            typeText(e, typed);
            QTEST(e->text(), "pasted");
            e->clear();
            for (const QChar ch : typed) {
                // Each character arrives as its own input method commit, so the limit is applied
                // against what the field already holds.
                QInputMethodEvent ime;
                ime.setCommitString(ch);
                QCoreApplication::sendEvent(e, &ime);
            }
            QTEST(e->text(), "keyed");
        }
        delete ed;
    }
};

QTEST_MAIN(TestGroups)
#include "tst_groups.moc"
