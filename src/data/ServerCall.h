#pragma once
// The one door for a call to a database server: a statement, its preparation
// and its row count, a fetch, a transaction's or a reservation's start and
// end, the attach, the detach, and the look at a server before the attach.
// Every such call of Connection goes through ServerCall, and nothing else of
// the program calls the client library on a connection.
//
// On the program's main thread over TCP one call is made of these parts, in
// this order, all of them kept here:
//   1. the call thread: the client library's call runs on a thread of the
//      door's pool while the main thread waits for it (one at a time: the
//      connection is never used by two threads at once);
//   2. the watch's clock: the call's start is stored on the connection's
//      AnswerWatch, which gives up a call that gets no answer (the call then
//      fails as for a lost connection); a call the watch cannot give up (the
//      attach, which has no attachment yet) is given up by its own bound;
//   3. the wait shown: once the call has waited holdAfterMs the wait cursor,
//      once it has waited showAfterMs the busy window naming what the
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
// A wait made of several calls (opening again waits for the server to end
// the old attachment) is one door open for the whole of it: the calls inside
// it show nothing of their own.
//
// Elsewhere (another thread, the embedded engine, a connection without a
// watch) a call runs where it is asked, its start on the watch's clock.
#include <QString>
#include <functional>
#include <memory>

class Connection;
class HeldInput;
class QTimer;

class ServerCall {
public:
    // One call on c (null: a connection without a watch). work runs the
    // client library's call; it must not touch a widget, send a signal or
    // throw.
    static void run(Connection *c, const std::function<void()> &work);
    // One call on c that the watch cannot give up, bounded by limitMs
    // instead: false when it was given up. It then goes on apart until the
    // client library lets it go, and afterwards givenUp runs there (on the
    // call thread): work and givenUp must own what they use.
    static bool runWithin(Connection &c, std::function<void()> work, int limitMs,
                          std::function<void()> givenUp = {});

    // A wait made of several calls on c and pauses between them, shown and
    // held as one while the scope lasts.
    explicit ServerCall(Connection &c);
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
    struct Job;
    // Waits for job, until deadline (a nowMs; 0: none); false when the
    // deadline came first.
    bool wait(Job &job, qint64 deadline);
    // The main thread handles its events in this door's wait from now on.
    void hold();
    void show();
    ServerCall *top() { return m_top ? m_top : this; }

    Connection &m_c;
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
