#include "platform/TypeAhead.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface.h>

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
    // (an editor) then does not block it either.
    if (!window->transientParent() && !window->isAncestorOf(focused)) window->setTransientParent(focused);
    new TypeAhead(dialog, window);
}

TypeAhead::TypeAhead(QWidget *dialog, QWindow *window) : QObject(dialog), m_dialog(dialog), m_window(window)
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    for (QWindow *w : windows)
        if (w != window && w->isVisible() && !window->isAncestorOf(w)) m_behind << w;
    QGuiApplicationPrivate::hideModalWindow(window);
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
        if (focused && focused == m_window) end(true);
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
    handOver(receiver, key);
    return true;
}

void TypeAhead::forwardKey(QEvent *e)
{
    if (m_window) handOver(m_window, *static_cast<QKeyEvent *>(e));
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
    qApp->removeEventFilter(this);
    if (block && m_window && m_window->isVisible() && m_window->modality() != Qt::NonModal
        && !QGuiApplicationPrivate::instance()->modalWindowList.contains(m_window.data()))
        QGuiApplicationPrivate::showModalWindow(m_window);
    deleteLater();
}
