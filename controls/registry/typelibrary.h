#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

class QObject;

// The binary face of the library as a host sees it: the type library "OrvenControls" with its
// three control classes, their dispatch and event interfaces, every member's dispatch identifier,
// and the fixed identifiers the host keeps. Nothing here may change from release to release:
// the program's stored window layouts and its calls refer to these names and numbers.
namespace OrvenControls {

// The value types members take and return.
enum class VarType
{
    Void,
    Int16,
    Single,
    Boolean,
    String,
    Variant,  // any value
    OleColor, // &H00BBGGRR
    Picture,
    Font,
    MousePointer, // the pointer codes 0 default ... 99 custom
    Alignment,    // 0 left, 1 right, 2 centre
};

enum class MemberKind
{
    PropertyGet,       // read only
    PropertyGetPut,    // takes a value
    PropertyGetPutRef, // takes an object reference
    Method,
};

struct ParameterDescription
{
    QString name;
    VarType type;
    bool byRef = true;
    bool optional = false;
    // The value an omitted optional parameter takes.
    QVariant defaultValue{};
};

struct MemberDescription
{
    QString name;
    qint32 dispId;
    MemberKind kind;
    // The property's type, or a method's return type.
    VarType type;
    // Empty where the member carries none.
    QString description;
    QList<ParameterDescription> parameters;
    // The member a container edits first (the control's user-interface default).
    bool uiDefault = false;
};

struct InterfaceDescription
{
    QString name;
    QUuid iid;
    // Default interfaces are dual, hidden and non-extensible; event interfaces are hidden
    // pure dispatch interfaces.
    bool dual = false;
    bool hidden = true;
    bool nonExtensible = false;
    QList<MemberDescription> members;

    const MemberDescription *member(qint32 dispId) const;
    // Names are matched without regard to case, as dispatch clients look them up.
    const MemberDescription *member(const QString &name) const;
};

// The container hints of a control class, as its registration carries them.
enum MiscStatus : quint32
{
    RecomposeOnResize = 0x1,
    CantLinkInside = 0x10,
    InsideOut = 0x80,
    ActivateWhenVisible = 0x100,
    Alignable = 0x8000,
    SetClientSiteFirst = 0x20000,
};

struct ClassDescription
{
    QString name;
    QString progId;
    QUuid classId;
    InterfaceDescription defaultInterface;
    InterfaceDescription eventInterface;
    bool isControl = true;
    bool hasEvents = true;
    quint32 miscStatus;
    // Resource number of the picture a toolbox shows for the class.
    int toolboxBitmap;
    // The Qt class that implements it.
    const char *implementation;
};

struct TypeLibraryDescription
{
    QString name;
    QString helpString;
    QUuid libId;
    quint16 majorVersion;
    quint16 minorVersion;
    quint32 locale;
    bool describesControls;
    QString targetSystem;
    // Types the members use that the library takes from elsewhere.
    QStringList importedTypes;
    // In registration order: HyperWizard, HyButton, TitleBox.
    QList<ClassDescription> classes;

    QString version() const;
};

const TypeLibraryDescription &typeLibrary();

// nullptr when the library has no such class or interface.
const ClassDescription *findClass(const QUuid &classId);
const ClassDescription *findClassByProgId(const QString &progId);
const ClassDescription *findClassOf(const QObject *control);
const InterfaceDescription *findInterface(const QUuid &iid);

// The Qt resource holding the picture a toolbox shows for a class (16 × 15 pixels), by resource
// number; empty for a number the library does not hold.
QString toolboxBitmapPath(int resource);

// The interface-identifier resources ("_IID_TITLEBOX", "_SRCIID_TITLEBOX", ...): a 32-bit
// little-endian length 16 followed by the identifier in its in-memory byte order. Empty for a
// type the library does not hold.
QStringList interfaceIdResourceTypes();
QByteArray interfaceIdResource(const QString &type);
// An identifier in the byte order a GUID has in memory (first three fields little-endian).
QByteArray guidBytes(const QUuid &id);

struct VersionField
{
    QString name;
    QString value;
};

struct VersionInfo
{
    quint16 fileVersion[4];
    quint16 productVersion[4];
    quint16 language; // US English
    quint16 codePage; // Unicode
    QString fileType;
    QString targetSystem;
    // In the order of the version block.
    QList<VersionField> fields;

    // A missing field is a null string, a present empty one is "".
    QString field(const QString &name) const;
    bool hasField(const QString &name) const;
};

const VersionInfo &versionInfo();

} // namespace OrvenControls
