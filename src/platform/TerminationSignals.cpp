/*
 * Carries a signal from handler context into the Qt event loop: onSignal writes one byte to a
 * pipe, the notifier wakes, and readPipe emits Received. Handlers belong to the whole process but
 * masks to one thread, so Install works for all threads while Hold and AcceptWhileWaiting affect
 * only their caller. The pipe must exist before handlers go in, so Install does nothing until
 * Instance has run.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
TerminationSignals *g_instance = nullptr;
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void onSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may still be about to check.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(signalNumber);
    if (g_pipe[1] >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
    }
    errno = saved;
}

sigset_t ourSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    return set;
}

} // namespace

TerminationSignals::TerminationSignals()
{
    // Non-blocking, so a full pipe cannot hang the handler and readPipe's loop ends once the pipe
    // is empty.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPipe);
}

void TerminationSignals::HoldBackBeforeThreads()
{
    const sigset_t set = ourSignals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void TerminationSignals::Accept()
{
    const sigset_t set = ourSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

TerminationSignals *TerminationSignals::Instance()
{
    if (!g_instance) {
        // Must be set before Install(), which returns at once while it is null.
        g_instance = new TerminationSignals;
        Install();
    }
    return g_instance;
}

void TerminationSignals::Install()
{
    if (!g_instance || g_pipe[1] < 0) return;
    for (int s : kSignals) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == onSignal) continue;
        struct sigaction ours {};
        ours.sa_handler = onSignal;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = SA_RESTART;
        ::sigaction(s, &ours, nullptr);
    }
}

void TerminationSignals::readPipe()
{
    unsigned char buf[16];
    ssize_t n;
    // With 20 bytes waiting, this reads 16, then 4, then gets -1 and stops.
    while ((n = ::read(g_pipe[0], buf, sizeof buf)) > 0)
        for (ssize_t i = 0; i < n; ++i) emit Received(buf[i]);
}

TerminationSignals::Hold::Hold()
{
    const sigset_t held = ourSignals();
    ::pthread_sigmask(SIG_BLOCK, &held, &m_saved);
}

TerminationSignals::Hold::~Hold()
{
    Install();
    // When listening, m_saved is ignored: the signals end up unblocked even if they were blocked
    // before.
    if (g_instance) {
        Accept();
    } else {
        ::pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
    }
}

TerminationSignals::AcceptWhileWaiting::AcceptWhileWaiting()
{
    if (!g_instance) return;
    Install();
    const sigset_t set = ourSignals();
    // Stays false without an instance, so the destructor never restores an unfilled m_saved.
    m_changed = ::pthread_sigmask(SIG_UNBLOCK, &set, &m_saved) == 0;
}

TerminationSignals::AcceptWhileWaiting::~AcceptWhileWaiting()
{
    if (m_changed) ::pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
}
