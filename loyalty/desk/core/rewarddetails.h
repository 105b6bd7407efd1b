#pragma once

#include <QString>
#include <QStringList>

// The index of a rule's editor and element 1 of its stored form.
enum class RuleKind : qint16
{
    Reward = 0,    // a spending or points target; met rules raise an alert
    PointRate = 1, // a points-per-dollar rate in force between two dates
};

// A reward rule or point-rate promotion as the details column of a macros row of type 1
// keeps it: flag, kind, escaped title, then the editor's field values, joined by "^".
class RewardDetails
{
public:
    RewardDetails() = default;
    RewardDetails(bool active, RuleKind kind, const QString &title, const QStringList &values);

    // Never throws: a row that is not a rule (flag or kind not one digit, too few elements,
    // a field the rule's choices call for missing) comes back invalid, to be skipped.
    static RewardDetails fromText(const QString &details);
    QString toText() const;

    bool isValid() const { return m_valid; }

    bool active() const { return m_active; }
    void setActive(bool active) { m_active = active; }
    RuleKind kind() const { return m_kind; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    // The fields d1, d2, … in display order.
    QStringList values() const { return m_values; }
    // Field n counted from 1, "" when the rule has no such field.
    QString value(int field) const;
    // The editor's field data: "^" before each value.
    QString wizardData() const;

    // A backslash before every backslash and "^", so SplitEscaped keeps the title whole, and
    // line breaks as "\n" and "\r": the splitter turns a bare one into an escaped separator.
    static QString escapeTitle(const QString &title);
    static QString unescapeTitle(const QString &escaped);
    // A stored rule with its bare line breaks written as escapes, ready to split: an earlier
    // version stored a title's line breaks as they were.
    static QString lineBreaksEscaped(const QString &details);

private:
    bool m_valid = false;
    bool m_active = true;
    RuleKind m_kind = RuleKind::Reward;
    QString m_title;
    QStringList m_values;
};
