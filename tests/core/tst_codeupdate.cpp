/*
 * Runs the dialog once per table row: the listed codes go into T_GROUP, the width is typed into
 * the inner line edit of E_KETA, and Button1Click is called directly. The expected message decides
 * the other checks as well. An empty message means COMMIT_FLG is set and the dialog has closed;
 * any other text means it is still open with the flag unset.
 */
#include <QtTest>

#include "DataModules.h"
#include "core/Fcode_update.h"

#include <QLineEdit>
#include <QSpinBox>

// The code-width dialog: its messages, and the codes left as they were
// whenever it refuses.
class TestCodeUpdate : public QObject {
    Q_OBJECT

private slots:
    void messages_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("digits");   // as typed into the box
        QTest::addColumn<QString>("message");  // empty: done
        QTest::addColumn<QStringList>("after");
        const QString dup = "登録エラーが発生しました。\n桁数変更後のコードNoが重複している可能性があります。";
        QTest::newRow("done") << QStringList{"5", "10"} << "3" << "" << QStringList{"005", "010"};
        QTest::newRow("width 0") << QStringList{"5"} << "0" << "桁数が不正です。" << QStringList{"5"};
        QTest::newRow("no width") << QStringList{"5"} << "" << "桁数が不正です。" << QStringList{"5"};
        QTest::newRow("letters") << QStringList{"5", "A"} << "2"
                                 << "コードNoが数字のみでないため、桁数変更することができません。" << QStringList{"5", "A"};
        // At width 2 the code "1" would become "01", which the second group already holds, so both
        // codes stay as they are.
        QTest::newRow("duplicate") << QStringList{"1", "01"} << "2" << dup << QStringList{"1", "01"};
    }
    void messages()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, digits);
        QFETCH(QString, message);
        DataModules dm;
        ScriptedPrompter prompts;
        const QString c = dm.klass("X");
        for (const QString &cd : codes) dm.group(cd, c);
        TF_code_update dlg;
        dlg.TBL_NAME = "T_GROUP";
        dlg.CD_COL_NAME = "GROUP_CD";
        dlg.ID_COL_NAME = "GROUP_ID";
        dlg.show();
        QLineEdit *text = dlg.E_KETA->findChild<QLineEdit *>();
        text->setFocus();
        text->selectAll();
        // Emptying the box first lets the "no width" row leave it blank, a state that setting a
        // number could not produce.
        QTest::keyClick(text, Qt::Key_Backspace);
        QTest::keyClicks(text, digits);
        dlg.Button1Click();
        QCOMPARE(prompts.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QCOMPARE(dlg.COMMIT_FLG, message.isEmpty());
        QCOMPARE(dlg.isVisible(), !message.isEmpty());
        QStringList after;
        // Sorted by id, so the result lines up with the order of insertion; sorted by code, "01"
        // would come before "1".
        Query q = dm.c().exec("SELECT GROUP_CD FROM T_GROUP ORDER BY GROUP_ID");
        while (q.next()) after << q.value(0).toString();
        QTEST(after, "after");
    }
};

QTEST_MAIN(TestCodeUpdate)
#include "tst_codeupdate.moc"
