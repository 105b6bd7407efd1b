#include "rewardrules.h"

#include "common/splitescaped.h"
#include "desk/core/database.h"
#include "desk/core/sentenceeditor.h"
#include "desk/core/settings.h"
#include "desk/core/sharedprocs.h"
#include "desk/engine/dayserial.h"
#include "desk/engine/dberror.h"

namespace {

// A field's value: the number at its start, "" = 0.
double val(const QString &text)
{
    return LeadingNumber(text);
}

// A number filled in but not typed plainly is refused as such, naming it: the sentence shows
// only its leading number, so neither "complete all fields" nor its length would say what is
// wrong. Returns whether it was refused.
bool refuseUnplain(RuleCheck &check, const QString &text, NumberKind kind)
{
    if (text.isEmpty() || IsPlainNumberFor(text, kind))
        return false;
    check = RuleCheck(RuleError::NotPlainNumber);
    check.refused = {text, kind};
    return true;
}

RuleCheck checkReward(const QStringList &d, const QDateTime &now)
{
    auto field = [&d](int k) { return d.value(k - 1); };
    RuleCheck code;
    if (val(field(1)) == 0)
        return RuleError::Incomplete;

    // The desk reads the target by its leading number: "1e2" or "12abc" would be shown as one
    // target and met at another.
    const auto checkTarget = [&] {
        if (field(2).isEmpty())
            code = RuleError::Incomplete;
        if (!refuseUnplain(code, field(2), NumberKind::Decimal) && field(2).length() > 8)
            code = RuleError::NumberTooLong;
    };
    if (val(field(1)) == 2) { // Collect
        checkTarget();
        return code;
    }
    if (val(field(1)) != 1)
        return code;

    // Spend at least
    checkTarget();
    if (val(field(3)) == 0)
        return RuleError::Incomplete;

    if (val(field(3)) == 2) { // within the last N units
        // The desk counts whole units: "2x" or "1.5" would be shown as one period and used as another.
        const bool unplain = refuseUnplain(code, field(4), NumberKind::Whole);
        if (!unplain && val(field(4)) == 0)
            code = RuleError::BadPeriod;
        if (!(val(field(5)) != 0 && !field(4).isEmpty()))
            code = RuleError::Incomplete;
        if (!unplain && field(4).length() > 8)
            code = RuleError::NumberTooLong;
    } else if (val(field(3)) == 3) { // between two dates
        if (!(val(field(5)) != 0 && val(field(4)) != 0))
            code = RuleError::Incomplete;
        if (val(field(5)) < val(field(4)))
            code = RuleError::BadDateRange;
        if (val(field(5)) + DaySerial::EndOfDay < DaySerial::fromDateTime(now))
            code = RuleError::ClosedInPast;
    }
    return code;
}

// A promotion may lie wholly in the past: it simply never runs.
RuleCheck checkPointRate(const QStringList &d)
{
    auto field = [&d](int k) { return d.value(k - 1); };
    RuleCheck code;
    // The rate goes into the rate in force as typed: "3x" would be compared as 3 but not earn as 3.
    const bool unplain = refuseUnplain(code, field(1), NumberKind::Decimal);
    if (!unplain && val(field(1)) == 0)
        code = RuleError::BadRate;
    if (!unplain && field(1).length() > 2)
        code = RuleError::RateTooLong;
    if (!(val(field(3)) != 0 && !field(1).isEmpty() && val(field(2)) != 0))
        code = RuleError::Incomplete;
    if (val(field(3)) < val(field(2)))
        code = RuleError::BadDateRange;
    return code;
}

// Flag, kind, escaped title, then the field data that already begins with its own "^".
QString storedText(bool active, const Macro &macro)
{
    return QString(active ? u'1' : u'0') + u'^' + QString::number(macro.Kind) + u'^' +
           RewardDetails::escapeTitle(macro.TitleText) + macro.Details;
}

// The details as read, bound so that "details IS ?" also matches a row read as NULL.
QVariant asRead(const QString &stored)
{
    return stored.isNull() ? QVariant() : QVariant(stored);
}

// Called inside the unit of a write that matched no row: tells a rule gone from one changed.
[[noreturn]] void throwConflict(Connection &db, qint32 id)
{
    const bool there =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM macros WHERE macro_id = ? AND type = 1"), {id})
            .toInt() > 0;
    if (!there)
        throw ConflictError(ConflictError::Kind::Removed,
                            QStringLiteral("The rule is no longer in the database."));
    throw ConflictError(ConflictError::Kind::Changed,
                        QStringLiteral("The rule was changed elsewhere since it was read."));
}

// Rewrites the rule's row only while it holds what was read from it.
void rewriteRow(const SavedRule &rule, const QString &details)
{
    Connection &db = DbConnection();
    Transaction unit(db);
    const int changed = db.executeNonQuery(
        QStringLiteral("UPDATE macros SET details = ? WHERE macro_id = ? AND type = 1 AND details IS ?"),
        {details, rule.macro.ID, asRead(rule.stored)});
    if (changed != 1)
        throwConflict(db, rule.macro.ID);
    unit.commit();
}

// The rule a row holds as the list keeps it, or nullopt when the list leaves the row out.
std::optional<SavedRule> ruleFromRow(SentenceEditor &renderer, qint32 id, const QString &stored)
{
    const QString details = RewardDetails::lineBreaksEscaped(stored);
    const QStringList p = SplitEscaped(details, QStringLiteral("^"));
    if (p.size() < 3 || p.at(0).size() != 1 ||
        (p.at(1) != QLatin1String("0") && p.at(1) != QLatin1String("1")))
        return std::nullopt;
    SavedRule saved;
    saved.macro.ID = id;
    saved.macro.TitleText = RewardDetails::unescapeTitle(p.at(2));
    // Flag and kind are one character each; the field data follows the escaped title.
    saved.macro.Details = details.mid(4 + p.at(2).length());
    saved.macro.Kind = static_cast<qint16>(p.at(1).toShort());
    saved.active = LeadingNumber(p.at(0)) == 1;
    saved.text = RuleListText(renderer, details);
    saved.stored = stored;
    return saved;
}

} // namespace

QString RuleDisplayPattern(RuleKind kind)
{
    if (kind == RuleKind::PointRate)
        return QStringLiteral(
            "?\?<text> (Set point reward as <number> points/$ between <date> and <date> if no "
            "overriding rule has set it higher)");
    return QStringLiteral(
        "?\?<text> ([*Spend at least|1;Collect|2])^ $<number> [in a transaction;in a period "
        "of|3;between|4]^ <number> points^ <number> [days;weeks;months;years]^ <date> and "
        "<date>");
}

QString RuleDefaultData(RuleKind kind)
{
    return kind == RuleKind::PointRate ? QStringLiteral("^^^") : QStringLiteral("^1^^");
}

RuleCheck CheckRule(RuleKind kind, const QStringList &values, const QDateTime &now)
{
    if (!StorableValues(values))
        return RuleError::Separator;
    return kind == RuleKind::PointRate ? checkPointRate(values) : checkReward(values, now);
}

QString RuleErrorMessage(const RuleCheck &check)
{
    switch (check.error) {
    case RuleError::None:
        break;
    case RuleError::Incomplete:
        return QStringLiteral("Please complete all fields before saving.");
    case RuleError::BadPeriod:
        return QStringLiteral("Invalid entry after 'a period of'.");
    case RuleError::BadRate:
        return QStringLiteral("Invalid entry after 'reward as'.");
    case RuleError::BadDateRange:
        return QStringLiteral("Invalid date range.");
    case RuleError::NumberTooLong:
        return QStringLiteral("Numbers cannot be longer than 8 digits.");
    case RuleError::RateTooLong:
        return QStringLiteral("Points per dollar is limited to 2 digits.");
    case RuleError::ClosedInPast:
        return QStringLiteral("You cannot save a rule where the closing date is in the past.");
    case RuleError::Separator:
        return QStringLiteral("The characters ^ and \\ cannot be used in a rule's fields.");
    case RuleError::NotPlainNumber:
        return NotPlainNumberMessage(check.refused);
    }
    return QString();
}

QString RuleListText(SentenceEditor &renderer, const QString &details)
{
    const QStringList p = SplitEscaped(details, QStringLiteral("^"));
    const RuleKind kind = p.value(1) == QLatin1String("1") ? RuleKind::PointRate : RuleKind::Reward;
    // A choice the pattern does not have is refused: the title still tells the rule apart.
    return renderer.Text(details, RuleDisplayPattern(kind))
        .value_or(RewardDetails::unescapeTitle(p.value(2)));
}

QList<SavedRule> LoadRules(SentenceEditor &renderer)
{
    QList<SavedRule> rules;
    Recordset rs = DbConnection().execute(
        QStringLiteral("SELECT macro_id, details FROM macros WHERE type = 1 ORDER BY macro_id DESC"));
    for (; !rs.eof(); rs.moveNext())
        if (std::optional<SavedRule> saved =
                ruleFromRow(renderer, rs.value(0).toInt(), rs.value(1).toString()))
            rules << *saved;
    return rules;
}

std::optional<SavedRule> LoadRule(SentenceEditor &renderer, qint32 id)
{
    Recordset rs = DbConnection().execute(
        QStringLiteral("SELECT details FROM macros WHERE macro_id = ? AND type = 1"), {id});
    if (rs.eof())
        return std::nullopt;
    return ruleFromRow(renderer, id, rs.value(0).toString());
}

SavedRule AddRule(SentenceEditor &renderer, RuleKind kind, const QString &title, const QStringList &values)
{
    SavedRule saved;
    saved.macro.TitleText = title;
    saved.macro.Details = FieldData(values);
    saved.macro.Kind = static_cast<qint16>(kind);
    saved.stored = storedText(true, saved.macro);

    Connection &db = DbConnection();
    db.executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"), {saved.stored});
    saved.macro.ID = static_cast<qint32>(db.lastInsertRowId());
    saved.text = RuleListText(renderer, saved.stored);
    return saved;
}

void UpdateRule(SentenceEditor &renderer, SavedRule &rule, bool active, const QString &title,
                const QStringList &values)
{
    Macro changed = rule.macro;
    changed.TitleText = title;
    changed.Details = FieldData(values);
    const QString details = storedText(active, changed);
    rewriteRow(rule, details);
    rule.macro = changed;
    rule.active = active;
    rule.stored = details;
    rule.text = RuleListText(renderer, details);
}

void SetRuleActive(SavedRule &rule, bool active)
{
    const QString details = storedText(active, rule.macro);
    rewriteRow(rule, details);
    rule.active = active;
    rule.stored = details;
}

void DeleteRule(const SavedRule &rule)
{
    Connection &db = DbConnection();
    Transaction unit(db);
    const int deleted = db.executeNonQuery(
        QStringLiteral("DELETE FROM macros WHERE macro_id = ? AND type = 1 AND details IS ?"),
        {rule.macro.ID, asRead(rule.stored)});
    if (deleted != 1)
        throwConflict(db, rule.macro.ID);
    unit.commit();
}
