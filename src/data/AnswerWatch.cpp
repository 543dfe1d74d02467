#include "data/AnswerWatch.h"

#include "data/CallThread.h"
#include "data/Connection.h"

#include <algorithm>

std::atomic<int> AnswerWatch::limitMs{AnswerWatch::kLimitMs};

namespace {
std::atomic<int> g_looks{0};
} // namespace

AnswerWatch::AnswerWatch(Connection &c) : m_connection(&c)
{
    if (!c.watch()) c.setWatch(this);
    follow(c);
}

AnswerWatch::~AnswerWatch()
{
    if (m_connection->watch() == this) m_connection->setWatch(nullptr);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void AnswerWatch::follow(Connection &c)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_text = c.databaseText();
    m_attachment = c.isEmbedded() ? QVariant() : c.attachmentId();
    m_handle = c.isEmbedded() ? 0 : c.handle();
    m_gaveUp = false;
    if (!m_thread.joinable() && !m_stop && watchingLocked()) m_thread = std::thread([this] { loop(); });
}

bool AnswerWatch::watchingLocked() const
{
    return m_handle != 0;
}

bool AnswerWatch::watching() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return watchingLocked();
}

void AnswerWatch::drop()
{
    unsigned int handle = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        handle = m_handle;
    }
    Connection::dropNow(handle);
}

AnswerWatch::Look AnswerWatch::look(const QString &databaseText, const QVariant &attachment)
{
    Look l;
    Connection c(QStringLiteral("KIVUNA_ANSWER_WATCH_%1").arg(++g_looks));
    // The look is bounded as a whole by the watch (see loop()).
    c.leaveUnwatched();
    c.setDatabaseText(databaseText);
    try {
        c.open();
        l.reached = true;
        // An attachment whose number is not known yet (its first statement
        // asks it) is not found: a call there has no reason to wait.
        if (!attachment.isValid() || attachment.isNull()) {
            c.close();
            return l;
        }
        // The attachment's state is active while one of its requests runs
        // (a statement, a fetch, a wait for a lock).
        Query q = c.exec(QStringLiteral("SELECT A.MON$STATE, I.MON$PAGE_FETCHES FROM MON$ATTACHMENTS A "
                                            "LEFT JOIN MON$IO_STATS I ON I.MON$STAT_ID = A.MON$STAT_ID "
                                            "WHERE A.MON$ATTACHMENT_ID = ?"),
                             {attachment});
        if (q.next()) {
            l.present = true;
            l.active = q.value(0).toInt() == 1;
            l.fetches = q.value(1).isNull() ? -1 : q.value(1).toLongLong();
        }
    } catch (const DbError &) {
        // The server cannot be reached, or it cannot say: the look says no more.
    }
    c.close();
    return l;
}

AnswerWatch::Look AnswerWatch::lookWithin(const QString &databaseText, const QVariant &attachment, int ms) const
{
    // On a thread of its own, which makes and ends the look's attachment: a
    // look the network holds is let go, and counts as a server not reached.
    CallThread apart;
    std::future<Look> seen = apart.post<Look>([databaseText, attachment] { return look(databaseText, attachment); });
    if (seen.wait_for(std::chrono::milliseconds(std::max(1, ms))) == std::future_status::ready) return seen.get();
    apart.abandon();
    return Look();
}

void AnswerWatch::loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    qint64 idleSince = 0;      // the call that the last idle look was about
    qint64 idleFetches = -1;   // and what that look saw
    qint64 givenUp = 0;        // the call whose attachment the watch dropped
    while (!m_stop) {
        const int limit = std::max(1, limitMs.load());
        // Looked at twice a second at least, so that a lowered limit holds soon.
        m_cv.wait_for(lock, std::chrono::milliseconds(std::clamp(limit / 4, 10, 500)), [this] { return m_stop; });
        if (m_stop) break;
        if (!watchingLocked()) continue;
        const qint64 since = m_since.load();
        if (!since || since == givenUp || Connection::nowMs() - since < limit) continue;
        const QString text = m_text;
        const QVariant attachment = m_attachment;
        const unsigned int handle = m_handle;
        lock.unlock();
        const Look l = lookWithin(text, attachment, Connection::connectTimeoutMs + limit);
        lock.lock();
        // The call had its answer meanwhile (or another one began), or the
        // connection was opened again: the look was about something gone.
        if (m_stop || m_since.load() != since || m_handle != handle || m_attachment != attachment) continue;
        bool lost = !l.reached || !l.present;
        if (!lost && !l.active) {
            // Idle twice for the same call with nothing done in between: the
            // server does not have the request, or its answer did not come.
            lost = idleSince == since && l.fetches == idleFetches;
            idleSince = since;
            idleFetches = l.fetches;
        } else if (l.active) {
            idleSince = 0;
        }
        if (!lost) continue;
        m_gaveUp = true;
        givenUp = since;
        lock.unlock();
        Connection::dropNow(handle);
        lock.lock();
    }
}
