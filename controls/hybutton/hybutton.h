#pragma once

#include "registry/controlobject.h"
#include "registry/orvctlinterfaces.h"
#include "registry/storedvalue.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QWidget>

// The push button of every window: a three-piece skin stretched to its width (or a plain colour
// field while the skin is incomplete) with a caption that changes font and colour under the
// pointer. Class identifier "OrvenControls.HyButton".
//
// Width and Height are twips, as the windows store them; pictures are measured in pixels at
// their device-independent size.
class HyButton : public QWidget,
                 public PersistentControl,
                 public OrvenControls::_HyButton,
                 public OrvenControls::ControlObject
{
    Q_OBJECT
    Q_INTERFACES(
        OrvenControls::_HyButton OrvenControls::IDispatch OrvenControls::IConnectionPoint PersistentControl)
    Q_PROPERTY(QPixmap PictureLeft READ PictureLeft WRITE setPictureLeft)
    Q_PROPERTY(QPixmap PictureMain READ PictureMain WRITE setPictureMain)
    Q_PROPERTY(QPixmap PictureRight READ PictureRight WRITE setPictureRight)
    Q_PROPERTY(QFont FontHover READ FontHover WRITE setFontHover)
    Q_PROPERTY(QColor ForeColorHover READ ForeColorHover WRITE setForeColorHover)
    Q_PROPERTY(QColor ForeColor READ ForeColor WRITE setForeColor)
    Q_PROPERTY(QFont Font READ Font WRITE setFont)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
    Q_PROPERTY(QCursor MouseIcon READ MouseIcon WRITE setMouseIcon)
    Q_PROPERTY(int MousePointer READ MousePointer WRITE setMousePointer)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabledValue)
    Q_PROPERTY(QColor BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QColor BackColorHover READ BackColorHover WRITE setBackColorHover)
    Q_PROPERTY(int Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(int Width READ Width WRITE setWidth STORED false)
    Q_PROPERTY(int Height READ Height WRITE setHeight STORED false)

public:
    enum CaptionAlignment
    {
        AlignLeft = 0,
        AlignRight = 1,
        AlignCenter = 2
    };
    // MousePointer code of a pointer drawn from MouseIcon.
    static constexpr int CustomPointer = 99;

    explicit HyButton(QWidget *parent = nullptr);

    QPixmap PictureLeft() const override { return m_pictureLeft; }
    void setPictureLeft(const QPixmap &picture) override;
    QPixmap PictureMain() const override { return m_pictureMain; }
    void setPictureMain(const QPixmap &picture) override;
    QPixmap PictureRight() const override { return m_pictureRight; }
    void setPictureRight(const QPixmap &picture) override;
    QFont FontHover() const override { return m_fontHover; }
    void setFontHover(const QFont &font) override;
    QColor ForeColorHover() const override { return m_foreColorHover; }
    void setForeColorHover(const QColor &color) override;
    QColor ForeColor() const override { return m_foreColor; }
    void setForeColor(const QColor &color) override;
    QFont Font() const override { return m_font; }
    void setFont(const QFont &font) override;
    QString Caption() const override { return m_caption; }
    void setCaption(const QString &caption) override;
    bool AutoSize() const override { return m_autoSize; }
    void setAutoSize(bool autoSize) override;
    // A bitmap cursor, or the default-constructed QCursor for none.
    QCursor MouseIcon() const override;
    void setMouseIcon(const QCursor &icon) override;
    int MousePointer() const override { return m_mousePointer; }
    // A code outside the 16-bit range is refused and changes nothing.
    void setMousePointer(int pointer) override;
    void setEnabledValue(bool enabled);
    bool Enabled() const override { return isEnabled(); }
    // Through the interface, as the Enabled property is written; on a HyButton it hides
    // QWidget::setEnabled.
    void setEnabled(bool enabled) override { setEnabledValue(enabled); }
    QColor BackColor() const override { return m_backColor; }
    void setBackColor(const QColor &color) override;
    QColor BackColorHover() const override { return m_backColorHover; }
    void setBackColorHover(const QColor &color) override;
    int Alignment() const override { return m_alignment; }
    void setAlignment(int alignment) override;

    // Outer size in twips.
    int Width() const;
    void setWidth(int twips);
    int Height() const;
    void setHeight(int twips);
    double twipsPerPixelX() const;
    double twipsPerPixelY() const;

    bool Hover() const { return m_hover; }

    // Persisted properties, in the order they are written, each with its default.
    QList<OrvenControls::StoredProperty> persistedProperties() const;
    // A stored value the property would refuse is skipped, and the property keeps its value.
    void ReadProperties(const PropertyBag &bag) override;
    void WriteProperties(PropertyBag &bag) const override;
    void InitProperties() override;

signals:
    void Click();
    // Button: 1 left, 2 right, 4 middle; Shift: 1 Shift, 2 Ctrl, 4 Alt; X and Y in pixels.
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseOut();
    // The named property was written; the host saves it with the window.
    void propertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void UserControl_Resize();
    void Paint();
    bool fitHeight(bool fromResize);
    bool fitWidth(bool fromResize);
    void pointerLeft();
    void markChanged(const char *name);
    void applyPointer();
    QFont ambientFont() const;
    const QFont &currentFont() const { return m_hover ? m_fontHover : m_font; }
    bool skinComplete() const;
    QVariant bagValue(const char *name) const;

    bool m_hover = false;
    int m_alignment = AlignCenter;
    bool m_autoSize = false;
    QColor m_backColor;
    QColor m_backColorHover;
    QString m_caption;
    QColor m_foreColor;
    QColor m_foreColorHover;
    QFont m_font;
    QFont m_fontHover;
    QPixmap m_pictureLeft;
    QPixmap m_pictureMain;
    QPixmap m_pictureRight;
    QCursor m_mouseIcon;
    bool m_hasMouseIcon = false;
    int m_mousePointer = 0;

    // Stands in for the mouse capture: set on a move inside, cleared when the pointer leaves.
    bool m_captured = false;
    bool m_pressed = false;
    bool m_resizing = false;
    bool m_loading = false;
};
