// The points ledger: balances inside the expiry window and redemptions charged oldest first.
#include "mock/mockclock.h"
#include "mock/testfolder.h"

#include "desk/core/database.h"
#include "desk/core/ledger.h"
#include "desk/core/settings.h"
#include "desk/engine/dayserial.h"
#include "desk/engine/dberror.h"

#include <QtTest>

namespace {

// One row of customer 1, listed oldest first: its age before now and its two currency fields
// ("" = Null). A serial "by parts" adds hours, minutes and seconds as separate fractions,
// as other programs' date arithmetic does; at 9:41:26 it falls a hair below the engine's.
struct Row
{
    // The row's date is now moved back by this many days and then by secs seconds, so days 372
    // with secs 1 lands one second before a row with days 372 alone.
    int days;
    int secs;
    // Points and redeemed are money text for m; an empty text is stored as Null through currency.
    QString points;
    QString redeemed;
    // When set, balanceAndRedemption stores the date as a floating day count it builds itself
    // instead of as a date-time.
    bool serialByParts = false;
};

// Dereferences the parse result without a check, so every text passed here must parse as money;
// empty texts reach the database only through currency, which never calls this for them.
Money m(const QString &text)
{
    return *Money::parse(text);
}

QVariant currency(const QString &text)
{
    return text.isEmpty() ? QVariant() : m(text).toVariant();
}

// A null pointer means the setting is absent, while an empty literal stores an empty value; the
// data rows test the two separately.
QVariant expiry(const char *text)
{
    return text ? QVariant(QString::fromLatin1(text)) : QVariant();
}

// A Null value removes the key, so the ledger sees it as missing rather than set to an empty text.
void setKey(const QString &key, const QVariant &value)
{
    if (value.isNull())
        Settings().remove(key);
    else
        SetConfig(key, value.toString());
}

// Amount is fixed at 0, since only points and redeemed feed the ledger; the returned row id lets
// the test read each row back in insertion order.
int insertRow(int customerId, const QVariant &date, const QVariant &points, const QVariant &redeemed)
{
    DbConnection().executeNonQuery(
        QStringLiteral(
            "INSERT INTO transactions (customer_id, amount, date, points, redeemed) VALUES (?, 0, ?, ?, ?)"),
        {customerId, date, points, redeemed});
    return int(DbConnection().lastInsertRowId());
}

// Null comes back as an empty QString, the form the expected lists use for a Null redeemed; any
// other value comes back as plain money text.
QString redeemedOf(int transactionId)
{
    const QVariant v = DbConnection().scalar(
        QStringLiteral("SELECT redeemed FROM transactions WHERE transaction_id = ?"), {transactionId});
    return v.isNull() ? QString() : Money::fromVariantOr0(v).toPlainString();
}

} // namespace

// Registers the row list as a metatype so it can be a QTest data column.
Q_DECLARE_METATYPE(QList<Row>)

class TestLedger : public QObject
{
    Q_OBJECT

private slots:
    // Unless a row varies them, expires is 1 and expires_value 12; every row's age is counted back
    // from the fixed now of 9:41:26 on 10 March 2026.
    void balanceAndRedemption_data()
    {
        QTest::addColumn<QVariant>("expires");      // Null = key missing
        QTest::addColumn<QVariant>("expiresValue"); // Null = key missing
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QStringList>("redeem"); // charged in turn
        QTest::addColumn<QString>("balanceBefore");
        QTest::addColumn<QStringList>("redeemedAfter"); // per row, "" = Null
        QTest::addColumn<QString>("balanceAfter");

        const QVariant on = expiry("1");
        const QVariant twelve = expiry("12");

        // With 12 the window reaches back exactly 372 days, twelve times 31: the 373-day row of 10
        // is out, the balance is the 5, and redeeming 3 charges only the counted row, leaving 2.
        QTest::newRow("373 days expired, 371 days counts")
            << on << twelve << QList<Row>{{373, 0, "10", "0"}, {371, 0, "5", "0"}} << QStringList{"3"} << "5"
            << QStringList{"0", "3"} << "2";
        // The 4 at 372 days and one second is outside the window; only the 7 counts, so redeeming
        // 10 charges 7 and the other 3 goes nowhere.
        QTest::newRow("exactly at the cutoff counts, a second before does not")
            << on << twelve << QList<Row>{{372, 1, "4", "0"}, {372, 0, "7", "0"}} << QStringList{"10"} << "7"
            << QStringList{"0", "7"} << "0";
        QTest::newRow("cutoff holds for a serial computed by parts")
            << on << twelve << QList<Row>{{372, 1, "4", "0", true}, {372, 0, "7", "0", true}}
            << QStringList{"10"} << "7" << QStringList{"0", "7"} << "0";
        // 1.5 months gives 46 days and 43200 seconds, half a day, again 31 days a month: the row
        // of 6 at exactly that age counts, the 47-day row does not.
        QTest::newRow("window of 1.5 months")
            << on << expiry("1.5") << QList<Row>{{47, 0, "4", "0"}, {46, 43200, "6", "0"}} << QStringList{"1"}
            << "6" << QStringList{"0", "1"} << "5";
        QTest::newRow("expires 0 counts everything")
            << expiry("0") << twelve << QList<Row>{{5000, 0, "10", "0"}} << QStringList{"4"} << "10"
            << QStringList{"4"} << "6";
        QTest::newRow("expires missing: no window")
            << QVariant() << QVariant() << QList<Row>{{5000, 0, "10", "0"}} << QStringList{"4"} << "10"
            << QStringList{"4"} << "6";
        QTest::newRow("expires_value missing: no window")
            << on << QVariant() << QList<Row>{{5000, 0, "10", "0"}} << QStringList{"4"} << "10"
            << QStringList{"4"} << "6";
        QTest::newRow("expires empty: no window")
            << expiry("") << expiry("") << QList<Row>{{5000, 0, "10", "0"}} << QStringList{"4"} << "10"
            << QStringList{"4"} << "6";
        QTest::newRow("expires_value empty: no window")
            << on << expiry("") << QList<Row>{{5000, 0, "10", "0"}} << QStringList{"4"} << "10"
            << QStringList{"4"} << "6";
        // Open points are points less redeemed: 10 - 4 = 6, plus 5 gives 11; redeeming 8 fills the
        // first row to 10 and puts 2 on the second, leaving 3.
        QTest::newRow("partly redeemed row gives at most its open points")
            << on << twelve << QList<Row>{{30, 0, "10", "4"}, {20, 0, "5", "0"}} << QStringList{"8"} << "11"
            << QStringList{"10", "2"} << "3";
        QTest::newRow("exact open points of the oldest row leave later rows alone")
            << on << twelve << QList<Row>{{30, 0, "10", "4"}, {20, 0, "5", "0"}} << QStringList{"6"} << "11"
            << QStringList{"10", "0"} << "5";
        QTest::newRow("worked case, redeem 12")
            << on << twelve << QList<Row>{{30, 0, "10", "0"}, {20, 0, "5", "0"}} << QStringList{"12"} << "15"
            << QStringList{"10", "2"} << "3";
        QTest::newRow("worked case, redeem 20: the surplus is dropped")
            << on << twelve << QList<Row>{{30, 0, "10", "0"}, {20, 0, "5", "0"}} << QStringList{"20"} << "15"
            << QStringList{"10", "5"} << "0";
        // Both rows share one date, so the first inserted takes 5 and the second the remaining 2.
        QTest::newRow("equal dates are charged in key order")
            << on << twelve << QList<Row>{{9, 0, "5", "0"}, {9, 0, "5", "0"}} << QStringList{"7"} << "10"
            << QStringList{"5", "2"} << "3";
        QTest::newRow("redeem 0 changes nothing") << on << twelve << QList<Row>{{30, 0, "10", "3"}}
                                                  << QStringList{"0"} << "7" << QStringList{"3"} << "7";
        QTest::newRow("redemption and zero rows never count nor change")
            << on << twelve << QList<Row>{{30, 0, "-4", "0"}, {20, 0, "0", "0"}, {10, 0, "10", "0"}}
            << QStringList{"4"} << "10" << QStringList{"0", "0", "4"} << "6";
        QTest::newRow("only redemption rows") << on << twelve << QList<Row>{{30, 0, "-5", "0"}}
                                              << QStringList{"3"} << "0" << QStringList{"0"} << "0";
        QTest::newRow("no rows at all")
            << on << twelve << QList<Row>{} << QStringList{"3"} << "0" << QStringList{} << "0";
        // The second row's 5 counts with its Null redeemed, so the balance is 5 + 3 = 8, yet the
        // charge of 4 passes it by and puts 3 on the third row, dropping the last 1.
        QTest::newRow("Null points never count, Null redeemed counts as 0 but is never charged")
            << on << twelve << QList<Row>{{30, 0, "", "0"}, {20, 0, "5", ""}, {10, 0, "3", "0"}}
            << QStringList{"4"} << "8" << QStringList{"0", "", "3"} << "5";
        QTest::newRow("a lone Null redeemed still counts as 0")
            << on << twelve << QList<Row>{{20, 0, "5", ""}} << QStringList{} << "5" << QStringList{""} << "5";
        QTest::newRow("tenths stay exact")
            << on << twelve << QList<Row>{{3, 0, "0.1", "0"}, {2, 0, "0.1", "0"}, {1, 0, "0.1", "0"}}
            << QStringList{"0.3"} << "0.3" << QStringList{"0.1", "0.1", "0.1"} << "0";
        // The three charges sum to 10: the first fills row one's 3.3 and puts 0.0333 on row two,
        // the second tops row two up to 3.3 and puts 0.0666 on row three, the third tops row three
        // up to 3.4.
        QTest::newRow("thirds stay exact")
            << on << twelve << QList<Row>{{3, 0, "3.3", "0"}, {2, 0, "3.3", "0"}, {1, 0, "3.4", "0"}}
            << QStringList{"3.3333", "3.3333", "3.3334"} << "10" << QStringList{"3.3", "3.3", "3.4"} << "0";
        // The balance is 0.0001 + (1.2345 - 0.0005) = 1.2341; the charge of 0.0002 fills the first
        // row and adds 0.0001 to the second.
        QTest::newRow("four decimals")
            << on << twelve << QList<Row>{{3, 0, "0.0001", "0"}, {2, 0, "1.2345", "0.0005"}}
            << QStringList{"0.0002"} << "1.2341" << QStringList{"0.0001", "0.0006"} << "1.2339";
    }

    void balanceAndRedemption()
    {
        QFETCH(QVariant, expires);
        QFETCH(QVariant, expiresValue);
        QFETCH(QList<Row>, rows);
        QFETCH(QStringList, redeem);
        QFETCH(QString, balanceBefore);
        QFETCH(QStringList, redeemedAfter);
        QFETCH(QString, balanceAfter);

        TestFolder folder;
        folder.openDatabase();
        // A fixed clock makes every row age, and the by-parts shortfall the Row comment describes,
        // the same on each run.
        MockClock clock(QDateTime(QDate(2026, 3, 10), QTime(9, 41, 26)));
        setKey(QStringLiteral("expires"), expires);
        setKey(QStringLiteral("expires_value"), expiresValue);

        const QDateTime now = Clock::now();
        QList<int> ids;
        for (const Row &row : rows) {
            const QDateTime at = now.addDays(-row.days).addSecs(-row.secs);
            // By default the row's date is stored as the date-time itself.
            QVariant date = at;
            if (row.serialByParts) {
                const QTime t = at.time();
                // Day count from the serial epoch, plus the hour, minute and second each added as
                // its own fraction of a day.
                date = double(DaySerial::epoch().daysTo(at.date())) + t.hour() / 24.0 + t.minute() / 1440.0 +
                       t.second() / 86400.0;
            }
            ids << insertRow(1, date, currency(row.points), currency(row.redeemed));
        }
        // Another customer's rows are never touched.
        const int other = insertRow(2, now.addDays(-1), m("50").toVariant(), m("0").toVariant());

        // The balance is checked before any charge; then each amount in redeem is charged in
        // listed order.
        QCOMPARE(GetAvailablePoints(1).units(), m(balanceBefore).units());
        for (const QString &amount : redeem)
            RedeemPoints(1, m(amount));
        QStringList after;
        for (int id : ids)
            after << redeemedOf(id);
        QCOMPARE(after, redeemedAfter);
        QCOMPARE(GetAvailablePoints(1).units(), m(balanceAfter).units());
        // Customer 2's row of 50, one day old, must keep redeemed 0 and its whole balance after
        // customer 1's charges.
        QCOMPARE(redeemedOf(other), QStringLiteral("0"));
        QCOMPARE(GetAvailablePoints(2), m("50"));
    }

    // The row itself never changes; only the clock moves, so the same row counts for exactly 372
    // days and drops out one second later, leaving an empty balance.
    void pointsExpireByTimeAlone()
    {
        TestFolder folder;
        folder.openDatabase();
        MockClock clock;
        SetConfig(QStringLiteral("expires"), QStringLiteral("1"));
        SetConfig(QStringLiteral("expires_value"), QStringLiteral("12"));
        insertRow(1, Clock::now(), m("8").toVariant(), m("2").toVariant());
        QCOMPARE(GetAvailablePoints(1), m("6"));
        clock.advanceDays(372);
        QCOMPARE(GetAvailablePoints(1), m("6"));
        clock.advanceSecs(1);
        QCOMPARE(GetAvailablePoints(1), Money());
    }

    void redemptionIsWholeOrNothing()
    {
        TestFolder folder;
        folder.openDatabase();
        MockClock clock;
        // a is older than b, so a charge of 12 takes 10 from a and then 2 from b.
        const int a = insertRow(1, Clock::now().addDays(-2), m("10").toVariant(), m("0").toVariant());
        const int b = insertRow(1, Clock::now().addDays(-1), m("5").toVariant(), m("0").toVariant());
        {
            // A caller whose own work fails takes the charge back with it.
            Transaction outer(DbConnection());
            // Inside the caller's transaction the charge is visible at once, b reading 2; the
            // rollback then clears both rows, so the charge does not commit on its own.
            RedeemPoints(1, m("12"));
            QCOMPARE(redeemedOf(b), QStringLiteral("2"));
            outer.rollback();
        }
        QCOMPARE(redeemedOf(a), QStringLiteral("0"));
        QCOMPARE(redeemedOf(b), QStringLiteral("0"));

        // A row that refuses its new value undoes the rows charged before it.
        DbConnection().executeScript(
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF redeemed ON transactions"
                           " WHEN NEW.transaction_id = %1"
                           " BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(b));
        // The trigger aborts the update of b, so the charge throws after a was given its 10, and a
        // reads 0 again afterwards.
        QVERIFY_THROWS_EXCEPTION(DbError, ChargeRedemption(1, m("12")));
        QCOMPARE(redeemedOf(a), QStringLiteral("0"));
        // The silent form skips the refused row and keeps the rest.
        RedeemPoints(1, m("12"));
        // a keeps its 10 while b's refused 2 is lost, and no exception reaches the test.
        QCOMPARE(redeemedOf(a), QStringLiteral("10"));
        QCOMPARE(redeemedOf(b), QStringLiteral("0"));
    }

    // With the connection closed, the balance and the charge report DbError while RedeemPoints
    // returns quietly.
    void closedDatabaseIsSilent()
    {
        TestFolder folder;
        folder.openDatabase();
        insertRow(1, QDateTime(QDate(2026, 1, 1), QTime(8, 0)), m("10").toVariant(), m("0").toVariant());
        DbConnection().close();
        // A balance that cannot be read is a failure, never 0.
        QVERIFY_THROWS_EXCEPTION(DbError, GetAvailablePoints(1));
        // Not wrapped in a throw check: the test fails if RedeemPoints lets the error out.
        RedeemPoints(1, m("3"));
        QVERIFY_THROWS_EXCEPTION(DbError, ChargeRedemption(1, m("3")));
    }
};

// Builds a main that runs the test class under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestLedger)
#include "testledger.moc"
