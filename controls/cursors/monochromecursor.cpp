#include "monochromecursor.h"

#include <QBitmap>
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
    const QBitmap bitmap = QBitmap::fromImage(image.createMaskFromColor(qRgb(0, 0, 0), Qt::MaskInColor));
    const QBitmap mask = QBitmap::fromImage(image.createAlphaMask());
    const QCursor cursor(bitmap, mask, hotSpot.value(0).toInt(), hotSpot.value(1).toInt());
    decoded->insert(resource, cursor);
    return cursor;
}
