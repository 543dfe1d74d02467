#pragma once
// Drives a modal window that the code under test opens and runs itself:
// once a window of type W is the active modal window, `drive` gets it (from
// inside its modal loop).
//
// A check that fails inside a modal loop (in `drive`, or in a lambda the
// window's loop runs) only leaves its lambda: the window stays open and the
// code that opened it never returns. Every test program closes the modal
// window of a test that has failed (FailedCheckGuard); the driver also fails
// the test and closes its window when the window is still open kLimitMs after
// it showed (not driven, or its drive did not close it), saying what was left
// undone. Either way the test ends at once instead of waiting for the test
// program's watchdog.
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <functional>

template <class W>
class ModalDriver {
public:
    static constexpr int kLimitMs = 30000;

    explicit ModalDriver(std::function<void(W *)> drive) : m_drive(std::move(drive))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { driveWhenReady(); });
        m_timer.start();
        // A timer of its own: the one above does not fire again while the
        // drive runs a nested loop (a window the drive opened).
        m_watch.setInterval(50);
        QObject::connect(&m_watch, &QTimer::timeout, &m_watch, [this] { watch(); });
        m_watch.start();
    }
    // It drove the window and the window has closed, or it failed the test
    // and closed the window.
    bool finished() const { return m_gaveUp || (m_done && (!m_window || !m_window->isVisible())); }

private:
    void driveWhenReady()
    {
        auto *w = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!w || !w->isVisible()) return;
        if (!m_window) {
            m_window = w;
            m_shown.start();
        }
        if (!w->isActiveWindow()) {
            // As the window manager does for a window that opens.
            w->activateWindow();
            return;
        }
        if (!QApplication::focusWidget()) return;
        m_timer.stop();
        m_window = w;
        m_drive(w);
        m_done = true;
    }

    void watch()
    {
        if (!m_window || !m_window->isVisible() || !m_shown.hasExpired(kLimitMs)) return;
        m_timer.stop();
        m_watch.stop();
        m_gaveUp = true;
        if (!QTest::currentTestFailed()) {
            const QString what = m_done ? QStringLiteral("its drive left it open") : QStringLiteral("it never had the keyboard to be driven");
            QTest::qFail(qPrintable(QStringLiteral("The modal window %1 \"%2\" was still open %3 s after it showed: %4")
                                        .arg(QLatin1String(m_window->metaObject()->className()), m_window->windowTitle())
                                        .arg(kLimitMs / 1000)
                                        .arg(what)),
                         __FILE__, __LINE__);
        }
        // Hidden, a dialog's modal loop returns (no question asked).
        m_window->hide();
    }

    std::function<void(W *)> m_drive;
    QTimer m_timer, m_watch;
    QElapsedTimer m_shown;
    QPointer<W> m_window;
    bool m_done = false;
    bool m_gaveUp = false;
};

// Types text as the user does: each character to whichever widget has the
// focus at that moment.
inline void typeIntoFocus(const QString &text)
{
    for (const QChar ch : text) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
}
