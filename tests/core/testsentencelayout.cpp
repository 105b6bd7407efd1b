/*
 * Checks how SentenceLayout places the words and fields of a HyperWizardModel sentence. Each test
 * fills a model with Text(data, pattern, true) and lays it out with place() at a line pitch and
 * word gap, using FixedMeasure so every position is exact. It then compares the printed words, the
 * height, the pen, or the field boxes that place leaves in the model's links. The static fits and
 * scrollMaximum helpers are checked on their own, and a layout whose line tops grow too large must
 * raise ControlError.
 */
#include "hyperwizard/core/controlerror.h"
#include "hyperwizard/core/hyperwizardmodel.h"
#include "hyperwizard/core/sentencelayout.h"

#include <QLocale>
#include <QTest>

namespace {

// Sentence pattern shared by place_data and fieldRecordsTakeTheirPlaces; with the data
// "^1^50^2^30^1" it prints six fields, the first "Spend at least".
const QString Editor0 = QStringLiteral("[*Spend at least|1;Collect|2]^$<number> [in a transaction;within the "
                                       "last|3;between|4]^ <number> points^ "
                                       "<number> [days;weeks;months;years]^ <date> and <date>");

// Every character 7 pixels wide, 8 in bold; fields measure as plain text.
class FixedMeasure : public TextMeasure
{
public:
    // Width depends only on the character count, so each expected position is a sum of 7s, 8s and
    // gaps: "Spend at least" is 14 characters, 98 pixels.
    double TextWidth(const QString &text, WizardToken::Type style) const override
    {
        return text.size() * (style == WizardToken::Type::Bold ? 8.0 : 7.0);
    }
};

// "word@x,y", bold words led by "*", fields by their number.
QStringList describe(const QList<PrintedText> &printed)
{
    QStringList out;
    for (const PrintedText &p : printed) {
        QString lead;
        if (p.type == WizardToken::Type::Bold)
            lead = QStringLiteral("*");
        else if (p.type == WizardToken::Type::Field)
            lead = QStringLiteral("F%1:").arg(p.field);
        // The type is either bold or a field, never both, so at most one lead is put before the
        // text.
        out << lead + QStringLiteral("%1@%2,%3").arg(p.text).arg(p.x).arg(p.y);
    }
    return out;
}

} // namespace

class TestSentenceLayout : public QObject
{
    Q_OBJECT

private slots:
    // Pins the default locale so any locale-formatted text comes out the same on every host.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void place_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("scaleWidth");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<int>("height");

        // Line pitch 15, word gap 5.
        // clang-format off
        QTest::newRow("reward editor on a wide surface") << Editor0 << "^1^50^2^30^1" << 1000
            << QStringList{"F1:Spend at least@0,0", "$@103,0", "F2:50@110,0", "F3:within the last@129,0",
                           "F4:30@244,0", "F5:days@263,0"} << 0;
        // With a gap of 5, "aaaa" spans 0 to 28, so "bbbb" starts at 33.
        QTest::newRow("a word wraps when it would end past the margin") << "aaaa bbbb cccc" << "^" << 100
            << QStringList{"aaaa@0,0", "bbbb@33,0", "cccc@0,15"} << 15;
        // The closing blank of the sentence is an empty word; on a full line it wraps too.
        QTest::newRow("a word ending on the margin stays") << "aaaaaaaaaaaa" << "^" << 100
            << QStringList{"aaaaaaaaaaaa@0,0"} << 15;
        QTest::newRow("a word wider than the line leaves an empty line") << "aaaaaaaaaaaaa" << "^" << 100
            << QStringList{"aaaaaaaaaaaaa@0,15"} << 30;
        QTest::newRow("a field fits with its gap") << "aaaa <number>" << "^123456" << 100
            << QStringList{"aaaa@0,0", "F1:123456@33,0"} << 0;
        QTest::newRow("a field wraps with its gap") << "aaaa <number>" << "^1234567" << 100
            << QStringList{"aaaa@0,0", "F1:1234567@0,15"} << 15;
        // Each blank adds its own gap: "aa" ends at 14, and 14 + 5 + 5 gives 24.
        QTest::newRow("two blanks give two gaps") << "aa  bb" << "^" << 1000
            << QStringList{"aa@0,0", "bb@24,0"} << 0;
        // "Get" ends at 21 and the gap puts "double" at 26; in bold its six characters take 48
        // pixels.
        QTest::newRow("bold run leaves no gap after it") << "Get `double` points" << "^" << 1000
            << QStringList{"Get@0,0", "*double@26,0", "points@79,0"} << 0;
        // The field "5" is 7 pixels wide, so with one gap "?" lands at 12.
        QTest::newRow("question mark printed") << "<number> ?" << "^5" << 1000
            << QStringList{"F1:5@0,0", "?@12,0"} << 0;
        // clang-format on
    }

    void place()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, data);
        QFETCH(int, scaleWidth);
        QFETCH(QStringList, expected);
        QFETCH(int, height);

        HyperWizardModel model;
        model.Text(data, pattern, true);
        SentenceLayout layout(15, 5);
        // Besides the printed list and the height, place stores each field's box in the model's
        // links, which LinkAt later searches.
        layout.place(model, model.layout(), FixedMeasure(), scaleWidth);
        QCOMPARE(describe(layout.printed()), expected);
        QCOMPARE(layout.height(), height);
    }

    void fieldRecordsTakeTheirPlaces()
    {
        HyperWizardModel model;
        model.Text(QStringLiteral("^1^50^2^30^1"), Editor0, true);
        SentenceLayout layout(15, 5);
        layout.place(model, model.layout(), FixedMeasure(), 200);
        // "within the last" no longer fits after "50" and starts the second line.
        const OHyperlink &choice = model.GetLink(3);
        // At width 200 "within the last" would start at 129 and end at 234, past the margin, so it
        // moves to x 0 on the line at 15; its 15 characters give width 105.
        QCOMPARE(choice.PosX, 0);
        QCOMPARE(choice.PosY, 15);
        QCOMPARE(choice.Width, 105);
        // Link 2, "50", keeps x 110 right after "$"; its 2 characters give width 14.
        QCOMPARE(model.GetLink(2).PosX, 110);
        QCOMPARE(model.GetLink(2).Width, 14);

        // A click finds a field by its box, both edges included, shifted by the scroll.
        QCOMPARE(model.LinkAt(0, 16, 0, 15), 3);
        // LinkAt takes x, y, a scroll in lines and the pitch; (105, 30) is the bottom right corner
        // of link 3's box, 0 to 105 by 15 to 30, so it still hits.
        QCOMPARE(model.LinkAt(105, 30, 0, 15), 3);
        QCOMPARE(model.LinkAt(106, 20, 0, 15), 0);
        // x 116 is past link 3's end plus the gap of 5, inside link 4, which starts at 110 on the
        // second line.
        QCOMPARE(model.LinkAt(116, 20, 0, 15), 4);
        // A scroll of one line adds the pitch to y, so y 5 is read as 20, inside link 3.
        QCOMPARE(model.LinkAt(50, 5, 1, 15), 3);
        QCOMPARE(model.LinkAt(500, 5, 0, 15), 0);
        // The boundary of two lines belongs to the lower-numbered field.
        QCOMPARE(model.LinkAt(1, 15, 0, 15), 1);
    }

    void closingRunAfterAFieldAddsNoLine()
    {
        HyperWizardModel model;
        model.Text(QStringLiteral("^"), QStringLiteral("<text>"), true);
        SentenceLayout layout(15, 5);
        layout.place(model, model.layout(), FixedMeasure(), 1000);
        QCOMPARE(layout.height(), 0);
        // The empty run only takes the pen back by one gap.
        QCOMPARE(layout.PenX(), 42 + 5 - 5);
    }

    void scrollBar_data()
    {
        QTest::addColumn<int>("h");
        QTest::addColumn<double>("scaleHeight");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<int>("maximum");

        // Line pitch 15.
        QTest::newRow("one line with room") << 0 << 20.0 << true << 0;
        // fits holds when the last line's top plus the pitch stays within the height: 45 + 15 =
        // 60.
        QTest::newRow("last line just fits") << 45 << 60.0 << true << 0;
        QTest::newRow("one pixel short") << 15 << 29.0 << false << 0;
        // The maximum is (h + pitch - scaleHeight) / pitch rounded: (60 + 15 - 40) / 15 is about
        // 2.33, giving 2.
        QTest::newRow("several lines below") << 60 << 40.0 << false << 2;
        // (75 + 15 - 52.5) / 15 is exactly 2.5, which rounds to the even 2.
        QTest::newRow("halves to even") << 75 << 52.5 << false << 2;
    }

    void scrollBar()
    {
        QFETCH(int, h);
        QFETCH(double, scaleHeight);
        QFETCH(bool, fits);
        QFETCH(int, maximum);
        QCOMPARE(SentenceLayout::fits(h, scaleHeight, 15), fits);
        QCOMPARE(SentenceLayout::scrollMaximum(h, scaleHeight, 15), maximum);
    }

    void lineTopBeyondTheRecordsOverflows()
    {
        HyperWizardModel model;
        model.Text(QStringLiteral("^"), QStringLiteral("<number> ").repeated(40), true);
        SentenceLayout layout(1000, 5);
        try {
            layout.place(model, model.layout(), FixedMeasure(), 20);
            QFAIL("no overflow");
        } catch (const ControlError &e) {
            // Forty fields on a 20-pixel width with a 1000-pixel pitch; place must stop with
            // ControlError number 6 rather than finish the layout.
            QCOMPARE(e.number(), 6);
        }
    }
};

QTEST_GUILESS_MAIN(TestSentenceLayout)
#include "testsentencelayout.moc"
