#include "dayserial.h"

#include <QHash>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace DaySerial {

double fromDate(const QDate &d)
{
    return double(epoch().daysTo(d));
}

double fromDateTime(const QDateTime &dt)
{
    const QDate d = dt.date();
    const int secs = dt.time().isValid() ? dt.time().msecsSinceStartOfDay() / 1000 : 0;
    // The time of day is added to the day's number. Before 30 December 1899 a day serial is
    // meant with the fraction counting away from zero (-1.25 is 29 December 1899 at 06:00), which
    // this does not give; no date the desk stores with a time comes before 1900.
    return fromDate(d) + double(secs) / 86400.0;
}

namespace {

// A serial split into its day and its second of the day, as the database means it.
std::pair<qint64, int> split(double serial)
{
    double days = std::floor(serial);
    qint64 secs = qint64(std::llround((serial - days) * 86400.0));
    if (secs >= 86400) {
        days += 1;
        secs -= 86400;
    }
    return {qint64(days), int(secs)};
}

// True when the local offset is the same from noon the day before to noon the day after: every
// wall-clock time of the day then exists once and needs no zone lookup. Kept per day; the answer
// depends on the zone, so a change of TZ starts afresh.
bool steadyDay(const QDate &date)
{
    static std::mutex lock;
    static QHash<qint64, bool> days;
    static std::string zone;
    const char *tz = std::getenv("TZ");
    const std::string current = tz ? std::string(tz) : std::string(1, '\0');
    const qint64 key = date.toJulianDay();
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (current != zone) {
            days.clear();
            zone = current;
        }
        const auto found = days.constFind(key);
        if (found != days.constEnd())
            return *found;
    }
    const QTime noon(12, 0);
    const bool steady =
        QDateTime(date.addDays(-1), noon).offsetFromUtc() == QDateTime(date.addDays(1), noon).offsetFromUtc();
    const std::lock_guard<std::mutex> guard(lock);
    days.insert(key, steady);
    return steady;
}

} // namespace

QDateTime toDateTime(double serial)
{
    const auto [days, secs] = split(serial);
    return QDateTime(epoch().addDays(days), QTime(0, 0).addSecs(secs));
}

Parts toParts(double serial)
{
    const auto [days, secs] = split(serial);
    const QDate date = epoch().addDays(days);
    const QTime time = QTime(0, 0).addSecs(secs);
    if (date.isValid() && steadyDay(date))
        return {date, time};
    const QDateTime dt(date, time);
    return {dt.date(), dt.time()};
}

QDate toDate(double serial)
{
    return toParts(serial).date;
}

} // namespace DaySerial
