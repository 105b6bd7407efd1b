#include "rewards.h"

#include "clock.h"
#include "database.h"
#include "rewarddetails.h"
#include "sentenceeditor.h"
#include "settings.h"
#include "transactionentry.h"

#include "desk/engine/dayserial.h"

#include <QCoreApplication>
#include <QPair>
#include <QVector>

#include <algorithm>
#include <exception>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// A field that must hold a number: "" or text gives nothing.
std::optional<double> number(const QString &text)
{
    const std::optional<Money> m = Money::parse(text);
    if (!m)
        return std::nullopt;
    return m->toDouble();
}

// A period's number of units, read by its leading number ("2x" is 2) and rounded to a whole
// number, halves to even, as the runtime the rules were written for counted them. A text
// with no number, or one beyond any calendar, gives nothing.
std::optional<int> unitCount(const QString &text)
{
    if (LeadingNumberText(text).isEmpty())
        return std::nullopt;
    const double n = std::nearbyint(LeadingNumber(text)); // the default rounding mode is to even
    if (!(n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(n);
}

// Today minus n units ("1" days, "2" weeks, "3" months, "4" years), at 00:00. Qt moves a day
// past the end of the target month to its last day, as the calendar rule wants.
std::optional<QDate> periodStart(const QDate &today, int n, const QString &unit)
{
    if (unit == u"1")
        return today.addDays(-qint64(n));
    if (unit == u"2")
        return today.addDays(-7 * qint64(n));
    if (unit == u"3")
        return today.addMonths(-n);
    if (unit == u"4")
        return today.addYears(-n);
    return std::nullopt;
}

Money rateInForce()
{
    return LeadingAmount(Settings().value(QStringLiteral("pointsnow")).value_or(QString()));
}

// Raises `pointsnow` to the promotion's rate, as its text, when the promotion runs at now
// (from just after 00:00 of its first day to before 23:59:59 of its last) and the rate is
// higher than the one in force.
void applyPromotion(const RewardDetails &rule, double now)
{
    const std::optional<double> a = number(rule.value(2));
    const std::optional<double> b = number(rule.value(3));
    if (!a || !b)
        return;
    const double first = std::min(*a, *b);
    const double last = std::max(*a, *b);
    const QString rate = rule.value(1);
    if (rateInForce() < LeadingAmount(rate) && first < now && now < last + DaySerial::EndOfDay)
        SetConfig(QStringLiteral("pointsnow"), rate);
}

// The customer's purchases by date, read once per evaluation: a customer of many years
// has thousands of rows, and a query per dated rule would read them all again each time.
class Purchases
{
public:
    explicit Purchases(int customerId) : m_customerId(customerId) {}

    // The sum of the amounts dated from `from` to `to`, both included.
    Money between(double from, double to)
    {
        if (!m_loaded) {
            Recordset rs = DbConnection().execute(
                QStringLiteral("SELECT [date], amount FROM transactions WHERE customer_id = ?"
                               " AND typeof([date]) IN ('integer', 'real')"),
                {m_customerId});
            m_rows.reserve(rs.recordCount());
            for (; !rs.eof(); rs.moveNext())
                m_rows.push_back({rs.value(0).toDouble(), Money::fromVariantOr0(rs.value(1))});
            m_loaded = true;
        }
        Money sum;
        for (const auto &[date, amount] : std::as_const(m_rows))
            if (from <= date && date <= to)
                sum += amount;
        return sum;
    }

private:
    int m_customerId;
    bool m_loaded = false;
    QVector<QPair<double, Money>> m_rows;
};

struct Outcome
{
    bool met = false;
    bool remember = false;
};

// The customer's standing against one active reward rule. lastMet is the `rewardsmet` date
// (0 for none), metBefore whether that row exists.
std::optional<Outcome> evaluate(const RewardDetails &rule, Purchases &purchases, Money allpoints,
                                Money purchase, bool metBefore, double lastMet, double now)
{
    const QString d1 = rule.value(1);
    const QString d3 = rule.value(3);
    const Money target = LeadingAmount(rule.value(2));
    Outcome o;
    if (d1 == u"2") {
        // Collect: once per customer.
        o.met = allpoints >= target && !metBefore;
        o.remember = true;
    } else if (d1 == u"1" && d3 == u"1") {
        o.met = purchase >= target;
    } else if (d1 == u"1" && d3 == u"2") {
        const std::optional<int> n = unitCount(rule.value(4));
        const std::optional<QDate> startDay =
            n ? periodStart(DaySerial::toDate(now), *n, rule.value(5)) : std::nullopt;
        if (!startDay || !startDay->isValid())
            return std::nullopt;
        const double start = DaySerial::fromDate(*startDay);
        o.met = purchases.between(start, now) >= target;
        // Not again until the last time lies at or before the start of the period.
        if (metBefore && lastMet > start)
            o.met = false;
        o.remember = true;
    } else if (d1 == u"1" && d3 == u"3") {
        const std::optional<double> first = number(rule.value(4));
        const std::optional<double> closing = number(rule.value(5));
        if (!first || !closing)
            return std::nullopt;
        const double start = *first;
        const double end = *closing + DaySerial::EndOfDay;
        o.met = purchases.between(start, end) >= target;
        // Once within the range; met after the range had ended, at every purchase.
        if (o.met && metBefore)
            o.met = lastMet < start || lastMet > end;
        o.remember = true;
    }
    return o;
}

} // namespace

void ApplyPointRate()
{
    const double now = DaySerial::fromDateTime(Clock::now());
    DbRecordset() = DbConnection().execute(QStringLiteral("SELECT * FROM macros WHERE type = 1"));
    for (Recordset rs = DbRecordset(); !rs.eof(); rs.moveNext()) {
        const RewardDetails rule = RewardDetails::fromText(rs.value(QStringLiteral("details")).toString());
        // No yielding here: the profile is still loading and its opener still takes input.
        if (rule.isValid() && rule.active() && rule.kind() == RuleKind::PointRate)
            applyPromotion(rule, now);
    }
    DbRecordset().close();
}

namespace {

// A reward rule the customer has just met.
struct MetRule
{
    QString title;
    QString sentence;
    int macroId = 0;
    bool remember = false;
    bool metBefore = false;
};

void evaluateAll(int customerId, Money allpoints, Money purchase, SentenceEditor &renderer, double now,
                 QVector<MetRule> &met);

// The met rules that are remembered, in one unit: all of them or none.
void remember(int customerId, const QVector<MetRule> &met, double now)
{
    Transaction unit(DbConnection());
    for (const MetRule &rule : met) {
        if (!rule.remember)
            continue;
        if (rule.metBefore)
            DbConnection().executeNonQuery(
                QStringLiteral("UPDATE rewardsmet SET [date] = ? WHERE customer_id = ? AND macro_id = ?"),
                {now, customerId, rule.macroId});
        else
            DbConnection().executeNonQuery(QStringLiteral("INSERT INTO rewardsmet VALUES (?, ?, ?)"),
                                           {customerId, rule.macroId, now});
    }
    unit.commit();
}

} // namespace

void EvaluateRewards(int customerId, Money allpoints, Money purchase, SentenceEditor &renderer,
                     const RewardSink &add)
{
    const double now = DaySerial::fromDateTime(Clock::now());
    DbRecordset() = DbConnection().execute(
        QStringLiteral(
            "SELECT m.macro_id, m.details,"
            " (SELECT r.[date] FROM rewardsmet r WHERE r.customer_id = ? AND r.macro_id = m.macro_id)"
            " AS met_date,"
            " EXISTS (SELECT 1 FROM rewardsmet r WHERE r.customer_id = ? AND r.macro_id = m.macro_id)"
            " AS met"
            " FROM macros m WHERE m.type = 1"),
        {customerId, customerId});
    // The rules met so far are remembered and told even when a later one cannot be evaluated.
    QVector<MetRule> met;
    std::exception_ptr evaluation;
    try {
        evaluateAll(customerId, allpoints, purchase, renderer, now, met);
    } catch (...) {
        evaluation = std::current_exception();
    }
    // Told only once it is known whether they are remembered: a rule told as met but not
    // remembered would be met again at the next purchase, and the clerk must know that.
    std::optional<RewardsNotRecorded> notRecorded;
    try {
        remember(customerId, met, now);
    } catch (const DbError &e) {
        if (std::any_of(met.cbegin(), met.cend(), [](const MetRule &rule) { return rule.remember; }))
            notRecorded.emplace(e);
        else if (!evaluation)
            evaluation = std::current_exception();
    }
    for (const MetRule &rule : std::as_const(met))
        add(rule.title, rule.sentence);
    if (notRecorded)
        throw *notRecorded;
    if (evaluation)
        std::rethrow_exception(evaluation);
    DbRecordset().close();
}

namespace {

void evaluateAll(int customerId, Money allpoints, Money purchase, SentenceEditor &renderer, double now,
                 QVector<MetRule> &met)
{
    // A copy: what runs while we yield may reuse the shared recordset.
    Purchases purchases(customerId);
    for (Recordset rs = DbRecordset(); !rs.eof(); rs.moveNext()) {
        const QString details = rs.value(QStringLiteral("details")).toString();
        const RewardDetails rule = RewardDetails::fromText(details);
        if (!rule.isValid() || !rule.active()) {
            QCoreApplication::processEvents();
            continue;
        }
        if (rule.kind() == RuleKind::PointRate) {
            applyPromotion(rule, now);
            QCoreApplication::processEvents();
            continue;
        }

        const bool metBefore = rs.value(QStringLiteral("met")).toInt() != 0;
        const double lastMet = rs.value(QStringLiteral("met_date")).toDouble();
        const std::optional<Outcome> o =
            evaluate(rule, purchases, allpoints, purchase, metBefore, lastMet, now);
        if (o && o->met) {
            // The pattern's "???" take the flag's empty remainder, the kind and the title. The
            // editor refuses a field edited by hand beyond its choices: that rule cannot be told,
            // so it is skipped.
            const std::optional<QString> sentence = renderer.Text(details);
            if (sentence)
                met.push_back({rule.title(), *sentence, rs.value(QStringLiteral("macro_id")).toInt(),
                               o->remember, metBefore});
        }
        QCoreApplication::processEvents();
    }
}

const QString Crlf = QStringLiteral("\r\n");

} // namespace

QString RewardAlertText::add(const QString &title, const QString &sentence)
{
    QString item;
    if (m_open.isEmpty())
        item =
            QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang4105{\\fonttbl{\\f0\\fswiss\\fcharset0 "
                           "Arial;}}") +
            Crlf + QStringLiteral("\\viewkind4\\uc1\\pard\\f0\\fs32");
    else
        item = QStringLiteral("\\par") + Crlf + QStringLiteral("\\par") + Crlf;
    item += QStringLiteral("\\b\\fs22 ") + escape(title) + QStringLiteral("\\par") + Crlf +
            QStringLiteral("\\b0\\fs20 ") + escape(sentence);
    // The item's length, amortised: the document grows by doubling its room.
    m_open += item;
    return item;
}

QString RewardAlertText::rtf() const
{
    return m_open.isEmpty() ? QString() : m_open + Crlf + u'}';
}

QString RewardAlertText::escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            out += u'\\';
            out += c;
        } else if (u > 127) {
            // Signed 16-bit as RTF wants it, then one fallback character for \uc1.
            out += QStringLiteral("\\u%1?").arg(int(qint16(u)));
        } else {
            out += c;
        }
    }
    return out;
}
