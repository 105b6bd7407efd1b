/*
 * Converts amounts between text, database values and a count of ten-thousandths held in a qint64,
 * and multiplies them through a 128-bit product. Every rounding goes half away from zero: doubles
 * through llround, text on its fifth decimal, and output text and products by adding half the
 * divisor to the magnitude before dividing.
 */
#include "money.h"

#include <cmath>

Money Money::fromDouble(double value)
{
    return fromUnits(qint64(std::llround(value * double(Scale))));
}

std::optional<Money> Money::parse(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    int i = 0;
    bool negative = false;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        ++i;
    }
    qint64 whole = 0;
    int wholeDigits = 0;
    // Only ASCII 0-9 count here, because isDigit also accepts digits of other scripts; such a
    // digit ends the loop and the text is refused below.
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
        // Stops the whole part from growing past 922337203685477 dollars; longer text gives
        // nothing.
        if (whole > (Q_INT64_C(922337203685477) - 9) / 10)
            return std::nullopt;
        whole = whole * 10 + (t[i].unicode() - '0');
        ++wholeDigits;
        ++i;
    }
    qint64 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) {
            const int d = t[i].unicode() - '0';
            // Four digits are kept, the fifth decides the rounding, and later ones are read but
            // ignored: "1.23456" keeps 2345, sees 6 and gives 12346 units.
            if (fracDigits < 4) {
                frac = frac * 10 + d;
                ++fracDigits;
            } else if (fracDigits == 4) {
                roundUp = d >= 5;
                ++fracDigits;
            }
            ++i;
        }
    }
    // Trailing characters, or a sign or point with no digit, are refused; "5." and ".5" are
    // accepted.
    if (i != t.size() || (wholeDigits == 0 && fracDigits == 0))
        return std::nullopt;
    for (int k = std::min(fracDigits, 4); k < 4; ++k)
        frac *= 10;
    // The round-up goes on the magnitude before the sign, so "-0.00005" gives -1 unit, away from
    // zero.
    qint64 units = whole * Scale + frac + (roundUp ? 1 : 0);
    return fromUnits(negative ? -units : units);
}

std::optional<Money> Money::fromVariant(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return fromInt(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    default:
        return parse(value.toString());
    }
}

QString Money::toString(int decimals) const
{
    decimals = std::clamp(decimals, 0, 4);
    qint64 divisor = 1;
    for (int k = decimals; k < 4; ++k)
        divisor *= 10;
    // Round half away from zero to the requested places.
    qint64 u = m_units;
    const bool negative = u < 0;
    if (negative)
        u = -u;
    // Example: 123456 units at two decimals gives (123456 + 50) / 100 = 1235, printed as "12.35".
    u = (u + divisor / 2) / divisor;
    qint64 scale = 1;
    for (int k = 0; k < decimals; ++k)
        scale *= 10;
    QString s = QString::number(u / scale);
    if (decimals > 0)
        s += u'.' + QString::number(u % scale).rightJustified(decimals, u'0');
    // An amount that rounds to nothing prints without a sign: -40 units at two places gives
    // "0.00".
    if (negative && u != 0)
        s.prepend(u'-');
    return s;
}

QString Money::toPlainString() const
{
    QString s = toString(4);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

Money Money::operator*(Money o) const
{
    // 128-bit intermediate: units are at most ~9.2e14 dollars' worth, products can overflow 64 bits.
    const __int128 p = __int128(m_units) * __int128(o.m_units);
    const __int128 half = Scale / 2;
    // Example: 1.5 times 2 is 15000 × 20000 = 300000000, which is 30000 units after dividing by
    // Scale, so 3.
    const __int128 r = p >= 0 ? (p + half) / Scale : -((-p + half) / Scale);
    return fromUnits(qint64(r));
}
