// Two counters on one database file: between what this counter read and what it then writes,
// the other counter redeems, buys, edits or deletes the customer, stores the same new card or
// restores a backup. Every write of this counter checks what it depends on inside its unit:
// what is stored afterwards and what the clerk is told.
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include "desk/core/database.h"
#include "desk/core/settings.h"
#include "desk/engine/dayserial.h"
#include "desk/frmbrowse.h"
#include "desk/frmprofile.h"
#include "desk/frmscan.h"
#include "hybutton/hybutton.h"
#include "ui_frmbrowse.h"
#include "ui_frmprofile.h"
#include "ui_frmscan.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTreeView>
#include <QtTest>

#include <cstdio>

#include "guitest.h"

using namespace GuiTest;

namespace {

// The card of the customer that init() stores; open() types it into the scan window for every row
// except the "new card" ones.
const QString Card = QStringLiteral("1001");
// No customer has this card at the start; in the "stores the same new card" rows this counter
// types it while the other counter stores it for a customer named Other.
const QString NewCard = QStringLiteral("2002");

// Keystrokes go to the focused widget, or to the active window when no widget has focus, so each
// press lands where a clerk's would.
QWidget *keyboard()
{
    return QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
}

void type(const QString &text)
{
    QTest::keyClicks(keyboard(), text);
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(keyboard(), key, modifiers);
}

// Empty when nothing has focus, so a focus check then fails by comparison instead of dereferencing
// null.
QString focusName()
{
    return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
}

// Every customer as "card last", by key.
QStringList customers(Connection &c)
{
    // ifnull turns a missing card or name into an empty string, and ordering by customer_id keeps
    // rows in the order they were stored, so a list such as {"1001 Smith"} compares exactly.
    QStringList out;
    for (Recordset rs = c.execute(QStringLiteral("SELECT ifnull(card_number, ''), ifnull(name_last, '') "
                                                 "FROM customers ORDER BY customer_id"));
         !rs.eof(); rs.moveNext())
        out << rs.value(0).toString() + u' ' + rs.value(1).toString();
    return out;
}

// Every ledger row as "card amount points redeemed", by key; a row whose customer is gone
// shows "?" for the card.
QStringList ledger(Connection &c)
{
    // The subquery yields null once the row's customer is gone, which ifnull turns into "?";
    // init()'s row reads "1001 33 33 0".
    QStringList out;
    for (Recordset rs = c.execute(
             QStringLiteral("SELECT ifnull((SELECT card_number FROM customers c WHERE c.customer_id = "
                            "t.customer_id), '?'), amount, points, redeemed FROM transactions t "
                            "ORDER BY transaction_id"));
         !rs.eof(); rs.moveNext())
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString(),
                        rs.value(3).toString());
    return out;
}

} // namespace

// Each row of between() runs open(), then otherCounter(), then act() and an optional second act(),
// and finally compares the file and the windows with the row's expectations; m_customer links
// init() to the SQL the other counter runs.
class TestTwoCounters : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedDialogService> m_dialogs;
    // Holds the database and the two backups init() copies; cleanup() resets it after the
    // connection is closed.
    std::unique_ptr<TestFolder> m_folder;
    frmScan *m_scan = nullptr;
    // Key of the customer init() stores, set from lastInsertRowId and pasted into the other
    // counter's SQL.
    int m_customer = 0;

    // The current day serial with six decimals, placed as literal text into the other counter's
    // SQL rather than bound as a parameter.
    QString now() const
    {
        return QString::number(DaySerial::fromDateTime(QDateTime::currentDateTime()), 'f', 6);
    }

    // What the other counter does, as its program writes it to the shared file.
    void otherCounter(const QString &what)
    {
        const QString backups = m_folder->file(QStringLiteral("backup-with.mdb"));
        const QString emptyShop = m_folder->file(QStringLiteral("backup-without.mdb"));
        // A restore never opens a connection: the backup is copied beside the file, and rename()
        // then replaces the database path in one step, so this counter finds the other contents
        // already in place.
        if (what.startsWith(QLatin1String("restores"))) {
            // As a restore does: the copy staged beside the file, then renamed over it.
            const QString staged = m_folder->file(QStringLiteral(".staged.mdb"));
            // Rows ending "without the customer" bring back the empty shop copied before the
            // customer existed; every other restore brings back the copy that holds the customer's
            // 33 points.
            QVERIFY(QFile::copy(what.endsWith(QLatin1String("without the customer")) ? emptyShop : backups,
                                staged));
            QVERIFY(::rename(QFile::encodeName(staged).constData(),
                             QFile::encodeName(m_folder->databasePath()).constData()) == 0);
            return;
        }
        // A connection of its own, apart from DbConnection(), opened on the same file with the
        // same password, as another program on the shared file would open it.
        Connection other;
        other.open(m_folder->databasePath(), DatabasePassword());
        const QString id = QString::number(m_customer);
        // Marks each earning row of the customer as redeemed 30 and adds a -30 row; from init()'s
        // 33 points, 3 remain, which is the "3.00" the rows expect.
        if (what == QLatin1String("redeems 30"))
            other.executeScript(
                QStringLiteral("UPDATE transactions SET redeemed = 30 WHERE customer_id = %1 AND points > 0;"
                               "INSERT INTO transactions (customer_id, amount, date, points, redeemed) "
                               "VALUES (%1, 0, %2, -30, 0)")
                    .arg(id, now()));
        else if (what == QLatin1String("buys 10"))
            other.executeScript(QStringLiteral("INSERT INTO transactions (customer_id, amount, date, points, "
                                               "redeemed) VALUES (%1, 10, %2, 10, 0)")
                                    .arg(id, now()));
        else if (what == QLatin1String("edits the customer"))
            other.executeScript(
                QStringLiteral("UPDATE customers SET name_last = 'Jones' WHERE customer_id = %1").arg(id));
        else if (what == QLatin1String("deletes the customer"))
            other.executeScript(QStringLiteral("DELETE FROM customers WHERE customer_id = %1;"
                                               "DELETE FROM transactions WHERE customer_id = %1;"
                                               "DELETE FROM rewardsmet WHERE customer_id = %1")
                                    .arg(id));
        else if (what == QLatin1String("stores the same new card"))
            other.executeScript(
                QStringLiteral("INSERT INTO customers (card_number, name_last) VALUES ('%1', 'Other')")
                    .arg(NewCard));
        else
            QFAIL(qPrintable(QStringLiteral("no such step: ") + what));
    }

    // frmProfile::existing() and frmBrowse::existing() may return null; open() checks them with
    // QVERIFY before any later step dereferences them.
    frmProfile *profile() const { return frmProfile::existing(); }
    frmBrowse *list() const { return frmBrowse::existing(); }

    // This counter's part before the other counter's: the window that will write is open.
    void open(const QString &action, const QString &card)
    {
        // Deleting from the list and View start from the browse list: Space selects the row under
        // the focus, which is the only customer, and a missing selection fails here, before the
        // other counter acts.
        if (action == QLatin1String("list delete") || action == QLatin1String("view")) {
            click(m_scan->form()->btnBrowse);
            QVERIFY(list());
            QVERIFY(QTest::qWaitForWindowActive(list()));
            // The customer, by keyboard.
            QTRY_COMPARE(QApplication::focusWidget(), list()->form()->ListView1);
            press(Qt::Key_Space);
            QVERIFY(list()->form()->ListView1->selectionModel()->hasSelection());
            return;
        }
        // Goes into txtCardNumber, which init() focused; Return opens the profile, and the test
        // waits until txtTrans has focus, because purchases type there.
        type(card);
        press(Qt::Key_Return);
        QVERIFY(profile());
        QVERIFY(QTest::qWaitForWindowActive(profile()));
        QTRY_COMPARE(focusName(), QStringLiteral("txtTrans"));
    }

    // This counter's part after the other counter's; answers: to the questions it then meets.
    void act(const QString &action, const QString &answers = QString())
    {
        // Each comma-separated answer is queued in order; "Yes" gives Yes and any other word gives
        // No, and an empty answers string queues nothing.
        const auto answerThem = [&] {
            for (const QString &a : answers.split(u',', Qt::SkipEmptyParts))
                m_dialogs->answer(a == QLatin1String("Yes") ? MsgResult::Yes : MsgResult::No);
        };
        if (action.startsWith(QLatin1String("redeem "))) {
            // When the points option is not checked, Shift+Backtab moves back to the option group
            // and Right switches it to points; the focus must then be txtPoints.
            if (!profile()->form()->optPoints->isChecked()) {
                press(Qt::Key_Backtab, Qt::ShiftModifier);
                press(Qt::Key_Right);
            }
            QCOMPARE(focusName(), QStringLiteral("txtPoints"));
            // mid(7) drops "redeem " and mid(9) drops "purchase ", so "redeem 20" types "20".
            type(action.mid(7));
            press(Qt::Key_Return);
        } else if (action.startsWith(QLatin1String("purchase "))) {
            QCOMPARE(focusName(), QStringLiteral("txtTrans"));
            type(action.mid(9));
            press(Qt::Key_Return);
        } else if (action.startsWith(QLatin1String("save profile"))) {
            // A note typed, then Escape and Yes to the save question.
            profile()->form()->txtNotes->setFocus();
            type(QStringLiteral("Gold"));
            // Yes is queued first for the save question that Escape raises; the row's answers
            // follow it for any question that comes after, and all of them are queued before the
            // key that raises them.
            m_dialogs->answer(MsgResult::Yes);
            answerThem();
            press(Qt::Key_Escape);
        } else if (action == QLatin1String("list delete")) {
            // Yes to the delete confirmation, queued before the click that asks it.
            m_dialogs->answer(MsgResult::Yes);
            click(list()->form()->btnDelete);
        } else if (action == QLatin1String("view")) {
            click(list()->form()->btnView);
        } else if (action == QLatin1String("Enter")) {
            press(Qt::Key_Return);
        } else {
            QFAIL(qPrintable(QStringLiteral("no such step: ") + action));
        }
        settle();
    }

private slots:
    // The order matters: backup-without is copied before the customer exists, and backup-with
    // after the 33-point row, which is dated one day back. The scan window then gets the card
    // field focused for open().
    void init()
    {
        m_dialogs = std::make_unique<ScriptedDialogService>();
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
        // An empty shop for the backup without the customer, then the customer's 33 points.
        QVERIFY(QFile::copy(m_folder->databasePath(), m_folder->file(QStringLiteral("backup-without.mdb"))));
        DbConnection().executeNonQuery(
            QStringLiteral("INSERT INTO customers (card_number, name_last) VALUES (?, 'Smith')"), {Card});
        m_customer = int(DbConnection().lastInsertRowId());
        DbConnection().executeNonQuery(
            QStringLiteral("INSERT INTO transactions (customer_id, amount, date, "
                           "points, redeemed) VALUES (?, 33, ?, 33, 0)"),
            {m_customer, DaySerial::fromDateTime(QDateTime::currentDateTime().addDays(-1))});
        // The backup a restore brings back: the customer and their 33 points.
        QVERIFY(QFile::copy(m_folder->databasePath(), m_folder->file(QStringLiteral("backup-with.mdb"))));
        m_scan = frmScan::instance();
        m_scan->show();
        QVERIFY(QTest::qWaitForWindowActive(m_scan));
        m_scan->form()->txtCardNumber->setFocus();
    }

    // Windows close first, then the shared connection, and only then is the folder with the
    // database file removed.
    void cleanup()
    {
        closeAll();
        DbConnection().close();
        m_folder.reset();
        m_dialogs.reset();
    }

    // Each row names what the other counter does and what this counter does next, then the
    // expected message prefix, rows in both tables, balance label and focus.
    void between_data()
    {
        QTest::addColumn<QString>("other");   // what the other counter does after this one read
        QTest::addColumn<QString>("action");  // then what this counter does
        QTest::addColumn<QString>("answers"); // to this counter's questions after the first
        QTest::addColumn<QString>("then");    // this counter's next step, if any
        QTest::addColumn<QString>("said");    // the start of what this counter is told, "" nothing
        QTest::addColumn<QStringList>("customersAfter");
        QTest::addColumn<QStringList>("ledgerAfter");
        QTest::addColumn<QString>("balance"); // the profile's label afterwards ("" no profile)
        QTest::addColumn<QString>("focus");   // where the next keystroke goes

        const QString smith = Card + QStringLiteral(" Smith");
        const QString earned = Card + QStringLiteral(" 33 33 0");
        const QString tookThirty = Card + QStringLiteral(" 33 33 30");
        const QString theirRedemption = Card + QStringLiteral(" 0 -30 0");
        const QString notEnough = QStringLiteral("Transaciton aborted: You don't have enough points");
        const QString deleted = QStringLiteral("This customer was deleted elsewhere");

        // 33 - 30 leaves 3 points, too few for 20, so the redemption is refused and only the other
        // counter's two rows are stored; the focus stays on txtPoints.
        QTest::newRow("redeems 30, then a redemption of 20")
            << "redeems 30"
            << "redeem 20"
            << ""
            << "" << notEnough << QStringList{smith} << QStringList{tookThirty, theirRedemption} << "3.00"
            << "txtPoints";
        // The 3 points left plus 10 from the purchase give 13.00.
        QTest::newRow("redeems 30, then a purchase")
            << "redeems 30"
            << "purchase 10"
            << ""
            << ""
            << "" << QStringList{smith} << QStringList{tookThirty, theirRedemption, Card + " 10 10 0"}
            << "13.00"
            << "txtTrans";
        // 33 + 10 = 43 points cover 40: the first row is redeemed 33 and the new row 7, a -40 row
        // is added, and 43 - 40 leaves 3.00.
        QTest::newRow("buys 10, then a redemption of 40")
            << "buys 10"
            << "redeem 40"
            << ""
            << ""
            << "" << QStringList{smith}
            << QStringList{Card + " 33 33 33", Card + " 10 10 7", Card + " 0 -40 0"} << "3.00"
            << "txtPoints";
        // Yes keeps this counter's version, so Smith overwrites Jones; no balance is checked, and
        // the focus returns to the scan window's card field.
        QTest::newRow("edits the customer, then a profile save over it")
            << "edits the customer"
            << "save profile"
            << "Yes"
            << ""
            << "This customer's profile was changed elsewhere" << QStringList{smith} << QStringList{earned}
            << ""
            << "txtCardNumber";
        // No takes the other counter's version: Jones stays, and the profile stays open at 33.00
        // with the note field focused.
        QTest::newRow("edits the customer, then a profile save that takes theirs")
            << "edits the customer"
            << "save profile"
            << "No"
            << ""
            << "This customer's profile was changed elsewhere" << QStringList{Card + " Jones"}
            << QStringList{earned} << "33.00"
            << "txtNotes";
        // A name edit does not stop a purchase: 33 + 10 = 43.00, and the stored name stays Jones.
        QTest::newRow("edits the customer, then a purchase")
            << "edits the customer"
            << "purchase 10"
            << ""
            << ""
            << "" << QStringList{Card + " Jones"} << QStringList{earned, Card + " 10 10 0"} << "43.00"
            << "txtTrans";
        QTest::newRow("edits the customer, then a list delete")
            << "edits the customer"
            << "list delete"
            << ""
            << ""
            << "This customer was changed elsewhere since the list was read" << QStringList{Card + " Jones"}
            << QStringList{earned} << ""
            << "ListView1";
        // After the delete only the new purchase is in the ledger, under card 1001 with Smith, at
        // 10.00; the second Enter must not add a row.
        QTest::newRow("deletes the customer, then a purchase, then Enter again")
            << "deletes the customer"
            << "purchase 10"
            << ""
            << "Enter" << deleted << QStringList{smith} << QStringList{Card + " 10 10 0"} << "10.00"
            << "txtTrans";
        // Nothing is stored after the delete: both tables end empty and the label reads 0.00.
        QTest::newRow("deletes the customer, then a redemption")
            << "deletes the customer"
            << "redeem 20"
            << ""
            << "" << deleted << QStringList{} << QStringList{} << "0.00"
            << "txtPoints";
        QTest::newRow("deletes the customer, then a profile save")
            << "deletes the customer"
            << "save profile"
            << ""
            << "" << deleted << QStringList{} << QStringList{} << "0.00"
            << "txtNotes";
        QTest::newRow("deletes the customer, then a list delete")
            << "deletes the customer"
            << "list delete"
            << ""
            << ""
            << "This customer was already deleted elsewhere" << QStringList{} << QStringList{} << ""
            << "ListView1";
        QTest::newRow("deletes the customer, then View")
            << "deletes the customer"
            << "view"
            << ""
            << ""
            << "This customer was deleted elsewhere since the list was read" << QStringList{} << QStringList{}
            << ""
            << "ListView1";
        // The purchase lands on the card Other now holds, "2002 10 10 0", and Smith's rows stay
        // untouched.
        QTest::newRow("stores the same new card, then a purchase, then Enter again")
            << "stores the same new card"
            << "purchase 10"
            << ""
            << "Enter"
            << "This card number was stored for a customer elsewhere"
            << QStringList{smith, NewCard + " Other"} << QStringList{earned, NewCard + " 10 10 0"} << "10.00"
            << "txtTrans";
        QTest::newRow("stores the same new card, then a profile save")
            << "stores the same new card"
            << "save profile"
            << ""
            << ""
            << "This card number was stored for a customer elsewhere"
            << QStringList{smith, NewCard + " Other"} << QStringList{earned} << "0.00"
            << "txtNotes";
        // The 5 points between() adds before the restore are lost with it, so the purchase gives
        // 33 + 10 = 43.00, not 48.
        QTest::newRow("restores a backup, then a purchase")
            << "restores a backup"
            << "purchase 10"
            << ""
            << ""
            << "" << QStringList{smith} << QStringList{earned, Card + " 10 10 0"} << "43.00"
            << "txtTrans";
        QTest::newRow("restores a backup without the customer, then a purchase")
            << "restores a backup without the customer"
            << "purchase 10"
            << ""
            << "" << deleted << QStringList{} << QStringList{} << "0.00"
            << "txtTrans";
        // The balance and the txtTrans focus show that View opened the restored customer's profile
        // at 33.00.
        QTest::newRow("restores a backup, then View")
            << "restores a backup"
            << "view"
            << ""
            << ""
            << "" << QStringList{smith} << QStringList{earned} << "33.00"
            << "txtTrans";
    }

    void between()
    {
        QFETCH(QString, other);
        QFETCH(QString, action);
        QFETCH(QString, answers);
        QFETCH(QString, then);
        QFETCH(QString, said);
        QFETCH(QStringList, customersAfter);
        QFETCH(QStringList, ledgerAfter);
        QFETCH(QString, balance);
        QFETCH(QString, focus);

        // Only restore rows add 5 points after the backups were taken, so this counter reads 38
        // points while each backup holds 33 or none.
        const bool restore = other.startsWith(QLatin1String("restores"));
        if (restore) {
            // Since the backup, 5 more points: the restore takes them back.
            DbConnection().executeNonQuery(
                QStringLiteral("INSERT INTO transactions (customer_id, amount, "
                               "date, points, redeemed) VALUES (?, 5, ?, 5, 0)"),
                {m_customer, DaySerial::fromDateTime(QDateTime::currentDateTime())});
        }
        // Rows ending "new card" open the profile for NewCard, the card the other counter then
        // stores.
        open(action, other.endsWith(QLatin1String("new card")) ? NewCard : Card);
        otherCounter(other);
        // Cleared after the other counter's step, so the check below sees only what act() and the
        // then step showed.
        m_dialogs->clear();
        act(action, answers);
        if (!then.isEmpty())
            act(then);

        const QStringList shown = m_dialogs->texts();
        // With no expected message, either nothing may be shown or only the question that Escape
        // raises in the save-profile rows; otherwise some text must start with the row's prefix.
        // On failure, all texts are printed joined by '|'.
        if (said.isEmpty())
            QVERIFY2(shown.isEmpty() ||
                         shown == QStringList{QStringLiteral("Do you want to save changes to the "
                                                             "customer's profile?")},
                     qPrintable(shown.join(u'|')));
        else
            QVERIFY2(
                std::any_of(shown.begin(), shown.end(), [&](const QString &t) { return t.startsWith(said); }),
                qPrintable(shown.join(u'|')));

        // A fresh connection reads what the file holds, not what any window still has in memory.
        Connection file;
        file.open(m_folder->databasePath(), DatabasePassword());
        QCOMPARE(customers(file), customersAfter);
        QCOMPARE(ledger(file), ledgerAfter);
        // An empty balance skips the profile; otherwise the profile must still be open and showing
        // it.
        if (!balance.isEmpty()) {
            QVERIFY(profile() && profile()->isVisible());
            QCOMPARE(profile()->form()->lblPoints->text(), balance);
        }
        // QTRY_COMPARE waits, because focus may move only after events are processed.
        QTRY_COMPARE(focusName(), focus);
    }
};

QTEST_MAIN(TestTwoCounters)
#include "testtwocounters.moc"
