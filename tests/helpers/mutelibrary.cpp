// A library with the control library's entry point DllGetClassObject whose controls do not answer
// the interfaces a host calls controls through: for the program's classes its class objects make
// plain widgets, which answer none; for the classes of mutelibrary.h, sentence editors that answer
// all but one.
#include "mutelibrary.h"

#include "registry/orvctlinterfaces.h"

#include <QWidget>

using namespace OrvenControls;

namespace {

// A widget that derives from all four control interfaces, yet answers only three of them through
// qobject_cast.
class PartialEditor : public QWidget,
                      public _HyperWizard,
                      public IDispatch,
                      public IConnectionPoint,
                      public PersistentControl
{
public:
    PartialEditor(QWidget *parent, const char *unanswered) : QWidget(parent), m_unanswered(unanswered) {}

    // The answers qobject_cast gets, one interface left out.
    void *qt_metacast(const char *iid) override
    {
        // The left-out interface is checked first, so it returns null even though the class
        // derives from it; each other interface returns its own base pointer, and any other id
        // falls through to QWidget.
        if (qstrcmp(iid, m_unanswered) == 0)
            return nullptr;
        if (qstrcmp(iid, qobject_interface_iid<_HyperWizard *>()) == 0)
            return static_cast<_HyperWizard *>(this);
        if (qstrcmp(iid, qobject_interface_iid<IDispatch *>()) == 0)
            return static_cast<IDispatch *>(this);
        if (qstrcmp(iid, qobject_interface_iid<IConnectionPoint *>()) == 0)
            return static_cast<IConnectionPoint *>(this);
        if (qstrcmp(iid, qobject_interface_iid<PersistentControl *>()) == 0)
            return static_cast<PersistentControl *>(this);
        return QWidget::qt_metacast(iid);
    }

    // Every member returns a neutral value: no data, empty texts, Appearance and BorderStyle 1,
    // and the widget's own font.
    int DataCount() const override { return 0; }
    QString Text(const QString &, const QString &, bool) override { return QString(); }
    QString Value() const override { return QString(); }
    void setValue(const QString &) override {}
    QString Pattern() const override { return QString(); }
    void setPattern(const QString &) override {}
    QString Data(int, const QString &) override { return QString(); }
    int Appearance() const override { return 1; }
    void setAppearance(int) override {}
    int BorderStyle() const override { return 1; }
    void setBorderStyle(int) override {}
    QFont Font() const override { return font(); }
    void setFont(const QFont &) override {}

    // Dispatch knows no names and no members, Advise refuses any sink, and Unadvise returns False.
    qint32 GetIDsOfNames(const QString &, qint32 *) override { return HResult::UnknownName; }
    qint32 Invoke(qint32, InvokeKind, QVariantList &, QVariant *) override { return HResult::MemberNotFound; }

    qint32 Advise(IDispatch *, quint32 *) override { return HResult::NoInterface; }
    qint32 Unadvise(quint32) override { return HResult::False; }

    void ReadProperties(const PropertyBag &) override {}
    void WriteProperties(PropertyBag &) const override {}
    void InitProperties() override {}

private:
    const char *m_unanswered;
};

class ClassObject : public IClassFactory
{
public:
    // unanswered: the interface an editor leaves out; nullptr for a plain widget.
    explicit ClassObject(const char *unanswered) : m_unanswered(unanswered) {}

    // A null out-pointer is refused with Pointer; otherwise the control is parented to parent: an
    // editor when an interface is left out, a plain QWidget when it is nullptr.
    qint32 CreateInstance(QWidget *parent, QWidget **control) override
    {
        if (!control)
            return HResult::Pointer;
        *control = m_unanswered ? new PartialEditor(parent, m_unanswered) : new QWidget(parent);
        return HResult::Ok;
    }
    qint32 LockServer(bool) override { return HResult::Ok; }

private:
    const char *m_unanswered;
};

} // namespace

extern "C" __attribute__((visibility("default"))) qint32
DllGetClassObject(const QUuid *classId, const QUuid *interfaceId, void **object)
{
    // Static, so the pointer handed back stays valid after the call returns.
    static ClassObject plain(nullptr);
    static ClassObject withoutItsInterface(qobject_interface_iid<_HyperWizard *>());
    static ClassObject withoutDispatch(qobject_interface_iid<IDispatch *>());
    static ClassObject withoutEvents(qobject_interface_iid<IConnectionPoint *>());
    static ClassObject withoutPersistence(qobject_interface_iid<PersistentControl *>());

    // *object is cleared before the other checks, so every failure after this one leaves it null.
    if (!object)
        return HResult::Pointer;
    *object = nullptr;
    if (!classId || !interfaceId)
        return HResult::Pointer;
    if (*interfaceId != IID_IClassFactory)
        return HResult::NoInterface;
    ClassObject *found = nullptr;
    // The program's three classes get plain widgets and the four MuteLibrary classes each get an
    // editor; any other class gets ClassNotAvailable.
    if (*classId == CLSID_TitleBox || *classId == CLSID_HyButton || *classId == CLSID_HyperWizard)
        found = &plain;
    else if (*classId == MuteLibrary::EditorWithoutItsInterface)
        found = &withoutItsInterface;
    else if (*classId == MuteLibrary::EditorWithoutDispatch)
        found = &withoutDispatch;
    else if (*classId == MuteLibrary::EditorWithoutEvents)
        found = &withoutEvents;
    else if (*classId == MuteLibrary::EditorWithoutPersistence)
        found = &withoutPersistence;
    if (!found)
        return HResult::ClassNotAvailable;
    *object = static_cast<IClassFactory *>(found);
    return HResult::Ok;
}
