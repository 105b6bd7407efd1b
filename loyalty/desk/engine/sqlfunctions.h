#pragma once

struct sqlite3;

// The date functions the desk's statements use, over day-serial dates (a Null argument gives
// Null):
// - NOW(): this moment.
// - DATESERIAL(y, m, d): the day; a year 0-29 is 2000-2029 and 30-99 is 1930-1999, and months
//   and days outside their range roll over (month 13 is January of the next year, day 0 the last
//   day of the month before).
// - DATEPART(interval, date): that part of the date, a week counted from Sunday (weekday 1) and
//   the first week being the one that holds 1 January.
// - DATEDIFF(interval, date1, date2): how many boundaries of the interval lie between the two,
//   from date1 to date2 (months: month starts crossed; weeks "ww": Sundays crossed; "w": whole
//   weeks of days).
// Intervals: yyyy year, q quarter, m month, y day of the year, d day, w weekday, ww week,
// h hour, n minute, s second.
// And NAMEKEY(text): the sort key of a name (AppendNameSortKey) as a blob, so that "ORDER BY
// NAMEKEY(name_last)" sorts names as the customer list does, in the user's language.
void registerSqlFunctions(sqlite3 *db);
