// Saved reports written as CSV files: the statements of each report type over a small shop, the
// file layout and value forms, the line builder and the most-valuable places.
#include "backoffice/core/reportexport.h"
#include "desk/core/customerlist.h"
#include "desk/core/database.h"
#include "desk/core/ledger.h"
#include "desk/core/settings.h"
#include "desk/core/transactionentry.h"
#include "desk/engine/dayserial.h"
#include "desk/engine/dberror.h"
#include "mock/mockclock.h"
#include "mock/testfolder.h"

#include <QFile>
#include <QLocale>
#include <QtTest>

#include <sqlite3.h>

namespace {

// Day serial of a date as whole-number text, the form the report details use for dates.
QString serial(int y, int m, int d)
{
    return QString::number(qint64(DaySerial::fromDate(QDate(y, m, d))));
}

// Local date-time to the minute; without an hour it is midnight.
QDateTime at(int y, int m, int d, int h = 0, int min = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Card number is C followed by the id; dob stays Null unless given.
void addCustomer(int id, const QString &first, const QString &last, bool optOut,
                 const QVariant &dob = QVariant())
{
    DbConnection().executeNonQuery(
        QStringLiteral("INSERT INTO customers (customer_id, card_number, name_first, "
                       "name_last, opt_out, dob) VALUES (?, ?, ?, ?, ?, ?)"),
        {id, QStringLiteral("C%1").arg(id), first, last, optOut ? 1 : 0, dob});
}

// The date goes in as a day serial of the date-time, which keeps its time of day, as the exported
// join dates show.
void addPurchase(int customer, double amount, const QDateTime &when, double points = 0, double redeemed = 0)
{
    DbConnection().executeNonQuery(QStringLiteral("INSERT INTO transactions (customer_id, amount, [date], "
                                                  "points, redeemed) VALUES (?, ?, ?, ?, ?)"),
                                   {customer, amount, DaySerial::fromDateTime(when), points, redeemed});
}

// Details is the caret-separated list of stored fields; ID is fixed at 1 and Kind holds the type's
// number.
Macro report(ReportType type, const QString &details, const QString &title = QStringLiteral("A report"))
{
    Macro m;
    m.ID = 1;
    m.Kind = qint16(type);
    m.Details = details;
    m.TitleText = title;
    return m;
}

// The file's lines without the byte order mark and line ends; fails when a line end is not CR LF.
QStringList readLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no file>")};
    QByteArray bytes = f.readAll();
    if (!bytes.startsWith(ReportCsvByteOrderMark()) || !bytes.endsWith("\r\n"))
        return {QStringLiteral("<bad framing>")};
    // Drops the three bytes of the mark, the length of the UTF-8 mark.
    bytes = bytes.mid(3);
    // Removing the final CR LF keeps the split from giving an empty last entry.
    bytes.chop(2);
    // Values may hold bare line feeds; lines end only at CR LF.
    return QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
}

// The customer_id column of the data lines.
QStringList ids(const QStringList &lines)
{
    QStringList out;
    // Starts at 1 to skip the header; the id field is never quoted, so cutting at the first comma
    // is enough.
    for (int i = 1; i < lines.size(); ++i)
        out << lines.at(i).section(u',', 0, 0);
    return out;
}

} // namespace

// init gives each test a fresh folder, database and clock, and cleanup releases them.
class TestReportExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Held by the fixture so tests can move it with set; init starts it at noon on 15 June 2026.
    std::unique_ptr<MockClock> m_clock;

    // Every test writes the same file name inside its own folder.
    QString out() const { return m_folder->file(QStringLiteral("out.csv")); }

    // Five customers: Adams 110 dollars this year (the 60 after midnight on 1 March), Baker opted out
    // with 200 last year, Clark without purchases, Davis with 30 this morning and 1000 later
    // today, Evans with 0.1 and 0.7.
    void makeShop()
    {
        addCustomer(1, QStringLiteral("Ann"), QStringLiteral("Adams"), false);
        addCustomer(2, QStringLiteral("Bob"), QStringLiteral("Baker"), true);
        addCustomer(3, QStringLiteral("Cy"), QStringLiteral("Clark"), false);
        addCustomer(4, QStringLiteral("Di"), QStringLiteral("Davis"), false);
        addCustomer(5, QStringLiteral("Eve"), QStringLiteral("Evans"), false);
        addPurchase(1, 50, at(2026, 1, 10, 10));
        addPurchase(1, 60, at(2026, 3, 1, 15));
        addPurchase(2, 200, at(2025, 5, 5, 9));
        addPurchase(4, 30, at(2026, 6, 15, 11));
        // This 1000 at 13:00 lies after the fixed noon, so an "ever" period counts it but a period
        // ending now does not.
        addPurchase(4, 1000, at(2026, 6, 15, 13));
        addPurchase(5, 0.1, at(2026, 2, 1, 9));
        // In binary floating point 0.1 + 0.7 is not exactly 0.8, yet the tests expect Evans's
        // total to be exactly 0.8.
        addPurchase(5, 0.7, at(2026, 2, 1, 9));
    }

private slots:
    void init()
    {
        // US English unless a test sets another locale, so dates and decimals take US forms.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_clock = std::make_unique<MockClock>(at(2026, 6, 15, 12));
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
        // Both tables are emptied so each test sees only the rows it adds.
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM customers"));
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM transactions"));
    }

    void cleanup()
    {
        m_folder.reset();
        m_clock.reset();
        // Back to the C locale so no test's choice leaks into the next.
        QLocale::setDefault(QLocale::c());
    }

    // With no report selected, and for an active card report, the header runs on through
    // available, years and join_date; an anniversary report adds only years and join_date; a
    // dollar amount report stops at points.
    void headers_data()
    {
        QTest::addColumn<Macro>("macro");
        QTest::addColumn<bool>("none");
        QTest::addColumn<QString>("header");
        // The sixteen columns every layout begins with.
        const QString customers = QStringLiteral("customer_id,card_number,notes,name_pref,name_first,name_"
                                                 "last,dob,phone,email,post_street,post_city,"
                                                 "post_state,post_code,opt_out,dollars,points");
        QTest::newRow("nothing selected")
            << Macro() << true << customers + QStringLiteral(",redeemed,available,years,join_date");
        QTest::newRow("active card") << report(ReportType::ActiveCard, QStringLiteral("^"),
                                               QStringLiteral("Customers who have an active card"))
                                     << false
                                     << customers + QStringLiteral(",redeemed,available,years,join_date");
        QTest::newRow("anniversary") << report(ReportType::Anniversary,
                                               u'^' + serial(2025, 1, 1) + u'^' + serial(2025, 1, 2))
                                     << false << customers + QStringLiteral(",years,join_date");
        QTest::newRow("dollar amount")
            << report(ReportType::DollarAmount, QStringLiteral("^1^99999^1^2")) << false << customers;
    }

    // An empty result still writes the header line, framed as every line is.
    void headers()
    {
        QFETCH(Macro, macro);
        QFETCH(bool, none);
        QFETCH(QString, header);
        // The database is empty after init, so the count is 0 and the file holds the header alone.
        QCOMPARE(ExportReport(none ? nullptr : &macro, out()), 0);
        QCOMPARE(readLines(out()), QStringList{header});
    }

    // Fields holding a comma, a quote or a line break are quoted, inner quotes are doubled, and
    // Null gives an empty field.
    void buildCsvLine_data()
    {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain") << QVariantList{QStringLiteral("a"), 12, QStringLiteral("b")} << "a,12,b";
        QTest::newRow("comma") << QVariantList{QStringLiteral("Smith, Jo")} << "\"Smith, Jo\"";
        QTest::newRow("quote") << QVariantList{QStringLiteral("say \"hi\"")} << "\"say \"\"hi\"\"\"";
        // Every break form becomes a bare LF inside quotes; an LF followed by CR counts as two
        // breaks, not one pair.
        QTest::newRow("CR LF pair") << QVariantList{QStringLiteral("a\r\nb")} << "\"a\nb\"";
        QTest::newRow("bare LF") << QVariantList{QStringLiteral("a\nb")} << "\"a\nb\"";
        QTest::newRow("bare CR") << QVariantList{QStringLiteral("a\rb")} << "\"a\nb\"";
        QTest::newRow("LF CR") << QVariantList{QStringLiteral("a\n\rb")} << "\"a\n\nb\"";
        // Outer spaces are trimmed while a tab is kept, and a value of only spaces becomes an
        // empty field.
        QTest::newRow("blanks trimmed") << QVariantList{QStringLiteral("  x y  ")} << "x y";
        QTest::newRow("only blanks") << QVariantList{QStringLiteral("   "), QStringLiteral("z")} << ",z";
        QTest::newRow("tab kept") << QVariantList{QStringLiteral("\tx")} << "\tx";
        QTest::newRow("null inside") << QVariantList{QStringLiteral("a"), QVariant(), QStringLiteral("b")}
                                     << "a,,b";
        QTest::newRow("null last") << QVariantList{QStringLiteral("a"), QVariant()} << "a,";
        // Trimming comes before the quoting check, so the quotes sit right around a,b.
        QTest::newRow("blanks around comma") << QVariantList{QStringLiteral(" a,b ")} << "\"a,b\"";
    }

    void buildCsvLine()
    {
        QFETCH(QVariantList, values);
        QFETCH(QString, line);
        QCOMPARE(BuildCsvLine(values), line);
        // Each element now holds its cleaned text.
        QStringList cleaned;
        for (const QVariant &v : values) {
            // Each element, the 12 and the Nulls included, comes back as a QString holding exactly
            // its field text, quotes and all, so joining them with commas rebuilds the line.
            QCOMPARE(v.typeId(), QMetaType::QString);
            cleaned << v.toString();
        }
        QCOMPARE(cleaned.join(u','), line);
    }

    void valueForms_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("lines");
        // Layout of the export with no report selected.
        const QString header = ReportCsvHeader(ReportCsvLayout::AllCustomerDetails);
        // Customer 7: dollars 0.1 + 0.7 = 0.8, points 10 + 2.5 = 12.5, redeemed 0.75 + 1.5 = 2.25,
        // available 12.5 - 2.25 = 10.25, years 2 from 7 March 2024 to the fixed 15 June 2026, and
        // the first purchase as join date. Customer 8 has no purchases, so every sum and the date
        // are empty. The last name loses its outer blanks and is quoted for its comma.
        QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates)
                               << QStringList{
                                      header,
                                      "7,C7,\"Likes \"\"jazz\"\"\nand tea\",Jo,Jo,\"Smith, Jr\",07-Mar-1985,"
                                      "555 1234,jo@example.com,1 Main St,Springfield,IL,62701,True,"
                                      "0.8,12.5,2.25,10.25,2,3/7/2024 2:30:05 PM",
                                      "8,C8,,,Al,Brown,,,,,,,,False,,,,,,",
                                      "9,C9,,,Cat,Green,,,,,,,,False,-5,-3,0,0,0,1/2/2026"};
        // The German decimal comma forces quotes around every fractional sum, while whole numbers
        // stay bare; the month name and the date and time forms are German.
        QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany)
                               << QStringList{
                                      header,
                                      "7,C7,\"Likes \"\"jazz\"\"\nand tea\",Jo,Jo,\"Smith, Jr\",07-März-1985,"
                                      "555 1234,jo@example.com,1 Main St,Springfield,IL,62701,True,"
                                      "\"0,8\",\"12,5\",\"2,25\",\"10,25\",2,07.03.2024 14:30:05",
                                      "8,C8,,,Al,Brown,,,,,,,,False,,,,,,",
                                      "9,C9,,,Cat,Green,,,,,,,,False,-5,-3,0,0,0,02.01.2026"};
    }

    // Dates in the user's forms, Null as empty fields, True/False, and sums with no float residue.
    void valueForms()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, lines);
        QLocale::setDefault(locale);
        // All fourteen customer columns in table order; the notes hold a CR LF that the export
        // writes as a bare LF.
        DbConnection().executeNonQuery(
            QStringLiteral(
                "INSERT INTO customers VALUES (7, 'C7', ?, 'Jo', 'Jo', ' Smith, Jr ', ?, '555 1234', "
                "'jo@example.com', '1 Main St', 'Springfield', 'IL', '62701', 1)"),
            {QStringLiteral("Likes \"jazz\"\r\nand tea"), DaySerial::fromDate(QDate(1985, 3, 7))});
        addCustomer(8, QStringLiteral("Al"), QStringLiteral("Brown"), false);
        addCustomer(9, QStringLiteral("Cat"), QStringLiteral("Green"), false);
        addPurchase(7, 0.1, QDateTime(QDate(2024, 3, 7), QTime(14, 30, 5)), 10, 0.75);
        addPurchase(7, 0.7, at(2025, 1, 1), 2.5, 1.5);
        // A refund on a midnight: negative sums and a date without a time.
        addPurchase(9, -5, at(2026, 1, 2), -3, 0);
        // The return is the count of data lines: three customers.
        QCOMPARE(ExportReport(nullptr, out()), 3);
        QCOMPARE(readLines(out()), lines);
    }

    // Details are comparison (1 at least, 2 less than), amount, period (1 or 0 ever, 2 since a
    // date, 3 between two dates) with its dates, then 1 for opted-in customers only or 2 for all.
    // Totals: Adams 110, Baker 200, Clark 0, Davis 1030, Evans 0.8.
    void dollarAmount_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<QStringList>("expected");
        const QString jan10 = serial(2026, 1, 10), mar1 = serial(2026, 3, 1), today = serial(2026, 6, 15);
        // Davis reaches 100 only with the 1000 dated after now, so an "ever" period counts
        // purchases past the present.
        QTest::newRow("at least 100 ever") << "^1^100^1^2" << QStringList{"1", "2", "4"};
        QTest::newRow("at least 100 ever, opted in") << "^1^100^1^1" << QStringList{"1", "4"};
        // Clark, with no purchases, sums to 0 and so counts as less than 100.
        QTest::newRow("less than 100 ever: no purchase counts") << "^2^100^1^2" << QStringList{"3", "5"};
        QTest::newRow("at least 0.8: exact sums") << "^1^0.8^1^2" << QStringList{"1", "2", "4", "5"};
        QTest::newRow("at least 0: everyone") << "^1^0^1^2" << QStringList{"1", "2", "3", "4", "5"};
        QTest::newRow("period 0 counts as ever") << "^1^100^0^1" << QStringList{"1", "4"};
        // Adams's 60 on 1 March at 15:00 lies after the period's last midnight.
        QTest::newRow("less than 60 between")
            << "^2^60^3^" + jan10 + "^" + mar1 + "^2" << QStringList{"1", "2", "3", "4", "5"};
        QTest::newRow("less than 60 between, opted in")
            << "^2^60^3^" + jan10 + "^" + mar1 + "^1" << QStringList{"1", "3", "4", "5"};
        // Only Adams's 50 at 10:00 on 10 January lies inside the window.
        QTest::newRow("at least 50 between") << "^1^50^3^" + jan10 + "^" + mar1 + "^2" << QStringList{"1"};
        // Since ends now: Davis's 1000 later today is not counted.
        QTest::newRow("at least 30 since") << "^1^30^2^" + today + "^2" << QStringList{"4"};
        QTest::newRow("less than 31 since")
            << "^2^31^2^" + today + "^2" << QStringList{"1", "2", "3", "4", "5"};
    }

    void dollarAmount()
    {
        QFETCH(QString, details);
        QFETCH(QStringList, expected);
        makeShop();
        const Macro m = report(ReportType::DollarAmount, details);
        // The count returned must equal the number of data lines, and the ids must come in the
        // export's name order.
        QCOMPARE(ExportReport(&m, out()), expected.size());
        const QStringList lines = readLines(out());
        QCOMPARE(ids(lines), expected);
    }

    // The rows come ordered by last name, then first name, whatever the letter case.
    void dollarAmountOrder()
    {
        // smith and Smith tie once case is ignored, so first names decide: Amy before Zed, both
        // after Jones.
        addCustomer(1, QStringLiteral("Zed"), QStringLiteral("smith"), false);
        addCustomer(2, QStringLiteral("Amy"), QStringLiteral("Smith"), false);
        addCustomer(3, QStringLiteral("Bo"), QStringLiteral("Jones"), false);
        const Macro m = report(ReportType::DollarAmount, QStringLiteral("^1^0^1^2"));
        QCOMPARE(ExportReport(&m, out()), 3);
        QCOMPARE(ids(readLines(out())), (QStringList{"3", "2", "1"}));
    }

    // The customer with no last name sorts first as an empty field, and emile precedes Émile;
    // Swedish sorts Ö as its own letter after Z, English with O.
    void namesInTheListsOrder_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("lastNames");
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates)
                                 << QStringList{"", "de Vries", "emile", "Émile", "Eric", "Östlund", "Zed"};
        QTest::newRow("Swedish: Ö after Z")
            << QLocale(QLocale::Swedish, QLocale::Sweden)
            << QStringList{"", "de Vries", "emile", "Émile", "Eric", "Zed", "Östlund"};
    }

    // The export lists the customers in the customer list's order: names as the user's language
    // sorts them, case and accents folded as it folds them, no last name first.
    void namesInTheListsOrder()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, lastNames);
        QLocale::setDefault(locale);
        int id = 0;
        for (const char *last : {"Zed", "Östlund", "Émile", "emile", "Eric", "de Vries"})
            addCustomer(++id, QStringLiteral("Al"), QString::fromUtf8(last), false);
        // Customer 7 gets only a first name, so its last name is Null.
        DbConnection().executeNonQuery(
            QStringLiteral("INSERT INTO customers (customer_id, name_first, opt_out) VALUES (?, 'Bob', 0)"),
            {++id});
        const Macro everyone = report(ReportType::DollarAmount, QStringLiteral("^1^0^1^2"));
        // After the loop id is 7, the count of customers, and an at-least-0 report over all
        // customers exports every one.
        QCOMPARE(ExportReport(&everyone, out()), id);

        const QStringList lines = readLines(out());
        QStringList listed;
        // The desk's customer list sets the order the export must match.
        for (const CustomerListRow &row : LoadCustomerList())
            listed << QString::number(row.customerId);
        QCOMPARE(ids(lines), listed);
        QStringList exported;
        for (int i = 1; i < lines.size(); ++i)
            exported << lines.at(i).section(u',', 5, 5);
        QCOMPARE(exported, lastNames);
    }

    // Details are number, unit (1 percent, 2 a count, empty all), ranking and opt-in. Percent
    // places round half to even: 10 percent of 25 is 2.5 giving 2, of 15 is 1.5 giving 2, of 35 is
    // 3.5 giving 4; 1 percent of 30 is 0.3 giving 0.
    void mostValuablePlaces_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("places");
        QTest::newRow("10 percent of 25: half to even") << "^10^1^1^2" << 25 << 2;
        QTest::newRow("10 percent of 15: half to even") << "^10^1^1^2" << 15 << 2;
        QTest::newRow("10 percent of 35") << "^10^1^1^2" << 35 << 4;
        QTest::newRow("1 percent of 30") << "^1^1^1^2" << 30 << 0;
        // Places never exceed the total: 150 percent of 7 and number 5 of 3 both give the total.
        QTest::newRow("150 percent") << "^150^1^1^2" << 7 << 7;
        QTest::newRow("number 5 of 3") << "^5^2^1^2" << 3 << 3;
        QTest::newRow("number 2 of 10") << "^2^2^1^2" << 10 << 2;
        // A fractional count rounds half to even as well, 2.5 giving 2 and 3.5 giving 4; a
        // negative count gives 0.
        QTest::newRow("number 2.5") << "^2.5^2^1^2" << 10 << 2;
        QTest::newRow("number 3.5") << "^3.5^2^1^2" << 10 << 4;
        QTest::newRow("no unit chosen: all") << "^3^^1^2" << 10 << 10;
        QTest::newRow("negative number") << "^-4^2^1^2" << 10 << 0;
        QTest::newRow("nobody counted") << "^50^1^1^2" << 0 << 0;
    }

    void mostValuablePlaces()
    {
        QFETCH(QString, details);
        QFETCH(int, total);
        QFETCH(int, places);
        // ReportFields splits the details text into the fields MostValuablePlaces reads.
        QCOMPARE(MostValuablePlaces(ReportFields(details), total), places);
    }

    // A value takes the smallest place only when strictly greater; of equal smallest places the
    // lowest-numbered gives way; nothing at or below 0 is ever placed.
    void topListTies()
    {
        TopList top(2);
        QVERIFY(!top.offer(QStringLiteral("9"), Money()));
        QVERIFY(!top.offer(QStringLiteral("8"), Money::fromInt(-1)));
        QVERIFY(top.offer(QStringLiteral("1"), Money::fromInt(5)));
        QVERIFY(top.offer(QStringLiteral("2"), Money::fromInt(5)));
        QVERIFY(!top.offer(QStringLiteral("3"), Money::fromInt(5)));
        QCOMPARE(top.placeTexts(), (QStringList{"1", "2"}));
        // By the rule above this value replaces 1; the 7 then replaces 2, whose 5 is now the
        // smallest place.
        QVERIFY(top.offer(QStringLiteral("4"), Money::fromUnits(50001)));
        QCOMPARE(top.placeTexts(), (QStringList{"4", "2"}));
        QVERIFY(top.offer(QStringLiteral("5"), Money::fromInt(7)));
        QCOMPARE(top.placeTexts(), (QStringList{"4", "5"}));

        TopList three(3);
        three.offer(QStringLiteral("6"), Money::fromInt(1));
        // Unfilled places read as 0 in the texts, while customers lists only the ids actually
        // placed.
        QCOMPARE(three.placeTexts(), (QStringList{"6", "0", "0"}));
        QCOMPARE(three.customers(), (QList<qint32>{6}));
    }

    // Ranking 1 is by dollar amount and 2 by number of purchases; the placed customers are written
    // in name order, Baker before Davis, not in rank order.
    void mostValuable_data()
    {
        QTest::addColumn<QString>("details");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("dollars");
        QTest::newRow("top 2 by amount")
            << "^2^2^1^2" << 2 << QStringList{"2", "4"} << QStringList{"200", "1030"};
        // Baker has opted out: neither counted nor ranked.
        QTest::newRow("top 2 by amount, opted in")
            << "^2^2^1^1" << 2 << QStringList{"1", "4"} << QStringList{"110", "1030"};
        // Adams, Davis and Evans tie at two purchases; the first row keeps the place.
        QTest::newRow("top 1 by frequency: tie") << "^1^2^2^2" << 1 << QStringList{"1"} << QStringList{"110"};
        // 40 percent of the five customers gives 2 places.
        QTest::newRow("40 percent by amount")
            << "^40^1^1^2" << 2 << QStringList{"2", "4"} << QStringList{"200", "1030"};
        // Clark has no purchase and takes no place: fewer rows than places.
        QTest::newRow("number above the count") << "^10^2^1^2" << 4 << QStringList{"1", "2", "4", "5"}
                                                << QStringList{"110", "200", "1030", "0.8"};
    }

    void mostValuable()
    {
        QFETCH(QString, details);
        QFETCH(int, count);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, dollars);
        makeShop();
        const Macro m = report(ReportType::MostValuable, details);
        QCOMPARE(ExportReport(&m, out()), count);
        const QStringList lines = readLines(out());
        // The most valuable report writes the plain customer layout.
        QCOMPARE(lines.first(), ReportCsvHeader(ReportCsvLayout::Customers));
        QStringList gotIds = ids(lines), gotDollars;
        for (int i = 1; i < lines.size(); ++i)
            gotDollars << lines.at(i).section(u',', 14, 14);
        QCOMPARE(gotIds, expected);
        QCOMPARE(gotDollars, dollars);
    }

    // No place to fill: nothing is written, not even an existing file is touched.
    void mostValuableNoPlaces()
    {
        makeShop();
        m_folder->writeFile(QStringLiteral("out.csv"), "old");
        // 1 percent of the five customers rounds to 0 places.
        const Macro m = report(ReportType::MostValuable, QStringLiteral("^1^1^1^2"));
        QCOMPARE(ExportReport(&m, out()), 0);
        QFile f(out());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
        QFile::remove(out());
        // With the file gone, the same export creates nothing.
        QCOMPARE(ExportReport(&m, out()), 0);
        QVERIFY(!QFile::exists(out()));
    }

    void moveIntoYear()
    {
        // 29 February becomes 1 March in a common year and stays in a leap year; other dates keep
        // their day and month.
        QCOMPARE(MoveIntoYear(QDate(2024, 2, 29), 2026), QDate(2026, 3, 1));
        QCOMPARE(MoveIntoYear(QDate(2024, 2, 29), 2028), QDate(2028, 2, 29));
        QCOMPARE(MoveIntoYear(QDate(2019, 12, 31), 2026), QDate(2026, 12, 31));
    }

    void anniversary_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QStringList>("expected");
        // Fields 14 onward of the first expected customer's line.
        QTest::addColumn<QString>("firstCustomerSums"); // dollars, points, years, join_date
        // Customer 11's dollars 15 add its 10 and 5 from the two year-end windows, leaving out the
        // 99 of July; years is 1 and the join date is the 2024 purchase.
        QTest::newRow("across the year end") << serial(2025, 12, 20) << serial(2026, 1, 10)
                                             << QStringList{"11", "12"} << "15,0,1,12/25/2024 9:30:00 AM";
        // In the summer window customer 11's line holds only the 99 and takes that purchase's date
        // as join date.
        QTest::newRow("inside the year") << serial(2025, 6, 1) << serial(2025, 7, 31)
                                         << QStringList{"11", "15"} << "99,0,1,7/1/2025 10:00:00 AM";
        // Customer 16 joined on 29 February 2020; in 2026 the anniversary falls on 1 March, six
        // years on, and a midnight join date shows no time.
        QTest::newRow("29 February in a common year")
            << serial(2024, 2, 29) << serial(2024, 2, 29) << QStringList{"16"} << "60,0,6,2/29/2020";
        QTest::newRow("empty window") << serial(2025, 4, 1) << serial(2025, 4, 30) << QStringList{} << "";
    }

    void anniversary()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QStringList, expected);
        QFETCH(QString, firstCustomerSums);
        for (int id : {11, 12, 13, 14, 15, 16})
            addCustomer(id, QStringLiteral("F%1").arg(id), QStringLiteral("L%1").arg(id), id == 14);
        addPurchase(11, 10, at(2024, 12, 25, 9, 30)); // two years ago
        addPurchase(11, 5, at(2025, 12, 26, 10));     // later in the same window: summed, not the first
        addPurchase(11, 99, at(2025, 7, 1, 10));      // a summer window's only purchase
        addPurchase(12, 20, at(2025, 1, 5));
        addPurchase(13, 30, at(2026, 1, 3));   // this calendar year: no anniversary yet
        addPurchase(14, 40, at(2023, 12, 28)); // opted out
        addPurchase(15, 50, at(2024, 7, 1));
        addPurchase(16, 60, at(2020, 2, 29)); // celebrated on 1 March this year
        const Macro m = report(ReportType::Anniversary, u'^' + first + u'^' + second);
        QCOMPARE(ExportReport(&m, out()), expected.size());
        const QStringList lines = readLines(out());
        QCOMPARE(lines.first(), ReportCsvHeader(ReportCsvLayout::Anniversary));
        QStringList got = ids(lines);
        // The ids are sorted, so only the set of customers is checked, not their order.
        got.sort();
        QCOMPARE(got, expected);
        if (!expected.isEmpty()) {
            // Plus 1 skips the header line.
            const QString line = lines.at(1 + ids(lines).indexOf(expected.first()));
            QCOMPARE(line.section(u',', 14), firstCustomerSums);
        }
    }

    void anniversaryYearEnd_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("expected"); // customer and years
        // First purchases: 21 on 5 Jan 2026, 22 on 22 Dec 2026, 23 on 22 Dec 2025, 24 on 3 Jan
        // 2025, 25 on 15 Jan 2026 (outside the window).
        QTest::newRow("December: the coming window, January in the next year")
            << at(2026, 12, 12, 10) << QStringList{"21 1", "23 1", "24 2"};
        QTest::newRow("inside the window, December part")
            << at(2026, 12, 28, 10) << QStringList{"21 1", "23 1", "24 2"};
        QTest::newRow("January: the window since last December")
            << at(2027, 1, 5, 10) << QStringList{"21 1", "23 1", "24 2"};
        QTest::newRow("January 2026: last December is no anniversary yet")
            << at(2026, 1, 6, 10) << QStringList{"24 1"};
        QTest::newRow("after the window: the one just past") << at(2026, 2, 1, 10) << QStringList{"24 1"};
    }

    // A window from 20 December to 10 January counts each anniversary that falls inside it, and
    // its years, in the year it falls in, whichever year the report is run in.
    void anniversaryYearEnd()
    {
        QFETCH(QDateTime, now);
        QFETCH(QStringList, expected);
        m_clock->set(now);
        for (int id : {21, 22, 23, 24, 25})
            addCustomer(id, QStringLiteral("F%1").arg(id), QStringLiteral("L%1").arg(id), false);
        const QList<std::pair<int, QDateTime>> purchases = {{21, at(2026, 1, 5, 12)},
                                                            {22, at(2026, 12, 22, 9)},
                                                            {23, at(2025, 12, 22, 9)},
                                                            {24, at(2025, 1, 3, 9)},
                                                            {25, at(2026, 1, 15, 9)}};
        // Purchases dated after the chosen now are left out.
        for (const auto &[id, when] : purchases)
            if (when <= now)
                addPurchase(id, 10, when);
        // The second date lies before the first in its year, so the window wraps past the year
        // end.
        const Macro m =
            report(ReportType::Anniversary, u'^' + serial(2025, 12, 20) + u'^' + serial(2025, 1, 10));
        QCOMPARE(ExportReport(&m, out()), expected.size());
        const QStringList lines = readLines(out());
        QStringList got;
        for (int i = 1; i < lines.size(); ++i)
            got << lines.at(i).section(u',', 0, 0) + u' ' + lines.at(i).section(u',', 16, 16);
        got.sort();
        QCOMPARE(got, expected);
    }

    void availableIsTheBalance_data()
    {
        QTest::addColumn<QString>("expires");
        QTest::newRow("points do not expire") << "0";
        QTest::newRow("points expire after 12 months") << "1";
    }

    // Each customer's available points are the balance the desk shows, after purchases and
    // redemptions recorded as the desk records them.
    void availableIsTheBalance()
    {
        QFETCH(QString, expires);
        SetConfig(QStringLiteral("expires"), expires);
        SetConfig(QStringLiteral("expires_value"), QStringLiteral("12"));
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("1"));
        for (int id : {31, 32, 33, 34})
            addCustomer(id, QStringLiteral("F%1").arg(id), QStringLiteral("L%1").arg(id), false);
        // Sets the clock to when before recording, so each row takes that date.
        const auto update = [this](int id, const char *amount, const char *points, const QDateTime &when) {
            m_clock->set(when);
            RecordUpdate(id, *Money::parse(QLatin1String(amount)), *Money::parse(QLatin1String(points)));
        };
        update(31, "20", "0", at(2026, 5, 1, 9));
        update(31, "0", "5", at(2026, 5, 2, 9)); // the profile shows 15.00
        update(32, "100", "0", at(2024, 1, 10, 9));
        update(32, "40", "0", at(2026, 3, 1, 9));
        // This 70 is charged to the 100 of January 2024, leaving it 30 open; by the fixed noon
        // that row is past 372 days, so with expiry on only the 40 remains, and without it 30 + 40
        // = 70.
        update(32, "0", "70", at(2024, 6, 1, 9)); // charged to the oldest row first
        update(33, "10", "0", at(2026, 6, 1, 9));
        update(33, "0", "10", at(2026, 6, 2, 9)); // all of it
        // Back to the fixed noon before the export and the balance reads.
        m_clock->set(at(2026, 6, 15, 12));

        QCOMPARE(ExportReport(nullptr, out()), 4);
        const QStringList lines = readLines(out());
        QCOMPARE(lines.first().section(u',', 17, 17), QStringLiteral("available"));
        QStringList got, balances;
        for (int i = 1; i < lines.size(); ++i) {
            const int id = lines.at(i).section(u',', 0, 0).toInt();
            got << QStringLiteral("%1 %2").arg(id).arg(lines.at(i).section(u',', 17, 17));
            balances << QStringLiteral("%1 %2").arg(id).arg(
                id == 34 ? QString() : GetAvailablePoints(id).toPlainString());
        }
        QCOMPARE(got, balances);
        QCOMPARE(got.first(), QStringLiteral("31 15"));
        QCOMPARE(got.at(1),
                 expires == QLatin1String("1") ? QStringLiteral("32 40") : QStringLiteral("32 70"));
    }

    // Type 0 is dollar amount, 1 most valuable, 2 anniversary; each message names the field by its
    // role and quotes its stored text.
    void badFields_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("message");
        QTest::newRow("amount")
            << 0 << "^1^12a^1^2"
            << "This report cannot be exported: its dollar amount \"12a\" is not a number.";
        // Text that starts like a number but goes on with words is refused like any other
        // non-number.
        QTest::newRow("amount with SQL")
            << 0 << "^1^0 OR 1=1^1^2"
            << "This report cannot be exported: its dollar amount \"0 OR 1=1\" is not a "
               "number.";
        QTest::newRow("since date") << 0 << "^1^5^2^x^2"
                                    << "This report cannot be exported: its start date \"x\" is not a date.";
        // A date field must be a whole day serial, so 45000.5 is refused.
        QTest::newRow("between date")
            << 0 << "^1^5^3^45000^45000.5^2"
            << "This report cannot be exported: its second date \"45000.5\" is not a "
               "date.";
        QTest::newRow("period") << 0 << "^1^5^z^2"
                                << "This report cannot be exported: its period choice \"z\" is not a number.";
        // A field past the end of the details reads as empty text.
        QTest::newRow("missing amount")
            << 0 << "^1"
            << "This report cannot be exported: its dollar amount \"\" is not a number.";
        QTest::newRow("how many")
            << 1 << "^ten^1^1^2"
            << "This report cannot be exported: its number of customers \"ten\" is not a "
               "number.";
        QTest::newRow("ranking")
            << 1 << "^5^1^?^2"
            << "This report cannot be exported: its ranking choice \"?\" is not a number.";
        QTest::newRow("anniversary") << 2 << "^^45000"
                                     << "This report cannot be exported: its first date \"\" is not a date.";
        QTest::newRow("unknown type") << 7 << "^1"
                                      << "This report cannot be exported: its type 7 is not known.";
    }

    // A stored field that is not what its place holds gives a clear message and writes nothing.
    void badFields()
    {
        QFETCH(int, type);
        QFETCH(QString, details);
        QFETCH(QString, message);
        makeShop();
        // Cast from int so an unknown type such as 7 can be tried.
        const Macro m = report(ReportType(type), details);
        try {
            ExportReport(&m, out());
            // Reached only if the export raised nothing.
            QFAIL("exported");
        } catch (const ReportError &e) {
            QCOMPARE(e.message(), message);
        }
        // A refused report leaves no file behind.
        QVERIFY(!QFile::exists(out()));
    }

    // A file that cannot be made is an error, not a count.
    void unwritableFile()
    {
        makeShop();
        // A path under a missing folder, and a path that names a folder, both throw instead of
        // returning a count.
        QVERIFY_THROWS_EXCEPTION(ExportFileError,
                                 ExportReport(nullptr, m_folder->file(QStringLiteral("missing/out.csv"))));
        QVERIFY_THROWS_EXCEPTION(ExportFileError, ExportReport(nullptr, m_folder->path()));
    }

    // Every report type reads only.
    void changesNothing()
    {
        makeShop();
        // sqlite3_total_changes counts rows the connection has inserted, updated or deleted since
        // it opened, so any write by an export would raise it.
        const int before = sqlite3_total_changes(DbConnection().handle());
        const QVariant cacheSize = DbConnection().scalar(QStringLiteral("PRAGMA cache_size"));
        const QList<Macro> reports = {
            report(ReportType::DollarAmount, QStringLiteral("^1^0^1^2")),
            report(ReportType::MostValuable, QStringLiteral("^2^2^1^1")),
            report(ReportType::Anniversary, u'^' + serial(2025, 1, 1) + u'^' + serial(2025, 12, 31))};
        // All five shop customers.
        QCOMPARE(ExportReport(nullptr, out()), 5);
        for (const Macro &m : reports)
            ExportReport(&m, out());
        QCOMPARE(sqlite3_total_changes(DbConnection().handle()), before);
        // The connection keeps its page cache setting.
        QCOMPARE(DbConnection().scalar(QStringLiteral("PRAGMA cache_size")), cacheSize);
    }

    void sameBytes_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("type"); // -1: no report selected
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("file");
        // Each report runs in both locales, each compared with its own stored file.
        const QList<std::pair<QLocale, QString>> locales = {
            {QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("en")},
            {QLocale(QLocale::German, QLocale::Germany), QStringLiteral("de")}};
        for (const auto &[locale, tag] : locales) {
            QTest::newRow(qPrintable(tag + QStringLiteral(" all customers")))
                << locale << -1 << QString() << tag + QStringLiteral("-all.csv");
            QTest::newRow(qPrintable(tag + QStringLiteral(" dollar amount")))
                << locale << 0 << QStringLiteral("^2^100^1^2") << tag + QStringLiteral("-dollars.csv");
            QTest::newRow(qPrintable(tag + QStringLiteral(" most valuable")))
                << locale << 1 << QStringLiteral("^4^2^1^2") << tag + QStringLiteral("-valuable.csv");
            QTest::newRow(qPrintable(tag + QStringLiteral(" anniversary")))
                << locale << 2 << u'^' + serial(2025, 6, 1) + u'^' + serial(2025, 7, 31)
                << tag + QStringLiteral("-anniversary.csv");
        }
    }

    // Each report over a shop of awkward values gives the very bytes the export has always
    // written for it (files kept in the test data).
    void sameBytes()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, type);
        QFETCH(QString, details);
        QFETCH(QString, file);
        QLocale::setDefault(locale);
        // Inserts all fourteen columns in table order.
        const auto customer = [](const QVariantList &values) {
            DbConnection().executeNonQuery(
                QStringLiteral("INSERT INTO customers VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                values);
        };
        const QVariant none;
        // Blanks around a comma, a CR LF and quotes in the notes.
        customer({1, "A100", "Likes \"jazz\"\r\nand tea", "Jo", "Jo", " Smith, Jr ",
                  DaySerial::fromDate(QDate(1985, 3, 7)), "555 1234", "jo@example.com", "1 Main St",
                  "Springfield", "IL", "62701", 0});
        customer({2, "A200", none, none, QStringLiteral("Zoë"), QStringLiteral("Müller"),
                  DaySerial::fromDate(QDate(1990, 12, 31)), none, none, none, QStringLiteral("Köln"), none,
                  "50667", 1});
        // A bare LF and a bare CR in the notes, empty texts and a lower-case last name.
        customer({3, "A300", "two\nlines\rand a CR", "", "Ann", "adams", none, "", "", "", "", "", "", 0});
        customer({4, "A400", "   ", "Bo", "Bo", "Brown", DaySerial::fromDate(QDate(2000, 2, 29)), "1,2",
                  "b@x", "Flat 2, 3 High St", "Leeds", none, "LS1", 0});
        customer({5, "A500", "x,y", none, QStringLiteral("太郎"), QStringLiteral("山田"),
                  DaySerial::fromDate(QDate(1970, 1, 1)), none, none, none, none, none, none, 0});
        customer({6, "A600", none, none, "No", "Purchases", none, none, none, none, none, none, none, 0});
        customer({7, "A700", none, none, "Re", "Funds", none, none, none, none, none, none, none, 0});
        // A Null card number.
        customer({8, none, "lost card", none, "Cy", "Smith", none, none, none, none, none, none, none, 0});
        addPurchase(1, 0.1, QDateTime(QDate(2024, 6, 20), QTime(14, 30, 5)), 10, 0.75);
        addPurchase(1, 0.7, at(2025, 1, 1), 2.5, 1.5);
        addPurchase(1, 120.5, at(2026, 3, 3, 9, 15), 120.5, 0);
        addPurchase(2, 99.99, at(2023, 7, 4, 23, 59), 99.99, 99.99);
        addPurchase(2, 1000, at(2025, 7, 10), 1000, 250.25);
        addPurchase(3, 12.3456, at(2025, 6, 30, 8), 12.3456, 0);
        addPurchase(4, 45, at(2020, 2, 29, 11), 45, 0);
        addPurchase(4, 5, at(2024, 6, 1, 17, 45), 5, 5);
        addPurchase(5, 250, at(2026, 6, 15, 11), 250, 0);
        addPurchase(5, 0, at(2025, 7, 31, 22), 0, 0);
        // Customer 7 has only refunds, one fractional, and customer 6 none at all.
        addPurchase(7, -30, at(2025, 6, 1), -30, 0);
        addPurchase(7, -0.05, at(2025, 6, 2, 12), 0, 0);
        addPurchase(8, 77, at(2024, 7, 15, 6, 5), 77, 10);

        // qMax keeps the Macro's type valid when -1 selects no report.
        const Macro m = report(ReportType(qMax(type, 0)), details);
        ExportReport(type < 0 ? nullptr : &m, out());
        QFile written(out()), expected(QStringLiteral(LOYALTY_TESTDATA "/reportexport/") + file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The failure message names the stored file when it cannot be opened.
        QVERIFY2(expected.open(QIODevice::ReadOnly), qPrintable(expected.fileName()));
        QCOMPARE(written.readAll(), expected.readAll());
    }

    // An export over an existing file replaces its whole content.
    void replacesExistingFile()
    {
        makeShop();
        m_folder->writeFile(QStringLiteral("out.csv"), QByteArray(5000, 'x'));
        // At least 100 ever, opted in only: Adams and Davis.
        const Macro m = report(ReportType::DollarAmount, QStringLiteral("^1^100^1^1"));
        QCOMPARE(ExportReport(&m, out()), 2);
        // A header and two lines; leftover x bytes from the old content would break the CR LF end
        // that readLines checks.
        QCOMPARE(readLines(out()).size(), 3);
    }
};

// Builds a main that runs the test class under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestReportExport)
#include "testreportexport.moc"
