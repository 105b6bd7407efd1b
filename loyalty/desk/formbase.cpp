#include "formbase.h"

#include "controlsite.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QShowEvent>
#include <QWindow>

namespace {
// Where a window switched off for input had its focus; it lives and dies with the window.
const char *const ResumeFocus = "resumeFocus";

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

void FormBase::showOwnedBy(QWidget *opener)
{
    m_opener = opener;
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
        switchOff(opener);
    }
    show();
    raise();
    activateWindow();
}

bool FormBase::unload()
{
    return close();
}

FormBase *FormBase::openChild() const
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *form = qobject_cast<FormBase *>(w);
        if (form && form != this && form->isVisible() && form->m_opener && form->m_opener->window() == this)
            return form;
    }
    return nullptr;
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
    switchOn(m_opener);
}

void FormBase::closeEvent(QCloseEvent *event)
{
    // A window stays while a window it owns is open, as a window switched off for input does;
    // what the clerk typed there is not lost. The innermost one comes forward instead.
    if (FormBase *child = openChild()) {
        event->ignore();
        while (FormBase *next = child->openChild())
            child = next;
        child->raise();
        child->activateWindow();
        return;
    }
    int cancel = 0;
    Form_Unload(cancel);
    if (cancel) {
        event->ignore();
        return;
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
