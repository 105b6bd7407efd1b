#include "controllibrary.h"

#include "layoutclasses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <memory>

using namespace OrvenControls;

namespace {

// A test's own copy of the library's code, when it supplies one.
DllGetClassObjectFunction g_linked = nullptr;

struct Loaded
{
    DllGetClassObjectFunction getClassObject = nullptr;
    QString error;
};

// Loaded once; a library that cannot be loaded is not tried again.
const Loaded &library()
{
    static const Loaded loaded = [] {
        Loaded l;
        l.getClassObject = ControlLibrary::load(ControlLibrary::path(), &l.error);
        return l;
    }();
    return loaded;
}

// Whether an ELF file ends before the parts its headers describe. The loader maps a library's
// segments without holding them against the file's length, and the first touch of a page past
// the end ends the process with a bus error, before any message can be shown. Anything that is
// not an ELF file of this machine's class is left to the loader, which refuses it in words.
bool cutShort(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const quint64 size = quint64(f.size());
    const auto within = [size](quint64 offset, quint64 length) {
        return offset <= size && length <= size - offset;
    };
    const auto readAt = [&f](quint64 offset, void *into, qint64 length) {
        return f.seek(qint64(offset)) && f.read(static_cast<char *>(into), length) == length;
    };

    ElfW(Ehdr) header{};
    const qint64 got = f.read(reinterpret_cast<char *>(&header), sizeof header);
    if (got < SELFMAG || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return false;
    if (got < qint64(sizeof header))
        return true;
    constexpr unsigned char nativeClass = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
    if (header.e_ident[EI_CLASS] != nativeClass || header.e_phentsize != sizeof(ElfW(Phdr)) ||
        (header.e_shoff && header.e_shentsize != sizeof(ElfW(Shdr))))
        return false;

    if (!within(header.e_phoff, quint64(header.e_phnum) * header.e_phentsize))
        return true;
    for (int i = 0; i < header.e_phnum; ++i) {
        ElfW(Phdr) segment{};
        if (!readAt(header.e_phoff + quint64(i) * header.e_phentsize, &segment, sizeof segment) ||
            !within(segment.p_offset, segment.p_filesz))
            return true;
    }
    if (header.e_shoff) {
        if (!within(header.e_shoff, quint64(header.e_shnum) * header.e_shentsize))
            return true;
        for (int i = 0; i < header.e_shnum; ++i) {
            ElfW(Shdr) section{};
            if (!readAt(header.e_shoff + quint64(i) * header.e_shentsize, &section, sizeof section) ||
                (section.sh_type != SHT_NOBITS && !within(section.sh_offset, section.sh_size)))
                return true;
        }
    }
    return false;
}

// An interface the program calls controls through: the default interface of one class (classId),
// or one every control answers (a null classId), named as messages name it, with the identifier
// qobject_cast asks for it by.
struct Interface
{
    QUuid classId;
    const char *name;
    const char *iid;
};

// The windows call a control through its class's default interface, its members by dispatch
// identifier (the skins and the hand pointer), its event source (a button's Click) and its
// persistence (the layout's properties).
const QList<Interface> &programInterfaces()
{
    static const QList<Interface> interfaces = {
        {CLSID_TitleBox, "_TitleBox", qobject_interface_iid<_TitleBox *>()},
        {CLSID_HyButton, "_HyButton", qobject_interface_iid<_HyButton *>()},
        {CLSID_HyperWizard, "_HyperWizard", qobject_interface_iid<_HyperWizard *>()},
        {QUuid(), "IDispatch", qobject_interface_iid<IDispatch *>()},
        {QUuid(), "IConnectionPoint", qobject_interface_iid<IConnectionPoint *>()},
        {QUuid(), "PersistentControl", qobject_interface_iid<PersistentControl *>()},
    };
    return interfaces;
}

QString describe(qint32 hr)
{
    switch (hr) {
    case HResult::ClassNotAvailable:
        return QStringLiteral("Class not registered (0x%1).").arg(quint32(hr), 8, 16, QLatin1Char('0'));
    case HResult::NoInterface:
        return QStringLiteral("No such interface supported (0x%1).")
            .arg(quint32(hr), 8, 16, QLatin1Char('0'));
    default:
        return QStringLiteral("Error 0x%1.").arg(quint32(hr), 8, 16, QLatin1Char('0'));
    }
}

} // namespace

namespace ControlLibrary {

QString path()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("liborvctl.so"));
}

QString className(const QUuid &classId)
{
    if (classId == CLSID_TitleBox)
        return QStringLiteral("OrvenControls.TitleBox");
    if (classId == CLSID_HyButton)
        return QStringLiteral("OrvenControls.HyButton");
    if (classId == CLSID_HyperWizard)
        return QStringLiteral("OrvenControls.HyperWizard");
    return classId.toString(QUuid::WithBraces).toUpper();
}

DllGetClassObjectFunction load(const QString &file, QString *why)
{
    const QString shown = QDir::toNativeSeparators(file);
    QString reason;
    DllGetClassObjectFunction getClassObject = nullptr;
    // Controls live until the last window goes, so a loaded file is never unloaded.
    constexpr int mode = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
    if (!QFileInfo(file).isFile()) {
        reason = QStringLiteral("The library \"%1\" was not found.").arg(shown);
    } else if (cutShort(file)) {
        reason = QStringLiteral("The file \"%1\" is not a whole library: it ends before its contents do.")
                     .arg(shown);
    } else if (void *handle = dlopen(QFile::encodeName(file).constData(), mode); !handle) {
        reason = QString::fromLocal8Bit(dlerror());
    } else if (void *entry = dlsym(handle, "DllGetClassObject"); !entry) {
        reason = QStringLiteral("The library \"%1\" has no entry point \"DllGetClassObject\".").arg(shown);
    } else {
        getClassObject = reinterpret_cast<DllGetClassObjectFunction>(entry);
    }
    if (why)
        *why = reason;
    return getClassObject;
}

void useLinkedClassObjects(DllGetClassObjectFunction getClassObject)
{
    g_linked = getClassObject;
}

QWidget *create(const QUuid &classId, QWidget *parent, QString *why)
{
    DllGetClassObjectFunction getClassObject = g_linked;
    if (!getClassObject) {
        const Loaded &l = library();
        if (!l.getClassObject) {
            if (why)
                *why = l.error;
            return nullptr;
        }
        getClassObject = l.getClassObject;
    }
    void *object = nullptr;
    qint32 hr = getClassObject(&classId, &IID_IClassFactory, &object);
    if (!HResult::succeeded(hr) || !object) {
        if (why)
            *why = describe(hr);
        return nullptr;
    }
    QWidget *control = nullptr;
    hr = static_cast<IClassFactory *>(object)->CreateInstance(parent, &control);
    if (!HResult::succeeded(hr) || !control) {
        if (why)
            *why = describe(hr);
        return nullptr;
    }
    // A control without an interface the windows call it through would fail at their first call.
    for (const Interface &i : programInterfaces()) {
        if ((i.classId.isNull() || i.classId == classId) && !control->qt_metacast(i.iid)) {
            delete control;
            if (why)
                *why = missingInterface(i.iid);
            return nullptr;
        }
    }
    return control;
}

QString missingInterface(const char *iid)
{
    QString named = QString::fromLatin1(iid);
    for (const Interface &i : programInterfaces()) {
        if (qstrcmp(i.iid, iid) == 0)
            named = QStringLiteral("\"%1\" %2").arg(QLatin1String(i.name), named);
    }
    // "No such interface supported (0x80004002): the control does not answer ..."
    return describe(HResult::NoInterface).chopped(1) +
           QStringLiteral(": the control does not answer %1.").arg(named);
}

QString fatalMessage(const QUuid &classId, const QString &why)
{
    return QStringLiteral("Fatal Error - Cannot create control \"%1\" from library \"%2\".\r\n%3")
        .arg(className(classId), QDir::toNativeSeparators(path()), why);
}

QList<QUuid> layoutClasses()
{
    QList<QUuid> classes;
    for (const char *text : LayoutControlClasses) {
        const QUuid classId = QUuid::fromString(QLatin1String(text));
        if (!classes.contains(classId))
            classes << classId;
    }
    return classes;
}

QString check()
{
    for (const QUuid &classId : layoutClasses()) {
        QString why;
        std::unique_ptr<QWidget> control(create(classId, nullptr, &why));
        if (!control)
            return fatalMessage(classId, why);
    }
    return QString();
}

} // namespace ControlLibrary
