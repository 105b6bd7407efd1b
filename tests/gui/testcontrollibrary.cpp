// The control library as a host sees it: its type description, registration, creation by class
// identifier and the dispatch interface of live controls.

#include "hybutton/hybutton.h"
#include "hyperwizard/hyperwizard.h"
#include "hyperwizard/core/controlerror.h"
#include "registry/controldispatch.h"
#include "registry/controlregistry.h"
#include "registry/hresult.h"
#include "registry/orvctl.h"
#include "registry/orvctlinterfaces.h"
#include "registry/typelibrary.h"
#include "titlebox/titlebox.h"

#include "gui/guitest.h"

#include <QFile>
#include <QImage>
#include <QtEndian>
#include <QtTest>

#include <functional>
#include <memory>

using namespace OrvenControls;

// Exercises the control library the way a host sees it. It checks the type library's class,
// interface, member, event and parameter descriptions against fixed tables and against the
// identifiers the interfaces' header declares. It then checks registration and unregistration in
// ControlRegistry, creation through ControlRegistry::create and through the class factories from
// DllGetClassObject, and unload counting through DllCanUnloadNow. Last, it reads, writes, calls
// and listens to live controls through ControlDispatch, by name and by dispatch identifier. Each
// test gets a fresh host widget from init(), and cleanup() destroys it and registers the library
// again, so a test that unregisters leaves nothing behind for the next one. FakeControl receives
// calls through the wizard's interface, so argument conversion and error mapping can be checked
// apart from any real control.
Q_DECLARE_METATYPE(OrvenControls::MemberKind)
Q_DECLARE_METATYPE(OrvenControls::VarType)

// A member's name and dispatch identifier as the interfaces' header gives them.
using HeaderMembers = QList<QPair<QString, qint32>>;
// Writes a property through a control's default interface; false when the control has none.
using WriteThroughInterface = std::function<bool(QObject *)>;
// QTest::addColumn and QFETCH need a registered metatype for every column type, so MemberKind,
// VarType and this std::function alias are all declared before the data functions use them.
Q_DECLARE_METATYPE(WriteThroughInterface)

namespace {

// The identifiers the tests expect. classes(), createByClassId() and toolboxBitmaps() look classes
// up by these, and headerIdentifiers() checks the header's LIBID against LibraryId.
const QUuid TitleBoxClassId(QStringLiteral("{B75D7D5D-3FC6-46D4-8304-90FC2B8BBDC7}"));
const QUuid HyButtonClassId(QStringLiteral("{9969C728-BE09-4BBB-BFA2-531BAD5786F4}"));
const QUuid HyperWizardClassId(QStringLiteral("{28CBBC75-FA89-4A26-8707-352AFE08F3BA}"));
const QUuid LibraryId(QStringLiteral("{0FB6E011-72A1-49F4-A8FD-ED46E13A6560}"));

// Searches every class in typeLibrary() in order, testing the default interface before the event
// interface. It returns the address of the description held in the library, or null when no name
// matches. QString == is case-sensitive, so "_hybutton" finds nothing.
const InterfaceDescription *interfaceNamed(const QString &name)
{
    for (const ClassDescription &c : typeLibrary().classes) {
        if (c.defaultInterface.name == name)
            return &c.defaultInterface;
        if (c.eventInterface.name == name)
            return &c.eventInterface;
    }
    return nullptr;
}

// Packs a colour as 0x00BBGGRR, with red in the low byte and alpha dropped. For example,
// QColor(0x00, 0x47, 0x95) gives 0x95 << 16 | 0x47 << 8 | 0x00 = 0x954700, which is the value
// buttonDefaultsReadAsOleColors writes to get that colour.
quint32 oleColor(const QColor &c)
{
    return quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
}

} // namespace

// Stands in for a control with methods, so the calling convention is checked apart from any
// one control's behaviour.
class FakeControl : public QObject
{
    Q_OBJECT

public:
    // Records its arguments before anything else, so the record also covers a call that then
    // throws. A pattern of "bad" raises ControlError::SubscriptOutOfRange, which methodCalls
    // expects to come back as HResult::Exception with that error number. Otherwise it returns data
    // and pattern joined by a bar, for example "a" and "b^c" give "a|b^c".
    Q_INVOKABLE QString Text(const QString &data, const QString &pattern, bool dump)
    {
        calls << QVariantList{data, pattern, dump};
        if (pattern == QLatin1String("bad"))
            throw ControlError(ControlError::SubscriptOutOfRange);
        return data + QLatin1Char('|') + pattern;
    }
    // Records the index and new value as received, then returns the index as text, so a call with
    // 2 returns "2".
    Q_INVOKABLE QString Data(int index, const QString &newValue)
    {
        calls << QVariantList{index, newValue};
        return QString::number(index);
    }

    // One entry per call that reached the control, holding the arguments in order. methodCalls
    // counts the entries to show that calls refused by the dispatch layer never get here.
    QList<QVariantList> calls;
};

// Each private slot is one QtTest case; a slot with a _data twin runs once per row that the twin
// adds.
class TestControlLibrary : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void typeLibraryAttributes();
    void classes_data();
    void classes();
    void members_data();
    void members();
    void membersComplete_data();
    void membersComplete();
    void methodParameters();
    void events_data();
    void events();
    void buttonRaisesItsEvents();
    void buttonEventsByDispId();
    void interfaceIdResources();
    void headerIdentifiers_data();
    void headerIdentifiers();
    void headerMembers_data();
    void headerMembers();
    void controlsImplementTheirInterface_data();
    void controlsImplementTheirInterface();
    void versionBlock();
    void toolboxBitmaps_data();
    void toolboxBitmaps();

    void registrationRoundTrip();
    void createByClassId_data();
    void createByClassId();
    void classObjects();
    void unloadOnlyWhenUnused();

    void buttonPropertiesByName_data();
    void buttonPropertiesByName();
    void buttonDefaultsReadAsOleColors();
    void buttonPicturesByDispId();
    void buttonMouseIconFromPicture();
    void buttonRefusesBadValues();
    void bannerPropertiesByName_data();
    void bannerPropertiesByName();
    void bannerRefusesOverflow();
    void unknownMembers();
    void methodCalls();
    void wizardThroughItsInterface();

private:
    // Parent for the controls a test creates. Deleting it deletes them as children, and
    // unloadOnlyWhenUnused relies on that to bring the library's live-object count back to zero.
    std::unique_ptr<QWidget> m_host;
};

// A new host for every test, sized 300 by 200 so that a button placed at (20, 20) with size 81 by
// 31 lies fully inside it.
void TestControlLibrary::init()
{
    m_host = std::make_unique<QWidget>();
    m_host->resize(300, 200);
}

void TestControlLibrary::cleanup()
{
    // Destroying the host first also destroys every control created as its child, before the
    // registry is rebuilt.
    m_host.reset();
    // Every test leaves the library registered, as loading it does.
    DllRegisterServer();
}

// Checks the library's own attributes. version() is expected to join the major and minor numbers
// with a dot, so 11 and 0 give "11.0", and registrationRoundTrip expects that same string in the
// registry.
void TestControlLibrary::typeLibraryAttributes()
{
    const TypeLibraryDescription &lib = typeLibrary();
    QCOMPARE(lib.name, QStringLiteral("OrvenControls"));
    QCOMPARE(lib.helpString, QStringLiteral("OrvenControls"));
    QCOMPARE(lib.libId, LibraryId);
    QCOMPARE(lib.majorVersion, quint16(11));
    QCOMPARE(lib.minorVersion, quint16(0));
    QCOMPARE(lib.version(), QStringLiteral("11.0"));
    QCOMPARE(lib.locale, quint32(1033));
    QVERIFY(lib.describesControls);

    // In registration order.
    QStringList names;
    for (const ClassDescription &c : lib.classes)
        names << c.name;
    QCOMPARE(names, (QStringList{"HyperWizard", "HyButton", "TitleBox"}));
}

// One row per class. The misc status word and the toolbox bitmap resource number are compared as
// they are; toolboxBitmaps later turns the resource number into a file path through
// toolboxBitmapPath.
void TestControlLibrary::classes_data()
{
    QTest::addColumn<QString>("progId");
    QTest::addColumn<QUuid>("classId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("defaultInterface");
    QTest::addColumn<QString>("eventInterface");
    QTest::addColumn<quint32>("miscStatus");
    QTest::addColumn<int>("toolboxBitmap");

    QTest::newRow("TitleBox") << "OrvenControls.TitleBox" << TitleBoxClassId << "TitleBox"
                              << "_TitleBox"
                              << "__TitleBox" << quint32(0x28191) << 30002;
    QTest::newRow("HyButton") << "OrvenControls.HyButton" << HyButtonClassId << "HyButton"
                              << "_HyButton"
                              << "__HyButton" << quint32(0x20191) << 30001;
    QTest::newRow("HyperWizard") << "OrvenControls.HyperWizard" << HyperWizardClassId << "HyperWizard"
                                 << "_HyperWizard"
                                 << "__HyperWizard" << quint32(0x20191) << 30000;
}

// Looks the class up three ways, by prog id, by class id and by upper-cased prog id, and requires
// the same description pointer each time, so prog id lookup ignores case and returns a reference
// rather than a copy.
void TestControlLibrary::classes()
{
    QFETCH(QString, progId);
    QFETCH(QUuid, classId);
    QFETCH(QString, name);
    QFETCH(QString, defaultInterface);
    QFETCH(QString, eventInterface);
    QFETCH(quint32, miscStatus);
    QFETCH(int, toolboxBitmap);

    const ClassDescription *c = findClassByProgId(progId);
    QVERIFY(c);
    QCOMPARE(findClass(classId), c);
    QCOMPARE(findClassByProgId(progId.toUpper()), c);
    QCOMPARE(c->name, name);
    QVERIFY(c->isControl);
    QVERIFY(c->hasEvents);
    QCOMPARE(c->miscStatus, miscStatus);
    QCOMPARE(c->toolboxBitmap, toolboxBitmap);

    QCOMPARE(c->defaultInterface.name, defaultInterface);
    QVERIFY(c->defaultInterface.dual);
    QVERIFY(c->defaultInterface.hidden);
    QVERIFY(c->defaultInterface.nonExtensible);
    QCOMPARE(c->eventInterface.name, eventInterface);
    QVERIFY(!c->eventInterface.dual);
    QVERIFY(c->eventInterface.hidden);

    // Each class and interface has an identifier of its own.
    QSet<QUuid> ids;
    ids << typeLibrary().libId;
    for (const ClassDescription &other : typeLibrary().classes)
        ids << other.classId << other.defaultInterface.iid << other.eventInterface.iid;
    // One library id plus three classes with three ids each (class, default interface, event
    // interface) gives 1 + 3 × 3 = 10. Any identifier shared between two of them shrinks the set
    // below 10. The set is built over all classes, so every row repeats the same check.
    QCOMPARE(ids.size(), 10);
    // findInterface must return the address of the description inside the class, not an equal copy
    // held elsewhere.
    QCOMPARE(findInterface(c->defaultInterface.iid), &c->defaultInterface);
    QCOMPARE(findInterface(c->eventInterface.iid), &c->eventInterface);
}

// Builds one row per member, named "interface.member", with the member's index in the interface's
// declared order. members() uses that index, so each table below must list members in the
// interface's order, not in dispatch identifier order.
void TestControlLibrary::members_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("member");
    QTest::addColumn<qint32>("dispId");
    QTest::addColumn<MemberKind>("kind");
    QTest::addColumn<VarType>("type");
    QTest::addColumn<QString>("description");

    const MemberKind GetPut = MemberKind::PropertyGetPut;
    const MemberKind GetPutRef = MemberKind::PropertyGetPutRef;
    struct Row
    {
        const char *member;
        qint32 dispId;
        MemberKind kind;
        VarType type;
        const char *description;
    };
    // The position counter starts again at 0 on each call, so a row's position is its index within
    // that one interface.
    const auto add = [](const char *interface, std::initializer_list<Row> rows) {
        int position = 0;
        for (const Row &r : rows) {
            QTest::addRow("%s.%s", interface, r.member)
                << QString::fromLatin1(interface) << position++ << QString::fromLatin1(r.member) << r.dispId
                << r.kind << r.type << QString::fromLatin1(r.description);
        }
    };

    // Thirteen members. Eleven use identifiers from 0x6803000A down to 0x68030000, while BackColor
    // and Font use negative identifiers outside that run.
    add("_TitleBox",
        {
            {"BackColor", -503, GetPut, VarType::OleColor,
             "Returns/sets the background color used to display text and graphics in an object."},
            {"Picture1", 0x6803000A, GetPutRef, VarType::Picture,
             "Returns/sets a graphic to be displayed in a control."},
            {"Picture2", 0x68030009, GetPutRef, VarType::Picture, ""},
            {"FontColor1", 0x68030008, GetPut, VarType::OleColor, ""},
            {"FontColor2", 0x68030007, GetPut, VarType::OleColor, ""},
            {"FontColor3", 0x68030006, GetPut, VarType::OleColor, ""},
            {"LineColor", 0x68030005, GetPut, VarType::OleColor, ""},
            {"Text1", 0x68030004, GetPut, VarType::Variant, ""},
            {"Text2", 0x68030003, GetPut, VarType::Variant, ""},
            {"Text3", 0x68030002, GetPut, VarType::Variant, ""},
            {"Font", -512, GetPutRef, VarType::Font, "Returns a Font object."},
            {"LineStart", 0x68030001, GetPut, VarType::Int16, ""},
            {"LineThick", 0x68030000, GetPut, VarType::Int16, ""},
        });
    // Fifteen members with identifiers from 0x6803000E down to 0x68030000, one per member and none
    // negative; unknownMembers relies on 0x6803000F lying just past the last one.
    add("_HyButton", {
                         {"PictureLeft", 0x6803000E, GetPutRef, VarType::Picture, ""},
                         {"PictureMain", 0x6803000D, GetPutRef, VarType::Picture, ""},
                         {"PictureRight", 0x6803000C, GetPutRef, VarType::Picture, ""},
                         {"FontHover", 0x6803000B, GetPutRef, VarType::Font, ""},
                         {"ForeColorHover", 0x6803000A, GetPut, VarType::OleColor, ""},
                         {"ForeColor", 0x68030009, GetPut, VarType::OleColor, ""},
                         {"Font", 0x68030008, GetPutRef, VarType::Font, ""},
                         {"Caption", 0x68030007, GetPut, VarType::String, ""},
                         {"AutoSize", 0x68030006, GetPut, VarType::Boolean, ""},
                         {"MouseIcon", 0x68030005, GetPutRef, VarType::Picture, ""},
                         {"MousePointer", 0x68030004, GetPut, VarType::MousePointer, ""},
                         {"Enabled", 0x68030003, GetPut, VarType::Boolean, ""},
                         {"BackColor", 0x68030002, GetPut, VarType::OleColor, ""},
                         {"BackColorHover", 0x68030001, GetPut, VarType::OleColor, ""},
                         {"Alignment", 0x68030000, GetPut, VarType::Alignment, ""},
                     });
    // Properties use the 0x6803xxxx run, while the two methods, Text and Data, use 0x6003xxxx.
    // DataCount can only be read, and Pattern, with -517, is the only member that members()
    // expects to be marked as the user-interface default.
    add("_HyperWizard",
        {
            {"DataCount", 0x68030004, MemberKind::PropertyGet, VarType::Int16, ""},
            {"Text", 0x60030005, MemberKind::Method, VarType::String,
             "Returns the text value of the control"},
            {"Value", 0x68030003, GetPut, VarType::String,
             "Returns the data of the currently selected field if any"},
            {"Pattern", -517, GetPut, VarType::String, "Returns/sets the input pattern of the control"},
            {"Data", 0x60030007, MemberKind::Method, VarType::String,
             "Returns/sets the value of the specified field"},
            {"Appearance", 0x68030002, GetPut, VarType::Int16,
             "Returns/sets whether or not an object is painted at run time with 3-D effects."},
            {"BorderStyle", 0x68030001, GetPut, VarType::Int16,
             "Returns/sets the border style for an object."},
            {"Font", -512, GetPutRef, VarType::Font, "Returns a Font object."},
        });
}

// Fetches the described member at the row's position and compares every attribute. It then
// requires that lookup by dispatch identifier and by lower-cased name both return that same entry,
// so name lookup ignores case.
void TestControlLibrary::members()
{
    QFETCH(QString, interface);
    QFETCH(int, position);
    QFETCH(QString, member);
    QFETCH(qint32, dispId);
    QFETCH(MemberKind, kind);
    QFETCH(VarType, type);
    QFETCH(QString, description);

    const InterfaceDescription *iface = interfaceNamed(interface);
    QVERIFY(iface);
    // Without this guard, at() would assert on a description with fewer members than the table
    // instead of failing the row cleanly.
    QVERIFY(position < iface->members.size());
    const MemberDescription &m = iface->members.at(position);
    QCOMPARE(m.name, member);
    QCOMPARE(m.dispId, dispId);
    QCOMPARE(m.kind, kind);
    QCOMPARE(m.type, type);
    QCOMPARE(m.description, description);
    // Expected true only for _HyperWizard.Pattern and false for every other member, so a uiDefault
    // flag on any other member fails its row.
    QCOMPARE(m.uiDefault, interface == QLatin1String("_HyperWizard") && member == QLatin1String("Pattern"));

    QCOMPARE(iface->member(dispId), &m);
    QCOMPARE(iface->member(member.toLower()), &m);
}

// The default-interface counts equal the row counts in members_data (13, 15, 8), and the
// event-interface counts equal those in events_data plus the banner's empty one (0, 3, 1).
void TestControlLibrary::membersComplete_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<int>("count");
    QTest::newRow("_TitleBox") << "_TitleBox" << 13;
    QTest::newRow("_HyButton") << "_HyButton" << 15;
    QTest::newRow("_HyperWizard") << "_HyperWizard" << 8;
    QTest::newRow("__TitleBox") << "__TitleBox" << 0;
    QTest::newRow("__HyButton") << "__HyButton" << 3;
    QTest::newRow("__HyperWizard") << "__HyperWizard" << 1;
}

// No member beyond those listed, and no dispatch identifier used twice in one interface.
void TestControlLibrary::membersComplete()
{
    QFETCH(QString, interface);
    QFETCH(int, count);
    const InterfaceDescription *iface = interfaceNamed(interface);
    QVERIFY(iface);
    // With the member count fixed, a set of ids the same size means every dispatch identifier is
    // distinct; for example, 15 members sharing 14 ids would give 14 here.
    QCOMPARE(iface->members.size(), count);
    QSet<qint32> ids;
    for (const MemberDescription &m : iface->members)
        ids << m.dispId;
    QCOMPARE(ids.size(), count);
}

// Text takes three optional by-reference parameters, and only Dump's default (false) is pinned.
// Data's Index is a required Int16, and NewValue is optional with an empty string default.
// methodCalls depends on these defaults when it omits arguments.
void TestControlLibrary::methodParameters()
{
    const InterfaceDescription &wizard = findClass(HyperWizardClassId)->defaultInterface;

    const MemberDescription *text = wizard.member(QStringLiteral("Text"));
    QVERIFY(text);
    QCOMPARE(text->parameters.size(), 3);
    const QStringList textNames{"Data", "Pattern", "Dump"};
    const QList<VarType> textTypes{VarType::String, VarType::String, VarType::Boolean};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(text->parameters[i].name, textNames[i]);
        QCOMPARE(text->parameters[i].type, textTypes[i]);
        QVERIFY(text->parameters[i].optional);
        QVERIFY(text->parameters[i].byRef);
    }
    QCOMPARE(text->parameters[2].defaultValue, QVariant(false));

    const MemberDescription *data = wizard.member(QStringLiteral("Data"));
    QVERIFY(data);
    QCOMPARE(data->parameters.size(), 2);
    QCOMPARE(data->parameters[0].name, QStringLiteral("Index"));
    QCOMPARE(data->parameters[0].type, VarType::Int16);
    QVERIFY(!data->parameters[0].optional);
    QCOMPARE(data->parameters[1].name, QStringLiteral("NewValue"));
    QCOMPARE(data->parameters[1].type, VarType::String);
    QVERIFY(data->parameters[1].optional);
    QCOMPARE(data->parameters[1].defaultValue, QVariant(QString()));
    QVERIFY(data->parameters[0].byRef && data->parameters[1].byRef);
}

// The button's events take identifiers 1 to 3 in interface order, and the wizard's single event is
// also 1; the ids are only unique within one interface. MouseMove is the only event with
// parameters.
void TestControlLibrary::events_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("event");
    QTest::addColumn<qint32>("dispId");
    QTest::addColumn<QStringList>("parameters");

    QTest::newRow("Click") << "__HyButton" << 0 << "Click" << 1 << QStringList();
    QTest::newRow("MouseMove") << "__HyButton" << 1 << "MouseMove" << 2
                               << QStringList{"Button", "Shift", "X", "Y"};
    QTest::newRow("MouseOut") << "__HyButton" << 2 << "MouseOut" << 3 << QStringList();
    QTest::newRow("Change") << "__HyperWizard" << 0 << "Change" << 1 << QStringList();
}

// Every event returns Void, and every event parameter is by reference and required.
void TestControlLibrary::events()
{
    QFETCH(QString, interface);
    QFETCH(int, position);
    QFETCH(QString, event);
    QFETCH(qint32, dispId);
    QFETCH(QStringList, parameters);

    const InterfaceDescription *iface = interfaceNamed(interface);
    QVERIFY(iface);
    const MemberDescription &e = iface->members.at(position);
    QCOMPARE(e.name, event);
    QCOMPARE(e.dispId, dispId);
    QCOMPARE(e.type, VarType::Void);
    QStringList names;
    for (const ParameterDescription &p : e.parameters) {
        names << p.name;
        QVERIFY(p.byRef);
        QVERIFY(!p.optional);
    }
    QCOMPARE(names, parameters);
    // Only MouseMove has parameters, so only it gets a type check: two Int16 values for Button and
    // Shift, then two Single values for X and Y.
    if (event == QLatin1String("MouseMove")) {
        const QList<VarType> types{VarType::Int16, VarType::Int16, VarType::Single, VarType::Single};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(e.parameters[i].type, types[i]);
    }
}

// The events the button's interface lists are signals of the button with as many parameters.
void TestControlLibrary::buttonRaisesItsEvents()
{
    // Created without a parent, so the unique_ptr owns the widget. The scan covers every
    // meta-method, inherited ones included, and matches on signal name and parameter count only,
    // not on parameter types.
    const ClassDescription *c = findClass(HyButtonClassId);
    std::unique_ptr<QWidget> button(ControlRegistry::create(HyButtonClassId));
    QVERIFY(button);
    const QMetaObject *mo = button->metaObject();
    for (const MemberDescription &e : c->eventInterface.members) {
        bool found = false;
        for (int i = 0; i < mo->methodCount(); ++i) {
            const QMetaMethod m = mo->method(i);
            if (m.methodType() == QMetaMethod::Signal && m.name() == e.name.toLatin1() &&
                m.parameterCount() == e.parameters.size())
                found = true;
        }
        QVERIFY2(found, qPrintable(e.name));
    }
}

// A host hears the button's events by their dispatch identifiers, with the arguments in the
// event interface's types.
void TestControlLibrary::buttonEventsByDispId()
{
    // The button sits at (20, 20) inside the host. The host must be shown and exposed before mouse
    // events are delivered, and the first move to (5, 5) puts the cursor outside the button so the
    // later move enters it.
    QWidget *button = ControlRegistry::create(HyButtonClassId, m_host.get());
    QVERIFY(button);
    button->setGeometry(20, 20, 81, 31);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    QTest::mouseMove(m_host.get(), QPoint(5, 5));

    ControlDispatch dispatch(button);
    QStringList heard;
    QList<QVariantList> moves;
    QObject listener;
    // connectEvent takes the event's dispatch identifier, a context object and a callback that
    // receives the converted arguments. Identifiers 1 to 3 exist on __HyButton, so they give Ok,
    // while 4 gives MemberNotFound.
    QCOMPARE(dispatch.connectEvent(1, &listener, [&](const QVariantList &) { heard << "Click"; }),
             HResult::Ok);
    QCOMPARE(dispatch.connectEvent(2, &listener,
                                   [&](const QVariantList &args) {
                                       heard << "MouseMove";
                                       moves << args;
                                   }),
             HResult::Ok);
    QCOMPARE(dispatch.connectEvent(3, &listener, [&](const QVariantList &) { heard << "MouseOut"; }),
             HResult::Ok);
    QCOMPARE(dispatch.connectEvent(4, &listener, [](const QVariantList &) {}), HResult::MemberNotFound);

    // Host point (30, 32) minus the button's origin (20, 20) is (10, 12) in button coordinates.
    // The last MouseMove should therefore carry Button 0 and Shift 0 as qint16, then X 10.0f and Y
    // 12.0f as float, matching the Int16 and Single types in the event interface.
    QTest::mouseMove(m_host.get(), QPoint(30, 32));
    QVERIFY(!moves.isEmpty());
    const QVariantList &last = moves.last();
    QCOMPARE(last.size(), 4);
    QCOMPARE(last[0], QVariant::fromValue<qint16>(0));
    QCOMPARE(last[1], QVariant::fromValue<qint16>(0));
    QCOMPARE(last[2], QVariant(10.0f));
    QCOMPARE(last[3], QVariant(12.0f));
    GuiTest::click(button);
    QVERIFY(heard.contains(QStringLiteral("Click")));

    // The host's listener gone, nothing more reaches it.
    heard.clear();
    {
        // This listener's context object is destroyed at the end of the block, so its callback
        // must be dropped. The Click raised afterwards then reaches only the first listener, and
        // heard must hold exactly one "Click" with no "late".
        QObject gone;
        QCOMPARE(dispatch.connectEvent(1, &gone, [&](const QVariantList &) { heard << "late"; }),
                 HResult::Ok);
    }
    // Click is invoked by name on the button's meta-object, which raises the event without a real
    // mouse press.
    QMetaObject::invokeMethod(button, "Click");
    QCOMPARE(heard, QStringList{"Click"});

    // The banner raises no events.
    TitleBox banner(m_host.get());
    // __TitleBox has no members, so even identifier 1 is MemberNotFound for the banner.
    QCOMPARE(ControlDispatch(&banner).connectEvent(1, &listener, [](const QVariantList &) {}),
             HResult::MemberNotFound);
}

void TestControlLibrary::interfaceIdResources()
{
    // Resource types come in the order TitleBox, HyButton, HyperWizard, which differs from the
    // class order in typeLibrary().
    QCOMPARE(interfaceIdResourceTypes(),
             (QStringList{"_IID_TITLEBOX", "_SRCIID_TITLEBOX", "_IID_HYBUTTON", "_SRCIID_HYBUTTON",
                          "_IID_HYPERWIZARD", "_SRCIID_HYPERWIZARD"}));

    // Length 16, then the identifier {B9DFA2F0-5B4D-4D26-BF1D-B75D74253FAC} as it lies in memory.
    QCOMPARE(interfaceIdResource(QStringLiteral("_IID_TITLEBOX")).toHex(),
             QByteArray("10000000f0a2dfb94d5b264dbf1db75d74253fac"));

    // Skips the 4-byte length prefix, then reads the identifier in its in-memory layout: a 32-bit
    // field and two 16-bit fields in little-endian order, followed by eight single bytes taken as
    // they lie.
    const auto iidOf = [](const QByteArray &resource) {
        const uchar *p = reinterpret_cast<const uchar *>(resource.constData()) + 4;
        return QUuid(qFromLittleEndian<quint32>(p), qFromLittleEndian<quint16>(p + 4),
                     qFromLittleEndian<quint16>(p + 6), p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15]);
    };
    // Resource names come from the upper-cased class name, so "HyButton" gives "_IID_HYBUTTON" and
    // "_SRCIID_HYBUTTON". Each resource is 20 bytes, a 4-byte length of 16 followed by the 16-byte
    // identifier.
    for (const ClassDescription &c : typeLibrary().classes) {
        const QString suffix = c.name.toUpper();
        const QByteArray iid = interfaceIdResource(QStringLiteral("_IID_") + suffix);
        const QByteArray srciid = interfaceIdResource(QStringLiteral("_SRCIID_") + suffix);
        QCOMPARE(iid.size(), 20);
        QCOMPARE(srciid.size(), 20);
        QCOMPARE(qFromLittleEndian<quint32>(iid.constData()), quint32(16));
        QCOMPARE(iidOf(iid), c.defaultInterface.iid);
        QCOMPARE(iidOf(srciid), c.eventInterface.iid);
    }
    // An unknown resource type yields an empty array rather than a failure code.
    QVERIFY(interfaceIdResource(QStringLiteral("_IID_NOTHING")).isEmpty());
}

// Each row pairs the header's class, interface and event-interface constants with the qobject_cast
// key of that interface's C++ type.
void TestControlLibrary::headerIdentifiers_data()
{
    QTest::addColumn<QString>("progId");
    QTest::addColumn<QUuid>("classId");
    QTest::addColumn<QUuid>("iid");
    QTest::addColumn<QUuid>("eventsIid");
    QTest::addColumn<QString>("castKey");
    QTest::newRow("TitleBox") << "OrvenControls.TitleBox" << CLSID_TitleBox << IID__TitleBox
                              << DIID___TitleBox << qobject_interface_iid<_TitleBox *>();
    QTest::newRow("HyButton") << "OrvenControls.HyButton" << CLSID_HyButton << IID__HyButton
                              << DIID___HyButton << qobject_interface_iid<_HyButton *>();
    QTest::newRow("HyperWizard") << "OrvenControls.HyperWizard" << CLSID_HyperWizard << IID__HyperWizard
                                 << DIID___HyperWizard << qobject_interface_iid<_HyperWizard *>();
}

// The header constants must match what registration stored for the class: prog id, both interface
// ids, owning type library, and interface names made from the class name.
void TestControlLibrary::headerIdentifiers()
{
    QFETCH(QString, progId);
    QFETCH(QUuid, classId);
    QFETCH(QUuid, iid);
    QFETCH(QUuid, eventsIid);
    QFETCH(QString, castKey);

    // The identifiers a host keeps are the ones the loaded library registered.
    QCOMPARE(LIBID_OrvenControls, LibraryId);
    QVERIFY(ControlRegistry::typeLibraryRegistration(LIBID_OrvenControls));
    const auto registration = ControlRegistry::classRegistration(classId);
    QVERIFY(registration);
    QCOMPARE(registration->progId, progId);
    QCOMPARE(registration->defaultInterface, iid);
    QCOMPARE(registration->eventInterface, eventsIid);
    QCOMPARE(registration->typeLibrary, LIBID_OrvenControls);
    // For example, class HyButton registers its default interface as "_HyButton" and its event
    // interface as "__HyButton".
    QCOMPARE(ControlRegistry::interfaceRegistration(iid)->name, QLatin1Char('_') + registration->name);
    QCOMPARE(ControlRegistry::interfaceRegistration(eventsIid)->name,
             QStringLiteral("__") + registration->name);
    // A host asks a control for the interface by its identifier.
    QCOMPARE(QUuid(castKey), iid);
}

// Pairs each name with the header's DispId enumerator, in interface order. headerMembers compares
// the lists in order, so reordering either the header or the description fails the row, not only a
// changed value.
void TestControlLibrary::headerMembers_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<HeaderMembers>("members");
    using T = _TitleBox::DispId;
    QTest::newRow("_TitleBox") << "_TitleBox"
                               << HeaderMembers{{"BackColor", T::BackColor},
                                                {"Picture1", T::Picture1},
                                                {"Picture2", T::Picture2},
                                                {"FontColor1", T::FontColor1},
                                                {"FontColor2", T::FontColor2},
                                                {"FontColor3", T::FontColor3},
                                                {"LineColor", T::LineColor},
                                                {"Text1", T::Text1},
                                                {"Text2", T::Text2},
                                                {"Text3", T::Text3},
                                                {"Font", T::Font},
                                                {"LineStart", T::LineStart},
                                                {"LineThick", T::LineThick}};
    QTest::newRow("__TitleBox") << "__TitleBox" << HeaderMembers{};
    using B = _HyButton::DispId;
    QTest::newRow("_HyButton") << "_HyButton"
                               << HeaderMembers{{"PictureLeft", B::PictureLeft},
                                                {"PictureMain", B::PictureMain},
                                                {"PictureRight", B::PictureRight},
                                                {"FontHover", B::FontHover},
                                                {"ForeColorHover", B::ForeColorHover},
                                                {"ForeColor", B::ForeColor},
                                                {"Font", B::Font},
                                                {"Caption", B::Caption},
                                                {"AutoSize", B::AutoSize},
                                                {"MouseIcon", B::MouseIcon},
                                                {"MousePointer", B::MousePointer},
                                                {"Enabled", B::Enabled},
                                                {"BackColor", B::BackColor},
                                                {"BackColorHover", B::BackColorHover},
                                                {"Alignment", B::Alignment}};
    using BE = __HyButton::DispId;
    QTest::newRow("__HyButton") << "__HyButton"
                                << HeaderMembers{{"Click", BE::Click},
                                                 {"MouseMove", BE::MouseMove},
                                                 {"MouseOut", BE::MouseOut}};
    using W = _HyperWizard::DispId;
    QTest::newRow("_HyperWizard")
        << "_HyperWizard"
        << HeaderMembers{{"DataCount", W::DataCount},     {"Text", W::Text}, {"Value", W::Value},
                         {"Pattern", W::Pattern},         {"Data", W::Data}, {"Appearance", W::Appearance},
                         {"BorderStyle", W::BorderStyle}, {"Font", W::Font}};
    QTest::newRow("__HyperWizard") << "__HyperWizard"
                                   << HeaderMembers{{"Change", __HyperWizard::DispId::Change}};
}

// Builds name and identifier pairs from the described interface. QList equality checks order and
// length, so an extra or missing member also fails.
void TestControlLibrary::headerMembers()
{
    QFETCH(QString, interface);
    QFETCH(HeaderMembers, members);
    const InterfaceDescription *iface = interfaceNamed(interface);
    QVERIFY(iface);
    HeaderMembers described;
    for (const MemberDescription &m : iface->members)
        described.append({m.name, m.dispId});
    QCOMPARE(described, members);
}

// Each row's lambda casts to its own class's interface, writes one property through that
// interface's setter, and reports whether the cast worked. The dispatch id and expected value say
// what a later read through ControlDispatch must return.
void TestControlLibrary::controlsImplementTheirInterface_data()
{
    QTest::addColumn<QUuid>("classId");
    QTest::addColumn<WriteThroughInterface>("write");
    QTest::addColumn<qint32>("dispId");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("TitleBox") << CLSID_TitleBox << WriteThroughInterface([](QObject *control) {
        auto *banner = qobject_cast<_TitleBox *>(control);
        if (banner)
            banner->setText1(QStringLiteral("Customer Profile"));
        return banner != nullptr;
    }) << _TitleBox::DispId::Text1
                              << QVariant(QStringLiteral("Customer Profile"));
    QTest::newRow("HyButton") << CLSID_HyButton << WriteThroughInterface([](QObject *control) {
        auto *button = qobject_cast<_HyButton *>(control);
        if (button)
            button->setCaption(QStringLiteral("SAVE"));
        return button != nullptr;
    }) << _HyButton::DispId::Caption
                              << QVariant(QStringLiteral("SAVE"));
    QTest::newRow("HyperWizard") << CLSID_HyperWizard << WriteThroughInterface([](QObject *control) {
        auto *editor = qobject_cast<_HyperWizard *>(control);
        if (editor)
            editor->setPattern(QStringLiteral("Give <number> points"));
        return editor != nullptr;
    }) << _HyperWizard::DispId::Pattern
                                 << QVariant(QStringLiteral("Give <number> points"));
}

// Creates the control through the class factory from DllGetClassObject, with the host as parent,
// so the factory path is the one under test and the host frees the control.
void TestControlLibrary::controlsImplementTheirInterface()
{
    QFETCH(QUuid, classId);
    QFETCH(WriteThroughInterface, write);
    QFETCH(qint32, dispId);
    QFETCH(QVariant, expected);

    const QUuid factoryIid = ClassFactory::interfaceId();
    void *object = nullptr;
    QCOMPARE(DllGetClassObject(&classId, &factoryIid, &object), HResult::Ok);
    QWidget *control = nullptr;
    QCOMPARE(static_cast<IClassFactory *>(object)->CreateInstance(m_host.get(), &control), HResult::Ok);
    QVERIFY(control);
    // Each control answers for its own default interface only.
    const int interfaces = int(qobject_cast<_TitleBox *>(control) != nullptr) +
                           int(qobject_cast<_HyButton *>(control) != nullptr) +
                           int(qobject_cast<_HyperWizard *>(control) != nullptr);
    QCOMPARE(interfaces, 1);

    // What the interface writes is what the dispatch interface reads under the header's identifier.
    QVERIFY(write(control));
    QVariant read;
    // PropertyGet with no arguments, so a getter that rejects an empty argument list fails here
    // rather than at the comparison.
    QCOMPARE(ControlDispatch(control).invoke(dispId, InvokeKind::PropertyGet, {}, &read), HResult::Ok);
    QCOMPARE(read, expected);
}

void TestControlLibrary::versionBlock()
{
    // Checks the version resource's strings. hasField tells an empty value apart from an absent
    // field: OLESelfRegister must exist with an empty value, while LegalCopyright must not exist
    // at all.
    const VersionInfo &v = versionInfo();
    QCOMPARE(v.field(QStringLiteral("CompanyName")), QStringLiteral("N/A"));
    QCOMPARE(v.field(QStringLiteral("ProductName")), QStringLiteral("OrvenControls"));
    QCOMPARE(v.field(QStringLiteral("FileVersion")), QStringLiteral("1.00.0009"));
    QCOMPARE(v.field(QStringLiteral("ProductVersion")), QStringLiteral("1.00.0009"));
    QCOMPARE(v.field(QStringLiteral("InternalName")), QStringLiteral("orvctl"));
    QCOMPARE(v.field(QStringLiteral("OriginalFilename")), QStringLiteral("orvctl.ocx"));
    QVERIFY(v.hasField(QStringLiteral("OLESelfRegister")));
    QVERIFY(v.field(QStringLiteral("OLESelfRegister")).isEmpty());
    QVERIFY(!v.hasField(QStringLiteral("LegalCopyright")));
    for (int i = 0; i < 4; ++i) {
        // The nested conditional gives 1, 0, 0, 9 for i = 0 to 3, matching the "1.00.0009" strings
        // above, and the product version must equal the file version field by field.
        QCOMPARE(v.fileVersion[i], quint16(i == 3 ? 9 : i == 0 ? 1 : 0));
        QCOMPARE(v.productVersion[i], v.fileVersion[i]);
    }
    QCOMPARE(v.language, quint16(0x0409));
    QCOMPARE(v.codePage, quint16(1200));
}

// The wizard's toolbox bitmap is expected at 4 bits per pixel and the other two at 24.
void TestControlLibrary::toolboxBitmaps_data()
{
    QTest::addColumn<QUuid>("classId");
    QTest::addColumn<int>("bitsPerPixel");
    QTest::newRow("HyperWizard") << HyperWizardClassId << 4;
    QTest::newRow("HyButton") << HyButtonClassId << 24;
    QTest::newRow("TitleBox") << TitleBoxClassId << 24;
}

void TestControlLibrary::toolboxBitmaps()
{
    QFETCH(QUuid, classId);
    QFETCH(int, bitsPerPixel);

    // The registered path must be exactly what toolboxBitmapPath gives for the class's resource
    // number, and the file must exist there.
    const auto registration = ControlRegistry::classRegistration(classId);
    QVERIFY(registration);
    QCOMPARE(registration->toolboxBitmap, toolboxBitmapPath(findClass(classId)->toolboxBitmap));
    QFile file(registration->toolboxBitmap);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(registration->toolboxBitmap));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("BM"));
    // A BMP file starts with "BM". Its 14-byte file header is followed by the info header, whose
    // bit-count field lies 14 bytes in, so the bit count sits at file offset 28.
    QCOMPARE(qFromLittleEndian<quint16>(bytes.constData() + 28), quint16(bitsPerPixel));

    const QImage image = QImage::fromData(bytes, "BMP");
    QCOMPARE(image.size(), QSize(16, 15));
    // A 4-bit image can index at most 16 palette entries.
    if (bitsPerPixel == 4)
        QVERIFY(image.colorCount() <= 16);
}

// The previous test's cleanup left the library registered, so this starts from a registered state.
// After unregistering, each lookup and creation by class id or prog id for every class must fail,
// and so must the type library lookup.
void TestControlLibrary::registrationRoundTrip()
{
    const TypeLibraryDescription &lib = typeLibrary();

    QCOMPARE(DllUnregisterServer(), HResult::Ok);
    for (const ClassDescription &c : lib.classes) {
        QVERIFY(!ControlRegistry::classRegistration(c.classId));
        QVERIFY(!ControlRegistry::classRegistration(c.progId));
        QVERIFY(ControlRegistry::classIdFromProgId(c.progId).isNull());
        QVERIFY(!ControlRegistry::interfaceRegistration(c.defaultInterface.iid));
        QVERIFY(!ControlRegistry::interfaceRegistration(c.eventInterface.iid));
        QVERIFY(!ControlRegistry::create(c.classId, m_host.get()));
        QVERIFY(!ControlRegistry::create(c.progId, m_host.get()));
    }
    QVERIFY(!ControlRegistry::typeLibraryRegistration(lib.libId));
    // A second unregistration finds nothing left and still succeeds.
    QCOMPARE(DllUnregisterServer(), HResult::Ok);

    // Registering twice leaves one registration per class.
    QCOMPARE(DllRegisterServer(), HResult::Ok);
    // Registering again over an existing registration must not add entries. classIds() is filtered
    // case-insensitively for the prog id prefix, and exactly three entries must remain, one per
    // class.
    QCOMPARE(DllRegisterServer(), HResult::Ok);
    const QStringList ids = ControlRegistry::classIds();
    QCOMPARE(ids.filter(QStringLiteral("OrvenControls."), Qt::CaseInsensitive).size(), 3);

    const auto typeLib = ControlRegistry::typeLibraryRegistration(lib.libId);
    QVERIFY(typeLib);
    QCOMPARE(typeLib->version, QStringLiteral("11.0"));
    QCOMPARE(typeLib->name, QStringLiteral("OrvenControls"));
    QCOMPARE(typeLib->locale, quint32(1033));
    // The server is the file the library's code runs from: here the test, which links it.
    QCOMPARE(QFileInfo(typeLib->server).canonicalFilePath(),
             QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());

    // Every registered field must match the description: prog id, interfaces, type library and
    // version, control flag, misc status and server path. Each interface must be registered under
    // its own name in this library.
    for (const ClassDescription &c : lib.classes) {
        const auto r = ControlRegistry::classRegistration(c.classId);
        QVERIFY(r);
        QCOMPARE(r->progId, c.progId);
        QCOMPARE(r->name, c.name);
        QCOMPARE(ControlRegistry::classIdFromProgId(c.progId), c.classId);
        QCOMPARE(r->defaultInterface, c.defaultInterface.iid);
        QCOMPARE(r->eventInterface, c.eventInterface.iid);
        QCOMPARE(r->typeLibrary, lib.libId);
        QCOMPARE(r->typeLibraryVersion, QStringLiteral("11.0"));
        QVERIFY(r->isControl);
        QCOMPARE(r->miscStatus, c.miscStatus);
        QCOMPARE(r->server, typeLib->server);
        for (const InterfaceDescription *i : {&c.defaultInterface, &c.eventInterface}) {
            const auto ir = ControlRegistry::interfaceRegistration(i->iid);
            QVERIFY(ir);
            QCOMPARE(ir->name, i->name);
            QCOMPARE(ir->typeLibrary, lib.libId);
        }
        QWidget *created = ControlRegistry::create(c.classId, m_host.get());
        QVERIFY(created);
        // The created widget's class name must be the description's implementation name, so a
        // class id that maps to the wrong widget class fails here.
        QCOMPARE(created->metaObject()->className(), c.implementation);
    }
}

void TestControlLibrary::createByClassId_data()
{
    QTest::addColumn<QUuid>("classId");
    QTest::addColumn<QString>("progId");
    QTest::addColumn<QString>("className");
    QTest::newRow("TitleBox") << TitleBoxClassId << "OrvenControls.TitleBox"
                              << "TitleBox";
    QTest::newRow("HyButton") << HyButtonClassId << "OrvenControls.HyButton"
                              << "HyButton";
    QTest::newRow("HyperWizard") << HyperWizardClassId << "OrvenControls.HyperWizard"
                                 << "HyperWizard";
}

// Creates each control twice, once by class id and once by lower-cased prog id. Each call must
// return a new widget parented to the host, which frees both in cleanup.
void TestControlLibrary::createByClassId()
{
    QFETCH(QUuid, classId);
    QFETCH(QString, progId);
    QFETCH(QString, className);

    QWidget *byClassId = ControlRegistry::create(classId, m_host.get());
    QVERIFY(byClassId);
    QCOMPARE(QString::fromLatin1(byClassId->metaObject()->className()), className);
    QCOMPARE(byClassId->parentWidget(), m_host.get());
    // findClassOf maps a live widget back to the description of its class, and it must give the
    // same pointer as the lookup by class id.
    QCOMPARE(findClassOf(byClassId), findClass(classId));

    QWidget *byProgId = ControlRegistry::create(progId.toLower(), m_host.get());
    QVERIFY(byProgId);
    QCOMPARE(QString::fromLatin1(byProgId->metaObject()->className()), className);
    QVERIFY(byProgId != byClassId);

    // A freshly generated class id and an unknown prog id must both give null rather than some
    // fallback control.
    QVERIFY(!ControlRegistry::create(QUuid::createUuid(), m_host.get()));
    QVERIFY(!ControlRegistry::create(QStringLiteral("OrvenControls.Nothing"), m_host.get()));
}

void TestControlLibrary::classObjects()
{
    const QUuid factoryIid = ClassFactory::interfaceId();
    // Preset to a non-null value so the later failure checks show that DllGetClassObject writes
    // null on failure, instead of leaving the factory pointer from the earlier successful call.
    void *object = reinterpret_cast<void *>(1);

    QCOMPARE(DllGetClassObject(&HyButtonClassId, &factoryIid, &object), HResult::Ok);
    auto *factory = static_cast<IClassFactory *>(object);
    QVERIFY(factory);
    QWidget *button = nullptr;
    QCOMPARE(factory->CreateInstance(m_host.get(), &button), HResult::Ok);
    QVERIFY(qobject_cast<HyButton *>(button));

    const QUuid unknown = QUuid::createUuid();
    // Three distinct failures: an unknown class gives ClassNotAvailable, an unknown interface for
    // a known class gives NoInterface, and a null output pointer gives Pointer.
    QCOMPARE(DllGetClassObject(&unknown, &factoryIid, &object), HResult::ClassNotAvailable);
    QCOMPARE(object, nullptr);
    QCOMPARE(DllGetClassObject(&TitleBoxClassId, &unknown, &object), HResult::NoInterface);
    QCOMPARE(object, nullptr);
    QCOMPARE(DllGetClassObject(&TitleBoxClassId, &factoryIid, nullptr), HResult::Pointer);

    // Class objects are there whether or not the classes are registered.
    DllUnregisterServer();
    // The factory still creates a banner after unregistration. It is created with no parent, so
    // the unique_ptr owns it, and cleanup registers the library again.
    QCOMPARE(DllGetClassObject(&TitleBoxClassId, &factoryIid, &object), HResult::Ok);
    QWidget *created = nullptr;
    QCOMPARE(static_cast<IClassFactory *>(object)->CreateInstance(nullptr, &created), HResult::Ok);
    std::unique_ptr<QWidget> banner(created);
    QVERIFY(qobject_cast<TitleBox *>(banner.get()));
}

void TestControlLibrary::unloadOnlyWhenUnused()
{
    // The host from init() has no children yet and no lock is held, so the library starts out
    // unloadable.
    QCOMPARE(DllCanUnloadNow(), HResult::Ok);

    QWidget *a = ControlRegistry::create(HyButtonClassId, m_host.get());
    QWidget *b = ControlRegistry::create(QStringLiteral("OrvenControls.TitleBox"), m_host.get());
    QVERIFY(a && b);
    // The count follows live controls: two alive gives False, one alive gives False, none alive
    // gives Ok again.
    QCOMPARE(DllCanUnloadNow(), HResult::False);
    delete a;
    QCOMPARE(DllCanUnloadNow(), HResult::False);
    delete b;
    QCOMPARE(DllCanUnloadNow(), HResult::Ok);

    const QUuid factoryIid = ClassFactory::interfaceId();
    void *object = nullptr;
    QCOMPARE(DllGetClassObject(&HyButtonClassId, &factoryIid, &object), HResult::Ok);
    auto *factory = static_cast<IClassFactory *>(object);
    factory->LockServer(true);
    QCOMPARE(DllCanUnloadNow(), HResult::False);
    factory->LockServer(false);
    QCOMPARE(DllCanUnloadNow(), HResult::Ok);
    // An unlock without a lock does not leave the count below zero.
    factory->LockServer(false);
    // An unlock at zero must leave the count at zero. If it went to -1, this lock would only bring
    // it back to 0 and the check below would see Ok instead of False.
    factory->LockServer(true);
    QCOMPARE(DllCanUnloadNow(), HResult::False);
    factory->LockServer(false);

    // Controls go with their host window.
    ControlRegistry::create(HyperWizardClassId, m_host.get());
    QCOMPARE(DllCanUnloadNow(), HResult::False);
    // The wizard is the host's child, so destroying the host destroys it and the count returns to
    // zero. The later reset in cleanup then acts on a null pointer.
    m_host.reset();
    QCOMPARE(DllCanUnloadNow(), HResult::Ok);
}

// Colours are written as signed or unsigned numbers but always read back as unsigned OLE colour
// values, so 0x0000FF reads as 0x0000FFu. A number written to Caption reads back as its text, for
// example 12 gives "12". A name in any case finds its member, and a fraction written to Alignment
// is rounded, so 1.5 reads back as 2.
void TestControlLibrary::buttonPropertiesByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("readBack");

    QTest::newRow("Caption") << "Caption" << QVariant(QStringLiteral("Save"))
                             << QVariant(QStringLiteral("Save"));
    QTest::newRow("Caption from a number") << "Caption" << QVariant(12) << QVariant(QStringLiteral("12"));
    QTest::newRow("name in any case")
        << "caption" << QVariant(QStringLiteral("Find")) << QVariant(QStringLiteral("Find"));
    QTest::newRow("ForeColorHover") << "ForeColorHover" << QVariant(0x954700u) << QVariant(0x954700u);
    QTest::newRow("ForeColor") << "ForeColor" << QVariant(0x0000FF) << QVariant(0x0000FFu);
    QTest::newRow("BackColor") << "BackColor" << QVariant(0xC0FFEEu) << QVariant(0xC0FFEEu);
    QTest::newRow("BackColorHover") << "BackColorHover" << QVariant(0) << QVariant(0u);
    QTest::newRow("AutoSize") << "AutoSize" << QVariant(true) << QVariant(true);
    QTest::newRow("Enabled") << "Enabled" << QVariant(false) << QVariant(false);
    QTest::newRow("MousePointer") << "MousePointer" << QVariant(99) << QVariant(99);
    QTest::newRow("Alignment") << "Alignment" << QVariant(0) << QVariant(0);
    QTest::newRow("Alignment from a fraction") << "Alignment" << QVariant(1.5) << QVariant(2);
}

void TestControlLibrary::buttonPropertiesByName()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QVariant, readBack);

    // A stack button with the host as parent; it is destroyed at the end of the function and
    // removes itself from the host.
    HyButton button(m_host.get());
    ControlDispatch dispatch(&button);
    QVERIFY(dispatch.isValid());
    QCOMPARE(dispatch.interfaceDescription()->name, QStringLiteral("_HyButton"));

    QCOMPARE(dispatch.put(name, value), HResult::Ok);
    QVariant got;
    QCOMPARE(dispatch.get(name, &got), HResult::Ok);
    QCOMPARE(got, readBack);

    // The same value straight from the control, in its own terms.
    const QVariant own = button.property(dispatch.interfaceDescription()->member(name)->name.toLatin1());
    if (own.metaType().id() == QMetaType::QColor)
        QCOMPARE(oleColor(own.value<QColor>()), readBack.toUInt());
    else
        QCOMPARE(own, readBack);
}

// A new button's colours read as the OLE_COLOR values (&H00BBGGRR) its windows store.
void TestControlLibrary::buttonDefaultsReadAsOleColors()
{
    // Through dispatch, a new button's ForeColorHover reads as 0xFF0000, which in the 0x00BBGGRR
    // layout is pure blue, and BackColor reads as 0xFFFFFF, white.
    HyButton button(m_host.get());
    ControlDispatch dispatch(&button);
    QVariant v;
    QCOMPARE(dispatch.get(QStringLiteral("ForeColorHover"), &v), HResult::Ok);
    QCOMPARE(v, QVariant(0xFF0000u));
    QCOMPARE(dispatch.get(QStringLiteral("BackColor"), &v), HResult::Ok);
    QCOMPARE(v, QVariant(0xFFFFFFu));
    QCOMPARE(dispatch.get(QStringLiteral("Caption"), &v), HResult::Ok);
    QCOMPARE(v, QVariant(QStringLiteral("Button")));

    QCOMPARE(dispatch.put(QStringLiteral("ForeColor"), 0x954700), HResult::Ok);
    // Unpacking 0x954700 gives red = 0x00 (low byte), green = 0x47 and blue = 0x95.
    QCOMPARE(button.ForeColor(), QColor(0x00, 0x47, 0x95));
}

// The skin goes on by dispatch identifier, as the program's windows set it.
void TestControlLibrary::buttonPicturesByDispId()
{
    // The three picture members take 0x6803000E, 0x6803000D and 0x6803000C, and each accepts a
    // picture in a different form: a QPixmap converted implicitly to QVariant, one wrapped with
    // fromValue, and a QImage.
    auto *button = qobject_cast<HyButton *>(ControlRegistry::create(HyButtonClassId, m_host.get()));
    QVERIFY(button);
    ControlDispatch dispatch(button);
    const auto solid = [](int w, int h) {
        QPixmap p(w, h);
        p.fill(Qt::blue);
        return p;
    };
    QCOMPARE(dispatch.invoke(0x6803000E, InvokeKind::PropertyPutRef, {solid(5, 23)}), HResult::Ok);
    QCOMPARE(dispatch.invoke(0x6803000D, InvokeKind::PropertyPutRef, {QVariant::fromValue(solid(1, 23))}),
             HResult::Ok);
    QCOMPARE(dispatch.invoke(0x6803000C, InvokeKind::PropertyPutRef, {solid(5, 23).toImage()}), HResult::Ok);

    QCOMPARE(button->PictureLeft().size(), QSize(5, 23));
    QCOMPARE(button->PictureMain().size(), QSize(1, 23));
    QCOMPARE(button->PictureRight().size(), QSize(5, 23));
    // The button takes the pictures' height of 23, not its own default height.
    QCOMPARE(button->height(), 23);

    QVariant picture;
    QCOMPARE(dispatch.invoke(0x6803000D, InvokeKind::PropertyGet, {}, &picture), HResult::Ok);
    QCOMPARE(picture.value<QPixmap>().size(), QSize(1, 23));

    // A picture is set by reference, never as a value; Nothing clears it.
    QCOMPARE(dispatch.invoke(0x6803000D, InvokeKind::PropertyPut, {solid(1, 30)}), HResult::MemberNotFound);
    QCOMPARE(button->PictureMain().size(), QSize(1, 23));
    QCOMPARE(dispatch.invoke(0x6803000E, InvokeKind::PropertyPutRef, {QVariant()}), HResult::Ok);
    QVERIFY(button->PictureLeft().isNull());
}

// The hand pointer: MouseIcon from a picture, then MousePointer 99, by name.
void TestControlLibrary::buttonMouseIconFromPicture()
{
    // MouseIcon is set from a plain pixmap, and CustomPointer then makes the button's cursor a
    // bitmap cursor. Reading MouseIcon back gives a pixmap of the size that was written.
    HyButton button(m_host.get());
    ControlDispatch dispatch(&button);
    QPixmap hand(16, 16);
    hand.fill(Qt::black);
    QCOMPARE(dispatch.put(QStringLiteral("MouseIcon"), hand), HResult::Ok);
    QCOMPARE(dispatch.put(QStringLiteral("MousePointer"), HyButton::CustomPointer), HResult::Ok);
    QCOMPARE(button.MouseIcon().shape(), Qt::BitmapCursor);
    QCOMPARE(button.cursor().shape(), Qt::BitmapCursor);
    QVariant icon;
    QCOMPARE(dispatch.get(QStringLiteral("MouseIcon"), &icon), HResult::Ok);
    QCOMPARE(icon.value<QPixmap>().size(), QSize(16, 16));
}

void TestControlLibrary::buttonRefusesBadValues()
{
    HyButton button(m_host.get());
    // Starts from pointer 2 so each refused write can be seen to leave the value untouched.
    button.setMousePointer(2);
    ControlDispatch dispatch(&button);

    // 70000 does not fit the member's 16-bit range, so the result is Overflow, while a string that
    // is not a number gives TypeMismatch.
    QCOMPARE(dispatch.put(QStringLiteral("MousePointer"), 70000), HResult::Overflow);
    QCOMPARE(button.MousePointer(), 2);
    QCOMPARE(dispatch.put(QStringLiteral("MousePointer"), QStringLiteral("hand")), HResult::TypeMismatch);
    QCOMPARE(button.MousePointer(), 2);

    QCOMPARE(dispatch.put(QStringLiteral("ForeColor"), QStringLiteral("blue")), HResult::TypeMismatch);
    // -1 is outside the unsigned colour range and gives Overflow. ForeColor stays at its default,
    // black.
    QCOMPARE(dispatch.put(QStringLiteral("ForeColor"), -1), HResult::Overflow);
    QCOMPARE(button.ForeColor(), QColor(0, 0, 0));

    // A Font member needs a font value and refuses a family name given as a string. Likewise,
    // Caption refuses a font with TypeMismatch, and the caption keeps its default "Button".
    QCOMPARE(dispatch.put(QStringLiteral("Font"), QStringLiteral("Arial")), HResult::TypeMismatch);
    QFont bold(QStringLiteral("Arial"), 12);
    bold.setBold(true);
    QCOMPARE(dispatch.put(QStringLiteral("Font"), bold), HResult::Ok);
    QVERIFY(button.Font().bold());
    QCOMPARE(dispatch.put(QStringLiteral("Caption"), QVariant::fromValue(bold)), HResult::TypeMismatch);
    QCOMPARE(button.Caption(), QStringLiteral("Button"));

    // A Boolean comes from a truth value, a number or the words True and False, and nothing else.
    QCOMPARE(dispatch.put(QStringLiteral("AutoSize"), QStringLiteral("maybe")), HResult::TypeMismatch);
    // An empty string counts as neither True nor False, so Enabled stays true and AutoSize stays
    // false, while "true" in lower case is accepted.
    QCOMPARE(dispatch.put(QStringLiteral("Enabled"), QString()), HResult::TypeMismatch);
    QVERIFY(!button.AutoSize());
    QVERIFY(button.isEnabled());
    QCOMPARE(dispatch.put(QStringLiteral("AutoSize"), QStringLiteral("true")), HResult::Ok);
    QVERIFY(button.AutoSize());
}

// LineColor written as a signed number reads back unsigned. Text2 is a Variant member, so an
// integer stays an integer. The two 16-bit members read back as qint16, and 32767 is the largest
// value that still fits.
void TestControlLibrary::bannerPropertiesByName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("readBack");

    QTest::newRow("LineColor") << "LineColor" << QVariant(0x954700) << QVariant(0x954700u);
    QTest::newRow("BackColor") << "BackColor" << QVariant(0xEEEEEEu) << QVariant(0xEEEEEEu);
    QTest::newRow("FontColor2") << "FontColor2" << QVariant(0x123456u) << QVariant(0x123456u);
    QTest::newRow("Text1") << "Text1" << QVariant(QStringLiteral("Customer"))
                           << QVariant(QStringLiteral("Customer"));
    QTest::newRow("Text2 keeps any value") << "Text2" << QVariant(42) << QVariant(42);
    QTest::newRow("LineStart") << "LineStart" << QVariant(-3) << QVariant::fromValue<qint16>(-3);
    QTest::newRow("LineThick") << "LineThick" << QVariant(32767) << QVariant::fromValue<qint16>(32767);
}

void TestControlLibrary::bannerPropertiesByName()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QVariant, readBack);

    // The banner comes from the registry by class id and is owned here through the unique_ptr.
    std::unique_ptr<QWidget> created(ControlRegistry::create(TitleBoxClassId, m_host.get()));
    auto *banner = qobject_cast<TitleBox *>(created.get());
    QVERIFY(banner);
    ControlDispatch dispatch(banner);
    QCOMPARE(dispatch.interfaceDescription()->name, QStringLiteral("_TitleBox"));

    // Each accepted write must emit propertyChanged exactly once, with the member's name as the
    // first argument.
    QSignalSpy changed(banner, &TitleBox::propertyChanged);
    QCOMPARE(dispatch.put(name, value), HResult::Ok);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().first().toString(), name);
    QVariant got;
    QCOMPARE(dispatch.get(name, &got), HResult::Ok);
    QCOMPARE(got, readBack);
    // Compared as strings because the property's own type, such as short or a colour, need not
    // equal the dispatch type in readBack.
    QCOMPARE(banner->property(name.toLatin1()).toString(), readBack.toString());
}

void TestControlLibrary::bannerRefusesOverflow()
{
    TitleBox banner(m_host.get());
    ControlDispatch dispatch(&banner);
    QSignalSpy changed(&banner, &TitleBox::propertyChanged);

    // A 16-bit member refuses what does not fit rather than keeping a wrapped value.
    QCOMPARE(dispatch.put(QStringLiteral("LineStart"), 40000), HResult::Overflow);
    QCOMPARE(dispatch.put(QStringLiteral("LineThick"), -32769), HResult::Overflow);
    QCOMPARE(banner.LineStart(), short(0));
    QCOMPARE(banner.LineThick(), short(2));
    QCOMPARE(changed.size(), 0);

    QFont font(QStringLiteral("Arial"), 9);
    font.setBold(true);
    // Font is reached through identifier -512 by reference. The font's 9-point size becomes the
    // banner's base font size.
    QCOMPARE(dispatch.invoke(-512, InvokeKind::PropertyPutRef, {font}), HResult::Ok);
    QVERIFY(banner.Font().bold());
    QCOMPARE(banner.BaseFontSize(), 9.0);
}

void TestControlLibrary::unknownMembers()
{
    HyButton button(m_host.get());
    ControlDispatch dispatch(&button);
    qint32 dispId = 0;
    // idOfName returns UnknownName for a name outside the interface and finds PictureMain from a
    // lower-case spelling.
    QCOMPARE(dispatch.idOfName(QStringLiteral("Hover"), &dispId), HResult::UnknownName);
    QCOMPARE(dispatch.idOfName(QStringLiteral("picturemain"), &dispId), HResult::Ok);
    QCOMPARE(dispId, qint32(0x6803000D));
    QVariant v;
    // Width is a property of every QWidget but not a member of _HyButton, so dispatch refuses it;
    // only interface members can be reached.
    QCOMPARE(dispatch.get(QStringLiteral("Width"), &v), HResult::UnknownName);
    // 0x6803000F is one past the button's highest identifier. Caption, 0x68030007, gives
    // BadParamCount when a get is given one argument or a put is given none.
    QCOMPARE(dispatch.invoke(0x6803000F, InvokeKind::PropertyGet, {}, &v), HResult::MemberNotFound);
    QCOMPARE(dispatch.invoke(0x68030007, InvokeKind::PropertyGet, {1}, &v), HResult::BadParamCount);
    QCOMPARE(dispatch.invoke(0x68030007, InvokeKind::PropertyPut, {}), HResult::BadParamCount);

    // A control of no class of the library has no interface to call through.
    QWidget plain;
    // A plain QWidget matches no library class, so its dispatch is invalid and every name is
    // unknown.
    QVERIFY(!ControlDispatch(&plain).isValid());
    QCOMPARE(ControlDispatch(&plain).get(QStringLiteral("Caption"), &v), HResult::UnknownName);
}

void TestControlLibrary::methodCalls()
{
    FakeControl control;
    const InterfaceDescription &wizard = findClass(HyperWizardClassId)->defaultInterface;
    // The interface description is passed in explicitly, so FakeControl is called through the
    // wizard's interface even though it is no library class.
    ControlDispatch dispatch(&control, wizard);
    QVariant result;

    // Omitted optional arguments take their defaults.
    QCOMPARE(dispatch.call(QStringLiteral("Text"), {QStringLiteral("5")}, &result), HResult::Ok);
    QCOMPARE(result, QVariant(QStringLiteral("5|")));
    QCOMPARE(control.calls.last(), (QVariantList{"5", "", false}));

    // Calling by identifier with the number 1 for the Boolean Dump argument arrives at the control
    // as true.
    QCOMPARE(dispatch.invoke(0x60030005, InvokeKind::Method, {"a", "b^c", 1}, &result), HResult::Ok);
    QCOMPARE(result, QVariant(QStringLiteral("a|b^c")));
    QCOMPARE(control.calls.last(), (QVariantList{"a", "b^c", true}));

    QCOMPARE(dispatch.call(QStringLiteral("Data"), {2}, &result), HResult::Ok);
    QCOMPARE(control.calls.last(), (QVariantList{2, ""}));
    // Omitting the required Index gives ParamNotOptional, 40000 overflows the Int16 Index, and
    // four arguments to the three-parameter Text give BadParamCount.
    QCOMPARE(dispatch.call(QStringLiteral("Data"), {}, &result), HResult::ParamNotOptional);
    QCOMPARE(dispatch.call(QStringLiteral("Data"), {40000}, &result), HResult::Overflow);
    QCOMPARE(dispatch.call(QStringLiteral("Text"), {"", "", false, 1}, &result), HResult::BadParamCount);
    // Three entries, one for each accepted call; none of the three refused calls reached the
    // control.
    QCOMPARE(control.calls.size(), 3);

    // An error the control raises reaches the caller with its number.
    QCOMPARE(dispatch.call(QStringLiteral("Text"), {"", "bad"}, &result), HResult::Exception);
    QCOMPARE(dispatch.errorNumber(), int(ControlError::SubscriptOutOfRange));

    // A member the control does not carry.
    QCOMPARE(dispatch.get(QStringLiteral("DataCount"), &result), HResult::MemberNotFound);
    QCOMPARE(dispatch.invoke(0x60030005, InvokeKind::PropertyPut, {"x"}), HResult::MemberNotFound);
}

// The sentence editor as the program drives it: by name and by dispatch identifier.
void TestControlLibrary::wizardThroughItsInterface()
{
    // Pattern is set through identifier -517, then Text is called with Data "^25", an empty
    // Pattern and Dump true. For this pattern and data, the result is "Give 25 points ", DataCount
    // reads 1, and Data(1) returns "25".
    HyperWizard wizard(m_host.get());
    ControlDispatch dispatch(&wizard);
    QVERIFY(dispatch.isValid());
    QVariant result;

    QCOMPARE(dispatch.invoke(-517, InvokeKind::PropertyPut, {QStringLiteral("Give <number> points")}),
             HResult::Ok);
    QCOMPARE(dispatch.call(QStringLiteral("Text"), {QStringLiteral("^25"), QString(), true}, &result),
             HResult::Ok);
    QCOMPARE(result, QVariant(QStringLiteral("Give 25 points ")));
    QCOMPARE(dispatch.invoke(0x68030004, InvokeKind::PropertyGet, {}, &result), HResult::Ok);
    QCOMPARE(result.toInt(), 1);
    QCOMPARE(dispatch.invoke(0x60030007, InvokeKind::Method, {1}, &result), HResult::Ok);
    QCOMPARE(result, QVariant(QStringLiteral("25")));

    // Value is read-only in effect: a write is the control's own refusal, not a missing member.
    wizard.model().loadValue(QStringLiteral("kept"));
    // The control itself raises the refusal, so the result is Exception with error 382 rather than
    // MemberNotFound. In design mode, the same write gives error 387.
    QCOMPARE(dispatch.put(QStringLiteral("Value"), QStringLiteral("x")), HResult::Exception);
    QCOMPARE(dispatch.errorNumber(), 382);
    wizard.model().setDesignMode(true);
    QCOMPARE(dispatch.invoke(0x68030003, InvokeKind::PropertyPut, {QStringLiteral("x")}), HResult::Exception);
    QCOMPARE(dispatch.errorNumber(), 387);
    QCOMPARE(dispatch.get(QStringLiteral("Value"), &result), HResult::Ok);
    QCOMPARE(result, QVariant(QStringLiteral("kept")));
}

// QTEST_MAIN supplies main(). The moc include is needed because FakeControl and the test class
// both declare Q_OBJECT in this source file.
QTEST_MAIN(TestControlLibrary)
#include "testcontrollibrary.moc"
