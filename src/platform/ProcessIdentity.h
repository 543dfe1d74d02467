#pragma once
// What tells one running program apart from every other, on this computer
// and on others, now and later: the process number alone does not (the
// computer hands it out again once the program ends, and a program in a
// process-number space of its own has a number this computer's programs may
// have too), nor does the computer's name (two computers installed alike
// bear the same one).
#include <QString>

struct ProcessIdentity {
    QString machine;    // a digest of the installation's own number (empty: not told)
    QString boot;       // this run of the computer, from its start to its end
    QString pidSpace;   // the space its process number belongs to
    qint64 pid = 0;     // its process number in that space
    qint64 started = -1;   // when it started, in clock ticks since the computer's start

    // This program.
    static ProcessIdentity Self();
    // As text (one line) and back; a text that is not one gives an identity
    // that is not known.
    QString text() const;
    static ProcessIdentity FromText(const QString &text);
    bool known() const { return !boot.isEmpty() && !pidSpace.isEmpty() && pid > 0 && started >= 0; }

    // When the process of that number in this program's space started
    // (clock ticks since the computer's start); -1 when no such process
    // runs (one that has ended but was not yet collected by its parent does
    // not).
    static qint64 StartOf(qint64 pid);
    // How long this computer has been running, in milliseconds.
    static qint64 UpMs();
    // Clock ticks per second of the start times.
    static qint64 TicksPerSecond();
};
