/*
 * Registers scalar SQL functions on an SQLite connection that work on day-serial numbers: each
 * date argument is split by DaySerial::toParts into a QDate and a QTime, worked on with Qt's date
 * arithmetic, and results go back as day serials, plain integers or a blob. Interval codes reach
 * DATEPART and DATEDIFF as text and are matched by intervalOf. A Null in any argument gives Null
 * before anything is read. registerSqlFunctions has to run on a connection before statements that
 * call these names are prepared there, or SQLite rejects them as unknown functions.
 */
#include "sqlfunctions.h"

#include "dayserial.h"
#include "desk/core/clock.h"
#include "desk/core/namesortkeys.h"

#include <QByteArray>
#include <QString>

#include <cmath>

#include <sqlite3.h>

namespace {

// Bad marks interval text that matches no code, so each caller reports an SQL error instead of
// returning a number.
enum class Interval
{
    Year,
    Quarter,
    Month,
    DayOfYear,
    Day,
    Weekday,
    Week,
    Hour,
    Minute,
    Second,
    Bad
};

// The text is lowered and compared whole, so "YYYY" and "yyyy" both give Year, while "yy" or " d"
// give Bad.
Interval intervalOf(sqlite3_value *v)
{
    const QString s = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v))).toLower();
    if (s == QLatin1String("yyyy"))
        return Interval::Year;
    if (s == QLatin1String("q"))
        return Interval::Quarter;
    if (s == QLatin1String("m"))
        return Interval::Month;
    if (s == QLatin1String("y"))
        return Interval::DayOfYear;
    if (s == QLatin1String("d"))
        return Interval::Day;
    if (s == QLatin1String("w"))
        return Interval::Weekday;
    if (s == QLatin1String("ww"))
        return Interval::Week;
    if (s == QLatin1String("h"))
        return Interval::Hour;
    if (s == QLatin1String("n"))
        return Interval::Minute;
    if (s == QLatin1String("s"))
        return Interval::Second;
    return Interval::Bad;
}

// Lets each function answer Null as soon as any argument is Null, instead of reading it as 0.
bool anyNull(int argc, sqlite3_value **argv)
{
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL)
            return true;
    return false;
}

// Sunday = 1 ... Saturday = 7.
int weekday(const QDate &d)
{
    // Qt numbers Monday 1 to Sunday 7; % 7 turns Sunday into 0, so the + 1 gives Sunday 1, Monday
    // 2 and Saturday 7.
    return d.dayOfWeek() % 7 + 1;
}

// Reads the clock on every call, which is why NOW is registered without SQLITE_DETERMINISTIC.
void sqlNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    sqlite3_result_double(ctx, DaySerial::fromDateTime(Clock::now()));
}

void sqlDateSerial(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    qint64 y = sqlite3_value_int64(argv[0]);
    const qint64 m = sqlite3_value_int64(argv[1]);
    const qint64 d = sqlite3_value_int64(argv[2]);
    if (y >= 0 && y < 30)
        y += 2000;
    else if (y >= 30 && y < 100)
        y += 1900;
    // Months and days outside their range roll over, as in 2024-13-01 = 2025-01-01 and
    // day 0 = the last day of the month before.
    const QDate base = QDate(int(y), 1, 1).addMonths(int(m - 1));
    const QDate date = base.addDays(d - 1);
    // A date that came out invalid is reported as an SQL error, not returned as Null.
    if (!date.isValid()) {
        sqlite3_result_error(ctx, "DATESERIAL: date out of range", -1);
        return;
    }
    sqlite3_result_double(ctx, DaySerial::fromDate(date));
}

void sqlDatePart(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    // Argument 1 is the date; its date part serves the date intervals and its time part h, n and
    // s.
    const DaySerial::Parts dt = DaySerial::toParts(sqlite3_value_double(argv[1]));
    const QDate d = dt.date;
    int r = 0;
    switch (intervalOf(argv[0])) {
    case Interval::Year:
        r = d.year();
        break;
    case Interval::Quarter:
        // Months 1-3 give 1; month 8 gives 7 / 3 + 1 = 3.
        r = (d.month() - 1) / 3 + 1;
        break;
    case Interval::Month:
        r = d.month();
        break;
    case Interval::DayOfYear:
        r = d.dayOfYear();
        break;
    case Interval::Day:
        r = d.day();
        break;
    case Interval::Weekday:
        r = weekday(d);
        break;
    case Interval::Week: {
        const QDate jan1(d.year(), 1, 1);
        // Shifts the day of the year by 1 January's weekday, so week 2 begins on the first Sunday
        // after it. With 1 January a Wednesday (weekday 4), Saturday 4 January gives (3 + 3) / 7 +
        // 1 = 1 and Sunday 5 January gives (4 + 3) / 7 + 1 = 2.
        r = (d.dayOfYear() - 1 + weekday(jan1) - 1) / 7 + 1;
        break;
    }
    case Interval::Hour:
        r = dt.time.hour();
        break;
    case Interval::Minute:
        r = dt.time.minute();
        break;
    case Interval::Second:
        r = dt.time.second();
        break;
    case Interval::Bad:
        sqlite3_result_error(ctx, "DATEPART: unknown interval", -1);
        return;
    }
    sqlite3_result_int(ctx, r);
}

// Counts the interval boundaries crossed from the first date to the second.
void sqlDateDiff(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    if (anyNull(argc, argv)) {
        sqlite3_result_null(ctx);
        return;
    }
    const double s1 = sqlite3_value_double(argv[1]);
    const double s2 = sqlite3_value_double(argv[2]);
    const DaySerial::Parts t1 = DaySerial::toParts(s1);
    const DaySerial::Parts t2 = DaySerial::toParts(s2);
    const QDate d1 = t1.date;
    const QDate d2 = t2.date;
    // Signed: a second date before the first makes every count below negative.
    const qint64 days = d1.daysTo(d2);
    const qint64 secs1 = t1.time.msecsSinceStartOfDay() / 1000;
    const qint64 secs2 = t2.time.msecsSinceStartOfDay() / 1000;
    qint64 r = 0;
    switch (intervalOf(argv[0])) {
    case Interval::Year:
        r = d2.year() - d1.year();
        break;
    case Interval::Quarter:
        // Quarters are numbered without a break across years, so 31 December 2023 to 1 January
        // 2024 gives (2024*4 + 0) - (2023*4 + 3) = 1.
        r = (d2.year() * 4 + (d2.month() - 1) / 3) - (d1.year() * 4 + (d1.month() - 1) / 3);
        break;
    case Interval::Month:
        // Only month numbers count: 31 January to 1 February gives 1, though a single day lies
        // between them.
        r = (qint64(d2.year()) * 12 + d2.month()) - (qint64(d1.year()) * 12 + d1.month());
        break;
    case Interval::DayOfYear:
    case Interval::Day:
        r = days;
        break;
    case Interval::Weekday:
        // Integer division truncates toward zero: 13 days give 1 and -13 days give -1.
        r = days / 7;
        break;
    case Interval::Week: {
        // Sundays crossed: compare the Sundays that start each date's week.
        const QDate w1 = d1.addDays(-(weekday(d1) - 1));
        const QDate w2 = d2.addDays(-(weekday(d2) - 1));
        // Both dates are Sundays, so the days between them are a whole number of weeks and the
        // division is exact.
        r = w1.daysTo(w2) / 7;
        break;
    }
    case Interval::Hour:
        // Hours of the day are compared, not elapsed time: 23:59 to 00:01 the next day gives 24 +
        // 0 - 23 = 1.
        r = days * 24 + secs2 / 3600 - secs1 / 3600;
        break;
    case Interval::Minute:
        r = days * 1440 + secs2 / 60 - secs1 / 60;
        break;
    case Interval::Second:
        r = days * 86400 + secs2 - secs1;
        break;
    case Interval::Bad:
        sqlite3_result_error(ctx, "DATEDIFF: unknown interval", -1);
        return;
    }
    sqlite3_result_int64(ctx, r);
}

// The name's sort key as a blob, which the engine orders by its bytes: the order of the
// customer list. Null counts as an empty name, as the list reads it.
void sqlNameKey(sqlite3_context *ctx, int, sqlite3_value **argv)
{
    // Called once per row of a sort: one buffer, not one per call.
    thread_local QByteArray key;
    key.resize(0);
    const auto *text = static_cast<const char16_t *>(sqlite3_value_text16(argv[0]));
    // A Null argument comes back as a null pointer and is read as an empty name; the length passed
    // is in UTF-16 units, half the byte count.
    AppendNameSortKey(key, text ? text : u"", text ? sqlite3_value_bytes16(argv[0]) / 2 : 0);
    // Without the closing 0 byte: a shorter blob sorts first, as a key's prefix does.
    sqlite3_result_blob(ctx, key.constData(), int(key.size()) - 1, SQLITE_TRANSIENT);
}

} // namespace

// Each name is fixed to its argument count, so a call with another count fails when the statement
// is prepared.
void registerSqlFunctions(sqlite3 *db)
{
    // Deterministic functions give the same result for the same arguments, so SQLite may evaluate
    // them once per statement; NOW and NAMEKEY are left without the flag.
    const int pure = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "NOW", 0, SQLITE_UTF8, nullptr, sqlNow, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "DATESERIAL", 3, pure, nullptr, sqlDateSerial, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "DATEPART", 2, pure, nullptr, sqlDatePart, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "DATEDIFF", 3, pure, nullptr, sqlDateDiff, nullptr, nullptr, nullptr);
    // Not deterministic: the key follows the user's language, so it must never be kept in an index.
    sqlite3_create_function_v2(db, "NAMEKEY", 1, SQLITE_UTF8, nullptr, sqlNameKey, nullptr, nullptr, nullptr);
}
