/*
 * Checks the TitleBox banner control under QTest: how its height follows the number of text lines,
 * how its base font size is settled, and where it paints its band, its three text lines and its
 * two corner pictures. It also checks how the banner saves and loads its properties through a
 * PropertyBag. Each data-driven slot is paired with a *_data table; the slot builds a fresh
 * banner, applies one row, and inspects either the grabbed image or the property values. Several
 * checks grab twice because the first paint settles the height. The last slots load each window's
 * stored layout and compare every banner's font with the size that window expects.
 */
#include "titlebox/titlebox.h"
#include "desk/controlsite.h"
#include "hyperwizard/core/controlerror.h"
#include "registry/controlregistry.h"
#include "ui_frmadmin.h"
#include "ui_frmalert.h"
#include "ui_frmbrowse.h"
#include "ui_frmhistory.h"
#include "ui_frmimport.h"
#include "ui_frmlogin.h"
#include "ui_frmprofile.h"
#include "ui_frmreports.h"
#include "ui_frmrewards.h"
#include "ui_frmscan.h"

#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

using Setup = std::function<void(TitleBox &)>;
// Registering the callable types lets a data table carry a setup step or a layout step as a column
// value, which QFETCH then hands back.
Q_DECLARE_METATYPE(Setup)
// Lays a window's stored layout out on a bare widget.
using StoredLayout = std::function<void(QWidget *)>;
Q_DECLARE_METATYPE(StoredLayout)

namespace {

// Every geometry check sizes the banner to this width; heightFollowsForm confirms that the banner
// keeps this width while its height changes.
constexpr int BannerWidth = 400;

// The first paint fixes the height, so the second grab shows the banner at its own size.
QImage paintedTwice(TitleBox &banner)
{
    banner.grab();
    // Converting to RGB32 lets pixel() be compared exactly with qRgb values.
    return banner.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

PropertyBag bagWith(const QString &name, const QVariant &value)
{
    PropertyBag bag;
    // Puts exactly one named value in the bag, so ReadProperties is handed that single property.
    bag.write(name, value, QVariant());
    return bag;
}

QFont arial(double points, bool bold = false)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    // Two pixmaps count as equal when their images hold the same pixels, so a loaded copy matches
    // the written one; every other type falls back to QVariant equality.
    if (a.typeId() == QMetaType::QPixmap && b.typeId() == QMetaType::QPixmap)
        return a.value<QPixmap>().toImage() == b.value<QPixmap>().toImage();
    return a == b;
}

QPixmap filled(int width, int height, QColor color)
{
    // fill is needed because a new QPixmap's contents are undefined until something is painted
    // into it.
    QPixmap pixmap(width, height);
    pixmap.fill(color);
    return pixmap;
}

// Bounding box of the pixels where text in a pure primary colour covers at least a third of a white
// pixel; channel is the one the colour keeps at full strength (or -1 for black text).
QRect inkBox(const QImage &image, int channel)
{
    // The box starts null and stays null when no pixel qualifies, which lines() reads as the line
    // not being printed at all.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = image.pixel(x, y);
            const int c[3] = {qRed(px), qGreen(px), qBlue(px)};
            bool ink = true;
            for (int i = 0; i < 3; ++i)
                ink = ink && (i == channel ? c[i] > 200 : c[i] < 170);
            if (ink)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

bool near(const QRect &a, const QRect &b)
{
    // Allows one pixel of slack on each edge, so two boxes whose edges are a pixel apart still
    // match.
    return qAbs(a.left() - b.left()) <= 1 && qAbs(a.top() - b.top()) <= 1 &&
           qAbs(a.right() - b.right()) <= 1 && qAbs(a.bottom() - b.bottom()) <= 1;
}

} // namespace

// One private slot per check. QTest fills each *_data table and then runs the paired slot once per
// row.
class TestTitleBox : public QObject
{
    Q_OBJECT

private slots:
    void heightFollowsForm_data();
    void heightFollowsForm();
    void baseFontSize_data();
    void baseFontSize();
    void band_data();
    void band();
    void lines_data();
    void lines();
    void cornerPictures_data();
    void cornerPictures();
    void persistence_data();
    void persistence();
    void storedValueRefusedAsAWriteIs_data();
    void storedValueRefusedAsAWriteIs();
    void refusalComesAfterTheRest();
    void windowOpensPastARefusedValue();
    void newBannerKeepsSurface();
    void createdByClassId();
    void windowsBannerFonts_data();
    void windowsBannerFonts();
};

void TestTitleBox::heightFollowsForm_data()
{
    QTest::addColumn<QVariant>("text2Before");
    QTest::addColumn<QVariant>("text2");
    QTest::addColumn<int>("hostHeight");
    QTest::addColumn<int>("height");

    // The rows trace the height rule: a banner without a second line is 23 pixels, and one with a
    // second line is 67, whatever height the host gave it. The last row asks for 10 and still gets
    // 67.
    QTest::newRow("new banner shrinks to one line") << QVariant(QString()) << QVariant(QString()) << 93 << 23;
    QTest::newRow("second line grows it") << QVariant(QString()) << QVariant("Rewards") << 23 << 67;
    QTest::newRow("emptied second line") << QVariant("Rewards") << QVariant(QString()) << 67 << 23;
    QTest::newRow("never-set second line") << QVariant("Rewards") << QVariant() << 67 << 23;
    // A non-string second line, such as the number 0, still counts as present. An invalid QVariant
    // counts as empty, just like an empty string.
    QTest::newRow("number as second line") << QVariant(QString()) << QVariant(0) << 23 << 67;
    QTest::newRow("host height overridden") << QVariant("Rewards") << QVariant("Rewards") << 10 << 67;
}

void TestTitleBox::heightFollowsForm()
{
    QFETCH(QVariant, text2Before);
    QFETCH(QVariant, text2);
    QFETCH(int, hostHeight);
    QFETCH(int, height);

    TitleBox banner;
    // The first grab paints with the earlier second line, so the later setText2 lands on a banner
    // that has already been laid out.
    banner.setText2(text2Before);
    banner.grab();
    banner.setText2(text2);
    // The resize height is only the host's request; the banner replaces it on the next paint.
    banner.resize(BannerWidth, hostHeight);

    const QImage image = paintedTwice(banner);
    QCOMPARE(banner.height(), height);
    QCOMPARE(image.height(), height);
    QCOMPARE(banner.width(), BannerWidth);
    // Height is reported in units of 1/1440 inch. At 96 dpi, 67 pixels gives qRound(67 * 15) =
    // 1005, and 23 pixels gives 345.
    QCOMPARE(banner.property("Height").toInt(), qRound(height * 1440.0 / banner.logicalDpiY()));
    QCOMPARE(banner.sizeHint().height(), height);
}

void TestTitleBox::baseFontSize_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<double>("beforePaint");
    QTest::addColumn<double>("afterPaint");

    // With nothing set, BaseFontSize reads 0 until the first paint fixes it at 13. A written Font
    // sets it at once, and InitProperties keeps that font. A bag with a Font takes that font's
    // size; a bag without one takes the surface's 8.25. A bag read after a paint keeps the 13 that
    // the paint fixed.
    QTest::newRow("never set") << Setup([](TitleBox &) {}) << 0.0 << 13.0;
    QTest::newRow("Font written") << Setup([](TitleBox &b) { b.setFont(arial(9.75, true)); }) << 9.75 << 9.75;
    QTest::newRow("new banner keeps it") << Setup([](TitleBox &b) {
        b.setFont(arial(8.25, true));
        b.InitProperties();
    }) << 8.25 << 8.25;
    QTest::newRow("read with a stored font")
        << Setup([](TitleBox &b) { b.ReadProperties(bagWith("Font", arial(12))); }) << 12.0 << 12.0;
    QTest::newRow("read without a font takes the surface's")
        << Setup([](TitleBox &b) { b.ReadProperties(PropertyBag()); }) << 8.25 << 8.25;
    QTest::newRow("read after a paint") << Setup([](TitleBox &b) {
        b.grab();
        b.ReadProperties(PropertyBag());
    }) << 13.0 << 13.0;
}

void TestTitleBox::baseFontSize()
{
    QFETCH(Setup, setup);
    QFETCH(double, beforePaint);
    QFETCH(double, afterPaint);

    TitleBox banner;
    // Every row starts from the same 8.25-point font, so each result shows only what the row's
    // setup and the paint changed.
    QCOMPARE(banner.Font().pointSizeF(), 8.25);
    setup(banner);
    QCOMPARE(banner.property("BaseFontSize").toDouble(), beforePaint);
    banner.grab();
    QCOMPARE(banner.BaseFontSize(), afterPaint);
    QCOMPARE(banner.Font().pointSizeF(), afterPaint);
}

void TestTitleBox::band_data()
{
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<short>("lineStart");
    QTest::addColumn<short>("lineThick");
    QTest::addColumn<QList<int>>("rows");
    QTest::addColumn<int>("left");
    QTest::addColumn<bool>("afterTitle");

    const QString none;
    // Each row gives the band rows found in the rightmost column and the x where the band begins:
    // an offset, plus the title's width when afterTitle is set. With LineStart 0 and LineThick 2,
    // the band fills rows 10 and 11 and starts 5 pixels after the title; LineStart -3 lifts it to
    // rows 7 and 8.
    QTest::newRow("default band after the title")
        << "Points" << none << short(0) << short(2) << QList{10, 11} << 5 << true;
    QTest::newRow("empty title") << none << none << short(0) << short(2) << QList{10, 11} << 5 << false;
    QTest::newRow("moved up by 3") << "Settings" << none << short(-3) << short(2) << QList{7, 8} << 5 << true;
    QTest::newRow("single row") << "Points" << none << short(0) << short(1) << QList{10} << 5 << true;
    QTest::newRow("thick band is solid")
        << "Points" << none << short(0) << short(4) << QList{10, 11, 12, 13} << 5 << true;
    // A thickness of 0 or below draws no band at all. A title of 60 W's, wider than 400 pixels,
    // likewise leaves no band.
    QTest::newRow("no band at 0") << "Points" << none << short(0) << short(0) << QList<int>() << 0 << false;
    QTest::newRow("no band below 0") << "Points" << none << short(0) << short(-2) << QList<int>() << 0
                                     << false;
    QTest::newRow("title wider than the banner")
        << QString(60, u'W') << none << short(0) << short(2) << QList<int>() << 0 << false;
    // With a second line, the band runs the full width from x 0 and its base row is 42. So
    // LineStart 5 with thickness 1 gives row 47, and LineStart -10 with thickness 3 gives rows 32
    // to 34.
    QTest::newRow("three lines, full width") << "Title"
                                             << "'" << short(0) << short(2) << QList{42, 43} << 0 << false;
    QTest::newRow("three lines, moved down") << "Title"
                                             << "'" << short(5) << short(1) << QList{47} << 0 << false;
    QTest::newRow("three lines, moved up")
        << "Title"
        << "'" << short(-10) << short(3) << QList{32, 33, 34} << 0 << false;
}

void TestTitleBox::band()
{
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    QFETCH(short, lineStart);
    QFETCH(short, lineThick);
    QFETCH(QList<int>, rows);
    QFETCH(int, left);
    QFETCH(bool, afterTitle);

    TitleBox banner;
    banner.resize(BannerWidth, 50);
    banner.setProperty("Text1", text1);
    banner.setProperty("Text2", text2);
    banner.setProperty("LineStart", QVariant::fromValue(lineStart));
    banner.setProperty("LineThick", QVariant::fromValue(lineThick));
    // LineColor keeps red in the low byte, so 0x954700 paints as red 0x00, green 0x47 and blue
    // 0x95, which is bandColour.
    banner.setProperty("LineColor", 0x954700u);
    const QRgb bandColour = qRgb(0x00, 0x47, 0x95);

    const QImage image = paintedTwice(banner);
    QList<int> bandRows;
    // The rightmost column is scanned, so a band that begins after the title is still found.
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(image.width() - 1, y) == bandColour)
            bandRows << y;
    QCOMPARE(bandRows, rows);

    if (!rows.isEmpty()) {
        // Walks left along the first band row until the colour stops, which gives the band's first
        // column.
        int x = image.width() - 1;
        while (x > 0 && image.pixel(x - 1, rows.first()) == bandColour)
            --x;
        // The title is measured in Arial 13, the base size a banner settles on when no font was
        // set.
        const int titleWidth = afterTitle ? QFontMetrics(arial(13), &banner).horizontalAdvance(text1) : 0;
        QCOMPARE(x, left + titleWidth);
    }
}

void TestTitleBox::lines_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("text3");
    QTest::addColumn<double>("size1");
    QTest::addColumn<double>("size2");
    QTest::addColumn<double>("size3");

    const Setup never = [](TitleBox &) {};
    // The expected sizes scale with the base: the second line is 20/13 of it and the third 8/13.
    // So base 13 gives 20 and 8, base 9.75 gives 15 and 6, and base 11.7 gives 18 and 7.2. A size
    // of 0 means the line must leave no ink.
    QTest::newRow("base 13") << never << "BANNER"
                             << "NOTE" << 13.0 << 20.0 << 8.0;
    QTest::newRow("font 9.75") << Setup([](TitleBox &b) { b.setFont(arial(9.75)); }) << "BANNER"
                               << "NOTE" << 9.75 << 15.0 << 6.0;
    QTest::newRow("stored font 11.7")
        << Setup([](TitleBox &b) { b.ReadProperties(bagWith("Font", arial(11.7))); }) << "BANNER"
        << "NOTE" << 11.7 << 18.0 << 7.2;
    QTest::newRow("empty third line") << never << "BANNER" << QString() << 13.0 << 20.0 << 0.0;
    // Without a second line the banner has a single line, so the third line does not print even
    // when Text3 is set.
    QTest::newRow("one line prints no third line") << never << QString() << "NOTE" << 13.0 << 0.0 << 0.0;
}

// Each line in its own primary colour, compared with the same text printed alone at the expected size
// with the top of its cell at the line's pen position.
void TestTitleBox::lines()
{
    QFETCH(Setup, setup);
    QFETCH(QString, text2);
    QFETCH(QString, text3);
    QFETCH(double, size1);
    QFETCH(double, size2);
    QFETCH(double, size3);

    TitleBox banner;
    // 23 is the one-line height. The banner resizes itself once text2 is set, so this starting
    // height does not decide the result.
    banner.resize(BannerWidth, 23);
    setup(banner);
    banner.setText1(QStringLiteral("TITLE"));
    banner.setText2(text2);
    banner.setText3(text3);
    // Colours keep red in the low byte, so 0x0000FF prints red, 0x00FF00 green and 0xFF0000 blue.
    // These match channels 0, 1 and 2 in the table below.
    banner.setFontColor1(0x0000FF);
    banner.setFontColor2(0x00FF00);
    banner.setFontColor3(0xFF0000);
    // LineThick 0 removes the band, so its colour cannot be mistaken for a line's ink.
    banner.setLineThick(0);
    const QImage image = paintedTwice(banner);

    const struct
    {
        QString text;
        double size;
        QPoint pen;
        int channel;
    } lines[] = {{QStringLiteral("TITLE"), size1, {0, 0}, 0},
                 {text2, size2, {29, 18}, 1},
                 {text3, size3, {20, 48}, 2}};
    for (const auto &line : lines) {
        const QRect ink = inkBox(image, line.channel);
        // A line expected at size 0 must leave no pixel in its colour.
        if (line.size == 0) {
            QVERIFY2(ink.isNull(), qPrintable(line.text));
            continue;
        }
        QPixmap expected(image.size());
        expected.fill(Qt::white);
        QPainter painter(&expected);
        const QFont font = arial(line.size);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // Adding the font's ascent turns the cell's top into the baseline that drawText expects.
        painter.drawText(QPointF(line.pen.x(), line.pen.y() + QFontMetricsF(font, &expected).ascent()),
                         line.text);
        painter.end();
        // The reference is drawn black on white, so channel -1 finds its ink.
        const QRect reference = inkBox(expected.toImage().convertToFormat(QImage::Format_RGB32), -1);
        QVERIFY2(near(ink, reference), qPrintable(QStringLiteral("%1: %2,%3 %4x%5 instead of %6,%7 %8x%9")
                                                      .arg(line.text)
                                                      .arg(ink.x())
                                                      .arg(ink.y())
                                                      .arg(ink.width())
                                                      .arg(ink.height())
                                                      .arg(reference.x())
                                                      .arg(reference.y())
                                                      .arg(reference.width())
                                                      .arg(reference.height())));
    }
}

void TestTitleBox::cornerPictures_data()
{
    QTest::addColumn<QString>("text2");
    // The rows cover both the one-line banner and the taller three-line banner; the corner
    // pictures must sit at the same places in both.
    QTest::newRow("one line") << QString();
    QTest::newRow("three lines") << QStringLiteral("Sub");
}

void TestTitleBox::cornerPictures()
{
    QFETCH(QString, text2);

    TitleBox banner;
    banner.resize(BannerWidth, 23);
    banner.setText1(QStringLiteral("M"));
    banner.setText2(text2);
    banner.setFontColor1(0x0000FF);
    banner.setLineThick(0);
    banner.setPicture1(filled(30, 20, Qt::magenta));
    banner.setPicture2(filled(12, 8, Qt::cyan));
    const QImage image = paintedTwice(banner);
    const QRgb white = qRgb(255, 255, 255);
    const int right = image.width() - 1;

    // The left picture is drawn unscaled from the top-left corner. Its last pixel is (29, 19), and
    // the pixels one step to the right or below are white.
    QCOMPARE(image.pixel(29, 19), QColor(Qt::magenta).rgb());
    QCOMPARE(image.pixel(29, 0), QColor(Qt::magenta).rgb());
    QCOMPARE(image.pixel(30, 0), white);
    QCOMPARE(image.pixel(0, 20), white);
    // The right picture sits flush with the right edge: 12 pixels wide covers right-11 through
    // right, and 8 pixels high covers rows 0 to 7.
    QCOMPARE(image.pixel(right - 11, 0), QColor(Qt::cyan).rgb());
    QCOMPARE(image.pixel(right, 7), QColor(Qt::cyan).rgb());
    QCOMPARE(image.pixel(right - 12, 0), white);
    QCOMPARE(image.pixel(right, 8), white);

    // The title prints over the left picture.
    bool titleOverPicture = false;
    // The title's FontColor1 of 0x0000FF prints red, whose blue is far below magenta's. Any pixel
    // inside the picture with blue under 100 therefore shows the title drawn on top.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            titleOverPicture = titleOverPicture || qBlue(image.pixel(x, y)) < 100;
    QVERIFY(titleOverPicture);
}

void TestTitleBox::persistence_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");

    // Each row writes one property with a value unlike its default; Text3 is given a number rather
    // than text.
    QTest::newRow("BackColor") << "BackColor" << QVariant(0xC0C0C0u);
    QTest::newRow("BorderStyle") << "BorderStyle" << QVariant::fromValue(short(1));
    QTest::newRow("Picture1") << "Picture1" << QVariant(filled(4, 3, Qt::red));
    QTest::newRow("Picture2") << "Picture2" << QVariant(filled(3, 4, Qt::blue));
    QTest::newRow("Font") << "Font" << QVariant(arial(9.75, true));
    QTest::newRow("FontColor1") << "FontColor1" << QVariant(0x0000FFu);
    QTest::newRow("FontColor2") << "FontColor2" << QVariant(0x00FF00u);
    QTest::newRow("FontColor3") << "FontColor3" << QVariant(0x80000012u);
    QTest::newRow("LineColor") << "LineColor" << QVariant(0x954700u);
    QTest::newRow("Text1") << "Text1" << QVariant("Customer details");
    QTest::newRow("Text2") << "Text2" << QVariant("Rewards");
    QTest::newRow("Text3") << "Text3" << QVariant(42);
    QTest::newRow("LineStart") << "LineStart" << QVariant::fromValue(short(-3));
    QTest::newRow("LineThick") << "LineThick" << QVariant::fromValue(short(0));
}

// A banner in a container whose font is its own stores nothing until a property is written; the
// written property alone is stored and reads back into another banner without being marked changed.
void TestTitleBox::persistence()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);

    QWidget window;
    auto *banner = new TitleBox(&window);
    // Giving the window the banner's own font makes Font match what the container supplies, so a
    // fresh banner writes an empty bag.
    window.setFont(banner->Font());
    PropertyBag bag;
    banner->WriteProperties(bag);
    QVERIFY2(bag.values().isEmpty(), qPrintable(bag.values().keys().join(u',')));

    // setProperty must emit propertyChanged exactly once, carrying the property's name.
    QSignalSpy marked(banner, &TitleBox::propertyChanged);
    QVERIFY(banner->setProperty(name.toLatin1(), value));
    QCOMPARE(marked.count(), 1);
    QCOMPARE(marked.first().first().toString(), name);
    banner->WriteProperties(bag);
    // Writing into the same bag again yields only the written key, so properties left unchanged
    // stay out of the bag.
    QCOMPARE(bag.values().keys(), QStringList{name});
    QVERIFY(sameValue(bag.values().value(name), value));

    QWidget other;
    auto *loaded = new TitleBox(&other);
    QSignalSpy loadedMarked(loaded, &TitleBox::propertyChanged);
    // Loading does not count as a change, so ReadProperties emits no propertyChanged.
    loaded->ReadProperties(bag);
    QCOMPARE(loadedMarked.count(), 0);
    QVERIFY(sameValue(loaded->property(name.toLatin1()), value));
}

void TestTitleBox::storedValueRefusedAsAWriteIs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("held"); // invalid: as a new banner has it
    QTest::addColumn<int>("error");     // raised to the container; 0 for none

    const QVariant asNew;
    // Each row gives the stored value, what the banner then holds, and the error number raised (0
    // for none). A colour given as a QColor is held with red in the low byte, so QColor(1, 2, 3)
    // becomes 0x030201. Text rows keep the stored variant as it is, whether a number or a date.
    QTest::newRow("BackColor") << "BackColor" << QVariant(0xC0C0C0u) << QVariant(0xC0C0C0u) << 0;
    QTest::newRow("BackColor as a colour")
        << "BackColor" << QVariant(QColor(1, 2, 3)) << QVariant(0x030201u) << 0;
    QTest::newRow("BackColor in words") << "BackColor" << QVariant("grey") << asNew << 13;
    QTest::newRow("BackColor negative") << "BackColor" << QVariant(-1) << asNew << 6;
    // Out-of-range values are refused rather than wrapped: -1 or 2^32 for a colour, and 65537,
    // 40000, 70000 or -32769 for a short property. Words that are not numbers raise a different
    // error number.
    QTest::newRow("BackColor past 32 bits") << "BackColor" << QVariant(Q_INT64_C(0x100000000)) << asNew << 6;
    QTest::newRow("BorderStyle single") << "BorderStyle" << QVariant(1) << QVariant::fromValue<short>(1) << 0;
    QTest::newRow("BorderStyle 7") << "BorderStyle" << QVariant(7) << asNew << 380;
    QTest::newRow("BorderStyle 65537") << "BorderStyle" << QVariant(65537) << asNew << 6;
    QTest::newRow("BorderStyle in words") << "BorderStyle" << QVariant("none") << asNew << 13;
    QTest::newRow("Picture1") << "Picture1" << QVariant(filled(4, 3, Qt::red))
                              << QVariant(filled(4, 3, Qt::red)) << 0;
    QTest::newRow("Picture1 as a file name") << "Picture1" << QVariant("logo.bmp") << asNew << 13;
    QTest::newRow("Picture2 as a number") << "Picture2" << QVariant(42) << asNew << 13;
    QTest::newRow("Font") << "Font" << QVariant(arial(12, true)) << QVariant(arial(12, true)) << 0;
    QTest::newRow("Font as its description")
        << "Font" << QVariant(arial(12, true).toString()) << QVariant(arial(12, true)) << 0;
    QTest::newRow("Font as a number") << "Font" << QVariant(12) << asNew << 13;
    QTest::newRow("FontColor1") << "FontColor1" << QVariant(0x0000FF) << QVariant(0x0000FFu) << 0;
    QTest::newRow("FontColor1 in words") << "FontColor1" << QVariant("red") << asNew << 13;
    QTest::newRow("FontColor2 system colour")
        << "FontColor2" << QVariant(0x80000012u) << QVariant(0x80000012u) << 0;
    // A fraction of 2.5 for a colour is held as 2. Text holding digits, such as "3" for LineThick,
    // is read as the number 3.
    QTest::newRow("FontColor3 from a fraction") << "FontColor3" << QVariant(2.5) << QVariant(2u) << 0;
    QTest::newRow("LineColor past 32 bits") << "LineColor" << QVariant(4294967296.0) << asNew << 6;
    QTest::newRow("Text1") << "Text1" << QVariant("Customer") << QVariant("Customer") << 0;
    QTest::newRow("Text2 keeps a number") << "Text2" << QVariant(42) << QVariant(42) << 0;
    QTest::newRow("Text3 keeps a date")
        << "Text3" << QVariant(QDate(2006, 10, 10)) << QVariant(QDate(2006, 10, 10)) << 0;
    QTest::newRow("LineStart") << "LineStart" << QVariant(-3) << QVariant::fromValue<short>(-3) << 0;
    QTest::newRow("LineStart 40000") << "LineStart" << QVariant(40000) << asNew << 6;
    QTest::newRow("LineStart in words") << "LineStart" << QVariant("up") << asNew << 13;
    QTest::newRow("LineThick") << "LineThick" << QVariant(1) << QVariant::fromValue<short>(1) << 0;
    QTest::newRow("LineThick as text") << "LineThick" << QVariant("3") << QVariant::fromValue<short>(3) << 0;
    QTest::newRow("LineThick 70000") << "LineThick" << QVariant(70000) << asNew << 6;
    QTest::newRow("LineThick -32769") << "LineThick" << QVariant(-32769) << asNew << 6;
    QTest::newRow("LineThick in words") << "LineThick" << QVariant("thick") << asNew << 13;
}

// A stored value is read as a write through the banner's interface takes it: one the write
// would refuse leaves the property at its default, nothing wraps around, and the container
// hears of it.
void TestTitleBox::storedValueRefusedAsAWriteIs()
{
    QFETCH(QString, name);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, held);
    QFETCH(int, error);

    TitleBox banner;
    // An invalid held value stands for whatever a fresh banner reports, taken from a second
    // TitleBox so the table needs no copy of the defaults.
    if (!held.isValid())
        held = TitleBox().property(name.toLatin1());
    int raised = 0;
    // A refused value surfaces as a ControlError thrown out of ReadProperties; its number is what
    // reaches the container.
    try {
        banner.ReadProperties(bagWith(name, stored));
    } catch (const ControlError &e) {
        raised = e.number();
    }
    QCOMPARE(raised, error);
    // Whether or not an error was raised, the property must end up holding the expected value.
    QVERIFY2(sameValue(banner.property(name.toLatin1()), held),
             qPrintable(banner.property(name.toLatin1()).toString()));
}

// The values after a refused one are read all the same; the first refusal is the one raised.
void TestTitleBox::refusalComesAfterTheRest()
{
    PropertyBag bag;
    // BorderStyle 7 and LineThick 70000 are both refused, with Text1 and a font description
    // between them.
    bag.write(QStringLiteral("BorderStyle"), 7, QVariant());
    bag.write(QStringLiteral("Text1"), QStringLiteral("Rewards"), QVariant());
    bag.write(QStringLiteral("Font"), arial(12, true).toString(), QVariant());
    bag.write(QStringLiteral("LineThick"), 70000, QVariant());
    TitleBox banner;
    QSignalSpy marked(&banner, &TitleBox::propertyChanged);
    int raised = 0;
    try {
        banner.ReadProperties(bag);
    } catch (const ControlError &e) {
        raised = e.number();
    }
    // Only the first refusal's number comes out, which is 380 from BorderStyle. Text1 and Font are
    // still read, and LineThick keeps its default of 2.
    QCOMPARE(raised, 380);
    QCOMPARE(banner.BorderStyle(), short(0));
    QCOMPARE(banner.Text1(), QVariant(QStringLiteral("Rewards")));
    QCOMPARE(banner.Font(), arial(12, true));
    QCOMPARE(banner.BaseFontSize(), 12.0);
    QCOMPARE(banner.LineThick(), short(2));
    // None of the values read, accepted or refused, marks the banner as changed.
    QCOMPARE(marked.count(), 0);
}

// A window whose layout gives its banner a value the banner refuses still opens, with the rest of
// the layout, and says which control refused what.
void TestTitleBox::windowOpensPastARefusedValue()
{
    QWidget window;
    window.setObjectName(QStringLiteral("frmTest"));
    // The site is given the class id string and the window's stored values as properties, the way
    // a loaded layout would set them.
    auto *site = new ControlSite(&window);
    site->setObjectName(QStringLiteral("TitleBox1"));
    site->setControl(QStringLiteral("{B75D7D5D-3FC6-46D4-8304-90FC2B8BBDC7}"));
    site->setProperty("Text1", QStringLiteral("Customer Profile"));
    site->setProperty("LineThick", 70000);
    site->setProperty("LineColor", 9783040);

    // The expected warning names the window, the site and the word Overflow. ignoreMessage must
    // come before widget(), because that call is where the refused LineThick gets reported.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("frmTest.*TitleBox1.*Overflow")));
    auto *banner = qobject_cast<TitleBox *>(site->widget());
    QVERIFY(banner);
    // LineThick keeps its default of 2, while the values around it still take effect; 9783040 is
    // 0x954700.
    QCOMPARE(banner->LineThick(), short(2));
    QCOMPARE(banner->LineColor(), 9783040u);
    QCOMPARE(banner->Text1(), QVariant(QStringLiteral("Customer Profile")));
}

void TestTitleBox::newBannerKeepsSurface()
{
    TitleBox banner;
    // Every property gets a non-default value before InitProperties runs.
    banner.setBackColor(0xC0C0C0);
    banner.setBorderStyle(1);
    banner.setFont(arial(9.75, true));
    banner.setPicture1(filled(2, 2, Qt::red));
    banner.setPicture2(filled(2, 2, Qt::red));
    banner.setFontColor1(1);
    banner.setFontColor2(2);
    banner.setFontColor3(3);
    banner.setLineColor(4);
    banner.setText1(QStringLiteral("a"));
    banner.setText2(QStringLiteral("b"));
    banner.setText3(QStringLiteral("c"));
    banner.setLineStart(5);
    banner.setLineThick(6);

    banner.InitProperties();
    PropertyBag bag;
    banner.WriteProperties(bag);
    // Only BackColor, BorderStyle and Font survive InitProperties and still differ from their
    // defaults, so only they are written. BaseFontSize follows the kept 9.75 font.
    QCOMPARE(bag.values().keys(), (QStringList{"BackColor", "BorderStyle", "Font"}));
    QCOMPARE(banner.BaseFontSize(), 9.75);
}

void TestTitleBox::createdByClassId()
{
    // The registry builds the widget from a class id string, and unique_ptr deletes it when the
    // check ends.
    std::unique_ptr<QWidget> created(ControlRegistry::create(QStringLiteral("OrvenControls.TitleBox")));
    QVERIFY(qobject_cast<TitleBox *>(created.get()));
}

template <typename Form> StoredLayout layoutOf()
{
    // Each instance applies one window's generated form to the bare widget. The Form object lives
    // only during setup, while the widgets it creates belong to the window.
    return [](QWidget *window) {
        Form form;
        form.setupUi(window);
        // Asking each site for its widget builds that site's control before the banners are
        // searched for.
        for (ControlSite *site : window->findChildren<ControlSite *>())
            site->widget();
    };
}

void TestTitleBox::windowsBannerFonts_data()
{
    QTest::addColumn<StoredLayout>("layout");
    QTest::addColumn<QStringList>("small");
    // The windows' banners are Arial bold at 9.75 points; the step headings under a window's
    // title at 8.25.
    QTest::newRow("frmAdmin") << layoutOf<Ui::frmAdmin>() << QStringList();
    QTest::newRow("frmAlert") << layoutOf<Ui::frmAlert>() << QStringList();
    QTest::newRow("frmBrowse") << layoutOf<Ui::frmBrowse>() << QStringList();
    QTest::newRow("frmHistory") << layoutOf<Ui::frmHistory>() << QStringList();
    QTest::newRow("frmImport") << layoutOf<Ui::frmImport>() << QStringList{"TitleBox3", "TitleBox4"};
    QTest::newRow("frmLogin") << layoutOf<Ui::frmLogin>() << QStringList();
    QTest::newRow("frmProfile") << layoutOf<Ui::frmProfile>() << QStringList();
    QTest::newRow("frmReports") << layoutOf<Ui::frmReports>()
                                << QStringList{"TitleBox2", "TitleBox3", "TitleBox4", "TitleBox5",
                                               "TitleBox6"};
    QTest::newRow("frmRewards") << layoutOf<Ui::frmRewards>()
                                << QStringList{"TitleBox2", "TitleBox3", "TitleBox4"};
    QTest::newRow("frmScan") << layoutOf<Ui::frmScan>() << QStringList();
}

void TestTitleBox::windowsBannerFonts()
{
    QFETCH(StoredLayout, layout);
    QFETCH(QStringList, small);
    QWidget window;
    layout(&window);
    const QList<TitleBox *> banners = window.findChildren<TitleBox *>();
    // A window with no banner fails, so an empty layout cannot pass.
    QVERIFY(!banners.isEmpty());
    for (TitleBox *banner : banners) {
        // The banner's Font and its BaseFontSize must both carry the size chosen here.
        const double points = small.contains(banner->objectName()) ? 8.25 : 9.75;
        QVERIFY2(banner->Font() == arial(points, true), qPrintable(banner->objectName()));
        QCOMPARE(banner->BaseFontSize(), points);
    }
}

// QTEST_MAIN supplies main() and runs every slot. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestTitleBox)
#include "testtitlebox.moc"
