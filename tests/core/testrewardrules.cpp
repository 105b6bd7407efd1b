// The reward-rule editor's checks, list texts and the rows it writes.
#include "backoffice/core/rewardrules.h"
#include "common/splitescaped.h"
#include "desk/core/database.h"
#include "desk/core/settings.h"
#include "desk/core/transactionentry.h"
#include "desk/engine/dayserial.h"
#include "desk/engine/connection.h"
#include "desk/engine/dberror.h"
#include "mock/modeleditor.h"
#include "mock/testfolder.h"

#include <QtTest>

namespace {

// In targetReadAlikeOnScreenAndAtTheDesk the target is field 2 of this pattern. In
// editorValuesFollowTheChoices fields 1 to 5 take the spend-or-collect choice, the target, the
// time frame, the period length and its unit.
const QString RewardPattern =
    QStringLiteral("[*Spend at least|1;Collect|2]^$<number> [in a transaction;within the last|3;between|4]^ "
                   "<number> points^ <number> [days;weeks;months;years]^ <date> and <date>");
// Field 1 holds the points-per-dollar rate.
const QString PointRatePattern = QStringLiteral("Set point reward as <number> points/$ between <date> and "
                                                "<date> if no overriding rule has set it higher.");

// Noon on 15 June 2026.
const QDateTime Now(QDate(2026, 6, 15), QTime(12, 0));

// The day serial of Now's date moved by offset days, as text, the form CheckRule reads dates in:
// day(0) is Now's day, day(-1) the day before.
QString day(int offset)
{
    return QString::number(qint64(DaySerial::fromDate(Now.date().addDays(offset))));
}

// Reads one macros row's details straight from the database, apart from LoadRules, so tests see
// exactly what was written.
QString details(qint32 id)
{
    return DbConnection()
        .scalar(QStringLiteral("SELECT details FROM macros WHERE macro_id = ?"), {id})
        .toString();
}

// Runs one scalar query and returns it as an int, used for row counts.
int count(const QString &sql, const QVariantList &params = {})
{
    return DbConnection().scalar(sql, params).toInt();
}

} // namespace

// Tests CheckRule's choice of error, the error messages, the editor values, the list texts, and
// the add, update, switch, delete and load functions against a real database file.
class TestRewardRules : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Renders the list texts, as the window's sentence editor does.
    ModelEditor m_renderer;

private slots:
    // Each test gets a fresh folder and database, and both tables are emptied, so counts and
    // orders depend only on the rows the test adds.
    void init()
    {
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM macros"));
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM rewardsmet"));
    }

    // Releases the folder so the next init starts from a new one.
    void cleanup() { m_folder.reset(); }

    void checkRule_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("code");

        // Reward rows use kind 0 and rate rows kind 1; the expected RuleError is stored as an int
        // for the data table.
        const auto reward = [](const char *name, QStringList values, RuleError code) {
            QTest::newRow(name) << 0 << values << int(code);
        };
        const auto rate = [](const char *name, QStringList values, RuleError code) {
            QTest::newRow(name) << 1 << values << int(code);
        };
        using E = RuleError;

        reward("nothing chosen", {"", "", ""}, E::Incomplete);
        // A choice other than 1 or 2 counts as nothing chosen.
        reward("choice 0", {"0", "50"}, E::Incomplete);
        reward("collect", {"2", "500"}, E::None);
        reward("collect without points", {"2", ""}, E::Incomplete);
        // The limit is eight characters: 8 pass, 9 give NumberTooLong.
        reward("collect eight digits", {"2", "12345678"}, E::None);
        reward("collect nine characters", {"2", "123456789"}, E::NumberTooLong);
        // With choice 2, the values after the target are not checked.
        reward("collect ignores the time frame", {"2", "500", "0", "", ""}, E::None);
        reward("spend in a transaction", {"1", "50", "1"}, E::None);
        reward("spend without time frame", {"1", "50", ""}, E::Incomplete);
        // A missing time frame is reported before a target that is too long.
        reward("spend nine characters, no time frame", {"1", "123456789", ""}, E::Incomplete);
        reward("spend without amount", {"1", "", "1"}, E::Incomplete);
        reward("spend nine characters", {"1", "123456789", "1"}, E::NumberTooLong);
        reward("period", {"1", "50", "2", "30", "1"}, E::None);
        reward("period of zero", {"1", "50", "2", "0", "3"}, E::BadPeriod);
        // A blank N gives Incomplete, not the BadPeriod that the zero N below gets.
        reward("period without N replaces code 2", {"1", "50", "2", "", "3"}, E::Incomplete);
        reward("period without unit", {"1", "50", "2", "30", ""}, E::Incomplete);
        reward("period N of nine characters", {"1", "50", "2", "123456789", "1"}, E::NumberTooLong);
        // Yet a nine-character N is reported before the missing amount, so which error wins
        // depends on which fields are filled.
        reward("period, amount missing but N long", {"1", "", "2", "123456789", "1"}, E::NumberTooLong);
        reward("period, amount missing", {"1", "", "2", "30", "1"}, E::Incomplete);
        reward("between", {"1", "50", "3", day(-5), day(5)}, E::None);
        // A closing day equal to today is still open; closing yesterday gives ClosedInPast.
        reward("between closing today", {"1", "50", "3", day(-5), day(0)}, E::None);
        reward("between one day", {"1", "50", "3", day(0), day(0)}, E::None);
        reward("between closed yesterday", {"1", "50", "3", day(-5), day(-1)}, E::ClosedInPast);
        reward("between reversed, in the future", {"1", "50", "3", day(9), day(5)}, E::BadDateRange);
        // A reversed range whose closing day is past reports ClosedInPast, not BadDateRange.
        reward("between reversed and in the past, code 7 wins", {"1", "50", "3", day(-1), day(-5)},
               E::ClosedInPast);
        reward("between without first date", {"1", "50", "3", "", day(5)}, E::Incomplete);
        // An empty closing date is reported as ClosedInPast, not Incomplete.
        reward("between without closing date", {"1", "50", "3", day(5), ""}, E::ClosedInPast);
        reward("period N with letters", {"1", "50", "2", "2x", "1"}, E::NotPlainNumber);
        reward("period N not whole", {"1", "50", "2", "1.5", "1"}, E::NotPlainNumber);
        reward("period N negative", {"1", "50", "2", "-3", "1"}, E::NotPlainNumber);
        reward("period N after a blank", {"1", "50", "2", " 3", "1"}, E::NotPlainNumber);
        reward("period N of letters alone", {"1", "50", "2", "abc", "1"}, E::NotPlainNumber);
        reward("period N nine characters, not whole", {"1", "50", "2", "12345678x", "1"}, E::NotPlainNumber);
        // The missing unit is reported before the malformed N.
        reward("period N with letters, no unit", {"1", "50", "2", "2x", ""}, E::Incomplete);
        reward("spend target with an exponent", {"1", "1e2", "1"}, E::NotPlainNumber);
        reward("collect target with an exponent", {"2", "5e2"}, E::NotPlainNumber);
        reward("target with a decimal comma", {"1", "5,00", "1"}, E::NotPlainNumber);
        reward("target with an exponent, no time frame", {"1", "1e2", ""}, E::Incomplete);
        reward("target with letters", {"1", "12abc", "1"}, E::NotPlainNumber);
        reward("target after a blank", {"2", " 5"}, E::NotPlainNumber);
        reward("negative target", {"2", "-5"}, E::NotPlainNumber);
        // Targets may carry decimals after a full stop; period lengths may not.
        reward("target with a decimal part", {"1", "12.50", "1"}, E::None);
        reward("target with an exponent, nine characters", {"2", "123456e78"}, E::NotPlainNumber);
        // A caret or a backslash inside any value gives Separator, since either takes part in the
        // stored text's splitting and escaping.
        reward("caret in a number", {"1", "5^0", "1"}, E::Separator);
        reward("backslash in a number", {"2", "50\\"}, E::Separator);

        rate("promotion", {"3", day(0), day(4)}, E::None);
        // A promotion wholly in the past still passes, so this kind gets no closing-date check.
        rate("promotion wholly in the past", {"3", day(-30), day(-20)}, E::None);
        rate("dates reversed", {"3", day(4), day(0)}, E::BadDateRange);
        // A rate of 0 gives BadRate and 100 gives RateTooLong, so rates have at most two digits.
        rate("rate 0 with dates", {"0", day(0), day(4)}, E::BadRate);
        rate("rate of three digits", {"100", day(0), day(4)}, E::RateTooLong);
        rate("two digits", {"10", day(0), day(4)}, E::None);
        rate("nothing filled", {"", "", ""}, E::Incomplete);
        rate("no first date", {"3", "", day(4)}, E::Incomplete);
        // A promotion without a last date gives BadDateRange, where a Reward without one gets
        // ClosedInPast.
        rate("no last date", {"3", day(0), ""}, E::BadDateRange);
        rate("caret in the rate", {"3^", day(0), day(4)}, E::Separator);
        rate("rate with letters", {"3x", day(0), day(4)}, E::NotPlainNumber);
        rate("rate with an exponent", {"1e2", day(0), day(4)}, E::NotPlainNumber);
        rate("rate of letters alone", {"x", day(0), day(4)}, E::NotPlainNumber);
        rate("negative rate", {"-1", day(0), day(4)}, E::NotPlainNumber);
        rate("rate after a blank", {" 3", day(0), day(4)}, E::NotPlainNumber);
        rate("rate without a leading digit", {".5", day(0), day(4)}, E::NotPlainNumber);
        // With no dates, Incomplete is reported before the malformed rate.
        rate("rate with letters, no dates", {"3x", "", ""}, E::Incomplete);
    }

    void checkRule()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, values);
        QFETCH(int, code);
        // Only the error member of the check result is compared.
        QCOMPARE(int(CheckRule(RuleKind(kind), values, Now).error), code);
    }

    // The shown column is the leading number of what was typed: "12.3.4" shows 12.3, ".5" shows
    // 0.5, and letters alone show 0.
    void targetReadAlikeOnScreenAndAtTheDesk_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // the target as the editor's sentence shows it
        QTest::addColumn<bool>("saved");
        QTest::newRow("whole") << "100"
                               << "100" << true;
        QTest::newRow("decimal part") << "12.50"
                                      << "12.5" << true;
        QTest::newRow("exponent") << "1e2"
                                  << "1" << false;
        QTest::newRow("exponent, collect") << "5e2"
                                           << "5" << false;
        QTest::newRow("capital exponent with sign") << "2E+1"
                                                    << "2" << false;
        QTest::newRow("letters") << "12abc"
                                 << "12" << false;
        QTest::newRow("blank first") << " 5"
                                     << "5" << false;
        QTest::newRow("two periods") << "12.3.4"
                                     << "12.3" << false;
        QTest::newRow("no leading digit") << ".5"
                                          << "0.5" << false;
        QTest::newRow("letters only") << "abc"
                                      << "0" << false;
    }

    // A target typed into the rule editor: the sentence shows the number the desk compares a
    // purchase or a points total with, and only a plain number is saved.
    void targetReadAlikeOnScreenAndAtTheDesk()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(bool, saved);
        ModelEditor editor(RewardPattern);
        // The data picks choice 1, the typed target and time frame 1.
        editor.model.Text(QStringLiteral("^1^") + typed + QStringLiteral("^1"), QString(), true);
        QString onScreen;
        // The last field token numbered 2 holds the target as the sentence paints it.
        for (const WizardToken &token : editor.model.layout())
            if (token.type == WizardToken::Type::Field && token.field == 2)
                onScreen = token.text;
        QCOMPARE(onScreen, shown);
        // LeadingAmount and LeadingNumber must read the same number as the sentence; for "1e2" all
        // three read 1.
        QCOMPARE(LeadingAmount(typed).toPlainString(), shown);
        QCOMPARE(LeadingNumber(typed), shown.toDouble());
        // A target is saved only when plain, under both the spend and the collect choice.
        QCOMPARE(CheckRule(RuleKind::Reward, {"1", typed, "1"}, Now) == RuleError::None, saved);
        QCOMPARE(CheckRule(RuleKind::Reward, {"2", typed}, Now) == RuleError::None, saved);
    }

    void notPlainNumberNamesIt_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("message");
        // Targets and rates may have decimals, so their message mentions the full stop; the period
        // length takes the whole-number message. Each message quotes the value as typed.
        const QString decimal = QStringLiteral(
            "The value \"%1\" is not a plain number: type it with digits only, and a full stop before any "
            "decimals.");
        const QString whole =
            QStringLiteral("The value \"%1\" is not a plain number: type it with digits only.");
        QTest::newRow("spend target") << 0 << QStringList{"1", "1e2", "1"} << decimal.arg("1e2");
        QTest::newRow("collect target") << 0 << QStringList{"2", "5,00"} << decimal.arg("5,00");
        QTest::newRow("collect target, long")
            << 0 << QStringList{"2", "123456e78"} << decimal.arg("123456e78");
        QTest::newRow("period, a number of days")
            << 0 << QStringList{"1", "50", "2", "1.5", "1"} << whole.arg("1.5");
        QTest::newRow("rate") << 1 << QStringList{"1e2", day(0), day(4)} << decimal.arg("1e2");
    }

    // The sentence paints only a number field's leading number: the refusal names what was typed.
    void notPlainNumberNamesIt()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, values);
        QFETCH(QString, message);
        // The message is built from the whole check result, which lets it quote the offending
        // value.
        QCOMPARE(RuleErrorMessage(CheckRule(RuleKind(kind), values, Now)), message);
    }

    // CheckRule compares against the time passed in, not Now: a closing day of today holds until
    // 23:59:59 and gives ClosedInPast from midnight on.
    void closingTodayUntilTheLastSecond()
    {
        const QStringList values = {"1", "50", "3", day(-5), day(0)};
        QCOMPARE(CheckRule(RuleKind::Reward, values, QDateTime(Now.date(), QTime(23, 59, 59))).error,
                 RuleError::None);
        QCOMPARE(CheckRule(RuleKind::Reward, values, QDateTime(Now.date().addDays(1), QTime(0, 0))).error,
                 RuleError::ClosedInPast);
    }

    void messages_data()
    {
        // Codes are the int values of RuleError, so each message is tied to one code number.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("1") << 1 << "Please complete all fields before saving.";
        QTest::newRow("2") << 2 << "Invalid entry after 'a period of'.";
        QTest::newRow("3") << 3 << "Invalid entry after 'reward as'.";
        QTest::newRow("4") << 4 << "Invalid date range.";
        QTest::newRow("5") << 5 << "Numbers cannot be longer than 8 digits.";
        QTest::newRow("6") << 6 << "Points per dollar is limited to 2 digits.";
        QTest::newRow("7") << 7 << "You cannot save a rule where the closing date is in the past.";
    }

    void messages()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QCOMPARE(RuleErrorMessage(RuleError(code)), message);
    }

    void defaultDataEmptiesTheEditors()
    {
        // Field 2 is filled with 75 first, so the default data must clear values already present,
        // not only fill empty fields.
        ModelEditor reward;
        reward.model.setPattern(RewardPattern);
        reward.model.Data(2, QStringLiteral("^75"));
        reward.Text(RuleDefaultData(RuleKind::Reward), QString(), true);
        // The reward default chooses 1 and blanks the rest; the rate default blanks all three.
        QCOMPARE(RuleEditorValues(reward), QStringList({"1", "", ""}));

        ModelEditor rate;
        rate.model.setPattern(PointRatePattern);
        rate.model.Data(1, QStringLiteral("^4"));
        rate.Text(RuleDefaultData(RuleKind::PointRate), QString(), true);
        QCOMPARE(RuleEditorValues(rate), QStringList({"", "", ""}));
    }

    void editorValuesFollowTheChoices()
    {
        ModelEditor editor;
        editor.model.setPattern(RewardPattern);
        editor.model.Data(1, QStringLiteral("^1"));
        editor.model.Data(2, QStringLiteral("^50"));
        editor.model.Data(3, QStringLiteral("^2"));
        editor.model.Data(4, QStringLiteral("^30"));
        editor.model.Data(5, QStringLiteral("^1"));
        QCOMPARE(RuleEditorValues(editor), QStringList({"1", "50", "2", "30", "1"}));
        // Switching to choice 2 drops the time-frame values but keeps the target 50, since only
        // fields the current choice uses are returned.
        editor.model.Data(1, QStringLiteral("^2"));
        QCOMPARE(RuleEditorValues(editor), QStringList({"2", "50"}));
    }

    void listText_data()
    {
        // A list text is the title, a blank, the sentence in parentheses and a trailing blank. A
        // switched-off rule reads the same as an active one.
        QTest::addColumn<QString>("details");
        QTest::addColumn<QString>("text");
        QTest::newRow("period") << "1^0^Free coffee^1^50^2^30^1"
                                << "Free coffee (Spend at least $50 in a period of 30 days) ";
        QTest::newRow("collect, switched off") << "0^0^Mug^2^500"
                                               << "Mug (Collect 500 points) ";
        QTest::newRow("in a transaction") << "1^0^Bag^1^20^1"
                                          << "Bag (Spend at least $20 in a transaction) ";
        // The title is shown in its stored, escaped form.
        QTest::newRow("escaped title") << "1^0^a\\^b\\\\^2^5"
                                       << "a\\^b\\\\ (Collect 5 points) ";
        // Empty dates leave the "<date>" placeholders in the sentence.
        QTest::newRow("promotion")
            << "1^1^Double^2^^"
            << "Double (Set point reward as 2 points/$ between <date>  and <date>  if no "
               "overriding rule has set it higher) ";
        // A choice outside the pattern's list gives the title alone, with no parentheses and no
        // trailing blank.
        QTest::newRow("choice beyond the list") << "1^0^Odd title^7^5"
                                                << "Odd title";
    }

    void listText()
    {
        QFETCH(QString, details);
        QFETCH(QString, text);
        QCOMPARE(RuleListText(m_renderer, details), text);
    }

    void storeAndLoad_data()
    {
        // Rows mix both kinds with titles that hold carets, backslashes, quotes, a lone blank and
        // line breaks.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("values");
        QTest::newRow("collect") << 0 << "Free mug" << QStringList{"2", "500"};
        QTest::newRow("between") << 0 << "Summer" << QStringList{"1", "50", "3", day(1), day(9)};
        QTest::newRow("promotion") << 1 << "Double points" << QStringList{"2", day(0), day(3)};
        QTest::newRow("title ends in a backslash") << 0 << "C:\\shop\\" << QStringList{"2", "5"};
        QTest::newRow("title with carets") << 0 << "^a^^b\\^" << QStringList{"1", "10", "1"};
        QTest::newRow("title with quote and apostrophe")
            << 1 << "Joe's \"best\"" << QStringList{"3", day(0), day(0)};
        QTest::newRow("blank title") << 0 << " " << QStringList{"2", "1"};
        QTest::newRow("title with line breaks") << 0 << "Free\r\nmug\n" << QStringList{"2", "500"};
        QTest::newRow("title with a line break, a caret and a backslash")
            << 1 << "a\n^b\\" << QStringList{"2", day(0), day(3)};
    }

    // An earlier version stored a title's line breaks as they were.
    void loadsTitlesStoredWithBareLineBreaks()
    {
        // The row is inserted directly with a raw CR LF in its title, not as AddRule would write
        // it.
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"),
                                       {QStringLiteral("1^0^Tea\r\nand cake^1^50^2^30^1")});
        const QList<SavedRule> loaded = LoadRules(m_renderer);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.at(0).macro.TitleText, QStringLiteral("Tea\r\nand cake"));
        QCOMPARE(loaded.at(0).macro.Details, QStringLiteral("^1^50^2^30^1"));
    }

    void storeAndLoad()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QStringList, values);

        // AddRule returns the rule as stored: a new ID, active, the kind, the title unescaped and
        // Details as the values each after a caret, e.g. "^2^500".
        const SavedRule added = AddRule(m_renderer, RuleKind(kind), title, values);
        QVERIFY(added.macro.ID > 0);
        QVERIFY(added.active);
        QCOMPARE(added.macro.Kind, qint16(kind));
        QCOMPARE(added.macro.TitleText, title);
        QCOMPARE(added.macro.Details, u'^' + values.join(u'^'));

        // The row is the stored form the evaluation reads.
        const QString stored = details(added.macro.ID);
        // The row is "1^", the kind, a caret, the escaped title and Details, so every new rule is
        // stored switched on.
        QCOMPARE(stored,
                 QStringLiteral("1^%1^").arg(kind) + RewardDetails::escapeTitle(title) + added.macro.Details);
        const RewardDetails rule = RewardDetails::fromText(stored);
        QVERIFY(rule.isValid());
        QCOMPARE(rule.title(), title);
        QCOMPARE(rule.values(), values);
        const QStringList p = SplitEscaped(stored, QStringLiteral("^"));
        // Flag and kind must split cleanly whatever the title holds.
        QCOMPARE(p.mid(0, 2), QStringList({"1", QString::number(kind)}));

        // Reloading must give back the same ID, title, details, kind, flag and list text.
        const QList<SavedRule> loaded = LoadRules(m_renderer);
        QCOMPARE(loaded.size(), 1);
        QCOMPARE(loaded.at(0).macro.ID, added.macro.ID);
        QCOMPARE(loaded.at(0).macro.TitleText, title);
        QCOMPARE(loaded.at(0).macro.Details, added.macro.Details);
        QCOMPARE(loaded.at(0).macro.Kind, qint16(kind));
        QVERIFY(loaded.at(0).active);
        QCOMPARE(loaded.at(0).text, added.text);
        // The list text is computed from the full stored row.
        QCOMPARE(loaded.at(0).text, RuleListText(m_renderer, stored));
    }

    void newestFirst()
    {
        const qint32 a = AddRule(m_renderer, RuleKind::Reward, QStringLiteral("A"), {"2", "1"}).macro.ID;
        const qint32 b =
            AddRule(m_renderer, RuleKind::PointRate, QStringLiteral("B"), {"2", day(0), day(1)}).macro.ID;
        const qint32 c = AddRule(m_renderer, RuleKind::Reward, QStringLiteral("C"), {"2", "3"}).macro.ID;
        // IDs grow in the order rules are added.
        QVERIFY(a < b && b < c);
        // A row of type 2 is inserted directly and must not appear in the list.
        DbConnection().executeNonQuery(
            QStringLiteral("INSERT INTO macros (type, details) VALUES (2, '1^0^report')"));

        QList<qint32> ids;
        for (const SavedRule &r : LoadRules(m_renderer))
            ids << r.macro.ID;
        // Newest first, i.e. by descending ID.
        QCOMPARE(ids, QList<qint32>({c, b, a}));
    }

    void rowsWithoutAnEditorAreLeftOut()
    {
        const auto insert = [](const QString &d) {
            DbConnection().executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"),
                                           {d});
        };
        // A kind of 2, a two-character flag and a missing title each keep a row out of the list;
        // only the switched-off row is listed, with active false.
        insert(QStringLiteral("1^2^Other kind^1"));
        insert(QStringLiteral("10^0^Long flag^2^5"));
        insert(QStringLiteral("1^0"));
        insert(QStringLiteral("0^0^Off^2^5"));
        const QList<SavedRule> rules = LoadRules(m_renderer);
        QCOMPARE(rules.size(), 1);
        QCOMPARE(rules.at(0).macro.TitleText, QStringLiteral("Off"));
        QVERIFY(!rules.at(0).active);
        QCOMPARE(rules.at(0).macro.Details, QStringLiteral("^2^5"));
    }

    void updateKeepsTheFlagGiven()
    {
        SavedRule rule = AddRule(m_renderer, RuleKind::Reward, QStringLiteral("Mug"), {"2", "500"});
        // UpdateRule writes the flag it is given, here false, with the new title and values into
        // the same row, and refreshes the SavedRule's fields in place.
        UpdateRule(m_renderer, rule, false, QStringLiteral("Big mug"), {"1", "80", "1"});
        QCOMPARE(details(rule.macro.ID), QStringLiteral("0^0^Big mug^1^80^1"));
        QCOMPARE(rule.text, QStringLiteral("Big mug (Spend at least $80 in a transaction) "));
        QCOMPARE(rule.stored, QStringLiteral("0^0^Big mug^1^80^1"));
        QVERIFY(!rule.active);
        QCOMPARE(rule.macro.TitleText, QStringLiteral("Big mug"));
        QCOMPARE(rule.macro.Details, QStringLiteral("^1^80^1"));
        // The update rewrote the row rather than adding one.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros")), 1);
    }

    void updateOfAGoneRuleFails()
    {
        SavedRule rule = AddRule(m_renderer, RuleKind::Reward, QStringLiteral("Mug"), {"2", "500"});
        const SavedRule other = AddRule(m_renderer, RuleKind::Reward, QStringLiteral("Other"), {"2", "5"});
        DeleteRule(rule);
        const Macro before = rule.macro;
        // Updating a deleted rule throws DbError and leaves the rule's title and details in memory
        // as they were; switching it does the same.
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 UpdateRule(m_renderer, rule, true, QStringLiteral("X"), {"2", "1"}));
        QCOMPARE(rule.macro.TitleText, before.TitleText);
        QCOMPARE(rule.macro.Details, before.Details);
        QVERIFY_THROWS_EXCEPTION(DbError, SetRuleActive(rule, false));
        // The failed writes leave the other rule's row untouched.
        QCOMPARE(details(other.macro.ID), QStringLiteral("1^0^Other^2^5"));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros")), 1);
    }

    void switchingOffKeepsEverythingElse()
    {
        // The title holds a caret and a trailing backslash, so escaping sits next to the flag
        // change.
        const QString title = QStringLiteral("Joe's ^ coffee \\");
        SavedRule rule = AddRule(m_renderer, RuleKind::Reward, title, {"1", "50", "2", "30", "1"});
        const QString on = details(rule.macro.ID);
        SetRuleActive(rule, false);
        const QString off = details(rule.macro.ID);
        // Switching off changes only the first character, and switching back on restores the exact
        // original text.
        QCOMPARE(off, u'0' + on.mid(1));
        const RewardDetails read = RewardDetails::fromText(off);
        QVERIFY(!read.active());
        QCOMPARE(read.title(), title);
        SetRuleActive(rule, true);
        QCOMPARE(details(rule.macro.ID), on);
        QCOMPARE(LoadRules(m_renderer).at(0).text, rule.text);
    }

    void writesMatchTheRowAsRead_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("theirs"); // the row as the other program left it, "" when deleted
        // The other program is an earlier version too: its title keeps bare line breaks.
        const QString changed = QStringLiteral("1^0^Tea\r\nand cake^2^50");
        // Three writes times changed or removed gives six rows.
        for (const char *action : {"update", "switch", "delete"}) {
            QTest::addRow("%s, changed elsewhere", action) << action << changed;
            QTest::addRow("%s, removed elsewhere", action) << action << QString();
        }
    }

    // Another program on the file changes or deletes a rule after the list has read it: the
    // write finds the row so, writes nothing and leaves the file free. Read again, the rule is
    // written over as it is stored, a title with bare line breaks included, which the list
    // itself never shows as stored.
    void writesMatchTheRowAsRead()
    {
        QFETCH(QString, action);
        QFETCH(QString, theirs);
        // The row is inserted raw, with a bare CR LF in the title, as LoadRules will read it.
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"),
                                       {QStringLiteral("1^0^Tea\r\nand cake^2^5")});
        SavedRule rule = LoadRules(m_renderer).at(0);
        const qint32 id = rule.macro.ID;
        const auto write = [&] {
            if (action == QLatin1String("update"))
                UpdateRule(m_renderer, rule, true, QStringLiteral("Tea and cake"), {"2", "9"});
            else if (action == QLatin1String("switch"))
                SetRuleActive(rule, false);
            else
                DeleteRule(rule);
        };

        // A second connection on the same file stands for the other program.
        Connection other;
        other.open(m_folder->databasePath(), DatabasePassword());
        if (theirs.isEmpty())
            other.executeNonQuery(QStringLiteral("DELETE FROM macros WHERE macro_id = ?"), {id});
        else
            other.executeNonQuery(QStringLiteral("UPDATE macros SET details = ? WHERE macro_id = ?"),
                                  {theirs, id});

        const SavedRule before = rule;
        bool conflict = false;
        // Each write must throw ConflictError, and removed() tells a deleted row from a changed
        // one.
        try {
            write();
        } catch (const ConflictError &e) {
            conflict = true;
            QCOMPARE(e.removed(), theirs.isEmpty());
        }
        QVERIFY(conflict);
        // On conflict, the rule in memory keeps its stored text, flag, title and details.
        QCOMPARE(rule.stored, before.stored);
        QCOMPARE(rule.active, before.active);
        QCOMPARE(rule.macro.TitleText, before.macro.TitleText);
        QCOMPARE(rule.macro.Details, before.macro.Details);
        // No unit is left open: the other program may write at once.
        QVERIFY(!DbConnection().inUnit());
        // With a zero busy timeout, BEGIN IMMEDIATE fails at once if the failed write left the
        // file locked, rather than waiting.
        other.setBusyTimeout(0);
        other.executeScript(QStringLiteral("BEGIN IMMEDIATE; ROLLBACK"));
        // The row still holds exactly what the other program wrote, or is still gone.
        QCOMPARE(
            other.scalar(QStringLiteral("SELECT details FROM macros WHERE macro_id = ?"), {id}).toString(),
            theirs);

        // LoadRule reads one rule by ID, empty when the row is gone, and must agree with the
        // list's reading of the same row.
        const std::optional<SavedRule> now = LoadRule(m_renderer, id);
        QCOMPARE(now.has_value(), !theirs.isEmpty());
        if (!now)
            return;
        QCOMPARE(now->stored, theirs);
        QCOMPARE(now->macro.TitleText, QStringLiteral("Tea\r\nand cake"));
        const SavedRule listed = LoadRules(m_renderer).at(0);
        QCOMPARE(now->text, listed.text);
        QCOMPARE(now->macro.Details, listed.macro.Details);
        QCOMPARE(now->active, listed.active);
        // After re-reading, the same write succeeds over the other program's text.
        rule = *now;
        write();
        if (action == QLatin1String("delete")) {
            QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros")), 0);
            return;
        }
        QCOMPARE(details(id), rule.stored);
        const RewardDetails stored = RewardDetails::fromText(rule.stored);
        // Switching keeps the other program's title and values and turns the flag off; updating
        // writes its own title and values with the flag on.
        QCOMPARE(stored.active(), action == QLatin1String("update"));
        QCOMPARE(stored.title(), action == QLatin1String("update") ? QStringLiteral("Tea and cake")
                                                                   : QStringLiteral("Tea\r\nand cake"));
        QCOMPARE(stored.values(),
                 action == QLatin1String("update") ? QStringList({"2", "9"}) : QStringList({"2", "50"}));
    }

    void deleteLeavesRewardsMet()
    {
        const SavedRule a = AddRule(m_renderer, RuleKind::Reward, QStringLiteral("A"), {"2", "1"});
        const SavedRule b = AddRule(m_renderer, RuleKind::Reward, QStringLiteral("B"), {"2", "2"});
        // A rewardsmet row points at rule a by its macro_id.
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO rewardsmet VALUES (7, ?, 46000)"),
                                       {a.macro.ID});
        // DeleteRule removes only that rule's macros row: rule b and the rewardsmet row remain.
        DeleteRule(a);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros WHERE macro_id = ?"), {a.macro.ID}), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros WHERE macro_id = ?"), {b.macro.ID}), 1);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM rewardsmet WHERE macro_id = ?"), {a.macro.ID}),
                 1);
    }
};

QTEST_GUILESS_MAIN(TestRewardRules)
#include "testrewardrules.moc"
