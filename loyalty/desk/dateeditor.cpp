#include "dateeditor.h"

#include "desk/core/clock.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {
// The earliest date the editor holds stands for no date; no one alive was born on it.
const QDate NoDate(1752, 9, 14);
} // namespace

NullableDateEdit::NullableDateEdit(QWidget *parent) : QDateEdit(parent)
{
    setMinimumDate(NoDate);
    // A blank, not an empty text: an empty special text would switch the blank off.
    setSpecialValueText(QStringLiteral(" "));
    setDate(NoDate);
}

std::optional<QDate> NullableDateEdit::value() const
{
    if (isNull())
        return std::nullopt;
    return date();
}

void NullableDateEdit::setValue(const std::optional<QDate> &date)
{
    setDate(date && *date > NoDate ? *date : NoDate);
}

void NullableDateEdit::stepBy(int steps)
{
    if (isNull()) {
        startFromToday();
        return;
    }
    QDateEdit::stepBy(steps);
}

void NullableDateEdit::keyPressEvent(QKeyEvent *event)
{
    const bool clearing = event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace;
    if (clearing && (isNull() || lineEdit()->selectedText() == lineEdit()->text())) {
        setDate(NoDate);
        return;
    }
    if (isNull() && !event->text().isEmpty() && event->text().at(0).isLetterOrNumber())
        startFromToday();
    QDateEdit::keyPressEvent(event);
}

void NullableDateEdit::startFromToday()
{
    setDate(Clock::today());
    setSelectedSection(QDateTimeEdit::DaySection);
}
