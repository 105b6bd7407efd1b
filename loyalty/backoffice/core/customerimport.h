#pragma once

#include "desk/engine/recordset.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

// Customer profiles loaded from a CSV file whose columns are any of the template's, one
// checked row at a time.

// The one line of the template file, without its line end.
QString TemplateLine();
// The fourteen column names of the template, in template order.
QStringList TemplateColumns();
// The template file's content: the line, then CR LF.
QByteArray TemplateFileContent();
// Writes the template whole or not at all; false with the reason in error.
bool SaveTemplate(const QString &path, QString *error = nullptr);

// The longest value a text column takes, in characters; none for customer_id, dob and opt_out.
std::optional<int> ColumnMaxLen(const QString &column);

// The first field of the file not among the template columns (names compared exactly).
std::optional<QString> UndefinedColumn(const QStringList &fieldNames);
QString UndefinedColumnMessage(const QString &column);
// Asked once per program run before the first import.
QString ImportWarningMessage();
QString ImportSuccessMessage();

// A customer_id cell: no ID (its leading number is 0), a valid ID, or a text that is not a
// plain whole number in 32-bit range.
struct CustomerIdValue
{
    enum Kind
    {
        NoId,
        Valid,
        Invalid
    };
    Kind kind = NoId;
    qint32 id = 0;
};
CustomerIdValue ReadCustomerId(const QString &value);

// An opt_out cell: a leading number above 0, or "true" or "yes" in any letter case.
bool ReadOptOut(const QString &value);

// A date as the administrator's spreadsheet or the report export writes it: 7-Mar-1985,
// 7 March 1985, 1985-03-07, or day, month and year in the user's locale order (7/3/1985 or
// 3/7/1985). Month names in the user's language (07-März-1985, 29-Feb.-2000) or in English;
// two-digit years 30..99 are 1930..1999, 00..29 are 2000..2029. A time of day after the date
// is allowed and dropped.
std::optional<QDate> ReadDate(const QString &value);

// How ImportRow ended: stored, or refused for a column's value, or refused by the database
// for a reason that no value of ours explains (then refusal holds its description). A row
// without ID whose new ID would pass 2147483647 is refused for customer_id with noNewId set;
// a row naming the ID of a row stored earlier from the same file, with repeatedId set.
struct ImportRowResult
{
    QString column;
    QString refusal;
    bool noNewId = false;
    bool repeatedId = false;
    bool stored() const { return column.isEmpty() && refusal.isEmpty(); }
};

// Stores the current row of rs as a new customer on DbConnection(), committed at once. A row
// without ID is given one above every ID in the table and every ID that rs names from this row
// on. A row whose ID or card number is taken gets the duplicate fix: the customer of its ID is
// replaced, and whoever holds its card number loses it. Each row is kept whole or not at all; a
// refused row leaves nothing behind. A whole file goes through one CustomerImporter instead,
// which also keeps a later row from replacing an earlier one of the same file.
ImportRowResult ImportRow(Recordset &rs);

// The message after row k (counted from 1) was refused; rows 1..k-1 were stored.
QString ImportFailureReport(int k, const ImportRowResult &result);
