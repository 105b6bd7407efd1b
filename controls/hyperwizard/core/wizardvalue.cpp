/*
 * Implements the value conversions. num reads the leading number. nearest and toInteger round with
 * nearbyint, halves to even, and throw Overflow beyond int or 16-bit range. str prints whole
 * numbers without a fraction. element and GetItem index lists, with different out-of-range rules.
 */
#include "wizardvalue.h"

#include "controlerror.h"
#include "common/leadingnumber.h"

#include <QLocale>

#include <cfenv>
#include <cmath>
#include <limits>

namespace WizardValue {

double num(const QString &text)
{
    return LeadingNumber(text);
}

int nearest(double x)
{
    const double r = std::nearbyint(x); // the default rounding mode is to even
    // Written as a negated range test so that a NaN also fails and throws Overflow.
    if (!(r >= std::numeric_limits<int>::min() && r <= std::numeric_limits<int>::max()))
        throw ControlError(ControlError::Overflow);
    return static_cast<int>(r);
}

int toInteger(const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw ControlError(ControlError::TypeMismatch);
    const double r = std::nearbyint(v);
    if (r < -32768 || r > 32767)
        throw ControlError(ControlError::Overflow);
    return static_cast<int>(r);
}

QString str(double n)
{
    if (n == 0)
        return QStringLiteral("0");
    // Whole values below 1e15 print as integers; others take 15 significant digits, so 1e20 gives
    // "1E+20".
    if (n == std::trunc(n) && std::abs(n) < 1e15)
        return QString::number(static_cast<qint64>(n));
    return QString::number(n, 'g', 15).toUpper();
}

QString element(const QStringList &list, double k)
{
    const double r = std::nearbyint(k);
    if (!(r >= 0 && r < list.size()))
        throw ControlError(ControlError::SubscriptOutOfRange);
    return list.at(static_cast<qsizetype>(r));
}

QString GetItem(const QStringList &list, int n)
{
    if (n < 0)
        throw ControlError(ControlError::SubscriptOutOfRange);
    return n < list.size() ? list.at(n) : QString();
}

} // namespace WizardValue
