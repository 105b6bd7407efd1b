// The customer list: names and order, opening a profile from it, and deleting a customer
// with everything recorded about them.
#include "mock/badfiles.h"
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include "desk/core/customerlist.h"
#include "desk/core/database.h"
#include "desk/frmbrowse.h"
#include "desk/frmprofile.h"
#include "desk/frmscan.h"
#include "hybutton/hybutton.h"
#include "ui_frmbrowse.h"
#include "ui_frmprofile.h"
#include "ui_frmscan.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>
#include <QScopeGuard>
#include <QtTest>

#include "guitest.h"

using namespace GuiTest;

namespace {

// Inserts one customer row and returns its new row id. A null QVariant stores NULL, as used for
// missing names or cards.
int addCustomer(const QVariant &card, const QVariant &last, const QVariant &first)
{
    DbConnection().executeNonQuery(
        QStringLiteral("INSERT INTO customers (card_number, name_last, name_first) VALUES (?, ?, ?)"),
        {card, last, first});
    return int(DbConnection().lastInsertRowId());
}

// Counts the rows for one customer in the named table. The table name is pasted into the SQL, so
// only fixed names from this test are passed.
int count(const QString &table, int customer)
{
    return DbConnection()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE customer_id = ?").arg(table), {customer})
        .toInt();
}

} // namespace

class TestBrowse : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Records beeps and message texts, and gives the answers queued with answer() to the questions
    // the windows ask.
    std::unique_ptr<ScriptedDialogService> m_dialogs;
    // The main window; every list in these tests is opened from its Browse button.
    frmScan *m_scan = nullptr;

    // The list as the main window's Browse button opens it.
    frmBrowse *openList()
    {
        // Returns null if the click did not open a list, which each caller checks with QVERIFY.
        click(m_scan->form()->btnBrowse);
        return frmBrowse::existing();
    }

    QTreeView *view(frmBrowse *list) { return qobject_cast<QTreeView *>(list->form()->ListView1); }

    // Reads column c row by row in the model's order, which is the order the tests expect to see
    // on screen.
    QStringList column(frmBrowse *list, int c)
    {
        QStringList texts;
        const QAbstractItemModel *m = view(list)->model();
        for (int r = 0; r < m->rowCount(); ++r)
            texts << m->index(r, c).data().toString();
        return texts;
    }

    QRect rowRect(frmBrowse *list, const QString &name)
    {
        // A name not in the list gives an empty QRect.
        const int r = int(column(list, 0).indexOf(name));
        return r < 0 ? QRect() : view(list)->visualRect(view(list)->model()->index(r, 0));
    }

    void selectRow(frmBrowse *list, const QString &name)
    {
        QTest::mouseClick(view(list)->viewport(), Qt::LeftButton, {}, rowRect(list, name).center());
    }

private slots:
    // Each test gets new dialogs, a new database and a shown main window before any customer is
    // added.
    void init()
    {
        m_dialogs = std::make_unique<ScriptedDialogService>();
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
        m_scan = frmScan::instance();
        m_scan->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_scan));
    }

    void cleanup()
    {
        // Windows close first, and the connection closes before the folder is reset, the reverse
        // of init's order.
        closeAll();
        DbConnection().close();
        m_folder.reset();
        m_dialogs.reset();
    }

    void namesAndOrder_data()
    {
        QTest::addColumn<QVariant>("last");
        QTest::addColumn<QVariant>("first");
        QTest::addColumn<QString>("name");
        QTest::newRow("last only") << QVariant(QStringLiteral("Smith")) << QVariant() << "Smith";
        QTest::newRow("first only") << QVariant() << QVariant(QStringLiteral("Bob")) << "Bob";
        QTest::newRow("both") << QVariant(QStringLiteral("Smith")) << QVariant(QStringLiteral("Bob"))
                              << "Smith, Bob";
        // An empty last name is treated like a missing one, so only the first name shows.
        QTest::newRow("empty last") << QVariant(QString()) << QVariant(QStringLiteral("Bob")) << "Bob";
        QTest::newRow("no name") << QVariant() << QVariant() << "";
    }

    void namesAndOrder()
    {
        QFETCH(QVariant, last);
        QFETCH(QVariant, first);
        QFETCH(QString, name);
        // The name rule is checked on its own before the list is opened.
        QCOMPARE(CustomerListName(last, first), name);

        addCustomer(QStringLiteral("3"), QStringLiteral("Zed"), QStringLiteral("Zoe"));
        addCustomer(QStringLiteral("1"), QStringLiteral("Adams"), QVariant());
        addCustomer(QStringLiteral("2"), QStringLiteral("Miller"), QStringLiteral("Ann"));
        addCustomer(QStringLiteral("77"), last, first);
        // A customer without a card shows an empty card cell, which is the QString() expected in
        // cards.
        addCustomer(QVariant(), QStringLiteral("Nocard"), QStringLiteral("Ned"));
        frmBrowse *list = openList();
        QVERIFY(list);
        // The main window is disabled while the list is open.
        QVERIFY(!m_scan->isEnabled());

        QHeaderView *header = view(list)->header();
        QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
        QCOMPARE(header->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Card Number"));

        // By last name; without one, first.
        QStringList names{QStringLiteral("Adams"), QStringLiteral("Miller, Ann"),
                          QStringLiteral("Nocard, Ned"), QStringLiteral("Zed, Zoe")};
        QStringList cards{QStringLiteral("1"), QStringLiteral("2"), QString(), QStringLiteral("3")};
        const QString lastText = last.toString();
        // The row's customer lands after every fixed name that sorts before its last name. For
        // "Smith" that is Adams, Miller and Nocard, so at is 3. With no last name at all, or an
        // empty one, at is 0 and the customer comes first. Plain QString order is enough here
        // because the fixed names start with capitals.
        const int at = int(std::count_if(names.begin(), names.end(), [&](const QString &n) {
            return !lastText.isEmpty() && n < lastText;
        }));
        names.insert(at, name);
        cards.insert(at, QStringLiteral("77"));
        QCOMPARE(column(list, 0), names);
        QCOMPARE(column(list, 1), cards);
    }

    void orderIgnoresCase_data()
    {
        // Last names in the order entered; the list's names in the order shown.
        QTest::addColumn<QStringList>("entered");
        QTest::addColumn<QStringList>("shown");
        // "adams" before "Brown" and "Mcbride" before "McKay" only hold if case is ignored in
        // comparing.
        QTest::newRow("lower case among capitals")
            << QStringList{"Zed", "de Vries", "adams", "Brown", "McKay", "Mcbride"}
            << QStringList{"adams", "Brown", "de Vries", "Mcbride", "McKay", "Zed"};
        // Names equal but for case keep the order they were entered in.
        QTest::newRow("equal but for case") << QStringList{"smith", "SMITH", "Smith", "Adams"}
                                            << QStringList{"Adams", "smith", "SMITH", "Smith"};
    }

    void orderIgnoresCase()
    {
        QFETCH(QStringList, entered);
        QFETCH(QStringList, shown);
        for (int i = 0; i < entered.size(); ++i)
            addCustomer(QString::number(i + 1), entered.at(i), QVariant());
        frmBrowse *list = openList();
        QVERIFY(list);
        QCOMPARE(column(list, 0), shown);
    }

    void orderOfTheUsersLanguage_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("shown");
        // Bob has no last name and comes first. Emile, Émile and émile stay together, unaccented
        // first.
        const QStringList english{"Bob",  "Adams", "Emile",   "Émile", "émile",
                                  "Eric", "Ortiz", "Östlund", "Zed"};
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << english;
        QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << english;
        QTest::newRow("Swedish: Ö after Z")
            << QLocale(QLocale::Swedish, QLocale::Sweden)
            << QStringList{"Bob", "Adams", "Emile", "Émile", "émile", "Eric", "Ortiz", "Zed", "Östlund"};
    }

    // Accented names sort where a person of the user's language looks for them, capitals and
    // small letters together; names equal but for case keep the order they were entered in.
    void orderOfTheUsersLanguage()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, shown);
        // The default locale decides the order. The guard puts back the C locale even when a
        // QCOMPARE returns early.
        QLocale::setDefault(locale);
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale::c()); });
        int card = 0;
        // Entry order differs from the shown order. Émile is entered before émile and keeps that
        // place, while Emile, entered last, still comes first, so the accent outranks entry order.
        for (const char *last : {"Zed", "Östlund", "Émile", "émile", "Eric", "Adams", "Ortiz", "Emile"})
            addCustomer(QString::number(++card), QString::fromUtf8(last), QVariant());
        addCustomer(QString::number(++card), QVariant(), QStringLiteral("Bob"));
        frmBrowse *list = openList();
        QVERIFY(list);
        QCOMPARE(column(list, 0), shown);
    }

    void withoutSelectionBeeps_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("view") << "btnView";
        QTest::newRow("delete") << "btnDelete";
    }

    void withoutSelectionBeeps()
    {
        QFETCH(QString, button);
        addCustomer(QStringLiteral("1"), QStringLiteral("Smith"), QStringLiteral("Bob"));
        frmBrowse *list = openList();
        QVERIFY(list);
        // The view has focus but no row is selected.
        view(list)->setFocus();
        // The button is found by its object name from the data row.
        click(list->findChild<HyButton *>(button));
        // One beep and no message. Nothing opens, and no customer is removed.
        QCOMPARE(m_dialogs->beeps(), 1);
        QVERIFY(m_dialogs->messages().isEmpty());
        QVERIFY(!frmProfile::existing());
        QCOMPARE(column(list, 0), QStringList{QStringLiteral("Smith, Bob")});
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), 1);
    }

    void profileClosingRefreshesList_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("view button") << false;
        QTest::newRow("double-click") << true;
    }

    void profileClosingRefreshesList()
    {
        QFETCH(bool, doubleClick);
        addCustomer(QStringLiteral("1"), QStringLiteral("Baker"), QStringLiteral("Bea"));
        addCustomer(QStringLiteral("2"), QStringLiteral("Miller"), QStringLiteral("Ann"));
        addCustomer(QStringLiteral("3"), QStringLiteral("Zed"), QStringLiteral("Zoe"));
        frmBrowse *list = openList();
        QVERIFY(list);

        if (doubleClick) {
            const QPoint p = rowRect(list, QStringLiteral("Zed, Zoe")).center();
            // A single click first, then the double-click at the same point on Zed, Zoe.
            QTest::mouseClick(view(list)->viewport(), Qt::LeftButton, {}, p);
            QTest::mouseDClick(view(list)->viewport(), Qt::LeftButton, {}, p);
        } else {
            selectRow(list, QStringLiteral("Zed, Zoe"));
            click(list->form()->btnView);
        }
        frmProfile *profile = frmProfile::existing();
        QVERIFY(profile);
        QVERIFY(profile->isVisible());
        // The profile knows the list opened it, and the list is disabled until the profile closes.
        QCOMPARE(profile->opener(), list);
        QVERIFY(!list->isEnabled());
        QCOMPARE(profile->form()->txtCard->text(), QStringLiteral("3"));
        QCOMPARE(profile->form()->txtNameLast->text(), QStringLiteral("Zed"));

        // Renaming to Abbott moves the customer to the top after OK, and card 3 moves with the
        // name, so the list is reloaded rather than left as it was.
        profile->form()->txtNameLast->setText(QStringLiteral("Abbott"));
        click(profile->form()->btnOK);
        settle();
        QVERIFY(!frmProfile::existing());
        QVERIFY(list->isEnabled());
        QCOMPARE(column(list, 0), (QStringList{QStringLiteral("Abbott, Zoe"), QStringLiteral("Baker, Bea"),
                                               QStringLiteral("Miller, Ann")}));
        QCOMPARE(column(list, 1),
                 (QStringList{QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("2")}));
    }

    void deleteRemovesEverything_data()
    {
        QTest::addColumn<MsgResult>("answer");
        QTest::addColumn<bool>("failLate");
        QTest::addColumn<bool>("gone");
        QTest::newRow("yes") << MsgResult::Yes << false << true;
        QTest::newRow("no") << MsgResult::No << false << false;
        // The last of the three deletions fails: the first two are undone with it.
        QTest::newRow("late failure keeps all") << MsgResult::Yes << true << false;
    }

    void deleteRemovesEverything()
    {
        QFETCH(MsgResult, answer);
        QFETCH(bool, failLate);
        QFETCH(bool, gone);
        // Each of the two customers gets one transaction and one rewardsmet row. Jones's rows must
        // survive every case.
        const int smith = addCustomer(QStringLiteral("5551"), QStringLiteral("Smith"), QStringLiteral("Bob"));
        const int jones = addCustomer(QStringLiteral("5552"), QStringLiteral("Jones"), QStringLiteral("Jo"));
        for (int c : {smith, jones}) {
            DbConnection().executeNonQuery(
                QStringLiteral("INSERT INTO transactions (customer_id, amount, [date], points, "
                               "redeemed) VALUES (?, 10, 46000, 10, 0)"),
                {c});
            DbConnection().executeNonQuery(
                QStringLiteral("INSERT INTO rewardsmet (customer_id, macro_id, [date]) VALUES (?, 1, 46000)"),
                {c});
        }
        // The trigger makes any delete from rewardsmet abort with an error.
        if (failLate)
            DbConnection().executeScript(
                QStringLiteral("CREATE TRIGGER keep_rewards BEFORE DELETE ON rewardsmet BEGIN SELECT "
                               "RAISE(ABORT, 'locked'); END"));
        frmBrowse *list = openList();
        QVERIFY(list);

        selectRow(list, QStringLiteral("Smith, Bob"));
        // The answer is queued before the click, so the delete question receives it.
        m_dialogs->answer(answer);
        click(list->form()->btnDelete);
        QCOMPARE(m_dialogs->texts().first(),
                 QStringLiteral("Are you sure you want to delete the selected item?"));
        QCOMPARE(m_dialogs->messages().first().buttons, MsgButtons::YesNo);
        QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::Question);
        // A failed delete shows a second message after the question.
        QCOMPARE(m_dialogs->texts().size(), failLate ? 2 : 1);

        // One row left in each table when Smith is kept, none when Smith is deleted.
        const int left = gone ? 0 : 1;
        QCOMPARE(DbConnection()
                     .scalar(QStringLiteral("SELECT COUNT(*) FROM customers WHERE customer_id = ?"), {smith})
                     .toInt(),
                 left);
        QCOMPARE(count(QStringLiteral("transactions"), smith), left);
        QCOMPARE(count(QStringLiteral("rewardsmet"), smith), left);
        QCOMPARE(count(QStringLiteral("transactions"), jones), 1);
        QCOMPARE(count(QStringLiteral("rewardsmet"), jones), 1);
        QCOMPARE(column(list, 0),
                 gone ? QStringList{QStringLiteral("Jones, Jo")}
                      : (QStringList{QStringLiteral("Jones, Jo"), QStringLiteral("Smith, Bob")}));
        if (!gone)
            return;

        // Escape closes the list; the card is not disabled, so scanning it starts afresh.
        QTest::keyClick(view(list), Qt::Key_Escape);
        settle();
        QVERIFY(!frmBrowse::existing());
        QVERIFY(m_scan->isEnabled());
        m_dialogs->clear();
        // Scanning the deleted card opens a new profile without any message. The names are empty
        // and the points are 0.00, so nothing of the old customer remains.
        QTest::keyClicks(m_scan->form()->txtCardNumber, QStringLiteral("5551"));
        click(m_scan->form()->btnSearch);
        frmProfile *profile = frmProfile::existing();
        QVERIFY(profile);
        QVERIFY(m_dialogs->messages().isEmpty());
        QCOMPARE(profile->form()->txtCard->text(), QStringLiteral("5551"));
        QVERIFY(profile->form()->txtNameLast->text().isEmpty());
        QVERIFY(profile->form()->txtNameFirst->text().isEmpty());
        QCOMPARE(profile->form()->lblPoints->text(), QStringLiteral("0.00"));
    }

    void deletingSelectsNoNeighbour_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::newRow("first") << "Baker, Bea";
        QTest::newRow("middle") << "Miller, Ann";
        QTest::newRow("last") << "Zed, Zoe";
    }

    // One DELETE and Yes too many must not take the customer who moved up into the place.
    void deletingSelectsNoNeighbour()
    {
        QFETCH(QString, deleted);
        addCustomer(QStringLiteral("1"), QStringLiteral("Baker"), QStringLiteral("Bea"));
        addCustomer(QStringLiteral("2"), QStringLiteral("Miller"), QStringLiteral("Ann"));
        addCustomer(QStringLiteral("3"), QStringLiteral("Zed"), QStringLiteral("Zoe"));
        frmBrowse *list = openList();
        QVERIFY(list);
        selectRow(list, deleted);
        m_dialogs->answer(MsgResult::Yes);
        click(list->form()->btnDelete);
        QCOMPARE(m_dialogs->texts().size(), 1);
        QCOMPARE(column(list, 0).size(), 2);
        QVERIFY(!column(list, 0).contains(deleted));
        // After a delete, no row is selected, so the neighbour that moved up is not picked.
        QVERIFY(view(list)->selectionModel()->selectedRows().isEmpty());

        // A second Yes answer is queued but never asked for. There is one beep, no new question,
        // and two customers remain.
        m_dialogs->answer(MsgResult::Yes);
        click(list->form()->btnDelete);
        QCOMPARE(m_dialogs->texts().size(), 1);
        QCOMPARE(m_dialogs->beeps(), 1);
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), 2);
        // VIEW PROFILE has nothing to open either.
        click(list->form()->btnView);
        QCOMPARE(m_dialogs->beeps(), 2);
        QVERIFY(!frmProfile::existing());
    }

    // A close request delivered while the delete question is up: the list stays, with the main
    // window off, until the delete has ended and the list shows what is left.
    void closeRequestWaitsForTheDelete()
    {
        addCustomer(QStringLiteral("5551"), QStringLiteral("Smith"), QStringLiteral("Bob"));
        addCustomer(QStringLiteral("5552"), QStringLiteral("Jones"), QStringLiteral("Jo"));
        const QPointer<frmBrowse> list = openList();
        QVERIFY(list);
        selectRow(list, QStringLiteral("Smith, Bob"));
        bool requested = false;
        // Runs while the question is shown. The flag makes it request a close only once.
        m_dialogs->whileShown([&](const QString &) {
            if (!requested) {
                requested = true;
                // The close request goes through the window, as the window system's close box
                // would send it.
                list->windowHandle()->close();
            }
        });
        m_dialogs->answer(MsgResult::Yes);
        click(list->form()->btnDelete);
        settle();
        QVERIFY(requested);
        // The list is still open with the main window disabled, and it has been reloaded after the
        // delete.
        QVERIFY(list && list->isVisible());
        QVERIFY(!m_scan->isEnabled());
        QCOMPARE(column(list, 0), QStringList{QStringLiteral("Jones, Jo")});
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt(), 1);
        // Once the delete has ended, close() succeeds and the main window is enabled again.
        QVERIFY(list->close());
        settle();
        QVERIFY(m_scan->isEnabled());
    }

    void layoutAsStored()
    {
        frmBrowse *list = openList();
        QVERIFY(list);
        QCOMPARE(list->windowTitle(), QStringLiteral("Brightstub Loyalty"));
        QCOMPARE(list->form()->btnView->button()->Caption(), QStringLiteral("VIEW PROFILE"));
        QCOMPARE(list->form()->btnCancel->button()->Caption(), QStringLiteral("CLOSE"));
        QCOMPARE(list->form()->btnDelete->button()->Caption(), QStringLiteral("DELETE"));
        QCOMPARE(list->form()->TitleBox2->banner()->Text1().toString(), QStringLiteral("Select a Customer"));
        QCOMPARE(list->form()->Label1->text(), QStringLiteral("Browse Customers"));
        QVERIFY(!list->form()->cLogo->pixmap().isNull());
        // CLOSE removes the list and enables the main window again.
        click(list->form()->btnCancel);
        settle();
        QVERIFY(!frmBrowse::existing());
        QVERIFY(m_scan->isEnabled());
    }

    // The list is the first to meet a damaged part of the customers table: it says so, and what
    // to do about it, and opens empty rather than short of customers.
    void damagedCustomersTableIsSaid()
    {
        // The connection is closed before a page holding customers is damaged, then reopened on
        // the damaged file.
        DbConnection().close();
        BadFiles::damagePage(m_folder->databasePath(),
                             BadFiles::customersOnManyPages(m_folder->databasePath()));
        m_folder->openDatabase();
        frmBrowse *list = openList();
        QVERIFY(list);
        QCOMPARE(m_dialogs->lastText(),
                 QStringLiteral("The customer list could not be read.\n\nThe database file is damaged.\n"
                                "Restore the latest backup: ADMIN, then Import/Restore. Enter again what was "
                                "recorded since that backup."));
        // The list shows no rows at all rather than the customers it could read.
        QCOMPARE(view(list)->model()->rowCount(), 0);
    }
};

QTEST_MAIN(TestBrowse)
#include "testbrowse.moc"
