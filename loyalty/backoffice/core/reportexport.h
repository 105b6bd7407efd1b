#pragma once

#include "reports.h"

#include "backoffice/core/macro.h"
#include "desk/engine/money.h"
#include "desk/engine/recordset.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <set>
#include <stdexcept>
#include <utility>

// The customers a saved report describes, written as a CSV file for use outside the program.

// The report types, as the first digit of a saved report and the Kind of its Macro.

// A saved report whose stored fields cannot be read (a number or date field holding something
// else). Nothing was run and no file was touched.
class ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// The output file could not be created or written. Nothing of the new content was kept; a file
// that was there before is left as it was.
class ExportFileError : public std::runtime_error
{
public:
    ExportFileError(const QString &path, const QString &reason)
        : std::runtime_error(reason.toStdString()), m_path(path), m_reason(reason)
    {
    }
    const QString &path() const { return m_path; }
    const QString &reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// The three column sets of an exported file.
enum class ReportCsvLayout
{
    AllCustomerDetails, // 20 columns, with redeemed, available, years and join_date
    Anniversary,        // 18 columns, with years and join_date
    Customers,          // 16 columns: the import's 14, dollars and points
};

// Line 1 of the file, without its line end.
QString ReportCsvHeader(ReportCsvLayout layout);
// Lines end with CR LF, the last one too.
inline constexpr char ReportCsvLineEnd[] = "\r\n";
// The file is UTF-8 and starts with its byte order mark, so that spreadsheets read accented and
// non-Latin names correctly and the customer import takes it back.
QByteArray ReportCsvByteOrderMark();

// One statement with its bound values.
struct ReportStatement
{
    QString sql;
    QVariantList params;
};

// The fields of a saved report's data tail: element 0 is empty, element k is field k.
QStringList ReportFields(const QString &details);

// Every customer with the sums over all of its transactions, and the points its earning rows
// still hold (its balance, as the ledger counts it).
ReportStatement AllCustomerDetailsStatement();
// Customers by the dollars spent in the report's period, by last name, then first name, in the
// customer list's order of names (NAMEKEY); throws ReportError.
ReportStatement DollarAmountStatement(const QStringList &fields);
// Customers whose first-purchase anniversary falls in the report's window this year; throws
// ReportError. A window that runs over a year's end (December to January) is the one in
// progress, else the nearer of the last and the next; each anniversary in it, and its years, is
// counted from the year it falls in.
ReportStatement AnniversaryStatement(const QStringList &fields);

// A stored date moved into the given year; 29 February becomes 1 March in a year without it.
QDate MoveIntoYear(const QDate &date, int year);

// The number of places of the most-valuable report when total customers are counted; throws
// ReportError. Never below 0.
int MostValuablePlaces(const QStringList &fields, qint64 total);

// The most-valuable report's places: a customer takes the place with the smallest value (the
// lowest-numbered among equal ones) when its value is strictly greater. The first of two equal
// values keeps its place.
class TopList
{
public:
    explicit TopList(int places);

    // True when the customer took a place.
    bool offer(const QString &customerId, Money value);
    // The place texts in place order, "0" for a place nobody took.
    QStringList placeTexts() const;
    // The customer numbers that hold a place.
    QList<qint32> customers() const;
    int size() const { return int(m_ids.size()); }

private:
    QVector<QString> m_ids;
    QVector<Money> m_values;
    // Every place by (value, place number): the first is the one that gives way, so each offer
    // costs a lookup rather than a pass over all places (a place per customer is possible).
    std::set<std::pair<qint64, int>> m_order;
};

// Cleans every element (Null becomes empty, blanks trimmed, line breaks become single line
// feeds, double quotes doubled, quoted when it holds a comma, quote or line break), replaces the
// element with its cleaned text and returns the elements joined by commas, without line end.
QString BuildCsvLine(QVariantList &Values);

// The value forms of the file, after the user's regional settings.
QString CsvNumber(Money value);           // "12.5", "-3", decimal separator of the locale
QString CsvBirthDate(const QDate &date);  // "07-Mar-1985"

// The value of the current row's column of that name (case ignored); Null when the row has none.
using ReportRow = std::function<QVariant(const char *column)>;

// The current row's values in the layout's column order, in their written forms (Null stays
// Null).
QVariantList ReportCsvValues(const ReportRow &row, ReportCsvLayout layout);

// Writes the customers of the report (nullptr: every customer's details) to path, replacing a
// file that is there, and returns how many were written. The most-valuable report with no place
// to fill returns 0 without touching the file; any other empty result leaves a file with only
// the header line. Changes nothing in the database.
// Throws ReportError (unreadable stored field), DbError, ExportFileError.
int ExportReport(const Macro *report, const QString &path);
