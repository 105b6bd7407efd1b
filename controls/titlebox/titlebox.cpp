/*
 * Draws a banner: up to three lines of text in their own colours, a horizontal rule and two
 * pictures over a background colour. Each public setter stores its value and calls changed(),
 * which emits propertyChanged and schedules a repaint. Persistence runs through one table of
 * stored properties. ReadProperties converts each stored value with ReadStoredValue and puts it in
 * place with restore(), which emits no signal. WriteProperties compares each persistedValue() with
 * its default, so only changed values end up in the bag. A non-empty Text2 switches the banner to
 * its three-line height, and paintEvent enforces that height on every paint.
 */
#include "titlebox.h"

#include "hyperwizard/core/controlerror.h"
#include "registry/olecolor.h"
#include "registry/storedvalue.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>

#include <cmath>
#include <optional>

namespace {

using OrvenControls::StoredProperty;
using OrvenControls::VarType;

// In the order they are written. "Font" has no fixed default: the container's font when
// writing, the surface's own when reading.
const QList<StoredProperty> &persistedProperties()
{
    // ReadProperties, WriteProperties and InitProperties all walk this table, so adding a property
    // here also needs a branch in restore() and a value from persistedValue().
    static const QList<StoredProperty> table = {
        {"BackColor", VarType::OleColor, QVariant::fromValue<quint32>(0xFFFFFF)},
        {"BorderStyle", VarType::Int16, QVariant::fromValue<short>(0)},
        {"Picture1", VarType::Picture, QVariant()},
        {"Picture2", VarType::Picture, QVariant()},
        {"Font", VarType::Font, QVariant()},
        {"FontColor1", VarType::OleColor, QVariant::fromValue<quint32>(0)},
        {"FontColor2", VarType::OleColor, QVariant::fromValue<quint32>(0)},
        {"FontColor3", VarType::OleColor, QVariant::fromValue<quint32>(0)},
        {"LineColor", VarType::OleColor, QVariant::fromValue<quint32>(0)},
        {"Text1", VarType::Variant, QString()},
        {"Text2", VarType::Variant, QString()},
        {"Text3", VarType::Variant, QString()},
        {"LineStart", VarType::Int16, QVariant::fromValue<short>(0)},
        {"LineThick", VarType::Int16, QVariant::fromValue<short>(2)},
    };
    return table;
}

// The surface has no border (0) or a fixed single one (1), and refuses any other style.
short surfaceBorderStyle(int style)
{
    // For example, a style of 2 throws InvalidPropertyValue before anything is stored.
    if (style != 0 && style != 1)
        throw ControlError(ControlError::InvalidPropertyValue);
    return short(style);
}

// The surface keeps these itself; a new banner leaves them at their design values.
bool isSurfaceProperty(const QString &name)
{
    // InitProperties skips these three names, so the values set in the constructor survive
    // initialisation.
    return name == u"BackColor" || name == u"BorderStyle" || name == u"Font";
}

// Font sizes are kept as the platform keeps them: fixed point, four decimals.
double fourDecimals(double value)
{
    // For example, 9.756249 becomes 9.7562, and 8.25 stays 8.25.
    return std::round(value * 10000.0) / 10000.0;
}

// An invalid variant gives an empty string. Any other variant is printed as QVariant converts it
// to text.
QString printable(const QVariant &text)
{
    return text.toString();
}

} // namespace

// The design font is set through QWidget::setFont, so no propertyChanged is emitted, and
// m_baseFontSize is not touched here; restore() or paintEvent sets it.
TitleBox::TitleBox(QWidget *parent) : QWidget(parent), ControlObject(this)
{
    // Design values of the surface.
    QFont design(QStringLiteral("Arial"));
    design.setPointSizeF(8.25);
    design.setWeight(QFont::Normal);
    design.setItalic(false);
    QWidget::setFont(design);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    resize(222, 93);
}

void TitleBox::setBackColor(quint32 color)
{
    m_backColor = color;
    changed("BackColor");
}

void TitleBox::setPicture1(const QPixmap &picture)
{
    m_picture1 = picture;
    changed("Picture1");
}

void TitleBox::setPicture2(const QPixmap &picture)
{
    m_picture2 = picture;
    changed("Picture2");
}

void TitleBox::setFontColor1(quint32 color)
{
    m_fontColor1 = color;
    changed("FontColor1");
}

void TitleBox::setFontColor2(quint32 color)
{
    m_fontColor2 = color;
    changed("FontColor2");
}

void TitleBox::setFontColor3(quint32 color)
{
    m_fontColor3 = color;
    changed("FontColor3");
}

void TitleBox::setLineColor(quint32 color)
{
    m_lineColor = color;
    changed("LineColor");
}

void TitleBox::setText1(const QVariant &text)
{
    m_text1 = text;
    changed("Text1");
}

void TitleBox::setText2(const QVariant &text)
{
    m_text2 = text;
    // Text2 decides between one and three lines, so the size hint can change and the layout has to
    // ask for it again.
    updateGeometry();
    changed("Text2");
}

void TitleBox::setText3(const QVariant &text)
{
    m_text3 = text;
    changed("Text3");
}

void TitleBox::setFont(const QFont &font)
{
    // Going through restore() keeps m_baseFontSize in step with the new font.
    restore(QStringLiteral("Font"), font);
    changed("Font");
}

void TitleBox::setLineStart(short rows)
{
    m_lineStart = rows;
    changed("LineStart");
}

void TitleBox::setLineThick(short rows)
{
    m_lineThick = rows;
    changed("LineThick");
}

void TitleBox::setBorderStyle(short style)
{
    // surfaceBorderStyle throws before the assignment, so a refused style leaves the old one in
    // place and emits no change.
    m_borderStyle = surfaceBorderStyle(style);
    changed("BorderStyle");
}

int TitleBox::widthTwips() const
{
    // A twip is 1/1440 inch. For example, 222 pixels at 96 dpi is 222 × 1440 / 96 = 3330 twips.
    return qRound(width() * 1440.0 / logicalDpiX());
}

void TitleBox::setWidthTwips(int twips)
{
    // The inverse of widthTwips: 3330 twips at 96 dpi resizes to 222 pixels.
    resize(qRound(twips * logicalDpiX() / 1440.0), height());
}

int TitleBox::heightTwips() const
{
    return qRound(height() * 1440.0 / logicalDpiY());
}

void TitleBox::setHeightTwips(int twips)
{
    resize(width(), qRound(twips * logicalDpiY() / 1440.0));
}

// Every property in the table is restored, from the bag when a stored value is accepted and from
// its default otherwise. The first refused value is remembered, the remaining properties are still
// read, and the error is thrown only after the banner has been relaid out and repainted.
void TitleBox::ReadProperties(const PropertyBag &bag)
{
    std::optional<ControlError> refused;
    for (const StoredProperty &p : persistedProperties()) {
        const QString name = QString::fromLatin1(p.name);
        // Font has no fixed default, so the surface's current font serves as its fallback.
        QVariant value = name == u"Font" ? QVariant(font()) : p.defaultValue;
        if (bag.contains(name)) {
            try {
                const QVariant stored = OrvenControls::ReadStoredValue(this, p, bag.read(name, value));
                // The conversion checks only the Int16 range, so a stored 5 passes it; this check
                // refuses it, and the style stays at its default 0.
                if (name == u"BorderStyle")
                    surfaceBorderStyle(stored.toInt());
                value = stored;
            } catch (const ControlError &e) {
                if (!refused)
                    refused = e;
            }
        }
        restore(name, value);
    }
    updateGeometry();
    update();
    // The banner has no handler of its own: the container hears of the value it refused.
    if (refused)
        throw *refused;
}

void TitleBox::WriteProperties(PropertyBag &bag) const
{
    // Using the container's font as the Font default means a banner that keeps the ambient font
    // stores no Font entry.
    const QFont ambient = parentWidget() ? parentWidget()->font() : QApplication::font();
    for (const StoredProperty &p : persistedProperties()) {
        const QString name = QString::fromLatin1(p.name);
        // bag.write removes the entry when the value equals the default, so a bag holds only
        // changed properties.
        bag.write(name, persistedValue(name), name == u"Font" ? QVariant(ambient) : p.defaultValue);
    }
}

void TitleBox::InitProperties()
{
    for (const StoredProperty &p : persistedProperties()) {
        const QString name = QString::fromLatin1(p.name);
        if (!isSurfaceProperty(name))
            restore(name, p.defaultValue);
    }
    updateGeometry();
    update();
}

// The width is always 222; only the height follows the line count.
QSize TitleBox::sizeHint() const
{
    return QSize(222, isThreeLine() ? ThreeLineHeight : OneLineHeight);
}

void TitleBox::paintEvent(QPaintEvent *)
{
    // A base size of 0 counts as unset and becomes 13 points.
    if (m_baseFontSize == 0)
        m_baseFontSize = 13;
    // Each text line changes the point size for drawing only, on a copy of the font; this keeps
    // the widget font at the base size.
    setSurfaceFontSize(m_baseFontSize);

    // The host cannot keep any other height: the form decides it at every paint.
    const bool threeLine = isThreeLine();
    const int formHeight = threeLine ? ThreeLineHeight : OneLineHeight;
    // The height goes through twips and back, so after rounding it can still differ from
    // formHeight by a pixel at some resolutions.
    if (height() != formHeight)
        setHeightTwips(qRound(formHeight * 1440.0 / logicalDpiY()));

    QPainter painter(this);
    painter.fillRect(rect(), FromOleColor(m_backColor, palette()));
    // Only style 1 draws a one-pixel frame; the drawing is then shifted inside it, and the surface
    // shrinks by two pixels in each direction.
    const int border = m_borderStyle == 1 ? 1 : 0;
    if (border) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.translate(border, border);
    }
    const int surfaceWidth = width() - 2 * border;
    const QRect surface(0, 0, surfaceWidth, height() - 2 * border);
    painter.setClipRect(surface);

    if (m_lineThick > 0) {
        // On one line the rule starts 5 pixels after the width of Text1; on three lines it starts
        // at the left edge.
        const int left = threeLine ? 0 : 5 + QFontMetrics(font(), this).horizontalAdvance(printable(m_text1));
        // For example, with LineStart 0 and LineThick 2 on one line, the rule fills rows 10 and
        // 11, because bottom is inclusive.
        const int top = m_lineStart + (threeLine ? 42 : 10);
        const int bottom = top + m_lineThick - 1;
        // A title wider than the banner turns the box around past the right edge: nothing shows.
        painter.fillRect(QRect(QPoint(left, top), QPoint(surfaceWidth, bottom)).normalized() & surface,
                         FromOleColor(m_lineColor, palette()));
    }

    // The pictures are drawn after the rule, so they cover it. Picture2 is aligned to the right
    // edge by its device-independent width.
    if (!m_picture1.isNull())
        painter.drawPixmap(0, 0, m_picture1);
    if (!m_picture2.isNull())
        painter.drawPixmap(surfaceWidth - qRound(m_picture2.deviceIndependentSize().width()), 0, m_picture2);

    // Printing at a pen position puts the top of the text cell at the pen.
    const auto print = [&](const QVariant &text, double points, quint32 color, QPoint pen) {
        QFont lineFont = font();
        lineFont.setPointSizeF(points);
        painter.setFont(lineFont);
        painter.setPen(FromOleColor(color, palette()));
        painter.drawText(QPointF(pen.x(), pen.y() + QFontMetricsF(lineFont, this).ascent()), printable(text));
    };
    // Text2 and Text3 scale with the base size: at 13 they are 20 and 8 points, and at 8.25 they
    // are about 12.69 and 5.08 points.
    print(m_text1, m_baseFontSize, m_fontColor1, QPoint(0, 0));
    if (threeLine) {
        print(m_text2, m_baseFontSize / 13 * 20, m_fontColor2, QPoint(29, 18));
        print(m_text3, m_baseFontSize / 13 * 8, m_fontColor3, QPoint(20, 48));
    }
}

void TitleBox::resizeEvent(QResizeEvent *)
{
    update();
}

bool TitleBox::isThreeLine() const
{
    // Any value that prints as non-empty text counts, not only a string.
    return !printable(m_text2).isEmpty();
}

void TitleBox::changed(const char *name)
{
    // The name is emitted as text for listeners, and the repaint shows the new value.
    emit propertyChanged(QString::fromLatin1(name));
    update();
}

// A null picture is returned as an invalid QVariant, which equals the table's default, so an empty
// picture is never written.
QVariant TitleBox::persistedValue(const QString &name) const
{
    if (name == u"Picture1")
        return m_picture1.isNull() ? QVariant() : QVariant(m_picture1);
    if (name == u"Picture2")
        return m_picture2.isNull() ? QVariant() : QVariant(m_picture2);
    if (name.startsWith(u"Text")) {
        // Text never written compares equal to the empty text.
        const QVariant text = property(name.toLatin1().constData());
        return text.isValid() ? text : QVariant(QString());
    }
    // Every other property is read through the Qt property of the same name.
    return property(name.toLatin1().constData());
}

// Puts a value straight into its place: nothing is marked changed.
void TitleBox::restore(const QString &name, const QVariant &value)
{
    // A name that no branch handles is ignored.
    if (name == u"BackColor") {
        m_backColor = value.toUInt();
    } else if (name == u"BorderStyle") {
        m_borderStyle = short(value.toInt());
    } else if (name == u"Picture1") {
        m_picture1 = value.value<QPixmap>();
    } else if (name == u"Picture2") {
        m_picture2 = value.value<QPixmap>();
    } else if (name == u"Font") {
        const QFont font = value.value<QFont>();
        QWidget::setFont(font);
        // A font sized in pixels is converted to points. For example, 16 pixels at 96 dpi gives 16
        // × 72 / 96 = 12 points.
        m_baseFontSize =
            fourDecimals(font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / logicalDpiY());
    } else if (name == u"FontColor1") {
        m_fontColor1 = value.toUInt();
    } else if (name == u"FontColor2") {
        m_fontColor2 = value.toUInt();
    } else if (name == u"FontColor3") {
        m_fontColor3 = value.toUInt();
    } else if (name == u"LineColor") {
        m_lineColor = value.toUInt();
    } else if (name == u"Text1") {
        m_text1 = value;
    } else if (name == u"Text2") {
        m_text2 = value;
    } else if (name == u"Text3") {
        m_text3 = value;
    } else if (name == u"LineStart") {
        m_lineStart = short(value.toInt());
    } else if (name == u"LineThick") {
        m_lineThick = short(value.toInt());
    }
}

void TitleBox::setSurfaceFontSize(double points)
{
    // When the size already matches, the font is not set again; this avoids a font change on every
    // paint.
    if (font().pointSizeF() == points)
        return;
    QFont sized = font();
    sized.setPointSizeF(points);
    QWidget::setFont(sized);
}
