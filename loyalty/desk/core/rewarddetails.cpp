#include "rewarddetails.h"

#include "sharedprocs.h"

namespace {

// The fields a rule must carry for the choices it holds. A collect rule has a target only;
// a spend rule has its time frame, and a period or a date range two more fields.
int requiredFields(RuleKind kind, const QStringList &values)
{
    if (kind == RuleKind::PointRate)
        return 3;
    const QString d1 = values.value(0);
    if (d1 == QLatin1String("2"))
        return 2;
    if (d1 != QLatin1String("1"))
        return 1;
    const QString d3 = values.value(2);
    return d3 == QLatin1String("2") || d3 == QLatin1String("3") ? 5 : 3;
}

} // namespace

RewardDetails::RewardDetails(bool active, RuleKind kind, const QString &title, const QStringList &values)
    : m_valid(true), m_active(active), m_kind(kind), m_title(title), m_values(values)
{
}

RewardDetails RewardDetails::fromText(const QString &details)
{
    RewardDetails rule;
    const QStringList p = SplitEscaped(lineBreaksEscaped(details), QStringLiteral("^"));
    if (p.size() < 3)
        return rule;
    // Flag and kind are one character each: the rule editor finds the field data by length.
    const QString &flag = p.at(0);
    const QString &kind = p.at(1);
    if (flag.size() != 1 || flag.at(0) < u'0' || flag.at(0) > u'9')
        return rule;
    if (kind != QLatin1String("0") && kind != QLatin1String("1"))
        return rule;

    rule.m_active = flag == QLatin1String("1");
    rule.m_kind = kind == QLatin1String("1") ? RuleKind::PointRate : RuleKind::Reward;
    rule.m_title = unescapeTitle(p.at(2));
    rule.m_values = p.mid(3);
    rule.m_valid = rule.m_values.size() >= requiredFields(rule.m_kind, rule.m_values);
    return rule;
}

QString RewardDetails::toText() const
{
    return QString(m_active ? u'1' : u'0') + u'^' + QString::number(static_cast<int>(m_kind)) + u'^' +
           escapeTitle(m_title) + wizardData();
}

QString RewardDetails::value(int field) const
{
    return field >= 1 ? m_values.value(field - 1) : QString();
}

QString RewardDetails::wizardData() const
{
    return FieldData(m_values);
}

QString RewardDetails::escapeTitle(const QString &title)
{
    QString s;
    s.reserve(title.size());
    for (const QChar c : title) {
        if (c == u'\\' || c == u'^')
            s += u'\\';
        if (c == u'\n')
            s += QStringLiteral("\\n");
        else if (c == u'\r')
            s += QStringLiteral("\\r");
        else
            s += c;
    }
    return s;
}

QString RewardDetails::unescapeTitle(const QString &escaped)
{
    QString s;
    s.reserve(escaped.size());
    for (qsizetype i = 0; i < escaped.size(); ++i) {
        const QChar c = escaped.at(i);
        const QChar next = i + 1 < escaped.size() ? escaped.at(i + 1) : QChar();
        if (c != u'\\' || !(next == u'\\' || next == u'^' || next == u'n' || next == u'r')) {
            // A backslash before anything else was never written by escapeTitle: it is itself.
            s += c;
            continue;
        }
        s += next == u'n' ? QChar(u'\n') : next == u'r' ? QChar(u'\r') : next;
        ++i;
    }
    return s;
}

QString RewardDetails::lineBreaksEscaped(const QString &details)
{
    QString s = details;
    s.replace(u'\r', QStringLiteral("\\r"));
    s.replace(u'\n', QStringLiteral("\\n"));
    return s;
}
