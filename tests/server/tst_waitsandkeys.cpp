// What the clerk does while the program waits for the server (the relay on
// the loopback address keeps the answer until the clerk has typed): keys
// typed meanwhile reach the window once the wait is over, in the order
// typed, a shortcut among them acting then; clicks and a drag's mouse moves
// do nothing, neither during the wait nor after it; where the wait ends in a
// message (the connection lost), what was typed meanwhile is dropped.
#include <QtTest>
#include <functional>
#include <memory>

#include "../masters/MasterTestEnv.h"
#include "ModalDriver.h"
#include "RelayedTest.h"
#include "TcpRelay.h"
#include "core/DbControls.h"
#include "core/Fclose.h"
#include "core/MultiTitleDBGrid.h"
#include "core/WindowConventions.h"
#include "data/AnswerWatch.h"
#include "data/Connection.h"
#include "data/ServerCall.h"
#include "masters/Ftenpo.h"
#include "masters/Ftenpo_sub.h"
#include "platform/ClerkWait.h"
#include "platform/HeldInput.h"
#include "platform/MainWait.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QVBoxLayout>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace {

// Six stores, A to F.
struct Env : MasterEnv {
    Env()
    {
        DM_p->AUTO_LIST = false;
        for (const char *cd : {"A", "B", "C", "D", "E", "F"}) dm.tenpo(cd);
        dm.lookup->Master_Refresh();
    }
};

// The busy window that shows a wait for the server, while it shows.
TF_close *waitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *c = qobject_cast<TF_close *>(w); c && c->objectName() == "F_wait" && c->isVisible()) return c;
    return nullptr;
}

// The store list, shown and active, its grid with the keyboard on the first
// row; ids: the stores in the list's order.
struct StoreList {
    std::unique_ptr<TF_tenpo> window;
    QStringList ids;
    StoreList()
    {
        window.reset(F_tenpo = new TF_tenpo(nullptr));
        window->Show();
        window->Activated();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        ids = columnValues(*window->ListDataset(), "TENPO_ID");
        QCOMPARE(ids.size(), 6);
        window->DBGrid1->setFocus();
        window->DBGrid1->setCurrentIndex(window->DBGrid1->model()->index(0, firstColumn()));
        QCOMPARE(row(), 0);
    }
    QWindow *handle() const { return window->windowHandle(); }
    int firstColumn() const
    {
        int column = 0;
        while (column < grid()->model()->columnCount() && grid()->isColumnHidden(column)) ++column;
        return column;
    }
    TMultiTitleDBGrid *grid() const { return window->DBGrid1; }
    // The grid's current row, which must be the list's record.
    int row() const
    {
        const int r = grid()->currentIndex().row();
        const QString record = window->ListDataset()->fieldByName("TENPO_ID").asString();
        return r >= 0 && r < ids.size() && ids[r] == record ? r : -2;
    }
    // The centre of a row's first cell in the window.
    QPoint rowPoint(int r) const
    {
        const QRect cell = grid()->visualRect(grid()->model()->index(r, firstColumn()));
        return grid()->viewport()->mapTo(window.get(), cell.center());
    }
};

void click(QWindow *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QTest::keyClick(w, Qt::Key(key), mods);
}

// Keys typed in a window, as the window system hands them over: '\r' is
// Enter, '^' F1, '!' F11.
void typeKeys(QWindow *w, const QString &script)
{
    for (const QChar ch : script) {
        const int key = ch == QLatin1Char('\r')  ? int(Qt::Key_Return)
                        : ch == QLatin1Char('^') ? int(Qt::Key_F1)
                        : ch == QLatin1Char('!') ? int(Qt::Key_F11)
                                                 : ch.toUpper().unicode();
        const QString text = ch == QLatin1Char('^') || ch == QLatin1Char('!') ? QString() : QString(ch);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(w, QEvent::KeyPress, key,
                                                                                           Qt::NoModifier, text);
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(w, QEvent::KeyRelease, key,
                                                                                           Qt::NoModifier, text);
    }
}

} // namespace

class TestWaitsAndKeys : public RelayedTest {
    Q_OBJECT

    // The workstation goes through the relay, its waits shown in the busy
    // window after 40 ms.
    void relayed(Env &env)
    {
        throughRelay(env.dm);
        TF_close::ShowWaits(env.dm.c(), nullptr);
        ServerCall::showAfterMs = 40;
    }

    // Runs action (a call to the server) with the relay silent. Once its wait
    // shows, the clerk's `during` runs in the window `clerk`; then the relay
    // answers, or, with `lose`, the server is refused and the watch gives
    // the connection up.
    void silentWait(QWindow *clerk, const std::function<void()> &action, const std::function<void()> &during,
                    bool lose = false)
    {
        if (lose) AnswerWatch::limitMs = 24 * 3600 * 1000;   // not before the clerk has typed
        bool seen = false;
        QElapsedTimer began;
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, this, [&] {
            if (seen || m_relay->kept() == 0 || !waitWindow()) return;
            // The watch asks the server only after a while.
            if (lose && began.elapsed() < 2000) return;
            seen = true;
            activate(clerk);
            during();
            if (lose) {
                m_relay->setDown(true);
                AnswerWatch::limitMs = 50;
            } else {
                m_relay->resume();
            }
        });
        m_relay->stall();
        look.start();
        began.start();
        {
            const Unstall bound(*m_relay);
            action();
        }
        look.stop();
        activate(clerk);
        QVERIFY(seen);
        QVERIFY(!waitWindow());
    }
    // The busy window shows without taking the keyboard, which the offscreen
    // platform gives it all the same: the clerk's window is the active one,
    // as on the desktop.
    static void activate(QWindow *clerk)
    {
        QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
            clerk, Qt::ActiveWindowFocusReason);
    }

private slots:
    void cleanup()
    {
        RelayedTest::cleanup();
        AnswerWatch::limitMs = AnswerWatch::kLimitMs;
        ServerCall::showAfterMs = ServerCall::kShowAfterMs;
    }

    // The list reads its rows again while the clerk types: the keys act
    // once the reading is over (not inside it, nor inside a wait that
    // follows it), in order: the grid moves,
    // and a shortcut (F2, 編集) edits the record the keys moved to.
    void keysReachTheListAfterTheWait_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("row");          // current afterwards
        QTest::addColumn<int>("editedRow");    // -1: no editor
        QTest::newRow("three Down keys") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << 3 << -1;
        QTest::newRow("two Down keys and F2") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_F2} << 2 << 2;
    }
    void keysReachTheListAfterTheWait()
    {
        QFETCH(QList<int>, keys);
        QFETCH(int, row);
        QFETCH(int, editedRow);
        Env env;
        relayed(env);
        StoreList list;
        QString edited;
        ModalDriver<TRecordEditor> editor([&](TRecordEditor *e) {
            edited = e->EDIT_ID;
            e->reject();
        });
        silentWait(list.handle(), [&] { QVERIFY(list.window->ReadListAgain()); },
                   [&] {
                       for (const int key : keys) click(list.handle(), key);
                   });
        // Not inside the reading, nor inside a wait of the window's thread
        // after it (here a pause, which handles events): afterwards.
        QCOMPARE(list.row(), 0);
        MainWait::pause(50);
        QCOMPARE(list.row(), 0);
        QVERIFY(HeldInput::Waiting() > 0);
        QTRY_COMPARE_WITH_TIMEOUT(HeldInput::Waiting(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(list.row(), row, 10000);
        if (editedRow >= 0) {
            QTRY_VERIFY_WITH_TIMEOUT(editor.finished(), 10000);
            QCOMPARE(edited, list.ids[editedRow]);
        } else {
            QVERIFY(edited.isEmpty());
        }
        QCOMPARE(env.prompts.texts(), QStringList());
    }

    // A record editor waits for the server while the clerk types on into
    // its field, keys and what the input method commits by turns: all of it
    // arrives afterwards, in the order typed.
    void typingReachesTheEditorAfterTheWait()
    {
        Env env;
        relayed(env);
        std::unique_ptr<TF_tenpo_sub> editor(openEditor(F_tenpo_sub));
        QLineEdit *name = editor->DBE_TENPO_NAME;
        editor->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(editor.get()));
        name->setFocus();
        name->clear();
        QWindow *w = editor->windowHandle();
        silentWait(w, [&] { env.dm.c().scalar("SELECT COUNT(*) FROM T_TENPO"); },
                   [&] {
                       QTest::keyClick(w, '2');
                       QTest::keyClick(w, '0');
                       QInputMethodEvent committed;
                       committed.setCommitString(QStringLiteral("年"));
                       QCoreApplication::sendEvent(name, &committed);
                       QTest::keyClick(w, '6');
                   });
        QCOMPARE(name->text(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(name->text(), QStringLiteral("20年6"), 10000);
    }

    // A drag begun on a row before the wait goes on over the rows during it,
    // and the clerk clicks another row: the current row and the list's
    // record stay, during the wait and after it.
    void clicksAndADragDoNothing()
    {
        Env env;
        relayed(env);
        StoreList list;
        QWindow *w = list.handle();
        QTest::mousePress(w, Qt::LeftButton, {}, list.rowPoint(1));
        QCOMPARE(list.row(), 1);
        int duringWait = -1;
        silentWait(list.handle(), [&] { QVERIFY(list.window->ReadListAgain()); },
                   [&] {
                       QTest::mouseMove(w, list.rowPoint(3));
                       QTest::mouseMove(w, list.rowPoint(4));
                       duringWait = list.row();
                   });
        QTest::mouseRelease(w, Qt::LeftButton, {}, list.rowPoint(1));
        silentWait(list.handle(), [&] { QVERIFY(list.window->ReadListAgain()); },
                   [&] { QTest::mouseClick(w, Qt::LeftButton, {}, list.rowPoint(5)); });
        QCoreApplication::processEvents();
        QCOMPARE(duringWait, 1);
        QCOMPARE(list.row(), 1);
        QCOMPARE(env.prompts.texts(), QStringList());
    }

    // Three new stores typed in one go from the store list (F1, code, Enter,
    // name, F11, F1, …), the first save waiting for the server while the
    // clerk types the other two: what was typed in the editor that its save
    // then closed goes where the keyboard is as each key is handed over
    // (the list, whose F1 opens the next editor, which takes the next
    // store), as a typist expects of type-ahead; all three are saved.
    void typeAheadGoesWhereTheKeyboardIs()
    {
        Env env;
        WindowConventions::install();   // Enter moves between fields, as in the program
        relayed(env);
        const auto check = env.dm.db.openAnother("check");
        StoreList list;
        bool typedAhead = false;
        ModalDriver<TF_tenpo_sub> first([&](TF_tenpo_sub *ed) {
            QTRY_VERIFY(ed->DBE_TENPO_CD->hasFocus());
            QWindow *w = ed->windowHandle();
            typeKeys(w, QStringLiteral("0901\rshop91"));
            // F11: once its save waits for the server, the rest is typed.
            QTimer look;
            look.setInterval(10);
            connect(&look, &QTimer::timeout, this, [&] {
                if (typedAhead || m_relay->kept() == 0 || !waitWindow()) return;
                typedAhead = true;
                activate(w);
                typeKeys(w, QStringLiteral("^0902\rshop92!^0903\rshop93!"));
                m_relay->resume();
            });
            m_relay->stall();
            look.start();
            const Unstall bound(*m_relay);
            typeKeys(w, QStringLiteral("!"));
        });
        // As a window manager does, which activates the window left on top
        // when one closes: the offscreen platform leaves the focus nowhere.
        QTimer manager;
        manager.setInterval(20);
        connect(&manager, &QTimer::timeout, this, [&] {
            if (QGuiApplication::focusWindow()) return;
            QWidget *top = QApplication::activeModalWidget();
            (top && top->isVisible() ? top : list.window.get())->activateWindow();
        });
        manager.start();
        click(list.handle(), Qt::Key_F1);
        QVERIFY(first.finished());
        QVERIFY(typedAhead);
        const auto stores = [&] {
            QStringList l;
            Query q = check->exec("SELECT TENPO_CD || '/' || TENPO_NAME FROM T_TENPO WHERE TENPO_CD STARTING WITH '09' "
                                      "ORDER BY TENPO_CD");
            while (q.next()) l << q.value(0).toString();
            return l;
        };
        QTRY_COMPARE_WITH_TIMEOUT(HeldInput::Waiting(), 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(stores(), (QStringList{"0901/shop91", "0902/shop92", "0903/shop93"}), 20000);
        QVERIFY(!QApplication::activeModalWidget());
        QTRY_COMPARE(list.window->ListDataset()->recordCount(), 9);
        QCOMPARE(env.prompts.texts(), QStringList());
    }

    // The list's reading ends in the lost connection's message: the keys
    // typed during the wait never act (they were not typed for the box nor
    // for what shows after it).
    void keysDroppedWhenTheWaitEndsInAMessage()
    {
        Env env;
        relayed(env);
        StoreList list;
        silentWait(list.handle(), [&] { list.window->ReadListAgain(); },
                   [&] {
                       for (int i = 0; i < 3; ++i) click(list.handle(), Qt::Key_Down);
                   },
                   true);
        const QStringList said = env.prompts.texts();
        QVERIFY2(said.size() == 1 && said[0].startsWith("データベースサーバとの接続が切れ"),
                 qPrintable(said.join("\n---\n")));
        QCOMPARE(HeldInput::Waiting(), 0);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(list.row(), 0);
    }

    // A window asked for inside a wait that holds the clerk's input (one a
    // save could open between two of its statements), a window of the
    // program or one of the toolkit's: the keys typed into it reach it (an
    // Enter answers the toolkit's), and the wait holds again once it has
    // gone.
    void windowShownInsideAWaitGetsItsKeys_data()
    {
        QTest::addColumn<bool>("toolkits");
        QTest::newRow("a window of the program") << false;
        QTest::newRow("the toolkit's input dialog") << true;
    }
    void windowShownInsideAWaitGetsItsKeys()
    {
        QFETCH(bool, toolkits);
        Env env;
        WindowConventions::install();
        relayed(env);
        StoreList list;
        std::unique_ptr<QDialog> window;
        QLineEdit *field = nullptr;
        if (toolkits) {
            auto *d = new QInputDialog(list.window.get());
            d->setLabelText(QStringLiteral("数量"));
            window.reset(d);
        } else {
            window = std::make_unique<QDialog>(list.window.get());
            field = new QLineEdit(window.get());
            (new QVBoxLayout(window.get()))->addWidget(field);
        }
        window->setModal(true);
        // The clerk types once the window has the keyboard; a window that
        // never gets the keys is closed after a while.
        QTimer clerk;
        clerk.setInterval(20);
        connect(&clerk, &QTimer::timeout, this, [&] {
            if (QApplication::activeModalWidget() != window.get() || !window->windowHandle()->isActive()) return;
            clerk.stop();
            // Enter moves on in a window of the program: it is closed by hand.
            typeKeys(window->windowHandle(), toolkits ? QStringLiteral("42\r") : QStringLiteral("42"));
            if (!toolkits) QTimer::singleShot(0, window.get(), &QDialog::accept);
            QTimer::singleShot(3000, window.get(), &QDialog::reject);
        });
        int result = -1;
        bool heldBefore = false, heldAfter = false;
        {
            ServerCall wait(env.dm.c());
            wait.pause(100);
            heldBefore = ClerkWait::current() && ClerkWait::current()->held();
            clerk.start();
            result = window->exec();
            heldAfter = ClerkWait::current() && ClerkWait::current()->held() && QApplication::overrideCursor();
        }
        QVERIFY(heldBefore);
        QCOMPARE(result, int(QDialog::Accepted));
        const QString typed = toolkits ? static_cast<QInputDialog *>(window.get())->textValue() : field->text();
        QCOMPARE(typed, QStringLiteral("42"));
        QVERIFY(heldAfter);
        QVERIFY(!QApplication::overrideCursor());
    }
};

QTEST_MAIN(TestWaitsAndKeys)
#include "tst_waitsandkeys.moc"
