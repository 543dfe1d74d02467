#pragma once
// The one wait the clerk sees on the window's thread, from the moment an
// action begins to wait for something outside that thread (the server's
// answer, the answers of a whole save) until it is over. It owns what the
// clerk sees and can do meanwhile:
//   - the wait cursor, once the wait handles the window's events (hold());
//   - the busy window, once the wait has lasted showAfterMs, told through
//     the shower it was opened with (what it waits for; empty at its end);
//   - the clerk's input, held from hold() on (HeldInput): the keys typed
//     are handed over at the end, unless the wait ends in a message;
//   - the program's own work that reaches the database, which waits for
//     the wait's end (MainWait::afterWaits).
// Waits nest: only the outermost one (current()) shows and holds; an inner
// one joins it.
//
// A window that asks the clerk something while a wait is open (a message
// box between two statements of a save) borrows the input for its own life
// (Lend): the cursor is the usual one, the busy window goes, what was typed
// before is dropped (it was not typed as an answer) and the clerk's keys and
// clicks reach the window; afterwards the wait holds and shows again.
// Prompter's boxes do this, and so does every modal window shown inside a
// wait (the window conventions lend it for as long as it shows).
#include <QString>
#include <functional>
#include <memory>

class HeldInput;
class QTimer;

class ClerkWait {
public:
    using Shower = std::function<void(const QString &what)>;
    // A wait begins now on the window's thread (elsewhere it does nothing).
    // what: the words of what it waits for, asked when the busy window shows.
    ClerkWait(Shower show, std::function<QString()> what);
    ~ClerkWait();
    ClerkWait(const ClerkWait &) = delete;
    ClerkWait &operator=(const ClerkWait &) = delete;

    // The outermost wait open now (null: none, or not on the window's thread).
    static ClerkWait *current();
    // The wait handles the window's events from now on: the cursor, the
    // input held, the busy window due showAfterMs after the wait began.
    void hold(int showAfterMs);
    bool held() const { return m_held; }
    // Whether the wait cursor is set now (a process without windows has none).
    bool showsCursor() const { return m_cursor; }
    // The wait ends in a message (a call of it given up): the keys typed
    // meanwhile were not typed for it, and are dropped at its end.
    void endsInMessage() { m_endsInMessage = true; }
    qint64 began() const { return m_began; }

    // While it lasts, a window opened inside the current wait has the
    // clerk's input (see above). Nests; nothing without a wait.
    class Lend {
    public:
        Lend();
        ~Lend();
        Lend(const Lend &) = delete;
        Lend &operator=(const Lend &) = delete;

    private:
        ClerkWait *m_wait = nullptr;
        quint64 m_serial = 0;
    };
    // Whether a window has the input lent now.
    static bool lent();

private:
    void show();
    void release();
    void takeBack();

    bool m_main = false;
    quint64 m_serial = 0;   // which outermost wait this is (0: an inner one)
    ClerkWait *m_outer = nullptr;
    Shower m_show;
    std::function<QString()> m_what;
    qint64 m_began = 0;
    int m_showAfterMs = 0;
    bool m_held = false;
    bool m_shown = false;
    bool m_showing = false;   // the busy window being shown now
    bool m_cursor = false;
    bool m_endsInMessage = false;
    int m_lends = 0;
    std::unique_ptr<QTimer> m_showTimer;
    std::unique_ptr<HeldInput> m_input;
};
