// A check that fails inside a modal window's loop (in a lambda that a timer
// runs while a dialog or message box is open) only leaves that lambda: the
// window stays open, the code that opened it never returns, and the test
// program would wait for its watchdog. Every test program links this guard:
// once the running test has failed, it closes the topmost modal window or
// popup, so each loop returns in turn and the failure is reported at once.
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {
void closeWindowsOfAFailedTest()
{
    if (!QTest::currentTestFailed()) return;
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    // Hidden, a dialog's modal loop returns without asking anything.
    if (QWidget *modal = QApplication::activeModalWidget()) modal->hide();
}

void installFailedCheckGuard()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    auto *timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, timer, closeWindowsOfAFailedTest);
    timer->start();
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(installFailedCheckGuard)
