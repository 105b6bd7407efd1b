/*
 * Reads the cells of a customer CSV file (IDs, opt-out flags and dates in several spellings),
 * checks the file's columns against the template, stores one row through a CustomerImporter and
 * words the messages shown around an import. ReadDate first strips a time of day, then tries the
 * named-month forms, the ISO form and finally a numeric form laid out in the order of the locale's
 * short date format. Month names are cached per thread and rebuilt only when the default locale
 * changes. ImportRow builds a new importer on every call and commits before returning, so nothing
 * is carried from one call to the next.
 */
#include "customerimport.h"
#include "customerimporter.h"

#include "desk/core/database.h"
#include "desk/core/failurereason.h"
#include "desk/core/settings.h"
#include "desk/core/wholefile.h"
#include "desk/engine/connection.h"
#include "desk/engine/dberror.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The user's month names and abbreviations, in lower case without a trailing full stop, each
// with its month, in month order. Asked of the locale only when it changes: asked for every date
// of a file, the names took about a quarter of the import's time.
const QList<QPair<QString, int>> &localeMonthNames()
{
    // madeFor starts empty, so the first call on a thread never compares equal and always builds
    // the list.
    thread_local std::optional<QLocale> madeFor;
    thread_local QList<QPair<QString, int>> names;
    const QLocale locale;
    if (madeFor == locale)
        return names;
    names.clear();
    // Empty names are skipped; a name that appears in more than one form is added again, which
    // does no harm because every copy maps to the same month.
    const auto add = [](QString known, int month) {
        if (known.endsWith(u'.'))
            known.chop(1);
        if (!known.isEmpty())
            names.append({known.toLower(), month});
    };
    // Each month gives up to four names, long and short in both the format and the standalone
    // forms, so languages that inflect month names inside a date still match.
    for (int i = 1; i <= 12; ++i)
        for (const QLocale::FormatType form : {QLocale::LongFormat, QLocale::ShortFormat}) {
            add(locale.monthName(i, form), i);
            add(locale.standaloneMonthName(i, form), i);
        }
    madeFor = locale;
    return names;
}

// A month's name or its abbreviation (a trailing full stop ignored), in the user's language as
// the export writes it, or in English.
std::optional<int> monthNumber(const QString &name)
{
    static const std::array<const char *, 12> months = {"january",   "february", "march",    "april",
                                                        "may",       "june",     "july",     "august",
                                                        "september", "october",  "november", "december"};
    // The user's language is tried before English; in English only an exact name or a three-letter
    // prefix matches, so "sep" gives 9 but "sept" gives nothing unless the locale knows it.
    QString lower = name.toLower();
    if (lower.endsWith(u'.'))
        lower.chop(1);
    for (const auto &[known, month] : localeMonthNames())
        if (lower == known)
            return month;
    for (int i = 0; i < 12; ++i) {
        const QString full = QString::fromLatin1(months[i]);
        if (lower == full || (lower.size() == 3 && full.startsWith(lower)))
            return i + 1;
    }
    return std::nullopt;
}

// A time of day after the date ("10:00", "2:30:05 PM", "14:30:05", "T10:00:00"): allowed and
// dropped, as a date conversion keeps only the date. Returns the text without it, or nullopt
// for a time that cannot be.
std::optional<QString> withoutTimeOfDay(const QString &text)
{
    // Group 1 takes the shortest text that ends in a digit, followed by whitespace or T, then
    // hour:minute with optional seconds and an optional marker of letters. Text without this tail
    // is returned unchanged. For example, "7-Mar-1985 2:30 PM" gives "7-Mar-1985".
    static const QRegularExpression timeOfDay(
        QStringLiteral(R"(^(.*?\d)(?:\s+|T)(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([^\d\s:]*)$)"));
    const auto m = timeOfDay.match(text);
    if (!m.hasMatch())
        return text;
    const int hour = m.captured(2).toInt(), minute = m.captured(3).toInt(), second = m.captured(4).toInt();
    const QString marker = m.captured(5).remove(u'.').toLower();
    const QLocale locale;
    const auto isMarker = [&marker](const QString &known) {
        return !known.isEmpty() && marker == QString(known).remove(u'.').toLower();
    };
    // Only am or pm, in English or in the locale's own text, counts as a marker; any other letters
    // after the time make the whole value unreadable.
    const bool twelveHour = isMarker(QStringLiteral("am")) || isMarker(QStringLiteral("pm")) ||
                            isMarker(locale.amText()) || isMarker(locale.pmText());
    if (!marker.isEmpty() && !twelveHour)
        return std::nullopt;
    // A 12-hour time needs an hour from 1 to 12, so "0:30 AM" is refused; a 24-hour time allows 0
    // to 23.
    if (minute > 59 || second > 59 || (twelveHour ? hour < 1 || hour > 12 : hour > 23))
        return std::nullopt;
    return m.captured(1);
}

std::optional<int> fullYear(const QString &digits)
{
    const int y = digits.toInt();
    // Two digits pivot at 30: "29" gives 2029 and "30" gives 1930. Four digits must give at least
    // 100, and one or three digits give nothing.
    if (digits.size() == 2)
        return y < 30 ? 2000 + y : 1900 + y;
    if (digits.size() == 4 && y >= 100)
        return y;
    return std::nullopt;
}

std::optional<QDate> makeDate(std::optional<int> year, std::optional<int> month, int day)
{
    if (!year || !month)
        return std::nullopt;
    // QDate refuses impossible days such as 31 April or 29 February in a non-leap year, and months
    // outside 1..12, so the cell is refused rather than moved to another date.
    const QDate d(*year, *month, day);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// The order in which the user's short date format writes day, month and year: "dMy", "Mdy" or "yMd".
QString localeOrder()
{
    // Each letter is placed by its first occurrence in the format; for example "M/d/yy" puts M at
    // 0, d at 2 and y at 4, which sorts to "Mdy". A format that lacks any of the three letters
    // falls back to "dMy".
    const QString format = QLocale().dateFormat(QLocale::ShortFormat);
    std::array<std::pair<qsizetype, QChar>, 3> parts = {
        {{format.indexOf(u'd'), u'd'}, {format.indexOf(u'M'), u'M'}, {format.indexOf(u'y'), u'y'}}};
    for (const auto &p : parts)
        if (p.first < 0)
            return QStringLiteral("dMy");
    std::sort(parts.begin(), parts.end());
    return QString(parts[0].second) + parts[1].second + parts[2].second;
}

} // namespace

QString TemplateLine()
{
    return QStringLiteral("customer_id,card_number,notes,name_pref,name_first,name_last,dob,phone,email,"
                          "post_street,post_city,post_state,post_code,opt_out");
}

QStringList TemplateColumns()
{
    return TemplateLine().split(u',');
}

QByteArray TemplateFileContent()
{
    return (TemplateLine() + CRLF).toLatin1();
}

bool SaveTemplate(const QString &path, QString *error)
{
    WholeFile file(path);
    // If opening, writing or committing fails, the reason is read from the same WholeFile,
    // whichever step it was.
    if (file.open() && file.write(TemplateFileContent()) && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

std::optional<int> ColumnMaxLen(const QString &column)
{
    // customer_id, dob and opt_out have no entry here, so ImportFailureReport gives its own
    // wording for them.
    static const QList<QPair<QString, int>> limits = {
        {QStringLiteral("card_number"), 63},  {QStringLiteral("notes"), 1024},
        {QStringLiteral("phone"), 128},       {QStringLiteral("email"), 128},
        {QStringLiteral("post_street"), 128}, {QStringLiteral("post_city"), 128},
        {QStringLiteral("post_state"), 128},  {QStringLiteral("post_code"), 8},
        {QStringLiteral("name_pref"), 128},   {QStringLiteral("name_first"), 128},
        {QStringLiteral("name_last"), 128}};
    for (const auto &limit : limits)
        if (limit.first == column)
            return limit.second;
    return std::nullopt;
}

std::optional<QString> UndefinedColumn(const QStringList &fieldNames)
{
    const QStringList known = TemplateColumns();
    // The first unknown name in file order is returned; the compare is case-sensitive, so "Email"
    // counts as undefined.
    for (const QString &name : fieldNames)
        if (!known.contains(name, Qt::CaseSensitive))
            return name;
    return std::nullopt;
}

QString UndefinedColumnMessage(const QString &column)
{
    return QStringLiteral("This file contains an undefined column '") + column + QStringLiteral("'.") + CRLF +
           QStringLiteral("Please remove it before proceeding.");
}

QString ImportWarningMessage()
{
    return QStringLiteral("Existing records with matching IDs will be overwritten.") + CRLF +
           QStringLiteral("Existing records with matching card numbers will lose their cards.") + CRLF +
           QStringLiteral("Records with missing IDs will be assigned new ones.");
}

QString ImportSuccessMessage()
{
    return QStringLiteral("The import was successful.");
}

CustomerIdValue ReadCustomerId(const QString &value)
{
    // An empty cell and "0" both have no ID. The range is checked before the cast so that the
    // conversion to qint32 stays within the type.
    const double number = LeadingNumber(value);
    if (number == 0)
        return {};
    const bool inRange = number >= -2147483648.0 && number <= 2147483647.0;
    if (value.contains(u'.') || !inRange)
        return {CustomerIdValue::Invalid, 0};
    // The round trip turns away "007", "+5" and "1e3", because each one prints back differently
    // from the text.
    const auto id = qint32(number);
    // Plain decimal only: no leading zeros, plus sign, grouping or exponent.
    if (value.trimmed() != QString::number(id))
        return {CustomerIdValue::Invalid, 0};
    return {CustomerIdValue::Valid, id};
}

bool ReadOptOut(const QString &value)
{
    // "0" and "no" read as false and "2" reads as true; only a positive leading number or the two
    // words count.
    return LeadingNumber(value) > 0 || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
           value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0;
}

std::optional<QDate> ReadDate(const QString &value)
{
    // A time that cannot exist refuses the whole cell instead of being ignored.
    const std::optional<QString> date = withoutTimeOfDay(value.trimmed());
    if (!date)
        return std::nullopt;
    const QString &text = *date;
    static const QRegularExpression dayMonthYear(
        QStringLiteral(R"(^(\d{1,2})(?:-|\.?\s+)(\p{L}+)\.?(?:-|\s+)(\d{4}|\d{2})$)"));
    static const QRegularExpression monthDayYear(
        QStringLiteral(R"(^(\p{L}+)\.?\s+(\d{1,2}),?\s+(\d{4}|\d{2})$)"));
    static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})-(\d{1,2})-(\d{1,2})$)"));
    static const QRegularExpression numeric(QStringLiteral(R"(^(\d{1,4})([/.-])(\d{1,2})\2(\d{1,4})$)"));

    // The order of the tries matters: the numeric pattern would also match "1985-03-07", so ISO
    // must come first. For example, "7-Mar-1985" gives day 7, "Mar" and year 1985.
    if (auto m = dayMonthYear.match(text); m.hasMatch())
        return makeDate(fullYear(m.captured(3)), monthNumber(m.captured(2)), m.captured(1).toInt());
    if (auto m = monthDayYear.match(text); m.hasMatch())
        return makeDate(fullYear(m.captured(3)), monthNumber(m.captured(1)), m.captured(2).toInt());
    if (auto m = iso.match(text); m.hasMatch())
        return makeDate(fullYear(m.captured(1)), m.captured(2).toInt(), m.captured(3).toInt());
    if (auto m = numeric.match(text); m.hasMatch()) {
        const QString first = m.captured(1), second = m.captured(3), third = m.captured(4);
        if (first.size() > 2)
            return std::nullopt; // a leading year is only read in the ISO form
        // For example, "7/3/1985" gives 7 March under "dMy" and 3 July under "Mdy". A three-digit
        // year then fails in fullYear.
        const QString order = localeOrder();
        const QString parts[3] = {first, second, third};
        QString day, month, year;
        for (int i = 0; i < 3; ++i) {
            if (order[i] == u'd')
                day = parts[i];
            else if (order[i] == u'M')
                month = parts[i];
            else
                year = parts[i];
        }
        // The third part may have up to four digits, so under "yMd" a value like "85/3/1985" would
        // make day 1985; it is refused here.
        if (day.size() > 2 || month.size() > 2)
            return std::nullopt;
        return makeDate(fullYear(year), month.toInt(), day.toInt());
    }
    return std::nullopt;
}

ImportRowResult ImportRow(Recordset &rs)
{
    QStringList columns;
    for (int i = 0; i < rs.fieldCount(); ++i)
        columns << rs.fieldName(i);
    try {
        // The constructor throws for a file column that the customers table lacks, and that error
        // reaches the catch below like any other failure to store.
        CustomerImporter importer(DbConnection(), columns);
        // finish commits the one-row batch; without it the destructor would roll the row back.
        if (importer.importRow(rs) && importer.finish())
            return {};
        return importer.failure();
    } catch (const std::exception &e) {
        LogFailure(QStringLiteral("A row of the import could not be stored:"), e);
        // An empty column marks a refusal by the database, and its reason becomes the text of the
        // report.
        return {{}, FailureReason(e)};
    }
}

QString ImportFailureReport(int k, const ImportRowResult &result)
{
    // k is the refused row, so k-1 rows were stored: k=1 gives "No rows were", k=2 gives "1 row
    // was" and k=3 gives "2 rows were".
    QString text = (k == 1 ? QStringLiteral("No") : QString::number(k - 1)) + QStringLiteral(" row") +
                   (k == 2 ? QStringLiteral(" was") : QStringLiteral("s were")) +
                   QStringLiteral(" successfully imported.") + CRLF;
    if (result.noNewId) {
        text += QStringLiteral("Row ") + QString::number(k) +
                QStringLiteral(" has no 'customer_id' value and cannot be given one - a new ID would be more "
                               "than 2147483647.");
    } else if (result.column.isEmpty()) {
        text += QStringLiteral("Row ") + QString::number(k) +
                QStringLiteral(" could not be stored - the database refused it: ") + result.refusal;
    } else {
        QString detail;
        // A repeated ID is reported before any column-specific wording, even though its column is
        // customer_id.
        if (result.repeatedId)
            detail = QStringLiteral("this ID is already used by an earlier row of this file.");
        else if (result.column == QLatin1String("customer_id"))
            detail = QStringLiteral("this value should be a whole number less than 2147483648.");
        else if (result.column == QLatin1String("dob"))
            detail =
                QStringLiteral("this value should be a date in the format 'D-MMM-YYYY' or nothing at all.");
        else if (const auto limit = ColumnMaxLen(result.column))
            detail = QStringLiteral("this value should be no more than ") + QString::number(*limit) +
                     QStringLiteral(" characters long.");
        else
            detail = QStringLiteral("this value could not be stored.");
        text += QStringLiteral("Row ") + QString::number(k) + QStringLiteral(" has an invalid '") +
                result.column + QStringLiteral("' value - ") + detail;
    }
    // The advice about removing rows is added only when some rows were stored, because importing
    // those rows again would replace the same customers.
    if (k > 1)
        text += CRLF + QStringLiteral("Please remove the first") +
                (k > 2 ? QStringLiteral(" ") + QString::number(k - 1) + QStringLiteral(" rows")
                       : QStringLiteral(" row")) +
                QStringLiteral(" from the import file before trying again to avoid creating duplicates.");
    return text;
}
