#include "dayserial.h"

#include <cmath>

namespace DaySerial {

double fromDate(const QDate &d)
{
    return double(epoch().daysTo(d));
}

double fromDateTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    const int secs = dt.time().isValid() ? dt.time().msecsSinceStartOfDay() / 1000 : 0;
    // Negative serials (before 1899) carry the time as a positive fraction after the day in
    // the other direction, as the old format did; the desk never goes there, so keep it simple.
    return fromDate(d) + double(secs) / 86400.0;
}

QDateTime toDateTime(double serial)
{
    double days = std::floor(serial);
    qint64 secs = qint64(std::llround((serial - days) * 86400.0));
    if (secs >= 86400) {
        days += 1;
        secs -= 86400;
    }
    return QDateTime(epoch().addDays(qint64(days)), QTime(0, 0).addSecs(int(secs)));
}

QDate toDate(double serial)
{
    return toDateTime(serial).date();
}

} // namespace DaySerial
