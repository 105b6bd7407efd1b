#include "formbase.h"

#include "controlsite.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include <vector>

namespace {
// Where a window switched off for input had its focus; it lives and dies with the window.
const char *const ResumeFocus = "resumeFocus";

// Operations running in all windows, and what waits for them all to end.
int g_operations = 0;
std::vector<std::function<void()>> g_whenIdle;

void giveKeyboard(QWidget *window)
{
    if (!window || !window->isVisible())
        return;
    window->raise();
    window->activateWindow();
}

bool canTakeFocus(const QWidget *control, const QWidget *window)
{
    return control && control != window && control->window() == window && control->isEnabled() &&
           control->isVisibleTo(window) && (control->focusPolicy() & Qt::TabFocus);
}
} // namespace

FormBase::FormBase(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

FormBase::Operation::Operation(QWidget *window)
    : m_form(qobject_cast<FormBase *>(window ? window->window() : nullptr))
{
    ++g_operations;
    if (m_form)
        ++m_form->m_operations;
}

FormBase::Operation::~Operation()
{
    if (m_form && --m_form->m_operations == 0 && m_form->m_deletePending) {
        m_form->m_deletePending = false;
        m_form->setAttribute(Qt::WA_DeleteOnClose);
        if (!m_form->isVisible())
            m_form->deleteLater();
    }
    if (--g_operations == 0) {
        const std::vector<std::function<void()>> done = std::move(g_whenIdle);
        g_whenIdle.clear();
        for (const auto &f : done)
            f();
    }
}

bool FormBase::operationUnderWay()
{
    return g_operations > 0;
}

void FormBase::whenIdle(std::function<void()> done)
{
    if (g_operations == 0)
        done();
    else
        g_whenIdle.push_back(std::move(done));
}

void FormBase::showOwnedBy(QWidget *opener, bool switchOpenerOff)
{
    m_opener = opener;
    m_keepsOpenerOff = switchOpenerOff;
    if (opener) {
        // Not a Qt child: switching the opener off must not switch this window off too. The
        // window system keeps an owned window above its owner only when it is marked transient
        // for it, and Qt marks dialogs alone, once, as they are shown.
        if (windowType() != Qt::Dialog)
            setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
        winId();
        if (QWindow *w = windowHandle()) {
            opener->window()->winId();
            w->setTransientParent(opener->window()->windowHandle());
        }
        if (switchOpenerOff)
            switchOff(opener);
    }
    show();
    raise();
    activateWindow();
}

bool FormBase::unload()
{
    const QScopedValueRollback<bool> own(m_unloading, true);
    return close();
}

FormBase *FormBase::openChildOf(const QWidget *window, bool keepingOff, const QWidget *except)
{
    if (!window)
        return nullptr;
    const QWidget *top = window->window();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *form = qobject_cast<FormBase *>(w);
        if (form && form != top && form != except && form->isVisible() && form->m_opener &&
            form->m_opener->window() == top && (!keepingOff || form->m_keepsOpenerOff))
            return form;
    }
    return nullptr;
}

FormBase *FormBase::openChild() const
{
    return openChildOf(this, false);
}

FormBase *FormBase::innermostChild(const QWidget *window)
{
    FormBase *child = openChildOf(window, true);
    while (child) {
        FormBase *next = openChildOf(child, true);
        if (!next)
            break;
        child = next;
    }
    return child;
}

void FormBase::bringForward()
{
    FormBase *child = innermostChild(this);
    giveKeyboard(child ? child : this);
}

void FormBase::switchOff(QWidget *window)
{
    if (!window)
        return;
    // Switched off twice (by the window itself and then by a child it opens), the control of
    // the first time is the one to return to.
    if (window->isEnabled())
        window->setProperty(ResumeFocus,
                            QVariant::fromValue(QPointer<QWidget>(window->window()->focusWidget())));
    window->setEnabled(false);
}

void FormBase::switchOn(QWidget *window)
{
    if (!window)
        return;
    window->setEnabled(true);
    QWidget *top = window->window();
    QWidget *control = window->property(ResumeFocus).value<QPointer<QWidget>>();
    if (!canTakeFocus(control, top))
        control = firstTabStop(top);
    top->activateWindow();
    // Given to an inactive window, the focus lands there as soon as the window is active.
    (control ? control : top)->setFocus();
}

QWidget *FormBase::firstTabStop(QWidget *window)
{
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (canTakeFocus(w, window) && !w->focusProxy())
            return w;
    }
    return nullptr;
}

void FormBase::releaseOpener()
{
    // Another window the opener owns (a profile opened while the settings window was open
    // after a sign-in) still holds what the clerk typed: the opener stays off for it.
    if (FormBase *other = openChildOf(m_opener, true, this)) {
        FormBase *inner = innermostChild(other);
        giveKeyboard(inner ? inner : other);
        return;
    }
    switchOn(m_opener);
}

void FormBase::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A click on a window switched off for input makes it the active one, where no key is
    // taken: the window it waits for takes the keyboard instead, its focus where it was.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !isEnabled()) {
        QTimer::singleShot(0, this, [this] {
            if (!isActiveWindow() || isEnabled())
                return;
            giveKeyboard(innermostChild(this));
        });
    }
}

void FormBase::closeEvent(QCloseEvent *event)
{
    // An operation under way is never left half done: only its own unload closes the window.
    if (busy() && !m_unloading) {
        event->ignore();
        bringForward();
        return;
    }
    // A window stays while a window it owns is open, as a window switched off for input does;
    // what the clerk typed there is not lost. The innermost one comes forward instead.
    if (FormBase *child = openChild()) {
        event->ignore();
        while (FormBase *next = child->openChild())
            child = next;
        giveKeyboard(child);
        return;
    }
    int cancel = 0;
    Form_Unload(cancel);
    if (cancel) {
        event->ignore();
        return;
    }
    if (busy()) {
        // Its operation is still on the way back: the window goes once that has returned.
        setAttribute(Qt::WA_DeleteOnClose, false);
        m_deletePending = true;
    }
    event->accept();
}

void FormBase::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    if (QWidget *focus = focusWidget(); !focus || focus == this) {
        if (QWidget *first = firstTabStop(this))
            first->setFocus();
    }
}

void FormBase::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // A field open for editing in a sentence keeps its Escape, as its text box does: the
        // window and the sentence written so far stay.
        if (ControlSite::inConstituent(QApplication::focusWidget()))
            return;
        cancelAction();
        return;
    }
    QWidget::keyPressEvent(event);
}
