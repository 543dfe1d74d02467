/*
 * Drives the category editor against a fresh database and checks what it asks, what it stores and
 * whether it stays open after saving, cancelling, closing or numbering. Each test builds a
 * MasterEnv, adds the rows it needs with klass, opens the editor into F_class_sub and then types
 * or calls an action. The outcome is read from three places: the prompter's recorded texts, the
 * dataset CDS_CLASS and the table itself. Answers are queued before the action, since questions
 * are answered inside the call; with none queued, these tests rely on the question going through
 * as Yes. The editor is deleted before env ends.
 */
#include <QtTest>

#include "MasterTestEnv.h"
#include "core/DbControls.h"
#include "masters/Fclass_sub.h"

// The record editor on the major categories.
class TestEditor : public QObject {
    Q_OBJECT


private slots:
    void validation_data()
    {
        QTest::addColumn<QStringList>("existing");   // codes; names are "大" + code
        QTest::addColumn<int>("edited");             // index into existing, -1: new record
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("answer");             // to the first question
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("saved");
        const int yes = Prompter::AnswerYes, no = Prompter::AnswerNo;
        // Two blanks count as no code, so the value is trimmed before the check for emptiness.
        QTest::newRow("empty code") << QStringList{} << -1 << "  " << "名" << yes << QStringList{"コードNoを入力して下さい。"} << false;
        QTest::newRow("empty name") << QStringList{} << -1 << "1" << " " << yes << QStringList{"大分類名を入力して下さい。"} << false;
        // With both fields empty only the code is reported, which fixes the order of the checks.
        QTest::newRow("code before name") << QStringList{} << -1 << "" << "" << yes << QStringList{"コードNoを入力して下さい。"} << false;
        // The typed " 12 " is trimmed to 12 before it is compared, and the message shows the
        // trimmed code.
        QTest::newRow("duplicate code trimmed") << QStringList{"12"} << -1 << " 12 " << "名" << yes
                                                << QStringList{"No： 12 はすでに登録されています。"} << false;
        QTest::newRow("quote in code") << QStringList{"1'2"} << -1 << "1'2" << "名" << yes
                                       << QStringList{"No： 1'2 はすでに登録されています。"} << false;
        // Codes are compared literally. Used as a LIKE pattern, the new code 1_ would match the
        // existing 1% and be refused as a duplicate.
        QTest::newRow("percent is no wildcard") << QStringList{"1%"} << -1 << "1_" << "名" << yes << QStringList{} << true;
        // A name may occur twice if the user agrees, so it brings a question, whereas a duplicate
        // code is refused outright.
        QTest::newRow("duplicate name, yes") << QStringList{"1"} << -1 << "2" << "大1" << yes
                                             << QStringList{"大1 はすでに登録されています。このまま登録しますか？"} << true;
        QTest::newRow("duplicate name, no") << QStringList{"1"} << -1 << "2" << "大1" << no
                                            << QStringList{"大1 はすでに登録されています。このまま登録しますか？"} << false;
        // Editing row 0 and keeping its code must not report the record as a duplicate of itself;
        // the next row takes the code of row 1 and is refused.
        QTest::newRow("own code kept") << QStringList{"1", "2"} << 0 << "1" << "新" << yes << QStringList{} << true;
        QTest::newRow("code of another row") << QStringList{"1", "2"} << 0 << "2" << "新" << yes
                                             << QStringList{"No： 2 はすでに登録されています。"} << false;
    }
    void validation()
    {
        QFETCH(QStringList, existing);
        QFETCH(int, edited);
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(int, answer);
        MasterEnv env;
        QStringList ids;
        // klass returns the id of the new row, so ids runs parallel to existing and the same index
        // fits both.
        for (const QString &cd : existing) ids << env.dm.klass(cd);
        // Without an id, openEditor sets NEW_FLG. For an existing record the code it had goes into
        // ORG_CD along with the id.
        TF_class_sub *ed = edited < 0 ? openEditor(F_class_sub) : openEditor(F_class_sub, ids[edited], existing[edited]);
        typeText(ed->DBE_CLASS_CD, code);
        typeText(ed->DBE_CLASS_NAME, name);
        typeText(ed->DBE_BIKOU, " 備考 ");
        // Queued for every row, including those that expect no question.
        env.prompts.answer(Prompter::Answer(answer));
        ed->A_COMMITExecute();
        // QTEST compares with the named column of the current data row, so that column needs no
        // QFETCH.
        QTEST(env.prompts.texts(), "texts");
        QTEST(ed->COMMIT_FLG, "saved");
        QFETCH(bool, saved);
        if (saved) {
            // A new record's id is unknown to the test, so the editor's buffer supplies it for
            // reading the row back.
            const QString id = ed->BufferId();
            QCOMPARE(env.dm.value("SELECT CLASS_CD FROM T_CLASS WHERE CLASS_ID = ?", {id}).toString(), code.trimmed());
            QCOMPARE(env.dm.value("SELECT CLASS_NAME FROM T_CLASS WHERE CLASS_ID = ?", {id}).toString(), name.trimmed());
            // Unlike code and name, the remark keeps its leading and trailing blanks.
            QCOMPARE(env.dm.value("SELECT BIKOU FROM T_CLASS WHERE CLASS_ID = ?", {id}).toString(), QString(" 備考 "));
            QVERIFY(!ed->EDIT_FLG);
            QVERIFY(!ed->isVisible());
        } else {
            QVERIFY(ed->isVisible());
        }
        delete ed;
        // Deleting the editor must both clear the global and close the dataset, leaving nothing
        // behind for the next opening.
        QVERIFY(!F_class_sub);
        QVERIFY(!env.dm.m->CDS_CLASS.isOpen());
    }

    void nextCode_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("expected");   // empty: the warning, no change
        // The highest code is found by number: 10 + 1 = 11. Compared as text, 9 would rank above
        // 10 and the result would be 10, which is taken.
        QTest::newRow("9 and 10") << QStringList{"9", "10"} << "11";
        // The width is kept, so 002 leads to 003 and not to 3.
        QTest::newRow("padded") << QStringList{"001", "002"} << "003";
        QTest::newRow("none") << QStringList{} << "1";
        // One code with a letter is enough to stop the numbering, even though 1 alone would give
        // 2.
        QTest::newRow("a letter") << QStringList{"1", "A2"} << "";
    }
    void nextCode()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, expected);
        MasterEnv env;
        for (const QString &cd : existing) env.dm.klass(cd);
        TF_class_sub *ed = openEditor(F_class_sub);
        // F4 acts on the focused field, so the code edit needs the focus before A_LISTExecute to
        // reach the numbering.
        ed->DBE_CLASS_CD->setFocus();
        ed->A_LISTExecute();   // F4 on the code field
        if (expected.isEmpty()) {
            QCOMPARE(env.prompts.texts(), QStringList{"CodeNoが数字のみでないため、自動採番することができません。"});
            // The field is still NULL, not merely empty: after the warning nothing has been
            // written to the record.
            QVERIFY(env.dm.m->CDS_CLASS.fieldByName("CLASS_CD").isNull());
        } else {
            QCOMPARE(env.prompts.texts(), QStringList{"CodeNoを採番します。よろしいですか？"});
            QCOMPARE(env.dm.m->CDS_CLASS.fieldByName("CLASS_CD").asString(), expected);
            // The number is written to the dataset and must also appear in the bound edit, with
            // the cursor behind it so that typing continues at the end.
            QCOMPARE(ed->DBE_CLASS_CD->text(), expected);
            QCOMPARE(ed->DBE_CLASS_CD->cursorPosition(), expected.size());
        }
        delete ed;
    }

    // A failing database while finding the next code is reported as its own
    // error, not as codes that are not numbers.
    void nextCodeDatabaseError()
    {
        MasterEnv env;
        env.dm.klass("1");
        TF_class_sub *ed = openEditor(F_class_sub);
        // Closed only after the editor has opened, so that the search for the highest code is the
        // step that fails.
        env.dm.c().close();
        ed->A_MAX_CODENOExecute();
        QCOMPARE(env.prompts.texts(), QStringList{"データベースに接続されていません。"});
        QCOMPARE(env.prompts.shown().first().kind, Prompter::Error);
        delete ed;
    }

    // An editor opened for a record deleted since the list showed it says
    // so, closes by itself and saves nothing.
    void recordGoneWhenOpened()
    {
        MasterEnv env;
        const QString id = env.dm.klass("1");
        // The row goes after its id was taken but before the editor opens, like a list that still
        // shows a deleted record.
        env.dm.c().exec("DELETE FROM T_CLASS");
        TF_class_sub *ed = openEditor(F_class_sub, id, "1");
        QCOMPARE(env.prompts.texts(), QStringList{"データが見つかりません。"});
        QVERIFY(ed->NOT_FOUND);
        // The editor closes from the event loop and not during show(), so the test keeps
        // processing events until it is hidden.
        QTRY_VERIFY(!ed->isVisible());
        QVERIFY(!ed->COMMIT_FLG);
        // A save called on the editor after it gave up must do nothing; in particular it must not
        // bring the deleted row back.
        ed->A_COMMITExecute();
        QVERIFY(env.codes().isEmpty());
        delete ed;
    }

    void nextCodeDeclined()
    {
        MasterEnv env;
        env.dm.klass("5");
        TF_class_sub *ed = openEditor(F_class_sub);
        // Without this No the question would go through and the code would become 6.
        env.prompts.answer(Prompter::AnswerNo);
        ed->A_MAX_CODENOExecute();
        QVERIFY(env.dm.m->CDS_CLASS.fieldByName("CLASS_CD").isNull());
        delete ed;
    }

    // Another workstation changes the row after the editor opened it.
    void conflictWithAnotherConnection()
    {
        MasterEnv env;
        const QString id = env.dm.klass("1");
        TF_class_sub *ed = openEditor(F_class_sub, id, "1");
        // Has to come after openEditor: the conflict arises only when the row changes between
        // loading and saving.
        auto other = env.dm.db.openAnother("OTHER");
        other->exec("UPDATE T_CLASS SET CLASS_NAME = 'よそ' WHERE CLASS_ID = ?", {id});
        typeText(ed->DBE_CLASS_NAME, "こちら");
        ed->A_COMMITExecute();
        QCOMPARE(env.prompts.texts(), QStringList{TRecordEditor::ConflictText()});
        QCOMPARE(TRecordEditor::ConflictText(),
                 QString("登録が競合しました。\n\n編集中に他のユーザによりこのデータが変更または削除された可能性があります。\n"
                         "編集を中止して再度開き直してください。"));
        QVERIFY(ed->isVisible());
        QVERIFY(!ed->COMMIT_FLG);
        // The failed save keeps the typed name pending in the dataset while the table holds the
        // other station's name.
        QVERIFY(env.dm.m->CDS_CLASS.hasChanges());
        QCOMPARE(env.dm.value("SELECT CLASS_NAME FROM T_CLASS WHERE CLASS_ID = ?", {id}).toString(), QString("よそ"));
        // F11 fails again until the edit is cancelled and reopened.
        env.prompts.clear();
        ed->A_COMMITExecute();
        QCOMPARE(env.prompts.texts(), QStringList{TRecordEditor::ConflictText()});
        // The pending change makes the cancel ask.
        env.prompts.clear();
        // No answer is queued, so the question passes as Yes: the editor closes and the pending
        // change is dropped.
        ed->A_CANCELExecute();
        QCOMPARE(env.prompts.texts(), QStringList{"中止してよろしいですか？\n\n※現在編集中の内容は破棄されます。"});
        QVERIFY(!ed->isVisible());
        QVERIFY(!env.dm.m->CDS_CLASS.hasChanges());
        delete ed;
    }

    void cancelAndClose_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("closeBox");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("open");
        const QString cancelQ = "中止してよろしいですか？\n\n※現在編集中の内容は破棄されます。";
        const QString saveQ = "内容を保存しますか？";
        // The answers are used up in order, one per question. An existing record without changes
        // needs none with F12.
        QTest::newRow("F12 on an untouched record") << false << false << QList<int>{} << QStringList{} << false;
        // A new record counts as unsaved even with nothing typed, so F12 asks, and No keeps the
        // editor open.
        QTest::newRow("F12 on a new record asks") << true << false << QList<int>{Prompter::AnswerNo} << QStringList{cancelQ} << true;
        // No means close without saving. The record is unchanged, so no cancel question follows.
        QTest::newRow("close box always asks") << false << true << QList<int>{Prompter::AnswerNo} << QStringList{saveQ} << false;
        QTest::newRow("close box, cancel") << false << true << QList<int>{Prompter::AnswerCancel} << QStringList{saveQ} << true;
        // After No to saving, a new record still brings the cancel question, and No to that one
        // keeps the editor open.
        QTest::newRow("close box on a new record, no, no")
            << true << true << QList<int>{Prompter::AnswerNo, Prompter::AnswerNo} << QStringList{saveQ, cancelQ} << true;
        // Yes starts a normal save. Its check fails on the empty code, and the failure also stops
        // the closing.
        QTest::newRow("close box, yes with an empty code")
            << true << true << QList<int>{Prompter::AnswerYes} << QStringList{saveQ, "コードNoを入力して下さい。"} << true;
    }
    void cancelAndClose()
    {
        QFETCH(bool, isNew);
        QFETCH(bool, closeBox);
        QFETCH(QList<int>, answers);
        MasterEnv env;
        const QString id = env.dm.klass("1");
        TF_class_sub *ed = isNew ? openEditor(F_class_sub) : openEditor(F_class_sub, id, "1");
        for (int a : answers) env.prompts.answer(Prompter::Answer(a));
        if (closeBox) ed->close();
        else ed->A_CANCELExecute();
        QTEST(env.prompts.texts(), "texts");
        QTEST(ed->isVisible(), "open");
        delete ed;
    }

    // Ended by the system with nobody to answer: the editor closes without a
    // question and saves nothing.
    void unattendedCloseDropsTheEdit()
    {
        MasterEnv env;
        const QString id = env.dm.klass("1");
        TF_class_sub *ed = openEditor(F_class_sub, id, "1");
        // Leaves a change pending, so there is something the close could ask about or save.
        typeText(ed->DBE_CLASS_NAME, "変更");
        Prompter::setUnattended(true);
        const bool closed = ed->close();
        // The switch is static and applies to the whole process. It is reset before the first
        // check, because a failing QVERIFY returns at once and would leave it on for later tests.
        Prompter::setUnattended(false);
        QVERIFY(closed);
        QCOMPARE(env.prompts.texts(), QStringList());
        QVERIFY(!ed->isVisible());
        QVERIFY(!ed->COMMIT_FLG);
        QVERIFY(!env.dm.m->CDS_CLASS.hasChanges());
        QCOMPARE(env.dm.value("SELECT CLASS_NAME FROM T_CLASS").toString(), QStringLiteral("大1"));
        delete ed;
    }

    // Answering Yes to the save question on a taken name asks about it twice.
    void closeBoxYesValidatesTwice()
    {
        MasterEnv env;
        env.dm.klass("1");
        TF_class_sub *ed = openEditor(F_class_sub);
        // The code 2 is free and the name is that of the existing category, so the name question
        // is the only obstacle to saving.
        typeText(ed->DBE_CLASS_CD, "2");
        typeText(ed->DBE_CLASS_NAME, "大1");
        ed->close();
        const QString dup = "大1 はすでに登録されています。このまま登録しますか？";
        // Three questions appear in one close: whether to save, then the name question once for
        // each validation. All pass as Yes; the save needs both name answers.
        QCOMPARE(env.prompts.texts(), (QStringList{"内容を保存しますか？", dup, dup}));
        QVERIFY(ed->COMMIT_FLG);
        QVERIFY(!ed->isVisible());
        QCOMPARE(env.codes(), (QStringList{"1", "2"}));
        delete ed;
    }

    void escapeDoesNothing()
    {
        MasterEnv env;
        TF_class_sub *ed = openEditor(F_class_sub);
        // A new record is the case in which F12 asks, so staying open without a question shows
        // that Escape does not lead to the cancel action.
        QTest::keyClick(ed, Qt::Key_Escape);
        QVERIFY(ed->isVisible());
        QVERIFY(env.prompts.texts().isEmpty());
        delete ed;
    }
};

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
