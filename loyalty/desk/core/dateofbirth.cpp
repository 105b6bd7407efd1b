#include "dateofbirth.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// Stands in the text for a month name that is more than letters ("3月", "de març"), so that it
// reads as one name: the first of twelve characters of the private use area.
constexpr char16_t MonthMark = 0xE001;

bool isMonthMark(QChar c)
{
    return c.unicode() >= MonthMark && c.unicode() < MonthMark + 12;
}

struct Group
{
    bool digits = false;
    QString text; // digits as 0 to 9, whatever script they were typed in
};

// A letter, or a mark that belongs to one (the vowel signs of many scripts).
bool isLetter(char32_t c)
{
    return QChar::isLetter(c) || QChar::isMark(c);
}

QStringList monthNames(int month, const QLocale &locale)
{
    return {locale.monthName(month, QLocale::LongFormat), locale.monthName(month, QLocale::ShortFormat),
            locale.standaloneMonthName(month, QLocale::LongFormat),
            locale.standaloneMonthName(month, QLocale::ShortFormat)};
}

// Marks the locale's month names that are more than letters and dots, longest first, as its
// own date texts have them; the rest is read group by group.
QString markCompoundNames(QString text, const QLocale &locale)
{
    QList<std::pair<QString, int>> compound;
    for (int m = 1; m <= 12; ++m) {
        for (const QString &name : monthNames(m, locale)) {
            const QList<uint> points = name.trimmed().toUcs4();
            const bool plain = std::all_of(points.begin(), points.end(),
                                           [](char32_t c) { return isLetter(c) || c == U'.'; });
            const bool lettered =
                std::any_of(points.begin(), points.end(), [](char32_t c) { return isLetter(c); });
            if (lettered && !plain)
                compound.append({name.trimmed(), m});
        }
    }
    std::stable_sort(compound.begin(), compound.end(),
                     [](const auto &a, const auto &b) { return a.first.size() > b.first.size(); });
    for (const auto &[name, m] : compound)
        text.replace(name, QStringLiteral(" %1 ").arg(QChar(char16_t(MonthMark + m - 1))),
                     Qt::CaseInsensitive);
    return text;
}

QList<Group> groups(const QString &text)
{
    QList<Group> out;
    const auto startGroup = [&out] {
        if (out.isEmpty() || !out.last().text.isEmpty())
            out.append(Group());
    };
    for (const char32_t c : text.toUcs4()) {
        if (c >= MonthMark && c < MonthMark + 12u) {
            startGroup();
            out.last().text = QChar(char16_t(c));
            out.append(Group());
            continue;
        }
        const bool digit = QChar::isDigit(c);
        if (!digit && !isLetter(c)) {
            startGroup();
            continue;
        }
        if (out.isEmpty() || (!out.last().text.isEmpty() && out.last().digits != digit))
            out.append(Group());
        out.last().digits = digit;
        if (digit)
            out.last().text += QChar(u'0' + QChar::digitValue(c));
        else
            out.last().text += QString::fromUcs4(&c, 1);
    }
    if (!out.isEmpty() && out.last().text.isEmpty())
        out.removeLast();
    return out;
}

QString folded(QString name)
{
    return name.remove(u'.').toCaseFolded();
}

// 1 to 12 when the name is one month's alone in the locale's names; 0 for none, -1 for several.
int monthInLocale(const QString &typed, const QLocale &locale)
{
    int exact = 0;
    int begun = 0;
    bool exactTwice = false;
    bool begunTwice = false;
    for (int m = 1; m <= 12; ++m) {
        bool isExact = false;
        bool isBegun = false;
        for (const QString &name : monthNames(m, locale)) {
            const QString f = folded(name);
            isExact = isExact || f == typed;
            isBegun = isBegun || (typed.size() >= 3 && f.startsWith(typed));
        }
        if (isExact) {
            exactTwice = exactTwice || exact != 0;
            exact = m;
        }
        if (isBegun) {
            begunTwice = begunTwice || begun != 0;
            begun = m;
        }
    }
    if (exact)
        return exactTwice ? -1 : exact;
    if (begun)
        return begunTwice ? -1 : begun;
    return 0;
}

// The month a name stands for: the locale's names first, English after; 0 when none or several.
int monthOfName(const QString &name, const QLocale &locale)
{
    if (name.size() == 1 && isMonthMark(name[0]))
        return name[0].unicode() - MonthMark + 1;
    const QString typed = folded(name);
    if (typed.isEmpty())
        return 0;
    const int own = monthInLocale(typed, locale);
    if (own != 0)
        return std::max(own, 0);
    return std::max(monthInLocale(typed, QLocale(QLocale::English, QLocale::UnitedStates)), 0);
}

std::optional<int> number(const Group &g, int minDigits, int maxDigits)
{
    if (!g.digits || g.text.size() < minDigits || g.text.size() > maxDigits)
        return std::nullopt;
    return g.text.toInt();
}

TypedDob unreadable()
{
    TypedDob t;
    t.reading = DobReading::Unreadable;
    return t;
}

// Day, month and year as typed: the year of two digits, or four.
TypedDob fromParts(int day, int month, const Group &yearGroup, const QDate &today)
{
    const std::optional<int> year = number(yearGroup, 2, 4);
    // Year 0 does not exist; "00" is no year 0 but a two-digit year, which gets its century below.
    const bool fourDigits = yearGroup.text.size() == 4;
    if (day < 1 || day > 31 || month < 1 || month > 12 || !year || yearGroup.text.size() == 3 ||
        (fourDigits && *year == 0))
        return unreadable();
    TypedDob t;
    t.day = day;
    t.month = month;
    t.year = *year;
    if (yearGroup.text.size() == 2) {
        // A date of birth lies in the past: the latest century that keeps it there.
        t.year = today.year() / 100 * 100 + *year;
        if (t.year > today.year() ||
            (t.year == today.year() &&
             (month > today.month() || (month == today.month() && day > today.day()))))
            t.year -= 100;
    }
    if (!QDate::isValid(t.year, month, day)) {
        t.reading = DobReading::NoSuchDay;
        return t;
    }
    t.date = QDate(t.year, month, day);
    t.reading = t.date > today ? DobReading::Future : DobReading::Date;
    return t;
}

std::optional<int> month(const Group &g, const QLocale &locale)
{
    if (g.digits)
        return number(g, 1, 2);
    const int m = monthOfName(g.text, locale);
    return m ? std::optional<int>(m) : std::nullopt;
}

} // namespace

TypedDob ReadDateOfBirth(const QString &text, const QDate &today, const QLocale &locale)
{
    const QList<Group> g = groups(markCompoundNames(text, locale));
    if (g.isEmpty())
        return text.trimmed().isEmpty() ? TypedDob() : unreadable();
    if (g.size() == 1) {
        // Digits alone: ddmmyyyy or ddmmyy.
        const QString &d = g.first().text;
        if (!g.first().digits || (d.size() != 8 && d.size() != 6))
            return unreadable();
        Group year;
        year.digits = true;
        year.text = d.mid(4);
        return fromParts(d.left(2).toInt(), d.mid(2, 2).toInt(), year, today);
    }
    if (g.size() != 3)
        return unreadable();
    std::optional<int> day;
    std::optional<int> m;
    const Group *year = &g[2];
    if (g[0].digits && g[0].text.size() == 4) {
        year = &g[0];
        m = month(g[1], locale);
        day = number(g[2], 1, 2);
    } else if (!g[0].digits) {
        m = month(g[0], locale);
        day = number(g[1], 1, 2);
    } else {
        day = number(g[0], 1, 2);
        m = month(g[1], locale);
    }
    if (!day || !m)
        return unreadable();
    return fromParts(*day, *m, *year, today);
}

QString DateOfBirthText(const QDate &date, const QString &format, const QLocale &locale)
{
    return locale.toString(date, format);
}

QString DateOfBirthRefusal(const TypedDob &typed, const QString &text, const QLocale &locale)
{
    const QString shown = text.trimmed();
    switch (typed.reading) {
    case DobReading::Empty:
    case DobReading::Date:
        return QString();
    case DobReading::Unreadable:
        break;
    case DobReading::NoSuchDay:
        return QStringLiteral("The date of birth \"%1\" does not exist: %2 %3 has no day %4.")
            .arg(shown, locale.standaloneMonthName(typed.month, QLocale::LongFormat))
            .arg(typed.year)
            .arg(typed.day);
    case DobReading::Future:
        return QStringLiteral("The date of birth \"%1\" is after today.").arg(shown);
    }
    return QStringLiteral(
               "The date of birth \"%1\" could not be read. Please type the day, the month and the "
               "year, for example 12 3 1985 or 12 March 1985.")
        .arg(shown);
}
