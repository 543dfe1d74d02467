#pragma once
// The system's requests to end the program (SIGTERM at a logout or shut-down,
// SIGINT, SIGHUP) delivered as a Qt signal in the main thread, so that the
// program ends in its own order instead of being cut off, or not ending at
// all. The handlers only write the signal's number into a pipe; a socket
// notifier reads it in the event loop.
//
// The database client library installs handlers of its own for these signals
// when it first attaches a database (they shut its attachments down under the
// program's feet). Install() puts ours back; it is cheap and is called after
// every connection is opened.
#include <QObject>
#include <csignal>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // First thing in main(), before any thread exists: the signals are held
    // back, and every thread started during the start inherits that. The
    // main thread accepts them after the first attach (see Hold), or at the
    // latest when the start is over (Accept()), so a request that comes in
    // between waits and then reaches our handlers, never the client
    // library's.
    static void HoldBackBeforeThreads();
    static void Accept();
    // The receiver; created on first use in the main thread, and from then
    // on Install() takes the signals.
    static TerminationSignals *Instance();
    // Installs the handlers when Instance() exists (nothing otherwise: a
    // process that does not listen keeps the signals' usual effect).
    static void Install();

    // Holds the signals back in the calling thread while it lives (around an
    // attach, during which the client library swaps in its own handlers);
    // at its end ours are put back first, then the thread accepts the
    // signals (where we listen) and one that came meanwhile is delivered.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
    private:
        sigset_t m_saved;
    };

    // Accepts the signals in the calling thread while it lives, where we
    // listen (Instance() exists), also during the start, while they are held
    // back otherwise: the program waits for the user (a message box), and a
    // request to end must reach it meanwhile. The thread's mask is as it was
    // afterwards. No thread may be started while it lives.
    class AcceptWhileWaiting {
    public:
        AcceptWhileWaiting();
        ~AcceptWhileWaiting();
        AcceptWhileWaiting(const AcceptWhileWaiting &) = delete;
        AcceptWhileWaiting &operator=(const AcceptWhileWaiting &) = delete;
    private:
        bool m_changed = false;
        sigset_t m_saved;
    };

signals:
    void Received(int signalNumber);

private:
    TerminationSignals();
    void readPipe();
    QSocketNotifier *m_notifier = nullptr;
};
