/*
 * Tests RewardDetails, the stored text of a reward rule: a one-character active flag, the kind,
 * the title and the rule's values, joined by carets and split back with SplitEscaped. Each test
 * builds a rule or a stored string, converts it with toText or fromText and compares the fields,
 * so each conversion checks the other. Titles are tried with carets, backslashes and line breaks,
 * from a fixed table and from random strings. Malformed strings must come back as invalid rules. A
 * last check feeds the stored text into a ModelEditor to show the sentence a rule yields.
 */
#include "desk/core/rewarddetails.h"

#include "common/splitescaped.h"
#include "mock/modeleditor.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Used only by storedForm, whose expected sentence shows which parts of this pattern a Collect
// rule keeps.
const QString AlertPattern = QStringLiteral("??? [*Spend at least|1;Collect|2]^ $<number> [in a "
                                            "transaction;in a period of|3;between|4]^ <number> points^ "
                                            "<number> [days;weeks;months;years]^ <date> and <date>");

} // namespace

class TestRewardDetails : public QObject
{
    Q_OBJECT

private slots:
    // Each row holds a title that must survive toText and fromText unchanged. The rows cover the
    // caret, which is the field separator, backslashes at the end and before a caret, the empty
    // title, and each kind of line break, alone and next to backslashes or the letters n and r.
    void titleRoundTrip_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "Free coffee";
        QTest::newRow("caret") << "50% off ^ today";
        QTest::newRow("ends in a backslash") << "C:\\shop\\";
        QTest::newRow("backslash before caret") << "\\^";
        QTest::newRow("only a caret") << "^";
        QTest::newRow("mixed run") << "\\\\^^\\a\\";
        QTest::newRow("empty") << "";
        QTest::newRow("line feed") << "Free coffee\nwith cake";
        QTest::newRow("carriage return") << "Free coffee\rwith cake";
        QTest::newRow("CR LF") << "Free coffee\r\nwith cake\r\n";
        QTest::newRow("backslash before a line feed") << "C:\\\nshop";
        QTest::newRow("backslash before n and r") << "C:\\new\\rules";
        QTest::newRow("line feed before a caret") << "a\n^b";
    }

    void titleRoundTrip()
    {
        QFETCH(QString, title);
        // An active Reward rule with two values, so the stored text must split into exactly five
        // cells: flag, kind, title, "2" and "500".
        const RewardDetails rule(true, RuleKind::Reward, title, {"2", "500"});
        const QString text = rule.toText();

        // Splitting on unescaped carets must keep any caret inside the title in one cell, so any
        // other count means the title's escaping let a separator through.
        const QStringList p = SplitEscaped(text, QStringLiteral("^"));
        QCOMPARE(p.size(), 5);
        QCOMPARE(p.at(0), QStringLiteral("1"));
        QCOMPARE(p.at(1), QStringLiteral("0"));
        // The title cell, unescaped on its own, must already give the title back, apart from
        // fromText.
        QCOMPARE(RewardDetails::unescapeTitle(p.at(2)), title);

        const RewardDetails back = RewardDetails::fromText(text);
        QVERIFY(back.isValid());
        QCOMPARE(back.title(), title);
        QCOMPARE(back.values(), QStringList({"2", "500"}));
    }

    void anyTitleRoundTrips()
    {
        // A fixed seed makes every run try the same 2000 titles, so a failure repeats.
        QRandomGenerator random(20060929);
        // The characters are only the caret, the backslash, the blank, both line breaks and the
        // letters a, n and r, so random titles are dense in what the escaping must handle.
        const QString alphabet = QStringLiteral("a\\^ \n\rnr");
        for (int n = 0; n < 2000; ++n) {
            QString title;
            // Lengths run from 0 to 9, the empty title included.
            const int length = random.bounded(10);
            for (int k = 0; k < length; ++k)
                title += alphabet.at(random.bounded(alphabet.size()));
            // Uses the PointRate kind with three values, so the title is also tested under a
            // layout other than the Reward rows.
            const RewardDetails back = RewardDetails::fromText(
                RewardDetails(true, RuleKind::PointRate, title, {"3", "1", "2"}).toText());
            QVERIFY2(back.isValid() && back.title() == title, qPrintable(title));
        }
    }

    // What an earlier version stored for a title with line breaks: the breaks as they were.
    void titleStoredWithBareLineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("line feed") << "1^0^Tea\nand cake^2^500"
                                   << "Tea\nand cake";
        // The stored doubled backslash reads back as one backslash, followed by the raw CR LF.
        QTest::newRow("CR LF after a backslash") << "1^0^C:\\\\\r\nshop^2^500"
                                                 << "C:\\\r\nshop";
        QTest::newRow("line feed and caret") << "1^0^a\n\\^b^2^500"
                                             << "a\n^b";
    }

    // Stored text whose title holds raw line breaks, not the form toText writes, must still parse
    // to the same title and values.
    void titleStoredWithBareLineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        const RewardDetails rule = RewardDetails::fromText(text);
        QVERIFY(rule.isValid());
        QCOMPARE(rule.title(), title);
        QCOMPARE(rule.values(), QStringList({"2", "500"}));
    }

    // The kind column compares with the int value of RuleKind: 0 for Reward, 1 for PointRate.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("active");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("values");

        QTest::newRow("collect") << "1^0^Free coffee^2^500" << true << true << 0 << "Free coffee"
                                 << QStringList{"2", "500"};
        // Choice 1 spends at least 50 with time frame 1, which takes no further values.
        QTest::newRow("in a transaction")
            << "1^0^Free coffee^1^50^1" << true << true << 0 << "Free coffee" << QStringList{"1", "50", "1"};
        // Time frame 2 takes two more values, here 30 and 1.
        QTest::newRow("within a period") << "1^0^Free coffee^1^50^2^30^1" << true << true << 0
                                         << "Free coffee" << QStringList{"1", "50", "2", "30", "1"};
        QTest::newRow("between dates") << "1^0^Cake^1^200^3^39000^39030" << true << true << 0 << "Cake"
                                       << QStringList{"1", "200", "3", "39000", "39030"};
        QTest::newRow("switched off") << "0^0^Free coffee^1^50^2^30^1" << true << false << 0 << "Free coffee"
                                      << QStringList{"1", "50", "2", "30", "1"};
        // A promotion's values are the rate and two days; parsing accepts the later day first.
        QTest::newRow("promotion") << "1^1^Double points^3^39030^39000" << true << true << 1
                                   << "Double points" << QStringList{"3", "39030", "39000"};
        // The stored "\\^" and "\\\\" read back as a caret and a single backslash.
        QTest::newRow("escaped title")
            << "1^0^Tea \\^ cake\\\\^2^5" << true << true << 0 << "Tea ^ cake\\" << QStringList{"2", "5"};

        // Rows that are no rule: callers skip them.
        const QStringList none;
        // clang-format off
        QTest::newRow("flag not a number") << "x^0^T^2^500" << false << true << 0 << "" << none;
        // The flag must be exactly one character.
        QTest::newRow("flag of two characters") << "10^0^T^2^500" << false << true << 0 << "" << none;
        QTest::newRow("empty") << "" << false << true << 0 << "" << none;
        QTest::newRow("no title") << "1^0" << false << true << 0 << "" << none;
        // Kinds other than 0 and 1 are refused.
        QTest::newRow("unknown kind") << "1^2^T^2^500" << false << true << 0 << "" << none;
        QTest::newRow("kind not a number") << "1^a^T^2^500" << false << true << 0 << "" << none;
        QTest::newRow("no fields") << "1^0^T" << false << true << 0 << "" << none;
        // Each of these rows stops before a value its choice still needs.
        QTest::newRow("collect without target") << "1^0^T^2" << false << true << 0 << "" << none;
        QTest::newRow("spend without time frame") << "1^0^T^1^50" << false << true << 0 << "" << none;
        QTest::newRow("period without unit") << "1^0^T^1^50^2^30" << false << true << 0 << "" << none;
        QTest::newRow("promotion without last day") << "1^1^T^3^39000" << false << true << 0 << "" << none;
        // clang-format on
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(bool, active);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QStringList, values);

        const RewardDetails rule = RewardDetails::fromText(text);
        QCOMPARE(rule.isValid(), valid);
        if (!valid)
            return;
        QCOMPARE(rule.active(), active);
        QCOMPARE(static_cast<int>(rule.kind()), kind);
        QCOMPARE(rule.title(), title);
        QCOMPARE(rule.values(), values);
        // Every valid row must write back exactly as it was read, so parsing keeps all it takes
        // in.
        QCOMPARE(rule.toText(), text);
    }

    void storedForm()
    {
        RewardDetails rule(true, RuleKind::Reward, QStringLiteral("Free coffee"), {"2", "500"});
        QCOMPARE(rule.toText(), QStringLiteral("1^0^Free coffee^2^500"));
        // wizardData is the values alone, each after a caret. value counts from 1, so value(2) is
        // "500", and an index past the last value gives an empty string.
        QCOMPARE(rule.wizardData(), QStringLiteral("^2^500"));
        QCOMPARE(rule.value(2), QStringLiteral("500"));
        QCOMPARE(rule.value(5), QString());

        // Switching off changes only the flag character.
        rule.setActive(false);
        QCOMPARE(rule.toText(), QStringLiteral("0^0^Free coffee^2^500"));

        // The alert sentence comes from the whole stored rule: the flag is dropped as the data's
        // leading character and "???" skips the kind and the title.
        ModelEditor alert(AlertPattern);
        // With choice 2 the sentence keeps only "Collect" and the target as points, nothing from
        // the spending branch.
        QCOMPARE(alert.Text(rule.toText()), QStringLiteral(" Collect 500 points "));
    }
};

QTEST_GUILESS_MAIN(TestRewardDetails)
#include "testrewarddetails.moc"
