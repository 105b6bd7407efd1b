/*
 * Checks how HyperWizardModel turns a pattern and caret-separated values into sentence text and
 * layout tokens. A pattern's later ^-led parts are segments that an option's |n or a #n splices
 * in. The <text>, <number>, <date> and [..;..] fields take values in order once the data's first
 * character is dropped. Text(data, pattern) only renders, while passing true also loads the
 * pattern and values, which Data, DataCount, Value and layout() then read and change; errorOf
 * turns failures into ControlError numbers.
 */
#include "hyperwizard/core/controlerror.h"
#include "hyperwizard/core/hyperwizardmodel.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

namespace {

// The patterns the program ships: reward editor, its list and alert forms, promotion editor.
const QString Editor0 = QStringLiteral("[*Spend at least|1;Collect|2]^$<number> [in a transaction;within the "
                                       "last|3;between|4]^ <number> points^ "
                                       "<number> [days;weeks;months;years]^ <date> and <date>");
// List0 and Alert0 open with question marks that use up the leading stored values, so a whole
// stored rule such as "1^0^Free coffee^..." renders from its rule part. List0's <text> puts the
// name in front.
const QString List0 = QStringLiteral("?\?<text> ([*Spend at least|1;Collect|2])^ $<number> [in a "
                                     "transaction;in a period of|3;between|4]^ <number> "
                                     "points^ <number> [days;weeks;months;years]^ <date> and <date>");
const QString Alert0 = QStringLiteral("??? [*Spend at least|1;Collect|2]^ $<number> [in a transaction;in a "
                                      "period of|3;between|4]^ <number> points^ "
                                      "<number> [days;weeks;months;years]^ <date> and <date>");
const QString Editor1 = QStringLiteral("Set point reward as <number> points/$ between <date> and <date> if "
                                       "no overriding rule has set it higher.");

// Flattens tokens into strings such as "F2:50" for field 2 showing 50, "R:" for runs and "B:" for
// bold, so token lists compare as QStringLists.
QStringList describe(const QList<WizardToken> &tokens)
{
    QStringList out;
    for (const WizardToken &p : tokens) {
        switch (p.type) {
        case WizardToken::Type::Run:
            out << QStringLiteral("R:") + p.text;
            break;
        case WizardToken::Type::Bold:
            out << QStringLiteral("B:") + p.text;
            break;
        case WizardToken::Type::Field:
            out << QStringLiteral("F%1:").arg(p.field) + p.text;
            break;
        }
    }
    return out;
}

// Returns the number of the ControlError that f throws, or 0 if f returns; any other exception
// passes through.
int errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ControlError &e) {
        return e.number();
    }
    return 0;
}

} // namespace

class TestWizardPattern : public QObject
{
    Q_OBJECT

private slots:
    // Fixed to US English so dates such as 10-Oct-2006 render the same whatever the machine's
    // locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void text_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("expected");

        // clang-format off
        QTest::newRow("reward editor, period") << Editor0 << "^1^50^2^30^1" << "Spend at least$50 within the last 30 days ";
        QTest::newRow("reward list, whole stored rule") << List0 << "1^0^Free coffee^1^50^2^30^1"
            << "Free coffee (Spend at least $50 in a period of 30 days) ";
        QTest::newRow("reward alert, whole stored rule") << Alert0 << "1^0^Free coffee^1^50^2^30^1"
            << " Spend at least $50 in a period of 30 days ";
        QTest::newRow("promotion editor, empty") << Editor1 << "^^^"
            << "Set point reward as <number>  points/$ between <date>  and <date>  if no overriding rule has set it higher. ";
        QTest::newRow("promotion editor, dates") << Editor1 << "^3^39000^39030"
            << "Set point reward as 3 points/$ between 10-Oct-2006 and 9-Nov-2006 if no overriding rule has set it higher. ";
        QTest::newRow("reward editor, no values") << Editor0 << "^" << "<select>  ";
        QTest::newRow("alert, between dates") << Alert0 << "1^0^T^1^200^3^39000^39030"
            << " Spend at least $200 between 10-Oct-2006 and 9-Nov-2006 ";
        QTest::newRow("alert, collect") << Alert0 << "1^0^T^2^500" << " Collect 500 points ";

        QTest::newRow("fewer values than fields") << Editor0 << "^1" << "Spend at least$<number>  <select>  ";
        // Collect splices segment 2, 500 fills its number, and the two 9s after the last field go
        // unused.
        QTest::newRow("surplus values ignored") << Editor0 << "^2^500^9^9" << "Collect 500 points ";
        // A value cannot hold a caret: "a^b" arrives as two values, so b lands in the number
        // field.
        QTest::newRow("caret in a value shifts later fields") << "<text>: <number>" << "^a^b^7" << "a: b ";
        QTest::newRow("starred choice unset splices nothing") << "[*a|1;b]!^sub" << "^" << "<select> ! ";
        QTest::newRow("choice value 0") << "[*a|1;b]!^sub" << "^0" << "<select> ! ";
        // In Text the question mark leaves no output yet takes the value x, so <text> gets y.
        QTest::newRow("question mark consumes a value") << "?<text>" << "^x^y" << "y ";
        QTest::newRow("first character dropped whatever it is") << "<number>" << "x5" << "5 ";
        QTest::newRow("star of a later option dropped") << "[a;*b]" << "^2" << "b ";
        QTest::newRow("option without splice") << "[a;b] end" << "^2" << "b end ";
        QTest::newRow("option splicing 0") << "[a|0;b]^x" << "^1" << "a ";
        QTest::newRow("hash splice keeps the next character") << "Hello #1!^world" << "^" << "Hello world! ";
        // The segment spliced by x sits right after the choice, so its number takes 5 before the
        // main sentence's <text> gets note.
        QTest::newRow("spliced fields follow their choice") << "[x|1;y] <text>^ (<number>)" << "^1^5^note" << "x (5) note ";
        // A backslash before <, >, [, ], ?, ^ or # makes that character literal, so #1 does not
        // splice, and two backslashes give one.
        QTest::newRow("escapes") << "a\\<b\\>\\[c\\]\\\\\\#1\\?\\^d" << "^" << "a<b>[c]\\#1?^d ";
        QTest::newRow("backticks dropped") << "`Bold` and plain" << "^" << "Bold and plain ";
        QTest::newRow("escaped semicolon stays in the option") << "[a\\;b;c]" << "^1" << "a\\;b ";
        QTest::newRow("date with a time of day") << "<date>" << "^39000.75" << "10-Oct-2006 ";
        QTest::newRow("date field holding no date") << "<date>" << "^soon" << "soon ";
        // The spliced segment and the rest of the text read as one text.
        QTest::newRow("field closed in the rest") << "a#1b>^<k" << "^" << "a<kb>  ";
        // Segment 1 is just #, and the 2 following the choice completes it to #2, which splices
        // "two".
        QTest::newRow("splice number continued by the rest") << "[a|1]2 end^#^two" << "^1" << "atwo end ";
        QTest::newRow("escape at the end of a segment") << "[a|1]<x>^\\" << "^1" << "a<x> ";
        // Text keeps values exactly, spaces and leading zeros included, whereas layout tokens trim
        // and convert them.
        QTest::newRow("values unchanged") << "<text>|<number>" << "^  Free coffee and cake  ^007"
            << "  Free coffee and cake  |007 ";
        // clang-format on
    }

    void text()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, data);
        QFETCH(QString, expected);

        HyperWizardModel model;
        QCOMPARE(model.Text(data, pattern), expected);
        // Rendering without the load flag leaves the model with no values and no segments.
        QCOMPARE(model.DataCount(), 0);
        QVERIFY(model.Segments().isEmpty());
    }

    void errors_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("number");

        // clang-format off
        QTest::newRow("choice beyond its options") << "[a;b]" << "^3" << 9;
        QTest::newRow("negative choice") << "[a;b]" << "^-1" << 9;
        QTest::newRow("option splices a missing segment") << "[a|2;b]^x" << "^1" << 9;
        QTest::newRow("hash names a missing segment") << "#5" << "^" << 9;
        QTest::newRow("splice number not a number") << "[a|x;b]" << "^1" << 13;
        // #1 splices segment 1, which is #1 again, so the splicing never finishes.
        QTest::newRow("splices without end") << "#1^#1" << "^" << 6;
        QTest::newRow("pattern splicing itself, 100 characters") << "#0" + QString(98, u'x') << "^" << 6;
        QTest::newRow("pattern splicing itself, 1000 characters") << "#0" + QString(998, u'x') << "^" << 6;
        QTest::newRow("pattern splicing itself after text and a field")
            << "ab <text> #0" + QString(988, u'x') << "^v" << 6;
        // clang-format on
    }

    void errors()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, data);
        QFETCH(int, number);

        HyperWizardModel model;
        QCOMPARE(errorOf([&] { model.Text(data, pattern); }), number);
        QCOMPARE(errorOf([&] { model.Text(data, pattern, true); }), number);
    }

    void noPattern()
    {
        HyperWizardModel model;
        // With no pattern loaded, rendering given data and rendering the stored data both fail,
        // and no layout is built.
        QCOMPARE(errorOf([&] { model.Text(QStringLiteral("^1")); }), 9);
        QCOMPARE(errorOf([&] { model.Text(); }), 9);
        QVERIFY(model.layout().isEmpty());
    }

    void valueIsReadOnly()
    {
        HyperWizardModel model;
        model.loadValue(QStringLiteral("stored"));
        // Value can be set by loadValue but not by setValue, which raises 382 at run time and 387
        // in design mode; the stored value survives both.
        QCOMPARE(errorOf([&] { model.setValue(QStringLiteral("x")); }), 382);
        model.setDesignMode(true);
        QCOMPARE(errorOf([&] { model.setValue(QStringLiteral("x")); }), 387);
        QCOMPARE(model.Value(), QStringLiteral("stored"));
    }

    void loadAndRead()
    {
        HyperWizardModel model;
        QSignalSpy changed(&model, &HyperWizardModel::propertyChanged);
        QCOMPARE(model.Text(QStringLiteral("^1^50^2^30^1"), Editor0, true),
                 QStringLiteral("Spend at least$50 within the last 30 days "));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("Pattern"));
        QCOMPARE(model.Pattern(), Editor0);
        // Five records: the three choices and the two numbers that the chosen segments bring in.
        QCOMPARE(model.DataCount(), 5);
        QCOMPARE(model.wizardData(), QStringLiteral("^1^50^2^30^1"));
        QCOMPARE(model.Text(), QStringLiteral("Spend at least$50 within the last 30 days "));

        // Records that do not exist read as empty.
        for (int index : {0, -1, 6, 17})
            QCOMPARE(model.Data(index, QStringLiteral("^9")), QString());

        // Choosing "Collect" splices a shorter sub-sentence; the number at position 2 keeps its
        // value, the records beyond the new count keep theirs.
        QCOMPARE(model.Data(1, QStringLiteral("^2")), QStringLiteral("1"));
        // Collect's segment holds a single number, so only two records are in use.
        QCOMPARE(model.DataCount(), 2);
        QCOMPARE(model.Data(2), QStringLiteral("50"));
        QCOMPARE(model.Data(3), QStringLiteral("2"));
        QCOMPARE(model.Text(), QStringLiteral("Collect 50 points "));

        // Only a new value led by "^" is stored.
        QCOMPARE(model.Data(2, QStringLiteral("75")), QStringLiteral("50"));
        QCOMPARE(model.Data(2), QStringLiteral("50"));

        // Another pattern: fields whose kind changed lose their values.
        model.setPattern(Editor1);
        QCOMPARE(model.DataCount(), 3);
        QCOMPARE(model.wizardData(), QStringLiteral("^^^"));
    }

    void layoutSettlesValues()
    {
        HyperWizardModel model;
        // An unset starred choice is painted with its first option chosen.
        QCOMPARE(model.Text(QStringLiteral("^"), Editor0, true), QStringLiteral("<select>  "));
        // Three records: the choice, then the number and the choice of the segment it now splices.
        QCOMPARE(model.DataCount(), 3);
        QCOMPARE(model.Data(1), QStringLiteral("1"));
        QCOMPARE(model.Text(), QStringLiteral("Spend at least$<number>  <select>  "));

        model.Text(QStringLiteral("^39000.75"), QStringLiteral("<date>"), true);
        QCOMPARE(model.Data(1), QStringLiteral("39000"));

        // Records grow past the first sixteen.
        QStringList values;
        for (int k = 1; k <= 20; ++k)
            values << QString::number(k);
        model.Text(u'^' + values.join(u'^'), QStringLiteral("<number> ").repeated(20), true);
        QCOMPARE(model.DataCount(), 20);
        QCOMPARE(model.Data(20), QStringLiteral("20"));
    }

    void tokens_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("expected");

        // clang-format off
        QTest::newRow("reward editor") << Editor0 << "^1^50^2^30^1"
            << QStringList{"F1:Spend at least", "R:$", "F2:50", "F3:within the last", "R: ", "F4:30", "F5:days", "R:"};
        QTest::newRow("question mark painted") << "<number> ?" << "^5" << QStringList{"F1:5", "R:? "};
        QTest::newRow("bold run") << "Get `double` points" << "^" << QStringList{"R:Get ", "B:double", "R: points "};
        // Empty fields show their kind as a placeholder, <select> for a choice, and the token list
        // ends with a run that is empty here.
        QTest::newRow("empty fields") << "<text> <number> <date> [a;b]" << "^"
            << QStringList{"F1:<text>", "F2:<number>", "F3:<date>", "F4:<select>", "R:"};
        // Text values are trimmed, cut with an ellipsis when long, and put in quotes.
        QTest::newRow("long text shortened") << "<text>" << "^  Free coffee and cake  "
            << QStringList{QStringLiteral("F1:\"Free coffee and\u2026\""), "R:"};
        QTest::newRow("short text quoted") << "<text>" << "^ Tea " << QStringList{"F1:\"Tea\"", "R:"};
        // Numbers show their numeric value: leading zeros go, trailing letters are dropped, and a
        // non-number reads 0.
        QTest::newRow("numbers by their value") << "<number> <number> <number>" << "^007^12abc^x"
            << QStringList{"F1:7", "F2:12", "F3:0", "R:"};
        QTest::newRow("date") << "<date>" << "^39000.75" << QStringList{"F1:10-Oct-2006", "R:"};
        // An unset starred choice is laid out with its first option and that option's segment
        // spliced, while Text shows only <select>.
        QTest::newRow("starred choice splices its first option") << "[*a|1;b]^ sub <text>" << "^"
            << QStringList{"F1:a", "R: sub ", "F2:<text>", "R:"};
        QTest::newRow("escaped characters in a run") << "a\\<b c" << "^" << QStringList{"R:a<b c "};
        // clang-format on
    }

    void tokens()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, data);
        QFETCH(QStringList, expected);

        HyperWizardModel model;
        model.Text(data, pattern, true);
        QCOMPARE(describe(model.layout()), expected);
    }
};

QTEST_GUILESS_MAIN(TestWizardPattern)
#include "testwizardpattern.moc"
