#pragma once
// The thread of its own that one attachment to a database server is made,
// used and ended on: every call of the client library on that attachment
// (the attach, each statement, fetch, commit and a statement's end, the
// detach) runs here, one after the other in the order they were handed in.
// Whoever hands a call in gets a future and waits for its result or its
// exception (ServerCall does, with the window's thread's wait shown).
//
// A call the network holds (an attach to a silent server) keeps the thread
// until the client library lets it go. Such a thread is let go
// (abandon()): it ends by itself once its calls are over, and nothing waits
// for it; the connection goes on with a new one.
#include <functional>
#include <future>
#include <memory>

class CallThread {
public:
    CallThread();
    // Ends the thread once the calls handed in are over, and waits for it
    // (unless it was let go).
    ~CallThread();
    CallThread(const CallThread &) = delete;
    CallThread &operator=(const CallThread &) = delete;

    // Runs work on the thread after the calls handed in before it; its
    // value, or what it throws, comes out of the future's get(). done
    // (optional) runs on the thread right after work, whatever work did,
    // once the future is ready: a waiter's wake-up.
    template <class R>
    std::future<R> post(std::function<R()> work, std::function<void()> done = {})
    {
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(work));
        std::future<R> result = task->get_future();
        enqueue([task, done = std::move(done)] {
            (*task)();
            if (done) done();
        });
        return result;
    }
    // Whether the caller is this thread (a call made from inside a call).
    bool current() const;
    // Lets the thread go: it ends once its calls are over and nobody waits
    // for it. Nothing more may be handed in.
    void abandon();
    // Waits up to ms for every thread let go in this process to end; false
    // when one is still in its call (at the program's end: the client
    // library must not be shut down under it).
    static bool letGoEnded(int ms);

private:
    void enqueue(std::function<void()> call);
    struct State;
    std::shared_ptr<State> m_state;
};
