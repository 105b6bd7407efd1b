#include "skins.h"

#include "cursors/monochromecursor.h"

#include "hybutton/hybutton.h"

#include <QCursor>
#include <QCoreApplication>
#include <QEvent>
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

// The program's hand, decoded once.
static QCursor handCursor()
{
    ensureResources();
    return MonochromeCursor(QStringLiteral(":/HAND"));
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
