// Saved customer reports: field checks, sentences, and the macros rows they are kept in.
#include "mock/layoutproperty.h"
#include "mock/modeleditor.h"
#include "mock/testfolder.h"

#include "backoffice/core/reports.h"
#include "common/splitescaped.h"
#include "desk/core/database.h"
#include "desk/engine/dayserial.h"
#include "desk/engine/connection.h"
#include "desk/engine/dberror.h"

#include <QtTest>

#include <array>
#include <stdexcept>

namespace {

// Builds the day serial that a date field carries, as text. The sentence rows use it so their
// rendering can be checked against known calendar days, such as 15-Mar-2023.
QString serial(int y, int m, int d)
{
    return QString::number(qint64(DaySerial::fromDate(QDate(y, m, d))));
}

QStringList storedDetails()
{
    QStringList rows;
    // Reports live in macros rows of type 2, each holding its kind before the field data, such as
    // "0^1^50^1^1". Rows of other types, such as the type-1 reward rule some tests insert, never
    // appear here. The ascending macro_id order lets tests compare against insertion order.
    Recordset rs =
        DbConnection().execute(QStringLiteral("SELECT details FROM macros WHERE type = 2 ORDER BY macro_id"));
    for (; !rs.eof(); rs.moveNext())
        rows << rs.value(0).toString();
    return rows;
}

// The field values of field data: the values after each "^".
QStringList valuesOf(const QString &data)
{
    // The first character is dropped unchecked, so the data must start with the separator. For
    // example, "^1^50^1^1" gives {"1", "50", "1", "1"}. Splitting goes through SplitEscaped, not
    // QString::split.
    return SplitEscaped(data.mid(1), QStringLiteral("^"));
}

void insertRow(int type, const QString &details)
{
    // Writes a raw row without going through AddReport, so tests can plant rows AddReport would
    // never produce: reward rules, unknown kinds and malformed details.
    DbConnection().executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (?, ?)"),
                                   {type, details});
}

} // namespace

// The editors are set up once for the whole run, while every test slot gets a fresh database and
// an empty macros table through init and cleanup.
class TestReports : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // The reports window's editors, with the patterns its stored layout gives them.
    std::array<ModelEditor, ReportTypeCount> m_editor;

    ReportEditorOf editorOf()
    {
        // Gives LoadReports a lookup from report kind to editor. std::array::at throws
        // std::out_of_range for a kind outside 0 to ReportTypeCount - 1. The lambda captures this,
        // so it is only usable while the test object exists.
        return [this](int type) -> SentenceEditor & { return m_editor.at(type); };
    }

    QString rendered(int type, const QString &data)
    {
        // When ReportSentence returns no value, the text "(refused)" stands in, so a refusal shows
        // up as a readable mismatch in QCOMPARE.
        return ReportSentence(m_editor.at(type), data).value_or(QStringLiteral("(refused)"));
    }

private slots:
    void initTestCase()
    {
        for (int type = 0; type < ReportTypeCount; ++type) {
            // Each kind's pattern comes from the stored layout of "frmreports", read from the
            // control named hwRule followed by the kind number.
            const QString pattern =
                LayoutProperty(QStringLiteral("frmreports"), QStringLiteral("hwRule%1").arg(type), "Pattern");
            // An empty pattern fails initTestCase, which stops the whole run, since no test can
            // render or check without its editor's pattern.
            QVERIFY(!pattern.isEmpty());
            m_editor[type].model.setPattern(pattern);
        }
    }

    void init()
    {
        // A new folder and database per test, so rows and IDs from one test never reach the next.
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
        // Emptied so that storedDetails and LoadReports see only what the test itself writes.
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM macros"));
    }

    void cleanup()
    {
        // The connection is closed before the folder is released.
        DbConnection().close();
        m_folder.reset();
    }

    // Columns are the report kind, the field data as the editor gives it, and the expected check
    // result as an int. Several rows carry two faults, so their result shows which check runs
    // first.
    void checks_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("code");

        // Dollar amount: at least / less than, amount, ever / since / between, dates, opt-in.
        QTest::newRow("ever") << 0 << "^1^50^1^1" << 0;
        QTest::newRow("ever, regardless of opt-in") << 0 << "^2^50^1^2" << 0;
        QTest::newRow("at least 0 dollars") << 0 << "^1^0^1^1" << 0;
        // A missing opt-in choice is reported even when every other field is valid.
        QTest::newRow("ever without opt-in choice") << 0 << "^1^50^1^" << 1;
        QTest::newRow("the editor's default") << 0 << "^1^^^1" << 1;
        QTest::newRow("no period") << 0 << "^1^50^^1" << 1;
        // Zero is refused only after "less than" (first value 2): "at least 0" above passes.
        QTest::newRow("less than 0") << 0 << "^2^0^1^1" << 3;
        QTest::newRow("less than 0.00") << 0 << "^2^0.00^1^1" << 3;
        // An empty amount gives the same result as other missing fields, not the zero-amount
        // result, so emptiness is checked first.
        QTest::newRow("less than an empty amount") << 0 << "^2^^1^1" << 1;
        QTest::newRow("negative amount") << 0 << "^1^-5^1^1" << 7;
        QTest::newRow("amount with an exponent") << 0 << "^1^1e2^1^1" << 7;
        QTest::newRow("amount with a decimal comma") << 0 << "^1^5,00^1^1" << 7;
        // An amount that is not a plain number gets its own result, checked before its length, as
        // the nine-character "12345678x" row shows.
        QTest::newRow("less than letters alone") << 0 << "^2^abc^1^1" << 7;
        QTest::newRow("amount with letters, nine characters") << 0 << "^1^12345678x^1^1" << 7;
        QTest::newRow("amount with a decimal part") << 0 << "^1^12.50^1^1" << 0;
        QTest::newRow("amount with letters") << 0 << "^1^12abc^1^1" << 7;
        QTest::newRow("amount after a blank") << 0 << "^1^ 5^1^1" << 7;
        // Incompleteness outranks a malformed amount: the missing opt-in wins here.
        QTest::newRow("amount with an exponent, no opt-in choice") << 0 << "^1^1e2^1^" << 1;
        QTest::newRow("amount with letters, no period") << 0 << "^1^12abc^^1" << 1;
        QTest::newRow("eight digits") << 0 << "^1^12345678^1^1" << 0;
        QTest::newRow("nine digits") << 0 << "^1^123456789^1^1" << 5;
        // Nine zeros give the length result, not the zero-amount one, so length is checked before
        // zero.
        QTest::newRow("less than nine zeros") << 0 << "^2^000000000^1^1" << 5;
        QTest::newRow("nine digits, no period") << 0 << "^1^123456789^^1" << 1;
        QTest::newRow("since") << 0 << "^1^50^2^45000^1" << 0;
        QTest::newRow("since without date") << 0 << "^1^50^2^^1" << 1;
        QTest::newRow("since without opt-in choice") << 0 << "^1^50^2^45000^" << 1;
        QTest::newRow("between") << 0 << "^1^50^3^45000^45010^2" << 0;
        QTest::newRow("between one day") << 0 << "^1^50^3^45000^45000^1" << 0;
        // A missing last date counts as a bad range, while a missing first date counts as
        // incomplete.
        QTest::newRow("between without last date") << 0 << "^1^50^3^45000^^1" << 4;
        QTest::newRow("between without first date") << 0 << "^1^50^3^^45000^1" << 1;
        QTest::newRow("between reversed") << 0 << "^1^50^3^45010^45000^1" << 4;
        // The range result outranks the missing opt-in choice.
        QTest::newRow("between reversed, no opt-in choice") << 0 << "^1^50^3^45010^45000^" << 4;
        QTest::newRow("less than 0, between reversed") << 0 << "^2^0^3^45010^45000^1" << 4;

        // Most valuable: how many, percent / (number), amount / frequency, opt-in.
        QTest::newRow("50 percent") << 1 << "^50^1^1^1" << 0;
        QTest::newRow("100 percent") << 1 << "^100^1^1^1" << 0;
        QTest::newRow("100.0000 percent") << 1 << "^100.0000^1^1^1" << 0;
        // The percent limit is 100 with any number of zero decimals. Anything above 100, even
        // 100.0001, is refused.
        QTest::newRow("100.0001 percent") << 1 << "^100.0001^1^1^1" << 2;
        QTest::newRow("1.001e2 percent") << 1 << "^1.001e2^1^1^1" << 7;
        QTest::newRow("12.5 percent") << 1 << "^12.5^1^1^1" << 0;
        // Decimals pass for a percentage (12.5) but not for a count of customers (unit 2).
        QTest::newRow("2.5 customers") << 1 << "^2.5^2^1^1" << 7;
        QTest::newRow("150 percent") << 1 << "^150^1^1^1" << 2;
        QTest::newRow("150 customers") << 1 << "^150^2^2^1" << 0;
        // A count of zero customers gets the same result as a percentage above 100.
        QTest::newRow("0 customers") << 1 << "^0^2^1^1" << 2;
        QTest::newRow("an exponent") << 1 << "^1e-400^2^1^1" << 7;
        QTest::newRow("5e1 customers") << 1 << "^5e1^2^1^1" << 7;
        QTest::newRow("5e1 customers, no ranking") << 1 << "^5e1^2^^1" << 1;
        QTest::newRow("nine characters with a letter") << 1 << "^12345678x^2^1^1" << 7;
        QTest::newRow("12 and letters") << 1 << "^12abc^2^1^1" << 7;
        QTest::newRow("empty count") << 1 << "^^2^1^1" << 1;
        QTest::newRow("no unit") << 1 << "^50^^1^1" << 1;
        QTest::newRow("no ranking") << 1 << "^50^1^^1" << 1;
        QTest::newRow("no opt-in choice") << 1 << "^50^1^1^" << 1;
        QTest::newRow("150 percent, no ranking") << 1 << "^150^1^^1" << 1;
        QTest::newRow("nine digits") << 1 << "^123456789^2^1^1" << 5;
        // A nine-digit percentage gets the over-100 result, not the length result, so the range
        // check comes first for percentages.
        QTest::newRow("nine digits, percent") << 1 << "^123456789^1^1^1" << 2;
        QTest::newRow("the editor's default") << 1 << "^^^^1" << 1;

        // Anniversary: two dates.
        QTest::newRow("anniversary") << 2 << "^45000^45010" << 0;
        QTest::newRow("anniversary one day") << 2 << "^45000^45000" << 0;
        QTest::newRow("anniversary reversed") << 2 << "^45010^45000" << 4;
        QTest::newRow("anniversary without first date") << 2 << "^^45000" << 1;
        // As with dollar amounts, a missing last date is a range fault, not an incomplete field.
        QTest::newRow("anniversary without last date") << 2 << "^45000^" << 4;
        QTest::newRow("anniversary default") << 2 << "^^" << 1;

        // An editor with fields whose data came back empty saves nothing.
        QTest::newRow("dollar amount without fields") << 0 << "^" << 1;
        QTest::newRow("most valuable without fields") << 1 << "^" << 1;
        QTest::newRow("anniversary without fields") << 2 << "^" << 1;

        // The active-card kind has no fields, so the bare separator passes.
        QTest::newRow("active card") << 3 << "^" << 0;
    }

    void checks()
    {
        QFETCH(int, type);
        QFETCH(QString, data);
        QFETCH(int, code);
        // Only the check member of CheckReport's result is compared, converted to int to match the
        // data column.
        QCOMPARE(int(CheckReport(type, valuesOf(data)).check), code);
    }

    // Values the field data cannot carry as they are: stored, they would split the fields and
    // save a different report from the one on screen.
    void valuesThatWouldSplitTheFields_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("values");
        // The values are given already split, because data containing "^" or "\" could not be
        // split back into these fields.
        QTest::newRow("caret in the amount") << 0 << QStringList{"1", "5^2", "1", "1"};
        QTest::newRow("backslash ending the amount") << 0 << QStringList{"1", "50\\", "1", "1"};
        QTest::newRow("caret in the count") << 1 << QStringList{"5^1", "2", "1", "1"};
        QTest::newRow("backslash in a date") << 2 << QStringList{"45000", "450\\10"};
    }

    void valuesThatWouldSplitTheFields()
    {
        QFETCH(int, type);
        QFETCH(QStringList, values);
        QCOMPARE(CheckReport(type, values).check, ReportCheck::Separator);
        // The one message covers both characters, whichever of them was found.
        QCOMPARE(ReportCheckMessage(ReportCheck::Separator),
                 QStringLiteral("The characters ^ and \\ cannot be used in a report's fields."));
    }

    void messages()
    {
        // A passed check maps to an empty message, so callers can show the message
        // unconditionally.
        QCOMPARE(ReportCheckMessage(ReportCheck::Passed), QString());
        QCOMPARE(ReportCheckMessage(ReportCheck::Incomplete),
                 QStringLiteral("Please complete all fields before saving."));
        QCOMPARE(ReportCheckMessage(ReportCheck::AfterThe), QStringLiteral("Invalid entry after 'The'."));
        QCOMPARE(ReportCheckMessage(ReportCheck::AfterSpent),
                 QStringLiteral("Invalid entry after 'spent ... $'."));
        QCOMPARE(ReportCheckMessage(ReportCheck::DateRange), QStringLiteral("Invalid date range."));
        QCOMPARE(ReportCheckMessage(ReportCheck::TooManyDigits),
                 QStringLiteral("Numbers cannot be longer than 8 digits."));
    }

    void notPlainNumberNamesIt_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("message");
        // The decimal wording is used for dollar amounts and percentages, the whole-number wording
        // for a count of customers.
        const QString decimal = QStringLiteral(
            "The value \"%1\" is not a plain number: type it with digits only, and a full stop before any "
            "decimals.");
        const QString whole =
            QStringLiteral("The value \"%1\" is not a plain number: type it with digits only.");
        QTest::newRow("dollar amount") << 0 << "^1^1e2^1^1" << decimal.arg("1e2");
        QTest::newRow("dollar amount, less than") << 0 << "^2^5,00^1^1" << decimal.arg("5,00");
        QTest::newRow("percentage") << 1 << "^5e1^1^1^1" << decimal.arg("5e1");
        QTest::newRow("number of customers") << 1 << "^12abc^2^1^1" << whole.arg("12abc");
        // "2.5" is refused only because unit 2 asks for whole customers, while "12.5" passes as a
        // percentage in checks_data.
        QTest::newRow("number of customers with decimals") << 1 << "^2.5^2^1^1" << whole.arg("2.5");
    }

    // The sentence paints only a number field's leading number: the refusal names what was typed.
    void notPlainNumberNamesIt()
    {
        QFETCH(int, type);
        QFETCH(QString, data);
        QFETCH(QString, message);
        // The whole CheckReport result is passed here, not just its check member, because the
        // message quotes the value that was typed.
        QCOMPARE(ReportCheckMessage(CheckReport(type, valuesOf(data))), message);
    }

    void sentences_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("sentence");
        // Every sentence ends with a space, and dates render as day, short month and four-digit
        // year.
        QTest::newRow("ever")
            << 0 << "^1^50^1^1"
            << "Customers who have spent at least $50 ever and have chosen to opt-in to marketing "
               "communications. ";
        QTest::newRow("since")
            << 0 << "^2^100^2^" + serial(2023, 3, 15) + "^2"
            << "Customers who have spent less than $100 since 15-Mar-2023 regardless of choosing "
               "to opt-in to marketing communications. ";
        QTest::newRow("between")
            << 0 << "^1^5^3^" + serial(2024, 1, 1) + "^" + serial(2024, 12, 31) + "^1"
            << "Customers who have spent at least $5 between 1-Jan-2024 and 31-Dec-2024 and "
               "have chosen to opt-in to marketing communications. ";
        // The first value is the count, the second the unit (1 means percent), and the third picks
        // transaction frequency (2). Opt-in 2 gives the "regardless" wording.
        QTest::newRow("most valuable") << 1 << "^10^1^2^2"
                                       << "The 10 percent most valuable customers by transaction frequency "
                                          "regardless of choosing to opt-in to marketing communications. ";
        QTest::newRow("anniversary")
            << 2 << "^" + serial(2024, 6, 1) + "^" + serial(2024, 6, 30)
            << "Customers who are celebrating the anniversary of their first purchase with "
               "us between 1-Jun-2024 and 30-Jun-2024 and have chosen to opt-in to "
               "marketing communications. ";
        QTest::newRow("active card") << 3 << "^"
                                     << "Customers who have an active card ";
        // For the active-card kind the data is not looked at: "0" renders the same sentence as
        // "^".
        QTest::newRow("active card, as the editor renders it") << 3 << "0"
                                                               << "Customers who have an active card ";
    }

    void sentences()
    {
        QFETCH(int, type);
        QFETCH(QString, data);
        QFETCH(QString, sentence);
        QCOMPARE(rendered(type, data), sentence);
    }

    void defaults()
    {
        // The dollar-amount default prefills the first and last choices but leaves the amount and
        // period empty, so it fails the checks until completed.
        QCOMPARE(ReportDefaultData(0), QStringLiteral("^1^^^1"));
        QCOMPARE(ReportDefaultData(1), QStringLiteral("^^^^1"));
        QCOMPARE(ReportDefaultData(2), QStringLiteral("^^"));
        QCOMPARE(ReportDefaultData(3), QString());
        // Every default fails the checks: an emptied editor never saves by accident.
        for (int type = 0; type < 3; ++type)
            QVERIFY(CheckReport(type, valuesOf(ReportDefaultData(type))) != ReportCheck::Passed);
    }

    void storeAndLoad()
    {
        insertRow(1, QStringLiteral("1^0^Free coffee^1^50^1")); // a reward rule, not a report
        // AddReport returns the saved record, and its macro carries the new row ID, kind, data and
        // sentence.
        const Macro dollars = AddReport(m_editor[0], 0, QStringLiteral("^1^50^1^1")).macro;
        const Macro top = AddReport(m_editor[1], 1, QStringLiteral("^10^1^2^2")).macro;
        const SavedReport saved = AddReport(m_editor[3], 3, QStringLiteral("^"));
        const Macro active = saved.macro;

        // The stored form is the kind followed by the data. For example, kind 1 with "^10^1^2^2"
        // gives "1^10^1^2^2", and kind 3 with "^" gives "3^". The type-1 rule row stays out.
        QCOMPARE(storedDetails(), (QStringList{QStringLiteral("0^1^50^1^1"), QStringLiteral("1^10^1^2^2"),
                                               QStringLiteral("3^")}));
        QCOMPARE(active.TitleText, QStringLiteral("Customers who have an active card "));
        // Details keeps the data without the kind, while stored keeps both.
        QCOMPARE(active.Details, QStringLiteral("^"));
        QCOMPARE(active.Kind, qint16(3));
        QCOMPARE(saved.stored, QStringLiteral("3^"));
        // IDs rise in insertion order, which the newest-first check below relies on.
        QVERIFY(dollars.ID > 0 && top.ID > dollars.ID && active.ID > top.ID);

        const QList<SavedReport> loaded = LoadReports(editorOf());
        // Three loaded: the reward rule in its type-1 row is not a report.
        QCOMPARE(loaded.size(), 3);
        // LoadReports lists reports newest first, by descending ID.
        const QList<Macro> expected{active, top, dollars};
        for (int k = 0; k < 3; ++k) {
            QCOMPARE(loaded[k].macro.ID, expected[k].ID);
            QCOMPARE(loaded[k].macro.Kind, expected[k].Kind);
            QCOMPARE(loaded[k].macro.Details, expected[k].Details);
            QCOMPARE(loaded[k].macro.TitleText, expected[k].TitleText);
            // Each loaded title equals a fresh rendering of its data, so titles are rebuilt
            // through the editors, not taken on trust.
            QCOMPARE(loaded[k].macro.TitleText, rendered(expected[k].Kind, expected[k].Details));
            // storedDetails is in ascending order while loaded is descending, hence index 2 - k.
            QCOMPARE(loaded[k].stored, storedDetails().at(2 - k));
        }
    }

    void update()
    {
        SavedReport first = AddReport(m_editor[0], 0, QStringLiteral("^1^50^1^1"));
        const SavedReport second = AddReport(m_editor[0], 0, QStringLiteral("^1^70^1^1"));
        // UpdateReport changes the SavedReport passed in as well as the row: first is deliberately
        // not const.
        UpdateReport(m_editor[0], first, QStringLiteral("^2^20^1^2"));
        QCOMPARE(first.macro.Details, QStringLiteral("^2^20^1^2"));
        QCOMPARE(first.macro.Kind, qint16(0));
        QCOMPARE(first.macro.TitleText, rendered(0, QStringLiteral("^2^20^1^2")));
        QCOMPARE(first.stored, QStringLiteral("0^2^20^1^2"));
        // The updated row keeps its place and ID, and the other report is untouched.
        QCOMPARE(storedDetails(), (QStringList{QStringLiteral("0^2^20^1^2"), QStringLiteral("0^1^70^1^1")}));
        QCOMPARE(LoadReports(editorOf()).last().macro.TitleText, first.macro.TitleText);
        // first keeps the lower ID through the update, so it stays last in the newest-first list
        // and second stays first.
        QCOMPARE(LoadReports(editorOf()).first().macro.ID, second.macro.ID);
    }

    void updateOfAReportNoLongerThere()
    {
        SavedReport gone = AddReport(m_editor[2], 2, QStringLiteral("^45000^45010"));
        DeleteReport(gone);
        const Macro before = gone.macro;
        // Updating a deleted row throws DbError and leaves both the in-memory record and the empty
        // table unchanged.
        QVERIFY_THROWS_EXCEPTION(DbError, UpdateReport(m_editor[2], gone, QStringLiteral("^45001^45010")));
        QCOMPARE(gone.macro.Details, before.Details);
        QVERIFY(storedDetails().isEmpty());
    }

    // Data the editor of its type refuses is never stored: the list would have no sentence for it.
    void dataTheEditorRefusesIsNotStored()
    {
        // Choice 9 lies outside the first field's options, so AddReport throws before writing
        // anything.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 AddReport(m_editor[0], 0, QStringLiteral("^9^50^1^1")));
        QVERIFY(storedDetails().isEmpty());
        SavedReport kept = AddReport(m_editor[0], 0, QStringLiteral("^1^50^1^1"));
        const SavedReport before = kept;
        // A refused update throws and leaves the record's title, its stored form and the row as
        // they were.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 UpdateReport(m_editor[0], kept, QStringLiteral("^1^50^9^1")));
        QCOMPARE(kept.macro.TitleText, before.macro.TitleText);
        QCOMPARE(kept.stored, before.stored);
        QCOMPARE(storedDetails(), QStringList{QStringLiteral("0^1^50^1^1")});
    }

    void writesMatchTheRowAsRead_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("theirs"); // the row as the other program left it, "" when deleted
        for (const char *action : {"update", "delete"}) {
            // "0^1^60^1^2" is still a dollar-amount report, but with other data than the list
            // read.
            QTest::addRow("%s, changed elsewhere", action) << action << "0^1^60^1^2";
            // The list would leave such a row out: there is nothing to show it as.
            QTest::addRow("%s, changed into no report elsewhere", action) << action << "7^1^2";
            // An empty value means the other connection deletes the row instead of rewriting it.
            QTest::addRow("%s, removed elsewhere", action) << action << QString();
        }
    }

    // Another program on the file changes or deletes a report after the list has read it: the
    // write finds the row so, writes nothing and leaves the file free; read again, the report
    // is written over as it is stored.
    void writesMatchTheRowAsRead()
    {
        QFETCH(QString, action);
        QFETCH(QString, theirs);
        insertRow(2, QStringLiteral("0^1^50^1^1"));
        // The list's view of the row, taken before the other program changes it.
        SavedReport report = LoadReports(editorOf()).at(0);
        const qint32 id = report.macro.ID;
        const auto write = [&] {
            // The same write is tried twice: first against the stale record, then after reloading.
            if (action == QLatin1String("update"))
                UpdateReport(m_editor[0], report, QStringLiteral("^2^20^1^2"));
            else
                DeleteReport(report);
        };

        Connection other;
        // A second, independent connection on the same database file stands for the other program.
        other.open(m_folder->databasePath(), DatabasePassword());
        if (theirs.isEmpty())
            other.executeNonQuery(QStringLiteral("DELETE FROM macros WHERE macro_id = ?"), {id});
        else
            other.executeNonQuery(QStringLiteral("UPDATE macros SET details = ? WHERE macro_id = ?"),
                                  {theirs, id});

        const SavedReport before = report;
        bool conflict = false;
        try {
            // Every data row expects a ConflictError. removed() is true only when the row was
            // deleted, not rewritten.
            write();
        } catch (const ConflictError &e) {
            conflict = true;
            QCOMPARE(e.removed(), theirs.isEmpty());
        }
        QVERIFY(conflict);
        // A refused write leaves the caller's record exactly as read, so nothing half-applied
        // reaches the screen.
        QCOMPARE(report.stored, before.stored);
        QCOMPARE(report.macro.Details, before.macro.Details);
        QCOMPARE(report.macro.TitleText, before.macro.TitleText);
        // No unit is left open: the other program may write at once.
        QVERIFY(!DbConnection().inUnit());
        // With no busy timeout, BEGIN IMMEDIATE fails at once if the refused write left the
        // database locked, instead of waiting.
        other.setBusyTimeout(0);
        other.executeScript(QStringLiteral("BEGIN IMMEDIATE; ROLLBACK"));
        // The table holds only the other program's version, or nothing when it deleted the row.
        QCOMPARE(storedDetails(), theirs.isEmpty() ? QStringList() : QStringList{theirs});

        const std::optional<SavedReport> now = LoadReport(editorOf(), id);
        // LoadReport finds the row again only while it is still a dollar-amount report. "7^1^2"
        // and a deleted row give no value.
        QCOMPARE(now.has_value(), theirs.startsWith(u'0'));
        if (!now)
            return;
        QCOMPARE(now->stored, theirs);
        // Details is the stored form without its one-character kind: "0^1^60^1^2" gives
        // "^1^60^1^2".
        QCOMPARE(now->macro.Details, theirs.mid(1));
        QCOMPARE(now->macro.TitleText, rendered(0, theirs.mid(1)));
        report = *now;
        // Reloaded, the record matches the row, so the same write now succeeds.
        write();
        QCOMPARE(storedDetails(), action == QLatin1String("update")
                                      ? QStringList{QStringLiteral("0^2^20^1^2")}
                                      : QStringList());
    }

    void deleteTakesOnlyItsRow()
    {
        insertRow(1, QStringLiteral("1^0^Free coffee^1^50^1"));
        // The rule's ID is read right after its insert, before any report row is added.
        const qint32 ruleId = qint32(DbConnection().lastInsertRowId());
        const SavedReport a = AddReport(m_editor[3], 3, QStringLiteral("^"));
        const SavedReport b = AddReport(m_editor[3], 3, QStringLiteral("^"));
        DeleteReport(a);
        // A reward rule is not a report, whatever its details.
        SavedReport rule = b;
        rule.macro.ID = ruleId;
        rule.stored = QStringLiteral("1^0^Free coffee^1^50^1");
        // Even with a matching ID and details, the delete refuses a row that is not a report and
        // raises ConflictError.
        QVERIFY_THROWS_EXCEPTION(ConflictError, DeleteReport(rule));
        // Only a was deleted: b is still listed, and the rule row remains with type 1.
        QCOMPARE(LoadReports(editorOf()).size(), 1);
        QCOMPARE(LoadReports(editorOf()).first().macro.ID, b.macro.ID);
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT count(*) FROM macros WHERE type = 1")).toInt(),
                 1);
    }

    void rowsThatAreNoReportsAreLeftOut()
    {
        insertRow(2, QStringLiteral("7^1^2"));      // no such type
        insertRow(2, QStringLiteral("x^"));         // no type at all
        insertRow(2, QString());                    // nothing
        // The kind is valid, but the first choice is beyond its options, so its editor refuses the
        // data.
        insertRow(2, QStringLiteral("0^9^50^1^1")); // a choice beyond its options
        insertRow(2, QStringLiteral("3"));          // the report without fields, no caret
        insertRow(2, QStringLiteral("2^45000^45010"));
        // Rows that are not reports are skipped, not reported as errors: six rows give two
        // reports.
        const QList<SavedReport> loaded = LoadReports(editorOf());
        QCOMPARE(loaded.size(), 2);
        // The anniversary row was inserted after the bare "3", so newest-first puts it at index 0.
        QCOMPARE(loaded[0].macro.Kind, qint16(2));
        QCOMPARE(loaded[0].macro.Details, QStringLiteral("^45000^45010"));
        QCOMPARE(loaded[1].macro.Kind, qint16(3));
        QCOMPARE(loaded[1].macro.TitleText, QStringLiteral("Customers who have an active card "));
        // A bare "3" with no separator loads as an active-card report, and stored keeps the row
        // text unchanged.
        QCOMPARE(loaded[1].stored, QStringLiteral("3"));
    }
};

// The moc include that follows is needed because this Q_OBJECT class is declared in the .cpp file.
QTEST_MAIN(TestReports)
#include "testreports.moc"
