#pragma once

#include "registry/orvctlinterfaces.h"

#include <QHash>
#include <QPointer>

#include <memory>

namespace OrvenControls {

class ControlDispatch;

// What every control of the library answers besides its default interface: its members by
// dispatch identifier, and its events to the sinks its hosts advise. A control class derives
// from it beside QWidget and names IDispatch and IConnectionPoint in Q_INTERFACES.
class ControlObject : public IDispatch, public IConnectionPoint
{
public:
    explicit ControlObject(QObject *self);
    ~ControlObject() override;

    qint32 GetIDsOfNames(const QString &name, qint32 *dispId) override;
    qint32 Invoke(qint32 dispId, InvokeKind kind, QVariantList &args, QVariant *result) override;

    qint32 Advise(IDispatch *sink, quint32 *cookie) override;
    qint32 Unadvise(quint32 cookie) override;

private:
    ControlDispatch &dispatch();

    QObject *m_self;
    std::unique_ptr<ControlDispatch> m_dispatch;
    // Each advised sink's connections live in one object, deleted on Unadvise.
    QHash<quint32, QPointer<QObject>> m_connections;
    quint32 m_nextCookie = 1;
};

} // namespace OrvenControls
