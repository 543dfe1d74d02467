#pragma once
// The one door for a call to a database server: a statement, its preparation
// and its row count, a fetch, a transaction's or a reservation's start and
// end, the attach, the detach, and the look at a server before the attach.
// Every such call of Connection goes through ServerCall, and nothing else of
// the program calls the client library on a connection.
//
// Over TCP each connection has a thread of its own (CallThread) that makes
// its attachment and runs every call on it; whoever asks for a call hands
// it there and waits for its result. On the program's main thread one call
// is made of these parts, in this order, all of them kept here:
//   1. the call thread: the client library's call runs on the connection's
//      own thread while the main thread waits for it;
//   2. the watch's clock: the call's start is stored on the connection's
//      AnswerWatch, which gives up a call that gets no answer (the call then
//      fails as for a lost connection); a call the watch cannot give up (the
//      attach, which has no attachment yet) is given up by its own bound;
//   3. the wait shown: once the wait has lasted holdAfterMs the wait cursor,
//      once it has lasted showAfterMs the busy window naming what the
//      program waits for (Connection::onWaiting);
//   4. input held (HeldInput): from the moment the wait handles the main
//      thread's events what the clerk does does not act (it would act on
//      the connection while it waits); the keys typed meanwhile are handed
//      over once the wait is over, unless it ends in a message;
//   5. the program's own work held: the wait handles events through
//      MainWait, which defers what reaches the database until it is over;
//   6. calls refused: a statement, transaction or snapshot begun on the
//      connection from inside the wait (a timer, a queued call) is refused
//      before it reaches the server.
// A wait made of several calls (a read with its fetches, opening again,
// which waits for the server to end the old attachment) is one door open for
// the whole of it: it shows once, from its own start, and the calls inside
// it show nothing of their own.
//
// Another thread waits for the call thread without events. The embedded
// engine has no call thread: its calls run where they are asked.
#include <QString>
#include <atomic>
#include <functional>
#include <future>
#include <memory>

class CallThread;
class Connection;
class HeldInput;
class QTimer;

class ServerCall {
public:
    // One call on c (null: none, run here). work runs the client library's
    // call; it must not touch a widget or send a signal. What it throws
    // comes out here.
    static void run(Connection *c, const std::function<void()> &work);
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
    // the wait cursor after holdAfterMs; it shows the busy window after
    // showAfterMs (tests shorten it to meet that moment quickly; the earlier
    // delay is then no longer than it).
    static constexpr int kHoldAfterMs = 400;
    static constexpr int kShowAfterMs = 2500;
    static int showAfterMs;

private:
    struct Within;
    static bool within(Connection *c, CallThread &thread, std::function<void()> work, int limitMs,
                       std::function<void()> givenUp);
    // Waits for call, until deadline (a nowMs; 0: none); false when the
    // deadline came first. From the moment the main thread handles its
    // events it sets wake: the call's end then wakes it.
    bool wait(std::future<void> &call, std::atomic<bool> &wake, qint64 deadline);
    // The main thread handles its events in this door's wait from now on.
    void hold();
    void show();
    ServerCall *top() { return m_top ? m_top : this; }

    Connection *m_c;
    bool m_main = false;
    ServerCall *m_top = nullptr;   // the outermost door open on the main thread (null: this one)
    qint64 m_began = 0;
    // The outermost door's part of the wait shown and the input held.
    bool m_held = false;
    bool m_shown = false;
    bool m_cursor = false;    // the wait cursor was set
    bool m_givenUp = false;   // a call of the wait was given up: it ends in a message
    std::unique_ptr<QTimer> m_showTimer;
    std::unique_ptr<HeldInput> m_input;
};
