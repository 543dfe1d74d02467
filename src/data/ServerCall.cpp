#include "data/ServerCall.h"

#include "data/AnswerWatch.h"
#include "data/CallThread.h"
#include "data/Connection.h"
#include "platform/MainWait.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <mutex>

int ServerCall::showAfterMs = ServerCall::kShowAfterMs;

ServerCall::ServerCall(Connection &c) : ServerCall(&c) {}

ServerCall::ServerCall(Connection *c)
    : m_c(c), m_main(MainWait::onMainThread()),
      m_wait([c](const QString &what) {
          if (c && c->onWaiting) c->onWaiting(what);
      },
             [c] { return c && !c->m_purpose.isEmpty() ? c->m_purpose : Connection::answerWaitText(); })
{
}

ServerCall::~ServerCall() = default;

void ServerCall::hold()
{
    if (ClerkWait *w = ClerkWait::current()) w->hold(showAfterMs);
}

void ServerCall::endsInMessage()
{
    if (ClerkWait *w = ClerkWait::current()) w->endsInMessage();
}

bool ServerCall::wait(const ReadyBy &readyBy, std::atomic<bool> &wake, qint64 deadline)
{
    const auto ready = [&readyBy] { return readyBy(0); };
    if (!m_main) return readyBy(deadline ? deadline : -1);
    // Without events at first: a call answered soon shows nothing.
    const ClerkWait *clerk = ClerkWait::current();
    const qint64 holdAt = (clerk ? clerk->began() : Connection::nowMs()) + std::min(kHoldAfterMs, showAfterMs);
    const qint64 blockUntil = deadline ? std::min(holdAt, deadline) : holdAt;
    if (readyBy(blockUntil)) return true;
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

ServerCall::Clock::Clock(Connection *c)
    : m_c(c), m_watch(c ? c->watch() : nullptr), m_since(m_watch ? m_watch->clock() : nullptr),
      m_began(Connection::nowMs()), m_givenUpBefore(m_watch && m_watch->gaveUp())
{
    if (m_since) m_since->store(m_began);
}

ServerCall::Clock::~Clock()
{
    if (m_since) m_since->store(0);
    // This call got no answer and the watch gave the connection up: the
    // clerk has waited since it began.
    if (gaveUpNow()) m_c->unanswered(m_began);
}

bool ServerCall::Clock::gaveUpNow() const { return m_watch && !m_givenUpBefore && m_watch->gaveUp(); }

CallThread *ServerCall::threadFor(Connection *c)
{
    CallThread *thread = c ? c->callThread() : nullptr;
    return thread && !thread->current() ? thread : nullptr;
}

void ServerCall::wakeWaiter() { MainWait::wake(); }

void ServerCall::await(Connection *c, const Clock &clock, const ReadyBy &readyBy, std::atomic<bool> &wake)
{
    // The call thread runs it while this thread waits: the main thread's
    // windows are painted meanwhile and the watch can give it up. The wait
    // lasts until the call is over, whatever it does.
    ServerCall door(c);
    door.wait(readyBy, wake, 0);
    if (clock.gaveUpNow()) door.endsInMessage();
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
    std::future<void> call = thread.post<void>(std::move(work), [s] {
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
        done = door.wait([&call](qint64 by) { return overBy(call, by); }, s->wake, deadline);
        if (!done) door.endsInMessage();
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
