#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <compare>
#include <optional>

// An exact amount with four decimal places, as the database's Currency columns hold
// dollars and points. Arithmetic and comparisons never go through binary floating point.
class Money
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(qint64 units)
    {
        Money m;
        m.m_units = units;
        return m;
    }
    static constexpr Money fromInt(qint64 whole) { return fromUnits(whole * Scale); }
    // Rounds half away from zero to four places; the database hands currency back as doubles.
    static Money fromDouble(double value);
    // Reads a plain decimal text ("12", "-3.5", "0.00", " 7.25 "); more than four decimals
    // are rounded. Returns nothing for anything else (grouping, exponents, letters).
    static std::optional<Money> parse(const QString &text);
    // A database value: Null and anything unreadable give nothing.
    static std::optional<Money> fromVariant(const QVariant &value);
    // Same, with Null and unreadable values counting as 0.
    static Money fromVariantOr0(const QVariant &value) { return fromVariant(value).value_or(Money()); }

    constexpr qint64 units() const { return m_units; }
    // The nearest double to the exact value: what goes into a Currency column, so that equal
    // amounts are always equal doubles in the file and read as "25.5" to anyone who opens it.
    double toDouble() const { return double(m_units) / double(Scale); }
    QVariant toVariant() const { return QVariant(toDouble()); }
    // Fixed decimals with a full stop, no grouping: "12.50" for decimals = 2.
    QString toString(int decimals = 2) const;
    // Shortest exact text: "12.5", "3", "-0.25".
    QString toPlainString() const;

    constexpr bool isZero() const { return m_units == 0; }
    constexpr Money operator-() const { return fromUnits(-m_units); }
    constexpr Money operator+(Money o) const { return fromUnits(m_units + o.m_units); }
    constexpr Money operator-(Money o) const { return fromUnits(m_units - o.m_units); }
    Money &operator+=(Money o)
    {
        m_units += o.m_units;
        return *this;
    }
    Money &operator-=(Money o)
    {
        m_units -= o.m_units;
        return *this;
    }
    // Product of two four-place values rounded back to four places (half away from zero).
    Money operator*(Money o) const;
    constexpr auto operator<=>(const Money &) const = default;

private:
    qint64 m_units = 0;
};
