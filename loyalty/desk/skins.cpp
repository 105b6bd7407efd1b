#include "skins.h"

#include "hybutton/hybutton.h"

#include <QBitmap>
#include <QCursor>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QVariant>
#include <QWidget>

// The pictures live in a static library, so its resources must be registered by hand.
static void initResources()
{
    Q_INIT_RESOURCE(loyalty);
}

static void ensureResources()
{
    static const bool done = (initResources(), true);
    Q_UNUSED(done);
}

static QPixmap loadBitmap(const QString &name)
{
    ensureResources();
    return QPixmap(QStringLiteral(":/") + name);
}

// The monochrome hand: black, white and transparent pixels, its hot spot kept in the PNG's
// "HotSpot" text.
static QCursor handCursor()
{
    ensureResources();
    const QImage image(QStringLiteral(":/HAND"));
    const QStringList hotSpot = image.text(QStringLiteral("HotSpot")).split(QLatin1Char(','));
    const int hotX = hotSpot.value(0).toInt();
    const int hotY = hotSpot.value(1).toInt();
    const QBitmap bitmap = QBitmap::fromImage(image.createMaskFromColor(qRgb(0, 0, 0), Qt::MaskInColor));
    const QBitmap mask = QBitmap::fromImage(image.createAlphaMask());
    return QCursor(bitmap, mask, hotX, hotY);
}

void SkinButton(HyButton *Btn, int Style)
{
    const QString stem = QStringLiteral("B") + QString::number(Style);
    Btn->setPictureLeft(loadBitmap(stem + QLatin1Char('L')));
    Btn->setPictureMain(loadBitmap(stem + QLatin1Char('M')));
    Btn->setPictureRight(loadBitmap(stem + QLatin1Char('R')));
    SetHandCursor(Btn);
}

void SetHandCursor(QWidget *Ctl)
{
    const QCursor hand = handCursor();
    if (Ctl->metaObject()->indexOfProperty("MouseIcon") >= 0 &&
        Ctl->metaObject()->indexOfProperty("MousePointer") >= 0) {
        Ctl->setProperty("MouseIcon", QVariant::fromValue(hand));
        Ctl->setProperty("MousePointer", 99);
    } else {
        Ctl->setCursor(hand);
    }
}

QPixmap LoadLogo(int N)
{
    return loadBitmap(QStringLiteral("LOGO") + QString::number(N));
}

void ApplyStyleHints(QLineEdit *Box)
{
    Box->ensurePolished();
    QEvent changed(QEvent::StyleChange);
    QCoreApplication::sendEvent(Box, &changed);
}
