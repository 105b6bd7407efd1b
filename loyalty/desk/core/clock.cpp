#include "clock.h"

#include <limits>

namespace {
Clock systemClock;
Clock *current = &systemClock;
} // namespace

QDateTime Clock::now()
{
    if (current == &systemClock) {
        // Offsets change on whole seconds, so within one second the local time stands and the
        // time zone is asked once (NOW() in SQL asks for every row).
        thread_local qint64 second = std::numeric_limits<qint64>::min();
        thread_local QDateTime local;
        const qint64 s = QDateTime::currentSecsSinceEpoch();
        if (s != second) {
            local = QDateTime::fromSecsSinceEpoch(s);
            second = s;
        }
        return local;
    }
    QDateTime t = current->currentDateTime();
    const QTime tm = t.time();
    if (tm.msec() != 0)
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
