// The administrator's sign-in: which texts open the settings window, what closes the
// sign-in, the hint, and the main window being usable again in every case.
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include "backoffice/frmadmin.h"
#include "backoffice/frmlogin.h"
#include "desk/core/database.h"
#include "desk/core/settings.h"
#include "desk/frmscan.h"
#include "hybutton/hybutton.h"
#include "ui_frmlogin.h"
#include "ui_frmscan.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest>

#include "guitest.h"

using namespace GuiTest;

// Each test slot runs between init and cleanup, so every case starts from a fresh folder and
// database, with a stored admin password and the main window shown. Each slot ending in _data
// feeds its rows one at a time to the slot of the same name.
class TestLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Made before the forms open, so the messages and beeps the sign-in produces are recorded here
    // and read back through messages(), texts() and beeps().
    std::unique_ptr<ScriptedDialogService> m_dialogs;
    frmScan *m_scan = nullptr;

    // The sign-in as the main window's Admin button opens it.
    frmLogin *openSignIn()
    {
        // Opening through the real button tests the real path. The form is then reached through
        // existing(), which the checks below expect to be null once the sign-in has closed.
        click(m_scan->form()->btnAdmin);
        return frmLogin::existing();
    }

    // Checks existence first because existing() is null when no settings window is open. A window
    // that exists but is not visible does not count.
    bool adminOpen() const { return frmAdmin::existing() && frmAdmin::existing()->isVisible(); }

private slots:
    void init()
    {
        m_dialogs = std::make_unique<ScriptedDialogService>();
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
        // Every case starts with this stored password, and passwordTest overwrites it for each
        // row.
        SetConfig(QStringLiteral("adminpass"), QStringLiteral("Secret"));
        m_scan = frmScan::instance();
        m_scan->show();
        // Waiting for the window to be exposed keeps the clicks below from reaching a window that
        // is not yet on screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_scan));
    }

    void cleanup()
    {
        // All windows close before the folder and dialog service are dropped, so no form is left
        // using the database or reporting into a destroyed service.
        closeAll();
        m_folder.reset();
        m_dialogs.reset();
    }

    // Matching is exact: letter case and leading or trailing blanks all count. A trailing blank is
    // accepted only when the stored password has it too.
    void passwordTest_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("exact") << "Secret"
                               << "Secret" << true;
        QTest::newRow("letter case differs") << "Secret"
                                             << "secret" << false;
        QTest::newRow("trailing blank typed") << "Secret"
                                              << "Secret " << false;
        QTest::newRow("leading blank typed") << "Secret"
                                             << " Secret" << false;
        QTest::newRow("blank kept in stored") << "Secret "
                                              << "Secret " << true;
        QTest::newRow("nothing typed") << "Secret"
                                       << "" << false;
        // A second fixed text is accepted whatever the stored password is, but only in its exact
        // letter case.
        QTest::newRow("database password") << "Secret"
                                           << "tallyharborlockword" << true;
        QTest::newRow("database password in capitals") << "Secret"
                                                       << "TALLYHARBORLOCKWORD" << false;
    }

    void passwordTest()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        SetConfig(QStringLiteral("adminpass"), stored);
        frmLogin *login = openSignIn();
        QVERIFY(login && login->isVisible());
        // While the sign-in is open the main window is disabled, so the sign-in acts as modal.
        QVERIFY(!m_scan->isEnabled());
        QVERIFY(!frmAdmin::existing());

        QTest::keyClicks(login->form()->txtPass, typed);
        click(login->form()->btnSignin);
        // Lets queued events run, so the sign-in has closed or the settings window has opened
        // before the checks.
        settle();
        // Neither outcome shows a message. A refusal is signalled only by one beep and a cleared
        // box, as the else branch checks.
        QVERIFY(m_dialogs->messages().isEmpty());
        if (accepted) {
            QVERIFY(!frmLogin::existing());
            QVERIFY(adminOpen());
            QCOMPARE(frmAdmin::existing()->opener(), m_scan);
            // The main window stays usable while the settings window is open.
            QVERIFY(m_scan->isEnabled());
            QCOMPARE(m_dialogs->beeps(), 0);
        } else {
            QVERIFY(login->isVisible());
            // A refused password is wiped, so the user retypes from an empty box.
            QVERIFY(login->form()->txtPass->text().isEmpty());
            QVERIFY(!frmAdmin::existing());
            QVERIFY(!m_scan->isEnabled());
            QCOMPARE(m_dialogs->beeps(), 1);
        }
    }

    void enterSignsIn()
    {
        frmLogin *login = openSignIn();
        QTest::keyClicks(login->form()->txtPass, QStringLiteral("Secret"));
        // Return in the password box signs in just as the button does.
        QTest::keyClick(login->form()->txtPass, Qt::Key_Return);
        settle();
        QVERIFY(!frmLogin::existing());
        QVERIFY(adminOpen());
        QVERIFY(m_scan->isEnabled());

        // Signing in again later starts from an empty box.
        frmAdmin::existing()->close();
        settle();
        login = openSignIn();
        QVERIFY(login->form()->txtPass->text().isEmpty());
    }

    void closingWithoutSigningIn_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape in the password box") << "escape box";
        QTest::newRow("Escape on the window") << "escape window";
        QTest::newRow("CANCEL") << "cancel";
        QTest::newRow("close box") << "close";
    }

    // Every way of closing drops the typed password without signing in, even though the password
    // is correct. The main window is given back, and no message is shown.
    void closingWithoutSigningIn()
    {
        QFETCH(QString, how);
        frmLogin *login = openSignIn();
        QTest::keyClicks(login->form()->txtPass, QStringLiteral("Secret"));
        // Escape is sent both to the focused box and to the window itself, so each path is
        // covered.
        if (how == QLatin1String("escape box"))
            QTest::keyClick(login->form()->txtPass, Qt::Key_Escape);
        else if (how == QLatin1String("escape window"))
            QTest::keyClick(login, Qt::Key_Escape);
        else if (how == QLatin1String("cancel"))
            click(login->form()->btnCancel);
        else
            login->close();
        settle();
        QVERIFY(!frmLogin::existing());
        QVERIFY(!frmAdmin::existing());
        QVERIFY(m_scan->isEnabled());
        QVERIFY(m_dialogs->messages().isEmpty());
    }

    void hint_data()
    {
        QTest::addColumn<QVariant>("hint"); // invalid: no such key
        QTest::addColumn<QString>("shown");
        QTest::newRow("set") << QVariant(QStringLiteral("my first dog")) << "my first dog";
        QTest::newRow("empty") << QVariant(QString()) << "The password hint has not been set";
        QTest::newRow("blanks only") << QVariant(QStringLiteral("   ")) << "   ";
        QTest::newRow("missing") << QVariant() << "The password hint has not been set";
    }

    void hint()
    {
        QFETCH(QVariant, hint);
        QFETCH(QString, shown);
        // An invalid QVariant row removes the key entirely. So "missing" differs from "empty" in
        // storage, yet both show the same fallback text. A blanks-only hint is shown as stored.
        if (hint.isValid())
            SetConfig(QStringLiteral("passwordhint"), hint.toString());
        else
            Settings().remove(QStringLiteral("passwordhint"));
        frmLogin *login = openSignIn();
        click(login->form()->btnHint);
        QCOMPARE(m_dialogs->texts(), QStringList{shown});
        // The hint is a plain OK box with no icon, and the sign-in stays open behind it.
        QCOMPARE(m_dialogs->messages().first().buttons, MsgButtons::Ok);
        QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::None);
        QVERIFY(login->isVisible());
    }

    void passwordBoxTakesAtMost32Characters()
    {
        frmLogin *login = openSignIn();
        // Forty typed characters leave only the first 32 in the box.
        QTest::keyClicks(login->form()->txtPass, QString(40, u'x'));
        QCOMPARE(login->form()->txtPass->text(), QString(32, u'x'));
        QCOMPARE(login->form()->txtPass->echoMode(), QLineEdit::Password);
    }

    void typedCharactersShowAsGreaterThanSigns()
    {
        frmLogin *login = openSignIn();
        QTest::keyClicks(login->form()->txtPass, QStringLiteral("abc"));
        // The box shows each typed character as ">", while text() still holds the real characters.
        QCOMPARE(login->form()->txtPass->displayText(), QStringLiteral(">>>"));
    }
};

// QTEST_MAIN builds the QApplication the widgets need and runs every private slot in declaration
// order.
QTEST_MAIN(TestLogin)
#include "testlogin.moc"
