#include "clock.h"

namespace {
Clock systemClock;
Clock *current = &systemClock;
} // namespace

QDateTime Clock::now()
{
    QDateTime t = current->currentDateTime();
    const QTime tm = t.time();
    t.setTime(QTime(tm.hour(), tm.minute(), tm.second()));
    return t;
}

void Clock::setInstance(Clock *clock)
{
    current = clock ? clock : &systemClock;
}

QDateTime Clock::currentDateTime() const
{
    return QDateTime::currentDateTime();
}
