// Reward rules after a purchase and point-rate promotions, with the clock set.
#include "mock/mockclock.h"
#include "mock/modeleditor.h"
#include "mock/testfolder.h"

#include "desk/core/database.h"
#include "desk/core/rewarddetails.h"
#include "desk/core/rewards.h"
#include "desk/core/settings.h"
#include "desk/engine/dayserial.h"
#include "desk/engine/dberror.h"

#include <QtTest>

#include <sqlite3.h>

namespace {

// Sentence template handed to every ModelEditor made in init; the sentences checked in
// metRuleReadsAsWritten and the closing text of the RTF in thousandsOfRulesMet are rendered from
// it.
const QString AlertPattern = QStringLiteral(
    "??? [*Spend at least|1;Collect|2]^ $<number> [in a transaction;in a period of|3;between|4]^ "
    "<number> points^ <number> [days;weeks;months;years]^ <date> and <date>");

// Customer whose purchases are evaluated; rows for Customer + 1 are added to show that another
// customer's ledger and rewardsmet rows are not counted.
constexpr int Customer = 7;

// Local date-time with noon as the default, so at(2026, 6, 15) is 15 Jun 12:00:00, which is why so
// many expected rewardsmet dates read "12:00:00".
QDateTime at(int y, int m, int d, int h = 12, int min = 0, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}

// Day serial of the date, cast to a whole number and written as decimal text. This is the form in
// which between-dates rules and promotions carry their dates in these tests.
QString serial(int y, int m, int d)
{
    return QString::number(qint64(DaySerial::fromDate(QDate(y, m, d))));
}

// A stored rule as the rule editor writes it.
QString rule(const QString &title, const QStringList &values, bool active = true)
{
    // Values follow the order the cases use: spend (1) or collect (2), then the target. For spend,
    // a time frame follows: 1 in a transaction, 2 a period, 3 between two dates. A period then
    // adds a count and a unit, from 1 days through 4 years.
    return RewardDetails(active, RuleKind::Reward, title, values).toText();
}

QString promotion(const QString &rate, const QString &from, const QString &to, bool active = true)
{
    // A point-rate promotion has no title; its values are the rate and the two day serials.
    return RewardDetails(active, RuleKind::PointRate, QString(), {rate, from, to}).toText();
}

void addRules(const QStringList &details)
{
    // Reward rules and promotions both go into macros with type 1. In a fresh database the ids
    // follow the order of insertion, so the first rule is macro 1 in the expected rewardsmet
    // strings.
    for (const QString &d : details)
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"),
                                       {d});
}

void addRow(int customer, const QDateTime &when, const QString &amount, const QString &points)
{
    // Amount and points are separate so that redemptions can be seeded, such as amount 0 with
    // points -150. The row's date is stored as a day serial and redeemed is always 0.
    DbConnection().executeNonQuery(
        QStringLiteral("INSERT INTO transactions (customer_id, amount, [date], points, redeemed) "
                       "VALUES (?, ?, ?, ?, 0)"),
        {customer, Money::parse(amount)->toVariant(), DaySerial::fromDateTime(when),
         Money::parse(points)->toVariant()});
}

Money allPoints(int customer)
{
    // Sums every row of the customer, negative redemption rows included. purchase calls this after
    // adding its own row, so the new purchase is part of the total.
    return Money::fromVariantOr0(DbConnection().scalar(
        QStringLiteral("SELECT sum(points) FROM transactions WHERE customer_id = ?"), {customer}));
}

// One purchase as the profile stores it (one point a dollar), then the evaluation. Returns the
// titles of the alert, in order.
QStringList purchase(SentenceEditor &renderer, const QDateTime &when, const QString &amount,
                     QStringList *sentences = nullptr)
{
    // The row must be in the ledger before the total is read and the rules are evaluated. Points
    // equal the amount, matching the rate of 1 set in init.
    addRow(Customer, when, amount, amount);
    QStringList titles;
    // The callback runs once for each rule told; titles keep that call order and are compared as a
    // list.
    EvaluateRewards(Customer, allPoints(Customer), *Money::parse(amount), renderer,
                    [&](const QString &title, const QString &sentence) {
                        titles << title;
                        if (sentences)
                            *sentences << sentence;
                    });
    return titles;
}

// "macro date" of every rewardsmet row of the customer.
QStringList remembered()
{
    QStringList out;
    // Ordering by macro_id makes the result independent of when rows were written. Dates are shown
    // to the second so that moments such as 23:59:59 can be told apart.
    for (Recordset rs = DbConnection().execute(
             QStringLiteral(
                 "SELECT macro_id, [date] FROM rewardsmet WHERE customer_id = ? ORDER BY macro_id"),
             {Customer});
         !rs.eof(); rs.moveNext())
        out << QStringLiteral("%1 %2")
                   .arg(rs.value(0).toInt())
                   .arg(DaySerial::toDateTime(rs.value(1).toDouble())
                            .toString(QStringLiteral("d MMM hh:mm:ss")));
    return out;
}

// A purchase at a moment and the titles it raises.
struct Visit
{
    QDateTime when;
    QString amount;
    // Expected titles in the order told; empty means the purchase raises no alert.
    QStringList alerts;
};

// A row already in the ledger before the visits.
struct Earlier
{
    QDateTime when;
    QString amount;
    QString points;
};

} // namespace

// Needed so that QTest::addColumn and QFETCH can carry these list types through data rows.
Q_DECLARE_METATYPE(QList<Visit>)
Q_DECLARE_METATYPE(QList<Earlier>)

class TestRewards : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> folder;
    // Fixes "now" for the code under test; each test sets it before evaluating or applying rates.
    std::unique_ptr<MockClock> clock;
    std::unique_ptr<ModelEditor> renderer;

private slots:
    // Runs before every data row, so each row gets an empty database with no rules, ledger rows or
    // memories. Both the base rate and the current rate start at 1.
    void init()
    {
        folder = std::make_unique<TestFolder>();
        folder->openDatabase();
        clock = std::make_unique<MockClock>();
        renderer = std::make_unique<ModelEditor>(AlertPattern);
        SetConfig(QStringLiteral("points"), QStringLiteral("1"));
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("1"));
    }

    void cleanup()
    {
        // Torn down in reverse order of creation, so the folder holding the database goes last.
        renderer.reset();
        clock.reset();
        folder.reset();
    }

    void rulesAfterPurchases_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QList<Earlier>>("earlier");
        QTest::addColumn<QList<Visit>>("visits");
        QTest::addColumn<QStringList>("rememberedAfter"); // "macro d MMM hh:mm:ss"

        const QString june1 = serial(2026, 6, 1);
        const QString june5 = serial(2026, 6, 5);

        // Target 50 in a transaction: 50 meets it and 49.99 does not. Nothing is remembered, so
        // the second purchase of 50 is told again.
        QTest::newRow("in a transaction: equal meets, every time, nothing remembered")
            << QStringList{rule("Coffee", {"1", "50", "1"})} << QList<Earlier>{}
            << QList<Visit>{{at(2026, 6, 15), "50", {"Coffee"}},
                            {at(2026, 6, 15, 13), "50", {"Coffee"}},
                            {at(2026, 6, 15, 14), "49.99", {}}}
            << QStringList{};

        // The 1-day window runs from 00:00 of the previous day. On 16 Jun at 10:00 the window
        // starts at 15 Jun 00:00 and holds the memory of 15 Jun 12:00, so the rule stays silent.
        // On 17 Jun the window starts on 16 Jun, so the rule is told again and its single
        // rewardsmet row moves to 17 Jun.
        QTest::newRow("period of 1 day: once, then again on the second day")
            << QStringList{rule("Daily", {"1", "50", "2", "1", "1"})} << QList<Earlier>{}
            << QList<Visit>{{at(2026, 6, 15, 12), "60", {"Daily"}},
                            {at(2026, 6, 15, 14), "60", {}},
                            {at(2026, 6, 16, 10), "60", {}},
                            {at(2026, 6, 17, 9), "60", {"Daily"}}}
            << QStringList{"1 17 Jun 09:00:00"};

        // The window starts at 14 Jun 00:00, so 30 + 70 = 100 meets the target. The 90 spent at 13
        // Jun 23:59:59, one second earlier, is left out.
        QTest::newRow("period of 1 day: the target counts the period only")
            << QStringList{rule("Daily", {"1", "100", "2", "1", "1"})}
            << QList<Earlier>{{at(2026, 6, 13, 23, 59, 59), "90", "90"},
                              {at(2026, 6, 14, 0, 0, 0), "30", "30"}}
            << QList<Visit>{{at(2026, 6, 15, 12), "70", {"Daily"}}} << QStringList{"1 15 Jun 12:00:00"};

        // 31 March minus one month is the last day of February, from 00:00.
        QTest::newRow("period of 1 month on 31 March")
            << QStringList{rule("From 28 Feb", {"1", "100", "2", "1", "3"}),
                           rule("From 27 Feb", {"1", "101", "2", "1", "3"})}
            << QList<Earlier>{{at(2026, 2, 27, 23, 59, 59), "80", "80"},
                              {at(2026, 2, 28, 0, 0, 0), "30", "30"}}
            << QList<Visit>{{at(2026, 3, 31, 12), "70", {"From 28 Feb"}}} << QStringList{"1 31 Mar 12:00:00"};

        // 2027 has no 29 February, so one year back lands on 28 Feb 2027 00:00: 30 + 70 = 100
        // meets the first rule. The second rule's 101 would need the 80 spent a second before.
        QTest::newRow("period of 1 year on 29 February")
            << QStringList{rule("From 28 Feb", {"1", "100", "2", "1", "4"}),
                           rule("From 27 Feb", {"1", "101", "2", "1", "4"})}
            << QList<Earlier>{{at(2027, 2, 27, 23, 59, 59), "80", "80"},
                              {at(2027, 2, 28, 0, 0, 0), "30", "30"}}
            << QList<Visit>{{at(2028, 2, 29, 12), "70", {"From 28 Feb"}}} << QStringList{"1 29 Feb 12:00:00"};

        // 15 Jun minus 14 days starts the window at 1 Jun 00:00, so only the 30 and the 70 count.
        QTest::newRow("period of 2 weeks")
            << QStringList{rule("Fortnight", {"1", "100", "2", "2", "2"})}
            << QList<Earlier>{{at(2026, 5, 31, 23, 59, 59), "90", "90"},
                              {at(2026, 6, 1, 0, 0, 0), "30", "30"}}
            << QList<Visit>{{at(2026, 6, 15, 12), "70", {"Fortnight"}}} << QStringList{"1 15 Jun 12:00:00"};

        // Rows from 1 Jun 00:00:00 through 5 Jun 23:59:59 count, and the 500 in May does not: 60 +
        // 40 = 100 is met at the last second. A memory inside the range keeps later purchases
        // silent, at the same moment or on 6 Jun.
        QTest::newRow("between dates: before, inside, after")
            << QStringList{rule("June", {"1", "100", "3", june1, june5})}
            << QList<Earlier>{{at(2026, 5, 31, 23, 59, 59), "500", "500"}}
            << QList<Visit>{{at(2026, 6, 1, 0, 0, 0), "60", {}},
                            {at(2026, 6, 5, 23, 59, 59), "40", {"June"}},
                            {at(2026, 6, 5, 23, 59, 59), "10", {}},
                            {at(2026, 6, 6, 9), "10", {}}}
            << QStringList{"1 5 Jun 23:59:59"};

        // 120 in range already meets the target. The first memory falls after the range, so each
        // later purchase tells the rule again and moves its date, ending at 11 Jun.
        QTest::newRow("between dates: first met after the range, met at every purchase")
            << QStringList{rule("June", {"1", "100", "3", june1, june5})}
            << QList<Earlier>{{at(2026, 6, 2, 10), "120", "120"}}
            << QList<Visit>{{at(2026, 6, 10, 10), "5", {"June"}}, {at(2026, 6, 11, 10), "5", {"June"}}}
            << QStringList{"1 11 Jun 10:00:00"};

        // The ledger holds 600 - 150 = 450. Adding 40 gives 490, short of 500; adding 10 reaches
        // 500 and is remembered. The next 100 is not told again.
        QTest::newRow("collect: all points, redemptions included, once")
            << QStringList{rule("Collector", {"2", "500"})}
            << QList<Earlier>{{at(2026, 1, 5), "600", "600"}, {at(2026, 2, 5), "0", "-150"}}
            << QList<Visit>{{at(2026, 6, 15, 10), "40", {}},
                            {at(2026, 6, 15, 11), "10", {"Collector"}},
                            {at(2026, 6, 15, 12), "100", {}}}
            << QStringList{"1 15 Jun 11:00:00"};

        // Ids follow insertion: Third is 1 and Second is 5. Only the collect and period rules are
        // remembered; First, in a transaction, is not. The switched-off rule and the promotion at
        // id 3 raise nothing.
        QTest::newRow("several rules in read order, switched-off ones and promotions passed by")
            << QStringList{rule("Third", {"2", "5"}), rule("Off", {"1", "1", "1"}, false),
                           promotion("3", june1, june5), rule("First", {"1", "10", "1"}),
                           rule("Second", {"1", "10", "2", "1", "1"})}
            << QList<Earlier>{} << QList<Visit>{{at(2026, 6, 15), "20", {"Third", "First", "Second"}}}
            << QStringList{"1 15 Jun 12:00:00", "5 15 Jun 12:00:00"};

        // Each malformed or unknown form is passed by without stopping the evaluation, so only
        // Good is told. None of the told rules is remembered because Good is in a transaction.
        QTest::newRow("rows edited into a bad form are skipped")
            << QStringList{QStringLiteral("x^0^Bad flag^1^10^1"), QStringLiteral("1^0^Too short^1^10"),
                           QStringLiteral("1^7^Bad kind^1^10^1"),
                           rule("Bad unit", {"1", "10", "2", "1", "9"}),
                           rule("Bad period", {"1", "10", "2", "one", "1"}),
                           rule("Bad date", {"1", "10", "3", "soon", june5}),
                           rule("Neither spend nor collect", {"3", "10"}),
                           rule("No such time frame", {"1", "10", "4"}),
                           rule("Good", {"1", "10", "1"})}
            << QList<Earlier>{} << QList<Visit>{{at(2026, 6, 15), "20", {"Good"}}} << QStringList{};

        // 20 is below a target of 1000, so the callback never runs.
        QTest::newRow("no rule met, no alert")
            << QStringList{rule("Big", {"1", "1000", "1"})} << QList<Earlier>{}
            << QList<Visit>{{at(2026, 6, 15), "20", {}}} << QStringList{};
    }

    void rulesAfterPurchases()
    {
        QFETCH(QStringList, rules);
        QFETCH(QList<Earlier>, earlier);
        QFETCH(QList<Visit>, visits);
        QFETCH(QStringList, rememberedAfter);
        addRules(rules);
        // Earlier rows go in before any visit, with no evaluation of their own.
        for (const Earlier &e : earlier)
            addRow(Customer, e.when, e.amount, e.points);
        // Another customer's purchases and memories count for nothing here.
        addRow(Customer + 1, at(2026, 6, 1, 9), "1000", "1000");
        // A memory of macro 1 for the other customer; if it were read, rules with id 1 would stay
        // silent for this customer.
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO rewardsmet VALUES (?, 1, ?)"),
                                       {Customer + 1, DaySerial::fromDateTime(at(2026, 6, 1, 9))});

        for (const Visit &v : visits) {
            // The clock matches each visit's moment, so windows and ranges are measured from the
            // purchase itself.
            clock->set(v.when);
            QCOMPARE(purchase(*renderer, v.when, v.amount), v.alerts);
        }
        QCOMPARE(remembered(), rememberedAfter);
        // No data row has a promotion in force, so the evaluation must leave the current rate at
        // 1.
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), QStringLiteral("1"));
    }

    // A purchase that meets 2,000 rules: each is told once, in the order read, with the event
    // loop turning after every rule, and the alert's text lists them in that order; the period,
    // date-range and collect rules are remembered, the in-a-transaction ones are not.
    void thousandsOfRulesMet()
    {
        constexpr int Count = 2000;
        // Picked by n % 4: in a transaction (index 0), a 30-day period, June between dates,
        // collect. Each rule targets 5, so a purchase of 10 meets all of them.
        const QList<QStringList> forms{{"1", "5", "1"},
                                       {"1", "5", "2", "30", "1"},
                                       {"1", "5", "3", serial(2026, 6, 1), serial(2026, 6, 30)},
                                       {"2", "5"}};
        QStringList rules, titles, rememberedAfter;
        for (int n = 1; n <= Count; ++n) {
            const QString title = QStringLiteral("Rule %1").arg(n);
            rules << rule(title, forms.at(n % 4));
            titles << title;
            // Index-0 rules are in a transaction and are never remembered, so multiples of 4 are
            // left out.
            if (n % 4 != 0)
                rememberedAfter << QStringLiteral("%1 15 Jun 12:00:00").arg(n);
        }
        {
            // The 2,000 inserts are written in one database transaction, committed before the
            // evaluation reads them.
            Transaction unit(DbConnection());
            addRules(rules);
            unit.commit();
        }
        clock->set(at(2026, 6, 15));
        addRow(Customer, at(2026, 6, 15), "10", "10");

        int turns = 0;
        // A 0 ms timer fires only when the event loop processes events, so turns counts how often
        // the evaluation let events through.
        QTimer turn;
        connect(&turn, &QTimer::timeout, this, [&] { ++turns; });
        turn.start(0);
        QStringList told;
        RewardAlertText alert;
        EvaluateRewards(Customer, allPoints(Customer), *Money::parse(QStringLiteral("10")), *renderer,
                        [&](const QString &title, const QString &sentence) {
                            told << title;
                            alert.add(title, sentence);
                        });
        turn.stop();

        QCOMPARE(told, titles);
        QVERIFY2(turns >= Count, qPrintable(QStringLiteral("%1 turns").arg(turns)));
        const QString text = alert.rtf();
        // Rule 2000 is a multiple of 4, an in-a-transaction rule, so its sentence closes the
        // document.
        QVERIFY(text.endsWith(QStringLiteral("\\b0\\fs20  Spend at least $5 in a transaction \r\n}")));
        qsizetype from = 0;
        for (const QString &title : std::as_const(titles)) {
            // Searching from just past the previous heading proves the order. The trailing \par
            // keeps "Rule 1" from matching "Rule 10".
            const qsizetype heading =
                text.indexOf(QStringLiteral("\\b\\fs22 ") + title + QStringLiteral("\\par"), from);
            QVERIFY2(heading >= 0, qPrintable(title));
            from = heading + 1;
        }
        // Exactly 2,000 headings means no rule is told twice.
        QCOMPARE(text.count(QStringLiteral("\\b\\fs22 ")), Count);
        QCOMPARE(remembered(), rememberedAfter);
    }

    // A stored N is read by its leading number, in whole units rounded to even, so a rule
    // shown as "within the last 2 days" counts two days. A target of 100 is reached only when
    // the 90 spent two days ago at 00:00 counts.
    void periodLengthByLeadingNumber_data()
    {
        QTest::addColumn<QString>("n");
        QTest::addColumn<bool>("met");
        QTest::newRow("2") << "2" << true;
        QTest::newRow("1") << "1" << false;
        QTest::newRow("2x") << "2x" << true;
        QTest::newRow("1.5 rounds to 2") << "1.5" << true;
        QTest::newRow("2.5 rounds to even 2") << "2.5" << true;
        QTest::newRow("1.4 rounds to 1") << "1.4" << false;
        QTest::newRow("leading blank") << " 2" << true;
        QTest::newRow("no number: no period") << "two" << false;
    }

    void periodLengthByLeadingNumber()
    {
        QFETCH(QString, n);
        QFETCH(bool, met);
        // With the purchase at 15 Jun 12:00, a 2-day window starts at 13 Jun 00:00 and takes in
        // the 90: 90 + 10 = 100. A 1-day window starts at 14 Jun and counts only the 10. "two"
        // yields no length and is not met.
        addRules({rule("Two days", {"1", "100", "2", n, "1"})});
        addRow(Customer, at(2026, 6, 13, 0, 0, 0), "90", "90");
        clock->set(at(2026, 6, 15, 12));
        QCOMPARE(purchase(*renderer, at(2026, 6, 15, 12), "10"),
                 met ? QStringList{"Two days"} : QStringList{});
    }

    void metRuleReadsAsWritten_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("sentence");
        // Formatted with the default locale, as the rendered between-dates sentence is expected to
        // be.
        const auto date = [](int m, int d) {
            return QLocale().toString(QDate(2026, m, d), QStringLiteral("d-MMM-yyyy"));
        };
        QTest::newRow("period") << "Free coffee" << QStringList{"1", "5", "2", "30", "1"}
                                << " Spend at least $5 in a period of 30 days ";
        QTest::newRow("collect") << "Movie ticket" << QStringList{"2", "5"} << " Collect 5 points ";
        QTest::newRow("between")
            << "June special" << QStringList{"1", "5", "3", serial(2026, 6, 1), serial(2026, 6, 30)}
            << QStringLiteral(" Spend at least $5 between %1 and %2 ").arg(date(6, 1), date(6, 30));
        // Carets separate the fields of the stored text, and braces and backslashes are special in
        // RTF. The title must come back exactly as written.
        QTest::newRow("title with separators and backslashes")
            << "Tea ^ {cake} \\" << QStringList{"1", "5", "1"} << " Spend at least $5 in a transaction ";
    }

    void metRuleReadsAsWritten()
    {
        QFETCH(QString, title);
        QFETCH(QStringList, values);
        QFETCH(QString, sentence);
        addRules({rule(title, values)});
        QStringList sentences;
        QCOMPARE(purchase(*renderer, at(2026, 6, 15), "10", &sentences), QStringList{title});
        QCOMPARE(sentences, QStringList{sentence});
    }

    void metRulesThatCannotBeRemembered_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("another program reads the file past the busy timeout") << "reader";
        QTest::newRow("the database refuses the second rule's row") << "refused";
    }

    // The met rules cannot all be remembered: they are told, with word that they are not
    // remembered, none of them is, and the next purchase tells them again and remembers them.
    void metRulesThatCannotBeRemembered()
    {
        QFETCH(QString, cause);
        addRules({rule(QStringLiteral("Mug"), {"2", "5"}), rule(QStringLiteral("Bag"), {"1", "20", "1"}),
                  rule(QStringLiteral("Weekly"), {"1", "10", "2", "7", "1"})});
        // The last rule added, Weekly, is the one the trigger refuses.
        const int weekly = DbConnection().scalar(QStringLiteral("SELECT MAX(macro_id) FROM macros")).toInt();
        clock->set(at(2026, 6, 15, 10));
        // Keeps the wait for a locked file short, so the "reader" case fails fast.
        DbConnection().setBusyTimeout(50);
        Connection reader;
        reader.open(folder->databasePath(), DatabasePassword());
        addRow(Customer, at(2026, 6, 15, 9), "25", "25");
        // A second connection opens a transaction and reads, keeping the file held while the
        // evaluation tries to write its memories.
        if (cause == QLatin1String("reader"))
            reader.executeScript(QStringLiteral("BEGIN; SELECT count(*) FROM sqlite_master"));
        else
            DbConnection().executeScript(
                QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON rewardsmet WHEN NEW.macro_id = %1 "
                               "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END")
                    .arg(weekly));
        QStringList told;
        try {
            EvaluateRewards(Customer, allPoints(Customer), *Money::parse(QStringLiteral("25")), *renderer,
                            [&](const QString &title, const QString &) { told << title; });
            // Reached only when EvaluateRewards returns instead of throwing RewardsNotRecorded.
            QFAIL("the rules met must be reported as not remembered");
        } catch (const RewardsNotRecorded &) {
        }
        // Releases the lock or removes the trigger, so the next purchase can write.
        if (cause == QLatin1String("reader"))
            reader.executeScript(QStringLiteral("COMMIT"));
        else
            DbConnection().executeScript(QStringLiteral("DROP TRIGGER refuse"));
        QCOMPARE(told, (QStringList{"Mug", "Bag", "Weekly"}));
        QCOMPARE(remembered(), QStringList{});
        // Autocommit being on shows that the failed write left no transaction open on the shared
        // connection.
        QVERIFY(sqlite3_get_autocommit(DbConnection().handle()));

        // The total is now 26. Mug (collect 5) and Weekly (10 in 7 days) are met again. Bag needs
        // 20 in one transaction, and a purchase of 1 falls short.
        QCOMPARE(purchase(*renderer, at(2026, 6, 15, 11), "1"), (QStringList{"Mug", "Weekly"}));
        QCOMPARE(remembered().size(), 2);
        // Both met rules are now remembered, so another purchase tells nothing.
        QCOMPARE(purchase(*renderer, at(2026, 6, 15, 11, 30), "1"), QStringList{});
    }

    void promotions_data()
    {
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QString>("rateBefore");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("rateAfter");

        const QString june1 = serial(2026, 6, 1);
        const QString june5 = serial(2026, 6, 5);
        const QStringList three{promotion("3", june1, june5)};
        const QStringList reversed{promotion("3", june5, june1)};

        // The range opens only after 1 June 00:00:00 and is over at 5 June 23:59:59, the reverse
        // of reward ranges, which count both ends.
        QTest::newRow("1 June 00:00:00 is not yet") << three << "1" << at(2026, 6, 1, 0, 0, 0) << "1";
        QTest::newRow("1 June 00:00:01") << three << "1" << at(2026, 6, 1, 0, 0, 1) << "3";
        QTest::newRow("3 June, dates stored the other way") << reversed << "1" << at(2026, 6, 3) << "3";
        QTest::newRow("5 June 23:59:58") << reversed << "1" << at(2026, 6, 5, 23, 59, 58) << "3";
        QTest::newRow("5 June 23:59:59 is over") << three << "1" << at(2026, 6, 5, 23, 59, 59) << "1";
        QTest::newRow("31 May") << three << "1" << at(2026, 5, 31, 12) << "1";
        QTest::newRow("one day only")
            << QStringList{promotion("4", june5, june5)} << "1" << at(2026, 6, 5, 8) << "4";
        // The highest rate in force wins whatever the order; a lower one never lowers the result.
        QTest::newRow("a second at 2 changes nothing")
            << QStringList{promotion("2", june1, june5), promotion("3", june1, june5)} << "1"
            << at(2026, 6, 3) << "3";
        QTest::newRow("a second at 5 raises to 5, in either order")
            << QStringList{promotion("5", june1, june5), promotion("3", june1, june5)} << "1"
            << at(2026, 6, 3) << "5";
        QTest::newRow("a higher rate in force stays") << three << "4" << at(2026, 6, 3) << "4";
        // The comparison uses the leading number, but pointsnow receives the stored text
        // unchanged.
        QTest::newRow("rate with letters raises by its leading number, kept as stored")
            << QStringList{promotion("3x", june1, june5)} << "1" << at(2026, 6, 3) << "3x";
        QTest::newRow("leading zero kept")
            << QStringList{promotion("03", june1, june5)} << "1" << at(2026, 6, 3) << "03";
        QTest::newRow("switched off never raises")
            << QStringList{promotion("9", june1, june5, false)} << "1" << at(2026, 6, 3) << "1";
        QTest::newRow("bad rows skipped")
            << QStringList{QStringLiteral("1^1^^9^") + june1, QStringLiteral("1^1^^9^soon^") + june5,
                           QStringLiteral("one^1^^9^") + june1 + u'^' + june5, promotion("3", june1, june5)}
            << "1" << at(2026, 6, 3) << "3";
    }

    void promotions()
    {
        QFETCH(QStringList, rules);
        QFETCH(QString, rateBefore);
        QFETCH(QDateTime, now);
        QFETCH(QString, rateAfter);
        addRules(rules);
        clock->set(now);

        SetConfig(QStringLiteral("pointsnow"), rateBefore);
        // Reads the clock set above, not a purchase date.
        ApplyPointRate();
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), rateAfter);
        // Applying the rates must leave no recordset open.
        QVERIFY(!DbRecordset().isOpen());

        // The evaluation after a purchase applies them as well; nothing else happens.
        SetConfig(QStringLiteral("pointsnow"), rateBefore);
        // The purchase row is dated one second before the clock. In the 00:00:01 case that row
        // falls at 00:00:00, outside the range, yet the rate still becomes 3: the rate follows the
        // clock. No reward rules exist, so no alert is raised.
        QCOMPARE(purchase(*renderer, now.addSecs(-1), "10"), QStringList{});
        QCOMPARE(Settings().item(QStringLiteral("pointsnow")), rateAfter);
        QCOMPARE(remembered(), QStringList{});
    }
};

// Runs the tests with a core application, whose event loop drives the zero-interval timer.
QTEST_GUILESS_MAIN(TestRewards)
#include "testrewards.moc"
