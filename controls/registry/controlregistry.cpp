/*
 * Keeps the process-wide registration tables in one Store, created on the first call to store().
 * Classes are keyed by lower-cased programmatic identifier, so a lookup by progId is a map find,
 * while a lookup by class identifier scans every entry. Type libraries and interfaces are hashed
 * by their own identifiers. Creating a control looks up its class either way and calls the factory
 * stored with it.
 */
#include "controlregistry.h"

#include <QHash>
#include <QMap>

namespace ControlRegistry {

namespace {

struct Store
{
    // By programmatic identifier in lower case.
    QMap<QString, ClassRegistration> classes;
    QHash<QUuid, TypeLibraryRegistration> typeLibraries;
    QHash<QUuid, InterfaceRegistration> interfaces;
};

Store &store()
{
    // Because it is initialized on first call, registrations made by orvctl.cpp's load-time
    // initializer find the tables ready, whatever order the files' statics are initialized in.
    static Store s;
    return s;
}

QString key(const QString &progId)
{
    // "OrvenControls.HyButton" becomes "orvencontrols.hybutton", so any spelling of that name in
    // any case reaches the same entry.
    return progId.toLower();
}

QMap<QString, ClassRegistration>::iterator findByClassId(const QUuid &classId)
{
    auto &classes = store().classes;
    // A null class identifier matches nothing, so an entry registered without one can be found,
    // replaced or removed only through its progId.
    if (classId.isNull())
        return classes.end();
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (it->classId == classId)
            return it;
    }
    return classes.end();
}

} // namespace

void registerClass(const ClassRegistration &registration)
{
    auto &classes = store().classes;
    // The entry with the same class identifier is removed first, even if its progId differs, and
    // insert then overwrites any entry under the same lower-cased progId. Re-registering a class
    // under a new progId therefore leaves one entry, not two.
    const auto old = findByClassId(registration.classId);
    if (old != classes.end())
        classes.erase(old);
    classes.insert(key(registration.progId), registration);
}

bool unregisterClass(const QUuid &classId)
{
    const auto it = findByClassId(classId);
    if (it == store().classes.end())
        return false;
    store().classes.erase(it);
    return true;
}

std::optional<ClassRegistration> classRegistration(const QUuid &classId)
{
    const auto it = findByClassId(classId);
    if (it == store().classes.end())
        return std::nullopt;
    return *it;
}

std::optional<ClassRegistration> classRegistration(const QString &progId)
{
    const auto it = store().classes.constFind(key(progId));
    if (it == store().classes.constEnd())
        return std::nullopt;
    return *it;
}

QUuid classIdFromProgId(const QString &progId)
{
    const auto r = classRegistration(progId);
    return r ? r->classId : QUuid();
}

void registerTypeLibrary(const TypeLibraryRegistration &registration)
{
    store().typeLibraries.insert(registration.libId, registration);
}

bool unregisterTypeLibrary(const QUuid &libId)
{
    // QHash::remove returns how many entries it removed, so this is true only if the identifier
    // was present.
    return store().typeLibraries.remove(libId) > 0;
}

std::optional<TypeLibraryRegistration> typeLibraryRegistration(const QUuid &libId)
{
    const auto it = store().typeLibraries.constFind(libId);
    if (it == store().typeLibraries.constEnd())
        return std::nullopt;
    return *it;
}

void registerInterface(const InterfaceRegistration &registration)
{
    store().interfaces.insert(registration.iid, registration);
}

bool unregisterInterface(const QUuid &iid)
{
    return store().interfaces.remove(iid) > 0;
}

std::optional<InterfaceRegistration> interfaceRegistration(const QUuid &iid)
{
    const auto it = store().interfaces.constFind(iid);
    if (it == store().interfaces.constEnd())
        return std::nullopt;
    return *it;
}

QWidget *create(const QString &progId, QWidget *parent)
{
    const auto it = store().classes.constFind(key(progId));
    // Gives null both for an unregistered progId and for a registration that has no factory.
    return it == store().classes.constEnd() || !it->factory ? nullptr : it->factory(parent);
}

QWidget *create(const QUuid &classId, QWidget *parent)
{
    const auto it = findByClassId(classId);
    return it == store().classes.end() || !it->factory ? nullptr : it->factory(parent);
}

QStringList classIds()
{
    QStringList ids;
    // QMap iterates in key order, so the list is sorted by lower-cased progId, but each progId is
    // given in the case it was registered with.
    for (const ClassRegistration &r : store().classes)
        ids << r.progId;
    return ids;
}

} // namespace ControlRegistry
