// Keys kept during a wait and handed over where no window has the keyboard
// (the window they were typed in has closed, and the next one is not active
// yet): they wait for a window to have it, and reach that one. The while
// they wait is counted for those keys only, and only once they could go.
#include <QtTest>
#include <functional>
#include <memory>

#include "platform/HeldInput.h"
#include "platform/MainWait.h"

#include <QLineEdit>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

namespace {

// A window that is one field.
struct Field {
    QLineEdit edit;
    explicit Field(const char *name)
    {
        edit.setObjectName(QLatin1String(name));
        edit.resize(200, 30);
    }
    QWindow *window() const { return edit.windowHandle(); }
    void showActive()
    {
        edit.show();
        edit.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&edit));
    }
};

// A key as the window system hands it to a window.
void type(QWindow *w, char ch)
{
    const int key = QChar(QLatin1Char(ch)).toUpper().unicode();
    const QString text = QString(QLatin1Char(ch));
    for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
        QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(w, t, key, Qt::NoModifier,
                                                                                           text);
}

// A key typed in `in` during a wait; `in` closes for good before the wait
// ends, which leaves the keyboard nowhere.
void typedThenClosed(std::unique_ptr<Field> &in, char ch)
{
    {
        const HeldInput held;
        type(in->window(), ch);
        in.reset();
    }
    QTRY_VERIFY(!QGuiApplication::focusWindow());
    QCoreApplication::processEvents();
    QCOMPARE(HeldInput::Waiting(), 2);
}

} // namespace

class TestHeldInput : public QObject {
    Q_OBJECT

private slots:
    void keysWaitForTheNextWindow_data()
    {
        QTest::addColumn<std::function<void()>>("before");
        // Keys handed over all at once by a click end their wait for a
        // window: a second later it gives up nothing for keys kept after.
        QTest::newRow("after keys a click handed over") << std::function<void()>([] {
            Field behind("behind");
            auto first = std::make_unique<Field>("first");
            behind.showActive();
            first->showActive();
            typedThenClosed(first, 'x');
            QTest::mouseClick(behind.window(), Qt::LeftButton, {}, QPoint(10, 10));
            QCOMPARE(HeldInput::Waiting(), 0);
            QTest::qWait(1300);
        });
        // The window's thread waits (for the server, say) longer than the
        // keys would wait for a window: they could not go meanwhile.
        QTest::newRow("through a wait of the window's thread") << std::function<void()>([] {});
    }
    void keysWaitForTheNextWindow()
    {
        QFETCH(std::function<void()>, before);
        before();
        if (QTest::currentTestFailed()) return;
        auto typedIn = std::make_unique<Field>("typed in");
        Field next("next");
        typedIn->showActive();
        typedThenClosed(typedIn, 'y');
        MainWait::pause(1300);
        QCoreApplication::processEvents();
        next.showActive();
        QTRY_COMPARE(HeldInput::Waiting(), 0);
        QCOMPARE(next.edit.text(), QStringLiteral("y"));
    }
};

QTEST_MAIN(TestHeldInput)
#include "tst_heldinput.moc"
