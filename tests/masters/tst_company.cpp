// The company record editor: loading the one row, saving the words into the
// import catalogue and the lookup copy, validation, conflicts, word widths
// and the main window's captions after the editor.
#include <QtTest>

#include "MasterTestEnv.h"
#include "ProgramStart.h"
#include "core/DbControls.h"
#include "core/Fmain.h"
#include "core/Fmenu.h"
#include "data/Dataset.h"
#include "masters/Fkaisya_sub.h"
#include "WindowKinds.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>

// Every test but mainWindowCaptions builds its own MasterEnv, so edits to the company row never
// leak into the next test. The editor works on the dataset in env.dm, so it is deleted while env
// still lives.
class TestCompany : public QObject {
    Q_OBJECT

    static TF_kaisya_sub *open()
    {
        // The editor goes into the global F_kaisya_sub as in the program. show() returns at once,
        // so the test can call the actions itself, and the test has to delete the editor.
        F_kaisya_sub = new TF_kaisya_sub;
        F_kaisya_sub->show();
        return F_kaisya_sub;
    }
    // Backspace removes the selected old text, then the new text arrives as one commit. sendEvent
    // is synchronous, so the edit has taken or refused the text by the time this returns.
    static void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QInputMethodEvent ime;
        ime.setCommitString(text);
        QCoreApplication::sendEvent(e, &ime);
    }
    // Picks an entry of a list as a user does: drop it down, walk to the entry, Enter.
    static void pick(QComboBox *cb, const QString &text)
    {
        cb->setFocus();
        cb->showPopup();
        QAbstractItemView *v = cb->view();
        // Making the index current only highlights the entry; the Return key makes the combo box
        // take it. The text must be in the list, because findText gives -1 for an unknown one and
        // the index is then invalid.
        v->setCurrentIndex(v->model()->index(cb->findText(text), 0));
        QTest::keyClick(v, Qt::Key_Return);
    }
    // Reads the stored caption from the database, not from the editor. The table argument is an
    // import kind such as 売上, hence UTF-8, while column names are plain Latin text.
    static QString caption(MasterEnv &env, const char *table, const char *col)
    {
        return env.dm.value("SELECT COL_CAPTION FROM T_COLUMN WHERE TABLE_NAME = ? AND COL_NAME = ?",
                            {QString::fromUtf8(table), QString::fromLatin1(col)})
            .toString();
    }
    static QVariant company(MasterEnv &env, const QString &col)
    {
        // A column name cannot be bound as a parameter, so it is placed in the SQL text; pass only
        // literal names. There is no WHERE because the table holds one row.
        return env.dm.value(QStringLiteral("SELECT %1 FROM T_KAISYA").arg(col));
    }

private slots:
    void initTestCase()
    {
        // Runs once before the first test, so the widgets created later already see the Japanese
        // locale as their default.
        QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
        UseProgramWindowKinds();
    }

    // The editor shows the one row; F12 without a change closes silently.
    void opening()
    {
        MasterEnv env;
        // The fresh database already has the company row, so an UPDATE is enough. SYOHIN_NAME is
        // left alone, which is why the editor is expected to show 商品, the word the database starts
        // with.
        env.dm.c().execute("UPDATE T_KAISYA SET KAISYA_NAME = ?, TEL = ?, KESSANTSUKI = 12, SHIMEBI = '20', "
                           "HASU_SYORI = ?, PASS_WORD = ?, TENPO_NAME = ?, FAX = NULL",
                           {"株式会社テスト", "03-1234-5678", "切上げ", "himitsu", "売場"});
        TF_kaisya_sub *ed = open();
        QCOMPARE(ed->windowTitle(), QString("自社情報"));
        QCOMPARE(ed->DBE_NAME->text(), QString("株式会社テスト"));
        QCOMPARE(ed->DBE_TEL->text(), QString("03-1234-5678"));
        QCOMPARE(ed->DBCB_KESSANTSUKI->currentText(), QString("12"));
        QCOMPARE(ed->DBCB_SHIMEBI->currentText(), QString("20"));
        QCOMPARE(ed->DBCB_HASU->currentText(), QString("切上げ"));
        QCOMPARE(ed->DBE_PASSWORD->text(), QString("himitsu"));
        QCOMPARE(ed->DBE_PASSWORD->echoMode(), QLineEdit::Normal);
        QCOMPARE(ed->DBCB_TENPO_NAME->currentText(), QString("売場"));
        QCOMPARE(ed->DBE_SYOHIN_NAME->currentText(), QString("商品"));
        // Index 31 is the last of the 32 entries, so 末日 ends the list. It is a choice of its own
        // beside 31, and saveWords stores both.
        QCOMPARE(ed->DBCB_SHIMEBI->count(), 32);
        QCOMPARE(ed->DBCB_SHIMEBI->itemText(31), QString("末日"));
        QCOMPARE(ed->DBCB_SHIMEBI->maxVisibleItems(), 16);
        QCOMPARE(ed->DBCB_KESSANTSUKI->count(), 12);
        QCOMPARE(ed->DBCB_TENPO_NAME->toolTip(), QString("売上区分の呼称を入力します。"));
        // The company row has no record id, so BufferId stays empty even with the row loaded. In
        // the category editor the same method returns the CLASS_ID.
        QVERIFY(!ed->BufferId().size());
        QCOMPARE(env.dm.m->CDS_KAISYA.recordCount(), 1);
        // Cancelling only hides the editor. The global is reset and the dataset closed once the
        // object is deleted, so those two checks have to follow the delete.
        ed->A_CANCELExecute();
        QVERIFY(env.prompts.texts().isEmpty());
        QVERIFY(!ed->isVisible());
        delete ed;
        QVERIFY(!F_kaisya_sub);
        QVERIFY(!env.dm.m->CDS_KAISYA.isOpen());
        QCOMPARE(env.dm.value("SELECT COUNT(*) FROM T_KAISYA").toInt(), 1);
    }

    // Saving rewrites the catalogue captions of every import kind after the
    // words and refreshes the lookup copy; words are bound, never pasted.
    void saveWords_data()
    {
        QTest::addColumn<QString>("storeWord");
        QTest::addColumn<QString>("productWord");
        QTest::addColumn<bool>("pickProduct");
        QTest::addColumn<QString>("closingDay");
        // Only this row picks the product word from the drop-down; the others type it, which shows
        // that the list merely suggests words.
        QTest::newRow("suggested words") << "部門" << "メニュー" << true << "末日";
        QTest::newRow("own words") << "売場" << "お品" << false << "31";
        // Pasted into an SQL string, either word would end the literal at its quote. Bound, both
        // must come back character for character.
        QTest::newRow("quotes are plain text") << "O'Neil" << "x' OR '1'='1" << false << "1";
    }
    void saveWords()
    {
        QFETCH(QString, storeWord);
        QFETCH(QString, productWord);
        QFETCH(bool, pickProduct);
        QFETCH(QString, closingDay);
        MasterEnv env;
        TF_kaisya_sub *ed = open();
        // The combo box is editable, so typing goes to its inner line edit. The store word is
        // typed in every row, even when it is a common one like 部門.
        type(ed->DBCB_TENPO_NAME->lineEdit(), storeWord);
        if (pickProduct) pick(ed->DBE_SYOHIN_NAME, productWord);
        else type(ed->DBE_SYOHIN_NAME->lineEdit(), productWord);
        pick(ed->DBCB_SHIMEBI, closingDay);
        pick(ed->DBCB_HASU, "切捨て");
        type(ed->DBE_PASSWORD, "pw");
        ed->A_COMMITExecute();
        // A save with valid data asks and warns nothing. If a box did appear, its text becomes the
        // failure message.
        QVERIFY2(env.prompts.texts().isEmpty(), qPrintable(env.prompts.texts().join('|')));
        QVERIFY(ed->COMMIT_FLG);
        QVERIFY(!ed->EDIT_FLG);
        QVERIFY(!ed->isVisible());
        // From here on the values are read from the database and the lookup module, so what is
        // checked was really stored and not just held by the editor.
        delete ed;
        QCOMPARE(company(env, "TENPO_NAME").toString(), storeWord);
        QCOMPARE(company(env, "SYOHIN_NAME").toString(), productWord);
        QCOMPARE(company(env, "SHIMEBI").toString(), closingDay);
        QCOMPARE(company(env, "HASU_SYORI").toString(), QString("切捨て"));
        QCOMPARE(company(env, "PASS_WORD").toString(), QString("pw"));
        // TENPO_CD occurs in both import kinds, and both captions must follow the word: 部門 gives
        // 部門コードNo in each.
        for (const char *kind : {"売上", "店舗"})
            QCOMPARE(caption(env, kind, "TENPO_CD"), storeWord + "コードNo");
        QCOMPARE(caption(env, "店舗", "TENPO_NAME"), storeWord + "名");
        QCOMPARE(caption(env, "売上", "SYOHIN_CD"), productWord + "コードNo");
        // Counts the captions that differ from the expected one, so zero covers all kinds with a
        // product name column in one query.
        QCOMPARE(env.dm.value("SELECT COUNT(*) FROM T_COLUMN WHERE COL_NAME = 'SYOHIN_NAME' AND COL_CAPTION <> ?",
                              {productWord + "名"}).toInt(), 0);
        // The quantity caption contains neither word and must survive the rewrite.
        QCOMPARE(caption(env, "売上", "SU"), QString("数量"));
        QCOMPARE(env.dm.lookup->TenpoWord(), storeWord);
        QCOMPARE(env.dm.lookup->SyohinWord(), productWord);
        QCOMPARE(env.dm.lookup->SHIMEBI(), closingDay);
        // Still one row: the save updates the company row and does not insert a second one.
        QCOMPARE(env.dm.value("SELECT COUNT(*) FROM T_KAISYA").toInt(), 1);
    }

    // Only the fiscal month and the closing day are required, in that order.
    void validation_data()
    {
        QTest::addColumn<QString>("update");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        // The first column is a SET clause applied before opening, the second the expected
        // warning, the third the object name of the field that must get the focus. An empty
        // message means the save succeeds.
        QTest::newRow("no month") << "KESSANTSUKI = NULL" << "決算月を選択してください。" << "DBCB_KESSANTSUKI";
        QTest::newRow("no closing day") << "SHIMEBI = NULL" << "締め日を選択してください。" << "DBCB_SHIMEBI";
        // With both values absent only the month is reported, so checking stops at the first
        // failure.
        QTest::newRow("neither") << "KESSANTSUKI = NULL, SHIMEBI = NULL" << "決算月を選択してください。"
                                 << "DBCB_KESSANTSUKI";
        QTest::newRow("the rest may stay empty")
            << "HASU_SYORI = NULL, PASS_WORD = NULL, TENPO_NAME = NULL, SYOHIN_NAME = NULL, KAISYA_NAME = NULL" << ""
            << "";
    }
    void validation()
    {
        QFETCH(QString, update);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        MasterEnv env;
        // The row has to be changed before open(), because the editor loads it while opening.
        env.dm.c().execute("UPDATE T_KAISYA SET " + update);
        TF_kaisya_sub *ed = open();
        ed->activateWindow();
        // Gives the editor a change that can be looked for afterwards. It also puts the focus on
        // DBE_DAIHYO, so finding it on a combo box later proves that the validation moved it.
        type(ed->DBE_DAIHYO, "代表");
        ed->A_COMMITExecute();
        if (message.isEmpty()) {
            QVERIFY(env.prompts.texts().isEmpty());
            QVERIFY(ed->COMMIT_FLG);
            QCOMPARE(company(env, "DAIHYO").toString(), QString("代表"));
        } else {
            QCOMPARE(env.prompts.texts(), QStringList{message});
            QCOMPARE(env.prompts.shown().first().kind, Prompter::Warning);
            // The editor's own focusWidget() tells which child holds its focus even if the window
            // is not active, so the check does not depend on the desktop.
            QVERIFY(ed->focusWidget());
            QCOMPARE(ed->focusWidget()->objectName(), focused);
            QVERIFY(ed->isVisible());
            QVERIFY(!ed->COMMIT_FLG);
            // toString() turns a NULL column into empty text, so this holds whether the column is
            // NULL or empty.
            QCOMPARE(company(env, "DAIHYO").toString(), QString(""));
        }
        delete ed;
    }

    // Another workstation changed the row: the conflict message, nothing
    // saved, the catalogue untouched, the editor open.
    void conflict()
    {
        MasterEnv env;
        TF_kaisya_sub *ed = open();
        // The second connection must write after the editor has read the row, or there would be
        // nothing to conflict with. It changes KAISYA_NAME while the editor changes TENPO_NAME, so
        // edits to different columns of the row conflict too.
        auto other = env.dm.db.openAnother("OTHER");
        other->exec("UPDATE T_KAISYA SET KAISYA_NAME = ?", {"よそ"});
        type(ed->DBCB_TENPO_NAME->lineEdit(), "部門");
        ed->A_COMMITExecute();
        QCOMPARE(env.prompts.texts(), QStringList{TRecordEditor::ConflictText()});
        QCOMPARE(env.prompts.shown().first().kind, Prompter::Error);
        QVERIFY(ed->isVisible());
        QVERIFY(!ed->COMMIT_FLG);
        QCOMPARE(company(env, "KAISYA_NAME").toString(), QString("よそ"));
        // The store word is still the one the fresh database starts with, and caption and lookup
        // copy agree with it: a refused save leaves all three as they were.
        QCOMPARE(company(env, "TENPO_NAME").toString(), QString("店舗"));
        QCOMPARE(caption(env, "売上", "TENPO_CD"), QString("店舗コードNo"));
        QCOMPARE(env.dm.lookup->TenpoWord(), QString("店舗"));
        // The pending change makes the cancel ask.
        env.prompts.clear();
        // The answer is queued before the action because the question is asked and answered inside
        // A_CANCELExecute.
        env.prompts.answer(Prompter::AnswerYes);
        ed->A_CANCELExecute();
        QCOMPARE(env.prompts.texts(), QStringList{"中止してよろしいですか？\n\n※現在編集中の内容は破棄されます。"});
        QVERIFY(!ed->isVisible());
        delete ed;
    }

    // The words hold 40 bytes of code page 932: 20 Japanese characters.
    void wordWidth_data()
    {
        QTest::addColumn<QString>("full");
        QTest::addColumn<QString>("extra");
        // A wide character takes 2 bytes and a narrow one 1. So 20 wide or 40 narrow characters
        // fill the 40 bytes exactly, and 39 narrow ones leave 1 byte, too little for 門 (39 + 2 =
        // 41).
        QTest::newRow("20 wide, 21st refused") << QString(20, QChar(u'部')) << "門";
        QTest::newRow("40 narrow, 41st refused") << QString(40, 'a') << "b";
        QTest::newRow("39 narrow, wide one refused") << QString(39, 'a') << "門";
    }
    void wordWidth()
    {
        QFETCH(QString, full);
        QFETCH(QString, extra);
        MasterEnv env;
        TF_kaisya_sub *ed = open();
        for (QComboBox *cb : {ed->DBCB_TENPO_NAME, ed->DBE_SYOHIN_NAME}) {
            type(cb->lineEdit(), full);
            QCOMPARE(cb->currentText(), full);
            // Puts the cursor behind the text without selecting anything. type() cannot be used
            // here, as it would clear the field first and the extra character would then fit.
            cb->lineEdit()->end(false);
            QInputMethodEvent ime;
            ime.setCommitString(extra);
            QCoreApplication::sendEvent(cb->lineEdit(), &ime);
            QCOMPARE(cb->currentText(), full);
        }
        ed->A_COMMITExecute();
        QVERIFY(ed->COMMIT_FLG);
        QCOMPARE(company(env, "TENPO_NAME").toString(), full);
        QCOMPARE(company(env, "SYOHIN_NAME").toString(), full);
        // The caption must have room for more than the word: 20 wide characters plus 名 make 42
        // bytes and are stored uncut.
        QCOMPARE(caption(env, "店舗", "TENPO_NAME"), full + "名");
        delete ed;
    }

    // Closing with the close box asks to save; Yes saves and closes.
    void closeQuestion()
    {
        MasterEnv env;
        TF_kaisya_sub *ed = open();
        type(ed->DBE_NAME, "新社名");
        // close() asks within the call, so the answer has to be waiting by then.
        env.prompts.answer(Prompter::AnswerYes);
        ed->close();
        QCOMPARE(env.prompts.texts(), QStringList{"内容を保存しますか？"});
        QVERIFY(!ed->isVisible());
        QVERIFY(ed->COMMIT_FLG);
        QCOMPARE(company(env, "KAISYA_NAME").toString(), QString("新社名"));
        delete ed;
    }

    // Through the main window: the captions follow the saved store word.
    void mainWindowCaptions()
    {
        // ProgramStart brings up the program here instead of MasterEnv. The settings are written
        // before Start so that it finds the path of the test database.
        TestRegistryFile reg;
        ScriptedPrompter prompts;
        Timing::setScale(0);
        TestDb db(QStringLiteral("TESTDB"));
        ProgramStart::WriteSettings(db.path());
        ProgramStart::Start();
        QCOMPARE(F_main->A_M_TENPO->text(), QString("店舗"));
        QVERIFY(F_main->A_M_KAISYA->isEnabled());
        bool seen = false;
        // The menu action returns only after the editor has closed, so the test cannot act on it
        // from the next line. The zero timer is set first and fires once the editor's own event
        // loop runs; without it the trigger would wait forever.
        QTimer::singleShot(0, [&] {
            QVERIFY(F_kaisya_sub && F_kaisya_sub->isVisible());
            // Set only after the visibility check has passed, so the check after the trigger also
            // catches an editor that never appeared.
            seen = true;
            QCOMPARE(F_kaisya_sub->parentWidget(), F_main);
            type(F_kaisya_sub->DBCB_TENPO_NAME->lineEdit(), "部門");
            F_kaisya_sub->A_COMMITExecute();
        });
        F_main->A_M_KAISYA->trigger();
        QVERIFY(seen);
        // The test does not delete this editor; the opener has done so by the time the trigger
        // returns.
        QVERIFY(!F_kaisya_sub);
        QVERIFY(prompts.texts().isEmpty());
        QCOMPARE(F_main->A_M_TENPO->text(), QString("部門"));
        QCOMPARE(F_main->A_M_TENPO->statusTip(), QString("部門を登録します。"));
        // Captions composed from the word must follow as well, including one that joins it to the
        // product word.
        QCOMPARE(F_main->A_SYUKEI_TENPO_M->text(), QString("部門別"));
        QCOMPARE(F_main->A_CROSS_SYOHIN->text(), QString("商品・部門別"));
        if (F_menu) QCOMPARE(F_menu->ButtonFor(F_main->A_M_TENPO)->text(), QString("部門"));
        // The program is ended while the database, prompter and registry file declared above still
        // exist.
        ProgramStart::End();
    }
};

// Supplies main() with an application object. The moc include after it is needed because a class
// with Q_OBJECT is defined in this source file.
QTEST_MAIN(TestCompany)
#include "tst_company.moc"
