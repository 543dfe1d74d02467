// When a modal window closes (an editor after F12, a message box, a picker
// over an editor), the window it was opened from is the active one again
// and its focused control has the keyboard focus: the next key works
// without a click.
#include <QtTest>

#include "MasterTestEnv.h"
#include "ModalDriver.h"
#include "core/DbControls.h"
#include "core/WindowConventions.h"
#include "masters/Fclass_list.h"
#include "masters/Fclass_sub.h"
#include "masters/Fgroup_sub.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

class TestModalReturn : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        WindowConventions::install();
        TPickerList::RegisterPickerKind(PickerKind::Class, [] { return F_class_list = new TF_class_list; });
    }

    void openerGetsTheKeysBack_data()
    {
        QTest::addColumn<QString>("modal");
        QTest::newRow("record editor closed by F12") << "editor";
        QTest::newRow("message box") << "message box";
        QTest::newRow("picker over an editor, then the editor") << "picker in editor";
    }
    void openerGetsTheKeysBack()
    {
        QFETCH(QString, modal);
        MasterEnv env;
        DM_p->AUTO_LIST = false;
        env.dm.klass("1");
        env.dm.lookup->Master_Refresh();

        // The window the modal one is opened from, its second field focused.
        QWidget opener;
        auto *v = new QVBoxLayout(&opener);
        auto *first = new QLineEdit(&opener);
        auto *second = new QLineEdit(&opener);
        v->addWidget(first);
        v->addWidget(second);
        opener.show();
        QVERIFY(QTest::qWaitForWindowActive(&opener));
        second->setFocus();
        QTRY_VERIFY(second->hasFocus());

        if (modal == "message box") {
            ModalDriver<QMessageBox> driver([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); });
            QMessageBox::warning(&opener, QStringLiteral("確認"), QStringLiteral("テスト"));
            QVERIFY(driver.finished());
        } else if (modal == "editor") {
            env.prompts.answer(Prompter::AnswerYes);   // "中止してよろしいですか？"
            ModalDriver<TRecordEditor> driver([](TRecordEditor *ed) { QTest::keyClick(ed->focusWidget(), Qt::Key_F12); });
            F_class_sub = new TF_class_sub(&opener);
            TRecordEditor::Run(F_class_sub, {}, {});
            QVERIFY(driver.finished());
        } else {
            // F4 on the major category field opens its picker; Esc closes it,
            // the editor has the keys again (F12 works), then the opener.
            // What the editor's loop finds is checked once Run has returned:
            // when the keys went elsewhere the editor is closed here, so that
            // Run returns and the test fails at once.
            QString fieldAfterPicker;
            bool editorActiveAfterPicker = false, closedByF12 = false;
            ModalDriver<TPickerList> pickerDriver([&](TPickerList *p) {
                QTest::keyClick(p->focusWidget(), Qt::Key_Escape);
                QTimer::singleShot(0, [&] {
                    editorActiveAfterPicker = QTest::qWaitFor([] { return F_group_sub && F_group_sub->isActiveWindow(); });
                    QWidget *focus = QApplication::focusWidget();
                    fieldAfterPicker = focus ? focus->objectName() : QString();
                    if (editorActiveAfterPicker && focus && focus->window() == F_group_sub) {
                        env.prompts.answer(Prompter::AnswerYes);
                        QTest::keyClick(focus, Qt::Key_F12);
                        closedByF12 = !F_group_sub || !F_group_sub->isVisible();
                    }
                    if (F_group_sub && F_group_sub->isVisible()) F_group_sub->hide();
                });
            });
            ModalDriver<TRecordEditor> driver([](TRecordEditor *ed) {
                auto *g = static_cast<TF_group_sub *>(ed);
                g->DBE_CLASS_ID->setFocus();
                QTest::keyClick(g->DBE_CLASS_ID, Qt::Key_F4);
            });
            F_group_sub = new TF_group_sub(&opener);
            TRecordEditor::Run(F_group_sub, {}, {});
            QVERIFY(pickerDriver.finished());
            QVERIFY2(editorActiveAfterPicker, "the editor was not the active window again after its picker closed");
            QCOMPARE(fieldAfterPicker, QString("DBE_CLASS_ID"));
            QVERIFY2(closedByF12, "F12 did not close the editor");
        }
        QTRY_VERIFY(opener.isActiveWindow());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(second));
    }
};

QTEST_MAIN(TestModalReturn)
#include "tst_modalreturn.moc"
