#pragma once

struct sqlite3;

// The date functions the desk's statements use, over day-serial dates, with the meanings
// the old database engine gave them: NOW(), DATESERIAL(y, m, d), DATEPART(interval, date),
// DATEDIFF(interval, date1, date2). Intervals: yyyy, q, m, y, d, w, ww, h, n, s.
// And NAMEKEY(text): the sort key of a name (AppendNameSortKey) as a blob, so that "ORDER BY
// NAMEKEY(name_last)" sorts names as the customer list does, in the user's language.
void registerSqlFunctions(sqlite3 *db);
