#include "data/ServerCall.h"

#include "data/AnswerWatch.h"
#include "data/CallThread.h"
#include "data/Connection.h"
#include "platform/HeldInput.h"
#include "platform/MainWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <mutex>

namespace {

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

std::chrono::steady_clock::time_point steadyAt(qint64 ms)
{
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
}

// The main thread's outermost door open now (null: none).
ServerCall *g_top = nullptr;

} // namespace

int ServerCall::showAfterMs = ServerCall::kShowAfterMs;

ServerCall::ServerCall(Connection &c) : ServerCall(&c) {}

ServerCall::ServerCall(Connection *c) : m_c(c), m_main(onMainThread()), m_began(Connection::nowMs())
{
    if (!m_main) return;
    m_top = g_top;
    if (!g_top) g_top = this;
}

ServerCall::~ServerCall()
{
    if (!m_main || m_top) return;
    g_top = nullptr;
    // The parts end in the order they began.
    m_showTimer.reset();
    if (m_shown && m_c && m_c->onWaiting) m_c->onWaiting(QString());
    if (m_held && m_cursor) QGuiApplication::restoreOverrideCursor();
    // Input acts again: what was typed meanwhile is handed over, unless the
    // wait ends in a message (m_givenUp: a call of it was given up, the
    // connection lost), which those keys were not typed for.
    m_input.reset();
    if (m_givenUp) HeldInput::DropTyped();
}

void ServerCall::hold()
{
    ServerCall *t = top();
    if (t->m_held) return;
    t->m_held = true;
    // The wait cursor where there are windows: a process with only a core
    // application (a benchmark, a tool) has no cursor to set.
    t->m_cursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (t->m_cursor) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    t->m_input = std::make_unique<HeldInput>();
    // The busy window once the wait has lasted long enough to be one.
    const qint64 left = t->m_began + showAfterMs - Connection::nowMs();
    t->m_showTimer = std::make_unique<QTimer>();
    t->m_showTimer->setSingleShot(true);
    QObject::connect(t->m_showTimer.get(), &QTimer::timeout, [t] { t->show(); });
    t->m_showTimer->start(int(std::clamp<qint64>(left, 0, showAfterMs)));
}

void ServerCall::show()
{
    if (m_shown) return;
    m_shown = true;
    if (!m_c || !m_c->onWaiting) return;
    m_c->onWaiting(m_c->m_purpose.isEmpty() ? Connection::answerWaitText() : m_c->m_purpose);
}

bool ServerCall::wait(std::future<void> &call, std::atomic<bool> &wake, qint64 deadline)
{
    const auto ready = [&call] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
    if (!m_main) {
        if (!deadline) {
            call.wait();
            return true;
        }
        return call.wait_until(steadyAt(deadline)) == std::future_status::ready;
    }
    // Without events at first: a call answered soon shows nothing.
    const qint64 holdAt = top()->m_began + std::min(kHoldAfterMs, showAfterMs);
    const qint64 blockUntil = deadline ? std::min(holdAt, deadline) : holdAt;
    if (call.wait_until(steadyAt(blockUntil)) == std::future_status::ready) return true;
    if (deadline && Connection::nowMs() >= deadline) return false;
    // From now on the call's end wakes this thread; the wait looks at the
    // call itself after each turn of events, whenever the answer comes
    // (also in a turn inside the wait, such as the busy window's first
    // painting), so an end that comes before the first turn is not missed.
    wake = true;
    hold();
    QTimer bound;
    if (deadline) {
        bound.setSingleShot(true);
        bound.start(int(std::max<qint64>(0, deadline - Connection::nowMs())));
    }
    if (m_c) ++m_c->m_callsWaiting;
    MainWait::until([&] { return ready() || (deadline && Connection::nowMs() >= deadline); });
    if (m_c) --m_c->m_callsWaiting;
    return ready();
}

void ServerCall::pause(int ms)
{
    if (!m_main) {
        QThread::msleep(std::max(ms, 0));
        return;
    }
    hold();
    if (m_c) ++m_c->m_callsWaiting;
    MainWait::pause(ms);
    if (m_c) --m_c->m_callsWaiting;
}

void ServerCall::run(Connection *c, const std::function<void()> &work)
{
    AnswerWatch *watch = c ? c->watch() : nullptr;
    std::atomic<qint64> *since = watch ? watch->clock() : nullptr;
    const qint64 began = Connection::nowMs();
    const bool givenUpBefore = watch && watch->gaveUp();
    if (since) since->store(began);
    struct Over {
        std::atomic<qint64> *since;
        ~Over()
        {
            if (since) since->store(0);
        }
    } over{since};
    CallThread *thread = c ? c->callThread() : nullptr;
    if (!thread || thread->current()) {
        work();
    } else {
        // The call thread runs it while this thread waits: the main
        // thread's windows are painted meanwhile and the watch can give it
        // up. The wait lasts until the call is over, whatever it does.
        auto wake = std::make_shared<std::atomic<bool>>(false);
        std::future<void> call = thread->post(std::cref(work), [wake] {
            if (*wake) MainWait::wake();
        });
        {
            ServerCall door(*c);
            door.wait(call, *wake, 0);
            if (watch && !givenUpBefore && watch->gaveUp()) door.top()->m_givenUp = true;
        }
        call.get();
    }
    // This call got no answer and the watch gave the connection up: the
    // clerk has waited since it began.
    if (watch && !givenUpBefore && watch->gaveUp()) c->unanswered(began);
}

struct ServerCall::Within {
    std::mutex mutex;
    bool finished = false;
    bool abandoned = false;
    std::atomic<bool> wake{false};
    std::function<void()> givenUp;
};

bool ServerCall::within(Connection *c, CallThread &thread, std::function<void()> work, int limitMs,
                        std::function<void()> givenUp)
{
    auto s = std::make_shared<Within>();
    s->givenUp = std::move(givenUp);
    std::future<void> call = thread.post(std::move(work), [s] {
        bool abandoned = false;
        {
            const std::lock_guard<std::mutex> lock(s->mutex);
            s->finished = true;
            abandoned = s->abandoned;
        }
        if (s->wake) MainWait::wake();
        if (abandoned && s->givenUp) s->givenUp();
    });
    const qint64 deadline = Connection::nowMs() + std::max(1, limitMs);
    bool done = false;
    {
        ServerCall door(c);
        done = door.wait(call, s->wake, deadline);
        if (!done) door.top()->m_givenUp = true;
    }
    if (!done) {
        const std::lock_guard<std::mutex> lock(s->mutex);
        if (!s->finished) {
            s->abandoned = true;
            return false;
        }
    }
    call.get();
    return true;
}

bool ServerCall::runWithin(Connection &c, std::function<void()> work, int limitMs, std::function<void()> givenUp)
{
    CallThread *thread = c.callThread();
    if (!thread || thread->current()) {
        work();
        return true;
    }
    return within(&c, *thread, std::move(work), limitMs, std::move(givenUp));
}

bool ServerCall::runApart(Connection *shownOn, std::function<void()> work, int limitMs)
{
    auto thread = std::make_unique<CallThread>();
    if (within(shownOn, *thread, std::move(work), limitMs, {})) return true;
    // The call goes on where the network holds it; nobody waits for it.
    thread->abandon();
    return false;
}

ServerCall::Purpose::Purpose(Connection &c, const QString &what) : m_c(c)
{
    if (m_c.m_purposes++ == 0) m_c.m_purpose = what;
}

ServerCall::Purpose::~Purpose()
{
    if (--m_c.m_purposes == 0) m_c.m_purpose.clear();
}
