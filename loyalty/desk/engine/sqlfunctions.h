#pragma once

struct sqlite3;

// The date functions the desk's statements use, over day-serial dates, with the meanings
// the old database engine gave them: NOW(), DATESERIAL(y, m, d), DATEPART(interval, date),
// DATEDIFF(interval, date1, date2). Intervals: yyyy, q, m, y, d, w, ww, h, n, s.
void registerSqlFunctions(sqlite3 *db);
