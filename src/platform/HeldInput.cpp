#include "platform/HeldInput.h"

#include "platform/MainWait.h"
#include "platform/TypeAhead.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <deque>
#include <memory>

namespace {

// What the clerk typed during a wait, for its window: a key or what the
// input method committed.
struct Typed {
    std::unique_ptr<QEvent> event;
    QPointer<QWindow> window;
};

QWindow *windowOf(QObject *o)
{
    if (o->isWindowType()) return static_cast<QWindow *>(o);
    if (o->isWidgetType()) return static_cast<QWidget *>(o)->window()->windowHandle();
    return nullptr;
}

bool isKey(const QEvent *e) { return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease; }

// One for the program: the holds under way and the keys not handed over yet.
class Keeper : public QObject {
public:
    // Null off the window's thread.
    static Keeper *instance()
    {
        static QPointer<Keeper> keeper;
        const QCoreApplication *app = QCoreApplication::instance();
        // A process without windows (a benchmark, a tool) has no input to hold.
        if (!qobject_cast<const QGuiApplication *>(app) || QThread::currentThread() != app->thread()) return nullptr;
        if (!keeper) keeper = new Keeper;
        return keeper;
    }

    void hold()
    {
        ++m_holds;
        filter();
    }
    void release()
    {
        if (--m_holds > 0) return;
        // The keys go from now: a window that has the keyboard is waited
        // for afresh.
        endFocusWait();
        if (!m_typed.empty()) post();
        filter();
    }
    void drop()
    {
        m_typed.clear();
        endFocusWait();
        filter();
    }
    int waiting() const { return int(m_typed.size()); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        const bool holding = m_holds > 0;
        // Inside a wait that leaves the input to the clerk (the import's
        // run, whose progress window answers Esc and Space): what is typed
        // now acts now, as when nothing is kept; the keys kept from before
        // wait for the wait's end.
        const bool live = !holding && (m_typed.empty() || MainWait::waiting());
        switch (e->type()) {
        case QEvent::ShortcutOverride:
            if (live || (!holding && ownKey(e))) return false;
            // No shortcut now: the key comes through as a key press, which
            // is kept, and tries the shortcuts when it is handed over.
            e->accept();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (live || (!holding && (!e->spontaneous() || ownKey(e)))) return false;
            // A key the program sends itself inside the wait is dropped.
            if (e->spontaneous()) keep(o, e);
            return true;
        case QEvent::InputMethod:
            if (e == m_ownInput || live) return false;
            keep(o, e);
            return true;
        case QEvent::Shortcut:
            return holding;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            if (holding) return true;
            // A click once the wait is over comes after the keys typed
            // before it.
            if (!m_typed.empty() && e->spontaneous()
                && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick
                    || e->type() == QEvent::Wheel))
                handOverAll();
            return false;
        case QEvent::Close:
            if (!holding || !e->spontaneous()) return false;
            e->ignore();
            return true;
        default:
            return false;
        }
    }

private:
    Keeper() : QObject(QCoreApplication::instance())
    {
        m_focusTimer.setSingleShot(true);
        m_focusTimer.setInterval(kFocusWaitMs);
        connect(&m_focusTimer, &QTimer::timeout, this, [this] { focusWaitOver(); });
    }

    // The filter is there while something is held or waits to be handed over.
    void filter()
    {
        const bool wanted = m_holds > 0 || !m_typed.empty();
        if (wanted == m_filtering) return;
        m_filtering = wanted;
        if (wanted) QCoreApplication::instance()->installEventFilter(this);
        else QCoreApplication::instance()->removeEventFilter(this);
    }

    void keep(QObject *o, QEvent *e)
    {
        Typed t;
        t.event.reset(e->clone());
        t.window = windowOf(o);
        m_typed.push_back(std::move(t));
    }

    // The key being handed over, as it passes the filter on its way (the
    // shortcuts' look first, then the window, its focus widget and their
    // parents). A key the clerk types while it is handled comes in a loop
    // of its own (a window it opened) or inside a wait.
    bool ownKey(const QEvent *e) const
    {
        if (!m_inFlight || QThread::currentThread()->loopLevel() != m_inFlightLevel) return false;
        const auto *k = static_cast<const QKeyEvent *>(e);
        const auto *own = static_cast<const QKeyEvent *>(m_inFlight);
        if (k->key() != own->key() || k->modifiers() != own->modifiers()) return false;
        if (e->type() == QEvent::ShortcutOverride) return own->type() == QEvent::KeyPress;
        return e->type() == own->type() && k->timestamp() == own->timestamp();
    }

    void post()
    {
        if (m_posted) return;
        m_posted = true;
        QMetaObject::invokeMethod(this, [this] { handOverNext(); }, Qt::QueuedConnection);
    }

    // The first key kept; the next ones in later turns, so that a window
    // the key opens (with a loop of its own) gets those typed after it.
    void handOverNext()
    {
        m_posted = false;
        if (m_holds > 0 || m_typed.empty()) return;
        if (MainWait::waiting()) {
            // Inside a wait of the window's thread (for the server, a pause
            // that leaves input out, the import's run, which has the
            // connection): a key acts on the program, so once it is over.
            MainWait::afterWaits(this, [this] { post(); });
            return;
        }
        if (QGuiApplication::focusWindow()) endFocusWait();
        else if (waitForFocus()) return;
        Typed t = std::move(m_typed.front());
        m_typed.pop_front();
        if (!m_typed.empty()) post();
        else endFocusWait();
        filter();
        handOver(t);
    }

    // No window has the keyboard (a window closed, and the window manager
    // has not activated the next one yet): the keys wait until one has it,
    // for a while; then, until a window has it again, they go to the window
    // they were typed in, where it still shows. True while waiting.
    bool waitForFocus()
    {
        if (m_focusGivenUp) return false;
        if (!m_focusWatch) {
            m_focusWatch = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *w) {
                if (w) post();
            });
            m_focusTimer.start();
        }
        return true;
    }

    // The while is counted only as the keys could go: after a wait of the
    // window's thread it is counted again from the wait's end, after a hold
    // from the hold's end; keys all handed over otherwise (a click) end it.
    void focusWaitOver()
    {
        if (m_typed.empty()) {
            endFocusWait();
            return;
        }
        if (m_holds > 0) return;
        if (MainWait::waiting()) {
            MainWait::afterWaits(this, [this] {
                if (m_focusWatch && !m_focusGivenUp) m_focusTimer.start();
            });
            return;
        }
        m_focusGivenUp = true;
        post();
    }

    void handOverAll()
    {
        while (!m_typed.empty() && m_holds == 0 && !MainWait::waiting()) {
            Typed t = std::move(m_typed.front());
            m_typed.pop_front();
            filter();
            handOver(t);
        }
        if (m_typed.empty()) endFocusWait();
    }

    // Where a key typed ahead goes: the window that has the keyboard when
    // it is handed over (the next editor a key before it opened, the list
    // an editor closed into), as the window system hands a typed key to the
    // window active then; without one, the window it was typed in where
    // that is still shown.
    static QWindow *destination(const Typed &t)
    {
        QWindow *focused = QGuiApplication::focusWindow();
        if (focused && focused->isVisible()) return focused;
        return t.window;
    }

    void endFocusWait()
    {
        m_focusGivenUp = false;
        m_focusTimer.stop();
        if (m_focusWatch) disconnect(m_focusWatch);
        m_focusWatch = {};
    }

    void handOver(Typed &t)
    {
        QWindow *to = destination(t);
        if (isKey(t.event.get())) {
            if (!to) return;
            const QEvent *before = m_inFlight;
            const int beforeLevel = m_inFlightLevel;
            m_inFlight = t.event.get();
            m_inFlightLevel = QThread::currentThread()->loopLevel();
            TypeAhead::Type(to, *static_cast<QKeyEvent *>(t.event.get()));
            m_inFlight = before;
            m_inFlightLevel = beforeLevel;
            return;
        }
        // What the input method committed goes to the focused field of that
        // window (or of the modal window blocking it by now).
        QWindow *receiver = TypeAhead::Receiver(to);
        QObject *target = receiver ? receiver->focusObject() : nullptr;
        if (!target) return;
        QEvent *before = m_ownInput;
        m_ownInput = t.event.get();
        QCoreApplication::sendEvent(target, t.event.get());
        m_ownInput = before;
    }

    // How long keys wait for a window to have the keyboard.
    static constexpr int kFocusWaitMs = 1000;
    QMetaObject::Connection m_focusWatch;   // while keys wait for a window to have the keyboard
    QTimer m_focusTimer;
    bool m_focusGivenUp = false;
    int m_holds = 0;
    bool m_filtering = false;
    bool m_posted = false;
    std::deque<Typed> m_typed;
    const QEvent *m_inFlight = nullptr;
    int m_inFlightLevel = 0;
    QEvent *m_ownInput = nullptr;
};

} // namespace

HeldInput::HeldInput()
{
    if (Keeper *k = Keeper::instance()) {
        k->hold();
        m_held = true;
    }
}

HeldInput::~HeldInput()
{
    if (!m_held) return;
    if (Keeper *k = Keeper::instance()) k->release();
}

void HeldInput::DropTyped()
{
    if (Keeper *k = Keeper::instance()) k->drop();
}

int HeldInput::Waiting()
{
    const Keeper *k = Keeper::instance();
    return k ? k->waiting() : 0;
}
