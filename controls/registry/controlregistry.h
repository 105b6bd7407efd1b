#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class QWidget;

// Where hosts find the library's controls: the classes the library has registered, by class
// identifier and by programmatic identifier ("OrvenControls.HyButton"), and the type libraries
// and interfaces it has registered. The library's registration entry points write it and its
// unregistration removes exactly what they wrote; it lives in the process, as the program and its
// controls do.
namespace ControlRegistry {

using Factory = std::function<QWidget *(QWidget *parent)>;

struct ClassRegistration
{
    QUuid classId;
    QString progId;
    QString name;
    QUuid defaultInterface;
    QUuid eventInterface;
    QUuid typeLibrary;
    QString typeLibraryVersion;
    bool isControl = false;
    quint32 miscStatus = 0;
    // The Qt resource of the class's toolbox picture.
    QString toolboxBitmap;
    // The file of the library that serves the class.
    QString server;
    Factory factory;
};

struct TypeLibraryRegistration
{
    QUuid libId;
    QString version;
    QString name;
    quint32 locale = 0;
    QString server;
};

struct InterfaceRegistration
{
    QUuid iid;
    QString name;
    QUuid typeLibrary;
    QString typeLibraryVersion;
};

// Replaces any registration under the same class or programmatic identifier.
void registerClass(const ClassRegistration &registration);
// False when nothing was registered under the class identifier.
bool unregisterClass(const QUuid &classId);
std::optional<ClassRegistration> classRegistration(const QUuid &classId);
std::optional<ClassRegistration> classRegistration(const QString &progId);
// Null when the programmatic identifier is not registered (or was registered without one).
QUuid classIdFromProgId(const QString &progId);

void registerTypeLibrary(const TypeLibraryRegistration &registration);
bool unregisterTypeLibrary(const QUuid &libId);
std::optional<TypeLibraryRegistration> typeLibraryRegistration(const QUuid &libId);

void registerInterface(const InterfaceRegistration &registration);
bool unregisterInterface(const QUuid &iid);
std::optional<InterfaceRegistration> interfaceRegistration(const QUuid &iid);

// nullptr for an identifier nobody registered. Programmatic identifiers are matched without
// regard to case.
QWidget *create(const QString &progId, QWidget *parent = nullptr);
QWidget *create(const QUuid &classId, QWidget *parent = nullptr);
// The programmatic identifiers of every registered class.
QStringList classIds();

} // namespace ControlRegistry
