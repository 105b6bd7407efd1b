#include "reportexport.h"
#include "customerimport.h"

#include "desk/core/clock.h"
#include "desk/core/database.h"
#include "desk/core/ledger.h"
#include "desk/core/sharedprocs.h"
#include "desk/core/wholefile.h"
#include "desk/engine/dayserial.h"
#include "desk/engine/dberror.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <functional>
#include <optional>
#include <vector>

#include <sqlite3.h>

namespace {

QString csvDateTime(const QDate &date, const QTime &time);

const QString Comma = QStringLiteral(",");

// The import's fourteen columns, then dollars and points.
QString customerColumns()
{
    return TemplateLine() + QStringLiteral(",dollars,points");
}

// The sums every customer row carries. `date` is the first counted purchase; anni is selected for
// whoever reads the statement but not written.
const QString InnerSelect = QStringLiteral("SELECT * FROM customers c "
                                           "    LEFT JOIN ( "
                                           "        SELECT customer_id AS tcust, "
                                           "            ROUND(SUM(amount), 4) AS dollars, "
                                           "            ROUND(SUM(points), 4) AS points, ");
// years: the anniversary the first counted purchase celebrates, by default this year's.
QString firstPurchase(const QString &years = QStringLiteral("DATEDIFF('yyyy',MIN(`date`),NOW())"))
{
    return QStringLiteral("            MIN(`date`) AS `date`, "
                          "            DATESERIAL(DATEPART('yyyy',NOW()), DATEPART('m',MIN(`date`)), "
                          "DATEPART('d',MIN(`date`))) AS anni, "
                          "            %1 AS years ")
        .arg(years);
}
const QString JoinCustomers = QStringLiteral("    ) t ON t.tcust=c.customer_id ");

// The day a purchase's day and month fall on in the current year.
const QString AnniversaryOfPurchase =
    QStringLiteral("DATESERIAL(DATEPART('yyyy',NOW()), DATEPART('m',`date`), DATEPART('d',`date`))");

QString field(const QStringList &fields, int k)
{
    return fields.value(k).trimmed();
}

[[noreturn]] void refuse(const QString &what, const QString &text)
{
    throw ReportError(QStringLiteral("This report cannot be exported: its %1 \"%2\" is not %3.")
                          .arg(what, text,
                               what.contains(QLatin1String("date")) ? QStringLiteral("a date")
                                                                    : QStringLiteral("a number")));
}

// A number the report needs; empty or anything but a plain decimal number is refused.
Money numberField(const QStringList &fields, int k, const QString &what)
{
    const QString text = field(fields, k);
    const std::optional<Money> value = Money::parse(text);
    if (!value)
        refuse(what, text);
    return *value;
}

// A choice: empty means nothing was chosen and reads 0.
Money choiceField(const QStringList &fields, int k, const QString &what)
{
    if (field(fields, k).isEmpty())
        return Money();
    return numberField(fields, k, what);
}

// A stored date: a whole day serial number of a date the calendar has.
QDate dateField(const QStringList &fields, int k, const QString &what)
{
    const QString text = field(fields, k);
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,7}$"));
    if (!whole.match(text).hasMatch())
        refuse(what, text);
    const QDate date = DaySerial::toDate(text.toDouble());
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        refuse(what, text);
    return date;
}

bool is(Money value, int n)
{
    return value == Money::fromInt(n);
}

// Nearest whole number of num / den (den > 0), a half going to the even neighbour.
qint64 roundHalfEven(__int128 num, __int128 den)
{
    const bool negative = num < 0;
    if (negative)
        num = -num;
    __int128 q = num / den;
    const __int128 twice = 2 * (num % den);
    if (twice > den || (twice == den && q % 2 == 1))
        ++q;
    return qint64(negative ? -q : q);
}

// Whole seconds, as the desk stores them; a Null date stays Null.
QVariant dateTimeValue(const QVariant &v)
{
    if (v.isNull())
        return QVariant();
    const DaySerial::Parts parts = DaySerial::toParts(v.toDouble());
    return csvDateTime(parts.date, parts.time);
}

QVariant moneyValue(const QVariant &v)
{
    const std::optional<Money> m = Money::fromVariant(v);
    return m ? QVariant(CsvNumber(*m)) : QVariant();
}

QVariant wholeValue(const QVariant &v)
{
    return v.isNull() ? QVariant() : QVariant(QString::number(qint64(v.toDouble())));
}

// Lets the window repaint now and then while rows are read; each pass through the event loop
// costs more than a row.
class Yielder
{
public:
    Yielder() { m_timer.start(); }
    void operator()()
    {
        if (QCoreApplication::instance() && m_timer.hasExpired(20)) {
            QCoreApplication::processEvents();
            m_timer.restart();
        }
    }

private:
    QElapsedTimer m_timer;
};

// The columns of a statement's rows by name, case ignored, the first of equal names winning, as
// a recordset reads them; each name is looked up once per statement.
class RowColumns
{
public:
    explicit RowColumns(sqlite3_stmt *stmt)
    {
        for (int c = sqlite3_column_count(stmt) - 1; c >= 0; --c)
            m_byName.insert(QString::fromUtf8(sqlite3_column_name(stmt, c)).toLower(), c);
    }
    QVariant value(sqlite3_stmt *stmt, const char *name)
    {
        for (const auto &[known, column] : m_resolved)
            if (known == name)
                return columnValue(stmt, column);
        const int column = m_byName.value(QString::fromLatin1(name).toLower(), -1);
        if (column < 0)
            throw DbError(DbError::ItemNotFound, QStringLiteral("Item cannot be found in the collection "
                                                                "corresponding to the requested name: %1")
                                                     .arg(QLatin1String(name)));
        m_resolved.emplace_back(name, column);
        return columnValue(stmt, column);
    }

private:
    QHash<QString, int> m_byName;
    std::vector<std::pair<const char *, int>> m_resolved;
};

using RowFilter = std::function<bool(sqlite3_stmt *)>;

// While an export reads, the connection keeps a small page cache: rows are read once, in order,
// and the desk's large cache would only make the export's memory grow with the shop.
class SmallPageCache
{
public:
    SmallPageCache() : m_before(DbConnection().scalar(QStringLiteral("PRAGMA cache_size")).toLongLong())
    {
        if (m_before >= 0 || -m_before > ExportCacheKb)
            DbConnection().executeScript(QStringLiteral("PRAGMA cache_size = -%1").arg(ExportCacheKb));
    }
    ~SmallPageCache()
    {
        try {
            if (DbConnection().isOpen())
                DbConnection().executeScript(QStringLiteral("PRAGMA cache_size = %1").arg(m_before));
        } catch (...) {
        }
    }

private:
    static constexpr qint64 ExportCacheKb = 8192;
    qint64 m_before;
};

// Rows go from the statement to the file one by one; the file replaces the old one only whole.
int writeReport(const QString &path, ReportCsvLayout layout, const ReportStatement &st,
                const RowFilter &keep = {})
{
    WholeFile file(path);
    const auto put = [&](const QByteArray &bytes) {
        if (!file.write(bytes))
            throw ExportFileError(path, file.errorString());
    };
    if (!file.open())
        throw ExportFileError(path, file.errorString());
    put(ReportCsvByteOrderMark());
    put((ReportCsvHeader(layout) + QLatin1String(ReportCsvLineEnd)).toUtf8());
    int count = 0;
    std::optional<RowColumns> columns;
    Yielder yield;
    DbConnection().forEachRow(st.sql, st.params, [&](sqlite3_stmt *stmt) {
        if (keep && !keep(stmt))
            return;
        if (!columns)
            columns.emplace(stmt);
        QVariantList values =
            ReportCsvValues([&](const char *name) { return columns->value(stmt, name); }, layout);
        put((BuildCsvLine(values) + QLatin1String(ReportCsvLineEnd)).toUtf8());
        ++count;
        yield();
    });
    if (!file.commit())
        throw ExportFileError(path, file.errorString());
    return count;
}

int exportMostValuable(const QStringList &fields, const QString &path)
{
    const bool optIn = is(choiceField(fields, 4, QStringLiteral("opt-in choice")), 1);
    const bool byAmount = is(choiceField(fields, 3, QStringLiteral("ranking choice")), 1);
    // Read every field before the database is asked.
    MostValuablePlaces(fields, 0);

    const qint64 total = DbConnection()
                             .scalar(QStringLiteral("SELECT COUNT(*) AS cs FROM customers") +
                                     (optIn ? QStringLiteral(" WHERE opt_out=0") : QString()))
                             .toLongLong();
    const int n = MostValuablePlaces(fields, total);
    if (n == 0)
        return 0;

    const QString aggregate = byAmount ? QStringLiteral("SUM") : QStringLiteral("COUNT");
    // Rows in customer order, so that of two equal values the lower customer number keeps its place.
    const QString valueSql =
        optIn ? QStringLiteral(
                    "SELECT DISTINCT t.customer_id, %1(amount) as val FROM transactions t, customers c "
                    "WHERE c.customer_id=t.customer_id AND opt_out=0 GROUP BY t.customer_id "
                    "ORDER BY t.customer_id")
                    .arg(aggregate)
              : QStringLiteral("SELECT DISTINCT customer_id, %1(amount) as val FROM transactions "
                               "GROUP BY customer_id ORDER BY customer_id")
                    .arg(aggregate);
    TopList top(n);
    Yielder yield;
    DbConnection().forEachRow(valueSql, {}, [&](sqlite3_stmt *stmt) {
        top.offer(columnValue(stmt, 0).toString(), Money::fromVariantOr0(columnValue(stmt, 1)));
        yield();
    });

    // The place list can be as long as the customer table, more than a statement may bind; the
    // customers are picked out of the rows instead of by an IN list.
    const QList<qint32> placed = top.customers();
    const QSet<qint32> chosen(placed.begin(), placed.end());
    const ReportStatement st{
        QStringLiteral("SELECT c.*, t.dollars, t.points FROM customers c, (SELECT t.customer_id, "
                       "ROUND(SUM(t.amount), 4) AS dollars, ROUND(SUM(t.points), 4) AS points "
                       "FROM transactions t GROUP BY customer_id) t WHERE t.customer_id=c.customer_id"),
        {}};
    // c.* leads with customer_id.
    return writeReport(path, ReportCsvLayout::Customers, st, [&chosen](sqlite3_stmt *stmt) {
        return chosen.contains(qint32(columnValue(stmt, 0).toLongLong()));
    });
}

} // namespace

QString ReportCsvHeader(ReportCsvLayout layout)
{
    switch (layout) {
    case ReportCsvLayout::AllCustomerDetails:
        return customerColumns() + QStringLiteral(",redeemed,available,years,join_date");
    case ReportCsvLayout::Anniversary:
        return customerColumns() + QStringLiteral(",years,join_date");
    case ReportCsvLayout::Customers:
        break;
    }
    return customerColumns();
}

QByteArray ReportCsvByteOrderMark()
{
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

QStringList ReportFields(const QString &details)
{
    return SplitEscaped(details, QStringLiteral("^"));
}

ReportStatement AllCustomerDetailsStatement()
{
    // Available is what the earning rows still hold, as the profile shows the balance: a
    // redemption is a row of negative points and, as well, the `redeemed` of the rows it
    // charged, so it must be counted once, through the latter. Earned points past the expiry
    // window no longer count.
    QVariantList params;
    QString inWindow;
    if (const std::optional<double> cutoff = ExpiryCutoff()) {
        inWindow = QStringLiteral(" AND date >= ?");
        params << *cutoff - ExpirySlack;
    }
    return {
        InnerSelect + QStringLiteral("            ROUND(SUM(redeemed), 4) AS redeemed, ") +
            QStringLiteral("            ROUND(TOTAL(CASE WHEN points > 0%1 THEN points - IFNULL(redeemed, 0) "
                           "END), 4) AS available, ")
                .arg(inWindow) +
            firstPurchase() + QStringLiteral("        FROM transactions GROUP BY customer_id ") +
            JoinCustomers,
        params};
}

ReportStatement DollarAmountStatement(const QStringList &fields)
{
    const Money comparison = choiceField(fields, 1, QStringLiteral("\"at least\" or \"less than\" choice"));
    const Money amount = numberField(fields, 2, QStringLiteral("dollar amount"));
    QString period = field(fields, 3);

    ReportStatement st;
    QString dateCondition = QStringLiteral("1");
    if (period == QLatin1String("2")) {
        dateCondition = QStringLiteral("(date BETWEEN ? AND ?)");
        st.params << DaySerial::fromDate(dateField(fields, 4, QStringLiteral("start date")))
                  << DaySerial::fromDateTime(Clock::now());
    } else if (period == QLatin1String("3")) {
        dateCondition = QStringLiteral("(date BETWEEN ? AND ?)");
        st.params << DaySerial::fromDate(dateField(fields, 4, QStringLiteral("first date")))
                  << DaySerial::fromDate(dateField(fields, 5, QStringLiteral("second date")));
    } else if (period == QLatin1String("0") || period.isEmpty()) {
        period = QStringLiteral("1");
    }
    // The opt-in choice follows the period's dates.
    const Money periodNumber =
        numberField(QStringList{QString(), period}, 1, QStringLiteral("period choice"));
    if (periodNumber < Money::fromInt(1) || periodNumber > Money::fromInt(3) ||
        periodNumber.units() % Money::Scale != 0)
        refuse(QStringLiteral("period choice"), period);
    const int optInField = 3 + int(periodNumber.units() / Money::Scale);
    const bool optIn = is(choiceField(fields, optInField, QStringLiteral("opt-in choice")), 1);

    st.sql =
        QStringLiteral("SELECT * FROM customers c LEFT JOIN (SELECT customer_id AS tcust, "
                       "ROUND(SUM(amount), 4) AS dollars, ROUND(SUM(points), 4) AS points FROM transactions "
                       "WHERE %1 GROUP BY customer_id) t ON t.tcust=c.customer_id WHERE (")
            .arg(dateCondition);
    st.sql += is(comparison, 1) ? QStringLiteral("dollars >= ?") : QStringLiteral("dollars < ?");
    st.params << amount.toDouble();
    st.sql +=
        (is(comparison, 2) || amount.isZero()) ? QStringLiteral(" OR dollars IS NULL)") : QStringLiteral(")");
    if (optIn)
        st.sql += QStringLiteral(" AND opt_out=0");
    // Names in the customer list's order (the user's language, case and accents folded as it
    // folds them), not the engine's NOCASE, which puts accented letters after Z. The key is made
    // once per row into the sort, so the rows still stream to the file.
    st.sql += QStringLiteral(" ORDER BY NAMEKEY(name_last), NAMEKEY(name_first), c.customer_id");
    return st;
}

QDate MoveIntoYear(const QDate &date, int year)
{
    const QDate moved(year, date.month(), date.day());
    return moved.isValid() ? moved : QDate(year, 3, 1);
}

ReportStatement AnniversaryStatement(const QStringList &fields)
{
    const QDate today = Clock::today();
    const int year = today.year();
    const QDate firstDate = dateField(fields, 1, QStringLiteral("first date"));
    const QDate secondDate = dateField(fields, 2, QStringLiteral("second date"));
    const QDate first = MoveIntoYear(firstDate, year);
    const QDate second = MoveIntoYear(secondDate, year);
    const QString from = QStringLiteral("        FROM transactions WHERE ");
    const QString tail = QStringLiteral(" GROUP BY customer_id ") + JoinCustomers;
    if (first <= second)
        return {InnerSelect + firstPurchase() + from + AnniversaryOfPurchase +
                    QStringLiteral(" BETWEEN ? AND ?") + tail +
                    QStringLiteral("WHERE opt_out=0 AND DATEDIFF('yyyy',`date`,NOW())>0"),
                {DaySerial::fromDate(first), DaySerial::fromDate(second)}};

    // Moved into this year, a window from December to January has its first day after its last:
    // it runs over a year's end. The one meant is the one in progress, else the nearer of the
    // last and the next. A purchase's anniversary falls in its December part or in its January
    // part, each in its own year, and counts only when the purchase lies in an earlier year.
    int startYear = year;
    if (today <= second)
        startYear = year - 1;
    else if (today < first && second.daysTo(today) < today.daysTo(first))
        startYear = year - 1;
    const double start = DaySerial::fromDate(MoveIntoYear(firstDate, startYear));
    const double end = DaySerial::fromDate(MoveIntoYear(secondDate, startYear + 1));
    const QString inYear = QStringLiteral("DATESERIAL(?, DATEPART('m',`date`), DATEPART('d',`date`))");
    // The year the anniversary of a purchase on `date` falls in: the December part's or the
    // January part's.
    const QString yearOf = QStringLiteral("CASE WHEN %1 >= ? THEN ? ELSE ? END");
    const QVariantList yearOfParams = {startYear, start, startYear, startYear + 1};
    const QString years =
        yearOf.arg(QStringLiteral("DATESERIAL(?, DATEPART('m',MIN(`date`)), DATEPART('d',MIN(`date`)))")) +
        QStringLiteral(" - DATEPART('yyyy',MIN(`date`))");
    return {InnerSelect + firstPurchase(years) + from + QStringLiteral("(%1 >= ? OR %1 <= ?)").arg(inYear) +
                tail + QStringLiteral("WHERE opt_out=0 AND DATEPART('yyyy',`date`) < ") + yearOf.arg(inYear),
            yearOfParams + QVariantList{startYear, start, startYear + 1, end} + yearOfParams};
}

int MostValuablePlaces(const QStringList &fields, qint64 total)
{
    const Money howMany = numberField(fields, 1, QStringLiteral("number of customers"));
    const Money unit = choiceField(fields, 2, QStringLiteral("\"percent\" or \"(number)\" choice"));
    qint64 n = total;
    if (is(unit, 2) && howMany < Money::fromInt(total))
        n = roundHalfEven(howMany.units(), Money::Scale);
    if (is(unit, 1)) {
        const Money percent = howMany > Money::fromInt(100) ? Money::fromInt(100) : howMany;
        n = roundHalfEven(__int128(total) * percent.units(), __int128(100) * Money::Scale);
    }
    return int(qBound<qint64>(0, n, total));
}

TopList::TopList(int places) : m_ids(qMax(0, places)), m_values(qMax(0, places))
{
    for (int i = 0; i < m_values.size(); ++i)
        m_order.emplace(0, i);
}

bool TopList::offer(const QString &customerId, Money value)
{
    if (m_order.empty())
        return false;
    // Of the places with the smallest value, the lowest-numbered gives way, and only to a
    // strictly larger value.
    const auto [smallestValue, smallest] = *m_order.begin();
    if (!(smallestValue < value.units()))
        return false;
    m_order.erase(m_order.begin());
    m_order.emplace(value.units(), smallest);
    m_values[smallest] = value;
    m_ids[smallest] = customerId;
    return true;
}

QStringList TopList::placeTexts() const
{
    QStringList texts;
    for (const QString &id : m_ids)
        texts << (id.isEmpty() ? QStringLiteral("0") : id);
    return texts;
}

QList<qint32> TopList::customers() const
{
    QList<qint32> ids;
    for (const QString &id : m_ids) {
        bool ok = false;
        const qint32 n = id.toInt(&ok);
        if (ok)
            ids << n;
    }
    return ids;
}

QString BuildCsvLine(QVariantList &Values)
{
    for (QVariant &element : Values) {
        QString v = IfNull(element, QString()).toString();
        qsizetype from = 0, to = v.size();
        while (from < to && v.at(from) == u' ')
            ++from;
        while (to > from && v.at(to - 1) == u' ')
            --to;
        v = v.mid(from, to - from);
        const bool quoted = v.contains(u'"') || v.contains(u'\r') || v.contains(u'\n') || v.contains(u',');
        // Without any of those there is nothing to replace either.
        if (quoted) {
            v.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            v.replace(u'\r', u'\n');
            v.replace(QLatin1String("\""), QLatin1String("\"\""));
            v = u'"' + v + u'"';
        }
        element = v;
    }
    QStringList parts;
    for (const QVariant &element : Values)
        parts << element.toString();
    return parts.join(Comma);
}

QString CsvNumber(Money value)
{
    QString text = value.toPlainString();
    text.replace(u'.', QLocale().decimalPoint());
    return text;
}

QString CsvBirthDate(const QDate &date)
{
    return QLocale().toString(date, QStringLiteral("dd-MMM-yyyy"));
}

namespace {

QString csvDateTime(const QDate &date, const QTime &time)
{
    // The forms are worked out once per locale, not once per row.
    struct Forms
    {
        QLocale locale;
        QString date, time;
    };
    thread_local std::optional<Forms> forms;
    const QLocale locale;
    if (!forms || forms->locale != locale) {
        // Four-digit years whatever the short form says, and no time zone in the time.
        static const QRegularExpression shortYear(QStringLiteral("(?<!y)yy(?!y)"));
        static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b"));
        QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
        dateFormat.replace(shortYear, QStringLiteral("yyyy"));
        QString timeFormat = locale.timeFormat(QLocale::LongFormat);
        timeFormat.remove(zone);
        forms = Forms{locale, dateFormat, timeFormat.trimmed()};
    }
    QString text = locale.toString(date, forms->date);
    if (time != QTime(0, 0))
        text += u' ' + locale.toString(time, forms->time);
    return text;
}

} // namespace

QVariantList ReportCsvValues(const ReportRow &v, ReportCsvLayout layout)
{
    QVariantList values;
    values << wholeValue(v("customer_id"));
    for (const char *name : {"card_number", "notes", "name_pref", "name_first", "name_last"})
        values << v(name);
    const QVariant dob = v("dob");
    values << (dob.isNull() ? QVariant() : QVariant(CsvBirthDate(DaySerial::toDate(dob.toDouble()))));
    for (const char *name : {"phone", "email", "post_street", "post_city", "post_state", "post_code"})
        values << v(name);
    values << (v("opt_out").toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False"));
    values << moneyValue(v("dollars")) << moneyValue(v("points"));
    if (layout == ReportCsvLayout::AllCustomerDetails)
        values << moneyValue(v("redeemed")) << moneyValue(v("available"));
    if (layout != ReportCsvLayout::Customers)
        values << wholeValue(v("years")) << dateTimeValue(v("date"));
    return values;
}

int ExportReport(const Macro *report, const QString &path)
{
    const SmallPageCache cache;
    // The fixed sentence of the all-customers report, whatever its stored kind.
    if (!report || report->TitleText.startsWith(QLatin1String("Customers who have an active")) ||
        report->Kind == int(ReportType::ActiveCard)) {
        return writeReport(path, ReportCsvLayout::AllCustomerDetails, AllCustomerDetailsStatement());
    }
    const QStringList fields = ReportFields(report->Details);
    switch (ReportType(report->Kind)) {
    case ReportType::DollarAmount:
        return writeReport(path, ReportCsvLayout::Customers, DollarAmountStatement(fields));
    case ReportType::MostValuable:
        return exportMostValuable(fields, path);
    case ReportType::Anniversary:
        return writeReport(path, ReportCsvLayout::Anniversary, AnniversaryStatement(fields));
    case ReportType::ActiveCard:
        break;
    }
    throw ReportError(
        QStringLiteral("This report cannot be exported: its type %1 is not known.").arg(report->Kind));
}
