#pragma once
// The main thread's waits for something outside it: the server's answer, a
// worker thread, a tool, a pause. A wait handles events meanwhile (the
// windows are painted) and ends on a condition it checks itself after each
// turn, never on a queued quit, which an inner turn of events may take
// before the wait's own loop runs and lose.
//
// While the main thread waits (any until() or pause()), timers and queued
// calls still run (the busy window and the caret are drawn, harmless timers
// go on), but the program's own deferred work that reaches the database (a
// list's read after a pause, an activation's refresh, the end of the program
// asked for by the system) does not run inside the wait: it goes through
// afterWaits, which runs it once the outermost wait is over, in a turn of
// the main loop of its own. Leaving timers out of the wait would not do: a
// queued call is no timer and would still run there. A wait for the server,
// a run apart, a tool, a pause before a window fills in: all the same.
#include <QEventLoop>
#include <QPointer>
#include <functional>

class QObject;

class MainWait {
public:
    // Handles events with flags (waiting for more when there are none)
    // until over() holds. Whatever makes over() true from another thread
    // calls wake() afterwards; events of this thread (a signal, a timer)
    // end the turn they come in by themselves.
    static void until(const std::function<bool()> &over,
                      QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);
    // From any thread: the main thread's wait looks at its condition again.
    static void wake();
    // Waits ms milliseconds handling events with flags.
    static void pause(int ms, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

    // Whether the main thread is inside any wait of until() or pause()
    // (which, unlike a QEventLoop, the thread's loop level does not count):
    // the program's own work waits for it.
    static bool waiting();
    // Whether the caller is the program's main thread (the windows' thread).
    static bool onMainThread();
    // Runs work now when no wait is in progress; else once the outermost
    // one is over (posted to the main loop, looked at again then), unless
    // context is gone by then. Main thread only.
    static void afterWaits(QObject *context, std::function<void()> work);
};
