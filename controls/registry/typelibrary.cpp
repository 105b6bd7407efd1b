#include "typelibrary.h"

#include <QMetaObject>
#include <QObject>
#include <QtEndian>

namespace OrvenControls {

namespace {

// Fixed once chosen; hosts keep them. Constant-initialised, as registration runs while the
// library loads.
constexpr QUuid LibraryId(0x0FB6E011, 0x72A1, 0x49F4, 0xA8, 0xFD, 0xED, 0x46, 0xE1, 0x3A, 0x65, 0x60);
constexpr QUuid TitleBoxClassId(0xB75D7D5D, 0x3FC6, 0x46D4, 0x83, 0x04, 0x90, 0xFC, 0x2B, 0x8B, 0xBD, 0xC7);
constexpr QUuid TitleBoxIid(0xB9DFA2F0, 0x5B4D, 0x4D26, 0xBF, 0x1D, 0xB7, 0x5D, 0x74, 0x25, 0x3F, 0xAC);
constexpr QUuid TitleBoxEventsIid(0xBC9FBB87, 0x6532, 0x4827, 0xA1, 0x91, 0x8B, 0x3C, 0x27, 0xF1, 0x16, 0xFC);
constexpr QUuid HyButtonClassId(0x9969C728, 0xBE09, 0x4BBB, 0xBF, 0xA2, 0x53, 0x1B, 0xAD, 0x57, 0x86, 0xF4);
constexpr QUuid HyButtonIid(0x539E8431, 0xE3BF, 0x4B75, 0xA6, 0xCD, 0x33, 0x62, 0xE6, 0x97, 0xBF, 0xE2);
constexpr QUuid HyButtonEventsIid(0x12D8F79A, 0x9264, 0x4737, 0xA5, 0x7B, 0x25, 0x46, 0x64, 0x67, 0xDB, 0xBE);
constexpr QUuid HyperWizardClassId(0x28CBBC75, 0xFA89, 0x4A26, 0x87, 0x07, 0x35, 0x2A, 0xFE, 0x08, 0xF3,
                                   0xBA);
constexpr QUuid HyperWizardIid(0x09998470, 0x09DF, 0x4112, 0xBE, 0x28, 0xF7, 0xF1, 0xB4, 0xB5, 0x90, 0x42);
constexpr QUuid HyperWizardEventsIid(0x4A2C073B, 0x11AD, 0x4094, 0xA9, 0xEB, 0x53, 0xB8, 0xCB, 0xBC, 0xF2,
                                     0x14);

// The standard dispatch identifiers the controls reuse for their stock properties.
constexpr qint32 DispIdBackColor = -503;
constexpr qint32 DispIdFont = -512;
constexpr qint32 DispIdText = -517;

constexpr quint32 ControlMiscStatus =
    SetClientSiteFirst | ActivateWhenVisible | InsideOut | CantLinkInside | RecomposeOnResize;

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

InterfaceDescription eventInterface(const QString &name, const QUuid &iid, QList<MemberDescription> events)
{
    InterfaceDescription d;
    d.name = name;
    d.iid = iid;
    d.hidden = true;
    d.members = std::move(events);
    return d;
}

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

MemberDescription event(const char *name, qint32 dispId, QList<ParameterDescription> parameters = {})
{
    return {QString::fromLatin1(name), dispId, MemberKind::Method, VarType::Void, QString(),
            std::move(parameters),     false};
}

const MemberKind GetPut = MemberKind::PropertyGetPut;
const MemberKind GetPutRef = MemberKind::PropertyGetPutRef;

ClassDescription titleBox()
{
    ClassDescription c;
    c.name = QStringLiteral("TitleBox");
    c.progId = QStringLiteral("OrvenControls.TitleBox");
    c.classId = TitleBoxClassId;
    c.defaultInterface = defaultInterface(
        QStringLiteral("_TitleBox"), TitleBoxIid,
        {
            property("BackColor", DispIdBackColor, GetPut, VarType::OleColor,
                     "Returns/sets the background color used to display text and graphics in an object."),
            property("Picture1", 0x6803000A, GetPutRef, VarType::Picture,
                     "Returns/sets a graphic to be displayed in a control."),
            property("Picture2", 0x68030009, GetPutRef, VarType::Picture),
            property("FontColor1", 0x68030008, GetPut, VarType::OleColor),
            property("FontColor2", 0x68030007, GetPut, VarType::OleColor),
            property("FontColor3", 0x68030006, GetPut, VarType::OleColor),
            property("LineColor", 0x68030005, GetPut, VarType::OleColor),
            property("Text1", 0x68030004, GetPut, VarType::Variant),
            property("Text2", 0x68030003, GetPut, VarType::Variant),
            property("Text3", 0x68030002, GetPut, VarType::Variant),
            property("Font", DispIdFont, GetPutRef, VarType::Font, "Returns a Font object."),
            property("LineStart", 0x68030001, GetPut, VarType::Int16),
            property("LineThick", 0x68030000, GetPut, VarType::Int16),
        });
    c.eventInterface = eventInterface(QStringLiteral("__TitleBox"), TitleBoxEventsIid, {});
    // A banner may be docked to an edge of its window.
    c.miscStatus = ControlMiscStatus | Alignable;
    c.toolboxBitmap = 30002;
    c.implementation = "TitleBox";
    return c;
}

ClassDescription hyButton()
{
    ClassDescription c;
    c.name = QStringLiteral("HyButton");
    c.progId = QStringLiteral("OrvenControls.HyButton");
    c.classId = HyButtonClassId;
    c.defaultInterface =
        defaultInterface(QStringLiteral("_HyButton"), HyButtonIid,
                         {
                             property("PictureLeft", 0x6803000E, GetPutRef, VarType::Picture),
                             property("PictureMain", 0x6803000D, GetPutRef, VarType::Picture),
                             property("PictureRight", 0x6803000C, GetPutRef, VarType::Picture),
                             property("FontHover", 0x6803000B, GetPutRef, VarType::Font),
                             property("ForeColorHover", 0x6803000A, GetPut, VarType::OleColor),
                             property("ForeColor", 0x68030009, GetPut, VarType::OleColor),
                             property("Font", 0x68030008, GetPutRef, VarType::Font),
                             property("Caption", 0x68030007, GetPut, VarType::String),
                             property("AutoSize", 0x68030006, GetPut, VarType::Boolean),
                             property("MouseIcon", 0x68030005, GetPutRef, VarType::Picture),
                             property("MousePointer", 0x68030004, GetPut, VarType::MousePointer),
                             property("Enabled", 0x68030003, GetPut, VarType::Boolean),
                             property("BackColor", 0x68030002, GetPut, VarType::OleColor),
                             property("BackColorHover", 0x68030001, GetPut, VarType::OleColor),
                             property("Alignment", 0x68030000, GetPut, VarType::Alignment),
                         });
    c.eventInterface = eventInterface(QStringLiteral("__HyButton"), HyButtonEventsIid,
                                      {
                                          event("Click", 1),
                                          event("MouseMove", 2,
                                                {{QStringLiteral("Button"), VarType::Int16},
                                                 {QStringLiteral("Shift"), VarType::Int16},
                                                 {QStringLiteral("X"), VarType::Single},
                                                 {QStringLiteral("Y"), VarType::Single}}),
                                          event("MouseOut", 3),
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
    c.classId = HyperWizardClassId;

    MemberDescription text{QStringLiteral("Text"),
                           0x60030005,
                           MemberKind::Method,
                           VarType::String,
                           QStringLiteral("Returns the text value of the control"),
                           {{QStringLiteral("Data"), VarType::String, true, true, QString()},
                            {QStringLiteral("Pattern"), VarType::String, true, true, QString()},
                            {QStringLiteral("Dump"), VarType::Boolean, true, true, false}},
                           false};
    MemberDescription data{QStringLiteral("Data"),
                           0x60030007,
                           MemberKind::Method,
                           VarType::String,
                           QStringLiteral("Returns/sets the value of the specified field"),
                           {{QStringLiteral("Index"), VarType::Int16, true, false, QVariant()},
                            {QStringLiteral("NewValue"), VarType::String, true, true, QString()}},
                           false};
    MemberDescription pattern = property("Pattern", DispIdText, GetPut, VarType::String,
                                         "Returns/sets the input pattern of the control");
    pattern.uiDefault = true;

    c.defaultInterface = defaultInterface(
        QStringLiteral("_HyperWizard"), HyperWizardIid,
        {
            property("DataCount", 0x68030004, MemberKind::PropertyGet, VarType::Int16),
            text,
            property("Value", 0x68030003, GetPut, VarType::String,
                     "Returns the data of the currently selected field if any"),
            pattern,
            data,
            property("Appearance", 0x68030002, GetPut, VarType::Int16,
                     "Returns/sets whether or not an object is painted at run time with 3-D effects."),
            property("BorderStyle", 0x68030001, GetPut, VarType::Int16,
                     "Returns/sets the border style for an object."),
            property("Font", DispIdFont, GetPutRef, VarType::Font, "Returns a Font object."),
        });
    c.eventInterface =
        eventInterface(QStringLiteral("__HyperWizard"), HyperWizardEventsIid, {event("Change", 1)});
    c.miscStatus = ControlMiscStatus;
    c.toolboxBitmap = 30000;
    c.implementation = "HyperWizard";
    return c;
}

struct InterfaceIdResource
{
    const char *type;
    const QUuid *iid;
};

const InterfaceIdResource InterfaceIdResources[] = {
    {"_IID_TITLEBOX", &TitleBoxIid},       {"_SRCIID_TITLEBOX", &TitleBoxEventsIid},
    {"_IID_HYBUTTON", &HyButtonIid},       {"_SRCIID_HYBUTTON", &HyButtonEventsIid},
    {"_IID_HYPERWIZARD", &HyperWizardIid}, {"_SRCIID_HYPERWIZARD", &HyperWizardEventsIid},
};

} // namespace

const MemberDescription *InterfaceDescription::member(qint32 dispId) const
{
    for (const MemberDescription &m : members) {
        if (m.dispId == dispId)
            return &m;
    }
    return nullptr;
}

const MemberDescription *InterfaceDescription::member(const QString &name) const
{
    for (const MemberDescription &m : members) {
        if (m.name.compare(name, Qt::CaseInsensitive) == 0)
            return &m;
    }
    return nullptr;
}

QString TypeLibraryDescription::version() const
{
    return QStringLiteral("%1.%2").arg(majorVersion).arg(minorVersion);
}

const TypeLibraryDescription &typeLibrary()
{
    static const TypeLibraryDescription library = [] {
        TypeLibraryDescription l;
        l.name = QStringLiteral("OrvenControls");
        l.helpString = QStringLiteral("OrvenControls");
        l.libId = LibraryId;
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
        l.classes = {hyperWizard(), hyButton(), titleBox()};
        return l;
    }();
    return library;
}

const ClassDescription *findClass(const QUuid &classId)
{
    for (const ClassDescription &c : typeLibrary().classes) {
        if (c.classId == classId)
            return &c;
    }
    return nullptr;
}

const ClassDescription *findClassByProgId(const QString &progId)
{
    for (const ClassDescription &c : typeLibrary().classes) {
        if (c.progId.compare(progId, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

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

QStringList interfaceIdResourceTypes()
{
    QStringList types;
    for (const InterfaceIdResource &r : InterfaceIdResources)
        types << QString::fromLatin1(r.type);
    return types;
}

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

QString VersionInfo::field(const QString &name) const
{
    for (const VersionField &f : fields) {
        if (f.name == name)
            return f.value.isNull() ? QStringLiteral("") : f.value;
    }
    return QString();
}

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
