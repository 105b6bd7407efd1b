#include "monochromecursor.h"

#include <QBitmap>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QStringList>

QCursor MonochromeCursor(const QString &resource)
{
    // Kept for the life of the process: cursors hold pixmaps, which must not outlive the
    // application object as statics would.
    static auto *decoded = new QHash<QString, QCursor>;
    const auto found = decoded->constFind(resource);
    if (found != decoded->constEnd())
        return *found;

    const QImage image(resource);
    if (image.isNull())
        return QCursor(Qt::PointingHandCursor);
    const QStringList hotSpot = image.text(QStringLiteral("HotSpot")).split(u',');
    // A bitmap cursor is black where bitmap and mask are both set (Qt::color1), white where only
    // the mask is and transparent where neither is, so the bitmap holds the picture's black pixels.
    QImage ink(image.size(), QImage::Format_MonoLSB);
    ink.setColorTable({QColor(Qt::color0).rgb(), QColor(Qt::color1).rgb()});
    ink.fill(0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == qRgba(0, 0, 0, 255))
                ink.setPixel(x, y, 1);
        }
    }
    const QBitmap bitmap = QBitmap::fromImage(ink);
    const QBitmap mask = QBitmap::fromImage(image.createAlphaMask());
    const QCursor cursor(bitmap, mask, hotSpot.value(0).toInt(), hotSpot.value(1).toInt());
    decoded->insert(resource, cursor);
    return cursor;
}
