#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Date fields carry whole day serial numbers (days since 30 December 1899) and show as
// "d-mmm-yyyy" with the user's month abbreviations.
namespace WizardDate {

QDate toDate(qint64 serial);
qint64 toSerial(const QDate &date);

// The whole day serial of a value read as a date: a number is a day serial whose time of
// day is dropped, any other text is read as a written date. Nothing when it is neither.
std::optional<qint64> wholeSerial(const QString &value);

QString format(const QDate &date);

// The value as a date in the shown format; text that is no date comes back unchanged.
QString formatValue(const QString &value);

} // namespace WizardDate
