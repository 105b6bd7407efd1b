#include "dateeditor.h"

#include "desk/core/clock.h"
#include "desk/core/dialogservice.h"

#include <QFocusEvent>
#include <QPointer>
#include <QTimer>

NullableDateEdit::NullableDateEdit(QWidget *parent) : QLineEdit(parent) {}

void NullableDateEdit::setDisplayFormat(const QString &format)
{
    const std::optional<QDate> shown = value();
    m_format = format;
    if (shown)
        setValue(shown);
}

TypedDob NullableDateEdit::reading() const
{
    return ReadDateOfBirth(text(), Clock::today(), locale());
}

std::optional<QDate> NullableDateEdit::value() const
{
    const TypedDob typed = reading();
    if (typed.reading != DobReading::Date && typed.reading != DobReading::Future)
        return std::nullopt;
    return typed.date;
}

void NullableDateEdit::setValue(const std::optional<QDate> &date)
{
    setText(date && date->isValid() ? DateOfBirthText(*date, m_format, locale()) : QString());
}

bool NullableDateEdit::isReadable() const
{
    const DobReading r = reading().reading;
    return r == DobReading::Empty || r == DobReading::Date || r == DobReading::Future;
}

bool NullableDateEdit::commit()
{
    const TypedDob typed = reading();
    if (typed.reading == DobReading::Empty || typed.reading == DobReading::Date) {
        setValue(value());
        return true;
    }
    setFocus(Qt::OtherFocusReason);
    selectAll();
    MsgBox(DateOfBirthRefusal(typed, text(), locale()), MsgButtons::Ok, MsgIcon::Exclamation);
    return false;
}

bool NullableDateEdit::focusNextPrevChild(bool next)
{
    // Tab leaves only a box that reads.
    if (!commit())
        return true;
    return QLineEdit::focusNextPrevChild(next);
}

void NullableDateEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // The window itself losing the focus (to a message, another window) is no leaving the box.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return;
    const DobReading r = reading().reading;
    if (r == DobReading::Empty || r == DobReading::Date) {
        commit();
        return;
    }
    // Left by the mouse or by the window's own doing: the focus comes back once that is done,
    // unless the window has gone or been switched off meanwhile.
    QTimer::singleShot(0, this, [self = QPointer<NullableDateEdit>(this)] {
        if (self && self->isVisible() && self->isEnabled() && self->window()->isActiveWindow() &&
            !self->hasFocus())
            self->commit();
    });
}
