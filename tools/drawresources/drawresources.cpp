// Draws the program's pictures into loyalty/resources/: the two button skins (B1L/B1M/B1R,
// B2L/B2M/B2R), the HAND pointer and LOGO1. Run it once after changing a drawing:
//
//     drawresources <folder>        (normally loyalty/resources)
//
// The output is checked in; the build does not run this tool.
//
// Each skin is drawn as one 11 x 23 button and cut into a 5-pixel left cap, a 1-pixel
// middle column and a 5-pixel right cap, so the pieces join without a seam when the
// middle is stretched. Pixels outside the curves are white, the windows' background.

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <cmath>

namespace {

const QColor Orange(241, 184, 58);
const QColor Dark(38, 38, 38);
const int CapWidth = 5;
const int SkinHeight = 23;

QImage newImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Skin 1: white body, the curved ends drawn as orange brackets; the middle stays plain white.
QImage drawSkin1()
{
    QImage image = newImage(2 * CapWidth + 1, SkinHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Orange, 1.4));
    p.setBrush(Qt::NoBrush);
    // Each end is half an ellipse meeting the middle column at the top and bottom rows.
    const QRectF left(0.7, 0.7, 2 * (CapWidth - 0.2), SkinHeight - 1.4);
    p.drawArc(left, 90 * 16, 180 * 16);
    const QRectF right(image.width() - 0.7 - left.width(), 0.7, left.width(), left.height());
    p.drawArc(right, -90 * 16, 180 * 16);
    p.end();
    for (int y = 0; y < SkinHeight; ++y)
        image.setPixel(CapWidth, y, qRgb(255, 255, 255));
    return image;
}

// Skin 2: orange body with a one-pixel black outline and round ends.
QImage drawSkin2()
{
    QImage image = newImage(2 * CapWidth + 1, SkinHeight);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.0));
    p.setBrush(Orange);
    p.drawRoundedRect(QRectF(0.5, 0.5, image.width() - 1.0, SkinHeight - 1.0), CapWidth - 0.5, 7.0);
    return image;
}

bool saveSkin(const QImage &skin, const QString &folder, int style)
{
    const QString stem = folder + QStringLiteral("/B%1").arg(style);
    // Format_RGB888 makes the writer store 24 bits per pixel.
    const QImage left = skin.copy(0, 0, CapWidth, SkinHeight).convertToFormat(QImage::Format_RGB888);
    const QImage middle = skin.copy(CapWidth, 0, 1, SkinHeight).convertToFormat(QImage::Format_RGB888);
    const QImage right =
        skin.copy(CapWidth + 1, 0, CapWidth, SkinHeight).convertToFormat(QImage::Format_RGB888);
    return left.save(stem + "L.bmp", "BMP") && middle.save(stem + "M.bmp", "BMP") &&
           right.save(stem + "R.bmp", "BMP");
}

// The hand pointer: 32 x 32, only black, white and transparent (a monochrome cursor), the
// tip of the index finger at the hot spot (15, 11), stored in the PNG's "HotSpot" text.
QImage drawHand()
{
    // Rows from y = 10; '#' outline, '.' fill. The fingertip's top edge is row 10, the
    // hot spot the first fill pixel below it.
    static const char *const Rows[] = {
        "              ##                ", // 10
        "             #..#               ", "             #..#               ",
        "             #..#               ", "             #..#               ",
        "             #..###             ", "             #..#..###          ",
        "             #..#..#..##        ", "          ## #..#..#..#.#       ",
        "         #..##........#..#      ",
        "         #...#...........#      ", // 20
        "          #..............#      ", "           #.............#      ",
        "           #.............#      ", "            #...........#       ",
        "            #...........#       ", "             #.........#        ",
        "             #.........#        ", "             ###########        ",
    };
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    int y = 10;
    for (const char *row : Rows) {
        for (int x = 0; x < 32 && row[x]; ++x) {
            if (row[x] == '#')
                image.setPixel(x, y, qRgba(0, 0, 0, 255));
            else if (row[x] == '.')
                image.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
        ++y;
    }
    image.setText(QStringLiteral("HotSpot"), QStringLiteral("15,11"));
    return image;
}

// LOGO1: an orange badge with a star, "Brightstub" in dark and "Loyalty" in orange.
QImage drawLogo()
{
    QImage image = newImage(147, 45);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    p.setPen(QPen(Dark, 1.0));
    p.setBrush(Orange);
    p.drawEllipse(QRectF(3.5, 4.5, 36, 36));
    QPainterPath star;
    const QPointF centre(21.5, 23.0);
    for (int i = 0; i < 10; ++i) {
        const double radius = (i % 2 == 0) ? 13.0 : 5.5;
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const QPointF point = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(star);

    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(16);
    name.setBold(true);
    p.setFont(name);
    p.setPen(Dark);
    p.drawText(QRectF(45, 3, 102, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Brightstub"));
    QFont product(QStringLiteral("DejaVu Sans"));
    product.setPixelSize(15);
    product.setItalic(true);
    product.setBold(true);
    p.setFont(product);
    p.setPen(Orange);
    p.drawText(QRectF(45, 22, 102, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Loyalty"));
    p.setPen(QPen(Orange, 2.0));
    p.drawLine(QPointF(45, 42), QPointF(144, 42));
    p.end();
    return image.convertToFormat(QImage::Format_RGB888);
}

} // namespace

int main(int argc, char **argv)
{
    // Text needs a GUI application; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: drawresources <resource folder>\n";
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const bool ok = saveSkin(drawSkin1(), folder, 1) && saveSkin(drawSkin2(), folder, 2) &&
                    drawHand().save(folder + "/hand.png", "PNG") &&
                    drawLogo().save(folder + "/LOGO1.bmp", "BMP");
    if (!ok) {
        err << "could not write the pictures into " << folder << "\n";
        return 1;
    }
    return 0;
}
