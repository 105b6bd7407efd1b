// The customer import's value rules, one row's store with the duplicate fix, and its messages.
#include "backoffice/core/customerimport.h"
#include "backoffice/core/customerimporter.h"
#include "backoffice/core/reportexport.h"
#include "desk/core/csvfile.h"
#include "desk/core/database.h"
#include "desk/engine/dayserial.h"
#include "mock/testfolder.h"

#include <QFile>
#include <QLocale>
#include <QtTest>

#include <sqlite3.h>

#include <limits>

namespace {

// One CSV row as the text driver delivers it: empty cells are Null.
Recordset csvRow(const QStringList &columns, const QStringList &cells)
{
    // Each cell lands in the column at the same position, and an empty cell becomes a null
    // QVariant. A test row therefore reaches ImportRow the way a file read by the text driver
    // would, so "empty" and "missing" are the same case.
    QVector<QVariant> row;
    for (const QString &cell : cells)
        row << (cell.isEmpty() ? QVariant() : QVariant(cell));
    return Recordset::fromRows(columns, {row});
}

// Reads the first value of the query as an int. Besides COUNT(*) queries, the tests use it to read
// a single stored value such as opt_out or a customer_id.
int count(const QString &sql, const QVariantList &params = {})
{
    return DbConnection().scalar(sql, params).toInt();
}

// The three values are bound as parameters and every other column is left to its default. A null
// card can be passed as an invalid QVariant.
void addCustomer(int id, const QVariant &card, const QString &nameLast)
{
    DbConnection().executeNonQuery(
        QStringLiteral("INSERT INTO customers (customer_id, card_number, name_last) VALUES (?, ?, ?)"),
        {id, card, nameLast});
}

// Every customer as "id|card|last name", in key order.
QStringList customers()
{
    // A null card is shown as '<null>' so the expected lists in wholeFileKeepsEveryRow_data can
    // tell a card that was taken away from one that was never there.
    QStringList lines;
    for (Recordset rs = DbConnection().execute(QStringLiteral(
             "SELECT customer_id, IFNULL(card_number, '<null>'), name_last FROM customers ORDER BY 1"));
         !rs.eof(); rs.moveNext())
        lines << QStringLiteral("%1|%2|%3")
                     .arg(rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString());
    return lines;
}

} // namespace

// Every test slot runs against a fresh TestFolder and its own opened database. The customers table
// is emptied first, so expected counts and IDs start from nothing.
class TestCustomerImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;

private slots:
    // The database must be opened before the DELETE. The table is emptied so tests can assume no
    // customers exist, whatever the folder's database starts with.
    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM customers"));
    }

    // dobForms and exportImportRoundTrip change the default locale. Resetting it to C keeps the
    // next test's date and number reading independent of the last data row run.
    void cleanup()
    {
        m_folder.reset();
        QLocale::setDefault(QLocale::c());
    }

    // The template is exactly the header line ended by CRLF. UndefinedColumn returns the first
    // name the template does not know, checked case-sensitively, so "Email" is refused and
    // reported ahead of "phone2".
    void templateLine()
    {
        QCOMPARE(TemplateFileContent(),
                 QByteArray("customer_id,card_number,notes,name_pref,name_first,name_last,dob,phone,email,"
                            "post_street,post_city,post_state,post_code,opt_out\r\n"));
        QCOMPARE(TemplateColumns().size(), 14);
        QCOMPARE(UndefinedColumn({QStringLiteral("name_last"), QStringLiteral("card_number")}), std::nullopt);
        QCOMPARE(
            UndefinedColumn({QStringLiteral("name_last"), QStringLiteral("Email"), QStringLiteral("phone2")}),
            QStringLiteral("Email"));
    }

    // The ID rule has three outcomes. Plain decimal integers with an optional minus and no leading
    // zero are Valid over the full int range. Malformed numbers (zero-padded, plus sign, decimals,
    // exponents, grouping, out of range, trailing text) are Invalid. Empty, zero, all zeros and
    // text with no digits count as NoId, so such a row is treated as having no ID.
    void idRule_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("id");
        const int none = CustomerIdValue::NoId, valid = CustomerIdValue::Valid,
                  invalid = CustomerIdValue::Invalid;
        QTest::newRow("plain") << "42" << valid << 42;
        QTest::newRow("blanks around") << " 42 " << valid << 42;
        QTest::newRow("negative") << "-5" << valid << -5;
        // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit
        // an int, so negating it would not give an int.
        QTest::newRow("lowest") << "-2147483648" << valid << int(-2147483647 - 1);
        QTest::newRow("highest") << "2147483647" << valid << 2147483647;
        QTest::newRow("leading zero") << "042" << invalid << 0;
        // "+42" is refused even though it names the same number as "42"; only the bare or
        // minus-signed form counts as valid.
        QTest::newRow("plus sign") << "+42" << invalid << 0;
        QTest::newRow("full stop") << "42.0" << invalid << 0;
        QTest::newRow("exponent") << "4e1" << invalid << 0;
        QTest::newRow("too big") << "2147483648" << invalid << 0;
        QTest::newRow("too small") << "-2147483649" << invalid << 0;
        QTest::newRow("grouping") << "1,000" << invalid << 0;
        // Unlike "abc", which counts as no ID at all, text after digits makes the value Invalid.
        QTest::newRow("trailing text") << "7abc" << invalid << 0;
        QTest::newRow("empty") << "" << none << 0;
        QTest::newRow("zero") << "0" << none << 0;
        QTest::newRow("zeros") << "000" << none << 0;
        QTest::newRow("no number") << "abc" << none << 0;
    }

    void idRule()
    {
        QFETCH(QString, value);
        QFETCH(int, kind);
        QFETCH(int, id);
        const CustomerIdValue read = ReadCustomerId(value);
        QCOMPARE(int(read.kind), kind);
        // The id is compared only for Valid results; for NoId and Invalid the data's 0 is a
        // placeholder the rule does not promise.
        if (kind == CustomerIdValue::Valid)
            QCOMPARE(read.id, id);
    }

    // Opt-out is true for any number above zero, including 0.5, and for the words TRUE and Yes in
    // any case shown. Zero, negatives, "no", empty and the single letter "y" give false.
    void optOutRule_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("optOut");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("half") << "0.5" << true;
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("Yes") << "Yes" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("-1") << "-1" << false;
        QTest::newRow("no") << "no" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("y") << "y" << false;
    }

    void optOutRule()
    {
        QFETCH(QString, value);
        QFETCH(bool, optOut);
        QCOMPARE(ReadOptOut(value), optOut);
        // And as stored: 0 or 1, empty included.
        Recordset rs =
            csvRow({QStringLiteral("customer_id"), QStringLiteral("opt_out")}, {QStringLiteral("5"), value});
        // The row has ID 5 so the check below can find it. It must be stored whatever the opt-out
        // text is, since opt_out never refuses a row.
        QVERIFY(ImportRow(rs).stored());
        QCOMPARE(count(QStringLiteral("SELECT opt_out FROM customers WHERE customer_id = 5")),
                 optOut ? 1 : 0);
    }

    // An invalid expected date means the row is refused. The data covers numeric day/month order
    // following the locale (7/3 under en_GB, 3/7 under en_US), month names from both the locale
    // and English under German but not German names under English, and a time part that is ignored
    // when valid and refused when impossible. It also covers two-digit years, where 85 reads as
    // 1985 and 05 as 2005.
    void dobForms_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QDate>("date"); // invalid: refused
        const QDate march7(1985, 3, 7);
        QTest::newRow("D-MMM-YYYY") << "en_GB"
                                    << "7-Mar-1985" << march7;
        QTest::newRow("lower case month") << "en_US"
                                          << "07-mar-1985" << march7;
        QTest::newRow("blanks") << "en_US"
                                << "7 Mar 1985" << march7;
        QTest::newRow("full month") << "en_US"
                                    << "7 March 1985" << march7;
        QTest::newRow("two-digit year") << "en_US"
                                        << "7-Mar-85" << march7;
        QTest::newRow("two-digit year 2000s") << "en_US"
                                              << "7-Mar-05" << QDate(2005, 3, 7);
        QTest::newRow("month first") << "en_US"
                                     << "March 7, 1985" << march7;
        QTest::newRow("ISO") << "de_DE"
                             << "1985-03-07" << march7;
        QTest::newRow("day first locale") << "en_GB"
                                          << "7/3/1985" << march7;
        QTest::newRow("month first locale") << "en_US"
                                            << "3/7/1985" << march7;
        QTest::newRow("dotted, German") << "de_DE"
                                        << "07.03.1985" << march7;
        QTest::newRow("not a date") << "en_US"
                                    << "someday" << QDate();
        QTest::newRow("no such day") << "en_US"
                                     << "31-Feb-1985" << QDate();
        QTest::newRow("no such month") << "en_US"
                                       << "7-Mrz-1985" << QDate();
        // Under en_GB the first number is the day, so 13 lands in the month position and the value
        // is refused.
        QTest::newRow("month 13") << "en_GB"
                                  << "7/13/1985" << QDate();
        QTest::newRow("with time") << "en_US"
                                   << "7-Mar-1985 10:00" << march7;
        QTest::newRow("German month, as exported") << "de_DE"
                                                   << "07-März-1985" << march7;
        QTest::newRow("German abbreviation with stop") << "de_DE"
                                                       << "29-Feb.-2000" << QDate(2000, 2, 29);
        QTest::newRow("German long form") << "de_DE"
                                          << "7. März 1985" << march7;
        QTest::newRow("English under German") << "de_DE"
                                              << "07-Mar-1985" << march7;
        QTest::newRow("French abbreviation") << "fr_FR"
                                             << "07-févr.-1985" << QDate(1985, 2, 7);
        QTest::newRow("German numeric with time") << "de_DE"
                                                  << "07.03.1985 14:30:05" << march7;
        QTest::newRow("US with AM/PM time") << "en_US"
                                            << "3/7/1985 2:30:05 PM" << march7;
        QTest::newRow("ISO with T time") << "en_US"
                                         << "1985-03-07T23:59:59" << march7;
        QTest::newRow("German month under English") << "en_US"
                                                    << "07-März-1985" << QDate();
        QTest::newRow("impossible time") << "en_US"
                                         << "7-Mar-1985 25:00" << QDate();
        QTest::newRow("13 PM") << "en_US"
                               << "7-Mar-1985 13:00 PM" << QDate();
        QTest::newRow("only a time") << "en_US"
                                     << "10:00" << QDate();
    }

    void dobForms()
    {
        QFETCH(QString, locale);
        QFETCH(QString, value);
        QFETCH(QDate, date);
        // ReadDate depends on the default locale, so it must be set before reading; cleanup puts
        // it back to C.
        QLocale::setDefault(QLocale(locale));
        // A refused value comes back as an empty optional; value_or maps it to an invalid QDate so
        // it compares with the data.
        QCOMPARE(ReadDate(value).value_or(QDate()), date);

        Recordset rs =
            csvRow({QStringLiteral("dob"), QStringLiteral("name_last")}, {value, QStringLiteral("Dee")});
        // The full import path must agree with ReadDate. For a refused date, result.column names
        // dob and no customer is written.
        const ImportRowResult result = ImportRow(rs);
        if (!date.isValid()) {
            QCOMPARE(result.column, QStringLiteral("dob"));
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM customers")), 0);
            return;
        }
        QVERIFY(result.stored());
        const QVariant stored = DbConnection().scalar(QStringLiteral("SELECT dob FROM customers"));
        // dob is stored as a day serial number, so it is read as a double and turned back into a
        // date for the comparison.
        QCOMPARE(DaySerial::toDate(stored.toDouble()), date);
    }

    void exportImportRoundTrip_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("German") << "de_DE";
        QTest::newRow("English") << "en_US";
        QTest::newRow("French") << "fr_FR";
    }

    // A birthday in each month, written by the export in the user's language, reads back as the
    // same day when the file (without the export's extra columns) is imported.
    void exportImportRoundTrip()
    {
        QFETCH(QString, locale);
        QLocale::setDefault(QLocale(locale));
        // Customer m is born on day m + 3 of month m (e.g. 1985-03-06), so day and month never
        // coincide and a swapped reading would show as a wrong date.
        for (int month = 1; month <= 12; ++month)
            DbConnection().executeNonQuery(
                QStringLiteral(
                    "INSERT INTO customers (customer_id, card_number, name_last, dob) VALUES (?, ?, ?, ?)"),
                {month, QStringLiteral("C%1").arg(month), QStringLiteral("L%1").arg(month),
                 DaySerial::fromDate(QDate(1985, month, month + 3))});
        const QString path = m_folder->file(QStringLiteral("export.csv"));
        // Exports all twelve customers in the current locale's date form. The return value is the
        // number of rows written.
        QCOMPARE(ExportReport(nullptr, path), 12);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        CsvTable table = ParseCsv(file.readAll());
        const int columns = int(TemplateColumns().size());
        // The export starts with the template columns in template order; only those are kept, and
        // the resize below drops every cell after them.
        QCOMPARE(table.fieldNames.mid(0, columns), TemplateColumns());
        for (auto &row : table.rows)
            row.resize(columns);
        Recordset rs = Recordset::fromRows(TemplateColumns(), table.rows);
        // The table is emptied so the import recreates IDs 1 to 12 from the file and each month
        // can be looked up by its ID.
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM customers"));
        for (; !rs.eof(); rs.moveNext()) {
            const ImportRowResult result = ImportRow(rs);
            // On failure the message shows the refused column and the dob text that caused it.
            QVERIFY2(result.stored(),
                     qPrintable(result.column + u' ' + rs.value(QStringLiteral("dob")).toString()));
        }
        for (int month = 1; month <= 12; ++month)
            QCOMPARE(
                DaySerial::toDate(
                    DbConnection()
                        .scalar(QStringLiteral("SELECT dob FROM customers WHERE customer_id = ?"), {month})
                        .toDouble()),
                QDate(1985, month, month + 3));
    }

    // A row of fourteen empty cells is still a customer. It gets a positive new ID, its text and
    // date columns stay null, and opt_out becomes 0.
    void emptyCells()
    {
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM customers"));
        // QStringList(14) holds fourteen empty strings, which csvRow turns into nulls.
        Recordset rs = csvRow(TemplateColumns(), QStringList(14));
        QVERIFY(ImportRow(rs).stored());
        Recordset row = DbConnection().execute(QStringLiteral("SELECT * FROM customers"));
        QVERIFY(!row.eof());
        QVERIFY(row.value(QStringLiteral("customer_id")).toInt() > 0);
        for (const char *column : {"card_number", "notes", "name_last", "dob", "post_code"})
            QVERIFY2(row.isNull(QLatin1String(column)), column);
        QCOMPARE(row.value(QStringLiteral("opt_out")).toInt(), 0);
    }

    // Each pair sits on a limit. notes allow 1024, card_number 63, post_code 8 and email 128
    // characters, and one more is refused; name_first is refused at 129.
    void lengths_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("stored");
        QTest::newRow("notes 1024") << "notes" << 1024 << true;
        QTest::newRow("notes 1025") << "notes" << 1025 << false;
        QTest::newRow("card 63") << "card_number" << 63 << true;
        QTest::newRow("card 64") << "card_number" << 64 << false;
        QTest::newRow("post code 8") << "post_code" << 8 << true;
        QTest::newRow("post code 9") << "post_code" << 9 << false;
        QTest::newRow("email 128") << "email" << 128 << true;
        QTest::newRow("email 129") << "email" << 129 << false;
        QTest::newRow("name 129") << "name_first" << 129 << false;
    }

    void lengths()
    {
        QFETCH(QString, column);
        QFETCH(int, length);
        QFETCH(bool, stored);
        // Blanks and characters outside the basic plane count one each.
        QString value = QStringLiteral(" \U0001F600");
        // The leading blank and the one emoji count as two characters, so the value is exactly
        // `length` long. For 1024 that is 1 + 1 + 1022 characters, though the QString holds 1025
        // UTF-16 units. A count by code units or a trimmed value would move the limit.
        value += QString(length - 2, u'x');
        Recordset rs = csvRow({QStringLiteral("name_last"), column}, {QStringLiteral("Len"), value});
        const ImportRowResult result = ImportRow(rs);
        // A stored row has no column in its result; a refused one names the column that was too
        // long.
        QCOMPARE(result.column, stored ? QString() : column);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM customers")), stored ? 1 : 0);
        // A refused row leaves no pending row behind for the next store to pick up.
        QVERIFY(!DbRecordset().isDirty());
    }

    // A row naming an existing ID replaces that customer rather than adding one, after trimming "
    // 7 " to 7. The transaction recorded for customer 7 is still there afterwards, so the
    // replacement keeps the customer's history.
    void duplicateIdReplacesCustomer()
    {
        addCustomer(7, QStringLiteral("A7"), QStringLiteral("Old"));
        // Gives customer 7 a transaction, to check below that replacing the customer does not
        // remove it.
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO transactions (customer_id, amount, date, "
                                                      "points, redeemed) VALUES (7, 10, 45000, 10, 0)"));
        Recordset rs = csvRow(
            {QStringLiteral("customer_id"), QStringLiteral("card_number"), QStringLiteral("name_last")},
            {QStringLiteral(" 7 "), QStringLiteral("B7"), QStringLiteral("New")});
        QVERIFY(ImportRow(rs).stored());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM customers")), 1);
        QCOMPARE(DbConnection().scalar(
                     QStringLiteral("SELECT name_last || card_number FROM customers WHERE customer_id = 7")),
                 QVariant(QStringLiteral("NewB7")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM transactions WHERE customer_id = 7")), 1);
    }

    // A row without an ID whose card belongs to someone else is stored as a new customer. It takes
    // the card, and the former holder is left with a null card.
    void takenCardMovesToNewCustomer()
    {
        // A quote in the card number goes in as a value, never as SQL text.
        const QString card = QStringLiteral("O'Neil 1");
        addCustomer(3, card, QStringLiteral("Holder"));
        addCustomer(9, QStringLiteral("X"), QStringLiteral("Other"));
        Recordset rs = csvRow({QStringLiteral("card_number"), QStringLiteral("name_last")},
                              {card, QStringLiteral("Ann")});
        QVERIFY(ImportRow(rs).stored());
        // count reads the new customer's ID here. It is 10, one above the highest ID (9) present
        // before the import.
        QCOMPARE(count(QStringLiteral("SELECT customer_id FROM customers WHERE card_number = ?"), {card}),
                 10);
        QVERIFY(DbConnection()
                    .scalar(QStringLiteral("SELECT card_number FROM customers WHERE customer_id = 3"))
                    .isNull());
        // Customer 9's card is not the one imported, so it is left alone.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM customers WHERE card_number = 'X'")), 1);
    }

    // A file whose rows name IDs and leave them out, read as the window reads it: a row without
    // ID is given one that no later row names, so every row of the file is a customer afterwards;
    // only customers that were there before the import are replaced by ID, and a file naming an
    // ID twice is refused at the second row, the rows before it kept.
    void wholeFileKeepsEveryRow_data()
    {
        QTest::addColumn<QStringList>("before"); // "id|card|last name"
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("failedRow"); // 0: every row stored
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("after");
        const QByteArray header("customer_id,card_number,name_last\r\n");
        // Trace: the file names 7001 to 7003, so the rows without an ID get 7004 to 7006 in file
        // order, all above every ID the file names, later rows included. The cards H5 and H6 move
        // to Bob and Fay, and customers 5 and 6 remain with null cards.
        QTest::newRow("IDs named and left out, cards taken")
            << QStringList{"5|H5|Holder", "6|H6|Keeper"}
            << header + "7001,A1,Ann\r\n,H5,Bob\r\n7002,A2,Cy\r\n,B4,Di\r\n7003,A3,Ed\r\n,H6,Fay\r\n"
            << 0 << QString()
            << QStringList{"5|<null>|Holder", "6|<null>|Keeper", "7001|A1|Ann", "7002|A2|Cy",
                           "7003|A3|Ed",      "7004|H5|Bob",     "7005|B4|Di",  "7006|H6|Fay"};
        // 7002 existed before the import, so row 3 replaces it. Bob gets 7003 because the file
        // names 7002 further down.
        QTest::newRow("an existing customer replaced by ID")
            << QStringList{"7002|O2|Old"} << header + "7001,A1,Ann\r\n,B2,Bob\r\n7002,A2,New\r\n"
            << 0 << QString() << QStringList{"7001|A1|Ann", "7002|A2|New", "7003|B2|Bob"};
        // Row 3 repeats 7001 and is refused, so rows 1 and 2 remain. Bob's ID is 7003 because row
        // 4, though never stored, names 7002.
        QTest::newRow("the same ID twice")
            << QStringList() << header + "7001,A1,Ann\r\n,B2,Bob\r\n7001,A3,Again\r\n7002,A4,Late\r\n"
            << 3
            << QStringLiteral(
                   "2 rows were successfully imported.\r\nRow 3 has an invalid 'customer_id' value - "
                   "this ID is already used by an earlier row of this file.\r\nPlease remove the "
                   "first 2 rows from the import file before trying again to avoid creating "
                   "duplicates.")
            << QStringList{"7001|A1|Ann", "7003|B2|Bob"};
        // 7001 existed before, and the first row replacing it does not make the second one
        // allowed. A repeat within the file is refused even for an ID that was already in the
        // database.
        QTest::newRow("the same ID twice, the first replacing a customer")
            << QStringList{"7001|O1|Old"} << header + " 7001 ,A1,New\r\n7001,A2,Newer\r\n"
            << 2
            << QStringLiteral(
                   "1 row was successfully imported.\r\nRow 2 has an invalid 'customer_id' value - "
                   "this ID is already used by an earlier row of this file.\r\nPlease remove the "
                   "first row from the import file before trying again to avoid creating "
                   "duplicates.")
            << QStringList{"7001|A1|New"};
        // With 2147483647 named anywhere in the file, no higher ID is left for a row without one.
        // The very first row fails and nothing is kept.
        QTest::newRow("the highest ID named leaves none to give")
            << QStringList() << header + ",B1,Bob\r\n2147483647,A1,Max\r\n"
            << 1
            << QStringLiteral("No rows were successfully imported.\r\nRow 1 has no 'customer_id' value and "
                              "cannot be given one - a new ID would be more than 2147483647.")
            << QStringList();
    }

    void wholeFileKeepsEveryRow()
    {
        QFETCH(QStringList, before);
        QFETCH(QByteArray, content);
        QFETCH(int, failedRow);
        QFETCH(QString, report);
        QFETCH(QStringList, after);
        for (const QString &line : std::as_const(before)) {
            const QStringList cells = line.split(u'|');
            // Each "id|card|last name" line becomes one customer that exists before the import.
            addCustomer(cells.at(0).toInt(), cells.at(1), cells.at(2));
        }
        m_folder->writeFile(QStringLiteral("mixed.csv"), content);
        // The file is read through OpenCsvFile, so header names and cell values arrive as they
        // would in the window.
        Recordset rs = OpenCsvFile(m_folder->file(QStringLiteral("mixed.csv")));
        QVERIFY(rs.isOpen());
        QStringList columns;
        for (int i = 0; i < rs.fieldCount(); ++i)
            columns << rs.fieldName(i);

        // Rows are offered one at a time until one is refused. finish is called only when every
        // row went in, and its result is folded into ok, so a failure in either step shows in
        // failedRow.
        CustomerImporter importer(DbConnection(), columns);
        bool ok = true;
        for (rs.moveFirst(); ok && !rs.eof(); rs.moveNext())
            ok = importer.importRow(rs);
        ok = ok && importer.finish();
        QCOMPARE(importer.failedRow(), failedRow);
        QCOMPARE(ok, failedRow == 0);
        if (!ok)
            QCOMPARE(ImportFailureReport(importer.failedRow(), importer.failure()), report);
        // The rows before a refused one are kept, so the committed count is failedRow - 1; with no
        // failure it is every row of the file.
        QCOMPARE(importer.committedRows(), failedRow ? failedRow - 1 : rs.recordCount());
        QCOMPARE(customers(), after);
    }

    // A row the database refuses again after the fix, or for another reason, is reported and leaves
    // the database as it was: the customer of its ID is not deleted.
    void refusedStoreLeavesNothing_data()
    {
        // The first trigger refuses only the row with last name New, so the insert fails again
        // after the duplicate ID and taken card are dealt with. The second fails every insert with
        // a different error, writing to a table that does not exist.
        QTest::addColumn<QString>("trigger");
        QTest::newRow("refused again after the fix")
            << "CREATE TRIGGER refuse BEFORE INSERT ON customers WHEN NEW.name_last = 'New' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END";
        QTest::newRow("another error")
            << "CREATE TRIGGER refuse BEFORE INSERT ON customers BEGIN INSERT INTO nowhere VALUES (1); END";
    }

    void refusedStoreLeavesNothing()
    {
        QFETCH(QString, trigger);
        addCustomer(7, QStringLiteral("A7"), QStringLiteral("Old"));
        addCustomer(8, QStringLiteral("B7"), QStringLiteral("Holder"));
        // The trigger is added after both customers exist, so only the import's own insert meets
        // it.
        DbConnection().executeScript(trigger);
        Recordset rs = csvRow(
            {QStringLiteral("customer_id"), QStringLiteral("card_number"), QStringLiteral("name_last")},
            {QStringLiteral("7"), QStringLiteral("B7"), QStringLiteral("New")});
        const ImportRowResult result = ImportRow(rs);
        // A database refusal is told apart from a value refusal: no column is named and refusal
        // carries the database's text.
        QVERIFY(!result.stored());
        QVERIFY(result.column.isEmpty());
        QVERIFY(!result.refusal.isEmpty());
        QVERIFY(!DbRecordset().isDirty());
        // Customer 7 still exists unchanged, and customer 8 keeps card B7. Deleting the old
        // customer and moving the card are undone along with the failed insert.
        QCOMPARE(
            DbConnection().scalar(QStringLiteral("SELECT name_last FROM customers WHERE customer_id = 7")),
            QVariant(QStringLiteral("Old")));
        QCOMPARE(
            DbConnection().scalar(QStringLiteral("SELECT card_number FROM customers WHERE customer_id = 8")),
            QVariant(QStringLiteral("B7")));
        // A store failure is reported as "could not be stored"; only that prefix is fixed, since
        // the rest depends on the database's text.
        QVERIFY(ImportFailureReport(1, result).startsWith(
            QStringLiteral("No rows were successfully imported.\r\nRow 1 could not be stored - ")));
    }

    // A file goes in by batches, each row a savepoint of its own: a refused row leaves every row
    // before it stored, and a batch that fails to commit leaves nothing of itself behind. The rows
    // counted as imported are the committed ones, batch by batch.
    void batches_data()
    {
        // badRow gets the date "someday", which the dob rule refuses. From row lockAfter + 1 on, a
        // second connection holds a read transaction open, which here makes the importer's commit
        // of that batch fail.
        QTest::addColumn<int>("badRow");    // 0: none
        QTest::addColumn<int>("lockAfter"); // another reader from after this row on; 0: none
        QTest::addColumn<int>("failedRow");
        QTest::addColumn<int>("kept");
        const int batch = CustomerImporter::BatchRows;
        QTest::newRow("all stored") << 0 << 0 << 0 << batch + 500;
        // The refused row is in the second batch, yet the 299 rows before it in that batch are
        // kept along with the first batch.
        QTest::newRow("refused in the second batch") << batch + 300 << 0 << batch + 300 << batch + 299;
        // The first batch is committed before the lock starts. The second batch's commit fails, so
        // all of that batch is lost and the failure is reported at its first row, batch + 1.
        QTest::newRow("second batch meets a lock") << 0 << batch + 100 << batch + 1 << batch;
        // The refused row would leave its earlier rows, but committing them meets the lock. The
        // whole second batch is lost, and the failure is reported at batch + 1 rather than at the
        // bad row.
        QTest::newRow("refused row, then the commit meets a lock")
            << batch + 300 << batch + 100 << batch + 1 << batch;
    }

    void batches()
    {
        QFETCH(int, badRow);
        QFETCH(int, lockAfter);
        QFETCH(int, failedRow);
        QFETCH(int, kept);
        QVector<QVector<QVariant>> rows;
        // Row i has ID i, so the rows that survive are exactly IDs 1 to kept, and the final MAX
        // check can confirm that no row after a gap got in.
        for (int i = 1; i <= CustomerImporter::BatchRows + 500; ++i)
            rows.append({QString::number(i), QStringLiteral("C%1").arg(i),
                         i == badRow ? QStringLiteral("someday") : QStringLiteral("7-Mar-1985")});
        const QStringList columns{QStringLiteral("customer_id"), QStringLiteral("card_number"),
                                  QStringLiteral("dob")};
        Recordset rs = Recordset::fromRows(columns, rows);

        // A second connection to the same file and password stands in for another program reading
        // the database.
        Connection other;
        other.open(m_folder->databasePath(), DatabasePassword());
        // With a 20 ms busy timeout the importer's connection gives up quickly on a locked
        // database instead of waiting, so the lock cases fail fast.
        sqlite3_busy_timeout(DbConnection().handle(), 20);
        bool ok = true;
        {
            CustomerImporter importer(DbConnection(), columns);
            // Batches end by count alone here, however slow the machine.
            importer.setBatchLimits(CustomerImporter::BatchRows, std::numeric_limits<qint64>::max());
            for (int k = 1; ok && !rs.eof(); ++k, rs.moveNext()) {
                // The reader's transaction begins just before row lockAfter + 1 is offered.
                if (lockAfter && k == lockAfter + 1)
                    other.executeScript(QStringLiteral("BEGIN; SELECT COUNT(*) FROM customers;"));
                ok = importer.importRow(rs);
                // What counts as imported is what is committed: what another program finds.
                if (ok && (!lockAfter || k <= lockAfter) &&
                    (k % 500 == 0 || k == CustomerImporter::BatchRows))
                    QCOMPARE(importer.committedRows(),
                             other.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt());
            }
            ok = ok && importer.finish();
            QCOMPARE(ok, failedRow == 0);
            if (!ok)
                QCOMPARE(importer.failedRow(), failedRow);
            QCOMPARE(importer.committedRows(), kept);
        }
        // Ends the reader's transaction so the counts below come from a fresh read.
        if (lockAfter)
            other.executeScript(QStringLiteral("COMMIT"));
        QCOMPARE(other.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), kept);
        // Since kept rows are IDs 1 to kept, the highest ID equals the count only if the survivors
        // are an unbroken prefix.
        QCOMPARE(other.scalar(QStringLiteral("SELECT MAX(customer_id) FROM customers")).toInt(), kept);
    }

    // The report wording follows the row number. Row 1 says no rows were imported and gives no
    // removal advice. Row 2 uses "1 row was" and "the first row". Later rows use "N rows were" and
    // "the first N rows". After the count comes the rule the column's value broke.
    void failureReport_data()
    {
        QTest::addColumn<int>("k");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("text");
        QTest::newRow("row 1, dob") << 1 << "dob"
                                    << "No rows were successfully imported.\r\nRow 1 has an invalid 'dob' "
                                       "value - this value should be a "
                                       "date in the format 'D-MMM-YYYY' or nothing at all.";
        QTest::newRow("row 2, customer_id") << 2 << "customer_id"
                                            << "1 row was successfully imported.\r\nRow 2 has an invalid "
                                               "'customer_id' value - this value should be "
                                               "a whole number less than 2147483648.\r\nPlease remove the "
                                               "first row from the import file before "
                                               "trying again to avoid creating duplicates.";
        QTest::newRow("row 3, notes") << 3 << "notes"
                                      << "2 rows were successfully imported.\r\nRow 3 has an invalid 'notes' "
                                         "value - this value should be no "
                                         "more than 1024 characters long.\r\nPlease remove the first 2 rows "
                                         "from the import file before "
                                         "trying again to avoid creating duplicates.";
        QTest::newRow("row 5, email")
            << 5 << "email"
            << "4 rows were successfully imported.\r\nRow 5 has an invalid 'email' value - this value should "
               "be no "
               "more than 128 characters long.\r\nPlease remove the first 4 rows from the import file before "
               "trying again to avoid creating duplicates.";
    }

    void failureReport()
    {
        QFETCH(int, k);
        QFETCH(QString, column);
        QFETCH(QString, text);
        // The result is built from the column alone with an empty refusal, so the text comes from
        // the column rule and the row number only.
        QCOMPARE(ImportFailureReport(k, {column, {}}), text);
    }
};

// QTEST_GUILESS_MAIN runs the slots with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCustomerImport)
#include "testcustomerimport.moc"
