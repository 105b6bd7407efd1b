#include "skins.h"

#include "controlsite.h"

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

// The program's hand: black, white and transparent pixels, its hot spot in the picture's
// "HotSpot" text ("x,y"). Made each time: cursors hold pixmaps, which must not outlive the
// application object as a static would.
static QCursor handCursor()
{
    ensureResources();
    const QImage image(QStringLiteral(":/HAND"));
    if (image.isNull())
        return QCursor(Qt::PointingHandCursor);
    const QStringList hotSpot = image.text(QStringLiteral("HotSpot")).split(u',');
    // A two-colour pointer: black where the picture is black, white elsewhere inside its outline.
    // The mask image is black where the colour is not "out", and black is a bitmap's set bit.
    const QBitmap ink = QBitmap::fromImage(image.createMaskFromColor(qRgba(0, 0, 0, 255), Qt::MaskOutColor));
    const QBitmap mask = QBitmap::fromImage(image.createAlphaMask());
    return QCursor(ink, mask, hotSpot.value(0).toInt(), hotSpot.value(1).toInt());
}

static void putRef(OrvenControls::IDispatch *control, qint32 dispId, const QVariant &value)
{
    QVariantList args{value};
    control->Invoke(dispId, OrvenControls::InvokeKind::PropertyPutRef, args, nullptr);
}

void SkinButton(ControlSite *Btn, int Style)
{
    using Members = OrvenControls::_HyButton::DispId;
    const QString stem = QStringLiteral("B") + QString::number(Style);
    OrvenControls::IDispatch *button = Btn->object();
    putRef(button, Members::PictureLeft, loadBitmap(stem + QLatin1Char('L')));
    putRef(button, Members::PictureMain, loadBitmap(stem + QLatin1Char('M')));
    putRef(button, Members::PictureRight, loadBitmap(stem + QLatin1Char('R')));
    SetHandCursor(Btn);
}

void SetHandCursor(QWidget *Ctl)
{
    // Custom: the pointer MouseIcon draws.
    constexpr int CustomPointer = 99;
    const QCursor hand = handCursor();
    if (auto *site = qobject_cast<ControlSite *>(Ctl)) {
        OrvenControls::IDispatch *control = site->object();
        qint32 icon = 0;
        qint32 pointer = 0;
        if (HResult::succeeded(control->GetIDsOfNames(QStringLiteral("MouseIcon"), &icon)) &&
            HResult::succeeded(control->GetIDsOfNames(QStringLiteral("MousePointer"), &pointer))) {
            putRef(control, icon, QVariant::fromValue(hand));
            QVariantList args{CustomPointer};
            control->Invoke(pointer, OrvenControls::InvokeKind::PropertyPut, args, nullptr);
            return;
        }
    }
    Ctl->setCursor(hand);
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
