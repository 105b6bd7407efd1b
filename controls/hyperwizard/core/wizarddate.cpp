#include "wizarddate.h"

#include "common/dayepoch.h"

#include <QLocale>

#include <cmath>

namespace WizardDate {

namespace {

// The dates a field can hold: 1 January 100 to 31 December 9999, as day serials.
constexpr qint64 FirstSerial = -657434;
constexpr qint64 LastSerial = 2958465;

std::optional<double> asNumber(const QString &value)
{
    const QString t = value.trimmed();
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace

QDate toDate(qint64 serial)
{
    return DaySerialEpoch().addDays(serial);
}

qint64 toSerial(const QDate &date)
{
    return DaySerialEpoch().daysTo(date);
}

std::optional<qint64> wholeSerial(const QString &value)
{
    if (const auto n = asNumber(value)) {
        // A negative serial keeps its time as a positive fraction, so the day is the whole
        // part towards zero.
        const double day = std::trunc(*n);
        if (day < FirstSerial || day > LastSerial)
            return std::nullopt;
        return static_cast<qint64>(day);
    }
    const QString t = value.trimmed();
    const QLocale locale;
    for (const QDate &d :
         {locale.toDate(t, QStringLiteral("d-MMM-yyyy")), locale.toDate(t, QLocale::ShortFormat),
          QLocale::c().toDate(t, QStringLiteral("d-MMM-yyyy")), QDate::fromString(t, Qt::ISODate)}) {
        if (d.isValid())
            return toSerial(d);
    }
    return std::nullopt;
}

QString format(const QDate &date)
{
    return QLocale().toString(date, QStringLiteral("d-MMM-yyyy"));
}

QString formatValue(const QString &value)
{
    const auto serial = wholeSerial(value);
    return serial ? format(toDate(*serial)) : value;
}

} // namespace WizardDate
