// Units of work that fail to commit: another program holding the file, a full disk, an exit
// with a unit still open. Nothing shown as recorded may be lost, nothing refused may be kept.
#include "mock/fulldisk.h"
#include "mock/mockclock.h"
#include "mock/testfolder.h"

#include "desk/core/cardsearch.h"
#include "desk/core/customerprofile.h"
#include "desk/core/database.h"
#include "desk/core/ledger.h"
#include "desk/core/settings.h"
#include "desk/core/transactionentry.h"
#include "desk/engine/dayserial.h"
#include "desk/engine/dberror.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSemaphore>
#include <QtTest>

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace {

// Dereferences the parse result directly; every call here passes plain numbers such as "150" or
// "7".
Money m(const char *text)
{
    return *Money::parse(QLatin1String(text));
}

// The customer's rows as another program sees them in the file: "amount points redeemed".
QStringList rowsInFile(Connection &other, int customerId)
{
    // Reads through the other connection, which sees the file as committed, so a row written by a
    // refused unit must not appear.
    QStringList out;
    // Ordered by transaction_id so the lists compare in a fixed order; earn(1, "150") reads back
    // as "150 150 0".
    for (Recordset rs = other.execute(QStringLiteral("SELECT amount, points, redeemed FROM transactions "
                                                     "WHERE customer_id = ? ORDER BY transaction_id"),
                                      {customerId});
         !rs.eof(); rs.moveNext())
        out << QStringLiteral("%1 %2 %3")
                   .arg(rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString());
    return out;
}

// What keeps a commit from the file: "lock", another program reading it past the busy
// timeout (the database shell in the middle of a read); "full", a disk with no room left;
// "dbfile", a database file that refuses every write. `other` is that other program.
struct Obstacle
{
    Connection other;
    QString cause;

    Obstacle(const QString &what, const QString &database) : cause(what)
    {
        // A 50 ms busy timeout on the program's connection makes the lock case fail quickly
        // instead of waiting on a reader that only lets go in remove().
        DbConnection().setBusyTimeout(50);
        other.open(database, DatabasePassword());
        // For lock, BEGIN followed by a read leaves other inside a read transaction that blocks
        // the program's commit. For full and dbfile, the disk mock is armed instead, refusing
        // growth of any file or any write to the database file.
        if (cause == QLatin1String("lock"))
            other.executeScript(QStringLiteral("BEGIN; SELECT count(*) FROM sqlite_master"));
        else
            FullDisk::arm(cause == QLatin1String("full") ? FullDisk::Refuse::GrowingAnyFile
                                                         : FullDisk::Refuse::DatabaseFile);
    }
    // Disarms the mock even when a check fails early, so later tests can write normally.
    ~Obstacle() { FullDisk::arm(FullDisk::Refuse::Nothing); }

    void remove()
    {
        // Disarms the mock, then commits only if the reader's transaction is still open;
        // sqlite3_get_autocommit returns zero inside a transaction. Tests call this before their
        // checks so the next Update can commit.
        FullDisk::arm(FullDisk::Refuse::Nothing);
        if (!sqlite3_get_autocommit(other.handle()))
            other.executeScript(QStringLiteral("COMMIT"));
    }
};

// Stores the customer only if absent, so repeated calls for one id just add rows. Then it adds a
// transaction dated one day before the mock clock, with amount and points equal and nothing
// redeemed.
void earn(int customerId, const char *points)
{
    // An Update is for a stored customer.
    DbConnection().executeNonQuery(
        QStringLiteral("INSERT OR IGNORE INTO customers (customer_id, card_number) VALUES (?, ?)"),
        {customerId, QString::number(customerId)});
    DbConnection().executeNonQuery(
        QStringLiteral("INSERT INTO transactions (customer_id, amount, date, points, "
                       "redeemed) VALUES (?, ?, ?, ?, 0)"),
        {customerId, m(points).toVariant(), DaySerial::fromDateTime(Clock::now().addDays(-1)),
         m(points).toVariant()});
}

} // namespace

class TestUnitFailure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FullDisk::install(); }

    void refusedCommit_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("points");
        // A purchase row passes an amount of 7 and no points; a redemption row passes 7 points and
        // no amount.
        QTest::newRow("purchase, reader holding the file") << "lock"
                                                           << "7"
                                                           << "0";
        QTest::newRow("redemption, reader holding the file") << "lock"
                                                             << "0"
                                                             << "7";
        QTest::newRow("purchase, disk full") << "full"
                                             << "7"
                                             << "0";
        QTest::newRow("redemption, disk full") << "full"
                                               << "0"
                                               << "7";
        QTest::newRow("purchase, database file refuses writes") << "dbfile"
                                                                << "7"
                                                                << "0";
    }

    // 150 points, an Update that cannot be kept, then a purchase of 11 once the cause is gone:
    // the refused one is reported, is nowhere in the file and never counts in the balance.
    void refusedCommit()
    {
        QFETCH(QString, cause);
        QFETCH(QString, amount);
        QFETCH(QString, points);
        TestFolder folder;
        folder.openDatabase();
        MockClock clock;
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("1"));
        earn(1, "150");
        // Raised only after the 150 points are committed, so only the Update meets the obstacle.
        Obstacle obstacle(cause, folder.databasePath());
        try {
            RecordUpdate(1, m(qPrintable(amount)), m(qPrintable(points)));
            // Reached only if the Update returns. The obstacle is removed first so the failing
            // test leaves no reader or armed disk behind.
            obstacle.remove();
            QFAIL("the Update must be reported as not kept");
        } catch (const DbError &e) {
            obstacle.remove();
            // A held reader gives SQLITE_BUSY; both disk causes give SQLITE_FULL.
            const int expected = cause == QLatin1String("lock") ? SQLITE_BUSY : SQLITE_FULL;
            // Masking with 0xff keeps SQLite's primary result code and drops any extended bits.
            QCOMPARE(e.engineCode() & 0xff, expected);
            // The description must open with SQLite's own text for that code; the full description
            // is printed if it does not.
            QVERIFY2(e.description().startsWith(QString::fromUtf8(sqlite3_errstr(expected))),
                     qPrintable(e.description()));
        }
        QVERIFY2(sqlite3_get_autocommit(DbConnection().handle()), "no transaction may stay open");
        QCOMPARE(rowsInFile(obstacle.other, 1), QStringList{"150 150 0"});
        // The balance ignores the refused Update: it stays 150.00 whether that was a purchase or a
        // redemption of 7.
        QCOMPARE(GetAvailablePoints(1).toString(2), QStringLiteral("150.00"));

        // With the obstacle gone, a purchase of 11 goes through: 150 + 11 gives 161.00, and the
        // file gains the row "11 11 0".
        const CustomerSums sums = RecordUpdate(1, m("11"), Money());
        QCOMPARE(sums.allpoints.toString(2), QStringLiteral("161.00"));
        QCOMPARE(rowsInFile(obstacle.other, 1), (QStringList{"150 150 0", "11 11 0"}));
        // Closing and reopening makes the balance come back from the file rather than from
        // anything the open connection holds.
        DbConnection().close();
        folder.openDatabase();
        QCOMPARE(GetAvailablePoints(1).toString(2), QStringLiteral("161.00"));
    }

    // A reader that lets go within the busy timeout only delays the commit.
    void briefReaderDelaysACommit()
    {
        TestFolder folder;
        folder.openDatabase();
        MockClock clock;
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("1"));
        earn(1, "150");
        Connection other;
        other.open(folder.databasePath(), DatabasePassword());
        // Released once the reader's transaction is open, so the Update starts only while the file
        // is held.
        QSemaphore holding;
        std::thread reader([&] {
            other.executeScript(QStringLiteral("BEGIN; SELECT count(*) FROM sqlite_master"));
            holding.release();
            // The reader holds the file for 1000 ms, longer than the 500 ms the commit is required
            // to have waited.
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            other.executeScript(QStringLiteral("COMMIT"));
        });
        holding.acquire();
        QElapsedTimer waited;
        waited.start();
        try {
            RecordUpdate(1, m("11"), Money());
        } catch (const DbError &e) {
            // Joined before QFAIL because a std::thread that is still joinable when destroyed
            // calls std::terminate.
            reader.join();
            QFAIL(qPrintable(e.description()));
        }
        reader.join();
        QVERIFY(waited.elapsed() >= 500);
        QCOMPARE(rowsInFile(other, 1), (QStringList{"150 150 0", "11 11 0"}));
    }

    void refusedCommitLeavesANewCustomerUnstored_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("reader holding the file") << "lock";
        QTest::newRow("database file refuses writes") << "dbfile";
    }

    // A customer stored with a refused Update is stored again by the next one, not taken for stored.
    void refusedCommitLeavesANewCustomerUnstored()
    {
        QFETCH(QString, cause);
        TestFolder folder;
        folder.openDatabase();
        MockClock clock;
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("1"));
        // WHERE 1=0 matches no row; the empty recordset serves only to add a new customer row.
        Recordset cust = Recordset::open(DbConnection(), QStringLiteral("SELECT * FROM customers WHERE 1=0"));
        cust.addNew();
        cust.setValue(QStringLiteral("card_number"), QStringLiteral("777"));
        int id = cust.value(QStringLiteral("customer_id")).toInt();
        // Handed to RecordUpdate as the way to store the customer inside its unit; it returns the
        // key the stored row received.
        const auto store = [&] {
            cust.update();
            return cust.value(QStringLiteral("customer_id")).toInt();
        };

        Obstacle obstacle(cause, folder.databasePath());
        QVERIFY_THROWS_EXCEPTION(DbError, RecordUpdate(id, m("7"), Money(), store));
        obstacle.remove();
        QVERIFY(cust.isNewRow());

        RecordUpdate(id, m("11"), Money(), store);
        // Only now does the recordset hold the key assigned in the file, which the checks below
        // use.
        id = cust.value(QStringLiteral("customer_id")).toInt();
        QCOMPARE(obstacle.other
                     .scalar(QStringLiteral("SELECT card_number FROM customers WHERE customer_id = ?"), {id})
                     .toString(),
                 QStringLiteral("777"));
        // Only the purchase of 11 is in the file; the refused 7 left no row.
        QCOMPARE(rowsInFile(obstacle.other, id), QStringList{"11 11 0"});
    }

    void refusedSaveLeavesTheRecordAsItWas_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("newCustomer");
        QTest::addColumn<bool>("replaceCard");
        QTest::addColumn<bool>("inUpdate"); // stored by an Update's unit, not a unit of its own
        QTest::newRow("stored customer, reader holding the file") << "lock" << false << false << false;
        QTest::newRow("stored customer, disk full") << "full" << false << false << false;
        QTest::newRow("stored customer, file refuses writes") << "dbfile" << false << false << false;
        QTest::newRow("card replaced, reader holding the file") << "lock" << false << true << false;
        QTest::newRow("card replaced, disk full") << "full" << false << true << false;
        QTest::newRow("new customer, reader holding the file") << "lock" << true << false << false;
        QTest::newRow("new customer, disk full") << "full" << true << false << false;
        QTest::newRow("new customer in an Update, reader holding the file")
            << "lock" << true << false << true;
        QTest::newRow("new customer in an Update, file refuses writes") << "dbfile" << true << false << true;
    }

    // A profile save that is not kept leaves the bound record as it was before the attempt, so
    // the window still differs from it; the next save stores every edit.
    void refusedSaveLeavesTheRecordAsItWas()
    {
        QFETCH(QString, cause);
        QFETCH(bool, newCustomer);
        QFETCH(bool, replaceCard);
        QFETCH(bool, inUpdate);
        TestFolder folder;
        folder.openDatabase();
        MockClock clock;
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("1"));
        // Stored customers start with card 555 on Old St, with no first name or date of birth,
        // which the file check after the refusal relies on.
        if (!newCustomer)
            DbConnection().executeNonQuery(
                QStringLiteral("INSERT INTO customers (card_number, post_street) VALUES ('555', 'Old St')"));
        Recordset cust = OpenCustomerByCard(newCustomer ? QStringLiteral("777") : QStringLiteral("555"));
        int id = cust.value(QStringLiteral("customer_id")).toInt();
        const ProfileFields before = ProfileFromRecord(cust);
        ProfileFields edited = before;
        edited.street = QStringLiteral("New St");
        edited.nameFirst = QStringLiteral("Zoe");
        edited.dob = QDate(1985, 3, 12);
        edited.optOut = true;
        if (replaceCard)
            edited.card = QStringLiteral("999");
        // With inUpdate, the profile is stored by the store callback of a purchase of 7; otherwise
        // StoreProfile runs on its own.
        const auto save = [&] {
            if (inUpdate)
                RecordUpdate(id, m("7"), Money(), [&] {
                    StoreProfile(cust, edited, replaceCard);
                    return cust.value(QStringLiteral("customer_id")).toInt();
                });
            else
                StoreProfile(cust, edited, replaceCard);
        };

        Obstacle obstacle(cause, folder.databasePath());
        QVERIFY_THROWS_EXCEPTION(DbError, save());
        obstacle.remove();
        // The refused save must leave the record's fields as in the snapshot, and a new row must
        // still be new.
        QVERIFY(ProfileFromRecord(cust) == before);
        QCOMPARE(cust.isNewRow(), newCustomer);
        // No row in the file may hold any edit: not the new street, not a first name and not a
        // date of birth.
        QCOMPARE(obstacle.other
                     .scalar(QStringLiteral("SELECT count(*) FROM customers WHERE post_street = 'New St' "
                                            "OR name_first IS NOT NULL OR dob IS NOT NULL"))
                     .toInt(),
                 0);
        // A refused card replacement leaves no old card in uncards, and a refused Update leaves no
        // transaction row.
        QCOMPARE(obstacle.other.scalar(QStringLiteral("SELECT count(*) FROM uncards")).toInt(), 0);
        QCOMPARE(obstacle.other.scalar(QStringLiteral("SELECT count(*) FROM transactions")).toInt(), 0);

        save();
        QVERIFY(ProfileFromRecord(cust) == edited);
        QVERIFY(!cust.isNewRow());
        // A new customer has its key once it is stored.
        if (newCustomer)
            id = cust.value(QStringLiteral("customer_id")).toInt();
        // One concatenated string checks every edit at once. dob is cast to an integer to match
        // DaySerial::fromDate, and opt_out reads 1. Without a card change, edited.card is still
        // the card the customer started with.
        QCOMPARE(
            obstacle.other
                .scalar(QStringLiteral(
                            "SELECT card_number || ' ' || post_street || ' ' || name_first || ' ' "
                            "|| CAST(dob AS INTEGER) || ' ' || opt_out FROM customers WHERE customer_id = ?"),
                        {id})
                .toString(),
            QStringLiteral("%1 New St Zoe %2 1")
                .arg(edited.card)
                .arg(qint64(DaySerial::fromDate(QDate(1985, 3, 12)))));
        // group_concat over no rows is NULL, which reads as an empty QString; after a replacement
        // only the old card 555 is listed.
        QCOMPARE(
            obstacle.other.scalar(QStringLiteral("SELECT group_concat(card_number) FROM uncards")).toString(),
            replaceCard ? QStringLiteral("555") : QString());
    }

    // A full disk makes the engine drop the whole unit at once. A caller that skips the failed
    // statement (the silent redemption) must not go on writing outside any unit.
    void nothingRunsOnceTheEngineDroppedTheUnit()
    {
        TestFolder folder;
        folder.openDatabase();
        MockClock clock;
        earn(1, "150");
        try {
            Transaction unit(DbConnection());
            // The disk is refused only after the unit has begun, so the failure strikes inside an
            // open unit.
            FullDisk::arm(FullDisk::Refuse::GrowingAnyFile);
            // Whether or not this throws, the engine has already dropped the unit, so nothing
            // after it may be kept.
            RedeemPoints(1, m("7"));
            FullDisk::arm(FullDisk::Refuse::Nothing);
            // Written with the disk free again; if it ran outside any unit it would be kept, which
            // the count below rules out.
            DbConnection().executeNonQuery(QStringLiteral("INSERT INTO uncards VALUES ('1')"));
            unit.commit();
            QFAIL("the unit must be reported as not kept");
        } catch (const DbError &) {
            // Disarmed here as well because the throw can come from the redemption, before the
            // disarm inside the block is reached.
            FullDisk::arm(FullDisk::Refuse::Nothing);
        }
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT count(*) FROM uncards")).toInt(), 0);
        Connection other;
        other.open(folder.databasePath(), DatabasePassword());
        QCOMPARE(rowsInFile(other, 1), QStringList{"150 150 0"});
        // The next unit is a unit again.
        RecordUpdate(1, m("11"), Money());
        // After the dropped unit, a purchase of 11 is kept as "11 11 0" beside the earned row.
        QCOMPARE(rowsInFile(other, 1), (QStringList{"150 150 0", "11 11 0"}));
    }

    void exitWithAUnitOpen_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::newRow("the program's connection") << "shared";
        QTest::newRow("a connection of its own") << "own";
    }

    // A tool that calls exit in the middle of a unit ends cleanly, and the unit is not kept.
    void exitWithAUnitOpen()
    {
        QFETCH(QString, connection);
        TestFolder folder;
        QProcess child;
        // The child gets the mode, shared or own, and the database path; the parent opens the
        // database only after the child ends.
        child.start(QStringLiteral(LOYALTY_BIN_DIR "/exitwithunit"), {connection, folder.databasePath()});
        // Waits up to 30 s for the child, so a hang fails here instead of blocking the run.
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        folder.openDatabase();
        // An empty uncards table shows that the child's open unit was not kept.
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT count(*) FROM uncards")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestUnitFailure)
#include "testunitfailure.moc"
