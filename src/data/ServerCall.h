#pragma once
// How a caller waits for one call on a connection (ARCHITECTURE.md, "How a
// lost connection comes back", tells the whole story of a call).
//
// run() hands the work to the connection's call thread where it has one
// and waits for its value: the main thread in its events (MainWait), as a
// door; any other thread without events. Meanwhile the call's start is on
// the connection's watch's clock. A door is also a scope (a wait made of
// several calls and pauses), whose outermost one on the main thread is the
// clerk's wait (ClerkWait): it holds once the door waits in its events,
// after kHoldAfterMs, and shows the busy window after showAfterMs from its
// own start. While a door waits in its events, the connection refuses new
// calls of the main thread (Connection::callsRefusedWhileWaiting).
// runWithin() and runApart() bound a call the watch cannot give up.
#include "data/CallThread.h"
#include "platform/ClerkWait.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

class AnswerWatch;
class Connection;

class ServerCall {
public:
    // One call on c (null: none, run here): its value, or what it throws.
    // work runs the client library's call; it holds nothing of the
    // caller's by reference, and must not touch a widget or send a signal.
    template <class R>
    static R run(Connection *c, std::function<R()> work);
    // One call on c that the watch cannot give up, bounded by limitMs
    // instead: false when it was given up. It then goes on apart until the
    // client library lets it go, and afterwards givenUp runs there (on the
    // call thread): work and givenUp must own what they use.
    static bool runWithin(Connection &c, std::function<void()> work, int limitMs,
                          std::function<void()> givenUp = {});
    // A call of the client library that no connection makes (a database
    // file's own attachment, the server's services), on a thread of its own
    // that makes and ends what it uses, bounded by limitMs: false when it
    // was given up (it then goes on apart: work must own what it uses). On
    // the main thread the wait shows as one on shownOn (null: the cursor
    // only).
    static bool runApart(Connection *shownOn, std::function<void()> work, int limitMs);

    // A wait made of several calls on c and pauses between them, shown and
    // held as one while the scope lasts.
    explicit ServerCall(Connection &c);
    explicit ServerCall(Connection *c);
    ~ServerCall();
    ServerCall(const ServerCall &) = delete;
    ServerCall &operator=(const ServerCall &) = delete;
    // Waits ms within the scope (the windows painted, input held).
    void pause(int ms);

    // What the waits on a connection are for while the scope lasts (the
    // outermost one's words show): opening again says so.
    class Purpose {
    public:
        Purpose(Connection &c, const QString &what);
        ~Purpose();
        Purpose(const Purpose &) = delete;
        Purpose &operator=(const Purpose &) = delete;

    private:
        Connection &m_c;
    };

    // A wait of the main thread handles its events, holds input and shows
    // the wait cursor after kHoldAfterMs; it shows the busy window after
    // showAfterMs (tests shorten it to meet that moment quickly; the earlier
    // delay is then no longer than it).
    static constexpr int kHoldAfterMs = 400;
    static constexpr int kShowAfterMs = 2500;
    static int showAfterMs;

private:
    // The watch's clock for one call on c: its start stored on the
    // connection's watch while it lasts; a call the watch gave up
    // meanwhile is told to the connection (the clerk waited since it began).
    class Clock {
    public:
        explicit Clock(Connection *c);
        ~Clock();
        Clock(const Clock &) = delete;
        Clock &operator=(const Clock &) = delete;
        bool gaveUpNow() const;

    private:
        Connection *m_c;
        AnswerWatch *m_watch;
        std::atomic<qint64> *m_since;
        qint64 m_began;
        bool m_givenUpBefore;
    };
    // Whether a call is over by a moment (a nowMs; 0: now; -1: waits for its end).
    using ReadyBy = std::function<bool(qint64 by)>;
    template <class F>
    static bool overBy(F &call, qint64 by)
    {
        if (by < 0) {
            call.wait();
            return true;
        }
        return call.wait_until(std::chrono::steady_clock::time_point(std::chrono::milliseconds(by)))
               == std::future_status::ready;
    }
    // The thread c's calls run on, null where they run here.
    static CallThread *threadFor(Connection *c);
    // Waits for a call handed to c's thread (readyBy: whether it is over by
    // then), as a door.
    static void await(Connection *c, const Clock &clock, const ReadyBy &readyBy, std::atomic<bool> &wake);
    static void wakeWaiter();
    struct Within;
    static bool within(Connection *c, CallThread &thread, std::function<void()> work, int limitMs,
                       std::function<void()> givenUp);
    // Waits for a call (readyBy), until deadline (a nowMs; 0: none); false
    // when the deadline came first. From the moment the main thread handles
    // its events it sets wake: the call's end then wakes it.
    bool wait(const ReadyBy &readyBy, std::atomic<bool> &wake, qint64 deadline);
    // The main thread handles its events in this wait from now on: the
    // clerk's wait holds.
    void hold();
    // The wait ends in a message (a call of it was given up).
    void endsInMessage();

    Connection *m_c;
    bool m_main = false;
    ClerkWait m_wait;   // the clerk's wait: this door's when it is the outermost
};

template <class R>
R ServerCall::run(Connection *c, std::function<R()> work)
{
    const Clock clock(c);
    CallThread *thread = threadFor(c);
    if (!thread) return work();
    auto wake = std::make_shared<std::atomic<bool>>(false);
    std::future<R> call = thread->post<R>(std::move(work), [wake] {
        if (*wake) wakeWaiter();
    });
    await(c, clock, [&call](qint64 by) { return overBy(call, by); }, *wake);
    return call.get();
}
