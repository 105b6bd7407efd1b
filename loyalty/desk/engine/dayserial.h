#pragma once

#include <QDate>
#include <QDateTime>

// Dates as the database keeps them: days since 30 December 1899, the fraction being the
// time of day. Local wall-clock time, no time zone, as the shop's clock shows it.
namespace DaySerial {

// Day 0: 30 December 1899, where the sentence editor's date fields count from too.
inline const QDate &epoch()
{
    static const QDate e(1899, 12, 30);
    return e;
}

// 23:59:59 of a day, added to its serial: the last moment a day-long range still covers.
inline constexpr double EndOfDay = 86399.0 / 86400.0;

// Whole seconds only: the desk never records finer than a second, and a second-exact
// serial keeps comparisons such as "at the cutoff moment" exact.
double fromDateTime(const QDateTime &dt);
double fromDate(const QDate &d);
QDateTime toDateTime(double serial);
QDate toDate(double serial);

// The date and time of day that toDateTime() gives, without building a local date-time: the
// time zone is asked about a day once (whether its offset changes near it), not on every call.
// A time that the clock skips on the day summer time starts is invalid, as toDateTime() has it.
struct Parts
{
    QDate date;
    QTime time;
};
Parts toParts(double serial);

} // namespace DaySerial
