/*
 * Reads a customer's transactions rows into HistoryRow values, formats them as fixed-pitch list
 * lines and delete questions, and deletes one row by key. The loading functions run a
 * parameterized query and convert each record through rowFromRecord. The formatting builds on
 * HistoryDate, which takes its separator from DateSeparator and blanks the day's leading zero with
 * UnZero.
 */
#include "history.h"

#include "database.h"
#include "desk/engine/dayserial.h"

#include <QLocale>

#include <algorithm>

namespace {

HistoryRow rowFromRecord(const Recordset &rs)
{
    HistoryRow row;
    row.transactionId = rs.value(QStringLiteral("transaction_id")).toInt();
    row.customerId = rs.value(QStringLiteral("customer_id")).toInt();
    const QVariant date = rs.value(QStringLiteral("date"));
    // A Null date leaves row.date invalid instead of reading a missing value as serial 0.
    if (!date.isNull())
        row.date = DaySerial::toDateTime(date.toDouble());
    row.amount = Money::fromVariantOr0(rs.value(QStringLiteral("amount")));
    row.points = Money::fromVariantOr0(rs.value(QStringLiteral("points")));
    return row;
}

QString timeText(const QDateTime &date)
{
    // The C locale gives a 24-hour time in digits 0 to 9, matching the date's digits.
    return QLocale::c().toString(date.time(), QStringLiteral("HH:mm"));
}

QString spaces(qsizetype n)
{
    // A value wider than its column would make n negative. That gives no spaces, and the line
    // simply grows.
    return QString(std::max<qsizetype>(n, 0), u' ');
}

} // namespace

QString UnZero(QString S)
{
    // Stops at the first character that is not "0": "05" becomes " 5" and "00" becomes two spaces.
    for (qsizetype i = 0; i < S.size() && S[i] == u'0'; ++i)
        S[i] = u' ';
    return S;
}

QString DateSeparator(const QLocale &locale)
{
    // What stands between the first two fields of the locale's short date: "." in "dd.MM.yy",
    // "-" in "yyyy-MM-dd", "." in "yyyy. MM. dd.".
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    const auto isField = [](QChar c) { return c == u'd' || c == u'M' || c == u'y'; };
    // Skips any leading literal text, then the first field's letters, then takes everything up to
    // the next field letter. For "dd.MM.yy" that gives i = 2 and end = 3, so the separator is ".".
    // For "yyyy. MM. dd." the span ". " trims to ".".
    qsizetype i = 0;
    while (i < format.size() && !isField(format[i]))
        ++i;
    while (i < format.size() && isField(format[i]))
        ++i;
    qsizetype end = i;
    while (end < format.size() && !isField(format[end]))
        ++end;
    const QString separator = format.mid(i, end - i).trimmed();
    // A locale that parts its fields with blanks alone (the C locale) has none to offer.
    return separator.isEmpty() ? QStringLiteral("/") : separator;
}

QString HistoryDate(const QDateTime &date)
{
    // QLocale() is the program's default locale, so the month name and separator follow it.
    const QLocale locale;
    const QDate d = date.date();
    const QString separator = DateSeparator(locale);
    QString month = locale.monthName(d.month(), QLocale::ShortFormat);
    // "Okt." between full stops would read "12.Okt..2025".
    if (month.endsWith(separator))
        month.chop(separator.size());
    // The digits stay the program's own, so that the columns and the blanked zero hold everywhere.
    return UnZero(QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'))) + separator + month +
           separator + QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
}

QString HistoryLine(const HistoryRow &row)
{
    const QString a = row.amount.toString(2);
    const QString p = row.points.toString(2);
    // For an amount "12.50" (5 characters), spaces(9), "$" and the amount add up to 15 characters
    // after ")". The points get 23 minus their length in spaces, so they end 23 characters after
    // the amount.
    return HistoryDate(row.date) + QStringLiteral(" (") + timeText(row.date) + u')' + spaces(14 - a.size()) +
           u'$' + a + spaces(23 - p.size()) + p + QStringLiteral("pts\r\n");
}

QString HistoryDeleteQuestion(const HistoryRow &row)
{
    return HistoryDate(row.date) + QStringLiteral(" (") + timeText(row.date) + QStringLiteral(") $") +
           row.amount.toString(2) + QStringLiteral(" [") + row.points.toString(2) +
           QStringLiteral("pts]\r\nAre you sure you want to delete this transaction?");
}

QVector<HistoryRow> LoadHistory(int customerId)
{
    Recordset rs = DbConnection().execute(
        QStringLiteral(
            "SELECT * FROM transactions WHERE customer_id = ? ORDER BY [date] DESC, transaction_id DESC"),
        {customerId});
    QVector<HistoryRow> rows;
    // recordCount only sizes the vector ahead; the loop itself stops on eof.
    rows.reserve(rs.recordCount());
    for (; !rs.eof(); rs.moveNext())
        rows.push_back(rowFromRecord(rs));
    return rows;
}

std::optional<HistoryRow> FindHistoryRow(int transactionId)
{
    Recordset rs = DbConnection().execute(
        QStringLiteral("SELECT * FROM transactions WHERE transaction_id = ?"), {transactionId});
    // An empty result gives nullopt, never a default-filled row.
    if (rs.eof())
        return std::nullopt;
    return rowFromRecord(rs);
}

void DeleteHistoryRow(int transactionId)
{
    // Only that row goes; the `redeemed` values of other rows are left as they were.
    DbConnection().executeNonQuery(QStringLiteral("DELETE FROM transactions WHERE transaction_id = ?"),
                                   {transactionId});
}
