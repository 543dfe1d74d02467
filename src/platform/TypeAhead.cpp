#include "platform/TypeAhead.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <utility>

namespace {
// The hand-overs begun and not ended yet, oldest first.
QList<QPointer<TypeAhead>> g_pending;
// True while a hand-over makes its window the active one itself.
bool g_activating = false;

// Sees the window system's activations before Qt handles them: a window
// that a hand-over made active itself is activated again by the window
// system later, which Qt then takes as nothing new.
class ActivationWatch : public QWindowSystemEventHandler {
public:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent *e) override
    {
        if (e->type == QWindowSystemInterfacePrivate::ActivatedWindow && !g_activating) {
            QWindow *activated = static_cast<QWindowSystemInterfacePrivate::ActivatedWindowEvent *>(e)->activated;
            // A window that a key handed over made active and closed before
            // the window system's activation of it came: the keyboard stays
            // where it went since.
            if (activated && !activated->isVisible()) return true;
            if (activated) TypeAhead::Activated(activated);
        }
        return QWindowSystemEventHandler::sendEvent(e);
    }
};
ActivationWatch *g_watch = nullptr;
} // namespace

void TypeAhead::Activated(QWindow *window)
{
    const QList<QPointer<TypeAhead>> pending = g_pending;
    for (const QPointer<TypeAhead> &t : pending)
        if (t && t->m_window == window) t->end(true);
}

void TypeAhead::Shown(QWidget *dialog)
{
    if (!dialog || !dialog->isWindow() || !dialog->isVisible()) return;
    QWindow *window = dialog->windowHandle();
    if (!window || window->modality() == Qt::NonModal) return;
    // Only the window that has just started to block the others, and only
    // until the window system has activated it.
    QWindow *focused = QGuiApplication::focusWindow();
    if (QGuiApplication::modalWindow() != window || !focused || focused == window) return;
    // Stacked on the window it was opened from: a modal window behind it
    // (an editor) then does not block it either. That is the window the
    // keys go to by now: one still waiting for the window system (a key
    // handed to it opened this one), else the one that has the focus.
    QWindow *opener = focused && focused->isVisible() ? focused : nullptr;
    for (const QPointer<TypeAhead> &t : std::as_const(g_pending))
        if (t && !t->m_ended && t->m_window && t->m_window->isVisible() && t->m_window != window) opener = t->m_window;
    if (opener && !window->transientParent() && !window->isAncestorOf(opener)) window->setTransientParent(opener);
    auto *t = new TypeAhead(dialog, window);
    // Nothing behind it to take keys from.
    if (t->m_behind.isEmpty()) t->end(true);
}

TypeAhead::TypeAhead(QWidget *dialog, QWindow *window)
    : QObject(dialog), m_dialog(dialog), m_window(window), m_before(QGuiApplication::focusWindow())
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *w : windows)
        if (w != window && w->isVisible() && !window->isAncestorOf(w)) m_behind << w;
    if (m_behind.isEmpty()) return;
    g_pending << this;
    // Once for the application's life: activations that come late still
    // come after the hand-over ended.
    if (!g_watch) {
        g_watch = new ActivationWatch;
        QWindowSystemInterfacePrivate::installWindowSystemEventHandler(g_watch);
    }
    QGuiApplicationPrivate::hideModalWindow(window);
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        if (focused && focused == m_window && !g_activating) end(true);
    });
}

bool TypeAhead::behind(QObject *o) const
{
    QWindow *w = nullptr;
    if (o->isWindowType()) {
        w = static_cast<QWindow *>(o);
    } else if (o->isWidgetType()) {
        w = static_cast<QWidget *>(o)->window()->windowHandle();
    }
    if (!w) return false;
    for (const QPointer<QWindow> &b : m_behind)
        if (b == w) return true;
    return false;
}

namespace {
void handOver(QWindow *window, const QKeyEvent &k)
{
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(
        window, ulong(k.timestamp()), k.type(), k.key(), k.modifiers(), k.text(), k.isAutoRepeat(), ushort(k.count()));
}
} // namespace

QWindow *TypeAhead::Receiver(QWindow *window)
{
    if (!window || !window->isVisible()) return nullptr;
    QWindow *blocking = nullptr;
    if (QGuiApplicationPrivate::instance()->isWindowBlocked(window, &blocking) && blocking) return blocking;
    return window;
}

bool TypeAhead::Type(QWindow *window, const QKeyEvent &key)
{
    QWindow *receiver = Receiver(window);
    if (!receiver) return false;
    // A key for the modal window that blocks the window it was typed for
    // makes that one active, as one typed after the window system
    // activated it, so that its shortcuts take it.
    if (receiver != window && key.type() == QEvent::KeyPress && QGuiApplication::focusWindow() != receiver)
        activate(receiver);
    handOver(receiver, key);
    return true;
}

void TypeAhead::activate(QWindow *window)
{
    g_activating = true;
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(
        window, Qt::ActiveWindowFocusReason);
    g_activating = false;
}

void TypeAhead::forwardKey(QEvent *e)
{
    if (!m_window) return;
    // A key typed for the new window makes it the active one at once (the
    // window system will follow), so that its shortcuts take the keys
    // (F11 saves); until the window system activates it, the keys it sends
    // to the windows behind still come here.
    if (e->type() == QEvent::KeyPress && QGuiApplication::focusWindow() != m_window) {
        m_activatedHere = true;
        activate(m_window);
        if (m_ended || !m_window) return;
    }
    handOver(m_window, *static_cast<QKeyEvent *>(e));
}

void TypeAhead::forwardInput(QEvent *e)
{
    if (!m_dialog) return;
    QWidget *target = m_dialog->focusWidget() ? m_dialog->focusWidget() : m_dialog.data();
    const auto *in = static_cast<QInputMethodEvent *>(e);
    QInputMethodEvent copy(in->preeditString(), in->attributes());
    copy.setCommitString(in->commitString(), in->replacementStart(), in->replacementLength());
    QCoreApplication::sendEvent(target, &copy);
}

bool TypeAhead::eventFilter(QObject *o, QEvent *e)
{
    if (m_ended) return false;
    if (o == m_dialog && e->type() == QEvent::Hide) {
        end(false);
        return false;
    }
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        // No shortcut of the window behind: the key comes through as a key
        // press, which goes to the new window.
        if (!e->spontaneous() || !behind(o)) return false;
        e->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (!e->spontaneous() || !behind(o)) return false;
        forwardKey(e);
        return true;
    case QEvent::InputMethod:
        if (!behind(o)) return false;
        forwardInput(e);
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        return e->spontaneous() && o->isWindowType() && behind(o);
    case QEvent::Close:
        if (!e->spontaneous() || !o->isWindowType() || !behind(o)) return false;
        e->ignore();
        return true;
    default:
        return false;
    }
}

void TypeAhead::end(bool block)
{
    if (m_ended) return;
    m_ended = true;
    g_pending.removeAll(QPointer<TypeAhead>(this));
    g_pending.removeAll(QPointer<TypeAhead>());
    qApp->removeEventFilter(this);
    // Closed by a key handed over before the window system activated it:
    // the keyboard never left the window it had at the showing, which
    // takes the keys (and their shortcuts) again at once.
    if (!block && m_activatedHere && m_before && m_before->isVisible()
        && (!QGuiApplication::focusWindow() || QGuiApplication::focusWindow() == m_window))
        activate(m_before);
    if (block && m_window && m_window->isVisible() && m_window->modality() != Qt::NonModal
        && !QGuiApplicationPrivate::instance()->modalWindowList.contains(m_window.data()))
        QGuiApplicationPrivate::showModalWindow(m_window);
    deleteLater();
}
