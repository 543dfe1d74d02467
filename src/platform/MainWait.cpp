#include "platform/MainWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {
int g_waits = 0;   // until() and pause() of the main thread under way
// One wait of the main thread; the outermost's end lets what was deferred
// meanwhile run.
struct Waiting {
    bool main;
    Waiting() : main(MainWait::onMainThread()) { if (main) ++g_waits; }
    ~Waiting();
};
struct Deferred {
    QPointer<QObject> context;
    bool hadContext = false;
    std::function<void()> work;
};
std::vector<Deferred> g_deferred;


void post(Deferred d)
{
    QObject *target = d.context ? d.context.data() : QCoreApplication::instance();
    if (!target) return;
    QMetaObject::invokeMethod(
        target,
        [d = std::move(d)]() mutable {
            if (d.hadContext && !d.context) return;
            MainWait::afterWaits(d.context, std::move(d.work));
        },
        Qt::QueuedConnection);
}
} // namespace

void MainWait::until(const std::function<bool()> &over, QEventLoop::ProcessEventsFlags flags)
{
    const Waiting inside;
    while (!over()) QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
}

void MainWait::wake()
{
    // A posted event ends the waiting turn, and stays queued for the next
    // one when it comes before the wait blocks.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] {}, Qt::QueuedConnection);
}

void MainWait::pause(int ms, QEventLoop::ProcessEventsFlags flags)
{
    if (!QCoreApplication::instance()) {
        QThread::msleep(std::max(ms, 0));
        return;
    }
    const Waiting inside;
    const QDeadlineTimer deadline(std::max(ms, 0), Qt::PreciseTimer);
    if (ms <= 0 || (flags & QEventLoop::X11ExcludeTimers)) {
        // No timer may end the turn: the events are looked at every few
        // milliseconds until the time is up.
        for (;;) {
            QCoreApplication::processEvents(flags);
            const qint64 left = deadline.remainingTime();
            if (left <= 0) return;
            QThread::msleep(std::min<qint64>(left, 10));
        }
    }
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(std::max(1, ms));
    tick.start();
    until([&] { return deadline.hasExpired(); }, flags);
}

Waiting::~Waiting()
{
    if (!main || --g_waits > 0) return;
    std::vector<Deferred> due;
    due.swap(g_deferred);
    for (Deferred &d : due) post(std::move(d));
}

bool MainWait::waiting() { return g_waits > 0; }

bool MainWait::onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void MainWait::afterWaits(QObject *context, std::function<void()> work)
{
    if (!work) return;
    if (g_waits == 0) {
        work();
        return;
    }
    g_deferred.push_back(Deferred{context, context != nullptr, std::move(work)});
}
