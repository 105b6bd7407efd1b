#include "hybutton.h"

#include "hyperwizard/core/controlerror.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>

#include <cmath>
#include <iterator>
#include <limits>

using OrvenControls::StoredProperty;
using OrvenControls::VarType;

namespace {

const QColor DefaultForeColorHover(0, 0, 255);
const QColor DefaultForeColor(0, 0, 0);
const QColor DefaultBackColor(255, 255, 255);
const QString DefaultCaption = QStringLiteral("Button");
const int DefaultAlignment = HyButton::AlignCenter;

// A picture's extent in screen pixels, fractions kept.
double pictureWidth(const QPixmap &picture)
{
    return picture.deviceIndependentSize().width();
}

double pictureHeight(const QPixmap &picture)
{
    return picture.deviceIndependentSize().height();
}

// Whole pixels, a half going to the even neighbour.
int wholePixels(double pixels)
{
    return static_cast<int>(std::nearbyint(pixels));
}

// The pointer codes 0 to 15 as Qt shapes (0, the default, and 4, the icon, as the arrow).
Qt::CursorShape pointerShape(int code)
{
    static const Qt::CursorShape Shapes[] = {
        Qt::ArrowCursor,     Qt::ArrowCursor,   Qt::CrossCursor,     Qt::IBeamCursor,
        Qt::ArrowCursor,     Qt::SizeAllCursor, Qt::SizeBDiagCursor, Qt::SizeVerCursor,
        Qt::SizeFDiagCursor, Qt::SizeHorCursor, Qt::UpArrowCursor,   Qt::WaitCursor,
        Qt::ForbiddenCursor, Qt::BusyCursor,    Qt::WhatsThisCursor, Qt::SizeAllCursor};
    return code >= 0 && code < int(std::size(Shapes)) ? Shapes[code] : Qt::ArrowCursor;
}

int mouseButtons(Qt::MouseButtons buttons)
{
    return (buttons & Qt::LeftButton ? 1 : 0) | (buttons & Qt::RightButton ? 2 : 0) |
           (buttons & Qt::MiddleButton ? 4 : 0);
}

int shiftState(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0) |
           (modifiers & Qt::AltModifier ? 4 : 0);
}

} // namespace

HyButton::HyButton(QWidget *parent) : QWidget(parent), ControlObject(this)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    resize(81, 31);
    QScopedValueRollback loading(m_loading, true);
    InitProperties();
}

// Persistence

QList<StoredProperty> HyButton::persistedProperties() const
{
    const QFont ambient = ambientFont();
    return {
        {"PictureLeft", VarType::Picture, QVariant()},
        {"PictureMain", VarType::Picture, QVariant()},
        {"PictureRight", VarType::Picture, QVariant()},
        {"ForeColorHover", VarType::OleColor, DefaultForeColorHover},
        {"ForeColor", VarType::OleColor, DefaultForeColor},
        {"FontHover", VarType::Font, ambient},
        {"Font", VarType::Font, ambient},
        {"Caption", VarType::String, DefaultCaption},
        {"AutoSize", VarType::Boolean, false},
        {"MouseIcon", VarType::Picture, QVariant()},
        {"MousePointer", VarType::MousePointer, 0},
        {"Enabled", VarType::Boolean, true},
        {"BackColor", VarType::OleColor, DefaultBackColor},
        {"BackColorHover", VarType::OleColor, DefaultBackColor},
        {"Alignment", VarType::Alignment, DefaultAlignment},
    };
}

// A property as the bag holds it: no picture and no pointer image are the invalid value.
QVariant HyButton::bagValue(const char *name) const
{
    const QVariant value = property(name);
    if (value.metaType() == QMetaType::fromType<QPixmap>() && value.value<QPixmap>().isNull())
        return QVariant();
    if (value.metaType() == QMetaType::fromType<QCursor>() && !m_hasMouseIcon)
        return QVariant();
    return value;
}

void HyButton::WriteProperties(PropertyBag &bag) const
{
    for (const StoredProperty &p : persistedProperties())
        bag.write(QString::fromLatin1(p.name), bagValue(p.name), p.defaultValue);
}

void HyButton::ReadProperties(const PropertyBag &bag)
{
    // Values go straight in: the host resizes and paints after loading.
    QScopedValueRollback loading(m_loading, true);
    for (const StoredProperty &p : persistedProperties()) {
        const QString name = QString::fromLatin1(p.name);
        QVariant value = p.defaultValue;
        if (bag.contains(name)) {
            try {
                value = OrvenControls::ReadStoredValue(this, p, bag.read(name, value));
            } catch (const ControlError &) {
                // A value the property would refuse is skipped: the property keeps what it had.
                continue;
            }
        }
        setProperty(p.name, value);
        // The pointer image is loaded through its property, which marks it changed even now.
        if (qstrcmp(p.name, "MouseIcon") == 0)
            emit propertyChanged(QStringLiteral("MouseIcon"));
    }
}

void HyButton::InitProperties()
{
    m_hover = false;
    {
        QScopedValueRollback loading(m_loading, true);
        for (const StoredProperty &p : persistedProperties()) {
            // Pointer and enabled state belong to the surface, not to a new button's values.
            if (qstrcmp(p.name, "MouseIcon") == 0 || qstrcmp(p.name, "MousePointer") == 0 ||
                qstrcmp(p.name, "Enabled") == 0)
                continue;
            setProperty(p.name, p.defaultValue);
        }
    }
    UserControl_Resize();
}

// Properties

void HyButton::markChanged(const char *name)
{
    if (!m_loading)
        emit propertyChanged(QString::fromLatin1(name));
}

void HyButton::setPictureLeft(const QPixmap &picture)
{
    m_pictureLeft = picture;
    markChanged("PictureLeft");
    if (!m_loading)
        UserControl_Resize();
}

void HyButton::setPictureMain(const QPixmap &picture)
{
    m_pictureMain = picture;
    markChanged("PictureMain");
    if (!m_loading)
        UserControl_Resize();
}

void HyButton::setPictureRight(const QPixmap &picture)
{
    m_pictureRight = picture;
    markChanged("PictureRight");
    if (!m_loading)
        UserControl_Resize();
}

void HyButton::setFontHover(const QFont &font)
{
    m_fontHover = font;
    markChanged("FontHover");
    if (!m_loading)
        Paint();
}

void HyButton::setForeColorHover(const QColor &color)
{
    m_foreColorHover = color;
    markChanged("ForeColorHover");
    if (!m_loading)
        Paint();
}

void HyButton::setForeColor(const QColor &color)
{
    m_foreColor = color;
    markChanged("ForeColor");
    if (!m_loading)
        Paint();
}

void HyButton::setFont(const QFont &font)
{
    m_font = font;
    markChanged("Font");
    if (!m_loading)
        UserControl_Resize();
}

void HyButton::setCaption(const QString &caption)
{
    m_caption = caption;
    markChanged("Caption");
    if (!m_loading)
        UserControl_Resize();
}

void HyButton::setAutoSize(bool autoSize)
{
    m_autoSize = autoSize;
    markChanged("AutoSize");
    if (!m_loading)
        UserControl_Resize();
}

QCursor HyButton::MouseIcon() const
{
    return m_hasMouseIcon ? m_mouseIcon : QCursor();
}

void HyButton::setMouseIcon(const QCursor &icon)
{
    m_hasMouseIcon = icon.shape() == Qt::BitmapCursor;
    m_mouseIcon = icon;
    applyPointer();
    markChanged("MouseIcon");
}

void HyButton::setMousePointer(int pointer)
{
    if (pointer < std::numeric_limits<qint16>::min() || pointer > std::numeric_limits<qint16>::max()) {
        qWarning("HyButton: MousePointer %d overflows", pointer);
        return;
    }
    m_mousePointer = pointer;
    applyPointer();
    markChanged("MousePointer");
}

void HyButton::applyPointer()
{
    if (m_mousePointer == CustomPointer && m_hasMouseIcon)
        setCursor(m_mouseIcon);
    else if (m_mousePointer == 0 || m_mousePointer == CustomPointer)
        unsetCursor();
    else
        setCursor(pointerShape(m_mousePointer));
}

void HyButton::setEnabledValue(bool enabled)
{
    QWidget::setEnabled(enabled);
    markChanged("Enabled");
    if (!m_loading)
        Paint();
}

void HyButton::setBackColor(const QColor &color)
{
    m_backColor = color;
    markChanged("BackColor");
    if (!m_loading)
        Paint();
}

void HyButton::setBackColorHover(const QColor &color)
{
    m_backColorHover = color;
    markChanged("BackColorHover");
    if (!m_loading)
        Paint();
}

void HyButton::setAlignment(int alignment)
{
    m_alignment = alignment;
    markChanged("Alignment");
    if (!m_loading)
        Paint();
}

// Twips

double HyButton::twipsPerPixelX() const
{
    return 1440.0 / logicalDpiX();
}

double HyButton::twipsPerPixelY() const
{
    return 1440.0 / logicalDpiY();
}

int HyButton::Width() const
{
    return qRound(width() * twipsPerPixelX());
}

void HyButton::setWidth(int twips)
{
    resize(qRound(twips / twipsPerPixelX()), height());
}

int HyButton::Height() const
{
    return qRound(height() * twipsPerPixelY());
}

void HyButton::setHeight(int twips)
{
    resize(width(), qRound(twips / twipsPerPixelY()));
}

QFont HyButton::ambientFont() const
{
    return parentWidget() ? parentWidget()->font() : QApplication::font(this);
}

bool HyButton::skinComplete() const
{
    return !m_pictureLeft.isNull() && !m_pictureMain.isNull() && !m_pictureRight.isNull();
}

// Sizing and painting

// The height rule: the middle picture's height, or (only from the resize rules) the caption's.
// Returns true when it changed the height. Heights are compared in pixels; with the screen's
// fixed twips per pixel that is the same as comparing Height.
bool HyButton::fitHeight(bool fromResize)
{
    int target;
    if (!m_pictureMain.isNull())
        target = wholePixels(pictureHeight(m_pictureMain));
    else if (fromResize && m_autoSize)
        target = QFontMetrics(currentFont(), this).height();
    else
        return false;
    if (height() == target)
        return false;
    resize(width(), target);
    return true;
}

// The AutoSize width rule: caps plus caption, or (only from the resize rules) the caption alone
// when a cap is missing.
bool HyButton::fitWidth(bool fromResize)
{
    if (!m_autoSize)
        return false;
    const bool caps = !m_pictureLeft.isNull() && !m_pictureRight.isNull();
    if (!caps && !fromResize)
        return false;
    int target = QFontMetrics(currentFont(), this).horizontalAdvance(m_caption);
    if (caps)
        target += wholePixels(pictureWidth(m_pictureLeft)) + wholePixels(pictureWidth(m_pictureRight));
    if (width() == target)
        return false;
    resize(target, height());
    return true;
}

void HyButton::UserControl_Resize()
{
    // Each change of size comes back here through resizeEvent; loop instead of recursing, so a
    // hidden button (whose resize events wait until it is shown) is fitted at once as well.
    if (m_resizing)
        return;
    {
        QScopedValueRollback resizing(m_resizing, true);
        for (int pass = 0; pass < 3; ++pass) {
            if (!fitHeight(true) && !fitWidth(true))
                break;
        }
    }
    Paint();
}

// The paint procedure: keeps the skin's height and the capped AutoSize width for the current
// font (so leaving a capped button restores its normal width), then repaints.
void HyButton::Paint()
{
    if (!m_resizing && (fitHeight(false) || fitWidth(false))) {
        UserControl_Resize();
        return;
    }
    update();
}

void HyButton::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    UserControl_Resize();
}

void HyButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const double sw = width();
    if (!skinComplete()) {
        p.fillRect(rect(), m_hover ? m_backColorHover : m_backColor);
    } else {
        // The middle piece first, so the caps cover its ends.
        const double wL = pictureWidth(m_pictureLeft);
        const double wR = pictureWidth(m_pictureRight);
        p.drawPixmap(QRectF(wL, 0, sw - wL - wR, pictureHeight(m_pictureMain)), m_pictureMain,
                     QRectF(m_pictureMain.rect()));
        p.drawPixmap(QPointF(0, 0), m_pictureLeft);
        p.drawPixmap(QPointF(sw - wR, 0), m_pictureRight);
    }

    const QFont &font = currentFont();
    const QFontMetrics metrics(font, this);
    const double tw = metrics.horizontalAdvance(m_caption);
    const double th = metrics.height();
    double x;
    switch (m_alignment) {
    case AlignRight:
        x = sw - tw;
        break;
    case AlignCenter:
        x = (sw - tw) / 2;
        break;
    // Any other code prints from where the pen stands: the left edge.
    default:
        x = 0;
        break;
    }
    const double y = height() / 2.0 - th / 2;
    p.setFont(font);
    p.setPen(m_hover ? m_foreColorHover : m_foreColor);
    p.drawText(QPointF(x, y + metrics.ascent()), m_caption);
}

// Mouse

void HyButton::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    const bool inside = pos.x() >= 0 && pos.x() <= width() && pos.y() >= 0 && pos.y() <= height();
    if (!inside) {
        // Only arrives while a button is held (Qt's implicit grab).
        if (m_captured)
            pointerLeft();
        return;
    }
    m_captured = true;
    if (!m_hover) {
        m_hover = true;
        UserControl_Resize();
    }
    emit MouseMove(mouseButtons(event->buttons()), shiftState(event->modifiers()), float(pos.x()),
                   float(pos.y()));
}

void HyButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_captured)
        pointerLeft();
}

void HyButton::pointerLeft()
{
    m_captured = false;
    m_hover = false;
    emit MouseOut();
    Paint();
}

void HyButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void HyButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press of a double click is no click of its own.
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
}

void HyButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    m_pressed = false;
    if (!rect().contains(event->position().toPoint()))
        return;
    m_hover = false;
    Paint();
    emit Click();
}
