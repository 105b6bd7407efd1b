#pragma once

#include "registry/hresult.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

class QWidget;

// The interfaces of the type library "OrvenControls" 11.0, as its generated header gives them to
// the library and to its hosts: each control's default interface with its members in interface
// order, each event interface a host implements to receive a control's events, and beside them the
// class, interface and dispatch identifiers. Nothing here may change from release to release.
//
// A property X is read by X() and written by setX(); values travel in the Qt types the controls
// keep (the dispatch layer converts them to the interface's wire types, OLE_COLOR and the rest).
// A control refuses a bad value by throwing ControlError, as the dispatch layer reports it.
// A host asks a control for its interface with qobject_cast, whose key is the interface
// identifier, so the question works across the library's boundary.
namespace OrvenControls {

constexpr QUuid LIBID_OrvenControls(0x0FB6E011, 0x72A1, 0x49F4, 0xA8, 0xFD, 0xED, 0x46, 0xE1, 0x3A, 0x65,
                                    0x60);

constexpr QUuid CLSID_TitleBox(0xB75D7D5D, 0x3FC6, 0x46D4, 0x83, 0x04, 0x90, 0xFC, 0x2B, 0x8B, 0xBD, 0xC7);
constexpr QUuid IID__TitleBox(0xB9DFA2F0, 0x5B4D, 0x4D26, 0xBF, 0x1D, 0xB7, 0x5D, 0x74, 0x25, 0x3F, 0xAC);
constexpr QUuid DIID___TitleBox(0xBC9FBB87, 0x6532, 0x4827, 0xA1, 0x91, 0x8B, 0x3C, 0x27, 0xF1, 0x16, 0xFC);

constexpr QUuid CLSID_HyButton(0x9969C728, 0xBE09, 0x4BBB, 0xBF, 0xA2, 0x53, 0x1B, 0xAD, 0x57, 0x86, 0xF4);
constexpr QUuid IID__HyButton(0x539E8431, 0xE3BF, 0x4B75, 0xA6, 0xCD, 0x33, 0x62, 0xE6, 0x97, 0xBF, 0xE2);
constexpr QUuid DIID___HyButton(0x12D8F79A, 0x9264, 0x4737, 0xA5, 0x7B, 0x25, 0x46, 0x64, 0x67, 0xDB, 0xBE);

constexpr QUuid CLSID_HyperWizard(0x28CBBC75, 0xFA89, 0x4A26, 0x87, 0x07, 0x35, 0x2A, 0xFE, 0x08, 0xF3, 0xBA);
constexpr QUuid IID__HyperWizard(0x09998470, 0x09DF, 0x4112, 0xBE, 0x28, 0xF7, 0xF1, 0xB4, 0xB5, 0x90, 0x42);
constexpr QUuid DIID___HyperWizard(0x4A2C073B, 0x11AD, 0x4094, 0xA9, 0xEB, 0x53, 0xB8, 0xCB, 0xBC, 0xF2,
                                   0x14);

// The object model's own interfaces, which every control and class object answers besides its
// default interface.
constexpr QUuid IID_IUnknown(0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
constexpr QUuid IID_IClassFactory(0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

enum class InvokeKind
{
    Method,
    PropertyGet,
    PropertyPut,
    PropertyPutRef,
};

// Late-bound calls by dispatch identifier. A control answers its default interface's members
// through it, a host's event sink receives the control's events through it, and a control's site
// answers the ambient properties through it.
class IDispatch
{
public:
    virtual ~IDispatch() = default;
    virtual qint32 GetIDsOfNames(const QString &name, qint32 *dispId) = 0;
    // args: a method's arguments in order (trailing optional ones may be left off), or the one
    // value of a put; arguments passed by reference come back changed.
    virtual qint32 Invoke(qint32 dispId, InvokeKind kind, QVariantList &args, QVariant *result) = 0;
};

// A control's event source: each advised sink receives the events of the control's event
// interface by dispatch identifier, until it is unadvised or the control goes.
class IConnectionPoint
{
public:
    virtual ~IConnectionPoint() = default;
    virtual qint32 Advise(IDispatch *sink, quint32 *cookie) = 0;
    virtual qint32 Unadvise(quint32 cookie) = 0;
};

// The class object DllGetClassObject hands out for a class identifier.
class IClassFactory
{
public:
    virtual ~IClassFactory() = default;
    // A new control owned by parent; the library stays in use until it is destroyed.
    virtual qint32 CreateInstance(QWidget *parent, QWidget **control) = 0;
    // A host that keeps the library in use without holding a control.
    virtual qint32 LockServer(bool lock) = 0;
};

// The library's class-object export, as a host finds it in the loaded file.
using DllGetClassObjectFunction = qint32 (*)(const QUuid *classId, const QUuid *interfaceId, void **object);

// The ambient property a control reads from its site's IDispatch: the host's today, where a
// date field starts.
constexpr qint32 DISPID_AMBIENT_TODAY = 0x68040000;

// The standard dispatch identifiers the controls reuse for their stock properties.
constexpr qint32 DISPID_BACKCOLOR = -503;
constexpr qint32 DISPID_FONT = -512;
constexpr qint32 DISPID_TEXT = -517;

} // namespace OrvenControls

// Where a control keeps its persisted properties between a window's layout and run time.
// A value equal to its default is not stored, so a bag holds only what was changed.
class PropertyBag
{
public:
    QVariant read(const QString &name, const QVariant &defaultValue) const
    {
        return m_values.contains(name) ? m_values.value(name) : defaultValue;
    }
    void write(const QString &name, const QVariant &value, const QVariant &defaultValue)
    {
        if (value == defaultValue)
            m_values.remove(name);
        else
            m_values.insert(name, value);
    }
    bool contains(const QString &name) const { return m_values.contains(name); }
    const QVariantMap &values() const { return m_values; }
    void clear() { m_values.clear(); }

private:
    QVariantMap m_values;
};

// Implemented by every control of the library: a new control starts from InitProperties; a
// control a window's layout describes is loaded from the layout's bag by ReadProperties. A stored
// value that a write of its property would refuse is not taken, in part or wrapped around; each
// control says what the property keeps then, and whether ReadProperties raises the refusal to
// the host (as the ControlError of the first value refused, once the others are in place).
class PersistentControl
{
public:
    virtual ~PersistentControl() = default;
    virtual void ReadProperties(const PropertyBag &bag) = 0;
    virtual void WriteProperties(PropertyBag &bag) const = 0;
    // Sets every persisted property to its default.
    virtual void InitProperties() = 0;
};

namespace OrvenControls {

// Default interface of TitleBox (dual, hidden, non-extensible).
class _TitleBox
{
public:
    struct DispId
    {
        static constexpr qint32 BackColor = DISPID_BACKCOLOR;
        static constexpr qint32 Picture1 = 0x6803000A;
        static constexpr qint32 Picture2 = 0x68030009;
        static constexpr qint32 FontColor1 = 0x68030008;
        static constexpr qint32 FontColor2 = 0x68030007;
        static constexpr qint32 FontColor3 = 0x68030006;
        static constexpr qint32 LineColor = 0x68030005;
        static constexpr qint32 Text1 = 0x68030004;
        static constexpr qint32 Text2 = 0x68030003;
        static constexpr qint32 Text3 = 0x68030002;
        static constexpr qint32 Font = DISPID_FONT;
        static constexpr qint32 LineStart = 0x68030001;
        static constexpr qint32 LineThick = 0x68030000;
    };

    virtual ~_TitleBox() = default;

    // Colours are OLE_COLOR numbers (&H00BBGGRR).
    virtual quint32 BackColor() const = 0;
    virtual void setBackColor(quint32 color) = 0;
    virtual QPixmap Picture1() const = 0;
    virtual void setPicture1(const QPixmap &picture) = 0;
    virtual QPixmap Picture2() const = 0;
    virtual void setPicture2(const QPixmap &picture) = 0;
    virtual quint32 FontColor1() const = 0;
    virtual void setFontColor1(quint32 color) = 0;
    virtual quint32 FontColor2() const = 0;
    virtual void setFontColor2(quint32 color) = 0;
    virtual quint32 FontColor3() const = 0;
    virtual void setFontColor3(quint32 color) = 0;
    virtual quint32 LineColor() const = 0;
    virtual void setLineColor(quint32 color) = 0;
    virtual QVariant Text1() const = 0;
    virtual void setText1(const QVariant &text) = 0;
    virtual QVariant Text2() const = 0;
    virtual void setText2(const QVariant &text) = 0;
    virtual QVariant Text3() const = 0;
    virtual void setText3(const QVariant &text) = 0;
    virtual QFont Font() const = 0;
    virtual void setFont(const QFont &font) = 0;
    virtual short LineStart() const = 0;
    virtual void setLineStart(short rows) = 0;
    virtual short LineThick() const = 0;
    virtual void setLineThick(short rows) = 0;
};

// Event interface of TitleBox: the banner raises no events.
class __TitleBox : public IDispatch
{
public:
    qint32 GetIDsOfNames(const QString &, qint32 *) override { return HResult::UnknownName; }
    qint32 Invoke(qint32, InvokeKind, QVariantList &, QVariant *) override { return HResult::MemberNotFound; }
};

// Default interface of HyButton (dual, hidden, non-extensible).
class _HyButton
{
public:
    struct DispId
    {
        static constexpr qint32 PictureLeft = 0x6803000E;
        static constexpr qint32 PictureMain = 0x6803000D;
        static constexpr qint32 PictureRight = 0x6803000C;
        static constexpr qint32 FontHover = 0x6803000B;
        static constexpr qint32 ForeColorHover = 0x6803000A;
        static constexpr qint32 ForeColor = 0x68030009;
        static constexpr qint32 Font = 0x68030008;
        static constexpr qint32 Caption = 0x68030007;
        static constexpr qint32 AutoSize = 0x68030006;
        static constexpr qint32 MouseIcon = 0x68030005;
        static constexpr qint32 MousePointer = 0x68030004;
        static constexpr qint32 Enabled = 0x68030003;
        static constexpr qint32 BackColor = 0x68030002;
        static constexpr qint32 BackColorHover = 0x68030001;
        static constexpr qint32 Alignment = 0x68030000;
    };

    virtual ~_HyButton() = default;

    virtual QPixmap PictureLeft() const = 0;
    virtual void setPictureLeft(const QPixmap &picture) = 0;
    virtual QPixmap PictureMain() const = 0;
    virtual void setPictureMain(const QPixmap &picture) = 0;
    virtual QPixmap PictureRight() const = 0;
    virtual void setPictureRight(const QPixmap &picture) = 0;
    virtual QFont FontHover() const = 0;
    virtual void setFontHover(const QFont &font) = 0;
    virtual QColor ForeColorHover() const = 0;
    virtual void setForeColorHover(const QColor &color) = 0;
    virtual QColor ForeColor() const = 0;
    virtual void setForeColor(const QColor &color) = 0;
    virtual QFont Font() const = 0;
    virtual void setFont(const QFont &font) = 0;
    virtual QString Caption() const = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual bool AutoSize() const = 0;
    virtual void setAutoSize(bool autoSize) = 0;
    // A bitmap cursor, or the default-constructed QCursor for none.
    virtual QCursor MouseIcon() const = 0;
    virtual void setMouseIcon(const QCursor &icon) = 0;
    // 0 default ... 99 custom (MouseIcon).
    virtual int MousePointer() const = 0;
    virtual void setMousePointer(int pointer) = 0;
    virtual bool Enabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual QColor BackColor() const = 0;
    virtual void setBackColor(const QColor &color) = 0;
    virtual QColor BackColorHover() const = 0;
    virtual void setBackColorHover(const QColor &color) = 0;
    // 0 left, 1 right, 2 centre.
    virtual int Alignment() const = 0;
    virtual void setAlignment(int alignment) = 0;
};

// Event interface of HyButton, implemented by a host that receives the button's events.
class __HyButton : public IDispatch
{
public:
    struct DispId
    {
        static constexpr qint32 Click = 1;
        static constexpr qint32 MouseMove = 2;
        static constexpr qint32 MouseOut = 3;
    };

    virtual void Click() = 0;
    // Button: 1 left, 2 right, 4 middle; Shift: 1 Shift, 2 Ctrl, 4 Alt; X and Y in pixels.
    virtual void MouseMove(short &Button, short &Shift, float &X, float &Y) = 0;
    virtual void MouseOut() = 0;

    qint32 GetIDsOfNames(const QString &name, qint32 *dispId) override
    {
        const qint32 id =
            name.compare(QLatin1String("Click"), Qt::CaseInsensitive) == 0       ? DispId::Click
            : name.compare(QLatin1String("MouseMove"), Qt::CaseInsensitive) == 0 ? DispId::MouseMove
            : name.compare(QLatin1String("MouseOut"), Qt::CaseInsensitive) == 0  ? DispId::MouseOut
                                                                                 : 0;
        if (id == 0)
            return HResult::UnknownName;
        *dispId = id;
        return HResult::Ok;
    }
    qint32 Invoke(qint32 dispId, InvokeKind kind, QVariantList &args, QVariant *) override
    {
        if (kind != InvokeKind::Method)
            return HResult::MemberNotFound;
        switch (dispId) {
        case DispId::Click:
            Click();
            return HResult::Ok;
        case DispId::MouseMove: {
            if (args.size() != 4)
                return HResult::BadParamCount;
            short button = short(args.at(0).toInt());
            short shift = short(args.at(1).toInt());
            float x = args.at(2).toFloat();
            float y = args.at(3).toFloat();
            MouseMove(button, shift, x, y);
            args = {button, shift, x, y};
            return HResult::Ok;
        }
        case DispId::MouseOut:
            MouseOut();
            return HResult::Ok;
        }
        return HResult::MemberNotFound;
    }
};

// Default interface of HyperWizard (dual, hidden, non-extensible).
class _HyperWizard
{
public:
    struct DispId
    {
        static constexpr qint32 DataCount = 0x68030004;
        static constexpr qint32 Text = 0x60030005;
        static constexpr qint32 Value = 0x68030003;
        static constexpr qint32 Pattern = DISPID_TEXT; // the control's user-interface default
        static constexpr qint32 Data = 0x60030007;
        static constexpr qint32 Appearance = 0x68030002;
        static constexpr qint32 BorderStyle = 0x68030001;
        static constexpr qint32 Font = DISPID_FONT;
    };

    virtual ~_HyperWizard() = default;

    virtual int DataCount() const = 0;
    // The pattern (or the current one) filled with data (or the current values) as plain text;
    // with dump, the pattern and the values are loaded too.
    virtual QString Text(const QString &data = QString(), const QString &pattern = QString(),
                         bool dump = false) = 0;
    virtual QString Value() const = 0;
    // Read-only to a host: always refused.
    virtual void setValue(const QString &value) = 0;
    virtual QString Pattern() const = 0;
    virtual void setPattern(const QString &pattern) = 0;
    // The value of field index (from 1); a newValue beginning with "^" stores the rest. Returns
    // the value before the change.
    virtual QString Data(int index, const QString &newValue = QString()) = 0;
    // 0 flat, 1 three-dimensional.
    virtual int Appearance() const = 0;
    virtual void setAppearance(int appearance) = 0;
    // 0 none, 1 fixed single.
    virtual int BorderStyle() const = 0;
    virtual void setBorderStyle(int style) = 0;
    virtual QFont Font() const = 0;
    virtual void setFont(const QFont &font) = 0;
};

// Event interface of HyperWizard, implemented by a host that receives the editor's events.
class __HyperWizard : public IDispatch
{
public:
    struct DispId
    {
        static constexpr qint32 Change = 1;
    };

    // An open field editor was committed.
    virtual void Change() = 0;

    qint32 GetIDsOfNames(const QString &name, qint32 *dispId) override
    {
        if (name.compare(QLatin1String("Change"), Qt::CaseInsensitive) != 0)
            return HResult::UnknownName;
        *dispId = DispId::Change;
        return HResult::Ok;
    }
    qint32 Invoke(qint32 dispId, InvokeKind kind, QVariantList &, QVariant *) override
    {
        if (kind != InvokeKind::Method || dispId != DispId::Change)
            return HResult::MemberNotFound;
        Change();
        return HResult::Ok;
    }
};

} // namespace OrvenControls

// The keys qobject_cast asks a control (or a site) by: the interface identifiers.
Q_DECLARE_INTERFACE(OrvenControls::IDispatch, "{00020400-0000-0000-C000-000000000046}")
Q_DECLARE_INTERFACE(OrvenControls::IConnectionPoint, "{B196B286-BAB4-101A-B69C-00AA00341D07}")
Q_DECLARE_INTERFACE(PersistentControl, "{37D84F60-42CB-11CE-8135-00AA004BB851}")
Q_DECLARE_INTERFACE(OrvenControls::_TitleBox, "{B9DFA2F0-5B4D-4D26-BF1D-B75D74253FAC}")
Q_DECLARE_INTERFACE(OrvenControls::_HyButton, "{539E8431-E3BF-4B75-A6CD-3362E697BFE2}")
Q_DECLARE_INTERFACE(OrvenControls::_HyperWizard, "{09998470-09DF-4112-BE28-F7F1B4B59042}")
