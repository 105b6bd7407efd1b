// The main window: the card box, the search and the buttons, driven by keys and clicks.
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include "backoffice/frmadmin.h"
#include "backoffice/frmlogin.h"
#include "desk/core/database.h"
#include "desk/core/settings.h"
#include "desk/core/sharedprocs.h"
#include "desk/frmalert.h"
#include "desk/frmbrowse.h"
#include "desk/frmhistory.h"
#include "desk/frmprofile.h"
#include "desk/frmscan.h"
#include "desk/module1.h"
#include "ui_frmadmin.h"
#include "ui_frmprofile.h"
#include "ui_frmscan.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include "guitest.h"

using namespace GuiTest;

// Qt Test fixture that drives the real main window with synthetic keys and clicks against a fresh
// database folder for each test. Dialogs go to a scripted service, so tests queue answers and then
// read back the texts, buttons, icons and beeps that were requested. Every private slot below runs
// between init and cleanup, and each `_data` slot feeds rows to the test of the same name.
class TestScan : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Tests queue answers with answer(), hook shown dialogs with whileShown(), and check texts(),
    // messages(), lastText() and beeps(); it is rebuilt in every init, so counts start from zero
    // in each test.
    std::unique_ptr<ScriptedDialogService> m_dialogs;
    // Not owned: it comes from frmScan::instance() in each init, and cleanup only closes windows
    // through closeAll().
    frmScan *m_scan = nullptr;

    // The card number field on the scan form; nearly every card is typed or set here.
    QLineEdit *box() { return m_scan->form()->txtCardNumber; }
    // Null means no profile window exists, which the tests use as proof that no search opened one.
    frmProfile *openProfile() { return frmProfile::existing(); }

    // Tests call this before acting, mainly for "cardlen" and "adminpass"; the window reads the
    // setting when it handles keys or clicks.
    void setSetting(const QString &key, const QString &value) { SetConfig(key, value); }

    // Keys go where the clerk's keyboard goes: to the control that has the focus, else to the
    // active window.
    static QWidget *keyboard()
    {
        // When nothing has focus and no window is active this returns null; the QVERIFY in type
        // and press then records a failure and returns from the helper only, so the calling test
        // is still marked failed.
        return QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    }
    static void type(const QString &text)
    {
        QVERIFY(keyboard());
        QTest::keyClicks(keyboard(), text);
    }
    static void press(Qt::Key key)
    {
        QVERIFY(keyboard());
        QTest::keyClick(keyboard(), key);
    }
    // Finds a named child of the open profile, or null when none is open, so focus comparisons
    // against it fail rather than crash when no profile exists.
    static QWidget *profileBox(const char *name)
    {
        return frmProfile::existing() ? frmProfile::existing()->findChild<QWidget *>(QLatin1String(name))
                                      : nullptr;
    }
    // Counts transaction rows for a card by joining on customer_id; the card is bound as a
    // parameter, so numbers with quotes need no escaping.
    static int rows(const QString &card)
    {
        return DbConnection()
            .scalar(QStringLiteral("SELECT count(*) FROM transactions t JOIN customers c USING (customer_id) "
                                   "WHERE c.card_number = ?"),
                    {card})
            .toInt();
    }

private slots:
    // The dialog service is made first and the database is opened before the window is shown. The
    // wait for exposure lets later key events reach a mapped window, and the focus on the card
    // field is what keyboard() relies on.
    void init()
    {
        m_dialogs = std::make_unique<ScriptedDialogService>();
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
        m_scan = frmScan::instance();
        m_scan->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_scan));
        box()->setFocus();
    }

    // Windows are closed while the database folder still exists; the folder and then the dialog
    // service are released afterwards.
    void cleanup()
    {
        closeAll();
        m_folder.reset();
        m_dialogs.reset();
    }

    // Checks the window's texts, captions, field limits and logo against fixed values; any change
    // to the form must keep them.
    void layoutAsStored()
    {
        QCOMPARE(m_scan->windowTitle(), QStringLiteral("Brightstub Loyalty"));
        QCOMPARE(m_scan->form()->Label1->text(), QStringLiteral("Ready to Scan Card"));
        QCOMPARE(m_scan->form()->TitleBox2->banner()->Text1().toString(),
                 QStringLiteral("New or Existing Customer"));
        QCOMPARE(m_scan->form()->btnSearch->button()->Caption(), QStringLiteral("Search/Add"));
        QCOMPARE(m_scan->form()->btnBrowse->button()->Caption(), QStringLiteral("Browse"));
        QCOMPARE(m_scan->form()->btnAdmin->button()->Caption(), QStringLiteral("ADMIN"));
        QCOMPARE(m_scan->form()->btnHelp->button()->Caption(), QStringLiteral("HELP"));
        // 32 is the most a card field can hold; longer typed input is cut at this length.
        QCOMPARE(box()->maxLength(), 32);
        QCOMPARE(box()->font().family(), QStringLiteral("Arial"));
        QVERIFY(!m_scan->form()->cLogo->pixmap().isNull());
        // The logo must load and keep its 147 by 45 size.
        QCOMPARE(m_scan->form()->cLogo->pixmap().size(), QSize(147, 45));
    }

    // Of "1a2 -3" only the three digits get in, giving "123". Backspace is swallowed. Left puts
    // the cursor before the "3", so Delete leaves "12". A Ctrl+V paste of "999" is refused.
    void onlyDigitsGetIn()
    {
        QTest::keyClicks(box(), QStringLiteral("1a2 -3"));
        QCOMPARE(box()->text(), QStringLiteral("123"));
        QTest::keyClick(box(), Qt::Key_Backspace);
        QCOMPARE(box()->text(), QStringLiteral("123")); // Backspace is dropped
        QTest::keyClick(box(), Qt::Key_Left);
        QTest::keyClick(box(), Qt::Key_Delete);
        QCOMPARE(box()->text(), QStringLiteral("12"));
        QApplication::clipboard()->setText(QStringLiteral("999"));
        QTest::keyClick(box(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box()->text(), QStringLiteral("12"));
        // None of these keys may start a search.
        QVERIFY(!openProfile());
    }

    // With "cardlen" at 8, the seventh digit does nothing and the eighth starts the search at
    // once. The field is then emptied and the main window is switched off while the profile is
    // open.
    void autoSearchAtCardLength()
    {
        setSetting(QStringLiteral("cardlen"), QStringLiteral("8"));
        QTest::keyClicks(box(), QStringLiteral("1234567"));
        QVERIFY(!openProfile());
        QTest::keyClicks(box(), QStringLiteral("8"));
        QVERIFY(openProfile());
        QVERIFY(openProfile()->isVisible());
        QCOMPARE(box()->text(), QString());
        QVERIFY(!m_scan->isEnabled());
    }

    // A "cardlen" of 0 turns off the automatic search, so even 11 digits wait for Return.
    void enterSearchesWhenNoCardLength()
    {
        setSetting(QStringLiteral("cardlen"), QStringLiteral("0"));
        QTest::keyClicks(box(), QStringLiteral("12345678901"));
        QVERIFY(!openProfile());
        QTest::keyClick(box(), Qt::Key_Return);
        QVERIFY(openProfile());
        QCOMPARE(box()->text(), QString());
    }

    // Each way of searching with an empty field beeps once and opens nothing, so the beep count
    // goes 1, then 2.
    void emptyBoxBeeps()
    {
        click(m_scan->form()->btnSearch);
        QCOMPARE(m_dialogs->beeps(), 1);
        QTest::keyClick(box(), Qt::Key_Return);
        QCOMPARE(m_dialogs->beeps(), 2);
        QVERIFY(!openProfile());
    }

    void disabledCardAsksFirst_data()
    {
        QTest::addColumn<MsgResult>("answer");
        QTest::newRow("no keeps it disabled") << MsgResult::No;
        QTest::newRow("yes reactivates") << MsgResult::Yes;
    }

    // Card 4711 is put on the deactivated list, and the question must be Yes/No with the question
    // icon and No as the default. On No the list row stays and the number remains in the field; on
    // Yes the row is removed and the profile opens.
    void disabledCardAsksFirst()
    {
        QFETCH(MsgResult, answer);
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO uncards VALUES ('4711')"));
        m_dialogs->answer(answer);
        QTest::keyClicks(box(), QStringLiteral("4711"));
        click(m_scan->form()->btnSearch);
        QCOMPARE(m_dialogs->texts(),
                 QStringList{
                     QStringLiteral("This card number has been deactivated. Do you wish to reactivate it?")});
        const MessageRequest &q = m_dialogs->messages().first();
        QCOMPARE(q.buttons, MsgButtons::YesNo);
        QCOMPARE(q.icon, MsgIcon::Question);
        QCOMPARE(q.defaultButton, 1); // No
        // The row count of uncards shows whether the answer reached the database.
        const int left = DbConnection().scalar(QStringLiteral("SELECT COUNT(*) FROM uncards")).toInt();
        if (answer == MsgResult::No) {
            QCOMPARE(left, 1);
            QVERIFY(!openProfile());
            QCOMPARE(box()->text(), QStringLiteral("4711"));
        } else {
            QCOMPARE(left, 0);
            QVERIFY(openProfile());
        }
    }

    // A lookup the database refuses says why in words, never the statement, and keeps the number.
    void lookupRefusedSaysWhy_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a table the file lacks")
            << "layout"
            << "The database does not have the layout this version of the program needs (no such table: "
               "uncards).";
        QTest::newRow("reactivated while another program writes") << "lock"
                                                                  << "Another program is using the database.";
    }

    // One row drops the uncards table so the lookup itself fails. The other row has a second
    // connection hold a write lock while the clerk answers Yes, so the reactivation write fails.
    // In both rows the field keeps 4711 and no profile opens.
    void lookupRefusedSaysWhy()
    {
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        // Declared at function scope so that in the lock row the second connection and its lock
        // last through the search.
        Connection other;
        if (cause == QLatin1String("layout")) {
            DbConnection().executeScript(QStringLiteral("DROP TABLE uncards"));
        } else {
            DbConnection().executeNonQuery(QStringLiteral("INSERT INTO uncards VALUES ('4711')"));
            other.open(m_folder->databasePath(), DatabasePassword());
            // BEGIN IMMEDIATE takes the write lock at once, and the 20 ms busy timeout makes the
            // main connection give up quickly instead of waiting.
            other.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
            DbConnection().setBusyTimeout(20);
            m_dialogs->answer(MsgResult::Yes);
        }
        QTest::keyClicks(box(), QStringLiteral("4711"));
        QTest::keyClick(box(), Qt::Key_Return);
        // The critical message is the fixed first line, a blank line and then the row's reason.
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("The card could not be looked up.\n\n") + reason);
        QCOMPARE(m_dialogs->messages().last().icon, MsgIcon::Critical);
        QVERIFY(!openProfile());
        QCOMPARE(box()->text(), QStringLiteral("4711"));
    }

    // An unknown number opens an empty profile carrying the number as typed, leading zeros
    // included. Opening it writes no customer row.
    void unknownNumberOpensANewRecordCarryingIt()
    {
        QTest::keyClicks(box(), QStringLiteral("0042"));
        QTest::keyClick(box(), Qt::Key_Return);
        QVERIFY(openProfile());
        QCOMPARE(openProfile()->form()->txtCard->text(), QStringLiteral("0042"));
        QCOMPARE(openProfile()->form()->txtNameLast->text(), QString());
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), 0);
    }

    // A known card loads the stored customer's fields into the profile.
    void existingNumberOpensThatCustomer()
    {
        DbConnection().executeNonQuery(QStringLiteral(
            "INSERT INTO customers (customer_id, card_number, name_first) VALUES (5, '777', 'Ann')"));
        QTest::keyClicks(box(), QStringLiteral("777"));
        QTest::keyClick(box(), Qt::Key_Return);
        QVERIFY(openProfile());
        QCOMPARE(openProfile()->form()->txtNameFirst->text(), QStringLiteral("Ann"));
    }

    // A number containing a quote must still find its own customer row.
    void pastedQuoteIsSearchedAsTyped()
    {
        const QString card = QStringLiteral("12'34");
        DbConnection().executeNonQuery(
            QStringLiteral("INSERT INTO customers (card_number, name_last) VALUES (?, 'Quote')"), {card});
        // setText goes around the key filter that drops non-digits, so the quote reaches the
        // search.
        box()->setText(card); // pasted with the mouse: the key filter never sees it
        click(m_scan->form()->btnSearch);
        QVERIFY(openProfile());
        QCOMPARE(openProfile()->form()->txtCard->text(), card);
        QCOMPARE(openProfile()->form()->txtNameLast->text(), QStringLiteral("Quote"));
    }

    void adminPicksSignInOnlyWithAPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("window");
        QTest::newRow("no password") << QString() << "frmAdmin";
        QTest::newRow("password") << "secret"
                                  << "frmLogin";
    }

    // An empty admin password opens settings directly, while "secret" asks for a sign-in first.
    // Exactly one of the two windows may exist. The main window is switched off while it shows and
    // switched back on when it closes.
    void adminPicksSignInOnlyWithAPassword()
    {
        QFETCH(QString, password);
        QFETCH(QString, window);
        setSetting(QStringLiteral("adminpass"), password);
        click(m_scan->form()->btnAdmin);
        QWidget *shown = window == QLatin1String("frmAdmin") ? static_cast<QWidget *>(frmAdmin::existing())
                                                             : static_cast<QWidget *>(frmLogin::existing());
        QVERIFY(shown);
        QVERIFY(shown->isVisible());
        QVERIFY(!(window == QLatin1String("frmAdmin") ? static_cast<QWidget *>(frmLogin::existing())
                                                      : static_cast<QWidget *>(frmAdmin::existing())));
        QVERIFY(!m_scan->isEnabled());
        shown->close();
        QVERIFY(m_scan->isEnabled());
    }

    // A missing key behaves like an empty password, and opening settings does not create it.
    void adminWithoutThePasswordKeyOpensSettings()
    {
        Settings().remove(QStringLiteral("adminpass"));
        click(m_scan->form()->btnAdmin);
        QVERIFY(frmAdmin::existing());
        QCOMPARE(Settings().item(QStringLiteral("adminpass")), QString());
    }

    // Browse opens the customer list and switches the main window off while it shows.
    void browseOpensTheList()
    {
        click(m_scan->form()->btnBrowse);
        QVERIFY(frmBrowse::existing());
        QVERIFY(!m_scan->isEnabled());
    }

    // A queue of customers served by keyboard alone, with a card reader that ends with Enter.
    void serveAQueueByKeyboard_data()
    {
        QTest::addColumn<bool>("rewarded");
        QTest::newRow("no reward") << false;
        QTest::newRow("reward alert after each purchase of 10 or more") << true;
    }

    // Card 1001 gets amounts 10 and 12, Escape closes its profile, then card 1002 gets 5, all
    // typed at the focus. With the macro row present the test expects two alerts over these three
    // purchases, and none without it. The timer stands in for the clerk.
    void serveAQueueByKeyboard()
    {
        QFETCH(bool, rewarded);
        // A cardlen of 0 makes each card wait for Return, as a reader that ends with Enter would.
        setSetting(QStringLiteral("cardlen"), QStringLiteral("0"));
        if (rewarded)
            DbConnection().executeNonQuery(
                QStringLiteral("INSERT INTO macros (type, details) VALUES (1, '1^0^Coffee^1^10^1')"));
        // The clerk reads the alert and dismisses it with Enter; the evaluation waits meanwhile.
        int alerts = 0;
        // With an interval of 0 the timer fires on every pass of the event loop, including the
        // loop of a modal alert, so it can press Return while the purchase waits. It only acts on
        // a visible, active alert.
        QTimer clerk;
        connect(&clerk, &QTimer::timeout, this, [&] {
            frmAlert *alert = frmAlert::existing();
            if (alert && alert->isVisible() && alert->isActiveWindow()) {
                ++alerts;
                press(Qt::Key_Return);
            }
        });
        clerk.start(0);

        QApplication::setActiveWindow(m_scan);
        QVERIFY(QTest::qWaitForWindowActive(m_scan));
        QCOMPARE(QApplication::focusWidget(), box());
        type(QStringLiteral("1001"));
        press(Qt::Key_Return);
        QVERIFY(openProfile());
        // Focus reaches the amount field only after the profile has loaded, so the test waits for
        // it before typing.
        QTRY_COMPARE(QApplication::focusWidget(), profileBox("txtTrans"));
        for (const QString &amount : {QStringLiteral("10"), QStringLiteral("12")}) {
            type(amount);
            press(Qt::Key_Return);
            // After each Return the amount field must get the focus back, or the next amount would
            // go elsewhere.
            QTRY_COMPARE(QApplication::focusWidget(), profileBox("txtTrans"));
        }
        QCOMPARE(rows(QStringLiteral("1001")), 2);
        // Escape closes the profile, and settle() lets the close finish before focus and
        // activation are checked.
        press(Qt::Key_Escape);
        settle();
        QVERIFY(!openProfile());
        QTRY_COMPARE(QApplication::focusWidget(), box());
        QVERIFY(m_scan->isActiveWindow());

        type(QStringLiteral("1002"));
        press(Qt::Key_Return);
        QVERIFY(openProfile());
        QTRY_COMPARE(QApplication::focusWidget(), profileBox("txtTrans"));
        type(QStringLiteral("5"));
        press(Qt::Key_Return);
        QCOMPARE(rows(QStringLiteral("1002")), 1);
        QCOMPARE(alerts, rewarded ? 2 : 0);
        // Alerts are windows of their own, not scripted messages, so the service must have seen
        // nothing.
        QCOMPARE(m_dialogs->texts(), QStringList{});
    }

    // Closing the main window would end the program and lose what the open window holds.
    void closeRefusedWhileAWindowIsOpen_data()
    {
        QTest::addColumn<bool>("signIn");
        QTest::newRow("profile") << false;
        QTest::newRow("settings after a sign-in") << true;
    }

    // ResetProgramEnded clears the flag first, so a true value can only come from this close. In
    // one row a profile holds an amount, "7"; in the other the settings window, reached through
    // sign-in, holds an edited hint. The close must be refused quietly, with the child brought
    // forward and its text intact.
    void closeRefusedWhileAWindowIsOpen()
    {
        QFETCH(bool, signIn);
        ResetProgramEnded();
        setSetting(QStringLiteral("cardlen"), QStringLiteral("0"));
        QApplication::setActiveWindow(m_scan);
        QVERIFY(QTest::qWaitForWindowActive(m_scan));
        QWidget *child = nullptr;
        QLineEdit *typed = nullptr;
        if (signIn) {
            setSetting(QStringLiteral("adminpass"), QStringLiteral("pw"));
            click(m_scan->form()->btnAdmin);
            // The sign-in window puts the focus in its password field; typing any earlier would
            // miss it.
            QTRY_COMPARE(QApplication::focusWidget(), frmLogin::existing()->findChild<QWidget *>("txtPass"));
            type(QStringLiteral("pw"));
            press(Qt::Key_Return);
            settle();
            child = frmAdmin::existing();
            QVERIFY(child && child->isVisible());
            // The sign-in hands the focus back to the main window, which stays usable.
            QVERIFY(m_scan->isEnabled());
            QTRY_COMPARE(QApplication::focusWidget(), box());
            typed = child->findChild<QLineEdit *>(QStringLiteral("txtHint"));
            typed->setText(QStringLiteral("new hint"));
        } else {
            type(QStringLiteral("4242"));
            press(Qt::Key_Return);
            child = openProfile();
            QVERIFY(child);
            QTRY_COMPARE(QApplication::focusWidget(), profileBox("txtTrans"));
            type(QStringLiteral("7"));
            typed = static_cast<QLineEdit *>(profileBox("txtTrans"));
        }

        // close() returns false when the close event is ignored, which is the refusal being
        // tested.
        QVERIFY(!m_scan->close());
        settle();
        // Refusing must come before any question asked on the way out.
        QCOMPARE(m_dialogs->texts(), QStringList{}); // no backup question
        QVERIFY(!ProgramEnded());
        QVERIFY(m_scan->isVisible());
        QVERIFY(child->isVisible());
        QTRY_VERIFY(child->isActiveWindow());
        QCOMPARE(typed->text(), signIn ? QStringLiteral("new hint") : QStringLiteral("7"));
    }

    // After a sign-in the main window is usable beside the settings window. A profile opened
    // then keeps the main window off when the settings window closes: the next card read into
    // the main window does not reach the profile and its customer's note stays.
    void closingSettingsLeavesTheMainWindowOffForAnOpenProfile_data()
    {
        QTest::addColumn<bool>("fromList");     // the profile opened by the list's View, else by a scan
        QTest::addColumn<bool>("closeBox");     // the settings window's close box, else its CANCEL
        QTest::addColumn<bool>("profileFirst"); // the profile closed before the settings window
        QTest::newRow("scanned, CANCEL") << false << false << false;
        QTest::newRow("scanned, close box") << false << true << false;
        QTest::newRow("viewed from the list, CANCEL") << true << false << false;
        QTest::newRow("scanned, the profile closed first") << false << false << true;
    }

    // The settings window is opened by sign-in, then a profile for 1001 is opened and a note is
    // typed. When settings closes, the main window and any list must stay off and the profile must
    // be active. A card typed into the switched-off field must change neither the profile's card
    // nor its note. Closing the profile then re-enables whichever window opened it.
    void closingSettingsLeavesTheMainWindowOffForAnOpenProfile()
    {
        QFETCH(bool, fromList);
        QFETCH(bool, closeBox);
        QFETCH(bool, profileFirst);
        setSetting(QStringLiteral("cardlen"), QStringLiteral("0"));
        setSetting(QStringLiteral("adminpass"), QStringLiteral("pw"));
        // Ames is the only customer, so row 0 of the list is card 1001.
        DbConnection().executeNonQuery(
            QStringLiteral("INSERT INTO customers (card_number, name_last) VALUES ('1001', 'Ames')"));
        QApplication::setActiveWindow(m_scan);
        QVERIFY(QTest::qWaitForWindowActive(m_scan));
        click(m_scan->form()->btnAdmin);
        QTRY_COMPARE(QApplication::focusWidget(), frmLogin::existing()->findChild<QWidget *>("txtPass"));
        type(QStringLiteral("pw"));
        press(Qt::Key_Return);
        settle();
        frmAdmin *admin = frmAdmin::existing();
        QVERIFY(admin && admin->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), box());

        frmBrowse *list = nullptr;
        if (fromList) {
            click(m_scan->form()->btnBrowse);
            list = frmBrowse::existing();
            QVERIFY(list);
            auto *view = list->findChild<QAbstractItemView *>(QStringLiteral("ListView1"));
            view->setCurrentIndex(view->model()->index(0, 0));
            click(list->findChild<QWidget *>(QStringLiteral("btnView")));
        } else {
            type(QStringLiteral("1001"));
            press(Qt::Key_Return);
        }
        QVERIFY(openProfile());
        QTRY_COMPARE(QApplication::focusWidget(), profileBox("txtTrans"));
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), profileBox("txtNotes"));
        type(QStringLiteral("likes tea"));

        // Here the profile closes while settings is open, so the main window must be usable at
        // once and must stay usable after CANCEL.
        if (profileFirst) {
            // The main window is usable beside the settings window again.
            m_dialogs->answer(MsgResult::No);
            press(Qt::Key_Escape);
            settle();
            QVERIFY(!openProfile());
            QVERIFY(admin->isVisible());
            QVERIFY(m_scan->isEnabled());
            QTRY_COMPARE(QApplication::focusWidget(), box());
            click(admin->form()->btnCancel);
            settle();
            QVERIFY(m_scan->isEnabled());
            return;
        }
        if (closeBox)
            admin->windowHandle()->close();
        else
            click(admin->form()->btnCancel);
        settle();
        QVERIFY(!frmAdmin::existing());
        QVERIFY(!m_scan->isEnabled());
        // The list is checked only in the row that opened it.
        QVERIFY(!list || !list->isEnabled());
        QTRY_VERIFY(openProfile()->isActiveWindow());
        QTRY_COMPARE(QApplication::focusWidget(), profileBox("txtNotes"));

        // A card read into the main window.
        QTest::keyClicks(box(), QStringLiteral("2002"));
        QTest::keyClick(box(), Qt::Key_Return);
        settle();
        // The card still reads 1001 and the note stays, so the keys sent to the switched-off field
        // reached nothing.
        QCOMPARE(openProfile()->form()->txtCard->text(), QStringLiteral("1001"));
        QCOMPARE(openProfile()->form()->txtNotes->toPlainText(), QStringLiteral("likes tea"));
        QCOMPARE(m_dialogs->texts(), QStringList{});

        // Once the profile closes, its opener is back.
        m_dialogs->answer(MsgResult::No);
        press(Qt::Key_Escape);
        settle();
        QVERIFY(!openProfile());
        // A profile viewed from the list returns control to the list, and the main window stays
        // off behind it; a scanned profile returns control to the main window.
        if (list) {
            QVERIFY(list->isEnabled());
            QVERIFY(!m_scan->isEnabled());
        } else {
            QVERIFY(m_scan->isEnabled());
            QTRY_COMPARE(QApplication::focusWidget(), box());
        }
    }

    // A click on a window switched off for input makes it the active window; the window it
    // waits for comes forward instead with the keyboard, its focus where it was.
    void switchedOffWindowHandsOnTheKeyboard_data()
    {
        QTest::addColumn<bool>("clickMain"); // the main window, else the profile
        QTest::addColumn<bool>("history");   // the history open over the profile
        QTest::newRow("main window, profile open") << true << false;
        QTest::newRow("main window, history open over the profile") << true << true;
        QTest::newRow("profile, history open over it") << false << true;
    }

    // Opens a profile for 1001, moves to the notes with Tab and types into them, and optionally
    // opens the history above it. The window that is switched off for input is activated as a
    // click would do it. The test checks that the click did activate it and that the front window
    // then takes activation back with its focus unchanged.
    void switchedOffWindowHandsOnTheKeyboard()
    {
        QFETCH(bool, clickMain);
        QFETCH(bool, history);
        setSetting(QStringLiteral("cardlen"), QStringLiteral("0"));
        QApplication::setActiveWindow(m_scan);
        QVERIFY(QTest::qWaitForWindowActive(m_scan));
        type(QStringLiteral("1001"));
        press(Qt::Key_Return);
        frmProfile *profile = openProfile();
        QVERIFY(profile);
        QTRY_COMPARE(QApplication::focusWidget(), profileBox("txtTrans"));
        press(Qt::Key_Tab);
        type(QStringLiteral("likes tea"));
        QWidget *front = profile;
        QWidget *focus = profileBox("txtNotes");
        if (history) {
            click(profile->form()->btnHistory);
            front = frmHistory::existing();
            QVERIFY(front);
            focus = front->findChild<QWidget *>(QStringLiteral("txtHistory"));
            QTRY_COMPARE(QApplication::focusWidget(), focus);
        }
        QCOMPARE(QApplication::focusWidget(), focus);

        QWidget *clicked = clickMain ? static_cast<QWidget *>(m_scan) : profile;
        QVERIFY(!clicked->isEnabled());
        bool activated = false;
        // As the context object, it removes the connection when it goes out of scope, so the
        // lambda's references to locals cannot outlive this test.
        QObject watching;
        connect(qApp, &QGuiApplication::focusWindowChanged, &watching,
                [&](QWindow *w) { activated = activated || w == clicked->windowHandle(); });
        clicked->windowHandle()->requestActivate();
        QTRY_VERIFY(activated);
        QTRY_VERIFY(front->isActiveWindow());
        QTRY_COMPARE(QApplication::focusWidget(), focus);
        if (!history) {
            // Without the history, typing goes on in the note, giving "likes tea and cake".
            type(QStringLiteral(" and cake"));
            QCOMPARE(profile->form()->txtNotes->toPlainText(), QStringLiteral("likes tea and cake"));
        }
    }

    // The main window clicked while the reward alert waits: the alert takes the keyboard back,
    // Enter dismisses it and the next amount goes where it belongs.
    void switchedOffMainWindowHandsTheKeyboardToTheAlert()
    {
        setSetting(QStringLiteral("cardlen"), QStringLiteral("0"));
        DbConnection().executeNonQuery(
            QStringLiteral("INSERT INTO macros (type, details) VALUES (1, '1^0^Coffee^1^10^1')"));
        QApplication::setActiveWindow(m_scan);
        QVERIFY(QTest::qWaitForWindowActive(m_scan));
        type(QStringLiteral("1001"));
        press(Qt::Key_Return);
        QVERIFY(openProfile());
        QTRY_COMPARE(QApplication::focusWidget(), profileBox("txtTrans"));

        bool mainActivated = false;
        bool dismissedByEnter = false;
        bool clicked = false;
        QElapsedTimer waited;
        QObject watching;
        // Only activations after the simulated click count, so the initial activation of the main
        // window is ignored.
        connect(qApp, &QGuiApplication::focusWindowChanged, &watching, [&](QWindow *w) {
            if (clicked && w == m_scan->windowHandle())
                mainActivated = true;
        });
        QTimer clerk;
        connect(&clerk, &QTimer::timeout, this, [&] {
            frmAlert *alert = frmAlert::existing();
            if (!alert || !alert->isVisible())
                return;
            if (!clicked) {
                if (alert->isActiveWindow()) {
                    clicked = true;
                    waited.start();
                    m_scan->windowHandle()->requestActivate();
                }
                return;
            }
            if (mainActivated && alert->isActiveWindow()) {
                // Stopped before pressing, so no later timer pass can press Return into the
                // profile.
                clerk.stop();
                dismissedByEnter = true;
                press(Qt::Key_Return);
            } else if (waited.elapsed() > 3000) {
                // The keys never came back to the alert.
                clerk.stop();
                alert->close();
            }
        });
        clerk.start(0);
        // Amount 10 is the purchase the test expects to raise the alert, and 4 then adds the
        // second row.
        type(QStringLiteral("10"));
        press(Qt::Key_Return);
        QVERIFY(mainActivated);
        QVERIFY(dismissedByEnter);
        QTRY_COMPARE(QApplication::focusWidget(), profileBox("txtTrans"));
        type(QStringLiteral("4"));
        press(Qt::Key_Return);
        QCOMPARE(rows(QStringLiteral("1001")), 2);
        QCOMPARE(m_dialogs->texts(), QStringList{});
    }

    // A close request from the window manager that arrives while the reactivation question is
    // up waits for the search: the main window stays and the profile opens.
    void closeRequestWaitsForTheSearch()
    {
        ResetProgramEnded();
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO uncards VALUES ('4711')"));
        bool requested = false;
        m_dialogs->whileShown([&](const QString &) {
            if (!requested) {
                requested = true;
                m_scan->windowHandle()->close();
            }
        });
        m_dialogs->answer(MsgResult::Yes);
        QTest::keyClicks(box(), QStringLiteral("4711"));
        QTest::keyClick(box(), Qt::Key_Return);
        settle();
        QVERIFY(requested);
        QVERIFY(!ProgramEnded());
        QCOMPARE(m_dialogs->texts().size(), 1);
        QVERIFY(m_scan->isVisible());
        QVERIFY(openProfile() && openProfile()->isVisible());
        QCOMPARE(openProfile()->form()->txtCard->text(), QStringLiteral("4711"));
    }

    void help()
    {
        // The handler records the targets the program asks the shell to open, so no real viewer
        // starts.
        QStringList opened;
        SetShellOpenHandler([&](const QString &target, const QString &) { opened << target; });
        click(m_scan->form()->btnHelp);
        // Without help.htm a message is shown and nothing is opened. After the file is written,
        // the click opens "help.htm" and adds no second message.
        QCOMPARE(m_dialogs->texts(),
                 QStringList{QStringLiteral("A help file is not provided in this version of the program.")});
        QVERIFY(opened.isEmpty());
        m_folder->writeFile(QStringLiteral("help.htm"), "<html></html>");
        click(m_scan->form()->btnHelp);
        QCOMPARE(opened, QStringList{QStringLiteral("help.htm")});
        QCOMPARE(m_dialogs->messages().size(), 1);
        // The handler captures the local list by reference, so it is removed before that list goes
        // out of scope.
        SetShellOpenHandler(nullptr);
    }
};

// Builds a main that creates the QApplication and runs each private slot, with its data rows,
// between init and cleanup.
QTEST_MAIN(TestScan)
#include "testscan.moc"
