// The engine layer: what the desk relies on from the database.
#include "mock/mockclock.h"
#include "mock/testfolder.h"

#include "desk/core/database.h"
#include "desk/core/settings.h"
#include "desk/engine/dayserial.h"
#include "desk/engine/dberror.h"
#include "desk/engine/money.h"

#include <QtTest>

#include <cstdio>

// Most slots open a fresh database through folder.openDatabase() and work on the shared
// DbConnection(). Some also open a second Connection on the same file to stand for another
// program.
class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void fieldsByNameIgnoreCaseAndByPosition()
    {
        TestFolder folder;
        folder.openDatabase();
        // The value is bound as a parameter, and the query finds the single points row.
        Recordset rs = DbConnection().execute(QStringLiteral("SELECT config_name, config_value FROM settings "
                                                             "WHERE config_name = ?"),
                                              {QStringLiteral("points")});
        QVERIFY(!rs.eof());
        // Field names match in any case, and field positions count from 0 in SELECT order.
        QCOMPARE(rs.value(QStringLiteral("CONFIG_VALUE")).toString(), QStringLiteral("1"));
        QCOMPARE(rs.value(1).toString(), QStringLiteral("1"));
        QCOMPARE(rs.fieldName(0), QStringLiteral("config_name"));
        QCOMPARE(rs.fieldCount(), 2);
        // An unknown field name throws DbError with ItemNotFound instead of returning a null
        // value.
        try {
            rs.value(QStringLiteral("nothing"));
            QFAIL("an unknown field must fail");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), DbError::ItemNotFound);
        }
        // After the only row, moveNext leaves eof true.
        rs.moveNext();
        QVERIFY(rs.eof());
    }

    void boundValuesAreNeverSqlText()
    {
        TestFolder folder;
        folder.openDatabase();
        // The card number holds a quote, a semicolon and a comment marker, which would end the
        // statement if spliced into the SQL text.
        const QString card = QStringLiteral("12'); DROP TABLE customers; --");
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO uncards VALUES (?)"), {card});
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT card_number FROM uncards")).toString(), card);
        // isValid shows the count query ran, so the table named in the card text still exists and
        // the text was stored as it is.
        QVERIFY(DbConnection().scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).isValid());
    }

    // A new row has no key until it is stored, and knows it from then on.
    void addNewIsGivenItsKeyByUpdate()
    {
        TestFolder folder;
        folder.openDatabase();
        // WHERE 1=0 gives the table's columns with no rows, which is how new rows are added.
        Recordset rs = Recordset::open(DbConnection(), QStringLiteral("SELECT * FROM customers WHERE 1=0"));
        QVERIFY(rs.eof());
        rs.addNew();
        // Before update the key is null, while other columns already show their defaults.
        QVERIFY(rs.value(QStringLiteral("customer_id")).isNull());
        QCOMPARE(rs.value(QStringLiteral("opt_out")).toInt(), 0); // the column's default
        rs.setValue(QStringLiteral("card_number"), QStringLiteral("1001"));
        // update() inserts the row and then fills in its key from the stored row. The first key in
        // an empty table is 1.
        rs.update();
        const qlonglong first = rs.value(QStringLiteral("customer_id")).toLongLong();
        QCOMPARE(first, 1);
        // A second addNew on the same recordset starts a fresh row with no key.
        rs.addNew();
        QVERIFY(rs.value(QStringLiteral("customer_id")).isNull());
        rs.setValue(QStringLiteral("card_number"), QStringLiteral("1002"));
        rs.update();
        QCOMPARE(DbConnection()
                     .scalar(QStringLiteral("SELECT customer_id FROM customers WHERE card_number = ?"),
                             {QStringLiteral("1002")})
                     .toLongLong(),
                 first + 1);
    }

    // Another program on the same file stores a row between addNew() and update(): the new row is
    // given the next key when it is stored, and keeps the rows apart. A unit rolled back takes
    // the key back with it.
    void newRowIsGivenItsKeyWhenStored()
    {
        TestFolder folder;
        folder.openDatabase();
        Recordset rs = Recordset::open(DbConnection(), QStringLiteral("SELECT * FROM customers WHERE 1=0"));
        rs.addNew();
        QVERIFY(rs.value(QStringLiteral("customer_id")).isNull());
        rs.setValue(QStringLiteral("card_number"), QStringLiteral("777"));
        Connection other;
        other.open(folder.databasePath(), DatabasePassword());
        // The other connection stores a row while this one is still unsaved, taking key 1.
        other.executeNonQuery(QStringLiteral("INSERT INTO customers (card_number) VALUES ('888')"));

        {
            // Inside the unit, update gives key 2. The unit is destroyed without a commit, so the
            // insert is rolled back and the recordset goes back to a new row without a key.
            Transaction unit(DbConnection());
            rs.update();
            QCOMPARE(rs.value(QStringLiteral("customer_id")).toLongLong(), 2);
        }
        QVERIFY(rs.isNewRow());
        QVERIFY(rs.value(QStringLiteral("customer_id")).isNull());

        // The other connection now takes key 2, so the retry gets 3: the key is chosen when the
        // row is stored, not kept from the rolled-back attempt.
        other.executeNonQuery(QStringLiteral("INSERT INTO customers (card_number) VALUES ('999')"));
        rs.update();
        const qlonglong key = rs.value(QStringLiteral("customer_id")).toLongLong();
        QCOMPARE(key, 3);
        QCOMPARE(
            other.scalar(QStringLiteral("SELECT card_number FROM customers WHERE customer_id = ?"), {key})
                .toString(),
            QStringLiteral("777"));
        // Key 1 still holds the other program's card, so the two rows stayed apart.
        QCOMPARE(other.scalar(QStringLiteral("SELECT card_number FROM customers WHERE customer_id = 1"))
                     .toString(),
                 QStringLiteral("888"));
        // Edited afterwards, the row is found by the key it was given.
        rs.setValue(QStringLiteral("name_last"), QStringLiteral("Seven"));
        // A second update on the same recordset edits the row it stored, found by key 3, and
        // touches no other row.
        rs.update();
        QCOMPARE(other.scalar(QStringLiteral("SELECT name_last FROM customers WHERE card_number = '777'")),
                 QVariant(QStringLiteral("Seven")));
        QCOMPARE(other.scalar(QStringLiteral("SELECT name_last FROM customers WHERE card_number = '888'")),
                 QVariant());
    }

    // Keys are 32-bit: past the highest one a table takes no new row, whether the key comes from
    // the rows or from the sequence of keys already given.
    // An update of a stored row writes only where the row still holds, in each column written,
    // what was read; a row another program changed or removed since is a conflict, and nothing
    // is written. Null compares as a value.
    void updateMatchesTheRowAsRead_data()
    {
        QTest::addColumn<QString>("otherWrites"); // run on a second connection after the read
        QTest::addColumn<QString>("column");      // set by this one
        QTest::addColumn<int>("conflict");        // 0 none, 1 changed, 2 removed
        QTest::addColumn<QString>("lastAfter");
        QTest::addColumn<QString>("phoneAfter");
        // Each row gives what the second connection does between the read and the update, the
        // column this one sets, the conflict expected, and the name_last and phone the file holds
        // afterwards. An empty text stands for a null value or a missing row.
        QTest::newRow("nothing between") << QString() << "name_last" << 0 << "Mine"
                                         << "";
        QTest::newRow("same column changed") << "UPDATE customers SET name_last = 'Theirs'"
                                             << "name_last" << 1 << "Theirs"
                                             << "";
        // The row was read with a null phone. Another program filling it in is a conflict for an
        // update of phone, so null is compared like any other value.
        QTest::newRow("Null column filled") << "UPDATE customers SET phone = '555'"
                                            << "phone" << 1 << "Smith"
                                            << "555";
        // A change to a column this connection does not write is no conflict, and both changes are
        // kept.
        QTest::newRow("other column changed") << "UPDATE customers SET phone = '555'"
                                              << "name_last" << 0 << "Mine"
                                              << "555";
        QTest::newRow("removed") << "DELETE FROM customers"
                                 << "name_last" << 2 << ""
                                 << "";
        // The row stored again has the same values but a new key, and it still counts as removed,
        // so the match is made by the key read as well as by the values.
        QTest::newRow("removed and stored again under another key")
            << "DELETE FROM customers; INSERT INTO customers (card_number, name_last) VALUES ('1001', "
               "'Smith')"
            << "name_last" << 2 << "Smith"
            << "";
    }

    void updateMatchesTheRowAsRead()
    {
        QFETCH(QString, otherWrites);
        QFETCH(QString, column);
        QFETCH(int, conflict);
        QFETCH(QString, lastAfter);
        QFETCH(QString, phoneAfter);
        TestFolder folder;
        folder.openDatabase();
        // One customer is stored with a null phone.
        DbConnection().executeNonQuery(
            QStringLiteral("INSERT INTO customers (card_number, name_last) VALUES ('1001', 'Smith')"));
        Recordset rs = Recordset::open(DbConnection(), QStringLiteral("SELECT * FROM customers"));
        Connection other;
        other.open(folder.databasePath(), DatabasePassword());
        if (!otherWrites.isEmpty())
            other.executeScript(otherWrites);
        // phone is set to 999 and any other column to Mine.
        rs.setValue(column,
                    column == QLatin1String("phone") ? QStringLiteral("999") : QStringLiteral("Mine"));
        try {
            rs.update();
            QCOMPARE(conflict, 0);
        } catch (const ConflictError &e) {
            // kind() counts from 0 (changed, then removed), hence the +1 to compare it with the
            // row's conflict code.
            QCOMPARE(int(e.kind()) + 1, conflict);
            // Refused, the row still holds the edit, to be written once the caller decides.
            QVERIFY(rs.isDirty());
        }
        // Reads the single row's column, with null turned into an empty text. With no row, the
        // result is also empty.
        const auto stored = [](const QString &column) {
            return DbConnection()
                .scalar(QStringLiteral("SELECT ifnull(%1, '') FROM customers").arg(column))
                .toString();
        };
        QCOMPARE(stored(QStringLiteral("name_last")), lastAfter);
        // An accepted phone edit leaves 999 in the file; otherwise the row's expected phone is
        // found.
        QCOMPARE(stored(QStringLiteral("phone")),
                 column == QLatin1String("phone") && conflict == 0 ? QStringLiteral("999") : phoneAfter);
        if (conflict == 1) {
            // Read again, the row stands on what the file holds, and the edit goes over it.
            Recordset now = Recordset::open(DbConnection(), QStringLiteral("SELECT * FROM customers"));
            // A fresh read shows the value the other program wrote, and an update from it meets no
            // conflict.
            QCOMPARE(now.value(column).toString(), column == QLatin1String("phone") ? phoneAfter : lastAfter);
            now.setValue(column, QStringLiteral("Mine"));
            now.update();
            QCOMPARE(stored(column), QStringLiteral("Mine"));
        } else if (conflict == 2) {
            // Stored anew, the row is a new customer with a key of its own.
            rs.markNew();
            rs.setValue(QStringLiteral("card_number"), QStringLiteral("1002"));
            rs.update();
            QVERIFY(rs.value(QStringLiteral("customer_id")).toInt() > 1);
        }
    }

    // Another program replaces the file (a restore at another counter renames its copy over it):
    // the next statement finds the file at the path is another and opens it, and the program
    // rereads its settings from it; a unit under way is never opened again under its feet.
    void replacedFileIsOpenedAgain()
    {
        TestFolder folder;
        folder.openDatabase();
        // The copy stays in the same folder, so the rename below replaces the database path in one
        // step on one file system.
        const QString staged = folder.file(QStringLiteral("staged.mdb"));
        QVERIFY(QFile::copy(folder.databasePath(), staged));
        {
            Connection other;
            other.open(staged, DatabasePassword());
            // The copy gets cardlen 7 and one customer, neither of which the original has.
            other.executeScript(
                QStringLiteral("UPDATE settings SET config_value = '7' WHERE config_name = 'cardlen';"
                               "INSERT INTO customers (card_number) VALUES ('1001')"));
        }
        // This value, set after the copy, must still read 5 once the settings are reread from the
        // new file.
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("5")); // raised by an open profile
        // The connection is still on the original file, which has no customers.
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 0);
        {
            Transaction unit(DbConnection());
            // The rename replaces the file at the path while this connection is inside a unit.
            QVERIFY(::rename(QFile::encodeName(staged).constData(),
                             QFile::encodeName(folder.databasePath()).constData()) == 0);
            // Inside the unit: still the file it began on.
            QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 0);
            // The rollback ends the unit, so the next statement is free to open the new file.
            unit.rollback();
        }
        // The next statement sees the new file's customer, the new cardlen, and the in-memory
        // pointsnow kept.
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 1);
        QCOMPARE(Settings().item(QStringLiteral("cardlen")), QStringLiteral("7"));
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), QStringLiteral("5"));
        // A write after the switch lands in the file now at the path, as the separate connection's
        // count of 2 shows.
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO customers (card_number) VALUES ('1002')"));
        Connection check;
        check.open(folder.databasePath(), DatabasePassword());
        QCOMPARE(check.scalar(QStringLiteral("SELECT count(*) FROM customers")).toInt(), 2);
    }

    // Both rows set the highest key to 2147483647, the largest signed 32-bit value. In the first
    // it stays as a row; in the second it survives only in what the table remembers of keys
    // already given.
    void addNewPastTheLastKeyIsRefused_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("highest row")
            << "INSERT INTO customers (customer_id, card_number) VALUES (2147483647, 'M')";
        QTest::newRow("deleted highest row")
            << "INSERT INTO customers (customer_id, card_number) VALUES (2147483647, 'M'); "
               "DELETE FROM customers";
    }

    void addNewPastTheLastKeyIsRefused()
    {
        QFETCH(QString, script);
        TestFolder folder;
        folder.openDatabase();
        DbConnection().executeScript(script);
        Recordset rs = Recordset::open(DbConnection(), QStringLiteral("SELECT * FROM customers WHERE 1=0"));
        try {
            // addNew itself refuses, before any update, and its description names the limit.
            rs.addNew();
            QFAIL("a key past 2147483647 must be refused");
        } catch (const DbError &e) {
            QVERIFY2(e.description().contains(QStringLiteral("2147483647")), qPrintable(e.description()));
        }
        // The recordset stays empty, and no key above the limit was stored.
        QVERIFY(rs.eof());
        QVERIFY(
            DbConnection().scalar(QStringLiteral("SELECT MAX(customer_id) FROM customers")).toLongLong() <=
            2147483647);
    }

    void editUpdatesTheCurrentRowOnly()
    {
        TestFolder folder;
        folder.openDatabase();
        DbConnection().executeScript(
            QStringLiteral("INSERT INTO customers (card_number, name_last) VALUES ('1','A');"
                           "INSERT INTO customers (card_number, name_last) VALUES ('2','B')"));
        // The bound parameter selects only card 2, so the update must change that row alone.
        Recordset rs =
            Recordset::open(DbConnection(), QStringLiteral("SELECT * FROM customers WHERE card_number = ?"),
                            {QStringLiteral("2")});
        rs.setValue(QStringLiteral("name_last"), QStringLiteral("Brown"));
        rs.update();
        const Recordset all =
            DbConnection().execute(QStringLiteral("SELECT name_last FROM customers ORDER BY card_number"));
        // all is const, so a copy is made that can move through the rows.
        Recordset r = all;
        QCOMPARE(r.value(0).toString(), QStringLiteral("A"));
        r.moveNext();
        QCOMPARE(r.value(0).toString(), QStringLiteral("Brown"));
    }

    // Each failing statement maps to a DbError number: a repeated card number to Fail, a text
    // longer than the column allows to ErrorsOccurred, and an unknown table to ErrorsInCommand.
    void errorNumbers_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<quint32>("number");
        QTest::newRow("duplicate card number")
            << QStringLiteral("INSERT INTO customers (card_number) VALUES (?)")
            << QVariantList{QStringLiteral("555")} << DbError::Fail;
        QTest::newRow("text too long")
            << QStringLiteral("INSERT INTO customers (post_code) VALUES (?)")
            << QVariantList{QStringLiteral("123456789")} << DbError::ErrorsOccurred;
        QTest::newRow("no such table")
            << QStringLiteral("SELECT * FROM nowhere") << QVariantList{} << DbError::ErrorsInCommand;
    }

    void errorNumbers()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(quint32, number);
        TestFolder folder;
        folder.openDatabase();
        // Card 555 is stored first, so inserting it again breaks its uniqueness.
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO customers (card_number) VALUES ('555')"));
        try {
            DbConnection().executeNonQuery(sql, params);
            QFAIL("the statement must fail");
        } catch (const DbError &e) {
            QCOMPARE(e.number(), number);
        }
    }

    // There are 10000 units per dollar (12 is 120000 in the money rows), so fromUnits(1000) is one
    // tenth. Three tenths summed by SQL must come back as exactly 0.3000.
    void currencyIsExactAndReadsAsDollars()
    {
        TestFolder folder;
        folder.openDatabase();
        // Three tenths added in the file's own arithmetic come back as exactly 0.3.
        for (int i = 0; i < 3; ++i)
            DbConnection().executeNonQuery(
                QStringLiteral("INSERT INTO transactions (customer_id, amount, date, points, redeemed) "
                               "VALUES (1, ?, 0, ?, 0)"),
                {Money::fromUnits(1000).toVariant(), Money::parse(QStringLiteral("25.5"))->toVariant()});
        const QVariant sum = DbConnection().scalar(QStringLiteral("SELECT SUM(amount) FROM transactions"));
        QCOMPARE(Money::fromVariant(sum)->toString(4), QStringLiteral("0.3000"));
        Recordset rs = DbConnection().execute(QStringLiteral("SELECT points FROM transactions"));
        // A points value stored from Money reads back as the text 25.5, without trailing zeros.
        QCOMPARE(rs.value(0).toString(), QStringLiteral("25.5"));
        rs = Recordset::open(DbConnection(), QStringLiteral("SELECT * FROM transactions"));
        // A double set on points is stored rounded to four places, so one third becomes 0.3333.
        rs.setValue(QStringLiteral("points"), 1.0 / 3.0);
        rs.update();
        QCOMPARE(DbConnection()
                     .scalar(QStringLiteral("SELECT points FROM transactions WHERE transaction_id = 1"))
                     .toString(),
                 QStringLiteral("0.3333"));
    }

    void transactionsAreWholeOrNothing()
    {
        TestFolder folder;
        folder.openDatabase();
        try {
            // The inner Transaction is destroyed without a commit, which undoes only its own
            // insert; outer.commit keeps the first one, so the count is 1.
            Transaction outer(DbConnection());
            DbConnection().executeNonQuery(QStringLiteral("INSERT INTO uncards VALUES ('1')"));
            {
                Transaction inner(DbConnection());
                DbConnection().executeNonQuery(QStringLiteral("INSERT INTO uncards VALUES ('2')"));
                // inner not committed: only its own part goes
            }
            outer.commit();
        } catch (...) {
            QFAIL("no failure expected");
        }
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT COUNT(*) FROM uncards")).toInt(), 1);
        {
            // A Transaction that is never committed rolls back its insert when it goes out of
            // scope, so the count stays 1.
            Transaction t(DbConnection());
            DbConnection().executeNonQuery(QStringLiteral("INSERT INTO uncards VALUES ('3')"));
        }
        QCOMPARE(DbConnection().scalar(QStringLiteral("SELECT COUNT(*) FROM uncards")).toInt(), 1);
    }

    void dateFunctions_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QVariant>("expected");
        // d1 and d2 are two hours apart across the year end. They are written with 17 significant
        // digits so that the SQL text reads back as the same double.
        const QString d1 =
            QString::number(DaySerial::fromDateTime(QDateTime(QDate(2024, 12, 31), QTime(23, 0))), 'g', 17);
        const QString d2 =
            QString::number(DaySerial::fromDateTime(QDateTime(QDate(2025, 1, 1), QTime(1, 0))), 'g', 17);
        // NOW() is compared with a fixed instant, so it must come from the clock the test sets up,
        // not from the system clock.
        QTest::newRow("now") << QStringLiteral("NOW()")
                             << QVariant(
                                    DaySerial::fromDateTime(QDateTime(QDate(2026, 6, 15), QTime(12, 0))));
        QTest::newRow("dateserial") << QStringLiteral("DATESERIAL(2024, 3, 1)")
                                    << QVariant(DaySerial::fromDate(QDate(2024, 3, 1)));
        // DATESERIAL rolls over: month 13 is January of the next year, and day 0 is the last day
        // of the month before, here the 29th of a leap February.
        QTest::newRow("dateserial month 13")
            << QStringLiteral("DATESERIAL(2024, 13, 1)") << QVariant(DaySerial::fromDate(QDate(2025, 1, 1)));
        QTest::newRow("dateserial day 0")
            << QStringLiteral("DATESERIAL(2024, 3, 0)") << QVariant(DaySerial::fromDate(QDate(2024, 2, 29)));
        QTest::newRow("datepart yyyy") << QStringLiteral("DATEPART('yyyy', %1)").arg(d1) << QVariant(2024);
        QTest::newRow("datepart m") << QStringLiteral("DATEPART('m', %1)").arg(d1) << QVariant(12);
        QTest::newRow("datepart d") << QStringLiteral("DATEPART('d', %1)").arg(d2) << QVariant(1);
        // DATEDIFF counts the boundaries crossed, not the units elapsed. The two hours from 23:00
        // to 01:00 across the year end give 1 year, 1 day and 2 hours, and swapping the arguments
        // gives -1 month.
        QTest::newRow("datediff yyyy crosses new year")
            << QStringLiteral("DATEDIFF('yyyy', %1, %2)").arg(d1).arg(d2) << QVariant(1);
        QTest::newRow("datediff d") << QStringLiteral("DATEDIFF('d', %1, %2)").arg(d1).arg(d2) << QVariant(1);
        QTest::newRow("datediff h") << QStringLiteral("DATEDIFF('h', %1, %2)").arg(d1).arg(d2) << QVariant(2);
        QTest::newRow("datediff backwards")
            << QStringLiteral("DATEDIFF('m', %2, %1)").arg(d1).arg(d2) << QVariant(-1);
        // A null argument gives null, not 0.
        QTest::newRow("null") << QStringLiteral("DATEPART('d', NULL)") << QVariant();
    }

    void dateFunctions()
    {
        QFETCH(QString, expr);
        QFETCH(QVariant, expected);
        MockClock clock;
        TestFolder folder;
        folder.openDatabase();
        const QVariant v = DbConnection().scalar(QStringLiteral("SELECT ") + expr);
        QCOMPARE(v.isNull(), expected.isNull());
        if (!expected.isNull())
            QCOMPARE(v.toDouble(), expected.toDouble());
    }

    void datePartsAcrossDst_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("day");
        // Days around the changes, the changes themselves at 01:00, 02:00 and 03:00 wall time, a
        // change at midnight and a half-hour shift.
        QTest::newRow("Berlin spring") << QByteArray("Europe/Berlin") << QDate(2026, 3, 29);
        QTest::newRow("Berlin autumn") << QByteArray("Europe/Berlin") << QDate(2026, 10, 25);
        QTest::newRow("New York spring") << QByteArray("America/New_York") << QDate(2026, 3, 8);
        QTest::newRow("New York autumn") << QByteArray("America/New_York") << QDate(2026, 11, 1);
        QTest::newRow("Santiago midnight") << QByteArray("America/Santiago") << QDate(2026, 9, 6);
        QTest::newRow("Lord Howe half hour") << QByteArray("Australia/Lord_Howe") << QDate(2026, 4, 5);
        QTest::newRow("UTC") << QByteArray("UTC") << QDate(2026, 3, 29);
    }

    // The registered date functions read a serial as the local date-time that Qt makes of it,
    // through every hour of the days around a change of offset, in the gap and the repeated hour.
    void datePartsAcrossDst()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, day);
        // TZ is saved, replaced and applied with tzset, so local time follows the row's zone; the
        // old value is put back at the end.
        const QByteArray oldZone = qgetenv("TZ");
        const bool hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", zone);
        tzset();
        MockClock clock(QDateTime(QDate(2026, 12, 12), QTime(9, 0)));
        TestFolder folder;
        folder.openDatabase();
        const QString sql = QStringLiteral(
            "SELECT DATEPART('yyyy', ?), DATEPART('m', ?), DATEPART('d', ?), DATEPART('h', ?), "
            "DATEPART('n', ?), DATEPART('s', ?), DATEPART('w', ?), DATEDIFF('h', ?, ?), "
            "DATEDIFF('s', ?, ?), DATEDIFF('d', ?, ?)");
        // The walk starts at midnight of the day before the change.
        const double base = DaySerial::fromDate(day.addDays(-1));
        // 288 steps of 15 min 7 s cover a little over three days (288 × 907 s = 261216 s). The
        // extra 7 seconds move each step to a different minute and second, so every part of the
        // time is checked.
        for (int step = 0; step < 3 * 96; ++step) {
            const double serial = base + step * (15 * 60 + 7) / 86400.0;
            // The fixed second argument is 1.5 days after base, midday on the day of the change.
            const double other = base + 1.5;
            const QDateTime dt = DaySerial::toDateTime(serial);
            const QDateTime ot = DaySerial::toDateTime(other);
            // The parameters follow the placeholders: seven for the DATEPART calls, then the pairs
            // for DATEDIFF in hours, seconds and days.
            const Recordset rs =
                DbConnection().execute(sql, {serial, serial, serial, serial, serial, serial, serial, serial,
                                             other, serial, other, serial, other});
            const auto got = [&rs](int i) { return rs.value(i).toLongLong(); };
            const QString where = QString::number(serial, 'f', 6) + u' ' + dt.toString(Qt::ISODate);
            QVERIFY2(got(0) == dt.date().year() && got(1) == dt.date().month() && got(2) == dt.date().day(),
                     qPrintable(where));
            QVERIFY2(got(3) == dt.time().hour() && got(4) == dt.time().minute() &&
                         got(5) == dt.time().second(),
                     qPrintable(where));
            // DATEPART 'w' counts Sunday as 1. Qt gives Monday 1 to Sunday 7, so %7+1 maps
            // Sunday's 7 to 1 and Monday's 1 to 2.
            QVERIFY2(got(6) == dt.date().dayOfWeek() % 7 + 1, qPrintable(where));
            const qint64 days = dt.date().daysTo(ot.date());
            const qint64 s1 = dt.time().msecsSinceStartOfDay() / 1000,
                         s2 = ot.time().msecsSinceStartOfDay() / 1000;
            // The expected differences come from the local wall-clock fields: whole days times 24
            // plus the difference in hours. An hour skipped or repeated by the change is therefore
            // not counted.
            QVERIFY2(got(7) == days * 24 + s2 / 3600 - s1 / 3600, qPrintable(where));
            QVERIFY2(got(8) == days * 86400 + s2 - s1, qPrintable(where));
            QVERIFY2(got(9) == days, qPrintable(where));
            // DaySerial::toDate must agree with the date part of toDateTime at every step.
            QCOMPARE(DaySerial::toDate(serial), dt.date());
        }
        if (hadZone)
            qputenv("TZ", oldZone);
        else
            qunsetenv("TZ");
        tzset();
    }

    void daySerialRoundTrip()
    {
        const QDateTime t(QDate(2026, 3, 31), QTime(23, 59, 59));
        // A date-time to the second survives the trip through a serial and back.
        QCOMPARE(DaySerial::toDateTime(DaySerial::fromDateTime(t)), t);
        // Serials count whole days from this day, so two days later is 2.0.
        QCOMPARE(DaySerial::fromDate(QDate(1899, 12, 30)), 0.0);
        QCOMPARE(DaySerial::fromDate(QDate(1900, 1, 1)), 2.0);
    }

    void money_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("units");
        // Money holds four decimal places as whole units, so 12 is 120000, and a fifth decimal
        // place rounds: 0.00005 gives 1 unit.
        QTest::newRow("whole") << "12" << qint64(120000);
        QTest::newRow("two places") << "12.34" << qint64(123400);
        QTest::newRow("five places rounds") << "0.00005" << qint64(1);
        QTest::newRow("negative") << "-3.5" << qint64(-35000);
        QTest::newRow("leading point") << ".5" << qint64(5000);
    }

    void money()
    {
        QFETCH(QString, text);
        QFETCH(qint64, units);
        QCOMPARE(Money::parse(text)->units(), units);
        // Thousands separators and letters give no value (an empty result), not zero.
        QVERIFY(!Money::parse(QStringLiteral("1,000")));
        QVERIFY(!Money::parse(QStringLiteral("abc")));
        // 10 times 2.5 is 25, and toString with no argument shows two decimal places.
        QCOMPARE(
            Money::parse(QStringLiteral("10"))->operator*(*Money::parse(QStringLiteral("2.5"))).toString(),
            QStringLiteral("25.00"));
        // fromDouble rounds to whole units, so 6.99999999 becomes 7 and shows as 7.00.
        QCOMPARE(Money::fromDouble(6.99999999).toString(), QStringLiteral("7.00"));
    }
};

// Generates main() with a QCoreApplication, so the test needs no GUI.
QTEST_GUILESS_MAIN(TestEngine)
#include "testengine.moc"
