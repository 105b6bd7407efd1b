#include "updown.h"

#include "hyperwizard/core/wizardvalue.h"

#include <QLineEdit>
#include <QToolButton>

UpDown::UpDown(QWidget *parent) : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton *b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        // The number box keeps the focus while the arrows are used.
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { step(-1); });
}

void UpDown::setBuddy(QLineEdit *buddy)
{
    m_buddy = buddy;
    // A press on an arrow that takes no focus hands it to the first parent that does, the
    // sentence: as the box's proxies the arrows leave it where it is.
    for (QToolButton *b : {m_up, m_down})
        b->setFocusProxy(buddy);
}

void UpDown::step(int by)
{
    if (!m_buddy || !isEnabled())
        return;
    const double next = WizardValue::num(m_buddy->text()) + by;
    m_buddy->setText(WizardValue::str(next < 0 ? 0 : next));
    m_buddy->selectAll();
}

void UpDown::resizeEvent(QResizeEvent *)
{
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    m_down->setGeometry(0, half, width(), height() - half);
}
