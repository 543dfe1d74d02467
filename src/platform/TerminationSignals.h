#pragma once
// The system's requests to end the program (SIGTERM at a logout or shut-down,
// SIGINT, SIGHUP) delivered as a Qt signal in the main thread, so that the
// program ends in its own order instead of being cut off, or not ending at
// all. The handlers only write the signal's number into a pipe; a socket
// notifier reads it in the event loop.
//
// The database client library installs handlers of its own for these signals
// when it first attaches a database (they shut its attachments down under the
// program's feet). Install() puts ours back; it is cheap and is called after
// every connection is opened.
#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // The receiver; created on first use in the main thread, and from then
    // on Install() takes the signals.
    static TerminationSignals *Instance();
    // Installs the handlers when Instance() exists (nothing otherwise: a
    // process that does not listen keeps the signals' usual effect).
    static void Install();

signals:
    void Received(int signalNumber);

private:
    TerminationSignals();
    void readPipe();
    QSocketNotifier *m_notifier = nullptr;
};
