/*
 * Gives a control late-bound access to its members and sends its events to host sinks, on behalf
 * of the QObject it is constructed with. Name lookups and calls go to a ControlDispatch that is
 * created from that object on first use. Advise connects each member of the control's event
 * interface to a sink through one holder QObject per sink, stored under a cookie. Unadvise deletes
 * that sink's holder, and the destructor deletes any holders still stored.
 */
#include "controlobject.h"

#include "registry/controldispatch.h"

#include <QObject>

namespace OrvenControls {

ControlObject::ControlObject(QObject *self) : m_self(self) {}

ControlObject::~ControlObject()
{
    // A holder already destroyed, for example together with its parent m_self, reads as null
    // through its QPointer, and deleting null does nothing.
    for (const QPointer<QObject> &connections : std::as_const(m_connections))
        delete connections.data();
}

ControlDispatch &ControlObject::dispatch()
{
    // Made on first use: the control's class is known only once it is fully constructed.
    if (!m_dispatch)
        m_dispatch = std::make_unique<ControlDispatch>(m_self);
    return *m_dispatch;
}

qint32 ControlObject::GetIDsOfNames(const QString &name, qint32 *dispId)
{
    if (!dispId)
        return HResult::Pointer;
    return dispatch().idOfName(name, dispId);
}

qint32 ControlObject::Invoke(qint32 dispId, InvokeKind kind, QVariantList &args, QVariant *result)
{
    return dispatch().invoke(dispId, kind, args, result);
}

qint32 ControlObject::Advise(IDispatch *sink, quint32 *cookie)
{
    if (!sink || !cookie)
        return HResult::Pointer;
    const InterfaceDescription *events = dispatch().eventInterfaceDescription();
    if (!events)
        return HResult::NoInterface;
    auto *connections = new QObject(m_self);
    for (const MemberDescription &event : events->members) {
        const qint32 id = event.dispId;
        // The arguments are copied because Invoke takes a non-const reference, so any by-reference
        // changes the sink makes are dropped.
        const qint32 hr = dispatch().connectEvent(id, connections, [sink, id](const QVariantList &args) {
            QVariantList passed = args;
            sink->Invoke(id, InvokeKind::Method, passed, nullptr);
        });
        // If any one event fails to connect, the whole advise fails: the holder is deleted and
        // *cookie is left untouched.
        if (!HResult::succeeded(hr)) {
            delete connections;
            return hr;
        }
    }
    *cookie = m_nextCookie++;
    m_connections.insert(*cookie, connections);
    return HResult::Ok;
}

qint32 ControlObject::Unadvise(quint32 cookie)
{
    const auto it = m_connections.find(cookie);
    // An unknown or already-removed cookie gives False, which HResult::succeeded still counts as
    // success.
    if (it == m_connections.end())
        return HResult::False;
    delete it->data();
    m_connections.erase(it);
    return HResult::Ok;
}

} // namespace OrvenControls
