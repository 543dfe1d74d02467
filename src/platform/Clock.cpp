#include "platform/Clock.h"
#include "platform/MainWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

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
    const int wait = static_cast<int>(ms * g_scale);
    if (wait <= 0 || !QCoreApplication::instance()) {
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        return;
    }
    MainWait::pause(wait, QEventLoop::ExcludeUserInputEvents);
}
