#pragma once

#include "desk/core/dateofbirth.h"

#include <QLineEdit>

#include <optional>

// A box for a date that may be missing, such as a date of birth: the clerk types the day, the
// month and the year as they come (see ReadDateOfBirth), and on leaving the box sees the date
// in the display format, exactly as it is stored. An empty box is no date. Text that does not
// read as a date keeps the focus in the box, with a message saying why.
class NullableDateEdit : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(QString displayFormat READ displayFormat WRITE setDisplayFormat)
public:
    explicit NullableDateEdit(QWidget *parent = nullptr);

    QString displayFormat() const { return m_format; }
    void setDisplayFormat(const QString &format);

    // The date the text reads as, even one after today; none for an empty box and for text that
    // does not read as a date.
    std::optional<QDate> value() const;
    void setValue(const std::optional<QDate> &date);
    // False while the box holds text that does not read as a date (nor is empty).
    bool isReadable() const;
    // Shows what the text reads as, as it will be stored, and returns true; for text that does
    // not read, or a date after today, says why, puts the focus back in the box and returns false.
    bool commit();

protected:
    bool focusNextPrevChild(bool next) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    TypedDob reading() const;

    QString m_format = QStringLiteral("d MMMM yyyy");
};
