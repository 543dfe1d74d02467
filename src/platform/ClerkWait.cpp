#include "platform/ClerkWait.h"

#include "platform/HeldInput.h"
#include "platform/MainWait.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace {
ClerkWait *g_current = nullptr;   // the outermost wait of the window's thread
quint64 g_waits = 0;              // how many outermost waits have begun
int g_lent = 0;

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

ClerkWait::ClerkWait(Shower show, std::function<QString()> what)
    : m_main(MainWait::onMainThread()), m_show(std::move(show)), m_what(std::move(what)), m_began(nowMs())
{
    if (!m_main) return;
    m_outer = g_current;
    if (!g_current) {
        g_current = this;
        m_serial = ++g_waits;
    }
}

ClerkWait::~ClerkWait()
{
    if (!m_main || m_outer) return;
    g_current = nullptr;
    // The parts end in the order they began; input acts again: what was
    // typed meanwhile is handed over, unless the wait ends in a message,
    // which those keys were not typed for.
    release();
    if (m_endsInMessage) HeldInput::DropTyped();
}

ClerkWait *ClerkWait::current() { return MainWait::onMainThread() ? g_current : nullptr; }

bool ClerkWait::lent() { return g_lent > 0; }

void ClerkWait::hold(int showAfterMs)
{
    // A window the clerk answers now keeps the input.
    if (m_held || m_lends > 0) return;
    m_held = true;
    m_showAfterMs = showAfterMs;
    takeBack();
}

void ClerkWait::takeBack()
{
    // The wait cursor where there are windows: a process with only a core
    // application (a benchmark, a tool) has no cursor to set.
    m_cursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (m_cursor) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_input = std::make_unique<HeldInput>();
    // The busy window once the wait has lasted long enough to be one.
    const qint64 left = m_began + m_showAfterMs - nowMs();
    m_showTimer = std::make_unique<QTimer>();
    m_showTimer->setSingleShot(true);
    QObject::connect(m_showTimer.get(), &QTimer::timeout, [this] { show(); });
    m_showTimer->start(int(std::clamp<qint64>(left, 0, m_showAfterMs)));
}

void ClerkWait::release()
{
    m_showTimer.reset();
    if (m_shown && m_show) m_show(QString());
    m_shown = false;
    if (m_cursor) QGuiApplication::restoreOverrideCursor();
    m_cursor = false;
    m_input.reset();
}

void ClerkWait::show()
{
    if (m_shown) return;
    m_shown = true;
    // The busy window is the wait's own: it lends itself nothing.
    m_showing = true;
    if (m_show) m_show(m_what ? m_what() : QString());
    m_showing = false;
}

ClerkWait::Lend::Lend() : m_wait(ClerkWait::current())
{
    if (m_wait && m_wait->m_showing) m_wait = nullptr;
    if (!m_wait) return;
    m_serial = m_wait->m_serial;
    ++g_lent;
    if (m_wait->m_lends++ > 0 || !m_wait->m_held) return;
    // The window asks the clerk: the wait's cursor, busy window and hold go
    // for its life, and what was typed before is not its answer.
    m_wait->release();
    HeldInput::DropTyped();
}

ClerkWait::Lend::~Lend()
{
    if (!m_wait) return;
    --g_lent;
    // A window that outlives the wait it was lent (shown inside it, hidden
    // after it) gives back to none.
    if (g_current != m_wait || m_wait->m_serial != m_serial) return;
    if (--m_wait->m_lends == 0 && m_wait->m_held && g_current == m_wait) m_wait->takeBack();
}
