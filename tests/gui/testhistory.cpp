// The transaction history window: its fixed-pitch lines, and deleting the caret's line from a
// profile window whose balance follows.
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include "desk/core/database.h"
#include "desk/core/history.h"
#include "desk/engine/dayserial.h"
#include "desk/engine/money.h"
#include "desk/frmhistory.h"
#include "desk/frmprofile.h"
#include "ui_frmhistory.h"
#include "ui_frmprofile.h"

#include <QApplication>
#include <QLocale>
#include <QtTest>

#include "guitest.h"

using namespace GuiTest;

namespace {

// Drives the transaction history window as a user would. Rows are inserted straight into a fresh
// database and a profile window is opened for the customer. Its History button then opens the
// list, which keys and button clicks act on. The scripted dialog service gives the answer to the
// delete question, and the test then reads back the question text, the profile's points label, the
// row counts and the list text. init gives each test its own folder and database, and cleanup
// closes the windows before the connection. The profile must be open before the history, since the
// list is only reached through its button.
Money money(const char *text)
{
    // Parses a literal such as "12.5" or "-10" into Money; only well-formed amounts are passed
    // here.
    return *Money::parse(QString::fromLatin1(text));
}

int addCustomer(const QString &card)
{
    DbConnection().executeNonQuery(
        QStringLiteral("INSERT INTO customers (card_number, name_first) VALUES (?, 'Ann')"), {card});
    // The new row's id is the customer id that addTransaction and openProfile take.
    return int(DbConnection().lastInsertRowId());
}

int addTransaction(int customer, const QDateTime &when, const char *amount, const char *points,
                   const char *redeemed = "0")
{
    // Amount, points and redeemed go in as Money values and the date as a DaySerial of the date
    // and time; redeemed defaults to "0".
    DbConnection().executeNonQuery(QStringLiteral("INSERT INTO transactions (customer_id, amount, [date], "
                                                  "points, redeemed) VALUES (?, ?, ?, ?, ?)"),
                                   {customer, money(amount).toVariant(), DaySerial::fromDateTime(when),
                                    money(points).toVariant(), money(redeemed).toVariant()});
    return int(DbConnection().lastInsertRowId());
}

QDateTime at(int y, int m, int d, int h, int min)
{
    // Seconds are zero, so under the US English default at(2026, 1, 5, 9, 30) appears in the list
    // as " 5/Jan/2026 (09:30)".
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Records the message boxes and beeps the windows raise and returns the answer queued with
    // answer(); recreated in init, so each test starts with nothing recorded.
    std::unique_ptr<ScriptedDialogService> m_dialogs;

    // A profile window for the customer, as the card search opens it.
    frmProfile *openProfile(int customer)
    {
        // Loads the customer's row as a Recordset, the form Display takes.
        Recordset cust = Recordset::open(
            DbConnection(), QStringLiteral("SELECT * FROM customers WHERE customer_id = ?"), {customer});
        frmProfile *profile = frmProfile::instance();
        profile->Display(cust, false);
        profile->showOwnedBy(nullptr);
        return profile;
    }

    // The profile's History button, which opens the list owned by the profile.
    frmHistory *openHistory(frmProfile *profile)
    {
        click(profile->form()->btnHistory);
        // The list is looked up with existing() after the click, so a click that opens nothing
        // gives null, which each caller checks with QVERIFY.
        frmHistory *history = frmHistory::existing();
        // Focus goes to the text box so later key clicks, such as Escape, reach it as they would
        // from the keyboard.
        if (history)
            history->form()->txtHistory->setFocus();
        return history;
    }

    void caretToLine(frmHistory *history, int line)
    {
        QWidget *box = history->form()->txtHistory;
        QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
        for (int i = 1; i < line; ++i)
            QTest::keyClick(box, Qt::Key_Down);
    }

private slots:
    // Expected dates use English month abbreviations such as "Jan", so the default locale is fixed
    // before any test runs.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void init()
    {
        m_dialogs = std::make_unique<ScriptedDialogService>();
        // Every test gets a fresh folder and database, so no rows carry over between tests.
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
    }

    void cleanup()
    {
        // datesFollowTheLocale changes the default locale, so it is set back after each test
        // before the next one builds any text.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Windows are closed before the database connection, and the connection before the folder
        // is removed.
        closeAll();
        DbConnection().close();
        m_folder.reset();
        m_dialogs.reset();
    }

    void unZero_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // UnZero turns each zero in a leading run into a space and leaves the rest: "05/Jan/2026"
        // becomes " 5/Jan/2026", "000" becomes three spaces, "0a0" keeps its inner zero, and a
        // string with no leading zero, or an empty one, comes back as is.
        QTest::newRow("day 05") << "05/Jan/2026"
                                << " 5/Jan/2026";
        QTest::newRow("three zeros") << "000"
                                     << "   ";
        QTest::newRow("day 10") << "10/Jan/2026"
                                << "10/Jan/2026";
        QTest::newRow("inner zero kept") << "0a0"
                                         << " a0";
        QTest::newRow("empty") << ""
                               << "";
    }

    void unZero()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(UnZero(text), expected);
    }

    void lineIsBuiltColumnByColumn_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("line");
        // Columns are fixed-pitch: the 19-character date and time, then the amount right-aligned
        // to end 15 characters later, then the points, minus sign included, right-aligned to end
        // 23 characters after that, then "pts" and CR LF. "$12.50" takes 9 + 6 = 15 and "25.00"
        // takes 18 + 5 = 23; "-10.00" takes 17 + 6 and "$1234.56" takes 7 + 8.
        QTest::newRow("purchase") << at(2026, 1, 5, 9, 30) << "12.5"
                                  << "25"
                                  << " 5/Jan/2026 (09:30)" + QString(9, u' ') + "$12.50" + QString(18, u' ') +
                                         "25.00pts\r\n";
        QTest::newRow("redemption, minus sign counted")
            << at(2025, 10, 12, 14, 5) << "0"
            << "-10"
            << "12/Oct/2025 (14:05)" + QString(10, u' ') + "$0.00" + QString(17, u' ') + "-10.00pts\r\n";
        QTest::newRow("wide amounts, evening")
            << at(2025, 12, 31, 23, 59) << "1234.56"
            << "3703.68"
            << "31/Dec/2025 (23:59)" + QString(7, u' ') + "$1234.56" + QString(16, u' ') + "3703.68pts\r\n";
    }

    void lineIsBuiltColumnByColumn()
    {
        QFETCH(QDateTime, when);
        QFETCH(QString, amount);
        QFETCH(QString, points);
        QFETCH(QString, line);
        const int customer = addCustomer(QStringLiteral("100"));
        addTransaction(customer, when, amount.toLatin1(), points.toLatin1());
        // Checks the string built from the only loaded row before looking at the window.
        QCOMPARE(HistoryLine(LoadHistory(customer).first()), line);

        // The same row, reached through the profile's History button.
        frmHistory *history = openHistory(openProfile(customer));
        QVERIFY(history);
        // The box shows each CR LF as one line break.
        QCOMPARE(history->form()->txtHistory->toPlainText(), line.chopped(2) + u'\n');
    }

    void datesFollowTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("date");
        const QLocale german(QLocale::German, QLocale::Germany);
        const QLocale french(QLocale::French, QLocale::France);
        // The day keeps its zero-to-space padding in every locale, while the separator and month
        // name come from the locale, as in " 5.Jan.2026" for German and " 1/août/2025" for French.
        QTest::newRow("German, January") << german << at(2026, 1, 5, 9, 30) << " 5.Jan.2026";
        QTest::newRow("German, March") << german << at(2025, 3, 12, 9, 30) << "12.März.2025";
        QTest::newRow("French, February") << french << at(2026, 2, 10, 9, 30) << "10/févr./2026";
        QTest::newRow("French, August") << french << at(2025, 8, 1, 9, 30) << " 1/août/2025";
        QTest::newRow("Swedish, December")
            << QLocale(QLocale::Swedish, QLocale::Sweden) << at(2025, 12, 24, 9, 30) << "24-dec.-2025";
    }

    // The line and the delete question name the month and part the date as the desk's locale does.
    void datesFollowTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, when);
        QFETCH(QString, date);
        // Set before the windows open so the list and the question are built with it; cleanup sets
        // it back.
        QLocale::setDefault(locale);
        const int customer = addCustomer(QStringLiteral("150"));
        addTransaction(customer, when, "12.5", "25");
        frmHistory *history = openHistory(openProfile(customer));
        QVERIFY(history);
        // Only the date part changes; the time, column widths, amount and "pts" stay the same
        // under every locale tried.
        QCOMPARE(history->form()->txtHistory->toPlainText(),
                 date + " (09:30)" + QString(9, u' ') + "$12.50" + QString(18, u' ') + "25.00pts\n");

        // The question names the caret's line with single spaces and the points in brackets, then
        // CR LF and the question; answering No keeps the row.
        caretToLine(history, 1);
        m_dialogs->answer(MsgResult::No);
        click(history->form()->btnDelete);
        QCOMPARE(m_dialogs->texts(),
                 QStringList{date + QStringLiteral(" (09:30) $12.50 [25.00pts]\r\nAre you "
                                                   "sure you want to delete this transaction?")});
    }

    void deleteTheCaretsLine_data()
    {
        QTest::addColumn<int>("line");
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<int>("linesLeft");
        // Rows newest first: the redemption, the partly redeemed purchase, the first purchase.
        QTest::newRow("partly redeemed earning row")
            << 2 << MsgResult::Yes << "10/Feb/2026 (10:00) $30.00 [30.00pts]"
            << "25.00" << 2;
        QTest::newRow("redemption row: balance does not rise")
            << 1 << MsgResult::Yes << "11/Feb/2026 (11:15) $0.00 [-10.00pts]"
            << "45.00" << 2;
        QTest::newRow("oldest row") << 3 << MsgResult::Yes << " 5/Jan/2026 (09:30) $12.50 [25.00pts]"
                                    << "20.00" << 2;
        QTest::newRow("answered no") << 2 << MsgResult::No << "10/Feb/2026 (10:00) $30.00 [30.00pts]"
                                     << "45.00" << 3;
    }

    void deleteTheCaretsLine()
    {
        QFETCH(int, line);
        QFETCH(MsgResult, answer);
        QFETCH(QString, question);
        QFETCH(QString, balance);
        QFETCH(int, linesLeft);
        const int customer = addCustomer(QStringLiteral("200"));
        // Another customer's row checks that the delete touches only this customer's transactions.
        const int other = addCustomer(QStringLiteral("201"));
        addTransaction(customer, at(2026, 1, 5, 9, 30), "12.5", "25");
        addTransaction(customer, at(2026, 2, 10, 10, 0), "30", "30", "10");
        addTransaction(customer, at(2026, 2, 11, 11, 15), "0", "-10");
        addTransaction(other, at(2026, 3, 1, 8, 0), "5", "5");

        frmProfile *profile = openProfile(customer);
        // 25 + 30 - 10 = 45 points before anything is deleted.
        QCOMPARE(profile->form()->lblPoints->text(), QStringLiteral("45.00"));
        frmHistory *history = openHistory(profile);
        QVERIFY(history);
        // The profile stays disabled while the list it owns is open.
        QVERIFY(!profile->isEnabled());
        QStringList before = history->form()->txtHistory->toPlainText().split(u'\n');
        QCOMPARE(before.size(), 4); // three lines and the empty one after the last break

        caretToLine(history, line);
        // The answer is queued before the click, since the question is asked during it.
        m_dialogs->answer(answer);
        click(history->form()->btnDelete);

        // Exactly one message: the caret's line followed by the question.
        QCOMPARE(
            m_dialogs->texts(),
            QStringList{question + QStringLiteral("\r\nAre you sure you want to delete this transaction?")});
        // Asked with Yes and No buttons and no icon.
        QCOMPARE(m_dialogs->messages().first().buttons, MsgButtons::YesNo);
        QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::None);
        // After No the balance stays 45.00, whatever the row's balance column says.
        QCOMPARE(profile->form()->lblPoints->text(),
                 answer == MsgResult::Yes ? balance : QStringLiteral("45.00"));
        QCOMPARE(
            DbConnection()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM transactions WHERE customer_id = ?"), {customer})
                .toInt(),
            linesLeft);
        // The other customer keeps its one row in every case.
        QCOMPARE(
            DbConnection()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM transactions WHERE customer_id = ?"), {other})
                .toInt(),
            1);
        // The list is rebuilt from the rows left: the old text with the chosen line removed, or
        // unchanged after No.
        QStringList after = history->form()->txtHistory->toPlainText().split(u'\n');
        if (answer == MsgResult::Yes)
            before.removeAt(line - 1);
        QCOMPARE(after, before);

        // The list still maps lines to rows after the rebuild: the first line goes next.
        if (answer == MsgResult::Yes) {
            m_dialogs->clear();
            caretToLine(history, 1);
            m_dialogs->answer(MsgResult::Yes);
            click(history->form()->btnDelete);
            QCOMPARE(m_dialogs->texts().size(), 1);
            // The first 19 characters are the date and time column, enough to tell which row the
            // question names.
            QVERIFY(m_dialogs->texts().first().startsWith(after.first().left(19)));
            QCOMPARE(history->form()->txtHistory->toPlainText().split(u'\n'), after.mid(1));
        }

        // Escape closes the list and gives the profile back.
        QTest::keyClick(history->form()->txtHistory, Qt::Key_Escape);
        // Lets the close take effect before existing() is checked.
        settle();
        QVERIFY(!frmHistory::existing());
        QVERIFY(profile->isEnabled());
    }

    void deleteTheSelectionsFirstLine_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("line");
        // Rows newest first: the redemption, the later purchase, the first purchase.
        QTest::newRow("down from the first line") << 1 << int(Qt::Key_Down) << 2 << 1;
        QTest::newRow("down from the second to the end") << 2 << int(Qt::Key_Down) << 2 << 2;
        QTest::newRow("up from the last line") << 3 << int(Qt::Key_Up) << 2 << 1;
    }

    void deleteTheSelectionsFirstLine()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, steps);
        QFETCH(int, line);
        const int customer = addCustomer(QStringLiteral("250"));
        addTransaction(customer, at(2026, 1, 5, 9, 30), "12.5", "25");
        addTransaction(customer, at(2026, 2, 10, 10, 0), "30", "30", "10");
        addTransaction(customer, at(2026, 2, 11, 11, 15), "0", "-10");
        frmHistory *history = openHistory(openProfile(customer));
        QVERIFY(history);
        // The window is made active and waited for so the box holds application focus and keys
        // sent to QApplication::focusWidget arrive as from a keyboard.
        history->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(history));
        QWidget *box = history->form()->txtHistory;
        QCOMPARE(QApplication::focusWidget(), box);
        QStringList lines = history->form()->txtHistory->toPlainText().split(u'\n');

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home, Qt::ControlModifier);
        for (int i = 1; i < from; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        for (int i = 0; i < steps; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ShiftModifier);
        // Confirms the Shift moves made a selection, so the case tested really is a selection.
        QVERIFY(history->form()->txtHistory->textCursor().hasSelection());
        m_dialogs->answer(MsgResult::Yes);
        click(history->form()->btnDelete);

        // No beep: a selection counts as a line to delete.
        QCOMPARE(m_dialogs->beeps(), 0);
        QCOMPARE(m_dialogs->texts().size(), 1);
        QVERIFY2(m_dialogs->texts().first().startsWith(lines.at(line - 1).left(19)),
                 qPrintable(m_dialogs->texts().first()));
        lines.removeAt(line - 1);
        QCOMPARE(history->form()->txtHistory->toPlainText().split(u'\n'), lines);
        // Focus comes back to the box after the question and the rebuild.
        QCOMPARE(QApplication::focusWidget(), box);
    }

    void deleteWithoutALine_data()
    {
        QTest::addColumn<bool>("withRows");
        QTest::addColumn<int>("beeps");
        // With rows, Ctrl+End leaves the caret on the empty line after the last break, which names
        // no row and gives one beep. With no rows there is no beep at all. Neither case asks a
        // question.
        QTest::newRow("caret after the last line") << true << 1;
        QTest::newRow("no transactions") << false << 0;
    }

    void deleteWithoutALine()
    {
        QFETCH(bool, withRows);
        QFETCH(int, beeps);
        const int customer = addCustomer(QStringLiteral("300"));
        if (withRows) {
            addTransaction(customer, at(2026, 1, 5, 9, 30), "12.5", "25");
            addTransaction(customer, at(2026, 1, 6, 9, 30), "2", "2");
        }
        frmHistory *history = openHistory(openProfile(customer));
        QVERIFY(history);
        QCOMPARE(history->form()->txtHistory->toPlainText().isEmpty(), !withRows);
        QTest::keyClick(history->form()->txtHistory, Qt::Key_End, Qt::ControlModifier);
        click(history->form()->btnDelete);
        QCOMPARE(m_dialogs->beeps(), beeps);
        QVERIFY(m_dialogs->messages().isEmpty());
        // No row is deleted in either case.
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT COUNT(*) FROM transactions")).toInt(),
                 withRows ? 2 : 0);

        // Close, like Escape, closes the list and enables the profile again.
        click(history->form()->btnClose);
        settle();
        QVERIFY(!frmHistory::existing());
        QVERIFY(frmProfile::existing()->isEnabled());
    }

    void layoutAsStored()
    {
        // Checks the window as laid out: title, button captions, banner and label text, the list's
        // 9.75-point font and a loaded logo.
        frmHistory *history = openHistory(openProfile(addCustomer(QStringLiteral("400"))));
        QVERIFY(history);
        QCOMPARE(history->windowTitle(), QStringLiteral("Brightstub Loyalty"));
        QCOMPARE(history->form()->btnClose->button()->Caption(), QStringLiteral("CLOSE"));
        QCOMPARE(history->form()->btnDelete->button()->Caption(), QStringLiteral("DELETE"));
        QCOMPARE(history->form()->TitleBox2->banner()->Text1().toString(),
                 QStringLiteral("Transactions for the Selected Customer"));
        QCOMPARE(history->form()->Label1->text(), QStringLiteral("Transaction History"));
        QCOMPARE(history->form()->txtHistory->font().pointSizeF(), 9.75);
        QVERIFY(!history->form()->cLogo->pixmap().isNull());
    }
};

QTEST_MAIN(TestHistory)
#include "testhistory.moc"
