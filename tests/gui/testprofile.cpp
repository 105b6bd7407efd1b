// The customer profile window and its transaction entry, driven as the clerk drives them.
#include "mock/mockclock.h"
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include "desk/core/cardsearch.h"
#include "desk/core/database.h"
#include "desk/core/settings.h"
#include "desk/dateeditor.h"
#include "desk/engine/dayserial.h"
#include "desk/frmalert.h"
#include "desk/frmhistory.h"
#include "desk/frmprofile.h"
#include "desk/frmscan.h"
#include "desk/module1.h"
#include "gui/guitest.h"
#include "hybutton/hybutton.h"
#include "ui_frmalert.h"
#include "ui_frmprofile.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <memory>

namespace {

// Ten characters long, so in cardReplacement only the typed nine-digit number fails the row that
// sets cardlen to 10, never the card already stored.
const QString Card = QStringLiteral("1234567890");

// Windows closed through deleteLater can post more work as they go, so each of the three rounds
// first delivers pending deferred deletes and then the rest of the queue; after it, existing() on
// frmHistory, frmAlert or frmProfile reports a window that was closed as gone.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Inserts a customer straight through the program's connection with post_street 'Old St', so a
// test can tell whether a later save wrote the street box. Empty names are stored as NULL, not as
// empty text. The key returned is the row id of that same connection's last insert.
int addCustomer(const QString &card, const QString &pref = QString(), const QString &first = QString())
{
    DbConnection().executeNonQuery(
        QStringLiteral("INSERT INTO customers (card_number, name_pref, name_first, post_street) "
                       "VALUES (?, ?, ?, 'Old St')"),
        {card, pref.isEmpty() ? QVariant() : pref, first.isEmpty() ? QVariant() : first});
    return int(DbConnection().lastInsertRowId());
}

// Adds an unredeemed earning whose amount equals its points, dated daysAgo days before the mock
// clock's now; addEarning(id, 20, 8) reads back in ledger() as "8 8 0".
void addEarning(int customerId, int daysAgo, double points)
{
    DbConnection().executeNonQuery(
        QStringLiteral(
            "INSERT INTO transactions (customer_id, amount, date, points, redeemed) VALUES (?, ?, ?, ?, 0)"),
        {customerId, points, DaySerial::fromDateTime(Clock::now().addDays(-daysAgo)), points});
}

// A NULL column comes back as a null QVariant, which storedDob and the checks on name_first rely
// on.
QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    return DbConnection().scalar(sql, params);
}

// Sorted by card number, so comparisons with the expected lists do not depend on the order in
// which numbers were disabled.
QStringList uncards()
{
    QStringList out;
    for (Recordset rs =
             DbConnection().execute(QStringLiteral("SELECT card_number FROM uncards ORDER BY card_number"));
         !rs.eof(); rs.moveNext())
        out << rs.value(0).toString();
    return out;
}

// "amount points redeemed" of each of the customer's rows, in key order.
QStringList ledger(int customerId)
{
    // SQLite's text form of the numbers is what gets compared, so a whole purchase reads "10" and
    // a redemption row "0 -5 0", as the expected strings in the tests are written.
    QStringList out;
    for (Recordset rs =
             DbConnection().execute(QStringLiteral("SELECT amount, points, redeemed FROM transactions WHERE "
                                                   "customer_id = ? ORDER BY transaction_id"),
                                    {customerId});
         !rs.eof(); rs.moveNext())
        out << QStringLiteral("%1 %2 %3")
                   .arg(rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString());
    return out;
}

} // namespace

// Every test gets a fresh database folder, mock clock, scripted message answers and a shown opener
// from init, opens the profile singleton through open(), drives it with real key and mouse events,
// and has its windows closed and deleted in cleanup.
class TestProfile : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedDialogService> dialogs;
    // Temporary program folder holding the database file; a second Connection opened on its path
    // plays another program using the same file.
    std::unique_ptr<TestFolder> folder;
    // Created for each test; update() advances it so that a new row's date can be compared with
    // Clock::now() exactly.
    std::unique_ptr<MockClock> clock;
    // The window the profile is shown from; tests expect it disabled while the profile is open and
    // enabled again once the profile has closed.
    std::unique_ptr<QWidget> opener;
    // The profile under test, set by open() or by the tests that open it by hand; not owned here,
    // and forgotten in cleanup after the window is closed.
    frmProfile *p = nullptr;

    // A misspelt or renamed control stops the whole run through qFatal instead of crashing later
    // on a null pointer.
    template <class T = QLineEdit> T *w(const char *name)
    {
        T *c = p->findChild<T *>(QLatin1String(name));
        if (!c)
            qFatal("no control %s", name);
        return c;
    }

    // Opens the profile the way the card search does.
    void open(const QString &card)
    {
        // An unknown card still yields a recordset: the profile then shows a new customer that is
        // stored only by the first Update or OK, as the tests on card 777 show.
        Recordset cust = OpenCustomerByCard(card);
        p = frmProfile::instance();
        p->Display(cust, false);
        // The opener stays disabled while the profile it owns is open.
        p->showOwnedBy(opener.get());
        // Keys are sent to the focus widget, so the window must really be active before any
        // typing.
        QVERIFY(QTest::qWaitForWindowActive(p));
    }

    // The click runs the button's handler before returning, including any message box or nested
    // event loop the handler starts.
    void click(const char *button) { QTest::mouseClick(w<HyButton>(button), Qt::LeftButton); }
    // A purchase typed and updated; the clerk reads the alert once it is up and dismisses it
    // with Enter. The lines the alert showed, none when it never came up. profileOff: whether
    // the profile was off for input meanwhile.
    QStringList purchaseReadingTheAlert(const QString &amount, bool *profileOff = nullptr)
    {
        // Filled by the timer's lambda while btnUpdate's handler is still running, read after
        // click() returns.
        QStringList shown;
        // The evaluation yields before the alert is up too.
        QTimer clerk;
        // Keys sent before the alert is the active window would reach the profile instead, so the
        // lambda keeps returning until the alert exists and has the focus, then stops the timer so
        // it acts once.
        connect(&clerk, &QTimer::timeout, this, [&] {
            frmAlert *alert = frmAlert::existing();
            if (!alert || !alert->isActiveWindow())
                return;
            clerk.stop();
            // Sampled while the alert is up, before Enter dismisses it and the profile is enabled
            // again.
            if (profileOff)
                *profileOff = !p->isEnabled();
            shown = alert->form()->RichTextBox1->toPlainText().split(u'\n');
            QTest::keyClick(alert, Qt::Key_Return);
        });
        // Interval 0 fires on every turn of the event loop, including the turns inside the loops
        // that the Update's handler runs.
        clerk.start(0);
        QTest::keyClicks(w("txtTrans"), amount);
        click("btnUpdate"); // returns once the clerk has closed the alert
        return shown;
    }
    void retype(QLineEdit *box, const QString &text)
    {
        // Select all and Backspace, then typing: the text goes through the box's key handling and
        // change signals as the clerk's would, unlike setText.
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }
    // The profile is a singleton that may linger hidden or be deleted, so both its existence and
    // its visibility are checked.
    bool isOpen() const { return frmProfile::existing() && frmProfile::existing()->isVisible(); }
    // From the amount box on a freshly opened profile, Tab by Tab to the date of birth.
    void tabToTheDateOfBirth()
    {
        // The focus may be placed after the window turns active, so the test waits for it to reach
        // the amount box.
        QTRY_COMPARE(QApplication::focusWidget(), w("txtTrans"));
        for (int i = 0; i < 5; ++i) // notes, preferred, first and last name, date of birth
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Five Tabs must land on the date editor; a change in tab order fails here rather than
        // deep inside the date tests.
        QCOMPARE(QApplication::focusWidget(), w<NullableDateEdit>("dtDOB"));
    }
    std::optional<QDate> storedDob(int id)
    {
        const QVariant dob = scalar(QStringLiteral("SELECT dob FROM customers WHERE customer_id = ?"), {id});
        // NULL means no date; otherwise the stored day serial goes back to a QDate through
        // DaySerial, the same conversion the stored value was made with.
        return dob.isNull() ? std::nullopt : std::optional<QDate>(DaySerial::toDate(dob.toDouble()));
    }

private slots:
    void init()
    {
        // Each test starts from new objects, so no message answers, rows or clock advances carry
        // over between tests.
        dialogs = std::make_unique<ScriptedDialogService>();
        folder = std::make_unique<TestFolder>();
        folder->openDatabase();
        clock = std::make_unique<MockClock>();
        opener = std::make_unique<QWidget>();
        opener->show();
        // Both rates start at 2 points per dollar: a purchase of 10.00 earns 20 points unless a
        // test changes pointsnow.
        SetConfig(QStringLiteral("points"), QStringLiteral("2"));
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("2"));
        // cardlen 0 sets no length requirement; only the cardReplacement row that sets 10 expects
        // the length message.
        SetConfig(QStringLiteral("cardlen"), QStringLiteral("0"));
    }

    void cleanup()
    {
        // The alert goes first: while it is up the profile refuses to close, as
        // alertKeepsItsOwnersOff shows.
        if (frmAlert *alert = frmAlert::existing())
            alert->close();
        if (frmProfile *left = frmProfile::existing())
            left->close();
        // Deferred deletes of both windows run before the database and folder are released below.
        settle();
        // p may now point at a deleted window.
        p = nullptr;
        opener.reset();
        clock.reset();
        folder.reset();
        dialogs.reset();
    }

    // The title prefers the preferred name, then the first name, then the fixed text "Customer
    // Profile", and follows each keystroke: a new first name under a preferred name leaves "Sam"
    // as the title.
    void titleFollowsTheNames()
    {
        addCustomer(Card, QStringLiteral("Sam"), QStringLiteral("Samuel"));
        open(Card);
        QCOMPARE(w<QLabel>("lblTitle")->text(), QStringLiteral("Sam"));
        retype(w("txtNameFirst"), QStringLiteral("Sammy"));
        QCOMPARE(w<QLabel>("lblTitle")->text(), QStringLiteral("Sam"));
        retype(w("txtNamePref"), QString());
        QCOMPARE(w<QLabel>("lblTitle")->text(), QStringLiteral("Sammy"));
        retype(w("txtNameFirst"), QString());
        QCOMPARE(w<QLabel>("lblTitle")->text(), QStringLiteral("Customer Profile"));
    }

    // Only digits and one period get through the amount box, and leaving it writes the number with
    // two decimals. "12.3.4" keeps "12.3", since nothing after a second period is taken, and shows
    // "12.30"; ".5" shows "0.50"; with no digit at all the box stays empty.
    void entryBoxFiltersAndRewrites_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << "5"
                               << "5.00";
        QTest::newRow("letters, minus and space dropped") << "a-5 b"
                                                          << "5.00";
        QTest::newRow("second period ends the number") << "12.3.4"
                                                       << "12.30";
        QTest::newRow("leading period") << ".5"
                                        << "0.50";
        QTest::newRow("nothing typed stays empty") << "xyz"
                                                   << "";
    }

    void entryBoxFiltersAndRewrites()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        addCustomer(Card);
        open(Card);
        QLineEdit *trans = w("txtTrans");
        trans->setFocus();
        QTest::keyClicks(trans, typed);
        // Leaving the box by Tab is what rewrites the text; the focus must actually move for the
        // check below to mean anything.
        QTest::keyClick(trans, Qt::Key_Tab);
        QVERIFY(!trans->hasFocus());
        QCOMPARE(trans->text(), shown);
    }

    // Switching between purchase and redemption empties the box left behind and disables it,
    // enables the other box and moves the focus into it, in both directions.
    void modeSwitchEmptiesAndDisables()
    {
        addCustomer(Card);
        open(Card);
        QLineEdit *trans = w("txtTrans");
        QLineEdit *points = w("txtPoints");
        QVERIFY(trans->isEnabled() && !points->isEnabled());
        QTest::keyClicks(trans, QStringLiteral("5"));
        QTest::mouseClick(w<QRadioButton>("optPoints"), Qt::LeftButton);
        QCOMPARE(trans->text(), QString());
        QVERIFY(!trans->isEnabled() && points->isEnabled());
        QCOMPARE(QApplication::focusWidget(), points);
        QTest::keyClicks(points, QStringLiteral("3"));
        QTest::mouseClick(w<QRadioButton>("optTrans"), Qt::LeftButton);
        QCOMPARE(points->text(), QString());
        QVERIFY(trans->isEnabled() && !points->isEnabled());
        QCOMPARE(QApplication::focusWidget(), trans);
    }

    // Each row sets the card-length rule, a number held by another customer and a disabled number,
    // then types a replacement card and saves with OK. answer is the scripted reply to the one
    // message box; texts are the messages expected; storedCard and uncardsAfter are the customer's
    // number and the disabled list afterwards.
    void cardReplacement_data()
    {
        QTest::addColumn<QString>("cardlen");
        QTest::addColumn<QString>("heldBy");   // another customer's number, or ""
        QTest::addColumn<QString>("disabled"); // listed in uncards, or ""
        QTest::addColumn<QString>("typed");
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("storedCard");
        QTest::addColumn<QStringList>("uncardsAfter");

        const QString length =
            QStringLiteral("The specified card number does not meet length requirements. It should be 10 "
                           "characters long.");
        const QString question =
            QStringLiteral("The specified card number has been disabled. Would you like to re-enable it?");
        const QString inUse = QStringLiteral("The specified card number is in use. Please select another.");
        // Nine digits with cardlen 10: the length message only, and nothing is stored.
        QTest::newRow("cardlen 10, 9 digits")
            << "10"
            << ""
            << ""
            << "123456789" << MsgResult::Ok << QStringList{length} << Card << QStringList{};
        // Yes re-enables 555: it leaves uncards, becomes the customer's number, and the old number
        // is disabled in its place.
        QTest::newRow("disabled number, Yes")
            << "0"
            << ""
            << "555"
            << "555" << MsgResult::Yes << QStringList{question} << "555" << QStringList{Card};
        QTest::newRow("disabled number, No")
            << "0"
            << ""
            << "555"
            << "555" << MsgResult::No << QStringList{question} << Card << QStringList{"555"};
        // The in-use check decides before the disabled question: 555 is both held and disabled,
        // yet only the in-use message appears and nothing changes.
        QTest::newRow("in use though also disabled")
            << "0"
            << "555"
            << "555"
            << "555" << MsgResult::Ok << QStringList{inUse} << Card << QStringList{"555"};
        // A single quote is stored as typed, and the old number is disabled as with any accepted
        // replacement.
        QTest::newRow("quote in the number")
            << "0"
            << ""
            << ""
            << "12'34" << MsgResult::Ok << QStringList{} << "12'34" << QStringList{Card};
    }

    void cardReplacement()
    {
        QFETCH(QString, cardlen);
        QFETCH(QString, heldBy);
        QFETCH(QString, disabled);
        QFETCH(QString, typed);
        QFETCH(MsgResult, answer);
        QFETCH(QStringList, texts);
        QFETCH(QString, storedCard);
        QFETCH(QStringList, uncardsAfter);
        SetConfig(QStringLiteral("cardlen"), cardlen);
        const int id = addCustomer(Card);
        // 0 when no other customer holds a number; the check on the other customer below only runs
        // when one was added.
        const int other = heldBy.isEmpty() ? 0 : addCustomer(heldBy);
        if (!disabled.isEmpty())
            DbConnection().executeNonQuery(QStringLiteral("INSERT INTO uncards VALUES (?)"), {disabled});
        // A 10-point earning that must stay with the customer's key whatever happens to the card
        // number.
        addEarning(id, 3, 10);

        open(Card);
        // A street edit beside the card shows whether a refused card also leaves the rest of the
        // profile unsaved.
        retype(w("txtStreet"), QStringLiteral("New St"));
        retype(w("txtCard"), typed);
        dialogs->answer(answer);
        click("btnOK");

        QCOMPARE(dialogs->texts(), texts);
        // storedCard equals typed only in the rows where the replacement went through.
        const bool accepted = storedCard == typed;
        QCOMPARE(scalar(QStringLiteral("SELECT card_number FROM customers WHERE customer_id = ?"), {id})
                     .toString(),
                 storedCard);
        QCOMPARE(uncards(), uncardsAfter);
        // Transactions follow the customer's key, so the ledger is the same after an accepted
        // replacement as after a refused one.
        QCOMPARE(ledger(id), QStringList{"10 10 0"});
        if (other)
            QCOMPARE(
                scalar(QStringLiteral("SELECT card_number FROM customers WHERE customer_id = ?"), {other})
                    .toString(),
                heldBy);
        QCOMPARE(scalar(QStringLiteral("SELECT post_street FROM customers WHERE customer_id = ?"), {id})
                     .toString(),
                 accepted ? QStringLiteral("New St") : QStringLiteral("Old St"));
        // A refusal keeps the window and the clerk's edits, with the old number back.
        QCOMPARE(isOpen(), !accepted);
        if (!accepted) {
            QCOMPARE(w("txtCard")->text(), Card);
            QCOMPARE(w("txtStreet")->text(), QStringLiteral("New St"));
            QVERIFY(!opener->isEnabled());
        } else {
            QVERIFY(opener->isEnabled());
        }
    }

    // A number as long as the table holds is shown whole: unchanged, it is never a replacement.
    void longCardIsKeptWhole_data()
    {
        // Seventy digits, cut to the lengths each row needs: 40, 63 and 32.
        const QString digits = QStringLiteral("1234567890").repeated(7);
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("typed"); // a new number typed into the box, or ""
        QTest::addColumn<bool>("escape");   // Escape, else OK
        QTest::newRow("40 characters, Escape") << digits.left(40) << "" << true;
        QTest::newRow("40 characters, OK") << digits.left(40) << "" << false;
        QTest::newRow("63 characters, Escape") << digits.left(63) << "" << true;
        QTest::newRow("40 characters replaced by 32, OK") << digits.left(40) << digits.mid(1, 32) << false;
    }

    void longCardIsKeptWhole()
    {
        QFETCH(QString, card);
        QFETCH(QString, typed);
        QFETCH(bool, escape);
        const int id = addCustomer(card);
        open(card);
        // Shown whole on opening, though longer than a typed replacement may be.
        QCOMPARE(w("txtCard")->text(), card);
        if (!typed.isEmpty())
            retype(w("txtCard"), typed);
        // Escape goes to whatever control has the focus, which must be inside the profile for the
        // key to reach it.
        QVERIFY(p->isAncestorOf(QApplication::focusWidget()));
        if (escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            click("btnOK");

        // No message in any row: an unchanged long number is not checked as a replacement, and a
        // 32-character one is within the limit.
        QCOMPARE(dialogs->texts(), QStringList{});
        QVERIFY(!isOpen());
        QCOMPARE(scalar(QStringLiteral("SELECT card_number FROM customers WHERE customer_id = ?"), {id})
                     .toString(),
                 typed.isEmpty() ? card : typed);
        // Only an accepted replacement disables the old number.
        QCOMPARE(uncards(), typed.isEmpty() ? QStringList{} : QStringList{card});
    }

    // The replacement box takes as many characters as the scan does: a new card longer than that
    // could never be scanned. A longer number stored by an import is shown whole, but cannot be
    // replaced by another as long.
    void replacementCardIsAsLongAsTheScanTakes()
    {
        const QString digits = QStringLiteral("1234567890").repeated(7);
        const int id = addCustomer(Card);
        const int imported = addCustomer(digits.left(40));
        open(Card);
        retype(w("txtCard"), digits.left(40));
        // Typed 40 characters, the box keeps the first 32, and OK stores that number without any
        // message.
        QCOMPARE(w("txtCard")->text(), digits.left(32));
        click("btnOK");
        QVERIFY(!isOpen());
        QCOMPARE(scalar(QStringLiteral("SELECT card_number FROM customers WHERE customer_id = ?"), {id})
                     .toString(),
                 digits.left(32));
        // Lets the closed profile be deleted before it is opened again on the imported customer.
        settle();

        open(digits.left(40));
        // The box already shows 40 characters and takes 40 typed ones, but OK refuses a new number
        // over 32 and puts the stored one back.
        retype(w("txtCard"), digits.mid(1, 40));
        click("btnOK");
        QCOMPARE(dialogs->lastText(),
                 QStringLiteral("The specified card number is too long: a card number has "
                                "at most 32 characters."));
        QVERIFY(isOpen());
        QCOMPARE(w("txtCard")->text(), digits.left(40));
        QCOMPARE(scalar(QStringLiteral("SELECT card_number FROM customers WHERE customer_id = ?"), {imported})
                     .toString(),
                 digits.left(40));
    }

    // OK with an amount typed but never submitted asks with OK and Cancel: OK keeps the window and
    // the amount so the clerk can click Update; Cancel closes, saving the street edit and
    // recording no transaction.
    void okWithAnAmountPendingWarns()
    {
        const int id = addCustomer(Card);
        open(Card);
        retype(w("txtStreet"), QStringLiteral("New St"));
        QTest::keyClicks(w("txtTrans"), QStringLiteral("10.00"));
        dialogs->answer(MsgResult::Ok);
        click("btnOK");
        const QString warning =
            QStringLiteral("Please click the Update button to submit a transaction or redeem points.");
        QCOMPARE(dialogs->texts(), QStringList{warning});
        QCOMPARE(dialogs->messages().first().buttons, MsgButtons::OkCancel);
        QCOMPARE(dialogs->messages().first().icon, MsgIcon::Exclamation);
        QVERIFY(isOpen());
        QCOMPARE(w("txtTrans")->text(), QStringLiteral("10.00"));

        dialogs->answer(MsgResult::Cancel);
        click("btnOK");
        QVERIFY(!isOpen());
        QCOMPARE(scalar(QStringLiteral("SELECT post_street FROM customers WHERE customer_id = ?"), {id})
                     .toString(),
                 QStringLiteral("New St"));
        QCOMPARE(ledger(id), QStringList{});
    }

    // Escape asks the save question only when a box differs from what was loaded; Yes saves the
    // street, No closes without saving, and either way the rate goes back and the opener is
    // enabled.
    void escapeAsksOnlyAfterAChange_data()
    {
        QTest::addColumn<QString>("street");
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("stored");
        QTest::newRow("no change") << "Old St" << MsgResult::Yes << false << "Old St";
        QTest::newRow("street edited, Yes") << "New St" << MsgResult::Yes << true << "New St";
        QTest::newRow("street edited, No") << "New St" << MsgResult::No << true << "Old St";
    }

    void escapeAsksOnlyAfterAChange()
    {
        QFETCH(QString, street);
        QFETCH(MsgResult, answer);
        QFETCH(bool, asked);
        QFETCH(QString, stored);
        const int id = addCustomer(Card, QString(), QStringLiteral("Ann"));
        open(Card);
        // Changed after opening, so the check below shows that closing puts the rate back to 2
        // whichever way the window goes.
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("5")); // as a promotion raises it
        retype(w("txtStreet"), street);
        dialogs->answer(answer);
        QTest::keyClick(w("txtStreet"), Qt::Key_Escape);

        QCOMPARE(dialogs->texts(),
                 asked ? QStringList{QStringLiteral("Do you want to save changes to the customer's profile?")}
                       : QStringList{});
        QVERIFY(!isOpen());
        QCOMPARE(scalar(QStringLiteral("SELECT post_street FROM customers WHERE customer_id = ?"), {id})
                     .toString(),
                 stored);
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), QStringLiteral("2"));
        QVERIFY(opener->isEnabled());
    }

    // The customer starts each row with earnings of 8 and 4 points, a balance of 12.00. A purchase
    // adds "amount, amount times rate, 0": 10.00 at rate 2 gives "10 20 0" and 32.00. A redemption
    // adds "0 -n 0" and marks the oldest earnings redeemed: 5 of 12 makes "8 8 5" and leaves 7.00.
    void update_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("redeem");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("newRow");      // "amount points redeemed", or "" for none
        QTest::addColumn<QStringList>("earning"); // the two earning rows afterwards
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("boxAfter");

        const QStringList untouched{"8 8 0", "4 4 0"};
        QTest::newRow("purchase 10.00 at rate 2") << "2" << false << "10.00"
                                                  << ""
                                                  << "10 20 0" << untouched << "32.00"
                                                  << "";
        QTest::newRow("purchase 10.00 at raised rate 3") << "3" << false << "10.00"
                                                         << ""
                                                         << "10 30 0" << untouched << "42.00"
                                                         << "";
        // A rate in force that is not a plain number earns by its leading number.
        QTest::newRow("purchase 10.00 at a promotion rate stored as 3x") << "3x" << false << "10.00"
                                                                         << ""
                                                                         << "10 30 0" << untouched << "42.00"
                                                                         << "";
        // A rate with no leading number earns nothing: "10 0 0" and the balance stays 12.00.
        QTest::newRow("purchase 10.00 at letters stored by an earlier settings window")
            << "abc" << false << "10.00"
            << ""
            << "10 0 0" << untouched << "12.00"
            << "";
        QTest::newRow("redeem 5 of 12") << "2" << true << "5"
                                        << ""
                                        << "0 -5 0" << QStringList{"8 8 5", "4 4 0"} << "7.00"
                                        << "";
        // Redeeming the whole balance fills both earnings, oldest first: 8 of 8, then 4 of 4,
        // leaving 0.00.
        QTest::newRow("redeem 12 of 12") << "2" << true << "12.00"
                                         << ""
                                         << "0 -12 0" << QStringList{"8 8 8", "4 4 4"} << "0.00"
                                         << "";
        // 12.01 is one cent over the balance, so it is refused and no row is added.
        QTest::newRow("redeem 12.01 of 12")
            << "2" << true << "12.01"
            << "Transaciton aborted: You don't have enough points to redeem that many."
            << "" << untouched << "12.00"
            << "";
        // Refused entries keep the typed text in the box for correction; accepted ones empty it.
        QTest::newRow("negative amount") << "2" << false << "-3"
                                         << "Transaction aborted: Negative transactions are not allowed."
                                         << "" << untouched << "12.00"
                                         << "-3";
        QTest::newRow("negative points") << "2" << true << "-3"
                                         << "Transaction aborted: You cannot redeem negative points."
                                         << "" << untouched << "12.00"
                                         << "-3";
    }

    void update()
    {
        QFETCH(QString, rate);
        QFETCH(bool, redeem);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, newRow);
        QFETCH(QStringList, earning);
        QFETCH(QString, balance);
        QFETCH(QString, boxAfter);
        const int id = addCustomer(Card);
        // Earnings 20 and 10 days old, the older with the lower key, so a redemption charges it
        // first.
        addEarning(id, 20, 8);
        addEarning(id, 10, 4);
        open(Card);
        // Set after opening, so it is the rate in force at the Update that counts, as the rate-3
        // rows show.
        SetConfig(QStringLiteral("pointsnow"), rate);
        // 8 + 4, shown before anything is entered.
        QCOMPARE(w<QLabel>("lblPoints")->text(), QStringLiteral("12.00"));
        if (redeem)
            QTest::mouseClick(w<QRadioButton>("optPoints"), Qt::LeftButton);
        QLineEdit *box = w(redeem ? "txtPoints" : "txtTrans");
        if (typed.startsWith(u'-'))
            box->insert(typed); // pasted with the mouse: the key filter never sees it
        else
            QTest::keyClicks(box, typed);
        // The clock moves on after opening, so the date check below proves the row takes the time
        // of the Update, not of the opening.
        clock->advanceSecs(90);
        // Enter in the box is the same as the button.
        if (redeem)
            QTest::keyClick(box, Qt::Key_Return);
        else
            click("btnUpdate");

        QCOMPARE(dialogs->texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        QStringList rows = earning;
        if (!newRow.isEmpty())
            rows << newRow;
        QCOMPARE(ledger(id), rows);
        if (!newRow.isEmpty())
            QCOMPARE(
                scalar(
                    QStringLiteral(
                        "SELECT date FROM transactions WHERE customer_id = ? ORDER BY transaction_id DESC"),
                    {id})
                    .toDouble(),
                DaySerial::fromDateTime(Clock::now()));
        QCOMPARE(w<QLabel>("lblPoints")->text(), balance);
        QCOMPARE(box->text(), boxAfter);
        QVERIFY(isOpen());
    }

    // first is the first Update's amount; the second Update always adds 5, which at rate 2 is "5
    // 10 0".
    void newCustomerIsStoredOnce_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("both boxes empty") << "" << QStringList{"5 10 0"};
        QTest::newRow("purchase first") << "10" << QStringList{"10 20 0", "5 10 0"};
    }

    // For an unknown card the first Update inserts the customer even with no amount, storing the
    // empty notes and street as NULL; the second Update reuses the stored key instead of inserting
    // again. The balance is first × 2 + 10: 10 gives 30.00, nothing gives 10.00.
    void newCustomerIsStoredOnce()
    {
        QFETCH(QString, first);
        QFETCH(QStringList, rows);
        open(QStringLiteral("777"));
        QCOMPARE(w<QLabel>("lblPoints")->text(), QStringLiteral("0.00"));
        QTest::keyClicks(w("txtNameFirst"), QStringLiteral("Zoe"));
        QTest::keyClicks(w("txtTrans"), first);
        click("btnUpdate");
        QCOMPARE(scalar(QStringLiteral(
                            "SELECT count(*) FROM customers WHERE card_number = '777' AND name_first = 'Zoe'"
                            " AND notes IS NULL AND post_street IS NULL"))
                     .toInt(),
                 1);
        const int id =
            scalar(QStringLiteral("SELECT customer_id FROM customers WHERE card_number = '777'")).toInt();
        // An empty amount stores the customer but no transaction.
        QCOMPARE(ledger(id).size(), first.isEmpty() ? 0 : 1);
        // The second purchase, on the customer now stored.
        QTest::keyClicks(w("txtTrans"), QStringLiteral("5"));
        click("btnUpdate");
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 1);
        QCOMPARE(ledger(id), rows);
        QCOMPARE(w<QLabel>("lblPoints")->text(), QStringLiteral("%1.00").arg(first.toInt() * 2 + 10));
        QVERIFY(dialogs->texts().isEmpty());
    }

    // Another program folder on the same file stores a customer after the card was scanned and
    // before the first Update: the scanned customer is stored under a key of its own, the
    // purchase and the balance are its own, and a redemption charges it, not the other.
    void newCustomerWhileAnotherProgramStoresOne()
    {
        open(QStringLiteral("777"));
        // A second connection on the same file plays the other program.
        Connection other;
        other.open(folder->databasePath(), DatabasePassword());
        other.executeNonQuery(QStringLiteral("INSERT INTO customers (card_number) VALUES ('888')"));
        const int theirs =
            other.scalar(QStringLiteral("SELECT customer_id FROM customers WHERE card_number = '888'"))
                .toInt();
        other.executeNonQuery(QStringLiteral("INSERT INTO transactions (customer_id, amount, date, points, "
                                             "redeemed) VALUES (?, 50, ?, 50, 0)"),
                              {theirs, DaySerial::fromDateTime(Clock::now().addDays(-1))});
        // Not yet stored, the new customer has no key, so no one's rows show as theirs.
        QCOMPARE(w<QLabel>("lblPoints")->text(), QStringLiteral("0.00"));
        // The history of a customer with no key must be empty, not the other customer's 50-point
        // row.
        click("btnHistory");
        QVERIFY(frmHistory::existing());
        QCOMPARE(
            frmHistory::existing()->findChild<QPlainTextEdit *>(QStringLiteral("txtHistory"))->toPlainText(),
            QString());
        QTRY_COMPARE(QApplication::focusWidget(),
                     frmHistory::existing()->findChild<QWidget *>(QStringLiteral("txtHistory")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Lets the closed history window be deleted so existing() reports it gone.
        settle();
        QVERIFY(!frmHistory::existing());

        QTest::keyClicks(w("txtNameFirst"), QStringLiteral("Zoe"));
        QTest::keyClicks(w("txtTrans"), QStringLiteral("10"));
        click("btnUpdate");
        QVERIFY(dialogs->texts().isEmpty());
        const int mine =
            scalar(QStringLiteral("SELECT customer_id FROM customers WHERE card_number = '777'")).toInt();
        // Neither unset nor the other program's key: the profile took the key its own insert
        // produced.
        QVERIFY(mine != 0 && mine != theirs);
        QCOMPARE(ledger(mine), QStringList{"10 20 0"});
        QCOMPARE(ledger(theirs), QStringList{"50 50 0"});
        QCOMPARE(w<QLabel>("lblPoints")->text(), QStringLiteral("20.00"));

        QTest::mouseClick(w<QRadioButton>("optPoints"), Qt::LeftButton);
        QTest::keyClicks(w("txtPoints"), QStringLiteral("5"));
        click("btnUpdate");
        // Redeeming 5 charges this customer's 20-point row and leaves the other customer's row
        // untouched.
        QCOMPARE(ledger(mine), (QStringList{"10 20 5", "0 -5 0"}));
        QCOMPARE(ledger(theirs), QStringList{"50 50 0"});
        QCOMPARE(w<QLabel>("lblPoints")->text(), QStringLiteral("15.00"));
        // OK saves the names to the stored row; the other customer keeps a NULL first name.
        click("btnOK");
        QCOMPARE(scalar(QStringLiteral("SELECT name_first FROM customers WHERE customer_id = ?"), {mine}),
                 QVariant(QStringLiteral("Zoe")));
        QCOMPARE(scalar(QStringLiteral("SELECT name_first FROM customers WHERE customer_id = ?"), {theirs}),
                 QVariant());
    }

    // A new customer whose card box was changed to a number in use: the Update is refused whole,
    // the box goes back to 777 and keeps the amount, and the next click stores the customer under
    // 777 with one transaction.
    void newCustomerWithARefusedCardWritesNothing()
    {
        addCustomer(QStringLiteral("888"));
        open(QStringLiteral("777"));
        retype(w("txtCard"), QStringLiteral("888"));
        QTest::keyClicks(w("txtTrans"), QStringLiteral("10"));
        click("btnUpdate");
        QCOMPARE(dialogs->texts(),
                 QStringList{QStringLiteral("The specified card number is in use. Please select another.")});
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM transactions")).toInt(), 0);
        QCOMPARE(w("txtCard")->text(), QStringLiteral("777"));
        QCOMPARE(w("txtTrans")->text(), QStringLiteral("10"));
        // Corrected, the same Update goes through.
        click("btnUpdate");
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM customers WHERE card_number = '777'")).toInt(),
                 1);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM transactions")).toInt(), 1);
    }

    // refusedTable names the table whose inserts a trigger aborts while the Update runs.
    void failedUpdateLeavesNothing_data()
    {
        QTest::addColumn<bool>("newCustomer");
        QTest::addColumn<QString>("refusedTable");
        QTest::addColumn<bool>("redeem");
        QTest::addColumn<QString>("typed");
        QTest::newRow("new customer refused after its purchase row") << true << "customers" << false << "10";
        QTest::newRow("redemption row refused after the charges") << false << "transactions" << true << "5";
    }

    void failedUpdateLeavesNothing()
    {
        QFETCH(bool, newCustomer);
        QFETCH(QString, refusedTable);
        QFETCH(bool, redeem);
        QFETCH(QString, typed);
        if (!newCustomer)
            addEarning(addCustomer(Card), 5, 12);
        // Snapshot of customer 1's ledger and the disabled cards; a new customer would also get
        // key 1 once stored, so the same ledger call serves both rows.
        const QString before = ledger(1).join(u';') + uncards().join(u';');
        const int customers = scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt();
        // A BEFORE INSERT trigger raising ABORT makes every insert into that table fail while it
        // exists.
        DbConnection().executeScript(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON %1 BEGIN "
                                                    "SELECT RAISE(ABORT, 'refused for the test'); END")
                                         .arg(refusedTable));
        open(newCustomer ? QStringLiteral("777") : Card);
        if (redeem)
            QTest::mouseClick(w<QRadioButton>("optPoints"), Qt::LeftButton);
        QLineEdit *box = w(redeem ? "txtPoints" : "txtTrans");
        QTest::keyClicks(box, typed);
        click("btnUpdate");

        // Exactly one message, saying nothing was kept, and the database just as before.
        QCOMPARE(dialogs->texts().size(), 1);
        QVERIFY(dialogs->lastText().contains(QStringLiteral("nothing of it was kept")));
        QCOMPARE(ledger(1).join(u';') + uncards().join(u';'), before);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), customers);
        QCOMPARE(box->text(), typed);
        QVERIFY(isOpen());

        // The window stays usable: once the database accepts, the same Update is recorded whole.
        DbConnection().executeScript(QStringLiteral("DROP TRIGGER refuse"));
        // The same click with the trigger gone; the box still holds the amount, so the Update is
        // repeated as typed.
        click("btnUpdate");
        // Still one message: the retried Update goes through without another.
        QCOMPARE(dialogs->texts().size(), 1);
        // A purchase of 10 at rate 2, or a redemption of 5 marked on the 12-point row plus its own
        // row.
        const QStringList recorded = newCustomer ? QStringList{"10 20 0"} : QStringList{"12 12 5", "0 -5 0"};
        QCOMPARE(ledger(1), recorded);
        QCOMPARE(box->text(), QString());
    }

    // Four rules: one running today, which raises the rate to 3 as the window opens, and three
    // checked against the purchase. A purchase of 10 earns 30 points and meets Coffee and
    // Collector but not Big spender.
    void rewardsAfterAPurchase()
    {
        const int id = addCustomer(Card);
        // Today as a day serial, used for both ends of the rule's range.
        const QString today = QString::number(qint64(DaySerial::fromDate(Clock::today())));
        const QStringList rules{
            QStringLiteral("1^1^^3^") + today + u'^' + today, QStringLiteral("1^0^Coffee^1^10^1"),
            QStringLiteral("1^0^Big spender^1^1000^1"), QStringLiteral("1^0^Collector^2^5")};
        for (const QString &details : rules)
            DbConnection().executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"),
                                           {details});
        open(Card);
        // The promotion running today raised the rate as the window opened.
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), QStringLiteral("3"));

        bool profileOff = false;
        const QStringList shown = purchaseReadingTheAlert(QStringLiteral("10"), &profileOff);
        // The profile is disabled while the alert is up.
        QVERIFY(profileOff);
        // Each met rule is its title and its sentence, with a blank line between rules.
        QCOMPARE(shown, (QStringList{"Coffee", " Spend at least $10 in a transaction ", "", "Collector",
                                     " Collect 5 points "}));
        QVERIFY(p->isEnabled());
        QVERIFY(!frmAlert::existing() || !frmAlert::existing()->isVisible());
        QCOMPARE(ledger(id), QStringList{"10 30 0"});
        // One of the two met rules is remembered: Coffee has the same form as the "in a
        // transaction" rules that manyRulesMet expects to be left out.
        QCOMPARE(
            scalar(QStringLiteral("SELECT count(*) FROM rewardsmet WHERE customer_id = ?"), {id}).toInt(), 1);
        QCOMPARE(w("txtTrans")->text(), QString());

        // Closing the profile puts the rate back to 2.
        click("btnOK");
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), QStringLiteral("2"));
    }

    // The database refuses to remember the rules met: the alert still tells them, the clerk is
    // told that they are not recorded, and the next purchase tells them again.
    void rewardsThatCannotBeRecorded()
    {
        const int id = addCustomer(Card);
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"),
                                       {QStringLiteral("1^0^Collector^2^5")});
        // Every insert into rewardsmet fails while the trigger exists.
        DbConnection().executeScript(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON rewardsmet BEGIN "
                                                    "SELECT RAISE(ABORT, 'refused for the test'); END"));
        open(Card);
        QCOMPARE(purchaseReadingTheAlert(QStringLiteral("10")),
                 (QStringList{"Collector", " Collect 5 points "}));
        // One message after the alert, saying the purchase stays and the rewards will come again.
        QCOMPARE(dialogs->texts().size(), 1);
        QVERIFY2(dialogs->lastText().startsWith(QStringLiteral(
                     "The purchase was recorded, but the rewards met could not be recorded, so "
                     "they will be announced again at the next purchase.")),
                 qPrintable(dialogs->lastText()));
        QCOMPARE(ledger(id), QStringList{"10 20 0"});
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM rewardsmet")).toInt(), 0);

        DbConnection().executeScript(QStringLiteral("DROP TRIGGER refuse"));
        // With the trigger gone, a 1.00 purchase meets Collector again and this time it is
        // recorded.
        QCOMPARE(purchaseReadingTheAlert(QStringLiteral("1")),
                 (QStringList{"Collector", " Collect 5 points "}));
        QCOMPARE(dialogs->texts().size(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM rewardsmet")).toInt(), 1);
        // Already remembered, Collector is not announced at the third purchase, so the alert never
        // comes up and nothing is read.
        QCOMPARE(purchaseReadingTheAlert(QStringLiteral("1")), QStringList{});
    }

    // A met rule reads as the profile's hidden sentence editor renders it with its own pattern:
    // the alert pattern of the stored layout, or whatever pattern the editor holds.
    void alertSentenceFromTheHiddenEditor_data()
    {
        QTest::addColumn<QString>("pattern"); // "" keeps the stored layout's
        QTest::addColumn<QString>("sentence");
        QTest::newRow("the layout's alert pattern") << ""
                                                    << " Spend at least $10 in a period of 1 days ";
        QTest::newRow("the editor's pattern changed") << "???[Spend;Collect] <number> dollars [now;lately]"
                                                      << "Spend 10 dollars lately ";
    }

    void alertSentenceFromTheHiddenEditor()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, sentence);
        addCustomer(Card);
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"),
                                       {QStringLiteral("1^0^Daily^1^10^2^1^1")});
        open(Card);
        // hwRule is the hidden editor through which met rules are rendered for the alert; changing
        // its pattern changes the sentence.
        ControlSite *hidden = p->form()->hwRule;
        QVERIFY(!hidden->isVisible());
        if (!pattern.isEmpty())
            hidden->wizard()->setPattern(pattern);
        // A single met rule, so the alert shows only its title and sentence, with no blank
        // separator.
        QCOMPARE(purchaseReadingTheAlert(QStringLiteral("10")), (QStringList{"Daily", sentence}));
    }

    // Right and Left pick the mode from the keyboard; the chosen box takes the focus.
    void arrowKeysSwitchTheMode()
    {
        // 12 points, so the redemption of 5 below is accepted and leaves 7.00.
        addEarning(addCustomer(Card), 5, 12);
        open(Card);
        QLineEdit *trans = w("txtTrans");
        QLineEdit *points = w("txtPoints");
        QTRY_COMPARE(QApplication::focusWidget(), trans);
        // Shift+Tab from the amount box lands on one of the mode radio buttons.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(qobject_cast<QRadioButton *>(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QVERIFY(w<QRadioButton>("optPoints")->isChecked());
        QCOMPARE(QApplication::focusWidget(), points);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        // Enter submits the redemption, and the focus stays in the points box for the next entry.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(w<QLabel>("lblPoints")->text(), QStringLiteral("7.00"));
        QCOMPARE(QApplication::focusWidget(), points);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(qobject_cast<QRadioButton *>(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QVERIFY(w<QRadioButton>("optTrans")->isChecked());
        QCOMPARE(QApplication::focusWidget(), trans);
    }

    // The History button opens the history on its first tab stop; closed, it gives the focus
    // back to the profile's control that had it. No key of its own opens it.
    void historyGivesTheFocusBack()
    {
        addEarning(addCustomer(Card), 5, 12);
        open(Card);
        QTRY_COMPARE(QApplication::focusWidget(), w("txtTrans"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w("txtNamePref"));
        // Alt+H does nothing; only the button opens the history.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::AltModifier);
        settle();
        QVERIFY(!frmHistory::existing());
        QCOMPARE(QApplication::focusWidget(), w("txtNamePref"));
        click("btnHistory");
        QVERIFY(frmHistory::existing());
        QTRY_COMPARE(QApplication::focusWidget(),
                     frmHistory::existing()->findChild<QWidget *>(QStringLiteral("txtHistory")));
        // The profile is disabled while the history is open.
        QVERIFY(!p->isEnabled());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        settle();
        QVERIFY(!frmHistory::existing());
        QVERIFY(p->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), w("txtNamePref"));
    }

    // The profile's close box while the reward alert is open: the profile stays, switched off
    // with its opener, until the alert is dismissed; nothing touches a window that is gone.
    void alertKeepsItsOwnersOff()
    {
        addCustomer(Card);
        DbConnection().executeNonQuery(
            QStringLiteral("INSERT INTO macros (type, details) VALUES (1, '1^0^Coffee^1^10^1')"));
        open(Card);
        // Starts true, so a close() that is never reached leaves the check below failing.
        bool closed = true;
        bool profileOff = false;
        bool openerOff = false;
        QTimer clerk;
        connect(&clerk, &QTimer::timeout, this, [&] {
            frmAlert *alert = frmAlert::existing();
            if (!alert || !alert->isVisible() || !alert->isActiveWindow())
                return;
            clerk.stop();
            // Asking to close while the alert is up must be refused.
            closed = p->close();
            settle();
            // Sampled after the refused close has been handled.
            profileOff = isOpen() && !p->isEnabled();
            openerOff = !opener->isEnabled();
            QTest::keyClick(alert, Qt::Key_Return);
        });
        clerk.start(0);
        // The focus is in the amount box after opening, so these keys type the purchase and Enter
        // submits it.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settle();

        QVERIFY(!closed);
        QVERIFY(profileOff);
        QVERIFY(openerOff);
        QVERIFY(isOpen());
        QVERIFY(p->isEnabled());
        // The opener stays disabled as long as the profile is open.
        QVERIFY(!opener->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), w("txtTrans"));
        // With the alert gone, close is accepted and the opener comes back.
        QVERIFY(p->close());
        settle();
        QVERIFY(opener->isEnabled());
    }

    // A close request (the close box, the window manager's) delivered from a turn of the event
    // loop that an Update or a save makes: refused while the operation runs, which then ends
    // whole with the window and the clerk's typing still there.
    void closeRequestWaitsForTheOperation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("reward check, where it yields after a met rule") << "rewards";
        QTest::newRow("update refused by a lock, at its message") << "update";
        QTest::newRow("save refused by a lock, at its message") << "save";
        QTest::newRow("card replacement, at its question") << "card";
    }

    void closeRequestWaitsForTheOperation()
    {
        QFETCH(QString, operation);
        const int id = addCustomer(Card);
        if (operation == QLatin1String("rewards"))
            for (int i = 1; i <= 4; ++i)
                DbConnection().executeNonQuery(
                    QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"),
                    {QStringLiteral("1^0^Collector %1^2^5").arg(i)});
        if (operation == QLatin1String("card"))
            DbConnection().executeNonQuery(QStringLiteral("INSERT INTO uncards VALUES ('555')"));
        open(Card);

        bool requested = false;
        // Sends a close request through the platform window once, as the close box would;
        // requested records that it was really sent during the operation.
        const auto requestClose = [&] {
            if (!requested) {
                requested = true;
                p->windowHandle()->close();
            }
        };
        Connection other;
        if (operation == QLatin1String("update") || operation == QLatin1String("save")) {
            // A short busy timeout, so the profile's write fails quickly behind the other program
            // instead of waiting.
            DbConnection().setBusyTimeout(50);
            other.open(folder->databasePath(), DatabasePassword());
            // Holds a read transaction on the file until the COMMIT below; the tests expect the
            // profile's writes to fail while it lasts.
            other.executeScript(QStringLiteral("BEGIN; SELECT count(*) FROM customers"));
        }
        if (operation != QLatin1String("rewards"))
            dialogs->whileShown([&](const QString &) { requestClose(); });

        QStringList shown;
        if (operation == QLatin1String("rewards")) {
            // The evaluation yields after each rule, the alert still hidden, and renders the met
            // rules through the profile's hidden editor; the clerk then reads the alert and
            // dismisses it.
            QTimer clerk;
            connect(&clerk, &QTimer::timeout, this, [&] {
                frmAlert *alert = frmAlert::existing();
                // Before the alert is visible the evaluation is still running; a close request is
                // sent only while the profile reports itself busy.
                if (!alert || !alert->isVisible()) {
                    if (p->busy())
                        requestClose();
                    return;
                }
                if (!alert->isActiveWindow())
                    return;
                clerk.stop();
                // Blank separators dropped: 4 rules give 8 lines, with the titles at 0, 2, 4 and
                // 6.
                shown = alert->form()->RichTextBox1->toPlainText().split(u'\n', Qt::SkipEmptyParts);
                QTest::keyClick(alert, Qt::Key_Return);
            });
            clerk.start(0);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else if (operation == QLatin1String("update")) {
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            retype(w("txtStreet"), QStringLiteral("New St"));
            if (operation == QLatin1String("card")) {
                retype(w("txtCard"), QStringLiteral("555"));
                dialogs->answer(MsgResult::No);
            }
            click("btnOK");
        }
        settle();

        // The close request was sent and refused: the window is open and enabled, and its opener
        // still off.
        QVERIFY(requested);
        QVERIFY(isOpen());
        QVERIFY(p->isEnabled());
        QVERIFY(!opener->isEnabled());
        if (operation == QLatin1String("rewards")) {
            QCOMPARE(shown.size(), 8);
            QCOMPARE(shown.first(), QStringLiteral("Collector 1"));
            QCOMPARE(shown.at(6), QStringLiteral("Collector 4"));
            // One purchase of 10 at rate 2, and all four Collector rules remembered.
            QCOMPARE(ledger(id), QStringList{"10 20 0"});
            QCOMPARE(
                scalar(QStringLiteral("SELECT count(*) FROM rewardsmet WHERE customer_id = ?"), {id}).toInt(),
                4);
            QTRY_COMPARE(QApplication::focusWidget(), w("txtTrans"));
            QCOMPARE(w("txtTrans")->text(), QString());
        } else if (operation == QLatin1String("update")) {
            // The refused Update keeps the amount and writes nothing.
            QCOMPARE(w("txtTrans")->text(), QStringLiteral("7"));
            QCOMPARE(ledger(id), QStringList{});
        } else {
            QCOMPARE(w("txtStreet")->text(), QStringLiteral("New St"));
            // The save, refused or answered No, keeps the street edit and shows the old card
            // number.
            QCOMPARE(w("txtCard")->text(), Card);
        }
        // Only the update and save rows opened it; ending its transaction lets the profile write
        // again.
        if (other.isOpen())
            other.executeScript(QStringLiteral("COMMIT"));

        // The window goes when the clerk closes it once nothing is under way.
        QVERIFY(p->close());
        settle();
        QVERIFY(!isOpen());
        QVERIFY(opener->isEnabled());
    }

    void manyRulesMet_data()
    {
        QTest::addColumn<bool>("marker");
        QTest::newRow("close request, keys and a click") << false;
        QTest::newRow("close request, keys, a click and the terminate marker") << true;
    }

    // A purchase that meets 2,000 rules, while the clerk asks the profile to close, presses Enter
    // and Escape and clicks Update again, and (second row) an uninstall leaves the terminate marker. The
    // check keeps turning the event loop, none of it half-acts: one purchase, every rule remembered as its
    // form says, the profile there until the check is over. Then the alert lists the 2,000 in order, or the
    // program ends.
    void manyRulesMet()
    {
        QFETCH(bool, marker);
        // Enough rules that the check runs through very many turns of the event loop.
        constexpr int Count = 2000;
        const int id = addCustomer(Card);
        // Day serial of day d of one fixed month, for the range rules.
        const auto date = [](int d) {
            return QString::number(qint64(DaySerial::fromDate(QDate(2026, 6, d))));
        };
        // The same day as the alert writes it, in the current locale.
        const auto shownDate = [](int d) {
            return QLocale().toString(QDate(2026, 6, d), QStringLiteral("d-MMM-yyyy"));
        };
        // Every form in turn, each met by $10 on 15 June; all but "in a transaction" are remembered.
        QStringList alertLines;
        QList<int> remembered;
        {
            // All the rules are inserted under one transaction rather than one commit each.
            Transaction unit(DbConnection());
            for (int n = 1; n <= Count; ++n) {
                const QString title = QStringLiteral("Reward %1").arg(n);
                QString details, sentence;
                // n % 4 cycles through four forms; case 0, in a transaction, is the only one not
                // remembered, so 1500 of the 2000 keys go into remembered.
                switch (n % 4) {
                case 0:
                    details = title + QStringLiteral("^1^5^1");
                    sentence = QStringLiteral(" Spend at least $5 in a transaction ");
                    break;
                case 1:
                    details = title + QStringLiteral("^1^5^2^30^1");
                    sentence = QStringLiteral(" Spend at least $5 in a period of 30 days ");
                    break;
                case 2:
                    details = title + QStringLiteral("^1^5^3^") + date(1) + u'^' + date(30);
                    sentence = QStringLiteral(" Spend at least $5 between %1 and %2 ")
                                   .arg(shownDate(1), shownDate(30));
                    break;
                default:
                    details = title + QStringLiteral("^2^5");
                    sentence = QStringLiteral(" Collect 5 points ");
                    break;
                }
                DbConnection().executeNonQuery(
                    QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"),
                    {QStringLiteral("1^0^") + details});
                if (n % 4 != 0)
                    remembered << int(DbConnection().lastInsertRowId());
                // A blank line before every title but the first: 2000 × 2 + 1999 = 5999 lines
                // expected.
                if (n > 1)
                    alertLines << QString();
                alertLines << title << sentence;
            }
            unit.commit();
        }

        // The main window watches for the marker; the profile is opened from it.
        opener.reset();
        // The main window replaces the opener, since its timer is what acts on the terminate
        // marker.
        QPointer<frmScan> main = frmScan::instance();
        // On leaving, the main window is deleted; if the program was told to end, an exit is
        // queued and exec() run once so the pending quit ends that loop, and the flag is reset for
        // the tests after.
        const auto restore = qScopeGuard([&] {
            delete main.data();
            if (ProgramEnded()) {
                // Asked to quit, the application ends every event loop started since at once: the
                // later tests' waits would not wait.
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
                QCoreApplication::exec();
                ResetProgramEnded();
            }
        });
        main->show();
        Recordset cust = OpenCustomerByCard(Card);
        p = frmProfile::instance();
        p->Display(cust, false);
        p->showOwnedBy(main);
        QVERIFY(QTest::qWaitForWindowActive(p));
        // Becomes null if the profile is deleted, which the turn callback reports.
        const QPointer<frmProfile> profile = p;

        // One turn of the event loop after another while the rules are checked, the alert not
        // yet up; the clerk and the uninstall act on some of them.
        int turns = 0;
        qint64 longest = 0;
        bool profileStayed = true;
        bool databaseStayed = true;
        QStringList shown;
        QElapsedTimer sinceTurn;
        QTimer turn;
        // Runs on each turn of the loop the rule check lets through, measuring the gap since the
        // turn before.
        connect(&turn, &QTimer::timeout, this, [&] {
            if (!profile) {
                profileStayed = false;
                return;
            }
            // The program's connection must stay open through the whole check, even after the
            // marker.
            databaseStayed = databaseStayed && DbConnection().isOpen();
            frmAlert *alert = frmAlert::existing();
            if (alert && alert->isVisible()) {
                if (!alert->isActiveWindow())
                    return;
                // Once the alert is active the check is over: its text is read and it is
                // dismissed.
                turn.stop();
                longest = std::max(longest, sinceTurn.elapsed());
                shown = alert->form()->RichTextBox1->toPlainText().split(u'\n');
                QTest::keyClick(alert, Qt::Key_Return);
                return;
            }
            longest = std::max(longest, sinceTurn.restart());
            switch (++turns) {
            // Turn 100 sends a close request; turn 200 Enter, Escape and a second Update; turn
            // 300, in the marker row, writes the terminate file and fires the main window's timer
            // by hand.
            case 100:
                profile->windowHandle()->close();
                break;
            case 200:
                QTest::keyClick(profile->windowHandle(), Qt::Key_Return);
                QTest::keyClick(profile->windowHandle(), Qt::Key_Escape);
                click("btnUpdate");
                break;
            case 300:
                if (marker) {
                    folder->writeFile(QStringLiteral("terminate"), "terminate!\r\n");
                    GuiTest::fire(main->timer1());
                }
                break;
            default:
                break;
            }
        });
        QTRY_COMPARE(QApplication::focusWidget(), w("txtTrans"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10"));
        sinceTurn.start();
        turn.start(0);
        // Enter submits the purchase; it returns once the check, and the alert if any, are done.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // A timer still running means the alert never came up, so the gap from the last turn up to
        // now counts too.
        if (turn.isActive())
            longest = std::max(longest, sinceTurn.elapsed());
        turn.stop();

        // The main window's timer ticks once a second: a longer stall would miss its turn.
        QVERIFY2(turns >= Count, qPrintable(QStringLiteral("%1 turns").arg(turns)));
        QVERIFY2(longest < 1000,
                 qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(longest)));
        QVERIFY(profileStayed);
        QVERIFY(databaseStayed);
        QVERIFY(profile);
        if (marker) {
            // Ended, but only once the check was over; no alert came up.
            QVERIFY(ProgramEnded());
            QVERIFY(shown.isEmpty());
            QVERIFY(!frmAlert::existing() || !frmAlert::existing()->isVisible());
            settle();
            // After the deferred deletes, the main window and the profile are gone and the
            // program's connection is closed.
            QVERIFY(!main);
            QVERIFY(!profile);
            QVERIFY(!DbConnection().isOpen());
        } else {
            QVERIFY(!ProgramEnded());
            QCOMPARE(shown.size(), alertLines.size());
            QCOMPARE(shown, alertLines);
            QVERIFY(isOpen());
            QVERIFY(p->isEnabled());
            QTRY_COMPARE(QApplication::focusWidget(), w("txtTrans"));
        }

        // A fresh connection, since the program's own is closed in the marker row.
        Connection db;
        db.open(folder->databasePath(), DatabasePassword());
        QStringList rows;
        for (Recordset rs = db.execute(
                 QStringLiteral("SELECT amount, points FROM transactions WHERE customer_id = ?"), {id});
             !rs.eof(); rs.moveNext())
            rows << rs.value(0).toString() + u' ' + rs.value(1).toString();
        // Exactly one purchase despite the second Update click at turn 200.
        QCOMPARE(rows, QStringList{"10 20"});
        QList<int> met;
        for (Recordset rs =
                 db.execute(QStringLiteral("SELECT macro_id, [date] FROM rewardsmet WHERE customer_id = ? "
                                           "ORDER BY macro_id"),
                            {id});
             !rs.eof(); rs.moveNext()) {
            met << rs.value(0).toInt();
            // Each remembered rule carries the mock clock's now as its date.
            QCOMPARE(rs.value(1).toDouble(), DaySerial::fromDateTime(Clock::now()));
        }
        // Only the forms that are remembered, in key order.
        QCOMPARE(met, remembered);
    }

    // A stored date of birth can be cleared: select all and Delete leave the editor with no value,
    // and OK stores NULL.
    void dateOfBirthCanBeEmpty()
    {
        const int id = addCustomer(Card);
        DbConnection().executeNonQuery(QStringLiteral("UPDATE customers SET dob = ? WHERE customer_id = ?"),
                                       {DaySerial::fromDate(QDate(1980, 3, 7)), id});
        open(Card);
        auto *dob = w<NullableDateEdit>("dtDOB");
        QCOMPARE(dob->value(), std::optional<QDate>(QDate(1980, 3, 7)));
        // Shown as day, full month name and year in the editor's locale.
        QCOMPARE(dob->text(), dob->locale().toString(QDate(1980, 3, 7), QStringLiteral("d MMMM yyyy")));
        dob->setFocus();
        dob->selectAll();
        QTest::keyClick(dob, Qt::Key_Delete);
        QCOMPARE(dob->value(), std::nullopt);
        click("btnOK");
        QVERIFY(scalar(QStringLiteral("SELECT dob FROM customers WHERE customer_id = ?"), {id}).isNull());
    }

    // Every way of typing reads as the same day d; an empty box stores NULL.
    void dateOfBirthAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDate>("stored"); // invalid: Null
        const QDate d(1985, 3, 12);
        QTest::newRow("slashes") << "12/03/1985" << d;
        QTest::newRow("digits alone") << "12031985" << d;
        QTest::newRow("blanks") << "12 3 1985" << d;
        QTest::newRow("abbreviated month") << "12 Mar 1985" << d;
        QTest::newRow("month by name, lower case") << "12 march 1985" << d;
        QTest::newRow("year first") << "1985-03-12" << d;
        QTest::newRow("two-digit year") << "12/03/85" << d;
        QTest::newRow("nothing typed") << "" << QDate();
    }

    // The clerk types a date of birth as it comes and Tabs on to the phone: the box then shows
    // the date it read, and OK stores exactly that.
    void dateOfBirthAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QDate, stored);
        const int id = addCustomer(Card);
        open(Card);
        tabToTheDateOfBirth();
        auto *dob = w<NullableDateEdit>("dtDOB");
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w("txtPhone"));
        // After Tab the box shows the date it read in the d MMMM yyyy form, or nothing.
        QCOMPARE(dob->text(), stored.isValid() ? dob->locale().toString(stored, QStringLiteral("d MMMM yyyy"))
                                               : QString());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5550100"));
        click("btnOK");
        QCOMPARE(dialogs->texts(), QStringList{});
        QVERIFY(!isOpen());
        QCOMPARE(storedDob(id), stored.isValid() ? std::optional<QDate>(stored) : std::nullopt);
        QCOMPARE(scalar(QStringLiteral("SELECT phone FROM customers WHERE customer_id = ?"), {id}).toString(),
                 QStringLiteral("5550100"));
    }

    // A day the month lacks, month 13 and a year past the mock clock's today each get their own
    // message.
    void dateOfBirthRefusedKeepsTheFocus_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such day")
            << "31/02/1985"
            << "The date of birth \"31/02/1985\" does not exist: February 1985 has no "
               "day 31.";
        QTest::newRow("month 13")
            << "12/13/1985"
            << "The date of birth \"12/13/1985\" could not be read. Please type the day, "
               "the month and the year, for example 12 3 1985 or 12 March 1985.";
        QTest::newRow("after today") << "12/03/2099"
                                     << "The date of birth \"12/03/2099\" is after today.";
    }

    // Text the box cannot read is refused when the clerk leaves it, by Tab or by the mouse: the
    // message says why and the focus stays in the box, with the text to correct.
    void dateOfBirthRefusedKeepsTheFocus()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const int id = addCustomer(Card);
        open(Card);
        tabToTheDateOfBirth();
        auto *dob = w<NullableDateEdit>("dtDOB");
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // Tab is refused with one exclamation message, and the focus stays with the refused text.
        QCOMPARE(dialogs->texts(), QStringList{message});
        QCOMPARE(dialogs->messages().first().icon, MsgIcon::Exclamation);
        QCOMPARE(QApplication::focusWidget(), dob);
        QCOMPARE(dob->text(), typed);

        // Leaving by the mouse is refused the same way, with a second message; the focus may come
        // back a turn later, hence the retrying compare.
        QTest::mouseClick(w("txtPhone"), Qt::LeftButton);
        QTRY_COMPARE(QApplication::focusWidget(), dob);
        QCOMPARE(dialogs->texts(), (QStringList{message, message}));
        QCOMPARE(dob->text(), typed);

        // Retyped over the refused text, which stays selected, the box lets the clerk go on.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12 3 1985"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w("txtPhone"));
        QCOMPARE(dob->value(), std::optional<QDate>(QDate(1985, 3, 12)));
        // No third message: the corrected date is accepted.
        QCOMPARE(dialogs->texts().size(), 2);
        // Nothing is stored yet; only a save would write it.
        QCOMPARE(storedDob(id), std::nullopt);
    }

    void dateOfBirthRefusedIsNeverSaved_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "ok";
        QTest::newRow("Escape, Yes") << "escape";
        QTest::newRow("Update of a new customer") << "update";
    }

    // Saving with a text the box cannot read stores nothing: the refusal, the focus back in the box.
    void dateOfBirthRefusedIsNeverSaved()
    {
        QFETCH(QString, how);
        // Only the Update row uses a new customer (card 777), which that Update would store.
        const bool newCustomer = how == QLatin1String("update");
        if (!newCustomer)
            addCustomer(Card);
        open(newCustomer ? QStringLiteral("777") : Card);
        // An amount, typed into the amount box that has the focus, so the Update has something to
        // submit.
        if (newCustomer)
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10"));
        tabToTheDateOfBirth();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("31/02/1985"));
        QStringList expected;
        // Escape after a change asks the save question first; Yes leads to the same date refusal.
        if (how == QLatin1String("escape")) {
            dialogs->answer(MsgResult::Yes);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            expected << QStringLiteral("Do you want to save changes to the customer's profile?");
        } else {
            click(newCustomer ? "btnUpdate" : "btnOK");
        }
        expected << QStringLiteral(
            "The date of birth \"31/02/1985\" does not exist: February 1985 has no day 31.");
        QCOMPARE(dialogs->texts(), expected);
        QVERIFY(isOpen());
        QCOMPARE(QApplication::focusWidget(), w<NullableDateEdit>("dtDOB"));
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM customers WHERE dob IS NOT NULL")).toInt(), 0);
        // The new customer is not stored at all, and no purchase row is written.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), newCustomer ? 0 : 1);
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM transactions")).toInt(), 0);
    }

    // Another program holding the file while a purchase commits: the purchase is reported as not
    // kept and keeps its amount; once the reader is gone the next one is stored, and only it counts.
    void purchaseRefusedByAReaderIsNotKept()
    {
        const int id = addCustomer(Card);
        addEarning(id, 10, 150);
        open(Card);
        // Rate 1: the later purchase of 11 earns 11, giving 150 + 11 = 161.00.
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("1"));
        DbConnection().setBusyTimeout(50);
        Connection other;
        other.open(folder->databasePath(), DatabasePassword());
        // The open read transaction makes the purchase's commit wait out the 50 ms timeout and
        // fail.
        other.executeScript(QStringLiteral("BEGIN; SELECT count(*) FROM transactions"));

        QTest::mouseClick(w("txtTrans"), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), w("txtTrans"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dialogs->texts().size(), 1);
        QVERIFY(dialogs->lastText().startsWith(
            QStringLiteral("The update could not be recorded; nothing of it was kept.")));
        QVERIFY(dialogs->lastText().contains(QStringLiteral("Another program is using the database.")));
        QCOMPARE(w("txtTrans")->text(), QStringLiteral("7"));
        // The balance stays as it was.
        QCOMPARE(w<QLabel>("lblPoints")->text(), QStringLiteral("150.00"));
        other.executeScript(QStringLiteral("COMMIT"));

        QCOMPARE(QApplication::focusWidget(), w("txtTrans"));
        // Backspace removes the 7 kept in the box, so it then holds 11.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("11"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dialogs->texts().size(), 1);
        QCOMPARE(w<QLabel>("lblPoints")->text(), QStringLiteral("161.00"));
        QCOMPARE(ledger(id), (QStringList{"150 150 0", "11 11 0"}));
        // Reopening the database shows the rows were committed to the file.
        DbConnection().close();
        folder->openDatabase();
        QCOMPARE(ledger(id), (QStringList{"150 150 0", "11 11 0"}));
    }

    // Another program holding the file when OK saves: the window stays open with the edits,
    // and the next OK stores them for real.
    void saveRefusedByAReaderKeepsTheEdits()
    {
        const int id = addCustomer(Card);
        open(Card);
        DbConnection().setBusyTimeout(50);
        Connection other;
        other.open(folder->databasePath(), DatabasePassword());
        other.executeScript(QStringLiteral("BEGIN; SELECT count(*) FROM customers"));
        retype(w("txtStreet"), QStringLiteral("New St"));
        // The save cannot go through while the other program reads: one message, and the window
        // stays open.
        click("btnOK");
        QCOMPARE(dialogs->texts().size(), 1);
        QVERIFY(dialogs->lastText().startsWith(QStringLiteral("The customer's profile could not be saved.")));
        QVERIFY(isOpen());
        QCOMPARE(w("txtStreet")->text(), QStringLiteral("New St"));
        other.executeScript(QStringLiteral("COMMIT"));

        click("btnOK");
        QVERIFY(!isOpen());
        QCOMPARE(dialogs->texts().size(), 1);
        // Reopening shows the street was committed to the file.
        DbConnection().close();
        folder->openDatabase();
        QCOMPARE(scalar(QStringLiteral("SELECT post_street FROM customers WHERE customer_id = ?"), {id})
                     .toString(),
                 QStringLiteral("New St"));
    }

    void escapeAfterARefusedSaveAsks_data()
    {
        QTest::addColumn<bool>("newCustomer");
        QTest::addColumn<bool>("byUpdate"); // the new customer stored by a purchase, else by OK
        QTest::newRow("stored customer, OK") << false << false;
        QTest::newRow("new customer, OK") << true << false;
        QTest::newRow("new customer, purchase") << true << true;
    }

    // A save that another program's lock refused leaves the edits the window's alone: Escape
    // then asks the save question, and Yes stores them once the file is free.
    void escapeAfterARefusedSaveAsks()
    {
        QFETCH(bool, newCustomer);
        QFETCH(bool, byUpdate);
        const QString card = newCustomer ? QStringLiteral("777") : Card;
        if (!newCustomer)
            addCustomer(Card);
        open(card);
        DbConnection().setBusyTimeout(50);
        Connection other;
        other.open(folder->databasePath(), DatabasePassword());
        other.executeScript(QStringLiteral("BEGIN; SELECT count(*) FROM customers"));

        QTRY_COMPARE(QApplication::focusWidget(), w("txtTrans"));
        for (int i = 0; i < 4; ++i) // notes, preferred name, first name, last name
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w("txtNameLast"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Smith"));
        // byUpdate: the new customer is to be stored by a purchase of 10 sent with Enter in the
        // amount box; otherwise OK saves.
        if (byUpdate) {
            QTest::mouseClick(w("txtTrans"), Qt::LeftButton);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else {
            click("btnOK");
        }
        // Either way the write is refused with one message naming the other program.
        QCOMPARE(dialogs->texts().size(), 1);
        QVERIFY(dialogs->lastText().contains(QStringLiteral("Another program is using the database.")));
        QVERIFY(isOpen());
        other.executeScript(QStringLiteral("COMMIT"));

        const QString question = QStringLiteral("Do you want to save changes to the customer's profile?");
        const QString pending =
            QStringLiteral("Please click the Update button to submit a transaction or redeem points.");
        // Answers are used in order: Yes to the save question, then Cancel to the pending-amount
        // warning that only the purchase row raises.
        dialogs->answer(MsgResult::Yes);
        dialogs->answer(MsgResult::Cancel); // the amount left in its box is dropped
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // mid(1) skips the refusal message from before.
        QCOMPARE(dialogs->texts().mid(1),
                 byUpdate ? (QStringList{question, pending}) : QStringList{question});
        QVERIFY(!isOpen());
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM customers WHERE card_number = ? AND name_last = "
                                       "'Smith'"),
                        {card})
                     .toInt(),
                 1);
        // The 10 left in the amount box is dropped, so no transaction is stored.
        QCOMPARE(scalar(QStringLiteral("SELECT count(*) FROM transactions")).toInt(), 0);
    }

    // Another program writing the file when the profile opens: the balance is shown as unread,
    // never as a number, and a redemption is not refused as an overdraft on it.
    void unreadBalanceIsNeverANumber()
    {
        const int id = addCustomer(Card);
        addEarning(id, 10, 12);
        DbConnection().setBusyTimeout(50);
        Connection other;
        other.open(folder->databasePath(), DatabasePassword());
        Recordset cust = OpenCustomerByCard(Card);
        p = frmProfile::instance();
        // Taken after the customer row is read but before Display, so the window still opens while
        // its read of the points fails.
        other.executeScript(QStringLiteral("BEGIN EXCLUSIVE"));
        p->Display(cust, false);
        p->showOwnedBy(opener.get());
        QVERIFY(QTest::qWaitForWindowActive(p));
        // A text in place of a balance, and one message.
        QCOMPARE(w<QLabel>("lblPoints")->text(), QStringLiteral("could not be read"));
        QCOMPARE(dialogs->texts().size(), 1);
        QVERIFY(dialogs->lastText().startsWith(QStringLiteral("The customer's points could not be read.")));

        QTest::mouseClick(w<QRadioButton>("optPoints"), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), w("txtPoints"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
        // The redemption of 5 is submitted against a balance that was never read.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The Update reads the points inside its own unit, which waits for the other program.
        QVERIFY2(dialogs->lastText().startsWith(QStringLiteral(
                     "The update could not be recorded; nothing of it was kept. Please try again.")),
                 qPrintable(dialogs->lastText()));
        QCOMPARE(w("txtPoints")->text(), QStringLiteral("5"));
        // Rolling back leaves the ledger as it was: only the 12-point earning.
        other.executeScript(QStringLiteral("ROLLBACK"));
        QCOMPARE(ledger(id), QStringList{"12 12 0"});

        // With the file free again the same Update reads the balance and goes through.
        QCOMPARE(QApplication::focusWidget(), w("txtPoints"));
        // Enter again in the points box, which kept the 5: the redemption marks 5 on the earning
        // and the balance reads 7.00.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(dialogs->texts().size(), 2);
        QCOMPARE(ledger(id), (QStringList{"12 12 5", "0 -5 0"}));
        QCOMPARE(w<QLabel>("lblPoints")->text(), QStringLiteral("7.00"));
    }
};

// Creates the QApplication the widgets need and runs each private slot, with init before it and
// cleanup after.
QTEST_MAIN(TestProfile)
#include "testprofile.moc"
