/*
 * Builds the fixed description of the control library that hosts see: the three control classes
 * with their dual default interfaces and event interfaces, every member's dispatch identifier,
 * parameters and help text, and the version block. typeLibrary() builds it once on first use and
 * keeps it for the life of the program, so every pointer the find functions return stays valid.
 * Those functions search it linearly, matching identifiers exactly and names or prog ids without
 * regard to case. The interface-identifier resources are produced as bytes from a fixed table,
 * with the same identifiers the class descriptions use.
 */
#include "typelibrary.h"

#include "orvctlinterfaces.h"

#include <QMetaObject>
#include <QObject>
#include <QtEndian>

namespace OrvenControls {

namespace {

// These hints are shared by all three classes; only TitleBox adds a hint of its own.
constexpr quint32 ControlMiscStatus =
    SetClientSiteFirst | ActivateWhenVisible | InsideOut | CantLinkInside | RecomposeOnResize;

// Every default interface is marked dual, hidden and non-extensible, and takes over the member
// list by move.
InterfaceDescription defaultInterface(const QString &name, const QUuid &iid, QList<MemberDescription> members)
{
    InterfaceDescription d;
    d.name = name;
    d.iid = iid;
    d.dual = true;
    d.hidden = true;
    d.nonExtensible = true;
    d.members = std::move(members);
    return d;
}

// Only hidden is set, so an event interface stays a pure dispatch interface that may be extended.
InterfaceDescription eventInterface(const QString &name, const QUuid &iid, QList<MemberDescription> events)
{
    InterfaceDescription d;
    d.name = name;
    d.iid = iid;
    d.hidden = true;
    d.members = std::move(events);
    return d;
}

// Builds a property entry without parameters and not marked as the UI default; a null description
// becomes an empty string, so the member carries no help text.
MemberDescription property(const char *name, qint32 dispId, MemberKind kind, VarType type,
                           const char *description = nullptr)
{
    return {QString::fromLatin1(name),
            dispId,
            kind,
            type,
            description ? QString::fromLatin1(description) : QString(),
            {},
            false};
}

// Events are described as methods that return Void and carry no help text.
MemberDescription event(const char *name, qint32 dispId, QList<ParameterDescription> parameters = {})
{
    return {QString::fromLatin1(name), dispId, MemberKind::Method, VarType::Void, QString(),
            std::move(parameters),     false};
}

// Short names used to keep the member tables readable.
const MemberKind GetPut = MemberKind::PropertyGetPut;
const MemberKind GetPutRef = MemberKind::PropertyGetPutRef;

// The banner exposes thirteen properties and raises no events.
ClassDescription titleBox()
{
    ClassDescription c;
    c.name = QStringLiteral("TitleBox");
    c.progId = QStringLiteral("OrvenControls.TitleBox");
    c.classId = CLSID_TitleBox;
    c.defaultInterface = defaultInterface(
        QStringLiteral("_TitleBox"), IID__TitleBox,
        {
            property("BackColor", _TitleBox::DispId::BackColor, GetPut, VarType::OleColor,
                     "Returns/sets the background color used to display text and graphics in an object."),
            property("Picture1", _TitleBox::DispId::Picture1, GetPutRef, VarType::Picture,
                     "Returns/sets a graphic to be displayed in a control."),
            property("Picture2", _TitleBox::DispId::Picture2, GetPutRef, VarType::Picture),
            property("FontColor1", _TitleBox::DispId::FontColor1, GetPut, VarType::OleColor),
            property("FontColor2", _TitleBox::DispId::FontColor2, GetPut, VarType::OleColor),
            property("FontColor3", _TitleBox::DispId::FontColor3, GetPut, VarType::OleColor),
            property("LineColor", _TitleBox::DispId::LineColor, GetPut, VarType::OleColor),
            property("Text1", _TitleBox::DispId::Text1, GetPut, VarType::Variant),
            property("Text2", _TitleBox::DispId::Text2, GetPut, VarType::Variant),
            property("Text3", _TitleBox::DispId::Text3, GetPut, VarType::Variant),
            property("Font", _TitleBox::DispId::Font, GetPutRef, VarType::Font, "Returns a Font object."),
            property("LineStart", _TitleBox::DispId::LineStart, GetPut, VarType::Int16),
            property("LineThick", _TitleBox::DispId::LineThick, GetPut, VarType::Int16),
        });
    // The event interface has no members but is still described, so findInterface finds its
    // identifier and it has an identifier resource.
    c.eventInterface = eventInterface(QStringLiteral("__TitleBox"), DIID___TitleBox, {});
    // A banner may be docked to an edge of its window.
    c.miscStatus = ControlMiscStatus | Alignable;
    // toolboxBitmapPath answers only for the numbers the classes list here, so a new number must
    // also be set on a class.
    c.toolboxBitmap = 30002;
    c.implementation = "TitleBox";
    return c;
}

// The button exposes fifteen properties and raises Click, MouseMove and MouseOut.
ClassDescription hyButton()
{
    ClassDescription c;
    c.name = QStringLiteral("HyButton");
    c.progId = QStringLiteral("OrvenControls.HyButton");
    c.classId = CLSID_HyButton;
    c.defaultInterface = defaultInterface(
        QStringLiteral("_HyButton"), IID__HyButton,
        {
            property("PictureLeft", _HyButton::DispId::PictureLeft, GetPutRef, VarType::Picture),
            property("PictureMain", _HyButton::DispId::PictureMain, GetPutRef, VarType::Picture),
            property("PictureRight", _HyButton::DispId::PictureRight, GetPutRef, VarType::Picture),
            property("FontHover", _HyButton::DispId::FontHover, GetPutRef, VarType::Font),
            property("ForeColorHover", _HyButton::DispId::ForeColorHover, GetPut, VarType::OleColor),
            property("ForeColor", _HyButton::DispId::ForeColor, GetPut, VarType::OleColor),
            property("Font", _HyButton::DispId::Font, GetPutRef, VarType::Font),
            property("Caption", _HyButton::DispId::Caption, GetPut, VarType::String),
            property("AutoSize", _HyButton::DispId::AutoSize, GetPut, VarType::Boolean),
            property("MouseIcon", _HyButton::DispId::MouseIcon, GetPutRef, VarType::Picture),
            property("MousePointer", _HyButton::DispId::MousePointer, GetPut, VarType::MousePointer),
            property("Enabled", _HyButton::DispId::Enabled, GetPut, VarType::Boolean),
            property("BackColor", _HyButton::DispId::BackColor, GetPut, VarType::OleColor),
            property("BackColorHover", _HyButton::DispId::BackColorHover, GetPut, VarType::OleColor),
            property("Alignment", _HyButton::DispId::Alignment, GetPut, VarType::Alignment),
        });
    // The MouseMove parameters use the ParameterDescription defaults: passed by reference and not
    // optional.
    c.eventInterface = eventInterface(QStringLiteral("__HyButton"), DIID___HyButton,
                                      {
                                          event("Click", __HyButton::DispId::Click),
                                          event("MouseMove", __HyButton::DispId::MouseMove,
                                                {{QStringLiteral("Button"), VarType::Int16},
                                                 {QStringLiteral("Shift"), VarType::Int16},
                                                 {QStringLiteral("X"), VarType::Single},
                                                 {QStringLiteral("Y"), VarType::Single}}),
                                          event("MouseOut", __HyButton::DispId::MouseOut),
                                      });
    c.miscStatus = ControlMiscStatus;
    c.toolboxBitmap = 30001;
    c.implementation = "HyButton";
    return c;
}

ClassDescription hyperWizard()
{
    ClassDescription c;
    c.name = QStringLiteral("HyperWizard");
    c.progId = QStringLiteral("OrvenControls.HyperWizard");
    c.classId = CLSID_HyperWizard;

    // Text is a method whose three parameters are all optional: Data and Pattern default to the
    // empty string and Dump to false.
    MemberDescription text{QStringLiteral("Text"),
                           _HyperWizard::DispId::Text,
                           MemberKind::Method,
                           VarType::String,
                           QStringLiteral("Returns the text value of the control"),
                           {{QStringLiteral("Data"), VarType::String, true, true, QString()},
                            {QStringLiteral("Pattern"), VarType::String, true, true, QString()},
                            {QStringLiteral("Dump"), VarType::Boolean, true, true, false}},
                           false};
    // Index has no default and must be given; NewValue may be left out, in which case it is the
    // empty string.
    MemberDescription data{QStringLiteral("Data"),
                           _HyperWizard::DispId::Data,
                           MemberKind::Method,
                           VarType::String,
                           QStringLiteral("Returns/sets the value of the specified field"),
                           {{QStringLiteral("Index"), VarType::Int16, true, false, QVariant()},
                            {QStringLiteral("NewValue"), VarType::String, true, true, QString()}},
                           false};
    // Pattern is the only member of the library marked as the user-interface default, so it is
    // built first and then flagged.
    MemberDescription pattern = property("Pattern", _HyperWizard::DispId::Pattern, GetPut, VarType::String,
                                         "Returns/sets the input pattern of the control");
    pattern.uiDefault = true;

    // The order of this list is the order of the description, and member() returns the first match
    // in that order.
    c.defaultInterface = defaultInterface(
        QStringLiteral("_HyperWizard"), IID__HyperWizard,
        {
            property("DataCount", _HyperWizard::DispId::DataCount, MemberKind::PropertyGet, VarType::Int16),
            text,
            property("Value", _HyperWizard::DispId::Value, GetPut, VarType::String,
                     "Returns the data of the currently selected field if any"),
            pattern,
            data,
            property("Appearance", _HyperWizard::DispId::Appearance, GetPut, VarType::Int16,
                     "Returns/sets whether or not an object is painted at run time with 3-D effects."),
            property("BorderStyle", _HyperWizard::DispId::BorderStyle, GetPut, VarType::Int16,
                     "Returns/sets the border style for an object."),
            property("Font", _HyperWizard::DispId::Font, GetPutRef, VarType::Font, "Returns a Font object."),
        });
    c.eventInterface = eventInterface(QStringLiteral("__HyperWizard"), DIID___HyperWizard,
                                      {event("Change", __HyperWizard::DispId::Change)});
    c.miscStatus = ControlMiscStatus;
    c.toolboxBitmap = 30000;
    c.implementation = "HyperWizard";
    return c;
}

// Pairs the name of a resource type with the identifier whose bytes that resource holds.
struct InterfaceIdResource
{
    const char *type;
    const QUuid *iid;
};

// Each class has two entries: one for its default interface and one for its event interface.
// interfaceIdResourceTypes lists them in this order.
const InterfaceIdResource InterfaceIdResources[] = {
    {"_IID_TITLEBOX", &IID__TitleBox},       {"_SRCIID_TITLEBOX", &DIID___TitleBox},
    {"_IID_HYBUTTON", &IID__HyButton},       {"_SRCIID_HYBUTTON", &DIID___HyButton},
    {"_IID_HYPERWIZARD", &IID__HyperWizard}, {"_SRCIID_HYPERWIZARD", &DIID___HyperWizard},
};

} // namespace

// Returns a pointer into members, not a copy; it stays valid as long as the description that owns
// the list.
const MemberDescription *InterfaceDescription::member(qint32 dispId) const
{
    for (const MemberDescription &m : members) {
        if (m.dispId == dispId)
            return &m;
    }
    return nullptr;
}

// For example, "backcolor" finds the member named "BackColor".
const MemberDescription *InterfaceDescription::member(const QString &name) const
{
    for (const MemberDescription &m : members) {
        if (m.name.compare(name, Qt::CaseInsensitive) == 0)
            return &m;
    }
    return nullptr;
}

// With the values set in typeLibrary() this gives "11.0".
QString TypeLibraryDescription::version() const
{
    return QStringLiteral("%1.%2").arg(majorVersion).arg(minorVersion);
}

const TypeLibraryDescription &typeLibrary()
{
    // A function-local static initialised by a lambda is built exactly once, even when the first
    // calls come from several threads.
    static const TypeLibraryDescription library = [] {
        TypeLibraryDescription l;
        l.name = QStringLiteral("OrvenControls");
        l.helpString = QStringLiteral("OrvenControls");
        l.libId = LIBID_OrvenControls;
        l.majorVersion = 11;
        l.minorVersion = 0;
        l.locale = 1033;
        l.describesControls = true;
        l.targetSystem = QStringLiteral("win32");
        l.importedTypes = {QStringLiteral("IDispatch"),
                           QStringLiteral("OLE_COLOR"),
                           QStringLiteral("Picture"),
                           QStringLiteral("Font"),
                           QStringLiteral("MousePointerConstants"),
                           QStringLiteral("AlignmentConstants")};
        // The registration order that the header documents; the find functions return the first
        // match in this order.
        l.classes = {hyperWizard(), hyButton(), titleBox()};
        return l;
    }();
    return library;
}

// Identifiers are compared exactly; an unknown identifier returns nullptr.
const ClassDescription *findClass(const QUuid &classId)
{
    for (const ClassDescription &c : typeLibrary().classes) {
        if (c.classId == classId)
            return &c;
    }
    return nullptr;
}

// Prog ids match without regard to case, so "orvencontrols.hybutton" finds HyButton.
const ClassDescription *findClassByProgId(const QString &progId)
{
    for (const ClassDescription &c : typeLibrary().classes) {
        if (c.progId.compare(progId, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// For example, an object of a Qt subclass of TitleBox fails the name test on its own class name,
// matches on its superclass "TitleBox", and gets the banner's description.
const ClassDescription *findClassOf(const QObject *control)
{
    if (!control)
        return nullptr;
    // The most derived class the library implements, so a subclass still finds its interface.
    for (const QMetaObject *mo = control->metaObject(); mo; mo = mo->superClass()) {
        for (const ClassDescription &c : typeLibrary().classes) {
            if (qstrcmp(mo->className(), c.implementation) == 0)
                return &c;
        }
    }
    return nullptr;
}

// Both interfaces of each class are checked, so an event-interface identifier also returns its
// description.
const InterfaceDescription *findInterface(const QUuid &iid)
{
    for (const ClassDescription &c : typeLibrary().classes) {
        if (c.defaultInterface.iid == iid)
            return &c.defaultInterface;
        if (c.eventInterface.iid == iid)
            return &c.eventInterface;
    }
    return nullptr;
}

// For example, 30002 gives ":/orvctl/toolbox/30002.bmp", and a number that no class uses gives an
// empty string.
QString toolboxBitmapPath(int resource)
{
    // Not looked up in the resources: registration runs while the library loads, possibly
    // before its resources are.
    for (const ClassDescription &c : typeLibrary().classes) {
        if (c.toolboxBitmap == resource)
            return QStringLiteral(":/orvctl/toolbox/%1.bmp").arg(resource);
    }
    return QString();
}

// The names come back in table order, as they are written.
QStringList interfaceIdResourceTypes()
{
    QStringList types;
    for (const InterfaceIdResource &r : InterfaceIdResources)
        types << QString::fromLatin1(r.type);
    return types;
}

// Gives 16 bytes: data1 as four little-endian bytes at offset 0, data2 and data3 as two
// little-endian bytes each at 4 and 6, then the eight data4 bytes unchanged. For example, a data1
// of 0x12345678 is written as 78 56 34 12.
QByteArray guidBytes(const QUuid &id)
{
    QByteArray bytes(16, '\0');
    qToLittleEndian<quint32>(id.data1, bytes.data());
    qToLittleEndian<quint16>(id.data2, bytes.data() + 4);
    qToLittleEndian<quint16>(id.data3, bytes.data() + 6);
    for (int i = 0; i < 8; ++i)
        bytes[8 + i] = char(id.data4[i]);
    return bytes;
}

// The type name matches without regard to case. The result is 20 bytes: the length 16 as four
// little-endian bytes (10 00 00 00), followed by guidBytes of the identifier.
QByteArray interfaceIdResource(const QString &type)
{
    for (const InterfaceIdResource &r : InterfaceIdResources) {
        if (type.compare(QLatin1String(r.type), Qt::CaseInsensitive) == 0) {
            QByteArray bytes(4, '\0');
            qToLittleEndian<quint32>(16, bytes.data());
            return bytes + guidBytes(*r.iid);
        }
    }
    return QByteArray();
}

// A field that is present but has a null value is returned as "", so a null result always means
// the field is missing.
QString VersionInfo::field(const QString &name) const
{
    for (const VersionField &f : fields) {
        if (f.name == name)
            return f.value.isNull() ? QStringLiteral("") : f.value;
    }
    return QString();
}

// The match is case-sensitive, as in field().
bool VersionInfo::hasField(const QString &name) const
{
    for (const VersionField &f : fields) {
        if (f.name == name)
            return true;
    }
    return false;
}

const VersionInfo &versionInfo()
{
    // The values fill the VersionInfo members in declaration order: the file and product versions,
    // language, code page, file type, target system, then the fields. The text versions
    // "1.00.0009" must match the numeric {1, 0, 0, 9}.
    static const VersionInfo info{
        {1, 0, 0, 9},
        {1, 0, 0, 9},
        0x0409,
        1200,
        QStringLiteral("DLL"),
        QStringLiteral("win32"),
        {
            {QStringLiteral("CompanyName"), QStringLiteral("N/A")},
            {QStringLiteral("ProductName"), QStringLiteral("OrvenControls")},
            {QStringLiteral("FileVersion"), QStringLiteral("1.00.0009")},
            {QStringLiteral("ProductVersion"), QStringLiteral("1.00.0009")},
            {QStringLiteral("InternalName"), QStringLiteral("orvctl")},
            {QStringLiteral("OriginalFilename"), QStringLiteral("orvctl.ocx")},
            // Present and empty: marks the file as one that registers itself.
            {QStringLiteral("OLESelfRegister"), QStringLiteral("")},
        },
    };
    return info;
}

} // namespace OrvenControls
