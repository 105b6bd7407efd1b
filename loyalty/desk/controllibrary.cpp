#include "controllibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QWidget>

#include <memory>

using namespace OrvenControls;

namespace {

struct Loaded
{
    std::unique_ptr<QLibrary> file;
    DllGetClassObjectFunction getClassObject = nullptr;
    QString error;
};

// Loaded once; a library that cannot be loaded is not tried again.
const Loaded &library()
{
    static const Loaded loaded = [] {
        Loaded l;
        l.file = std::make_unique<QLibrary>(ControlLibrary::path());
        // Controls are alive until the last window goes, and that may be after any unload.
        l.file->setLoadHints(QLibrary::PreventUnloadHint);
        if (!l.file->load()) {
            l.error = l.file->errorString();
            return l;
        }
        l.getClassObject = reinterpret_cast<DllGetClassObjectFunction>(l.file->resolve("DllGetClassObject"));
        if (!l.getClassObject)
            l.error = l.file->errorString();
        return l;
    }();
    return loaded;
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

QWidget *create(const QUuid &classId, QWidget *parent, QString *why)
{
    const Loaded &l = library();
    if (!l.getClassObject) {
        if (why)
            *why = l.error;
        return nullptr;
    }
    void *object = nullptr;
    qint32 hr = l.getClassObject(&classId, &IID_IClassFactory, &object);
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
    return control;
}

QString fatalMessage(const QUuid &classId, const QString &why)
{
    return QStringLiteral("Fatal Error - Cannot create control \"%1\" from library \"%2\".\r\n%3")
        .arg(className(classId), QDir::toNativeSeparators(path()), why);
}

QString check()
{
    for (const QUuid &classId : {CLSID_TitleBox, CLSID_HyButton, CLSID_HyperWizard}) {
        QString why;
        std::unique_ptr<QWidget> control(create(classId, nullptr, &why));
        if (!control)
            return fatalMessage(classId, why);
    }
    return QString();
}

} // namespace ControlLibrary
