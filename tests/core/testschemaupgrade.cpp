// The per-start upgrade: expiry settings rows, the `redeemed` column and the replay of past
// redemptions, on old and current databases; upgrade level 1 on an early shop's file.
#include "mock/fulldisk.h"
#include "mock/mockclock.h"
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include "desk/core/database.h"
#include "desk/core/ledger.h"
#include "desk/core/schema.h"
#include "desk/core/schemaupgrade.h"
#include "desk/core/settings.h"
#include "desk/core/transactionentry.h"
#include "desk/engine/dberror.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// One transactions row: its customer, age in days, points, and the `redeemed` the replay
// should leave on it.
struct Tx
{
    int customer;
    int days;
    QString points;
    QString redeemed;
};

Money m(const QString &text)
{
    return *Money::parse(text);
}

void addCustomers(int count)
{
    for (int i = 1; i <= count; ++i)
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO customers (card_number) VALUES (?)"),
                                       {QStringLiteral("10%1").arg(i)});
}

int addTx(int customer, const QDateTime &date, Money points)
{
    DbConnection().executeNonQuery(
        QStringLiteral("INSERT INTO transactions (customer_id, amount, date, points) VALUES (?, 0, ?, ?)"),
        {customer, date, points.toVariant()});
    return int(DbConnection().lastInsertRowId());
}

QStringList column(const QString &sql)
{
    QStringList out;
    for (Recordset rs = DbConnection().execute(sql); !rs.eof(); rs.moveNext()) {
        QStringList fields;
        for (int i = 0; i < rs.fieldCount(); ++i)
            fields << (rs.value(i).isNull() ? QStringLiteral("Null") : rs.value(i).toString());
        out << fields.join(u'|');
    }
    return out;
}

QStringList redeemedColumn()
{
    QStringList out;
    for (Recordset rs = DbConnection().execute(
             QStringLiteral("SELECT redeemed FROM transactions ORDER BY transaction_id"));
         !rs.eof(); rs.moveNext())
        out << (rs.value(0).isNull() ? QStringLiteral("Null")
                                     : Money::fromVariantOr0(rs.value(0)).toPlainString());
    return out;
}

QStringList everything()
{
    return column(QStringLiteral("SELECT * FROM settings")) +
           column(QStringLiteral("SELECT * FROM transactions"));
}

int settingsRows(const QString &name)
{
    return DbConnection()
        .scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE config_name = ?"), {name})
        .toInt();
}

// Opens the start's way, upgrade level 1 included, and checks that level 1 was applied.
void startAndExpectLevel1()
{
    DbRecordset().close();
    DbConnection().close();
    ScriptedDialogService dialogs;
    QCOMPARE(OpenDatabase(), OpenOutcome::Opened);
    QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Applied database upgrade level 1")});
    QCOMPARE(settingsRows(QStringLiteral("dbupdate")), 1);
}

// An early customers table made without the column rules of later files.
QString earlyCustomersTable(int nameWidth)
{
    return QStringLiteral("CREATE TABLE `customers` (`customer_id` INTEGER PRIMARY KEY AUTOINCREMENT,"
                          " `card_number` VARCHAR(63), `notes` MEMO, `name_pref` VARCHAR(%1),"
                          " name_first varchar(%1), \"name_last\" VARCHAR (%1), `dob` DATE, [phone] TEXT,"
                          " `email` VARCHAR(128), `post_street` VARCHAR(128), `post_city` VARCHAR(%1),"
                          " `post_state` VARCHAR(%1) DEFAULT 'WA', `post_code` VARCHAR(8), `opt_out` BIT)")
        .arg(nameWidth);
}

} // namespace

Q_DECLARE_METATYPE(QList<Tx>)
Q_DECLARE_METATYPE(TestFolder::Db)

class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FullDisk::install(); }

    void replayChargesOldestFirst_data()
    {
        QTest::addColumn<TestFolder::Db>("layout");
        QTest::addColumn<bool>("expiresOn"); // expires = 1, expires_value = 12 in Settings during the run
        QTest::addColumn<QList<Tx>>("rows");

        // Customer 1: each redemption takes the oldest open points, later earnings included.
        // Customer 2: a redemption older than every earning row, then a surplus that is dropped.
        // Customer 9 has no customers row and is not replayed.
        const QList<Tx> mixed{{1, 30, "10", "10"}, {1, 20, "5", "5"},  {1, 10, "-12", "0"}, {1, 5, "8", "1"},
                              {1, 2, "-4", "0"},   {2, 40, "-2", "0"}, {2, 35, "3", "3"},   {2, 1, "-5", "0"},
                              {3, 3, "7", "0"},    {9, 3, "5", "0"},   {9, 1, "-2", "0"}};
        QTest::newRow("old layout") << TestFolder::Db::Old << false << mixed;
        QTest::newRow("current layout from before the replay's record, nothing charged yet")
            << TestFolder::Db::Shipped << false << mixed;
        QTest::newRow("tenths stay exact")
            << TestFolder::Db::Old << false
            << QList<Tx>{
                   {1, 3, "0.1", "0.1"}, {1, 2, "0.1", "0.1"}, {1, 2, "0.1", "0.1"}, {1, 1, "-0.3", "0"}};
        QTest::newRow("the window in force now, not at the redemption")
            << TestFolder::Db::Shipped << true
            << QList<Tx>{{1, 400, "10", "0"}, {1, 380, "-3", "0"}, {1, 100, "5", "3"}};
        QTest::newRow("no window on the start that adds the expiry rows")
            << TestFolder::Db::Old << true
            << QList<Tx>{{1, 400, "10", "3"}, {1, 380, "-3", "0"}, {1, 100, "5", "0"}};
    }

    void replayChargesOldestFirst()
    {
        QFETCH(TestFolder::Db, layout);
        QFETCH(bool, expiresOn);
        QFETCH(QList<Tx>, rows);

        TestFolder folder(layout);
        folder.openDatabase();
        MockClock clock;
        if (expiresOn && layout != TestFolder::Db::Old) {
            SetConfig(QStringLiteral("expires"), QStringLiteral("1"));
            SetConfig(QStringLiteral("expires_value"), QStringLiteral("12"));
        }
        // A file of the current layout written before the replay was recorded: the ledger decides.
        if (layout == TestFolder::Db::Shipped)
            DbConnection().executeScript(QStringLiteral("PRAGMA user_version = 0"));
        addCustomers(3);
        QStringList expected;
        for (const Tx &tx : rows) {
            addTx(tx.customer, Clock::now().addDays(-tx.days), m(tx.points));
            expected << tx.redeemed;
        }

        UpgradeSchema();
        QCOMPARE(redeemedColumn(), expected);
        UpgradeSchema();
        QCOMPARE(redeemedColumn(), expected);
    }

    // A purchase charged by a redemption and then deleted in the history leaves no charged row:
    // a restart must not replay the redemption against what the customer bought since. The
    // replay runs once, on a file whose record says it is pending or that has no record yet.
    void restartKeepsTheBalances_data()
    {
        QTest::addColumn<TestFolder::Db>("layout");
        QTest::addColumn<int>("record"); // user_version the file holds at the restart; -1 as made
        QTest::addColumn<QString>("firstStart");
        QTest::newRow("current file") << TestFolder::Db::Shipped << -1 << "10.00";
        QTest::newRow("replay recorded as done") << TestFolder::Db::Shipped << 2 << "10.00";
        QTest::newRow("early file, after its upgrade") << TestFolder::Db::Old << -1 << "10.00";
        // Before the record the ledger decided, as the program that wrote the file did at every
        // start; from then on the record does.
        QTest::newRow("no record yet") << TestFolder::Db::Shipped << 0 << "0.00";
    }

    void restartKeepsTheBalances()
    {
        QFETCH(TestFolder::Db, layout);
        QFETCH(int, record);
        QFETCH(QString, firstStart);
        TestFolder folder(layout);
        folder.openDatabase();
        MockClock clock;
        if (layout == TestFolder::Db::Old)
            QCOMPARE(UpgradeSchema(), QString());
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("1"));
        addCustomers(1);
        const int bought = RecordUpdate(1, m("100"), Money()).customerId;
        QCOMPARE(bought, 1);
        clock.advanceSecs(60);
        RecordUpdate(1, Money(), m("50"));
        const int purchase =
            DbConnection().scalar(QStringLiteral("SELECT min(transaction_id) FROM transactions")).toInt();
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM transactions WHERE transaction_id = ?"),
                                       {purchase});
        clock.advanceSecs(60);
        RecordUpdate(1, m("10"), Money());
        QCOMPARE(GetAvailablePoints(1).toString(2), QStringLiteral("10.00"));
        if (record >= 0)
            DbConnection().executeScript(QStringLiteral("PRAGMA user_version = %1").arg(record));

        QCOMPARE(UpgradeSchema(), QString());
        QCOMPARE(GetAvailablePoints(1).toString(2), firstStart);
        // Recorded now: later starts change nothing, whatever the ledger holds.
        QCOMPARE(DbConnection().scalar(QStringLiteral("PRAGMA user_version")).toInt(), 2);
        const QStringList after = redeemedColumn();
        clock.advanceSecs(60);
        RecordUpdate(1, m("7"), Money());
        QCOMPARE(UpgradeSchema(), QString());
        QCOMPARE(redeemedColumn(), after + QStringList{QStringLiteral("0")});
    }

    void oldLayoutIsBroughtUpToDateOnce()
    {
        TestFolder folder(TestFolder::Db::Old);
        folder.openDatabase();
        addCustomers(1);
        addTx(1, QDateTime(QDate(2026, 1, 5), QTime(10, 0)), m("10"));
        QCOMPARE(settingsRows(QStringLiteral("expires")), 0);

        UpgradeSchema();
        QVERIFY(column(QStringLiteral("PRAGMA table_info(transactions)"))
                    .join(u' ')
                    .contains(QLatin1String("|redeemed|CURRENCY|")));
        QCOMPARE(redeemedColumn(), QStringList{QStringLiteral("0")});
        QCOMPARE(column(QStringLiteral(
                     "SELECT config_value FROM settings WHERE config_name IN ('expires', 'expires_value')"
                     " ORDER BY config_name")),
                 (QStringList{QStringLiteral("0"), QStringLiteral("12")}));
        // The rows reach Settings at the next start only.
        QVERIFY(!Settings().contains(QStringLiteral("expires")));
        QVERIFY(!Settings().contains(QStringLiteral("expires_value")));

        // A row written without the column's value by an older program is filled on the next start.
        DbConnection().executeNonQuery(QStringLiteral("UPDATE transactions SET redeemed = NULL"));
        UpgradeSchema();
        QCOMPARE(settingsRows(QStringLiteral("expires")), 1);
        QCOMPARE(settingsRows(QStringLiteral("expires_value")), 1);
        QCOMPARE(redeemedColumn(), QStringList{QStringLiteral("0")});
    }

    void levelOneKeepsTheKeySequence_data()
    {
        QTest::addColumn<QList<int>>("deleted"); // of customers 1, 2 and 3
        QTest::newRow("the newest customer deleted") << QList<int>{3};
        QTest::newRow("every customer deleted") << QList<int>{1, 2, 3};
    }

    void levelOneKeepsTheKeySequence()
    {
        QFETCH(QList<int>, deleted);
        TestFolder folder(TestFolder::Db::Old);
        folder.openDatabase();
        addCustomers(3);
        addTx(3, QDateTime(QDate(2026, 1, 5), QTime(10, 0)), m("50")); // still carries the deleted id
        for (const int id : deleted)
            DbConnection().executeNonQuery(QStringLiteral("DELETE FROM customers WHERE customer_id = ?"),
                                           {id});

        startAndExpectLevel1();
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO customers (card_number) VALUES ('new')"));
        QCOMPARE(DbConnection().lastInsertRowId(), 4);
    }

    void levelOneKeepsRowsItsRulesWouldRefuse_data()
    {
        QTest::addColumn<bool>("early");    // a customers table without rules, else the file's own
        QTest::addColumn<QString>("field"); // of customer 5, set past the rules
        QTest::addColumn<QVariant>("value");
        QTest::newRow("no opt-out") << true << "opt_out" << QVariant();
        QTest::newRow("opt-out 2") << true << "opt_out" << QVariant(2);
        QTest::newRow("a long card number") << true << "card_number" << QVariant(QString(70, u'7'));
        QTest::newRow("opt-out 2 past the file's check") << false << "opt_out" << QVariant(2);
        QTest::newRow("a name past any width") << false << "name_last" << QVariant(QString(200, u'x'));
    }

    void levelOneKeepsRowsItsRulesWouldRefuse()
    {
        QFETCH(bool, early);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        TestFolder folder(TestFolder::Db::Old);
        folder.openDatabase();
        Connection &c = DbConnection();
        if (early)
            c.executeScript(QStringLiteral("DROP TABLE customers; ") + earlyCustomersTable(50));
        c.executeNonQuery(
            QStringLiteral("INSERT INTO customers (customer_id, card_number, name_first, name_last)"
                           " VALUES (5, '100', 'Ann', 'Lee')"));
        c.executeScript(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        c.executeNonQuery(QStringLiteral("UPDATE customers SET `%1` = ? WHERE customer_id = 5").arg(field),
                          {value});
        c.executeScript(QStringLiteral("PRAGMA ignore_check_constraints = OFF"));
        const QStringList before = column(QStringLiteral("SELECT * FROM customers"));

        startAndExpectLevel1();
        QCOMPARE(column(QStringLiteral("SELECT * FROM customers")), before);
        // Only the six widths changed.
        QCOMPARE(
            c.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'customers'")).toString(),
            early ? earlyCustomersTable(128).replace(QStringLiteral("[phone] TEXT"),
                                                     QStringLiteral("[phone] TEXT(128)"))
                  : Schema::customersTable(QStringLiteral("customers"), 128));
    }

    // A settings key the file holds already, in a lower level or spelled otherwise, is never
    // added a second time: the next start could not read the settings.
    void upgradesNeverRepeatAKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("dbupdate of a lower level") << "dbupdate"
                                                   << "0";
        QTest::newRow("dbupdate spelled otherwise") << "DbUpdate"
                                                    << "";
        QTest::newRow("expires spelled otherwise") << "Expires"
                                                   << "0";
    }

    void upgradesNeverRepeatAKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        ScriptedDialogService dialogs;
        TestFolder folder(TestFolder::Db::Old);
        {
            Connection c;
            c.open(folder.databasePath(), DatabasePassword());
            c.executeNonQuery(QStringLiteral("INSERT INTO settings VALUES (?, ?)"), {key, value});
        }
        QCOMPARE(OpenDatabase(), OpenOutcome::Opened);
        QCOMPARE(UpgradeSchema(), QString());
        QCOMPARE(
            column(QStringLiteral("SELECT lower(config_name) FROM settings GROUP BY 1 HAVING COUNT(*) > 1")),
            QStringList());
        DbConnection().close();
        QCOMPARE(OpenDatabase(), OpenOutcome::Opened);
        QCOMPARE(Settings().item(QStringLiteral("dbupdate")), QStringLiteral("1"));
    }

    void unchangedDatabases_data()
    {
        QTest::addColumn<bool>("withLedger");
        QTest::newRow("an earning row already charged") << true;
        QTest::newRow("no transactions at all") << false;
    }

    void unchangedDatabases()
    {
        QFETCH(bool, withLedger);
        TestFolder folder;
        folder.openDatabase();
        addCustomers(1);
        if (withLedger) {
            // A replay would charge the whole 10 to the first row; the stored state must stand.
            const QDateTime day(QDate(2026, 2, 1), QTime(12, 0));
            const int first = addTx(1, day, m("10"));
            addTx(1, day.addDays(1), m("5"));
            addTx(1, day.addDays(2), m("-10"));
            DbConnection().executeNonQuery(
                QStringLiteral("UPDATE transactions SET redeemed = ? WHERE transaction_id = ?"),
                {m("4").toVariant(), first});
        }
        const QStringList before = everything();
        const QStringList keys = Settings().keys();
        UpgradeSchema();
        UpgradeSchema();
        QCOMPARE(everything(), before);
        QCOMPARE(Settings().keys(), keys);
    }

    // The disk fills up at one write or another of the start that brings an early shop's file up
    // to date; in that session a customer redeems; then the program starts again with room on
    // the disk. Wherever the disk filled up, every past redemption ends up charged once and the
    // balances are right.
    void fullDiskDuringTheUpgrade()
    {
        MockClock clock;
        QByteArray early;
        {
            TestFolder folder(TestFolder::Db::Old);
            folder.openDatabase();
            addCustomers(2);
            // 1: 10 and 5 earned, 12 redeemed, 8 earned, 4 redeemed: 7 left. 2: 20 earned, 5 redeemed.
            for (const auto &[customer, days, points] :
                 QList<std::tuple<int, int, const char *>>{{1, 30, "10"},
                                                           {1, 20, "5"},
                                                           {1, 10, "-12"},
                                                           {1, 5, "8"},
                                                           {1, 2, "-4"},
                                                           {2, 10, "20"},
                                                           {2, 3, "-5"}})
                addTx(customer, Clock::now().addDays(-days), m(QLatin1String(points)));
            DbConnection().close();
            QFile file(folder.databasePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            early = file.readAll();
        }

        int faults = 0;
        for (int k = 1;; ++k) {
            TestFolder folder(TestFolder::Db::None);
            folder.writeFile(QStringLiteral("loyalty.mdb"), early);
            folder.openDatabase();
            // Without waiting for the disk: the writes are the same, and there are many to make.
            DbConnection().executeScript(QStringLiteral("PRAGMA synchronous = OFF"));
            FullDisk::refuseFromWrite(k);
            UpgradeSchema();
            FullDisk::arm(FullDisk::Refuse::Nothing);
            const bool full = FullDisk::refusedAny();

            // The session: customer 2 redeems a point, where the file lets it.
            bool redeemed = true;
            try {
                RecordUpdate(2, Money(), m(QStringLiteral("1")));
            } catch (const DbError &) {
                redeemed = false;
            }
            // The next start, and the one after it (the file stays open: opening it again would
            // change nothing but the time the test takes).
            for (int start = 0; start < 2; ++start) {
                LoadSettings();
                UpgradeSchema();
                const QString balances =
                    GetAvailablePoints(1).toPlainString() + u' ' + GetAvailablePoints(2).toPlainString();
                const QString expected = redeemed ? QStringLiteral("7 14") : QStringLiteral("7 15");
                QVERIFY2(
                    balances == expected,
                    qPrintable(QStringLiteral("disk full at write %1, start %2: balances %3, expected %4")
                                   .arg(k)
                                   .arg(start + 2)
                                   .arg(balances, expected)));
            }
            if (!full)
                break;
            ++faults;
        }
        QVERIFY2(faults >= 10, qPrintable(QString::number(faults)));
    }

    void replayEqualsRedeemingInTurn()
    {
        TestFolder folder;
        folder.openDatabase();
        MockClock clock;
        SetConfig(QStringLiteral("expires"), QStringLiteral("1"));
        SetConfig(QStringLiteral("expires_value"), QStringLiteral("2"));
        const int customers = 25;
        addCustomers(customers);
        QRandomGenerator random(7);
        Transaction inserts(DbConnection());
        for (int i = 0; i < 400; ++i) {
            const int customer = 1 + int(random.bounded(customers));
            const QDateTime date = Clock::now().addSecs(-qint64(random.bounded(120 * 86400)));
            const qint64 units = 1 + qint64(random.bounded(500000));
            addTx(customer, date, Money::fromUnits(random.bounded(3) == 0 ? -units : units));
        }
        inserts.commit();

        RecomputeAllRedeemed();
        const QStringList replayed = redeemedColumn();
        QVERIFY(replayed.size() - replayed.count(QStringLiteral("0")) > replayed.size() / 5);

        Transaction inTurn(DbConnection());
        DbConnection().executeNonQuery(QStringLiteral("UPDATE transactions SET redeemed = 0"));
        for (int customer = 1; customer <= customers; ++customer) {
            Recordset rs =
                DbConnection().execute(QStringLiteral("SELECT points FROM transactions WHERE points < 0 AND"
                                                      " customer_id = ? ORDER BY date, transaction_id"),
                                       {customer});
            for (; !rs.eof(); rs.moveNext())
                RedeemPoints(customer, -Money::fromVariantOr0(rs.value(0)));
        }
        QCOMPARE(redeemedColumn(), replayed);
        inTurn.rollback();

        DbConnection().executeNonQuery(QStringLiteral("UPDATE transactions SET redeemed = 0"));
        for (int customer = 1; customer <= customers; ++customer)
            RecomputeCustomerRedeemed(customer);
        QCOMPARE(redeemedColumn(), replayed);
    }
};

QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "testschemaupgrade.moc"
