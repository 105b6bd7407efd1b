#pragma once

#include "desk/engine/money.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QVector>

#include <optional>

// One `transactions` row as the history window lists it.
struct HistoryRow
{
    int transactionId = 0;
    int customerId = 0;
    QDateTime date; // invalid when the row has no date
    Money amount;
    Money points;
};

// S with each leading "0" replaced by a space; the length never changes.
QString UnZero(QString S);

// The locale's date separator, taken from its short date format: "/" where it has none but blanks.
QString DateSeparator(const QLocale &locale);

// "dd/MMM/yyyy" with the day's leading zero blanked: the month abbreviated and the fields
// separated as the user's locale (QLocale()) has them, the digits always 0 to 9.
QString HistoryDate(const QDateTime &date);

// The row's fixed-pitch line, CR LF included: the amount ends 15 characters after the time's
// ")", the points 23 characters after the amount.
QString HistoryLine(const HistoryRow &row);

// The question asked before the row is deleted.
QString HistoryDeleteQuestion(const HistoryRow &row);

// The customer's rows, newest first (equal dates: last entered first). Throws DbError.
QVector<HistoryRow> LoadHistory(int customerId);

// The row with that key, or nothing when it no longer exists. Throws DbError.
std::optional<HistoryRow> FindHistoryRow(int transactionId);

// Deletes the one row; no other row changes, so a redemption's consumption of earning rows
// stays where it was. Throws DbError.
void DeleteHistoryRow(int transactionId);
