// The settings window: what it shows, what OK writes to the table and to Settings, its two
// refusals, the card-length box, the expiry fields, its child windows, mail links and backup.
#include "mock/fulldisk.h"
#include "mock/mockclock.h"
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include "backoffice/core/backuprestore.h"
#include "backoffice/frmadmin.h"
#include "backoffice/frmlogin.h"
#include "backoffice/frmreports.h"
#include "desk/core/database.h"
#include "desk/core/settings.h"
#include "desk/core/sharedprocs.h"
#include "desk/frmscan.h"
#include "desk/module1.h"
#include "hybutton/hybutton.h"
#include "ui_frmadmin.h"
#include "ui_frmlogin.h"
#include "ui_frmscan.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

#include "guitest.h"

#include <sqlite3.h>

using namespace GuiTest;

namespace {

// The seven keys in the order of the `saved` column in okSavesTheSevenKeys. That test and
// expiryMonthsRefused walk this list by index, so any reordering has to be matched in the data
// rows.
const QStringList Keys = {QStringLiteral("adminpass"),    QStringLiteral("passwordhint"),
                          QStringLiteral("points"),       QStringLiteral("pointsnow"),
                          QStringLiteral("cardlen"),      QStringLiteral("expires"),
                          QStringLiteral("expires_value")};

// The settings table as name -> every value stored under it.
QMap<QString, QStringList> table()
{
    // Values are kept as a list per name rather than a single value, so a save that left a key
    // twice, or dropped it, fails any comparison against a one-item list. QMap keeps the names
    // sorted, so two snapshots compare equal whatever order the rows come back in.
    QMap<QString, QStringList> rows;
    // The Recordset is made in the for-init and stepped with moveNext until eof; column 0 is the
    // name and column 1 the value.
    for (Recordset r =
             DbConnection().execute(QStringLiteral("SELECT config_name, config_value FROM settings"));
         !r.eof(); r.moveNext())
        rows[r.value(0).toString()] << r.value(1).toString();
    return rows;
}

// Replaces an edit's text with real key presses, so the box's own key handling and change handlers
// run as they do for a clerk; setText would skip them. With an empty text, the Backspace alone
// leaves the box emptied.
void retype(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    // Backspace over the selection removes the old text by a keystroke too, which is what turns an
    // emptied card-length box into "0" in cardLengthBox.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// A real mouse click, so the box's toggle handlers run. Six pixels in from the left at mid-height
// lands on the indicator of a left-aligned check box.
void tick(QCheckBox *box)
{
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Returns the first shown top-level widget with that objectName, or nullptr. A window that is
// loaded but hidden, or hidden and waiting for deferred deletion, is still listed among the
// top-level widgets but is skipped here.
QWidget *visibleWindow(const QString &name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible())
            return w;
    return nullptr;
}

// SHA-256 of a whole file, used to prove a backup is a byte-for-byte copy of the database. A file
// that cannot be opened gives an empty array, which never equals the 32-byte hash of a readable
// file.
QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// The snapshot SeenAtOpen takes at the first matching open. opened stays false if no connection
// matched; bar stays -1 if no settings window existed at that moment.
struct Seen
{
    bool opened = false;
    bool busyPointer = false;
    bool barShown = false;
    // The backup progress bar's value as read inside the open, before control returns to the event
    // loop.
    int bar = -1;
};

// What the program shows at the moment a connection opens a file whose name holds part (SQLite
// runs its automatic extensions then): the backup's check of its copy, the last and longest step.
class SeenAtOpen
{
public:
    // The part and the snapshot live in static members because SQLite calls atOpen through a plain
    // function pointer with no user data. As a result, a second instance would replace the first
    // one's part and wipe what it had seen.
    explicit SeenAtOpen(const QString &part)
    {
        s_part = part;
        // Reset so a snapshot from an earlier test never carries over into this one.
        s_seen = {};
        // Registers atOpen for every database connection the process opens from now on, including
        // connections the program under test opens internally. The API takes a generic function
        // pointer, and SQLite calls it with the (db, error message, api routines) arguments of an
        // extension entry point.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&atOpen));
    }
    // Unregistering stops later tests' connections from running atOpen. The tests hold the
    // instance as a const local, so it lasts to the end of the test body.
    ~SeenAtOpen() { sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&atOpen)); }

    static const Seen &seen() { return s_seen; }

private:
    // Runs synchronously inside the open call. Because the copy and its check keep the event loop
    // from turning, reading the cursor and widgets here shows their state in the middle of the
    // backup rather than after it.
    static int atOpen(sqlite3 *db, const char **, const sqlite3_api_routines *)
    {
        // sqlite3_db_filename may give null (or an empty name) for temporary or in-memory
        // databases; the null test below covers that.
        const char *name = sqlite3_db_filename(db, "main");
        // Only the first connection whose path contains s_part is recorded. Later opens of the
        // same file, and every other open, return at once without touching the snapshot.
        if (s_seen.opened || !name || !QString::fromUtf8(name).contains(s_part))
            return SQLITE_OK;
        s_seen.opened = true;
        // overrideCursor gives the top of the override stack, or null when no override is set;
        // only a wait cursor counts as busy.
        const QCursor *pointer = QGuiApplication::overrideCursor();
        s_seen.busyPointer = pointer && pointer->shape() == Qt::WaitCursor;
        // When the settings window is only loaded and not shown, as for a backup asked for by the
        // main window's close, the bar reports not visible. That is why barShown is expected to
        // equal !atClose.
        if (frmAdmin *admin = frmAdmin::existing()) {
            s_seen.barShown = admin->backupProgress()->isVisible();
            s_seen.bar = admin->backupProgress()->value();
        }
        // Returning SQLITE_OK lets the open proceed; any other code would make the program's own
        // open fail.
        return SQLITE_OK;
    }
    // Inline statics give the static callback and seen() a single shared copy without a definition
    // outside the class.
    static inline QString s_part;
    static inline Seen s_seen;
};

} // namespace

// From init, each test gets a new mock clock, scripted dialog service, folder with its own
// database, and the shown main window. ScriptedDialogService records every message and file
// request the program makes, and supplies the answers queued with answer and answerFile. cleanup
// closes every window first and then releases the helpers in the reverse of their creation order.
class TestAdmin : public QObject
{
    Q_OBJECT

    std::unique_ptr<MockClock> m_clock;
    std::unique_ptr<TestFolder> m_folder;
    // Read through messages(), texts(), lastText() and fileRequests(); cleared only by clear() or
    // by being replaced in init.
    std::unique_ptr<ScriptedDialogService> m_dialogs;
    frmScan *m_scan = nullptr;
    // Targets handed to the shell-open handler installed in init, in call order; mailLinks
    // requires exactly one entry per click.
    QStringList m_opened;

    // The settings window as the main window's Admin button opens it without a password.
    frmAdmin *openAdmin()
    {
        // With no adminpass stored, the Admin button opens the settings window directly.
        // existing() returns null if it did not, for example when a stored password sends the
        // click to the sign-in window instead.
        click(m_scan->form()->btnAdmin);
        return frmAdmin::existing();
    }

    // Stores a key in the table and in Settings, as a running program holds it.
    void store(const QString &key, const QString &value)
    {
        // Writes both copies because the window fills its boxes from Settings while table() reads
        // the database. Writing only one would make the shown values and the before/after
        // comparisons disagree.
        DbConnection().executeNonQuery(
            QStringLiteral("UPDATE settings SET config_value = ? WHERE config_name = ?"), {value, key});
        SetConfig(key, value);
    }

private slots:
    void init()
    {
        // The clock is made first, so the offered backup name, built from the current date, is the
        // same in every run.
        m_clock = std::make_unique<MockClock>();
        m_dialogs = std::make_unique<ScriptedDialogService>();
        m_folder = std::make_unique<TestFolder>();
        // The database is opened before the main window is created and shown below.
        m_folder->openDatabase();
        m_opened.clear();
        // Records the target instead of letting the shell open it; the second argument is ignored.
        SetShellOpenHandler([this](const QString &target, const QString &) { m_opened << target; });
        m_scan = frmScan::instance();
        m_scan->show();
        // Waiting for exposure makes sure later clicks reach mapped widgets with real geometry.
        QVERIFY(QTest::qWaitForWindowExposed(m_scan));
    }

    void cleanup()
    {
        // Windows are dropped without their close paths, so nothing such as the main window's
        // backup on close runs between tests.
        closeAll();
        // Clears the recording handler, whose lambda captures this.
        SetShellOpenHandler({});
        // Clears the ended flag that closing the main window sets, as closingTheMainWindowBacksUp
        // checks.
        ResetProgramEnded();
        m_folder.reset();
        m_dialogs.reset();
        m_clock.reset();
    }

    // With no adminpass, no sign-in window appears, and the main window stays disabled while the
    // settings window is open. Every box is filled from the values stored just before.
    void opensWithoutPasswordShowingTheSettings()
    {
        store(QStringLiteral("passwordhint"), QStringLiteral("the cave"));
        store(QStringLiteral("points"), QStringLiteral("2.5"));
        store(QStringLiteral("cardlen"), QStringLiteral("8"));
        store(QStringLiteral("expires"), QStringLiteral("1"));
        store(QStringLiteral("expires_value"), QStringLiteral("6"));
        frmAdmin *admin = openAdmin();
        QVERIFY(admin && admin->isVisible());
        QVERIFY(!frmLogin::existing());
        QVERIFY(!m_scan->isEnabled());
        auto *f = admin->form();
        QCOMPARE(f->txtPass1->text(), QString());
        QCOMPARE(f->txtPass2->text(), QString());
        QCOMPARE(f->txtHint->text(), QStringLiteral("the cave"));
        QCOMPARE(f->txtPoints->text(), QStringLiteral("2.5"));
        QCOMPARE(f->txtCard->text(), QStringLiteral("8"));
        QVERIFY(f->chkExpires->isChecked());
        QVERIFY(f->txtExpires->isVisible());
        QCOMPARE(f->txtExpires->text(), QStringLiteral("6"));
    }

    // Opened with instance() and show() because the Admin button would ask for sign-in once a
    // password is stored. The two-character password shows as two '>' echo characters in each box,
    // so displayText differs from text.
    void passwordBoxesShowGreaterThanSigns()
    {
        store(QStringLiteral("adminpass"), QStringLiteral("pw"));
        frmAdmin *admin = frmAdmin::instance();
        admin->show();
        QCOMPARE(admin->form()->txtPass1->displayText(), QStringLiteral(">>"));
        QCOMPARE(admin->form()->txtPass2->displayText(), QStringLiteral(">>"));
    }

    // The keys are removed from memory only. Opening the window adds them back as
    // present-but-empty values; the optional holds an empty string rather than nothing. The table
    // is not touched.
    void missingKeysShowEmptyAndAreAddedInMemory()
    {
        Settings().remove(QStringLiteral("passwordhint"));
        Settings().remove(QStringLiteral("expires_value"));
        const auto before = table();
        frmAdmin *admin = openAdmin();
        QCOMPARE(admin->form()->txtHint->text(), QString());
        QCOMPARE(admin->form()->txtExpires->text(), QString());
        QCOMPARE(Settings().value(QStringLiteral("passwordhint")), std::optional<QString>(QString()));
        QCOMPARE(Settings().value(QStringLiteral("expires_value")), std::optional<QString>(QString()));
        QCOMPARE(table(), before);
    }

    // Rows run from the shipped state to edge cases of the points, months and card boxes; every
    // row ends with pointsnow equal to points.
    void okSavesTheSevenKeys_data()
    {
        // A null text leaves the box as SetVals filled it from the shipped settings.
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("points");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("months"); // typed with the expiry ticked
        QTest::addColumn<bool>("expires");
        QTest::addColumn<QStringList>("saved"); // the seven values in key order
        // Shipped values: empty password and hint, points 1, card length 0, expiry off, 12 months.
        // pointsnow reads 1 even though the test sets it to 5 first.
        QTest::newRow("nothing changed") << QString() << QString() << QString() << QString() << QString()
                                         << false << QStringList{"", "", "1", "1", "0", "0", "12"};
        // The apostrophes check that the password and hint reach the table unchanged through bound
        // parameters.
        QTest::newRow("everything") << "o'brien"
                                    << "dog's name"
                                    << "3"
                                    << "8"
                                    << "6" << true
                                    << QStringList{"o'brien", "dog's name", "3", "3", "8", "1", "6"};
        // The decimal text is stored exactly as typed, not reformatted.
        QTest::newRow("points with a decimal part")
            << QString() << QString() << "0.5" << QString() << QString() << false
            << QStringList{"", "", "0.5", "0.5", "0", "0", "12"};
        // A ticked "012" is stored as "12": the months are stored as a whole number's text, with
        // leading zeros gone.
        QTest::newRow("months with a leading zero")
            << QString() << QString() << QString() << QString() << "012" << true
            << QStringList{"", "", "1", "1", "0", "1", "12"};
        // The blanks around 7 are dropped before the months are stored.
        QTest::newRow("months between blanks") << QString() << QString() << QString() << QString() << " 7 "
                                               << true << QStringList{"", "", "1", "1", "0", "1", "7"};
        // Unticked, the months box is not checked, yet it is still saved: "4.5" is stored as "4"
        // and no message is shown.
        QTest::newRow("months kept while unticked")
            << QString() << QString() << QString() << QString() << "4.5" << false
            << QStringList{"", "", "1", "1", "0", "0", "4"};
        // The card box itself clips 99 to 32 as it is typed (see cardLengthBox), so OK saves 32.
        QTest::newRow("card above 32") << QString() << QString() << QString() << "99" << QString() << false
                                       << QStringList{"", "", "1", "1", "32", "0", "12"};
    }

    void okSavesTheSevenKeys()
    {
        QFETCH(QString, pass);
        QFETCH(QString, hint);
        QFETCH(QString, points);
        QFETCH(QString, card);
        QFETCH(QString, months);
        QFETCH(bool, expires);
        QFETCH(QStringList, saved);
        // Set in memory only. OK overwrites it with the new points value, which is what every
        // row's fourth saved value expects.
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("5")); // a promotion in force
        frmAdmin *admin = openAdmin();
        auto *f = admin->form();
        if (!pass.isNull()) {
            retype(f->txtPass1, pass);
            retype(f->txtPass2, pass);
        }
        if (!hint.isNull())
            retype(f->txtHint, hint);
        if (!points.isNull())
            retype(f->txtPoints, points);
        if (!card.isNull())
            retype(f->txtCard, card);
        // Ticking first shows the months box, so the typed keys reach it. A row with expires false
        // then unticks it again below, as in "months kept while unticked".
        if (!months.isNull()) {
            tick(f->chkExpires);
            retype(f->txtExpires, months);
        }
        if (f->chkExpires->isChecked() != expires)
            tick(f->chkExpires);
        click(f->btnOK);
        // Lets the closed window's deferred deletion happen, so existing() returns null.
        settle();

        QVERIFY(m_dialogs->messages().isEmpty());
        QVERIFY(!frmAdmin::existing());
        QVERIFY(m_scan->isEnabled());
        const auto rows = table();
        for (int i = 0; i < Keys.size(); ++i) {
            // Exactly one row per key is required, so a save that added rows without removing the
            // old ones fails here.
            QCOMPARE(rows.value(Keys[i]), QStringList{saved[i]});
            QCOMPARE(Settings().item(Keys[i]), saved[i]);
        }
        // A successful OK also leaves dbupdate at "1" in the table.
        QCOMPARE(rows.value(QStringLiteral("dbupdate")), QStringList{QStringLiteral("1")});
    }

    // The comparison is case-sensitive ("Secret" against "secret"). The hint typed alongside is
    // not applied either, neither in the table nor in memory.
    void passwordsThatDoNotMatch()
    {
        frmAdmin *admin = openAdmin();
        retype(admin->form()->txtPass1, QStringLiteral("Secret"));
        retype(admin->form()->txtPass2, QStringLiteral("secret"));
        retype(admin->form()->txtHint, QStringLiteral("changed"));
        const auto before = table();
        click(admin->form()->btnOK);
        settle();
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("The set passwords don't match.")});
        QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::None);
        QVERIFY(admin->isVisible());
        QCOMPARE(table(), before);
        QCOMPARE(Settings().item(QStringLiteral("adminpass")), QString());
        QCOMPARE(Settings().item(QStringLiteral("passwordhint")), QString());
    }

    // With the expiry ticked, the months box must give a whole number of months above 0: 0 months
    // would read every balance as 0.00. A refused OK changes nothing, in memory or in the table,
    // whatever else was typed; CANCEL then leaves the settings the table holds.
    void expiryMonthsRefused_data()
    {
        QTest::addColumn<QString>("months");
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << " ";
        QTest::newRow("letters") << "abc";
        QTest::newRow("zero") << "0";
        QTest::newRow("zeros") << "000";
        QTest::newRow("a number and letters") << "3x";
        // Refused only because expiry is ticked. Unticked, "4.5" was saved as "4" in
        // okSavesTheSevenKeys.
        QTest::newRow("a fraction") << "7.9";
        QTest::newRow("negative") << "-1";
    }

    void expiryMonthsRefused()
    {
        QFETCH(QString, months);
        // Opened with instance() and showOwnedBy so the stored password's sign-in is skipped while
        // the window keeps the main window as owner.
        store(QStringLiteral("adminpass"), QStringLiteral("old"));
        frmAdmin *admin = frmAdmin::instance();
        admin->showOwnedBy(m_scan);
        auto *f = admin->form();
        const auto before = table();
        // Memory values of the seven keys before typing, to prove the refusal changed none of
        // them.
        QMap<QString, QString> memory;
        for (const QString &key : Keys)
            memory[key] = Settings().item(key);
        retype(f->txtPass1, QStringLiteral("Secret"));
        retype(f->txtPass2, QStringLiteral("Secret"));
        retype(f->txtHint, QStringLiteral("changed"));
        retype(f->txtPoints, QStringLiteral("3"));
        retype(f->txtCard, QStringLiteral("8"));
        tick(f->chkExpires);
        retype(f->txtExpires, months);
        click(f->btnOK);
        settle();
        QCOMPARE(m_dialogs->texts(),
                 QStringList{QStringLiteral(
                     "You need to specify how many months it takes for the points to expire")});
        QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::None);
        QVERIFY(admin->isVisible());
        // The refused text stays in the box for correction.
        QCOMPARE(f->txtExpires->text(), months);
        QCOMPARE(table(), before);
        for (const QString &key : Keys)
            QCOMPARE(Settings().item(key), memory.value(key));

        // After the refusal, CANCEL closes the window and leaves the old password both in memory
        // and in the table.
        click(f->btnCancel);
        settle();
        QVERIFY(!frmAdmin::existing());
        QCOMPARE(Settings().item(QStringLiteral("adminpass")), QStringLiteral("old"));
        QCOMPARE(table().value(QStringLiteral("adminpass")), QStringList{QStringLiteral("old")});
    }

    // Every purchase multiplies by Points/$: what is not a plain number is refused, and the
    // window keeps what was typed.
    void pointsThatAreNotANumber_data()
    {
        QTest::addColumn<QString>("points");
        QTest::newRow("letters") << "abc";
        QTest::newRow("a number and letters") << "3x";
        QTest::newRow("empty") << "";
        // Negative values are refused as well, because the reward multiplies every purchase.
        QTest::newRow("negative") << "-1";
        // Unlike the months box, which accepts " 7 ", a leading blank here is refused.
        QTest::newRow("after a blank") << " 2";
        QTest::newRow("two points") << "1.2.3";
    }

    void pointsThatAreNotANumber()
    {
        QFETCH(QString, points);
        frmAdmin *admin = openAdmin();
        retype(admin->form()->txtHint, QStringLiteral("changed"));
        retype(admin->form()->txtPoints, points);
        const auto before = table();
        click(admin->form()->btnOK);
        settle();
        QCOMPARE(m_dialogs->texts(),
                 QStringList{QStringLiteral("The Points/$ reward needs to be a number.")});
        QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::None);
        QVERIFY(admin->isVisible());
        QCOMPARE(admin->form()->txtPoints->text(), points);
        QCOMPARE(table(), before);
        // Memory keeps the shipped points value of "1" and the empty hint.
        QCOMPARE(Settings().item(QStringLiteral("points")), QStringLiteral("1"));
        QCOMPARE(Settings().item(QStringLiteral("passwordhint")), QString());
    }

    // A save the database refuses is one unit undone: nothing of it in the table or in memory, and
    // the message says why in words, without the statement.
    void saveRefusedByTheDatabaseKeepsEverything_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a rule of the table") << "rule"
                                             << "The change breaks one of the database's rules.";
        QTest::newRow("another program") << "lock"
                                         << "Another program is using the database.";
        QTest::newRow("full disk") << "full"
                                   << "The disk is full.";
    }

    void saveRefusedByTheDatabaseKeepsEverything()
    {
        QFETCH(QString, cause);
        QFETCH(QString, reason);
        // Opened only for the lock case; otherwise it stays closed, which the isOpen check further
        // down relies on.
        Connection other;
        if (cause == QLatin1String("rule")) {
            // The table refuses the fifth row, after the old rows are gone and four new ones in.
            DbConnection().executeScript(QStringLiteral(
                "CREATE TRIGGER refuse BEFORE INSERT ON settings WHEN NEW.config_name = 'cardlen' "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        } else if (cause == QLatin1String("lock")) {
            other.open(m_folder->databasePath(), DatabasePassword());
            // BEGIN IMMEDIATE takes the write lock on the second connection.
            other.executeScript(QStringLiteral("BEGIN IMMEDIATE"));
            // The program's connection gives up after 50 ms instead of stalling the test.
            DbConnection().setBusyTimeout(50);
        } else {
            // Opened again on a file system that refuses every write to the database file.
            FullDisk::install();
            DbConnection().open(m_folder->databasePath(), DatabasePassword());
            // Armed only after the open, so the reopen succeeds and only the save's writes are
            // refused.
            FullDisk::arm(FullDisk::Refuse::DatabaseFile);
        }
        // The guard disarms even when a check returns early, so later tests can write. The
        // explicit arm below disarms sooner, before the checks.
        const auto disarm = qScopeGuard([] { FullDisk::arm(FullDisk::Refuse::Nothing); });
        const auto before = table();
        frmAdmin *admin = openAdmin();
        retype(admin->form()->txtPass1, QStringLiteral("Secret"));
        retype(admin->form()->txtPass2, QStringLiteral("Secret"));
        retype(admin->form()->txtHint, QStringLiteral("changed"));
        click(admin->form()->btnOK);
        settle();
        // A fixed first sentence, a blank line, then the cause in words, with no SQL statement.
        QCOMPARE(
            m_dialogs->texts(),
            QStringList{QStringLiteral("The settings could not be saved. Nothing of them was changed.\n\n") +
                        reason});
        QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::Critical);
        QVERIFY(admin->isVisible());
        // Disarmed and the lock released before table() reads, so the comparison sees the file as
        // it is now.
        FullDisk::arm(FullDisk::Refuse::Nothing);
        if (other.isOpen())
            other.executeScript(QStringLiteral("ROLLBACK"));
        QCOMPARE(table(), before);
        // Memory still holds the empty password and hint, so memory is updated only after the
        // database accepts the save.
        QCOMPARE(Settings().item(QStringLiteral("adminpass")), QString());
        QCOMPARE(Settings().item(QStringLiteral("passwordhint")), QString());
    }

    void cardLengthBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // The box never holds more than 32.
        QTest::newRow("above 32") << "99"
                                  << "32";
        QTest::newRow("32") << "32"
                            << "32";
        // A leading zero is dropped.
        QTest::newRow("leading zero") << "05"
                                      << "5";
        // A lone minus, a lone letter and an emptied box all become "0"; the box is never left
        // empty.
        QTest::newRow("minus sign") << "-"
                                    << "0";
        // The minus is not kept, but the digit after it is.
        QTest::newRow("minus digit") << "-7"
                                     << "7";
        QTest::newRow("letter") << "a"
                                << "0";
        QTest::newRow("digit and letter") << "7x"
                                          << "7";
        QTest::newRow("emptied") << ""
                                 << "0";
    }

    void cardLengthBox()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        frmAdmin *admin = openAdmin();
        retype(admin->form()->txtCard, typed);
        QCOMPARE(admin->form()->txtCard->text(), shown);
    }

    // The same limits apply to a value read from Settings when the window opens. Stored "-3" shows
    // as 0, whereas typed "-7" shows as 7.
    void storedCardLength_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("in range") << "12"
                                  << "12";
        QTest::newRow("too long for the box") << "100"
                                              << "32";
        QTest::newRow("negative") << "-3"
                                  << "0";
        QTest::newRow("not a number") << "abc"
                                      << "0";
        QTest::newRow("empty") << ""
                               << "0";
    }

    void storedCardLength()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        store(QStringLiteral("cardlen"), stored);
        QCOMPARE(openAdmin()->form()->txtCard->text(), shown);
    }

    // Label4, the months box and Label7 appear and disappear together with the tick.
    void expiryFieldsFollowTheBox()
    {
        frmAdmin *admin = openAdmin();
        auto *f = admin->form();
        const QList<QWidget *> fields{f->Label4, f->txtExpires, f->Label7};
        QVERIFY(!f->chkExpires->isChecked());
        for (QWidget *w : fields)
            QVERIFY(!w->isVisible());
        tick(f->chkExpires);
        for (QWidget *w : fields)
            QVERIFY(w->isVisible());
        tick(f->chkExpires);
        for (QWidget *w : fields)
            QVERIFY(!w->isVisible());

        // SetVals ticks for "1" but never unticks.
        SetConfig(QStringLiteral("expires"), QStringLiteral("1"));
        admin->SetVals();
        QVERIFY(f->chkExpires->isChecked());
        QVERIFY(f->txtExpires->isVisible());
        // After "0", the box and the months field stay as the previous SetVals left them.
        SetConfig(QStringLiteral("expires"), QStringLiteral("0"));
        admin->SetVals();
        QVERIFY(f->chkExpires->isChecked());
        QVERIFY(f->txtExpires->isVisible());
    }

    // A shipped-layout file with five keys changed is restored over the open database while the
    // window is open. SetVals then reloads every box from it.
    void setValsShowsARestoredFile()
    {
        const QString file = m_folder->file(QStringLiteral("restore.mdb"));
        TestFolder::makeDatabase(file, TestFolder::Db::Shipped);
        {
            // The scoped block ends this connection's lifetime before RestoreDatabase reads the
            // file.
            Connection c;
            c.open(file, DatabasePassword());
            for (const auto &[key, value] :
                 {std::pair{"adminpass", "Restored"}, std::pair{"passwordhint", "old hint"},
                  std::pair{"points", "4"}, std::pair{"cardlen", "10"}, std::pair{"expires_value", "9"}})
                c.executeNonQuery(
                    QStringLiteral("UPDATE settings SET config_value = ? WHERE config_name = ?"),
                    {QString::fromLatin1(value), QString::fromLatin1(key)});
        }
        frmAdmin *admin = openAdmin();
        QVERIFY(RestoreDatabase(file).ok);
        admin->SetVals();
        auto *f = admin->form();
        // Both password boxes show the restored password, unlike opening without a password, where
        // they are empty.
        QCOMPARE(f->txtPass1->text(), QStringLiteral("Restored"));
        QCOMPARE(f->txtPass2->text(), QStringLiteral("Restored"));
        QCOMPARE(f->txtHint->text(), QStringLiteral("old hint"));
        QCOMPARE(f->txtPoints->text(), QStringLiteral("4"));
        QCOMPARE(f->txtCard->text(), QStringLiteral("10"));
        QCOMPARE(f->txtExpires->text(), QStringLiteral("9"));
        // The restore also sets pointsnow in memory to the restored points value.
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), QStringLiteral("4"));
    }

    // Once a password is saved, the Admin button leads through sign-in. The hint button shows the
    // stored hint as a message, and a successful sign-in leaves the main window enabled, unlike
    // the direct open.
    void passwordChangeLeadsThroughSignIn()
    {
        frmAdmin *admin = openAdmin();
        retype(admin->form()->txtPass1, QStringLiteral("Open Sesame"));
        retype(admin->form()->txtPass2, QStringLiteral("Open Sesame"));
        retype(admin->form()->txtHint, QStringLiteral("the cave"));
        click(admin->form()->btnOK);
        settle();
        QCOMPARE(table().value(QStringLiteral("adminpass")), QStringList{QStringLiteral("Open Sesame")});

        click(m_scan->form()->btnAdmin);
        frmLogin *login = frmLogin::existing();
        QVERIFY(login && login->isVisible());
        QVERIFY(!frmAdmin::existing());
        click(login->form()->btnHint);
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("the cave"));
        QTest::keyClicks(login->form()->txtPass, QStringLiteral("Open Sesame"));
        click(login->form()->btnSignin);
        settle();
        admin = frmAdmin::existing();
        QVERIFY(admin && admin->isVisible());
        QVERIFY(m_scan->isEnabled());

        // Both boxes emptied: no sign-in any more.
        retype(admin->form()->txtPass1, QString());
        // Emptying both boxes counts as a match and clears the password, so Admin opens the window
        // directly again.
        retype(admin->form()->txtPass2, QString());
        click(admin->form()->btnOK);
        settle();
        QVERIFY(m_scan->isEnabled());
        QVERIFY(openAdmin());
        QVERIFY(!frmLogin::existing());
    }

    void closingWithoutSaving_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Escape") << "escape";
        QTest::newRow("CANCEL") << "cancel";
        QTest::newRow("close box") << "close";
    }

    // None of the three ways saves anything or asks anything. pointsnow stays at the 5 set in
    // memory because only OK rewrites it.
    void closingWithoutSaving()
    {
        QFETCH(QString, how);
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("5"));
        const auto before = table();
        frmAdmin *admin = openAdmin();
        retype(admin->form()->txtHint, QStringLiteral("changed"));
        retype(admin->form()->txtPoints, QStringLiteral("9"));
        // Escape sent to a text box reaches the window's cancel handling.
        if (how == QLatin1String("escape"))
            QTest::keyClick(admin->form()->txtHint, Qt::Key_Escape);
        else if (how == QLatin1String("cancel"))
            click(admin->form()->btnCancel);
        else
            admin->close();
        settle();
        QVERIFY(!frmAdmin::existing());
        QVERIFY(m_scan->isEnabled());
        QCOMPARE(table(), before);
        QCOMPARE(Settings().item(QStringLiteral("passwordhint")), QString());
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), QStringLiteral("5"));
        QVERIFY(m_dialogs->messages().isEmpty());
    }

    // Each row pairs a button's objectName in the settings window with the objectName of the
    // window it opens.
    void childWindows_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");
        QTest::newRow("rewards") << "btnReward"
                                 << "frmRewards";
        QTest::newRow("reports") << "btnExport"
                                 << "frmReports";
        QTest::newRow("import and restore") << "btnRestore"
                                            << "frmImport";
    }

    // While a child window is open the settings window is disabled; closing the child enables it
    // again and leaves it shown.
    void childWindows()
    {
        QFETCH(QString, button);
        QFETCH(QString, window);
        frmAdmin *admin = openAdmin();
        click(admin->findChild<HyButton *>(button));
        QWidget *child = visibleWindow(window);
        QVERIFY(child);
        QVERIFY(!admin->isEnabled());
        child->close();
        settle();
        QVERIFY(admin->isEnabled());
        QVERIFY(admin->isVisible());
    }

    // Without loyalty.ini each button has its own built-in target. A [Mail] entry replaces it: a
    // bare address gets a mailto: prefix, while a value that already starts with mailto: is used
    // as is, query included.
    void mailLinks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("target");
        QTest::newRow("order") << "btnOrder" << QByteArray() << "mailto:cards@brightstub.com";
        QTest::newRow("feedback") << "btnFeedback" << QByteArray() << "mailto:feedback@brightstub.com";
        QTest::newRow("order from loyalty.ini")
            << "btnOrder" << QByteArray("[Mail]\r\nOrder=orders@shop.example\r\n")
            << "mailto:orders@shop.example";
        QTest::newRow("feedback from loyalty.ini")
            << "btnFeedback" << QByteArray("[Mail]\r\nFeedback=mailto:me@shop.example?subject=Loyalty\r\n")
            << "mailto:me@shop.example?subject=Loyalty";
    }

    void mailLinks()
    {
        QFETCH(QString, button);
        QFETCH(QByteArray, ini);
        QFETCH(QString, target);
        if (!ini.isEmpty())
            m_folder->writeFile(QStringLiteral("loyalty.ini"), ini);
        frmAdmin *admin = openAdmin();
        click(admin->findChild<HyButton *>(button));
        QCOMPARE(m_opened, QStringList{target});
        QVERIFY(m_dialogs->messages().isEmpty());
    }

    void backupButton_data()
    {
        // The offered name is the fixed date under Backups; an empty value queues no answer, so
        // the request returns nothing.
        QTest::addColumn<QString>("chosen"); // relative to the program folder; "" cancels
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("exists"); // the chosen file is there already
        QTest::newRow("offered name") << "Backups/2026-06-15.mdb"
                                      << "complete" << false;
        // An existing file is replaced without any question; the only message is the completion.
        QTest::newRow("the same day's again") << "Backups/2026-06-15.mdb"
                                              << "complete" << true;
        QTest::newRow("another folder and name") << "elsewhere.mdb"
                                                 << "complete" << false;
        QTest::newRow("cancelled") << ""
                                   << "none" << false;
        // The folder does not exist, so the copy fails with a single Critical message.
        QTest::newRow("cannot be written") << "no such folder/x.mdb"
                                           << "failed" << false;
    }

    void backupButton()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, outcome);
        QFETCH(bool, exists);
        frmAdmin *admin = openAdmin();
        if (exists) {
            DefaultBackupPath(); // makes Backups
            // Content different from the database, so the digest check below proves the file was
            // overwritten.
            m_folder->writeFile(chosen, "this morning's backup");
        }
        if (!chosen.isEmpty())
            m_dialogs->answerFile(m_folder->file(chosen));
        click(admin->form()->btnBackup);

        // Exactly one save dialog is requested, with its title and filter, starting at the offered
        // name inside the program folder.
        QCOMPARE(m_dialogs->fileRequests().size(), 1);
        const FileRequest &request = m_dialogs->fileRequests().first();
        QCOMPARE(request.title, QStringLiteral("Save Backup"));
        QCOMPARE(request.filter, QStringLiteral("Access Database (mdb)|*.mdb"));
        QCOMPARE(request.initialPath, m_folder->file(QStringLiteral("Backups/2026-06-15.mdb")));
        // Backups exists in every row, cancelled and failed included, so it is made before the
        // dialog is asked for.
        QVERIFY(QFileInfo(m_folder->file(QStringLiteral("Backups"))).isDir());
        if (outcome == QLatin1String("complete")) {
            QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("Backup Complete")});
            QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::None);
            QCOMPARE(digest(m_folder->file(chosen)), digest(m_folder->databasePath()));
        } else if (outcome == QLatin1String("none")) {
            QVERIFY(m_dialogs->messages().isEmpty());
        } else {
            QCOMPARE(m_dialogs->messages().size(), 1);
            QVERIFY(m_dialogs->lastText() != QLatin1String("Backup Complete"));
            QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::Critical);
        }
        // The backup closes the database; whatever the outcome, the connection is open and
        // readable again afterwards.
        QVERIFY(DbConnection().isOpen());
        QCOMPARE(DbConnection()
                     .scalar(QStringLiteral("SELECT config_value FROM settings WHERE config_name = 'points'"))
                     .toString(),
                 QStringLiteral("1"));
        QVERIFY(admin->isVisible());
        QVERIFY(admin->isEnabled());
    }

    // A close request delivered from a turn of the event loop that the settings window's
    // operation makes: the save at its refusal's message, the backup at its save dialog, the
    // reports window it opens while that fills its list. The window stays until it has ended.
    void closeRequestWaitsForTheOperation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("save refused by a lock, at its message") << "save";
        QTest::newRow("backup, at its save dialog") << "backup";
        QTest::newRow("reports window filling its list") << "reports";
    }

    // QPointer turns null when the window is deleted, which is how the save branch proves the
    // window finally closed. requestClose fires at most once and goes through the platform window,
    // as the title bar's close box does, rather than through QWidget::close.
    void closeRequestWaitsForTheOperation()
    {
        QFETCH(QString, operation);
        const QPointer<frmAdmin> admin = openAdmin();
        QVERIFY(admin);
        bool requested = false;
        const auto requestClose = [&] {
            if (!requested && admin) {
                requested = true;
                admin->windowHandle()->close();
            }
        };
        Connection other;
        const QString backup = m_folder->file(QStringLiteral("Backups/2026-06-15.mdb"));
        if (operation == QLatin1String("save")) {
            DbConnection().setBusyTimeout(50);
            other.open(m_folder->databasePath(), DatabasePassword());
            // The deferred transaction that has read stays open on the second connection, so the
            // program's save times out after 50 ms and shows its refusal.
            other.executeScript(QStringLiteral("BEGIN; SELECT count(*) FROM settings"));
            retype(admin->form()->txtHint, QStringLiteral("changed"));
            // The callback runs while the message is up, inside the nested event loop of the
            // refusal.
            m_dialogs->whileShown([&](const QString &) { requestClose(); });
            click(admin->form()->btnOK);
        } else if (operation == QLatin1String("backup")) {
            m_dialogs->answerFile(backup);
            m_dialogs->whileShown([&](const QString &) { requestClose(); });
            click(admin->form()->btnBackup);
        } else {
            // Three type-2 macros give the reports list the three rows checked below.
            for (int i = 0; i < 3; ++i)
                DbConnection().executeNonQuery(
                    QStringLiteral("INSERT INTO macros (type, details) VALUES (2, '3^')"));
            QTimer loading;
            // A zero-interval timer fires on every turn of the event loop. It asks for the close
            // on the first turn where the reports window exists but is not shown yet, that is,
            // while it fills its list.
            connect(&loading, &QTimer::timeout, this, [&] {
                if (frmReports::existing() && !frmReports::existing()->isVisible())
                    requestClose();
            });
            loading.start(0);
            click(admin->form()->btnExport);
        }
        settle();

        QVERIFY(requested);
        QVERIFY(admin && admin->isVisible());
        // The owner stays disabled while the settings window is kept.
        QVERIFY(!m_scan->isEnabled());
        if (operation == QLatin1String("save")) {
            QVERIFY(m_dialogs->lastText().startsWith(QStringLiteral("The settings could not be saved.")));
            QCOMPARE(admin->form()->txtHint->text(), QStringLiteral("changed"));
            // Committing ends the read transaction, so a second OK can save. The callback is
            // cleared so nothing asks to close again.
            other.executeScript(QStringLiteral("COMMIT"));
            m_dialogs->whileShown(nullptr);
            click(admin->form()->btnOK);
            settle();
            QVERIFY(!admin);
            QCOMPARE(table().value(QStringLiteral("passwordhint")), QStringList{QStringLiteral("changed")});
        } else if (operation == QLatin1String("backup")) {
            QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("Backup Complete")});
            QCOMPARE(digest(backup), digest(m_folder->databasePath()));
            QVERIFY(admin->isEnabled());
            // With no operation running, a plain close is accepted.
            QVERIFY(admin->close());
            settle();
        } else {
            QWidget *reports = visibleWindow(QStringLiteral("frmReports"));
            QVERIFY(reports);
            QCOMPARE(reports->findChild<QTreeWidget *>(QStringLiteral("ListView1"))->topLevelItemCount(), 3);
            QVERIFY(!admin->isEnabled());
            QVERIFY(reports->close());
            settle();
            QVERIFY(admin->isEnabled());
            QVERIFY(admin->close());
            settle();
        }
        QVERIFY(m_scan->isEnabled());
    }

    // After a sign-in the settings window takes clicks while a profile opened from the main
    // window checks the reward rules: the backup, which closes the database, waits for that.
    void backupWaitsForARewardCheck()
    {
        // With a password stored, the Admin button goes through sign-in, which leaves the main
        // window enabled, so a card can still be scanned while the settings window is open.
        store(QStringLiteral("adminpass"), QStringLiteral("pw"));
        SetConfig(QStringLiteral("cardlen"), QStringLiteral("0"));
        // Four type-1 reward rules, so the check after the purchase meets four of them, matching
        // the rewardsmet count below.
        for (int i = 1; i <= 4; ++i)
            DbConnection().executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"),
                                           {QStringLiteral("1^0^Collector %1^2^5").arg(i)});
        click(m_scan->form()->btnAdmin);
        QTest::keyClicks(frmLogin::existing()->form()->txtPass, QStringLiteral("pw"));
        QTest::keyClick(frmLogin::existing()->form()->txtPass, Qt::Key_Return);
        settle();
        frmAdmin *admin = frmAdmin::existing();
        QVERIFY(admin && admin->isVisible() && m_scan->isEnabled());
        QTest::keyClicks(m_scan->form()->txtCardNumber, QStringLiteral("1001"));
        QTest::keyClick(m_scan->form()->txtCardNumber, Qt::Key_Return);
        QWidget *profile = visibleWindow(QStringLiteral("frmProfile"));
        QVERIFY(profile);

        const QString backup = m_folder->file(QStringLiteral("Backups/2026-06-15.mdb"));
        m_dialogs->answerFile(backup);
        bool clicked = false;
        QTimer administrator;
        // Stands for an administrator working alongside the clerk. On the first turn it clicks
        // Backup while the reward check is running; on a later turn it presses Return on the
        // active frmAlert and stops.
        connect(&administrator, &QTimer::timeout, this, [&] {
            QWidget *alert = QApplication::activeWindow();
            if (!clicked) {
                clicked = true;
                click(admin->form()->btnBackup);
            } else if (alert && alert->objectName() == QLatin1String("frmAlert")) {
                administrator.stop();
                QTest::keyClick(alert, Qt::Key_Return);
            }
        });
        administrator.start(0);
        auto *trans = profile->findChild<QLineEdit *>(QStringLiteral("txtTrans"));
        QTest::keyClicks(trans, QStringLiteral("10"));
        // Enter records the purchase and starts the reward check; the timer's turns happen inside
        // it.
        QTest::keyClick(trans, Qt::Key_Return);
        settle();

        QVERIFY(clicked);
        // The backup is refused with a message before any save dialog is opened, and no file is
        // made. The check itself completes: four rewards met, one transaction.
        QCOMPARE(m_dialogs->texts(),
                 QStringList{QStringLiteral(
                     "A backup cannot be made while a window is still at work. Please try again once it has "
                     "finished.")});
        QVERIFY(m_dialogs->fileRequests().isEmpty());
        QVERIFY(!QFile::exists(backup));
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT count(*) FROM rewardsmet")).toInt(), 4);
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT count(*) FROM transactions")).toInt(), 1);

        // Once the check is done the backup is made.
        m_dialogs->clear();
        m_dialogs->answerFile(backup);
        click(admin->form()->btnBackup);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("Backup Complete")});
        QVERIFY(QFile::exists(backup));
    }

    // The copy and its check keep the event loop waiting (a second or more on a shop's file): the
    // pointer is busy over every window meanwhile, and the settings window, when it is shown, has
    // its bar halfway, the copy made, as the check begins. Afterwards both are gone.
    void backupShowsItIsWorking_data()
    {
        QTest::addColumn<bool>("atClose"); // asked for by the main window's close
        QTest::newRow("the settings window's Backup button") << false;
        QTest::newRow("the main window's close") << true;
    }

    void backupShowsItIsWorking()
    {
        QFETCH(bool, atClose);
        const QString backup = m_folder->file(QStringLiteral("Backups/2026-06-15.mdb"));
        // The pattern, with its leading and trailing dots, matches the file the check opens beside
        // the chosen one, not the chosen file's own path and not the database.
        const SeenAtOpen atCheck(QStringLiteral("/Backups/.2026-06-15.mdb."));
        m_dialogs->answerFile(backup);
        frmAdmin *admin = nullptr;
        if (atClose) {
            // Answers Yes to the question the main window's close asks before backing up.
            m_dialogs->answer(MsgResult::Yes);
            m_scan->close();
        } else {
            admin = openAdmin();
            click(admin->form()->btnBackup);
        }
        settle();

        QVERIFY(SeenAtOpen::seen().opened);
        QVERIFY(SeenAtOpen::seen().busyPointer);
        QCOMPARE(SeenAtOpen::seen().barShown, !atClose);
        if (!atClose)
            QCOMPARE(SeenAtOpen::seen().bar, 500);
        QCOMPARE(m_dialogs->texts().last(), QStringLiteral("Backup Complete"));
        QCOMPARE(digest(backup), digest(m_folder->databasePath()));
        // No override cursor is left on the stack afterwards.
        QVERIFY(!QGuiApplication::overrideCursor());
        if (admin)
            QVERIFY(!admin->backupProgress()->isVisible());
    }

    // The close asks a question, answered Yes, and then a save dialog, answered with the offered
    // name. The two texts are that question and the completion.
    void closingTheMainWindowBacksUp()
    {
        m_dialogs->answer(MsgResult::Yes);
        m_dialogs->answerFile(m_folder->file(QStringLiteral("Backups/2026-06-15.mdb")));
        const QByteArray database = digest(m_folder->databasePath());
        m_scan->close();
        settle();
        QCOMPARE(m_dialogs->texts().size(), 2);
        QCOMPARE(m_dialogs->texts().last(), QStringLiteral("Backup Complete"));
        QCOMPARE(digest(m_folder->file(QStringLiteral("Backups/2026-06-15.mdb"))), database);
        // Loaded for the backup only, never shown, and gone with the program.
        QVERIFY(!frmAdmin::existing());
        // Closing the main window ends the program; cleanup resets the flag for the next test.
        QVERIFY(ProgramEnded());
    }
};

// Creates the QApplication the widgets need and runs each private slot as a test, with init before
// and cleanup after each one.
QTEST_MAIN(TestAdmin)
#include "testadmin.moc"
