#include "data/ServerCall.h"

#include "data/AnswerWatch.h"
#include "data/Connection.h"
#include "platform/HeldInput.h"
#include "platform/MainWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

bool onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The threads the calls run on. A call given up (an attach the network
// holds) keeps its thread until the client library lets it go; the program
// ends without waiting for it, so the pool is never destroyed.
QThreadPool &callThreads()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setExpiryTimeout(-1);
        p->setMaxThreadCount(16);
        return p;
    }();
    return *pool;
}

std::chrono::steady_clock::time_point steadyAt(qint64 ms)
{
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms));
}

// The main thread's outermost door open now (null: none).
ServerCall *g_top = nullptr;

} // namespace

int ServerCall::showAfterMs = ServerCall::kShowAfterMs;

// One call handed to the call thread.
struct ServerCall::Job {
    std::function<void()> work;
    std::function<void()> givenUp;   // runs after work when the waiter gave the call up
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool wake = false;      // the main thread waits in its events: wake it
    bool abandoned = false; // the waiter gave it up

    static void start(const std::shared_ptr<Job> &job)
    {
        callThreads().start([job] {
            job->work();
            bool wake = false, abandoned = false;
            {
                const std::lock_guard<std::mutex> lock(job->mutex);
                job->done = true;
                wake = job->wake;
                abandoned = job->abandoned;
            }
            job->cv.notify_all();
            if (wake) MainWait::wake();
            if (abandoned && job->givenUp) job->givenUp();
        });
    }
};

ServerCall::ServerCall(Connection &c) : m_c(c), m_main(onMainThread()), m_began(Connection::nowMs())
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
    if (m_shown && m_c.onWaiting) m_c.onWaiting(QString());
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
    const QString what = m_c.m_purpose.isEmpty() ? Connection::answerWaitText() : m_c.m_purpose;
    if (m_c.onWaiting) m_c.onWaiting(what);
}

bool ServerCall::wait(Job &job, qint64 deadline)
{
    // Without events at first: a call answered soon shows nothing.
    const qint64 holdAt = top()->m_began + std::min(kHoldAfterMs, showAfterMs);
    {
        std::unique_lock<std::mutex> lock(job.mutex);
        const auto done = [&job] { return job.done; };
        if (!m_main) {
            if (!deadline) {
                job.cv.wait(lock, done);
                return true;
            }
            return job.cv.wait_until(lock, steadyAt(deadline), done);
        }
        const qint64 blockUntil = deadline ? std::min(holdAt, deadline) : holdAt;
        if (job.cv.wait_until(lock, steadyAt(blockUntil), done)) return true;
        if (deadline && Connection::nowMs() >= deadline) return false;
        job.wake = true;
    }
    hold();
    // The wait ends on the job's own flag, looked at after each turn of
    // events, whenever the answer comes (also in a turn inside the wait, such
    // as the busy window's first painting).
    QTimer bound;
    if (deadline) {
        bound.setSingleShot(true);
        bound.start(int(std::max<qint64>(0, deadline - Connection::nowMs())));
    }
    ++m_c.m_callsWaiting;
    MainWait::until([&] {
        const std::lock_guard<std::mutex> lock(job.mutex);
        return job.done || (deadline && Connection::nowMs() >= deadline);
    });
    --m_c.m_callsWaiting;
    const std::lock_guard<std::mutex> lock(job.mutex);
    return job.done;
}

void ServerCall::pause(int ms)
{
    if (!m_main) {
        QThread::msleep(std::max(ms, 0));
        return;
    }
    hold();
    ++m_c.m_callsWaiting;
    MainWait::pause(ms);
    --m_c.m_callsWaiting;
}

void ServerCall::run(Connection *c, const std::function<void()> &work)
{
    AnswerWatch *watch = c ? c->watch() : nullptr;
    std::atomic<qint64> *since = watch ? watch->clock() : nullptr;
    const qint64 began = Connection::nowMs();
    const bool givenUpBefore = watch && watch->gaveUp();
    if (since) since->store(began);
    // On the main thread over TCP the call runs apart, so that the windows
    // are painted while it waits and the watch can give it up.
    if (watch && !c->isEmbedded() && onMainThread()) {
        ServerCall door(*c);
        auto job = std::make_shared<Job>();
        job->work = std::cref(work);
        Job::start(job);
        door.wait(*job, 0);
        if (!givenUpBefore && watch->gaveUp()) door.top()->m_givenUp = true;
    } else {
        work();
    }
    if (since) since->store(0);
    // This call got no answer and the watch gave the connection up: the
    // clerk has waited since it began.
    if (watch && !givenUpBefore && watch->gaveUp()) c->unanswered(began);
}

bool ServerCall::runWithin(Connection &c, std::function<void()> work, int limitMs, std::function<void()> givenUp)
{
    if (c.isEmbedded()) {
        work();
        return true;
    }
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    job->givenUp = std::move(givenUp);
    const qint64 deadline = Connection::nowMs() + std::max(1, limitMs);
    Job::start(job);
    bool done = false;
    {
        ServerCall door(c);
        done = door.wait(*job, deadline);
        if (!done) door.top()->m_givenUp = true;
    }
    if (done) return true;
    const std::lock_guard<std::mutex> lock(job->mutex);
    if (job->done) return true;
    job->abandoned = true;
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
