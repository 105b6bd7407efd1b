/*
 * Lets a dispatch client drive a live Qt control through the interface descriptions of its class.
 * invoke checks a member's kind against the kind of call, then routes it to getProperty,
 * putProperty or callMethod. Those carry it out through the control's meta-object, with toQt and
 * fromQt translating values between the interface's types and the Qt types. connectEvent attaches
 * an EventSink to a matching signal so the handler gets the event's arguments already in interface
 * types. A ControlError thrown by the control becomes HResult::Exception, and its number is kept
 * in m_errorNumber; each invoke clears that number first.
 */
#include "controldispatch.h"
#include "olecolor.h"

#include "hyperwizard/core/controlerror.h"
#include "registry/hresult.h"

#include <QColor>
#include <QCursor>
#include <QFont>
#include <QImage>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QPixmap>

#include <cmath>
#include <limits>

namespace OrvenControls {

namespace {

// A whole number as a dispatch client passes it; fractions go to the nearest whole number, a
// half to the even neighbour.
bool wholeNumber(const QVariant &in, qint64 *value)
{
    // A Boolean counts as a whole number: True is -1 and False is 0.
    if (in.metaType().id() == QMetaType::Bool) {
        *value = in.toBool() ? -1 : 0;
        return true;
    }
    bool ok = false;
    const double d = in.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return false;
    // The limit stays under qint64's maximum of about 9.22e18, so the cast below cannot overflow.
    // Larger magnitudes are refused instead of wrapping.
    if (std::fabs(d) > 9.0e18)
        return false;
    *value = qint64(std::nearbyint(d));
    return true;
}

// Qt numbers its GUI types, such as QColor, QFont and QPixmap, in one range; the String case uses
// this test to refuse them.
bool isGuiValue(const QVariant &in)
{
    const int id = in.metaType().id();
    return id >= QMetaType::FirstGuiType && id <= QMetaType::LastGuiType;
}

// Only the built-in numeric types count here. A Bool is tested before this in truthValue, and text
// has its own branch there.
bool isNumber(const QVariant &in)
{
    switch (in.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A truth value as a dispatch client passes it: a Boolean, a number (anything but 0 is True), or
// text that says True or False or holds a number. Any other text ("maybe", "") is no truth value.
bool truthValue(const QVariant &in, bool *value)
{
    double d = 0;
    bool ok = false;
    if (in.metaType().id() == QMetaType::Bool) {
        *value = in.toBool();
        return true;
    }
    // Any other type, a QDate for example, leaves ok false and is refused below.
    if (isNumber(in)) {
        d = in.toDouble(&ok);
    } else if (in.metaType().id() == QMetaType::QString || in.metaType().id() == QMetaType::QByteArray) {
        const QString text = in.toString().trimmed();
        // The comparison runs after trimming and ignores case, so " FALSE " and "true" both match.
        for (const bool word : {true, false}) {
            if (text.compare(word ? QLatin1String("True") : QLatin1String("False"), Qt::CaseInsensitive) ==
                0) {
                *value = word;
                return true;
            }
        }
        // Text that is not a word is read as a number: "0" gives False, "2.5" and "1e3" give True.
        d = text.toDouble(&ok);
    }
    // NaN is refused, but an infinity is nonzero and so counts as True.
    if (!ok || std::isnan(d))
        return false;
    *value = d != 0;
    return true;
}

// Converts a caller's value of the member's type into what the Qt side takes (target), or
// answers why it cannot.
qint32 toQt(VarType type, const QVariant &in, QMetaType target, QVariant *out)
{
    // Each case either returns an error at once or sets the result and breaks to the target check
    // at the end. Variant returns straight away and skips that check.
    qint64 n = 0;
    switch (type) {
    case VarType::OleColor: {
        if (in.metaType().id() == QMetaType::QColor) {
            const QColor color = in.value<QColor>();
            if (!color.isValid())
                return HResult::TypeMismatch;
            if (target.id() == QMetaType::QColor)
                *out = in;
            else
                *out = QVariant::fromValue(ToOleColor(color));
            break;
        }
        // A colour given as a number, e.g. 255 (0x0000FF), becomes FromOleColor(255) for a QColor
        // property, or stays the number 255 otherwise.
        if (!wholeNumber(in, &n))
            return HResult::TypeMismatch;
        // Valid numbers run from 0 to 0xFFFFFFFF, so a negative or a larger number is reported as
        // Overflow, not as a mismatch.
        if (n < 0 || n > qint64(std::numeric_limits<quint32>::max()))
            return HResult::Overflow;
        if (target.id() == QMetaType::QColor) {
            // System colours (high byte set) have no fixed value to give a QColor.
            if (n > 0xFFFFFF)
                return HResult::TypeMismatch;
            *out = FromOleColor(quint32(n));
        } else {
            *out = QVariant::fromValue(quint32(n));
        }
        break;
    }
    // Both take 16-bit values: 40000 gives Overflow, and 3.5 rounds to 4 and passes.
    case VarType::Int16:
    case VarType::MousePointer:
        if (!wholeNumber(in, &n))
            return HResult::TypeMismatch;
        if (n < std::numeric_limits<qint16>::min() || n > std::numeric_limits<qint16>::max())
            return HResult::Overflow;
        *out = int(n);
        break;
    // Alignment is only bounded by the 32-bit range.
    case VarType::Alignment:
        if (!wholeNumber(in, &n))
            return HResult::TypeMismatch;
        if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            return HResult::Overflow;
        *out = int(n);
        break;
    case VarType::Boolean: {
        bool truth = false;
        if (!truthValue(in, &truth))
            return HResult::TypeMismatch;
        *out = truth;
        break;
    }
    // Text that does not read as a number leaves ok false.
    case VarType::Single: {
        bool ok = false;
        const float f = in.toFloat(&ok);
        if (!ok)
            return HResult::TypeMismatch;
        *out = f;
        break;
    }
    // A null variant passes the test and becomes an empty string.
    case VarType::String:
        // Qt would spell out a font or a colour; a dispatch client gets a mismatch.
        if (isGuiValue(in) || (!in.isNull() && !in.canConvert<QString>()))
            return HResult::TypeMismatch;
        *out = in.toString();
        break;
    case VarType::Variant:
        *out = in;
        return HResult::Ok;
    case VarType::Picture: {
        // A pointer image keeps its hot spot and its black-and-white form.
        if (in.metaType().id() == QMetaType::QCursor && target.id() == QMetaType::QCursor) {
            *out = in;
            break;
        }
        QPixmap picture;
        if (in.metaType().id() == QMetaType::QPixmap)
            picture = in.value<QPixmap>();
        else if (in.metaType().id() == QMetaType::QImage)
            picture = QPixmap::fromImage(in.value<QImage>());
        else if (in.metaType().id() == QMetaType::QCursor)
            picture = in.value<QCursor>().pixmap();
        else if (in.isValid())
            return HResult::TypeMismatch;
        // Nothing (an invalid value) clears the picture.
        if (target.id() == QMetaType::QCursor)
            *out = picture.isNull() ? QCursor() : QCursor(picture);
        else
            *out = picture;
        break;
    }
    // Only a real QFont is accepted; no conversion from text or other types is tried.
    case VarType::Font:
        if (in.metaType().id() != QMetaType::QFont)
            return HResult::TypeMismatch;
        *out = in;
        break;
    case VarType::Void:
        return HResult::TypeMismatch;
    }
    // When the property or parameter has a concrete type that differs from the result,
    // QVariant::convert bridges them, e.g. the int made for Int16 into a short parameter. If the
    // conversion fails, the result is TypeMismatch and the caller's out is not touched.
    if (target.isValid() && target.id() != QMetaType::QVariant && out->metaType() != target &&
        !out->convert(target))
        return HResult::TypeMismatch;
    return HResult::Ok;
}

// The Qt side's value in the member's type.
QVariant fromQt(VarType type, const QVariant &value)
{
    // The reverse direction never fails. A QColor goes back as its OLE_COLOR number, and a cursor
    // as its pixmap.
    switch (type) {
    case VarType::OleColor:
        if (value.metaType().id() == QMetaType::QColor) {
            const QColor c = value.value<QColor>();
            return QVariant::fromValue(ToOleColor(c));
        }
        return QVariant::fromValue(value.value<quint32>());
    case VarType::Int16:
        return QVariant::fromValue(qint16(value.toInt()));
    case VarType::MousePointer:
    case VarType::Alignment:
        return value.toInt();
    case VarType::Boolean:
        return value.toBool();
    case VarType::Single:
        return value.toFloat();
    case VarType::String:
        return value.toString();
    case VarType::Picture:
        if (value.metaType().id() == QMetaType::QCursor)
            return value.value<QCursor>().pixmap();
        return value;
    case VarType::Variant:
    case VarType::Font:
    case VarType::Void:
        break;
    }
    return value;
}

// Receives one signal of a control and hands its arguments on, the way QSignalSpy listens: a
// direct connection to a slot index only this object answers.
class EventSink : public QObject
{
public:
    // m_event is held by reference, so the member description must outlive the sink.
    EventSink(QObject *parent, const QMetaMethod &signal, const MemberDescription &event,
              std::function<void(const QVariantList &)> handler)
        : QObject(parent), m_signal(signal), m_event(event), m_handler(std::move(handler))
    {
    }

    bool connectTo(QObject *control)
    {
        // The slot index is QObject's own method count. EventSink declares no Q_OBJECT, so no
        // method on QObject's meta-object has that index, and only the override below receives the
        // call.
        return QMetaObject::connect(control, m_signal.methodIndex(), this,
                                    QObject::staticMetaObject.methodCount(), Qt::DirectConnection);
    }

    int qt_metacall(QMetaObject::Call call, int id, void **a) override
    {
        // QObject::qt_metacall handles QObject's own methods and subtracts their count, so an id
        // of 0 here is the index connected above.
        id = QObject::qt_metacall(call, id, a);
        if (id < 0 || call != QMetaObject::InvokeMetaMethod)
            return id;
        if (id == 0) {
            QVariantList args;
            for (int i = 0; i < m_signal.parameterCount(); ++i) {
                // a[0] is the return slot, so the signal's arguments start at a[1].
                const QVariant raw(m_signal.parameterMetaType(i), a[i + 1]);
                // connectEvent only connects signals whose parameter count equals the event's, so
                // every argument is converted; the raw branch covers any extra ones.
                args << (i < m_event.parameters.size() ? fromQt(m_event.parameters.at(i).type, raw) : raw);
            }
            m_handler(args);
        }
        // Subtracting one tells the caller that this object used up one method index, following
        // the meta-call convention.
        return id - 1;
    }

private:
    QMetaMethod m_signal;
    const MemberDescription &m_event;
    std::function<void(const QVariantList &)> m_handler;
};

bool isPut(InvokeKind kind)
{
    return kind == InvokeKind::PropertyPut || kind == InvokeKind::PropertyPutRef;
}

} // namespace

// out is written only on success, and it may be null to just test whether a value would convert.
qint32 ConvertToControl(VarType type, const QVariant &in, QMetaType target, QVariant *out)
{
    QVariant converted;
    const qint32 hr = toQt(type, in, target, &converted);
    if (HResult::succeeded(hr) && out)
        *out = std::move(converted);
    return hr;
}

// When no class description is found for the control, both interfaces stay null and isValid
// answers false.
ControlDispatch::ControlDispatch(QObject *control) : m_control(control)
{
    if (const ClassDescription *c = findClassOf(control)) {
        m_interface = &c->defaultInterface;
        m_events = &c->eventInterface;
    }
}

ControlDispatch::ControlDispatch(QObject *control, const InterfaceDescription &interface)
    : m_control(control), m_interface(&interface)
{
}

bool ControlDispatch::isValid() const
{
    return m_control && m_interface;
}

qint32 ControlDispatch::idOfName(const QString &name, qint32 *dispId) const
{
    const MemberDescription *member = m_interface ? m_interface->member(name) : nullptr;
    if (!member)
        return HResult::UnknownName;
    *dispId = member->dispId;
    return HResult::Ok;
}

qint32 ControlDispatch::invoke(qint32 dispId, InvokeKind kind, const QVariantList &args, QVariant *result)
{
    // The number is cleared on every call, so errorNumber describes only the latest one.
    m_errorNumber = 0;
    if (!isValid())
        return HResult::Pointer;
    const MemberDescription *member = m_interface->member(dispId);
    if (!member)
        return HResult::MemberNotFound;

    // A method accepts any call kind except a put. A read-only property refuses both puts. A
    // get-put property refuses PutRef, and a get-putref property refuses a plain Put.
    switch (member->kind) {
    case MemberKind::Method:
        if (isPut(kind))
            return HResult::MemberNotFound;
        return callMethod(*member, args, result);
    case MemberKind::PropertyGet:
        if (isPut(kind))
            return HResult::MemberNotFound;
        break;
    case MemberKind::PropertyGetPut:
        if (kind == InvokeKind::PropertyPutRef)
            return HResult::MemberNotFound;
        break;
    case MemberKind::PropertyGetPutRef:
        if (kind == InvokeKind::PropertyPut)
            return HResult::MemberNotFound;
        break;
    }
    if (isPut(kind)) {
        // A put takes exactly one value and a get takes none. Anything else gives BadParamCount
        // before the control is touched.
        if (args.size() != 1)
            return HResult::BadParamCount;
        return putProperty(*member, args.first());
    }
    if (!args.isEmpty())
        return HResult::BadParamCount;
    return getProperty(*member, result);
}

qint32 ControlDispatch::get(const QString &name, QVariant *value)
{
    qint32 dispId = 0;
    const qint32 hr = idOfName(name, &dispId);
    return HResult::succeeded(hr) ? invoke(dispId, InvokeKind::PropertyGet, {}, value) : hr;
}

qint32 ControlDispatch::put(const QString &name, const QVariant &value)
{
    qint32 dispId = 0;
    const qint32 hr = idOfName(name, &dispId);
    if (!HResult::succeeded(hr))
        return hr;
    // Choosing the put kind from the member's own kind means put never fails the Put/PutRef check
    // in invoke.
    const bool byReference = m_interface->member(dispId)->kind == MemberKind::PropertyGetPutRef;
    return invoke(dispId, byReference ? InvokeKind::PropertyPutRef : InvokeKind::PropertyPut, {value});
}

qint32 ControlDispatch::call(const QString &name, const QVariantList &args, QVariant *result)
{
    qint32 dispId = 0;
    const qint32 hr = idOfName(name, &dispId);
    return HResult::succeeded(hr) ? invoke(dispId, InvokeKind::Method, args, result) : hr;
}

qint32 ControlDispatch::connectEvent(qint32 dispId, QObject *context,
                                     std::function<void(const QVariantList &)> handler)
{
    if (!m_control || !handler)
        return HResult::Pointer;
    const MemberDescription *event = m_events ? m_events->member(dispId) : nullptr;
    if (!event)
        return HResult::MemberNotFound;
    const QMetaObject *mo = m_control->metaObject();
    const QByteArray name = event->name.toLatin1();
    // The search runs from the highest index down, so a signal declared in the control's own class
    // is found before a base-class signal with the same name.
    for (int i = mo->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Signal || m.name() != name ||
            m.parameterCount() != event->parameters.size())
            continue;
        // The sink is a child of the context (or of the control) and is deleted together with it,
        // which ends the connection.
        auto *sink = new EventSink(context ? context : m_control.data(), m, *event, std::move(handler));
        if (!sink->connectTo(m_control)) {
            delete sink;
            return HResult::MemberNotFound;
        }
        // Gone with the control as well as with the context.
        if (context && context != m_control)
            QObject::connect(m_control, &QObject::destroyed, sink, &QObject::deleteLater);
        return HResult::Ok;
    }
    return HResult::MemberNotFound;
}

qint32 ControlDispatch::getProperty(const MemberDescription &member, QVariant *result)
{
    const QMetaObject *mo = m_control->metaObject();
    // Properties are looked up by the member's name in Latin-1. A member with no such property on
    // the control, or one that cannot be read, answers MemberNotFound.
    const int index = mo->indexOfProperty(member.name.toLatin1().constData());
    if (index < 0 || !mo->property(index).isReadable())
        return HResult::MemberNotFound;
    try {
        // A ControlError thrown by the property's getter is caught below and turned into
        // Exception.
        const QVariant value = mo->property(index).read(m_control);
        if (result)
            *result = fromQt(member.type, value);
    } catch (const ControlError &e) {
        m_errorNumber = e.number();
        return HResult::Exception;
    }
    return HResult::Ok;
}

qint32 ControlDispatch::putProperty(const MemberDescription &member, const QVariant &value)
{
    const QMetaObject *mo = m_control->metaObject();
    const int index = mo->indexOfProperty(member.name.toLatin1().constData());
    if (index < 0 || !mo->property(index).isWritable())
        return HResult::MemberNotFound;
    const QMetaProperty property = mo->property(index);
    QVariant converted;
    // The value is converted to the property's declared type. On failure, the conversion's error
    // code is returned and nothing is written.
    const qint32 hr = toQt(member.type, value, property.metaType(), &converted);
    if (!HResult::succeeded(hr))
        return hr;
    try {
        // A write that Qt refuses is reported as TypeMismatch.
        if (!property.write(m_control, converted))
            return HResult::TypeMismatch;
    } catch (const ControlError &e) {
        m_errorNumber = e.number();
        return HResult::Exception;
    }
    return HResult::Ok;
}

qint32 ControlDispatch::callMethod(const MemberDescription &member, const QVariantList &args,
                                   QVariant *result)
{
    const qsizetype declared = member.parameters.size();
    if (args.size() > declared)
        return HResult::BadParamCount;

    // The invokable taking every declared parameter; omitted optional ones get their defaults.
    const QMetaObject *mo = m_control->metaObject();
    const QByteArray name = member.name.toLatin1();
    QMetaMethod method;
    // Q_INVOKABLE default arguments produce overloads with fewer parameters. Matching the full
    // declared count picks the complete signature, so defaults come from the description. E.g.
    // Text called with one argument gets pattern and dump from their described defaults.
    for (int i = mo->methodCount() - 1; i >= 0 && !method.isValid(); --i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Signal && m.name() == name && m.parameterCount() == declared)
            method = m;
    }
    // More than 10 parameters are refused because QMetaMethod::invoke takes at most 10 arguments.
    if (!method.isValid() || declared > 10)
        return HResult::MemberNotFound;

    QVariantList values;
    for (qsizetype i = 0; i < declared; ++i) {
        const ParameterDescription &p = member.parameters.at(i);
        QVariant given;
        // An invalid variant counts as an omitted argument, so a client can skip an optional
        // parameter in the middle of the list.
        if (i < args.size() && args.at(i).isValid())
            given = args.at(i);
        else if (p.optional)
            given = p.defaultValue;
        else
            return HResult::ParamNotOptional;
        QVariant converted;
        const qint32 hr = toQt(p.type, given, method.parameterMetaType(int(i)), &converted);
        if (!HResult::succeeded(hr))
            return hr;
        values.append(converted);
    }

    // Unused slots keep a default argument with no type name, which invoke treats as absent.
    QGenericArgument a[10];
    for (qsizetype i = 0; i < values.size(); ++i) {
        // A QVariant parameter takes the variant itself, anything else the value it holds.
        if (method.parameterMetaType(int(i)).id() == QMetaType::QVariant)
            a[i] = QGenericArgument("QVariant", &values[i]);
        else
            a[i] = QGenericArgument(values[i].metaType().name(), values[i].constData());
    }
    const QMetaType returnType = method.returnMetaType();
    QVariant returned;
    QGenericReturnArgument ret;
    // A QVariant return fills returned directly. Any other non-void type gets a
    // default-constructed value whose storage invoke overwrites. A void method leaves returned
    // invalid.
    if (returnType.id() == QMetaType::QVariant) {
        ret = QGenericReturnArgument("QVariant", &returned);
    } else if (returnType.id() != QMetaType::Void) {
        returned = QVariant(returnType);
        ret = QGenericReturnArgument(returnType.name(), returned.data());
    }
    try {
        // invoke answers false when the argument types do not match the method's signature, and
        // that is reported as TypeMismatch.
        if (!method.invoke(m_control, Qt::DirectConnection, ret, a[0], a[1], a[2], a[3], a[4], a[5], a[6],
                           a[7], a[8], a[9]))
            return HResult::TypeMismatch;
    } catch (const ControlError &e) {
        m_errorNumber = e.number();
        return HResult::Exception;
    }
    if (result)
        *result = fromQt(member.type, returned);
    return HResult::Ok;
}

} // namespace OrvenControls
