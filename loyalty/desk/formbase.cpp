#include "formbase.h"

#include "core/clock.h"
#include "hyperwizard/hyperwizard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QWindow>

namespace {
// The sentence editors' date fields start at the program's today, which tests can set.
[[maybe_unused]] const bool todayFromClock = [] {
    HyperWizard::setToday([] { return Clock::now().date(); });
    return true;
}();
} // namespace

FormBase::FormBase(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void FormBase::showOwnedBy(QWidget *opener)
{
    m_opener = opener;
    if (opener) {
        // Not a Qt child: switching the opener off must not switch this window off too.
        winId();
        if (QWindow *w = windowHandle())
            w->setTransientParent(opener->window()->windowHandle());
        opener->setEnabled(false);
    }
    show();
    raise();
    activateWindow();
}

bool FormBase::unload()
{
    return close();
}

void FormBase::releaseOpener()
{
    if (m_opener) {
        m_opener->setEnabled(true);
        m_opener->activateWindow();
        m_opener->setFocus();
    }
}

void FormBase::closeEvent(QCloseEvent *event)
{
    int cancel = 0;
    Form_Unload(cancel);
    if (cancel) {
        event->ignore();
        return;
    }
    event->accept();
}

void FormBase::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // A field open for editing in a sentence keeps its Escape, as its text box does: the
        // window and the sentence written so far stay.
        for (QWidget *w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
            if (auto *sentence = qobject_cast<HyperWizard *>(w); sentence && sentence->ActiveLink() != 0)
                return;
        }
        cancelAction();
        return;
    }
    QWidget::keyPressEvent(event);
}
