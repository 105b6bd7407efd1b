#pragma once

#include "registry/hresult.h"
#include "registry/orvctlinterfaces.h"
#include "registry/typelibrary.h"

#include <QUuid>

class QWidget;

namespace OrvenControls {

// The class object of one control class: hands out new instances to a host.
class ClassFactory : public IClassFactory
{
public:
    explicit ClassFactory(const ClassDescription &description) : m_description(description) {}

    // The interface a host asks DllGetClassObject for (or the base interface every object has).
    static QUuid interfaceId() { return IID_IClassFactory; }
    static QUuid baseInterfaceId() { return IID_IUnknown; }

    const ClassDescription &description() const { return m_description; }
    // A new control owned by parent; the library stays in use until it is destroyed.
    QWidget *createInstance(QWidget *parent = nullptr) const;
    qint32 CreateInstance(QWidget *parent, QWidget **control) override;
    qint32 LockServer(bool lock) override;

private:
    const ClassDescription &m_description;
};

} // namespace OrvenControls

// The library's exports. Loading the library registers its classes (there is no separate
// installation step on this platform); the exports register and unregister them again, hand out
// class objects, and tell whether any control or lock still holds the library.
extern "C" {
Q_DECL_EXPORT qint32 DllCanUnloadNow();
// object receives the class's OrvenControls::IClassFactory.
Q_DECL_EXPORT qint32 DllGetClassObject(const QUuid *classId, const QUuid *interfaceId, void **object);
Q_DECL_EXPORT qint32 DllRegisterServer();
Q_DECL_EXPORT qint32 DllUnregisterServer();
}
