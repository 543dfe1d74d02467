#include "data/CallThread.h"

#include <condition_variable>
#include <csignal>
#include <pthread.h>
#include <deque>
#include <mutex>
#include <thread>

namespace {
// The threads let go that are still in their calls.
std::mutex g_letGoMutex;
std::condition_variable g_letGoEnded;
int g_letGo = 0;
} // namespace

struct CallThread::State {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> calls;
    bool stop = false;
    bool letGo = false;
    std::thread::id id;
    std::thread thread;

    // The thread's own loop; it holds its state, so a thread let go keeps it.
    static void loop(const std::shared_ptr<State> &s)
    {
        // No signal is taken here: a request to end reaches the program's
        // own thread, and the client library's handlers, which it swaps in
        // while it attaches, never see one here.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        for (;;) {
            std::function<void()> call;
            {
                std::unique_lock<std::mutex> lock(s->mutex);
                s->cv.wait(lock, [&] { return s->stop || !s->calls.empty(); });
                if (s->calls.empty()) {
                    if (s->letGo) {
                        const std::lock_guard<std::mutex> letGo(g_letGoMutex);
                        --g_letGo;
                        g_letGoEnded.notify_all();
                    }
                    return;
                }
                call = std::move(s->calls.front());
                s->calls.pop_front();
            }
            call();
        }
    }
};

CallThread::CallThread() : m_state(std::make_shared<State>())
{
    std::shared_ptr<State> s = m_state;
    std::unique_lock<std::mutex> lock(s->mutex);
    s->thread = std::thread([s] { State::loop(s); });
    s->id = s->thread.get_id();
}

CallThread::~CallThread()
{
    if (!m_state) return;
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->cv.notify_all();
    if (m_state->thread.joinable()) m_state->thread.join();
}

void CallThread::enqueue(std::function<void()> call)
{
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->calls.push_back(std::move(call));
    }
    m_state->cv.notify_all();
}

bool CallThread::current() const { return m_state && std::this_thread::get_id() == m_state->id; }

void CallThread::abandon()
{
    if (!m_state) return;
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stop = true;
        if (m_state->thread.joinable()) {
            m_state->thread.detach();
            m_state->letGo = true;
            const std::lock_guard<std::mutex> letGo(g_letGoMutex);
            ++g_letGo;
        }
    }
    m_state->cv.notify_all();
    m_state.reset();
}

bool CallThread::letGoEnded(int ms)
{
    std::unique_lock<std::mutex> lock(g_letGoMutex);
    return g_letGoEnded.wait_for(lock, std::chrono::milliseconds(ms), [] { return g_letGo == 0; });
}
