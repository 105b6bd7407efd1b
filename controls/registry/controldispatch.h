#pragma once

#include "registry/orvctlinterfaces.h"
#include "registry/typelibrary.h"

#include <QPointer>
#include <QVariant>
#include <QVariantList>

#include <functional>

class QObject;

namespace OrvenControls {

// A caller's value for a member of the given type as the control's Qt property of type target
// takes it: a colour number as the QColor or the OLE_COLOR number the control keeps, a 16-bit
// member refusing what does not fit, a Boolean only from a truth value, a number or the words
// True and False. Ok with the value in out, or TypeMismatch or Overflow and out untouched. An
// invalid target takes the converted value as it comes.
qint32 ConvertToControl(VarType type, const QVariant &in, QMetaType target, QVariant *out);

// A live control seen through its dispatch interface: members found by name or dispatch
// identifier, values in the interface's own types (a colour is an OLE_COLOR number, a 16-bit
// member refuses what does not fit), carried out by the control's Qt properties and invokable
// methods. A member the interface declares but the control does not carry answers
// MemberNotFound. Every call returns one of the codes in hresult.h.
class ControlDispatch
{
public:
    // Through the default interface of the control's class.
    explicit ControlDispatch(QObject *control);
    ControlDispatch(QObject *control, const InterfaceDescription &interface);

    bool isValid() const;
    const InterfaceDescription *interfaceDescription() const { return m_interface; }
    // The event interface of the control's class; nullptr through another interface.
    const InterfaceDescription *eventInterfaceDescription() const { return m_events; }

    qint32 idOfName(const QString &name, qint32 *dispId) const;
    // args: a method's arguments in order (trailing optional ones may be left off), or the one
    // value of a put.
    qint32 invoke(qint32 dispId, InvokeKind kind, const QVariantList &args = {}, QVariant *result = nullptr);

    qint32 get(const QString &name, QVariant *value);
    // Puts a value or an object reference, as the member takes it.
    qint32 put(const QString &name, const QVariant &value);
    qint32 call(const QString &name, const QVariantList &args, QVariant *result = nullptr);

    // Calls handler with the event's arguments, in the event interface's types, each time the
    // control raises the event with that dispatch identifier, until context (or the control)
    // goes; without a context, for as long as the control lives.
    qint32 connectEvent(qint32 dispId, QObject *context, std::function<void(const QVariantList &)> handler);

    // The number of the error the control raised, after a call answered HResult::Exception.
    int errorNumber() const { return m_errorNumber; }

private:
    qint32 getProperty(const MemberDescription &member, QVariant *result);
    qint32 putProperty(const MemberDescription &member, const QVariant &value);
    qint32 callMethod(const MemberDescription &member, const QVariantList &args, QVariant *result);

    QPointer<QObject> m_control;
    const InterfaceDescription *m_interface = nullptr;
    const InterfaceDescription *m_events = nullptr;
    int m_errorNumber = 0;
};

} // namespace OrvenControls
