#pragma once
// A watch over the calls that one thread makes to the server on a
// connection, kept on a thread of its own. A call that has waited longer than
// limitMs for its answer makes the watch ask the server, through an
// attachment of its own, whether it is working for the connection's
// attachment. When the server cannot be reached, no longer has the
// attachment, or shows it idle at two looks in a row with nothing done in
// between, the answer will not come: the watch drops the connection on this
// side (Connection::dropNow), and the call fails as for a lost connection.
// A server that works for the attachment (a long statement, a wait for
// another workstation's lock) is waited for as long as it does.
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
    // Set up on the connection's own thread, while it is open.
    explicit AnswerWatch(Connection &c);
    ~AnswerWatch();
    AnswerWatch(const AnswerWatch &) = delete;
    AnswerWatch &operator=(const AnswerWatch &) = delete;

    // The clock the watched thread installs (Connection::setCallClock).
    std::atomic<qint64> *clock() { return &m_since; }
    // The connection was opened again on the thread that has it now: the
    // watch follows its new attachment. Called on that thread.
    void follow(Connection &c);
    // Drops the connection on this side now, from any thread (over TCP).
    void drop();
    // Whether the watch gave the connection up.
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
    Look look(const QString &databaseText, const QVariant &attachment) const;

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
