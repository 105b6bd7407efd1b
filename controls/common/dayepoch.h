#pragma once

#include <QDate>

// Day 0 of the day serial numbers that dates are kept in: 30 December 1899. The program's
// database and the sentence editor's date fields count from the same day.
inline const QDate &DaySerialEpoch()
{
    static const QDate e(1899, 12, 30);
    return e;
}
