#include "platform/Clock.h"
#include "platform/MainWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>

namespace {
QDate g_today;
double g_scale = 1.0;
}

QDate Clock::today() { return g_today.isValid() ? g_today : QDate::currentDate(); }

QDateTime Clock::now()
{
    if (g_today.isValid()) return QDateTime(g_today, QTime::currentTime());
    return QDateTime::currentDateTime();
}

void Clock::setToday(const QDate &d) { g_today = d; }

void Timing::setScale(double factor) { g_scale = factor < 0 ? 0 : factor; }
double Timing::scale() { return g_scale; }
int Timing::scaled(int ms) { return qMax(0, static_cast<int>(ms * g_scale)); }

void Timing::pause(int ms)
{
    // A wait like any other of the main thread: the windows are painted, the
    // clerk's input waits for its end, and so does the program's own work
    // (a pause of no time still lets the events through once).
    if (!QCoreApplication::instance()) return;
    MainWait::pause(std::max(0, static_cast<int>(ms * g_scale)), QEventLoop::ExcludeUserInputEvents);
}
