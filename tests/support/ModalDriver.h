#pragma once
// Drives a modal window that the code under test opens and runs itself:
// once a window of type W is the active modal window, `drive` gets it (from
// inside its modal loop).
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <functional>

template <class W>
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(W *)> drive) : m_drive(std::move(drive))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            auto *w = qobject_cast<W *>(QApplication::activeModalWidget());
            if (!w || !w->isVisible()) return;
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
        });
        m_timer.start();
    }
    // It ran and the window has closed.
    bool finished() const { return m_done && (!m_window || !m_window->isVisible()); }

private:
    std::function<void(W *)> m_drive;
    QTimer m_timer;
    QPointer<W> m_window;
    bool m_done = false;
};

// Types text as the user does: each character to whichever widget has the
// focus at that moment.
inline void typeIntoFocus(const QString &text)
{
    for (const QChar ch : text) QTest::keyClick(QApplication::focusWidget(), ch.toLatin1());
}
