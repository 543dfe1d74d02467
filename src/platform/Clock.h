#pragma once
// Today's date and the fixed screen-settling pauses come from here, so that
// tests can fix the date and set every pause to zero.
#include <QDate>
#include <QDateTime>

class Clock {
public:
    static QDate today();
    static QDateTime now();
    // An invalid date returns to the real clock.
    static void setToday(const QDate &d);
};

class Timing {
public:
    // Waits ms milliseconds while still handling events (the pauses of
    // 200, 250 and 500 ms before a window fills in): a wait of MainWait,
    // during which the clerk's input and the program's own work wait.
    // Scaled by the factor, which tests set to 0.
    static void pause(int ms);
    // ms milliseconds scaled by the factor, for a timer that waits without
    // holding back events.
    static int scaled(int ms);
    static void setScale(double factor);
    static double scale();
};
