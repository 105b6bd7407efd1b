#include "controlsite.h"

#include "controllibrary.h"
#include "desk/core/clock.h"
#include "desk/core/dialogservice.h"

#include <QCoreApplication>
#include <QDebug>
#include <QResizeEvent>

#include <cstdlib>
#include <exception>

using namespace OrvenControls;

namespace {

// Receives a button's events by dispatch identifier and hands Click on.
class ButtonEvents : public QObject, public __HyButton
{
public:
    ButtonEvents(QObject *context, QWidget *control, std::function<void()> click)
        : QObject(context), m_control(control), m_click(std::move(click))
    {
        if (auto *source = qobject_cast<IConnectionPoint *>(control))
            source->Advise(this, &m_cookie);
    }
    ~ButtonEvents() override
    {
        if (auto *source = qobject_cast<IConnectionPoint *>(m_control.data()); source && m_cookie)
            source->Unadvise(m_cookie);
    }

    void Click() override { m_click(); }
    void MouseMove(short &, short &, float &, float &) override {}
    void MouseOut() override {}

private:
    QPointer<QWidget> m_control;
    std::function<void()> m_click;
    quint32 m_cookie = 0;
};

// A control the program cannot use ends it, with the start-up's message for the class.
[[noreturn]] void stop(const QUuid &classId, const QString &why)
{
    MsgBox(ControlLibrary::fatalMessage(classId, why), MsgButtons::Ok, MsgIcon::Critical);
    std::exit(1);
}

} // namespace

ControlSite::ControlSite(QWidget *parent) : QWidget(parent)
{
    // A place in the tab order until the control says whether it takes the focus: the layout
    // orders its sites before their controls exist.
    setFocusPolicy(Qt::StrongFocus);
}

ControlSite::ControlSite(const QUuid &classId, QWidget *parent) : ControlSite(parent)
{
    m_classId = classId;
    m_describedByLayout = false;
}

ControlSite::~ControlSite() = default;

QString ControlSite::control() const
{
    return m_classId.toString(QUuid::WithBraces).toUpper();
}

void ControlSite::setControl(const QString &classId)
{
    m_classId = QUuid(classId);
}

QWidget *ControlSite::widget()
{
    if (!m_control)
        create();
    return m_control;
}

void ControlSite::create()
{
    QString why;
    QWidget *control = ControlLibrary::create(m_classId, this, &why);
    if (!control)
        stop(m_classId, why);
    m_control = control;
    control->setObjectName(objectName());
    control->setGeometry(rect());

    // The layout's properties of the control are the site's own dynamic properties.
    auto *persistent = qobject_cast<PersistentControl *>(control);
    if (persistent && m_describedByLayout) {
        PropertyBag bag;
        for (const QByteArray &name : dynamicPropertyNames()) {
            if (!name.startsWith("_q_"))
                bag.write(QString::fromLatin1(name), property(name.constData()), QVariant());
        }
        // A value the control refuses has left its property as a new control has it; the
        // window opens with the rest of its layout, and the refusal is reported.
        try {
            persistent->ReadProperties(bag);
        } catch (const std::exception &e) {
            qWarning().noquote()
                << QStringLiteral("The layout of %1 gives the control \"%2\" (%3) a value it refuses: %4")
                       .arg(window()->objectName(), objectName(), ControlLibrary::className(m_classId),
                            QString::fromLocal8Bit(e.what()));
        }
    } else if (persistent) {
        persistent->InitProperties();
    }
    // A loaded control is sized and painted by its host: its sizing rules run as for a resize.
    QResizeEvent resized(control->size(), control->size());
    QCoreApplication::sendEvent(control, &resized);
    if (control->size() != size())
        resize(control->size());

    // The control takes the site's place in the tab order, with its constituents, and the focus
    // given to the site. A control that takes no focus leaves the site out of the order.
    if (control->focusPolicy() != Qt::NoFocus) {
        setFocusPolicy(control->focusPolicy());
        QWidget::setTabOrder(this, control);
        placeConstituentsAfter(control);
        setFocusProxy(control);
    } else {
        setFocusPolicy(Qt::NoFocus);
    }
    control->installEventFilter(this);
    control->show();
    control->update();
}

// The constituents were made with the control, before it came into this window, and wait at the
// end of the window's order; those that take the focus (a sentence's field editors) follow the
// control instead, so that the site's next tab stop stays the next one after all of them.
void ControlSite::placeConstituentsAfter(QWidget *control)
{
    QList<QWidget *> parts;
    for (QWidget *w = control->nextInFocusChain(); w && w != control; w = w->nextInFocusChain()) {
        if (control->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus)
            parts << w;
    }
    QWidget *last = control;
    for (QWidget *part : std::as_const(parts)) {
        QWidget::setTabOrder(last, part);
        last = part;
    }
}

// The start-up has asked every class the layouts place for its interfaces; a control that still
// lacks the one asked for here (a site given a control of another class) stops the program
// before the call through it could.
template <class Interface> Interface *ControlSite::as()
{
    auto *i = qobject_cast<Interface *>(widget());
    if (!i)
        stop(m_classId, ControlLibrary::missingInterface(qobject_interface_iid<Interface *>()));
    return i;
}

_HyButton *ControlSite::button()
{
    return as<_HyButton>();
}

_HyperWizard *ControlSite::wizard()
{
    return as<_HyperWizard>();
}

_TitleBox *ControlSite::banner()
{
    return as<_TitleBox>();
}

IDispatch *ControlSite::object()
{
    return as<IDispatch>();
}

void ControlSite::onClick(QObject *context, std::function<void()> handler)
{
    new ButtonEvents(context, widget(), std::move(handler));
}

bool ControlSite::inConstituent(const QWidget *focus)
{
    if (!focus)
        return false;
    for (const QWidget *w = focus->parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const ControlSite *>(w->parentWidget()))
            return true;
    }
    return false;
}

qint32 ControlSite::GetIDsOfNames(const QString &name, qint32 *dispId)
{
    if (!dispId)
        return HResult::Pointer;
    if (name.compare(QLatin1String("Today"), Qt::CaseInsensitive) != 0)
        return HResult::UnknownName;
    *dispId = DISPID_AMBIENT_TODAY;
    return HResult::Ok;
}

qint32 ControlSite::Invoke(qint32 dispId, InvokeKind kind, QVariantList &, QVariant *result)
{
    if (kind != InvokeKind::PropertyGet || dispId != DISPID_AMBIENT_TODAY)
        return HResult::MemberNotFound;
    // The program's clock, which tests script.
    if (result)
        *result = Clock::now().date();
    return HResult::Ok;
}

QSize ControlSite::sizeHint() const
{
    return m_control ? m_control->sizeHint() : QWidget::sizeHint();
}

bool ControlSite::event(QEvent *event)
{
    // Every control is there before its window first shows.
    if (event->type() == QEvent::Polish && !m_control)
        create();
    return QWidget::event(event);
}

void ControlSite::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_control && m_control->size() != size())
        m_control->resize(size());
}

bool ControlSite::eventFilter(QObject *watched, QEvent *event)
{
    // A control that sizes itself (a button fitting its caption) takes its site along.
    if (watched == m_control && event->type() == QEvent::Resize && m_control->size() != size())
        resize(m_control->size());
    return QWidget::eventFilter(watched, event);
}
