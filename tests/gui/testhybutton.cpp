// Mouse events go through the window system, so Enter/Leave and the implicit grab of a held
// button happen as they do for a user.
#define QTEST_QPA_MOUSE_HANDLING

#include "cursors/monochromecursor.h"
#include "desk/controlsite.h"
#include "desk/skins.h"
#include "hybutton/hybutton.h"
#include "registry/controlregistry.h"

#include <QBitmap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// Exercises HyButton, a button drawn from left, middle and right pictures, or from a plain field
// of its back colour when any picture is missing. Tests set properties on a button placed at (40,
// 40) in a 400 by 200 host, call showHost, then read pixels from grab() or drive the real pointer,
// whose Enter, Leave and held-button grab go through the window system. Hover colours and fonts,
// the Click, MouseMove and MouseOut signals, auto-sizing, caption alignment, the skin and hand
// cursor loaded from resources, and saving and loading through a PropertyBag are checked. The five
// colours differ, so a pixel shows which part painted it.
const QColor Red(255, 0, 0);
const QColor Green(0, 255, 0);
const QColor Blue(0, 0, 255);
const QColor Plain(10, 20, 30);
const QColor PlainHover(250, 240, 100);

QPixmap solid(int width, int height, const QColor &color)
{
    // A one-colour pixmap of the given size, used as a skin picture whose pixels are easy to tell
    // apart.
    QPixmap pixmap(width, height);
    pixmap.fill(color);
    return pixmap;
}

// A property's value as the button keeps it; pictures and pointer images by their pixels.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // Two pixmaps are equal when their images match, and two cursors when shape and pixmap image
    // match; anything else falls back to QVariant equality.
    if (a.typeId() == QMetaType::QPixmap && b.typeId() == QMetaType::QPixmap)
        return a.value<QPixmap>().toImage() == b.value<QPixmap>().toImage();
    if (a.typeId() == QMetaType::QCursor && b.typeId() == QMetaType::QCursor) {
        const QCursor x = a.value<QCursor>();
        const QCursor y = b.value<QCursor>();
        return x.shape() == y.shape() && x.pixmap().toImage() == y.pixmap().toImage();
    }
    return a == b;
}

QColor pixelAt(QWidget *widget, int x, int y)
{
    // Renders the widget into a pixmap and reads one pixel in the widget's own coordinates.
    return widget->grab().toImage().pixelColor(x, y);
}

// Leftmost column holding a pixel darker than mid grey, or -1.
int leftmostInk(const QImage &image)
{
    // Scans column by column from the left, so the first dark pixel found gives the caption's left
    // edge.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 128)
                return x;
    return -1;
}

// The colour a monochrome cursor shows at a pixel: black where bitmap and mask are both set,
// white where only the mask is, transparent where the mask is clear.
QColor cursorPixel(const QCursor &cursor, const QPoint &at)
{
    // A plane pixel counts as set when its grey level is below 128, that is, when it is drawn
    // dark.
    const auto set = [&](const QBitmap &plane) { return qGray(plane.toImage().pixel(at)) < 128; };
    if (!set(cursor.mask()))
        return Qt::transparent;
    return set(cursor.bitmap()) ? Qt::black : Qt::white;
}

} // namespace

// QtTest runs the slots in declaration order, with init before and cleanup after each; a _data
// slot gives the rows for the slot of the same name.
class TestHyButton : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void registeredByClassId();
    void incompleteSkinShowsPlainField_data();
    void incompleteSkinShowsPlainField();
    void completeSkinStretchesMiddle();
    void autoSize_data();
    void autoSize();
    void hoverWidthAfterLeaving_data();
    void hoverWidthAfterLeaving();
    void hoverMoveLeaveClick();
    void disabledIgnoresMouse();
    void edgesCountAsInside_data();
    void edgesCountAsInside();
    void captionAlignment_data();
    void captionAlignment();
    void skinButtonLoadsStyle_data();
    void skinButtonLoadsStyle();
    void handCursorOnPlainWidget();
    void handCursorDrawsPicture_data();
    void handCursorDrawsPicture();
    void logo();
    void persistence();
    void storedValueRefusedAsAWriteIs_data();
    void storedValueRefusedAsAWriteIs();
    void unreadableValueKeepsProperty();
    void mousePointerOverflowRefused();

private:
    // Owns the button as a child; made in init and deleted in cleanup.
    QWidget *m_host = nullptr;
    // Deleted along with m_host, whose child it is, so cleanup only clears the pointer.
    HyButton *m_button = nullptr;
    void showHost();
    void setSkin(HyButton *button);
    // Mouse events are sent to the host, so button-local points are mapped into host coordinates:
    // with the button at (40, 40), (10, 12) becomes (50, 52).
    QPoint hostPoint(int x, int y) const { return m_button->mapTo(m_host, QPoint(x, y)); }
};

void TestHyButton::init()
{
    // Nothing is shown yet, so a test can set pictures, captions and sizes before showHost lays
    // out and paints the button.
    m_host = new QWidget;
    m_host->resize(400, 200);
    m_button = new HyButton(m_host);
    m_button->move(40, 40);
}

void TestHyButton::cleanup()
{
    // Deleting the host also deletes the button and any site made on it.
    delete m_host;
    m_host = nullptr;
    m_button = nullptr;
}

void TestHyButton::showHost()
{
    m_host->show();
    // Grabs and pointer events need the window on screen, so the test stops here if it never
    // shows.
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    // Start every sequence with the pointer away from the button.
    QTest::mouseMove(m_host, QPoint(5, 5));
}

void TestHyButton::setSkin(HyButton *button)
{
    // 5 + 1 + 5 pixels wide and 23 high, the same sizes skinButtonLoadsStyle expects from the
    // resources.
    button->setPictureLeft(solid(5, 23, Red));
    button->setPictureMain(solid(1, 23, Green));
    button->setPictureRight(solid(5, 23, Blue));
}

void TestHyButton::registeredByClassId()
{
    // The class id string given to the registry yields a HyButton.
    QWidget *created = ControlRegistry::create(QStringLiteral("OrvenControls.HyButton"), m_host);
    QVERIFY(qobject_cast<HyButton *>(created));
}

void TestHyButton::incompleteSkinShowsPlainField_data()
{
    QTest::addColumn<bool>("left");
    QTest::addColumn<bool>("main");
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("height");
    // One picture is missing at a time. The height is the middle picture's 23 when it is set, and
    // stays 31 without it.
    QTest::newRow("no left") << false << true << true << 23;
    QTest::newRow("no middle") << true << false << true << 31;
    QTest::newRow("no right") << true << true << false << 23;
}

void TestHyButton::incompleteSkinShowsPlainField()
{
    QFETCH(bool, left);
    QFETCH(bool, main);
    QFETCH(bool, right);
    QFETCH(int, height);
    m_button->setCaption(QString());
    m_button->setBackColor(Plain);
    if (left)
        m_button->setPictureLeft(solid(5, 23, Red));
    if (main)
        m_button->setPictureMain(solid(1, 23, Green));
    if (right)
        m_button->setPictureRight(solid(5, 23, Blue));
    showHost();

    QCOMPARE(m_button->height(), height);
    // Height() gives the same height in twips: pixels times twipsPerPixelY, rounded.
    QCOMPARE(m_button->Height(), qRound(height * m_button->twipsPerPixelY()));
    const QImage image = m_button->grab().toImage();
    // The corner, the left cap area, the body and the right edge all show Plain, so no picture is
    // drawn, even partly.
    for (const QPoint &p : {QPoint(0, 0), QPoint(2, 10), QPoint(40, 10), QPoint(image.width() - 1, 10)})
        QCOMPARE(image.pixelColor(p), Plain);
}

void TestHyButton::completeSkinStretchesMiddle()
{
    m_button->setCaption(QString());
    // Asked for 50 pixels of height, the button keeps its width of 120 but takes the pictures'
    // height of 23.
    m_button->resize(120, 50);
    setSkin(m_button);
    showHost();

    QCOMPARE(m_button->size(), QSize(120, 23));
    const QImage image = m_button->grab().toImage();
    // The left picture fills columns 0 to 4, the 1-pixel middle is stretched over 5 to 114 (120 -
    // 5 - 5 = 110 columns), and the right picture fills 115 to 119, on the top, middle and bottom
    // rows.
    for (int y : {0, 11, 22}) {
        QCOMPARE(image.pixelColor(0, y), Red);
        QCOMPARE(image.pixelColor(4, y), Red);
        QCOMPARE(image.pixelColor(5, y), Green);
        QCOMPARE(image.pixelColor(60, y), Green);
        QCOMPARE(image.pixelColor(114, y), Green);
        QCOMPARE(image.pixelColor(115, y), Blue);
        QCOMPARE(image.pixelColor(119, y), Blue);
    }
}

void TestHyButton::autoSize_data()
{
    QTest::addColumn<bool>("caps");
    QTest::addColumn<bool>("main");
    QTest::addColumn<QString>("caption");
    // Caps of different widths (5 and 6) and a 25-pixel-high middle keep each term of the expected
    // size distinct.
    QTest::newRow("no pictures") << false << false << QStringLiteral("Search");
    QTest::newRow("no pictures, empty caption") << false << false << QString();
    QTest::newRow("caps and middle") << true << true << QStringLiteral("Search");
    QTest::newRow("caps and middle, empty caption") << true << true << QString();
    QTest::newRow("middle only") << false << true << QStringLiteral("Search");
    QTest::newRow("caps only") << true << false << QStringLiteral("Search");
}

void TestHyButton::autoSize()
{
    QFETCH(bool, caps);
    QFETCH(bool, main);
    QFETCH(QString, caption);
    if (caps) {
        m_button->setPictureLeft(solid(5, 23, Red));
        m_button->setPictureRight(solid(6, 23, Blue));
    }
    if (main)
        m_button->setPictureMain(solid(1, 25, Green));
    m_button->setCaption(caption);
    m_button->setAutoSize(true);
    showHost();

    const QFontMetrics metrics(m_button->Font(), m_button);
    const int textWidth = metrics.horizontalAdvance(caption);
    // Auto size gives the caps' widths plus the caption width, as in 5 + 6 + 40 = 51 for a
    // 40-pixel caption, or the caption width alone without caps. The height is the middle
    // picture's 25 when it is set, else the font's line height.
    const int width = caps ? 5 + 6 + textWidth : textWidth;
    const int height = main ? 25 : metrics.height();
    QCOMPARE(m_button->width(), width);
    QCOMPARE(m_button->height(), height);
    QCOMPARE(m_button->Width(), qRound(width * m_button->twipsPerPixelX()));
    // An empty caption with no caps shrinks the button to zero width.
    if (caption.isEmpty() && !caps)
        QCOMPARE(m_button->width(), 0);
}

void TestHyButton::hoverWidthAfterLeaving_data()
{
    QTest::addColumn<bool>("caps");
    QTest::newRow("no caps: keeps the hover width") << false;
    QTest::newRow("caps: back to the normal width") << true;
}

void TestHyButton::hoverWidthAfterLeaving()
{
    QFETCH(bool, caps);
    if (caps)
        setSkin(m_button);
    QFont hover = m_button->Font();
    // Twice the size and bold, so the caption is wider under the hover font, as the QVERIFY below
    // requires.
    hover.setPointSize(hover.pointSize() * 2);
    hover.setBold(true);
    m_button->setFontHover(hover);
    m_button->setCaption(QStringLiteral("Reports"));
    m_button->setAutoSize(true);
    showHost();

    // Both caps are 5 pixels wide in setSkin.
    const int capsWidth = caps ? 10 : 0;
    const int normal = capsWidth + QFontMetrics(m_button->Font(), m_button).horizontalAdvance("Reports");
    const int wide = capsWidth + QFontMetrics(hover, m_button).horizontalAdvance("Reports");
    QVERIFY(wide > normal);
    QCOMPARE(m_button->width(), normal);

    // Hovering resizes the button to the caption's width in the hover font.
    QTest::mouseMove(m_host, hostPoint(2, 2));
    QVERIFY(m_button->Hover());
    QCOMPARE(m_button->width(), wide);

    QTest::mouseMove(m_host, QPoint(5, 5));
    QVERIFY(!m_button->Hover());
    // On leaving, a button with caps goes back to the normal width, while one without caps keeps
    // the hover width.
    QCOMPARE(m_button->width(), caps ? normal : wide);
}

void TestHyButton::hoverMoveLeaveClick()
{
    m_button->setCaption(QString());
    m_button->setBackColor(Plain);
    m_button->setBackColorHover(PlainHover);
    QSignalSpy clicks(m_button, &HyButton::Click);
    QSignalSpy moves(m_button, &HyButton::MouseMove);
    QSignalSpy outs(m_button, &HyButton::MouseOut);
    showHost();
    // Pixel (10, 10) is inside the button and clear of the empty caption.
    QCOMPARE(pixelAt(m_button, 10, 10), Plain);

    QTest::mouseMove(m_host, hostPoint(10, 12));
    QCOMPARE(pixelAt(m_button, 10, 10), PlainHover);
    QCOMPARE(moves.count(), 1);
    // Argument 0 is the held mouse buttons, 0 here; arguments 2 and 3 are x and y in button
    // pixels.
    QCOMPARE(moves.at(0).at(0).toInt(), 0);
    QCOMPARE(moves.at(0).at(2).toFloat(), 10.0f);
    QCOMPARE(moves.at(0).at(3).toFloat(), 12.0f);

    QTest::mouseMove(m_host, hostPoint(11, 12));
    QTest::mouseMove(m_host, hostPoint(30, 20));
    // Each move inside emits one MouseMove.
    QCOMPARE(moves.count(), 3);
    QCOMPARE(outs.count(), 0);

    QTest::mouseMove(m_host, QPoint(5, 5));
    QTest::mouseMove(m_host, QPoint(6, 5));
    // Leaving emits MouseOut once, a second move outside emits nothing more, and the plain colour
    // returns.
    QCOMPARE(outs.count(), 1);
    QCOMPARE(moves.count(), 3);
    QCOMPARE(pixelAt(m_button, 10, 10), Plain);

    // A click ends the hover look; the next move inside brings it back.
    QTest::mouseMove(m_host, hostPoint(10, 10));
    QTest::mouseClick(m_host, Qt::LeftButton, {}, hostPoint(10, 10));
    // One click, and afterwards Hover is false even though the pointer has not left.
    QCOMPARE(clicks.count(), 1);
    QVERIFY(!m_button->Hover());
    QCOMPARE(pixelAt(m_button, 10, 10), Plain);
    QTest::mouseMove(m_host, hostPoint(11, 10));
    QVERIFY(m_button->Hover());

    QTest::mouseMove(m_host, QPoint(5, 5));
    // Leaving after the click still emits MouseOut.
    QCOMPARE(outs.count(), 2);
    QCOMPARE(clicks.count(), 1);

    // A press released outside is no click.
    QTest::mousePress(m_host, Qt::LeftButton, {}, hostPoint(10, 10));
    QTest::mouseMove(m_host, QPoint(5, 5));
    QTest::mouseRelease(m_host, Qt::LeftButton, {}, QPoint(5, 5));
    // Dragging out while the button is held emits MouseOut, but releasing outside emits no Click.
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(outs.count(), 3);
}

void TestHyButton::disabledIgnoresMouse()
{
    m_button->setCaption(QString());
    m_button->setBackColor(Plain);
    m_button->setBackColorHover(PlainHover);
    // Set through the Enabled property by name rather than a setter.
    m_button->setProperty("Enabled", false);
    QSignalSpy clicks(m_button, &HyButton::Click);
    QSignalSpy moves(m_button, &HyButton::MouseMove);
    QSignalSpy outs(m_button, &HyButton::MouseOut);
    showHost();

    QTest::mouseMove(m_host, hostPoint(10, 10));
    // While disabled there is no hover colour, no signal and no Hover state.
    QCOMPARE(pixelAt(m_button, 10, 10), Plain);
    QTest::mouseClick(m_host, Qt::LeftButton, {}, hostPoint(10, 10));
    QTest::mouseMove(m_host, QPoint(5, 5));
    QCOMPARE(clicks.count(), 0);
    QCOMPARE(moves.count(), 0);
    QCOMPARE(outs.count(), 0);
    QVERIFY(!m_button->Hover());
}

void TestHyButton::edgesCountAsInside_data()
{
    // Offsets from the bottom-right corner (ScaleWidth, ScaleHeight), reached by dragging.
    QTest::addColumn<QPoint>("offset");
    QTest::addColumn<bool>("inside");
    // Offset (0, 0) lands on (width, height), one pixel past the last drawn pixel, and still
    // counts as inside; one pixel further right or down is outside.
    QTest::newRow("right and bottom edge") << QPoint(0, 0) << true;
    QTest::newRow("right edge") << QPoint(0, -10) << true;
    QTest::newRow("bottom edge") << QPoint(-10, 0) << true;
    QTest::newRow("right of it") << QPoint(1, -10) << false;
    QTest::newRow("below it") << QPoint(-10, 1) << false;
}

void TestHyButton::edgesCountAsInside()
{
    QFETCH(QPoint, offset);
    QFETCH(bool, inside);
    QSignalSpy moves(m_button, &HyButton::MouseMove);
    QSignalSpy outs(m_button, &HyButton::MouseOut);
    showHost();

    QTest::mouseMove(m_host, hostPoint(10, 10));
    // Holding the mouse button keeps the pointer grabbed, so moves past the edge still reach the
    // button and can be judged inside or outside.
    QTest::mousePress(m_host, Qt::LeftButton, {}, hostPoint(10, 10));
    const QPoint target(m_button->width() + offset.x(), m_button->height() + offset.y());
    QTest::mouseMove(m_host, hostPoint(target.x(), target.y()));
    QCOMPARE(outs.count(), inside ? 0 : 1);
    QCOMPARE(m_button->Hover(), inside);
    if (inside) {
        QCOMPARE(moves.last().at(0).toInt(), 1); // left button held
        QCOMPARE(moves.last().at(2).toFloat(), float(target.x()));
        QCOMPARE(moves.last().at(3).toFloat(), float(target.y()));
    }
    // Releases the held mouse button so the grab ends before cleanup.
    QTest::mouseRelease(m_host, Qt::LeftButton, {}, hostPoint(target.x(), target.y()));
}

void TestHyButton::captionAlignment_data()
{
    QTest::addColumn<int>("alignment");
    // 0 is left, 1 right and 2 centre; 3 and -1 fall back to left.
    QTest::newRow("0 left") << 0;
    QTest::newRow("1 right") << 1;
    QTest::newRow("2 centre") << 2;
    QTest::newRow("3 from the pen: left") << 3;
    QTest::newRow("-1 from the pen: left") << -1;
}

void TestHyButton::captionAlignment()
{
    QFETCH(int, alignment);
    m_button->resize(200, 31);
    m_button->setCaption(QStringLiteral("HHH"));
    showHost();
    // Left alignment is measured first, so any margin before the text is already part of leftInk.
    m_button->setAlignment(0);
    const int leftInk = leftmostInk(m_button->grab().toImage());
    QVERIFY(leftInk >= 0);

    m_button->setAlignment(alignment);
    const int textWidth = QFontMetrics(m_button->Font(), m_button).horizontalAdvance("HHH");
    // Right shifts the caption by the spare width and centre by half of it: a 30-pixel caption on
    // the 200-pixel button moves 170 or 85 pixels.
    const double shift = alignment == 1 ? 200 - textWidth : alignment == 2 ? (200 - textWidth) / 2.0 : 0;
    // One pixel of slack covers the half pixel when the spare width is odd.
    QVERIFY(qAbs(leftmostInk(m_button->grab().toImage()) - (leftInk + shift)) <= 1.0);
}

void TestHyButton::skinButtonLoadsStyle_data()
{
    QTest::addColumn<int>("style");
    QTest::newRow("white") << 1;
    QTest::newRow("orange") << 2;
}

void TestHyButton::skinButtonLoadsStyle()
{
    QFETCH(int, style);
    // As a window holds it: in a site, its pictures set through the site.
    auto *site = new ControlSite(OrvenControls::CLSID_HyButton, m_host);
    site->resize(100, 40);
    auto *button = qobject_cast<HyButton *>(site->widget());
    QVERIFY(button);
    // Fills the three pictures from the resources :/B<style>L, M and R, and gives the button the
    // hand pointer.
    SkinButton(site, style);
    showHost();

    const QString stem = QStringLiteral(":/B%1").arg(style);
    // Compared after converting the resource to the button's image format, so only the pixels
    // count.
    QCOMPARE(button->PictureLeft().toImage(),
             QImage(stem + "L").convertToFormat(button->PictureLeft().toImage().format()));
    QCOMPARE(button->PictureMain().toImage(),
             QImage(stem + "M").convertToFormat(button->PictureMain().toImage().format()));
    QCOMPARE(button->PictureRight().toImage(),
             QImage(stem + "R").convertToFormat(button->PictureRight().toImage().format()));
    QCOMPARE(button->PictureLeft().size(), QSize(5, 23));
    QCOMPARE(button->PictureMain().size(), QSize(1, 23));
    QCOMPARE(button->PictureRight().size(), QSize(5, 23));
    // The width comes from the site's 100, and the height snaps to the 23-pixel pictures.
    QCOMPARE(button->size(), QSize(100, 23));

    // The middle column repeats across the body, clear of the caption.
    const QImage image = button->grab().toImage();
    const QImage middle = button->PictureMain().toImage();
    for (int y = 0; y < 23; ++y) {
        // Columns 6 and 93 lie inside the stretched body, which runs from 5 to 94 on a
        // 100-pixel-wide button.
        QCOMPARE(image.pixelColor(6, y), middle.pixelColor(0, y));
        QCOMPARE(image.pixelColor(93, y), middle.pixelColor(0, y));
    }

    // The hand is a 32 by 32 bitmap cursor with its hot spot at (15, 11), set both as MouseIcon
    // and as the widget's cursor.
    QCOMPARE(button->MousePointer(), HyButton::CustomPointer);
    const QCursor hand = button->MouseIcon();
    QCOMPARE(hand.shape(), Qt::BitmapCursor);
    QCOMPARE(hand.hotSpot(), QPoint(15, 11));
    QCOMPARE(hand.bitmap().size(), QSize(32, 32));
    QCOMPARE(button->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(button->cursor().hotSpot(), QPoint(15, 11));
}

void TestHyButton::handCursorOnPlainWidget()
{
    QWidget plain;
    // SetHandCursor works on any widget, not only on a HyButton.
    SetHandCursor(&plain);
    QCOMPARE(plain.cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(plain.cursor().hotSpot(), QPoint(15, 11));
}

void TestHyButton::handCursorDrawsPicture_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QColor>("shown");
    // The program's hand and the sentence editor's own copy: a black outline round a white hand.
    for (const QString &resource : {QStringLiteral(":/HAND"), QStringLiteral(":/orvctl/HAND")}) {
        const QByteArray name = resource.toLatin1();
        QTest::newRow(name + " fingertip outline") << resource << QPoint(14, 10) << QColor(Qt::black);
        QTest::newRow(name + " hot spot") << resource << QPoint(15, 11) << QColor(Qt::white);
        QTest::newRow(name + " palm") << resource << QPoint(18, 22) << QColor(Qt::white);
        QTest::newRow(name + " thumb outline") << resource << QPoint(9, 19) << QColor(Qt::black);
        QTest::newRow(name + " wrist outline") << resource << QPoint(20, 28) << QColor(Qt::black);
        QTest::newRow(name + " beside the hand") << resource << QPoint(3, 20) << QColor(Qt::transparent);
    }
}

void TestHyButton::handCursorDrawsPicture()
{
    QFETCH(QString, resource);
    QFETCH(QPoint, at);
    QFETCH(QColor, shown);
    // The picture itself agrees with the row, so the cursor is checked against the hand as drawn.
    QCOMPARE(QImage(resource).convertToFormat(QImage::Format_ARGB32).pixelColor(at), shown);
    QWidget plain;
    SetHandCursor(&plain);
    // :/HAND is checked through SetHandCursor; the other copy is made into a cursor directly with
    // MonochromeCursor.
    const QCursor cursor = resource == QLatin1String(":/HAND") ? plain.cursor() : MonochromeCursor(resource);
    QCOMPARE(cursorPixel(cursor, at), shown);
}

void TestHyButton::logo()
{
    // Style 1 has a 147 by 45 logo; style 2 has none and gives a null pixmap.
    const QPixmap logo = LoadLogo(1);
    QCOMPARE(logo.size(), QSize(147, 45));
    QVERIFY(LoadLogo(2).isNull());
}

void TestHyButton::persistence()
{
    PropertyBag untouched;
    // A new button writes nothing: only values changed from the defaults are saved.
    m_button->WriteProperties(untouched);
    QVERIFY2(untouched.values().isEmpty(), qPrintable(untouched.values().keys().join(',')));

    QSignalSpy changed(m_button, &HyButton::propertyChanged);
    QFont underlined = m_button->Font();
    underlined.setUnderline(true);
    const QPixmap left = solid(5, 23, Red);
    m_button->setPictureLeft(left);
    m_button->setCaption(QStringLiteral("Search"));
    m_button->setForeColorHover(QColor(0, 71, 149));
    m_button->setFontHover(underlined);
    m_button->setAlignment(0);
    m_button->setAutoSize(true);
    m_button->setMousePointer(HyButton::CustomPointer);
    m_button->setEnabledValue(false);
    m_button->setBackColorHover(PlainHover);
    // Each of the nine setters changes a value and emits propertyChanged once; the second emission
    // is Caption.
    QCOMPARE(changed.count(), 9);
    QCOMPARE(changed.at(1).at(0).toString(), QStringLiteral("Caption"));

    PropertyBag bag;
    m_button->WriteProperties(bag);
    QStringList keys = bag.values().keys();
    keys.sort();
    // The bag holds exactly the nine changed properties; setEnabledValue is saved as Enabled.
    QCOMPARE(keys, QStringList({"Alignment", "AutoSize", "BackColorHover", "Caption", "Enabled", "FontHover",
                                "ForeColorHover", "MousePointer", "PictureLeft"}));

    HyButton loaded(m_host);
    QSignalSpy loadedChanged(&loaded, &HyButton::propertyChanged);
    // Reading restores each stored value. ForeColor, Font, BackColor and PictureMain are not in
    // the bag, so they keep a new button's black, the same font, white and no picture.
    loaded.ReadProperties(bag);
    QCOMPARE(loaded.Caption(), QStringLiteral("Search"));
    QCOMPARE(loaded.ForeColorHover(), QColor(0, 71, 149));
    QCOMPARE(loaded.ForeColor(), QColor(0, 0, 0));
    QCOMPARE(loaded.FontHover(), underlined);
    QCOMPARE(loaded.Font(), m_button->Font());
    QCOMPARE(loaded.Alignment(), 0);
    QVERIFY(loaded.AutoSize());
    QCOMPARE(loaded.MousePointer(), HyButton::CustomPointer);
    QVERIFY(!loaded.isEnabled());
    QCOMPARE(loaded.BackColorHover(), PlainHover);
    QCOMPARE(loaded.BackColor(), QColor(255, 255, 255));
    QCOMPARE(loaded.PictureLeft().toImage(), left.toImage());
    QVERIFY(loaded.PictureMain().isNull());
    // Loading marks nothing changed but the pointer image, which goes through its property.
    QCOMPARE(loadedChanged.count(), 1);
    QCOMPARE(loadedChanged.at(0).at(0).toString(), QStringLiteral("MouseIcon"));

    PropertyBag again;
    loaded.WriteProperties(again);
    // Written again, the loaded button gives the same keys, so save and load round-trip.
    QCOMPARE(again.values().keys(), bag.values().keys());

    // Back to a new button's values.
    loaded.InitProperties();
    PropertyBag reset;
    loaded.WriteProperties(reset);
    QStringList leftOver = reset.values().keys();
    leftOver.sort();
    // Pointer and enabled state are the surface's; a new button's values do not touch them.
    QCOMPARE(leftOver, QStringList({"Enabled", "MousePointer"}));
}

void TestHyButton::storedValueRefusedAsAWriteIs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("held"); // invalid: what the button had

    QFont underlined(QStringLiteral("Arial"));
    underlined.setPointSizeF(9.75);
    underlined.setUnderline(true);
    const QPixmap hand = solid(16, 16, Qt::black);
    const QVariant kept;

    // Each row pairs a stored value with what the property should hold after loading; an invalid
    // held means the value is refused and the property keeps its current one. Numbers, strings and
    // images convert where a write accepts them: 12 becomes the caption "12", "True" and "-1" turn
    // AutoSize on, 0.5 gives alignment 0, and 255 gives red. Words, file names, points, negative
    // or past-32-bit numbers and MousePointer 70000 are refused.
    QTest::newRow("PictureLeft") << "PictureLeft" << QVariant(solid(5, 23, Red))
                                 << QVariant(solid(5, 23, Red));
    QTest::newRow("PictureLeft as a file name") << "PictureLeft" << QVariant("B1L.bmp") << kept;
    QTest::newRow("PictureMain from an image")
        << "PictureMain" << QVariant(solid(1, 23, Green).toImage()) << QVariant(solid(1, 23, Green));
    QTest::newRow("PictureRight as a number") << "PictureRight" << QVariant(5) << kept;
    QTest::newRow("ForeColorHover") << "ForeColorHover" << QVariant(QColor(0, 71, 149))
                                    << QVariant(QColor(0, 71, 149));
    QTest::newRow("ForeColorHover as a number")
        << "ForeColorHover" << QVariant(9783040) << QVariant(QColor(0, 71, 149));
    QTest::newRow("ForeColorHover in words") << "ForeColorHover" << QVariant("blue") << kept;
    QTest::newRow("ForeColorHover system colour") << "ForeColorHover" << QVariant(0x8000000Fu) << kept;
    QTest::newRow("ForeColor negative") << "ForeColor" << QVariant(-1) << kept;
    QTest::newRow("ForeColor") << "ForeColor" << QVariant(255) << QVariant(QColor(255, 0, 0));
    QTest::newRow("FontHover") << "FontHover" << QVariant(underlined) << QVariant(underlined);
    QTest::newRow("FontHover as its description")
        << "FontHover" << QVariant(underlined.toString()) << QVariant(underlined);
    QTest::newRow("Font as a number") << "Font" << QVariant(12) << kept;
    QTest::newRow("Caption") << "Caption" << QVariant("Save") << QVariant("Save");
    QTest::newRow("Caption from a number") << "Caption" << QVariant(12) << QVariant("12");
    QTest::newRow("Caption as a font") << "Caption" << QVariant(underlined) << kept;
    QTest::newRow("AutoSize") << "AutoSize" << QVariant(true) << QVariant(true);
    QTest::newRow("AutoSize in words") << "AutoSize" << QVariant("True") << QVariant(true);
    QTest::newRow("AutoSize as a number") << "AutoSize" << QVariant("-1") << QVariant(true);
    QTest::newRow("AutoSize maybe") << "AutoSize" << QVariant("maybe") << kept;
    QTest::newRow("AutoSize empty") << "AutoSize" << QVariant("") << kept;
    QTest::newRow("AutoSize as a colour") << "AutoSize" << QVariant(Red) << kept;
    QTest::newRow("MouseIcon") << "MouseIcon" << QVariant(hand) << QVariant(QCursor(hand));
    QTest::newRow("MouseIcon as a file name") << "MouseIcon" << QVariant("HAND.cur") << kept;
    QTest::newRow("MousePointer") << "MousePointer" << QVariant(99) << QVariant(99);
    QTest::newRow("MousePointer 70000") << "MousePointer" << QVariant(70000) << kept;
    QTest::newRow("MousePointer in words") << "MousePointer" << QVariant("hand") << kept;
    QTest::newRow("Enabled") << "Enabled" << QVariant("False") << QVariant(false);
    QTest::newRow("Enabled maybe") << "Enabled" << QVariant("maybe") << kept;
    QTest::newRow("Enabled as a point") << "Enabled" << QVariant(QPoint(0, 0)) << kept;
    QTest::newRow("BackColor") << "BackColor" << QVariant(Plain) << QVariant(Plain);
    QTest::newRow("BackColor past 32 bits") << "BackColor" << QVariant(Q_INT64_C(0x100000000)) << kept;
    QTest::newRow("BackColorHover black") << "BackColorHover" << QVariant(0) << QVariant(QColor(0, 0, 0));
    QTest::newRow("Alignment") << "Alignment" << QVariant(0) << QVariant(0);
    QTest::newRow("Alignment from a fraction") << "Alignment" << QVariant(0.5) << QVariant(0);
    QTest::newRow("Alignment in words") << "Alignment" << QVariant("left") << kept;
    QTest::newRow("Alignment past 32 bits") << "Alignment" << QVariant(Q_INT64_C(5000000000)) << kept;
}

// A stored value is read as a write through the button's interface takes it; one the write would
// refuse is skipped, and the property keeps what it had.
void TestHyButton::storedValueRefusedAsAWriteIs()
{
    QFETCH(QString, name);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, held);

    const QByteArray property = name.toLatin1();
    // An invalid held is replaced by the value read before loading, so a refused row expects no
    // change.
    if (!held.isValid())
        held = m_button->property(property);
    PropertyBag bag;
    // Only the one named value is stored, so nothing else in the bag can affect the result.
    bag.write(name, stored, QVariant());
    m_button->ReadProperties(bag);
    // On failure the message shows what the property holds.
    QVERIFY2(sameValue(m_button->property(property), held),
             qPrintable(m_button->property(property).toString()));
}

void TestHyButton::unreadableValueKeepsProperty()
{
    // A refused entry is skipped on its own: ForeColor keeps red while Caption, in the same bag,
    // still loads.
    m_button->setCaption(QStringLiteral("Kept"));
    m_button->setForeColor(Red);
    PropertyBag bag;
    bag.write(QStringLiteral("ForeColor"), QVariant::fromValue(QPoint(1, 2)), QVariant());
    bag.write(QStringLiteral("Caption"), QStringLiteral("Loaded"), QVariant());
    m_button->ReadProperties(bag);
    QCOMPARE(m_button->ForeColor(), Red);
    QCOMPARE(m_button->Caption(), QStringLiteral("Loaded"));
}

void TestHyButton::mousePointerOverflowRefused()
{
    m_button->setMousePointer(HyButton::CustomPointer);
    // ignoreMessage keeps the expected warning, which names MousePointer, out of the test log.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("MousePointer"));
    m_button->setMousePointer(40000);
    // 40000 is refused, and the pointer stays CustomPointer.
    QCOMPARE(m_button->MousePointer(), HyButton::CustomPointer);
}

QTEST_MAIN(TestHyButton)
#include "testhybutton.moc"
