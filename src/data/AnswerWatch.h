#pragma once
// A watch over the calls made to the server on one connection, kept on a
// thread of its own. A call that has waited longer than limitMs for its
// answer makes the watch ask the server, through an attachment of its own,
// whether it is working for the connection's attachment. When the server
// cannot be reached, no longer has the attachment, or shows it idle at two
// looks in a row with nothing done in between, the answer will not come: the
// watch drops the connection on this side (Connection::dropNow), and the
// call fails as for a lost connection. A server that works for the
// attachment (a long statement, a wait for another workstation's lock) is
// waited for as long as it does.
//
// The watch follows the connection: each time it is opened (again), on
// whichever thread has it, the watch takes its new attachment before the
// first statement on it (a call given up before its number is known counts
// as one on an attachment the server does not have), and drop()
// drops the attachment the connection has now. While it lives the connection
// counts its calls on the watch's clock (Connection::watch).
//
// Over TCP only; on the embedded engine the watch watches nothing.
#include <QVariant>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class Connection;

class AnswerWatch {
public:
    // Set up on the connection's own thread. The watch registers with the
    // connection (unless another watch already has it) and must go before it.
    explicit AnswerWatch(Connection &c);
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch &) = delete;
    AnswerWatch &operator=(const AnswerWatch &) = delete;

    // When the call under way on the connection began (a steady clock's
    // milliseconds, Connection::nowMs), 0 while none waits.
    std::atomic<qint64> *clock() { return &m_since; }
    // The connection was opened (again) on the thread that has it now: the
    // watch follows its new attachment. Called on that thread (by
    // Connection::open).
    void follow(Connection &c);
    // Drops the connection's current attachment on this side now, from any
    // thread (over TCP).
    void drop();
    // Whether the watch gave up the attachment it follows now.
    bool gaveUp() const { return m_gaveUp; }
    // Whether the watch can drop the connection (it goes over TCP).
    bool watching() const;

    // How long a call may wait before the server is asked (tests lower it
    // while a watch runs).
    static constexpr int kLimitMs = 30000;
    static std::atomic<int> limitMs;

private:
    struct Look {
        bool reached = false;   // the server answered the watch
        bool present = false;   // it has the attachment
        bool active = false;    // it works for it now
        qint64 fetches = -1;    // the attachment's page fetches so far
    };
    void loop();
    bool watchingLocked() const;
    static Look look(const QString &databaseText, const QVariant &attachment);
    // The look, given up after ms (then: the server was not reached).
    Look lookWithin(const QString &databaseText, const QVariant &attachment, int ms) const;

    Connection *m_connection = nullptr;   // the one it registered with
    QString m_text;
    QVariant m_attachment;
    unsigned int m_handle = 0;
    std::atomic<qint64> m_since{0};
    std::atomic<bool> m_gaveUp{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    std::thread m_thread;
};
