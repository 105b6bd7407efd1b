/*
 * Implements the library's exported entry points and one class object for each class that
 * typeLibrary() describes. The class objects sit in a static vector built on first use.
 * DllGetClassObject returns the class object for a class identifier. DllRegisterServer copies each
 * class, its default and event interfaces, and the type library into ControlRegistry, with a
 * factory closure that calls the class object. Two atomic counters, one for live controls and one
 * for server locks, decide DllCanUnloadNow. A namespace-scope initializer registers everything
 * when the library is loaded.
 */
#include "orvctl.h"

#include "hybutton/hybutton.h"
#include "hyperwizard/hyperwizard.h"
#include "registry/controlregistry.h"
#include "titlebox/titlebox.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QObject>
#include <QWidget>

#include <dlfcn.h>

#include <vector>

namespace OrvenControls {

namespace {

// Controls alive that the library created, and hosts' locks.
QAtomicInt liveObjects;
QAtomicInt serverLocks;

QWidget *newControl(const char *implementation, QWidget *parent)
{
    // Maps a description's implementation name to a concrete control. An unknown name gives null,
    // which CreateInstance reports as ClassNotAvailable.
    if (qstrcmp(implementation, "HyButton") == 0)
        return new HyButton(parent);
    if (qstrcmp(implementation, "TitleBox") == 0)
        return new TitleBox(parent);
    if (qstrcmp(implementation, "HyperWizard") == 0)
        return new HyperWizard(parent);
    return nullptr;
}

// The file this library was loaded from: what a registration names as the classes' server.
QString serverPath()
{
    Dl_info info{};
    // Asks the dynamic loader which file holds this library's own export. If the lookup fails, the
    // result is an empty string and every registration records an empty server.
    if (dladdr(reinterpret_cast<void *>(&DllRegisterServer), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
    return QString();
}

ClassFactory *factoryOf(const QUuid &classId)
{
    // The vector is filled once and never resized afterwards, so pointers to its elements, handed
    // to hosts and captured in registry factories, keep pointing at the same objects.
    static std::vector<ClassFactory> factories = [] {
        std::vector<ClassFactory> list;
        list.reserve(typeLibrary().classes.size());
        for (const ClassDescription &c : typeLibrary().classes)
            list.emplace_back(c);
        return list;
    }();
    for (ClassFactory &f : factories) {
        // A linear search; a class identifier the type library does not describe gives null.
        if (f.description().classId == classId)
            return &f;
    }
    return nullptr;
}

} // namespace

QWidget *ClassFactory::createInstance(QWidget *parent) const
{
    QWidget *control = newControl(m_description.implementation, parent);
    if (control) {
        liveObjects.ref();
        // The count drops when the control is destroyed, however it is destroyed, so each control
        // holds the library for exactly its lifetime.
        QObject::connect(control, &QObject::destroyed, [] { liveObjects.deref(); });
    }
    return control;
}

qint32 ClassFactory::CreateInstance(QWidget *parent, QWidget **control)
{
    if (!control)
        return HResult::Pointer;
    *control = createInstance(parent);
    return *control ? HResult::Ok : HResult::ClassNotAvailable;
}

qint32 ClassFactory::LockServer(bool lock)
{
    // An unlock while the count reads zero is ignored.
    if (lock)
        serverLocks.ref();
    else if (serverLocks.loadRelaxed() > 0)
        serverLocks.deref();
    return HResult::Ok;
}

} // namespace OrvenControls

using namespace OrvenControls;

qint32 DllCanUnloadNow()
{
    // Returns Ok only when no created control is alive and no lock is held; otherwise it returns
    // False, the success code 1.
    return liveObjects.loadRelaxed() == 0 && serverLocks.loadRelaxed() == 0 ? HResult::Ok : HResult::False;
}

qint32 DllGetClassObject(const QUuid *classId, const QUuid *interfaceId, void **object)
{
    if (!object)
        return HResult::Pointer;
    *object = nullptr;
    if (!classId || !interfaceId)
        return HResult::Pointer;
    ClassFactory *factory = factoryOf(*classId);
    if (!factory)
        return HResult::ClassNotAvailable;
    // A host may ask for either IClassFactory or IUnknown; any other interface identifier gives
    // NoInterface.
    if (*interfaceId != ClassFactory::interfaceId() && *interfaceId != ClassFactory::baseInterfaceId())
        return HResult::NoInterface;
    *object = static_cast<IClassFactory *>(factory);
    return HResult::Ok;
}

qint32 DllRegisterServer()
{
    const TypeLibraryDescription &library = typeLibrary();
    const QString server = serverPath();

    ControlRegistry::registerTypeLibrary(
        {library.libId, library.version(), library.helpString, library.locale, server});
    for (const ClassDescription &c : library.classes) {
        const ClassFactory *factory = factoryOf(c.classId);
        ControlRegistry::ClassRegistration r;
        r.classId = c.classId;
        r.progId = c.progId;
        r.name = c.name;
        r.defaultInterface = c.defaultInterface.iid;
        r.eventInterface = c.eventInterface.iid;
        r.typeLibrary = library.libId;
        r.typeLibraryVersion = library.version();
        r.isControl = c.isControl;
        r.miscStatus = c.miscStatus;
        r.toolboxBitmap = toolboxBitmapPath(c.toolboxBitmap);
        r.server = server;
        // factoryOf is non-null here because each class comes from the same typeLibrary() list the
        // vector was built from.
        r.factory = [factory](QWidget *parent) { return factory->createInstance(parent); };
        ControlRegistry::registerClass(r);
        // Both interfaces are recorded under this library's identifier and version, so they can be
        // matched to its type-library entry.
        for (const InterfaceDescription *i : {&c.defaultInterface, &c.eventInterface})
            ControlRegistry::registerInterface({i->iid, i->name, library.libId, library.version()});
    }
    return HResult::Ok;
}

qint32 DllUnregisterServer()
{
    const TypeLibraryDescription &library = typeLibrary();
    for (const ClassDescription &c : library.classes) {
        // Entries are removed by the same identifiers that registration used, and the results are
        // ignored, so unregistering twice still returns Ok.
        ControlRegistry::unregisterClass(c.classId);
        ControlRegistry::unregisterInterface(c.defaultInterface.iid);
        ControlRegistry::unregisterInterface(c.eventInterface.iid);
    }
    ControlRegistry::unregisterTypeLibrary(library.libId);
    return HResult::Ok;
}

namespace {

// Loading the library registers its classes.
[[maybe_unused]] const bool attached = [] { return DllRegisterServer() == HResult::Ok; }();

} // namespace
