#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

// How the text of a date-of-birth box reads.
enum class DobReading
{
    Empty,      // nothing but blanks: no date (Null)
    Date,       // a date, in `date`
    Unreadable, // not a day, a month and a year
    NoSuchDay,  // day and month in range, but not in that month of that year (31/02/1985)
    Future      // after today: no one is born yet on it
};

struct TypedDob
{
    DobReading reading = DobReading::Empty;
    QDate date; // the date read; for NoSuchDay and Future, what was asked for as far as known
    int day = 0;
    int month = 0;
    int year = 0;
};

// Reads a typed date of birth: the day, the month and the year, in that order, parted by any
// characters that are neither digits nor letters ("12/03/1985", "12.3.1985", "12 March 1985",
// "12Mar85"), or digits alone as ddmmyyyy or ddmmyy. A first group of four digits is a year,
// read year, month, day ("1985-03-12"). The month is a number or a name: the locale's, else
// English, whole or abbreviated (a dot is ignored; at least three letters that begin one month's
// name alone). A month name first reads month, day, year. A two-digit year is the latest year
// ending in those digits that puts the date not after today.
TypedDob ReadDateOfBirth(const QString &text, const QDate &today, const QLocale &locale);

// What the box shows of a date, and so what it stores: the date in the format, in the locale.
QString DateOfBirthText(const QDate &date, const QString &format, const QLocale &locale);

// Why the text cannot be stored as a date of birth, for the clerk; "" when it can.
QString DateOfBirthRefusal(const TypedDob &typed, const QString &text, const QLocale &locale);
