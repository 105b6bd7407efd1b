#pragma once

#include <QDateEdit>

#include <optional>

// A date editor that can also hold no date, for columns such as a date of birth that may be
// Null. No date shows as a blank box; typing or stepping starts from today, and clearing the
// whole text with Delete or Backspace gives no date again.
class NullableDateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit NullableDateEdit(QWidget *parent = nullptr);

    std::optional<QDate> value() const;
    void setValue(const std::optional<QDate> &date);
    bool isNull() const { return date() == minimumDate(); }

    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void startFromToday();
};
