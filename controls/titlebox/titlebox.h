#pragma once

#include "registry/controlobject.h"
#include "registry/orvctlinterfaces.h"

#include <QFont>
#include <QPixmap>
#include <QVariant>
#include <QWidget>

// The heading banner above each group of fields: a title with a rule band to its right, or,
// when Text2 is set, a title, a large second line and a small third line over a full-width band.
// Colours are OLE_COLOR values; Width and Height are the outer size in twips.
class TitleBox : public QWidget,
                 public PersistentControl,
                 public OrvenControls::_TitleBox,
                 public OrvenControls::ControlObject
{
    Q_OBJECT
    Q_INTERFACES(
        OrvenControls::_TitleBox OrvenControls::IDispatch OrvenControls::IConnectionPoint PersistentControl)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(QPixmap Picture1 READ Picture1 WRITE setPicture1)
    Q_PROPERTY(QPixmap Picture2 READ Picture2 WRITE setPicture2)
    Q_PROPERTY(quint32 FontColor1 READ FontColor1 WRITE setFontColor1)
    Q_PROPERTY(quint32 FontColor2 READ FontColor2 WRITE setFontColor2)
    Q_PROPERTY(quint32 FontColor3 READ FontColor3 WRITE setFontColor3)
    Q_PROPERTY(quint32 LineColor READ LineColor WRITE setLineColor)
    Q_PROPERTY(QVariant Text1 READ Text1 WRITE setText1)
    Q_PROPERTY(QVariant Text2 READ Text2 WRITE setText2)
    Q_PROPERTY(QVariant Text3 READ Text3 WRITE setText3)
    Q_PROPERTY(QFont Font READ Font WRITE setFont)
    Q_PROPERTY(short LineStart READ LineStart WRITE setLineStart)
    Q_PROPERTY(short LineThick READ LineThick WRITE setLineThick)
    Q_PROPERTY(short BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(double BaseFontSize READ BaseFontSize)
    Q_PROPERTY(int Width READ widthTwips WRITE setWidthTwips)
    Q_PROPERTY(int Height READ heightTwips WRITE setHeightTwips)

public:
    static constexpr int OneLineHeight = 23;
    static constexpr int ThreeLineHeight = 67;

    explicit TitleBox(QWidget *parent = nullptr);

    quint32 BackColor() const override { return m_backColor; }
    void setBackColor(quint32 color) override;
    QPixmap Picture1() const override { return m_picture1; }
    void setPicture1(const QPixmap &picture) override;
    QPixmap Picture2() const override { return m_picture2; }
    void setPicture2(const QPixmap &picture) override;
    quint32 FontColor1() const override { return m_fontColor1; }
    void setFontColor1(quint32 color) override;
    quint32 FontColor2() const override { return m_fontColor2; }
    void setFontColor2(quint32 color) override;
    quint32 FontColor3() const override { return m_fontColor3; }
    void setFontColor3(quint32 color) override;
    quint32 LineColor() const override { return m_lineColor; }
    void setLineColor(quint32 color) override;
    QVariant Text1() const override { return m_text1; }
    void setText1(const QVariant &text) override;
    QVariant Text2() const override { return m_text2; }
    void setText2(const QVariant &text) override;
    QVariant Text3() const override { return m_text3; }
    void setText3(const QVariant &text) override;
    // The surface font; setting it also makes its size the base size of the three lines.
    QFont Font() const override { return font(); }
    void setFont(const QFont &font) override;
    short LineStart() const override { return m_lineStart; }
    void setLineStart(short rows) override;
    short LineThick() const override { return m_lineThick; }
    void setLineThick(short rows) override;
    // The surface's border: 0 none, 1 fixed single; any other style is ControlError 380.
    short BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(short style);
    double BaseFontSize() const { return m_baseFontSize; }

    int widthTwips() const;
    void setWidthTwips(int twips);
    int heightTwips() const;
    void setHeightTwips(int twips);

    // A stored value the banner's property would refuse leaves that property at its default;
    // the rest is read, and then the first refusal is raised to the container.
    void ReadProperties(const PropertyBag &bag) override;
    void WriteProperties(PropertyBag &bag) const override;
    void InitProperties() override;

    QSize sizeHint() const override;

signals:
    // A property was written and the host should save it.
    void propertyChanged(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isThreeLine() const;
    void changed(const char *name);
    QVariant persistedValue(const QString &name) const;
    void restore(const QString &name, const QVariant &value);
    void setSurfaceFontSize(double points);

    quint32 m_backColor = 0xFFFFFF;
    short m_borderStyle = 0;
    short m_lineStart = 0;
    short m_lineThick = 2;
    QVariant m_text1 = QString();
    QVariant m_text2 = QString();
    QVariant m_text3 = QString();
    QPixmap m_picture1;
    QPixmap m_picture2;
    quint32 m_fontColor1 = 0;
    quint32 m_fontColor2 = 0;
    quint32 m_fontColor3 = 0;
    quint32 m_lineColor = 0;
    // Point size of line 1 to four decimals; 0 until a font is set or read (Paint takes 13).
    double m_baseFontSize = 0;
};
