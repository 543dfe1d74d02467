/*
 * Links Qt editors to the fields of a one-record Dataset through DataLink and checks both
 * directions. A changed field shows in its editor; typing puts the dataset into Edit, and the text
 * reaches the field when the focus leaves or DataLink::updateFocused() is called. Text limits are
 * counted in code page 932 bytes, where the kana and kanji used here take two each. Tests that
 * need the dataset build their own Fixture, so no edits carry over between them.
 */
#include <QtTest>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "TestSupport.h"
#include "core/DbControls.h"

namespace {
// Japanese text arrives through the input method.
void commitText(QWidget *w, const QString &text)
{
    // sendEvent delivers the event before it returns, so the caller can check the text on the next
    // line.
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(w, &e);
}
} // namespace

class TestDbControls : public QObject {
    Q_OBJECT

    struct Fixture {
        // Declared before the window and so destroyed after it: the linked editors, which become
        // children of the window through its layout, go while the dataset still exists.
        Dataset ds{"CDS_CLASS"};
        QWidget window;
        QLineEdit *code = new QLineEdit;
        DbButtonEdit *price = new DbButtonEdit;
        QPlainTextEdit *memo = new QPlainTextEdit;
        QCheckBox *closed = new QCheckBox;
        QSpinBox *month = new QSpinBox;
        QDateEdit *day = new QDateEdit;
        QComboBox *rule = new QComboBox;
        QPushButton *other = new QPushButton("other");
        Fixture()
        {
            ds.addField("CLASS_CD", FieldType::String, 4).setAlignment(Qt::AlignCenter);
            // Two formats for one value: 1234.5 shows as "1,234.5" at rest and as "1234.5" while
            // the field has the focus.
            ds.addField("TANKA", FieldType::Money).setDisplayFormat(",0.##").setEditFormat("0.##");
            ds.addField("BIKOU", FieldType::String, 6);
            ds.addField("ACTIVE_FLG", FieldType::String, 4);
            ds.addField("KESSANTSUKI", FieldType::SmallInt);
            ds.addField("URIAGE_DATE", FieldType::Date);
            ds.addField("HASU_SYORI", FieldType::String, 8);
            ds.createDataset();
            ds.append();
            ds.fieldByName("CLASS_CD").setValue("01");
            ds.fieldByName("TANKA").setValue(1234.5);
            ds.fieldByName("KESSANTSUKI").setValue(3);
            ds.fieldByName("URIAGE_DATE").setValue(QDate(2014, 11, 30));
            ds.fieldByName("HASU_SYORI").setValue("切捨て");
            ds.post();
            ds.mergeChangeLog();
            rule->addItems({"四捨五入", "切捨て", "切上げ"});
            auto *lay = new QVBoxLayout(&window);
            for (QWidget *w : std::initializer_list<QWidget *>{code, price, memo, closed, month, day, rule, other}) lay->addWidget(w);
            new DataLink(code, &ds, "CLASS_CD");
            new DataLink(price, &ds, "TANKA");
            new DataLink(memo, &ds, "BIKOU");
            (new DataLink(closed, &ds, "ACTIVE_FLG"))->setCheckValues(QString("終了"), QVariant());
            new DataLink(month, &ds, "KESSANTSUKI");
            new DataLink(day, &ds, "URIAGE_DATE");
            new DataLink(rule, &ds, "HASU_SYORI");
            window.show();
            window.activateWindow();
            // Focus changes reach the editors only in an active window, so the tests must not
            // begin before this. A failure here returns from the constructor only; the test body
            // goes on.
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
    };

private slots:
    void showsAndWritesBack()
    {
        ScriptedPrompter prompts;
        Fixture fx;
        QCOMPARE(fx.code->text(), QString("01"));
        QCOMPARE(fx.code->alignment(), Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(fx.price->text(), QString("1,234.5"));
        QCOMPARE(fx.month->value(), 3);
        QCOMPARE(fx.day->date(), QDate(2014, 11, 30));
        QCOMPARE(fx.rule->currentText(), QString("切捨て"));
        QVERIFY(!fx.closed->isChecked());

        // Focus shows the edit text; typing puts the dataset into Edit.
        fx.price->setFocus();
        QCOMPARE(fx.price->text(), QString("1234.5"));
        // Taking the focus changes the text shown but does not start an edit; that waits for the
        // first typed character.
        QCOMPARE(fx.ds.state(), DatasetState::Browse);
        fx.price->selectAll();
        QTest::keyClicks(fx.price, "99.5");
        QCOMPARE(fx.ds.state(), DatasetState::Edit);
        // Moving the focus to a widget without a link is what makes the price editor write its
        // text to the field.
        fx.other->setFocus();
        QCOMPARE(fx.ds.fieldByName("TANKA").asFloat(), 99.5);
        QCOMPARE(fx.price->text(), QString("99.5"));

        // A refused text is reported and the focus goes back.
        fx.price->setFocus();
        fx.price->selectAll();
        QTest::keyClicks(fx.price, "abc");
        // Return checks the text without the focus leaving first.
        QTest::keyClick(fx.price, Qt::Key_Return);
        QCOMPARE(prompts.texts(), QStringList{"'abc' は有効な浮動小数点数ではありません。"});
        QVERIFY(fx.price->hasFocus());
        fx.price->selectAll();
        QTest::keyClicks(fx.price, "x");
        // Another window taking the focus (the editor's cancel question) is
        // not leaving the field: nothing is reported over it, the text stays.
        QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(fx.price, &away);
        QCOMPARE(prompts.texts().size(), 1);
        QCOMPARE(fx.price->text(), QString("x"));
        QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(fx.price, &back);
        fx.price->selectAll();
        QTest::keyClicks(fx.price, "5");

        // The save handler flushes the focused edit.
        QVERIFY(DataLink::updateFocused());
        QCOMPARE(fx.ds.fieldByName("TANKA").asFloat(), 5.0);

        fx.closed->click();
        QCOMPARE(fx.ds.fieldByName("ACTIVE_FLG").asString(), QString("終了"));
        // The unchecked value was given as an empty QVariant, so clearing the box writes null, not
        // an empty string.
        fx.closed->click();
        QVERIFY(fx.ds.fieldByName("ACTIVE_FLG").isNull());

        fx.rule->setFocus();
        fx.rule->setCurrentIndex(2);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex(), so the
        // signal is sent by hand.
        emit fx.rule->activated(2);
        QCOMPARE(fx.ds.fieldByName("HASU_SYORI").asString(), QString("切上げ"));

        fx.month->setFocus();
        fx.month->setValue(12);
        fx.other->setFocus();
        QCOMPARE(fx.ds.fieldByName("KESSANTSUKI").asInteger(), 12);

        fx.memo->setFocus();
        commitText(fx.memo, "備考です");   // 8 bytes, the field holds 6
        // Three characters of two bytes fill the six bytes exactly; the fourth is dropped.
        QCOMPARE(fx.memo->toPlainText(), QString("備考で"));
        fx.other->setFocus();
        QCOMPARE(fx.ds.fieldByName("BIKOU").asString(), QString("備考で"));

        fx.ds.post();
        // Cancel of a later edit shows the posted values again.
        fx.ds.edit();
        fx.ds.fieldByName("CLASS_CD").setValue("77");
        // A value set on the field shows at once in the linked editor, though that editor does not
        // have the focus.
        QCOMPARE(fx.code->text(), QString("77"));
        fx.ds.cancel();
        QCOMPARE(fx.code->text(), QString("01"));
    }

    void byteLimitAndReadOnly()
    {
        Fixture fx;
        fx.code->setFocus();
        fx.code->selectAll();
        QTest::keyClicks(fx.code, "12345");   // 4 bytes at most
        QCOMPARE(fx.code->text(), QString("1234"));
        fx.code->selectAll();
        commitText(fx.code, "大大大");   // keeps what fits, as typing does
        // Six bytes are offered to a four-byte field, so two of the three characters stay.
        QCOMPARE(fx.code->text(), QString("大大"));
        fx.code->selectAll();
        commitText(fx.code, "大大");
        // The field is already full with four bytes, so even a single-byte character is turned
        // away and the text before it stays.
        commitText(fx.code, "1");
        QCOMPARE(fx.code->text(), QString("大大"));
        fx.other->setFocus();
        QCOMPARE(fx.ds.fieldByName("CLASS_CD").asString(), QString("大大"));

        Cp932Validator v(3);
        QString s = "ab";
        int pos = 0;
        QCOMPARE(v.validate(s, pos), QValidator::Acceptable);
        // Too long: the characters just before the cursor go.
        s = "a大b";
        pos = 2;
        QCOMPARE(v.validate(s, pos), QValidator::Acceptable);
        QCOMPARE(s, QString("ab"));
        QCOMPARE(pos, 1);
        // Four bytes again, but with the cursor at the start the validator has nothing it may cut
        // and refuses the text.
        s = "大大";
        pos = 0;
        QCOMPARE(v.validate(s, pos), QValidator::Invalid);   // nothing before the cursor to cut

        fx.ds.post();
        fx.ds.fieldByName("CLASS_CD").setReadOnly(true);
        fx.ds.first();   // any refresh applies the new state
        QVERIFY(fx.code->isReadOnly());
        // A closed dataset has no record to show, so the editors turn read-only and empty.
        fx.ds.close();
        QVERIFY(fx.price->isReadOnly());
        QVERIFY(fx.code->text().isEmpty());
    }

    // A paste longer than the field keeps what fits, counted in code page
    // 932 bytes, wherever the cursor stands.
    void pasteIsCut_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty field") << "" << 0 << "備考欄テキスト" << "備考欄";
        QTest::newRow("half-width") << "" << 0 << "ABCDEFGH" << "ABCDEF";
        // "A" and two characters take five bytes. The third would need seven, so the last byte
        // stays unused.
        QTest::newRow("no split of a double-byte character") << "A" << 1 << "備考欄" << "A備考";
        // Two of the six bytes are taken, so four pasted characters go in between and the "B"
        // after the cursor is kept.
        QTest::newRow("in the middle") << "AB" << 1 << "xyzxyz" << "AxyzxB";
        QTest::newRow("full") << "ABCDEF" << 6 << "G" << "ABCDEF";
    }
    void pasteIsCut()
    {
        QFETCH(QString, before);
        QFETCH(int, cursor);
        QFETCH(QString, pasted);
        Fixture fx;   // BIKOU holds 6 bytes
        auto *e = new QLineEdit;
        fx.window.layout()->addWidget(e);
        new DataLink(e, &fx.ds, "BIKOU");
        // Set after the link is made, because linking shows the field's own value in the editor.
        // The cursor comes last, since setText() moves it to the end.
        e->setText(before);
        e->setCursorPosition(cursor);
        QGuiApplication::clipboard()->setText(pasted);
        e->paste();
        QTEST(e->text(), "expected");
    }

    void buttonEdit()
    {
        DbButtonEdit e;
        QSignalSpy spy(&e, &DbButtonEdit::buttonClicked);
        // Triggers the action itself, so neither a visible window nor a mouse position is needed.
        e.buttonAction()->trigger();
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_MAIN(TestDbControls)
#include "tst_dbcontrols.moc"
