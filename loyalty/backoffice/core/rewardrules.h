#pragma once

#include "editorvalues.h"
#include "macro.h"
#include "desk/core/rewarddetails.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class SentenceEditor;

// Why an editor's rule cannot be saved; codes 1 to 7 are the editor's own numbering.
enum class RuleError
{
    None = 0,
    Incomplete = 1,
    BadPeriod = 2,
    BadRate = 3,
    BadDateRange = 4,
    NumberTooLong = 5,
    RateTooLong = 6,
    ClosedInPast = 7,
    // A number typed with "^" or "\" in it: the field data carries values unescaped, so read
    // back it would split into other fields and shift the rest of the rule.
    Separator = 8,
    // A number typed as something else ("1e2", "5,00", "12abc"): the sentence shows only its
    // leading number, so the rule would look complete and read as another one.
    NotPlainNumber = 9,
};

// The outcome of the checks: the error, and for NotPlainNumber the value refused.
struct RuleCheck
{
    RuleCheck(RuleError e = RuleError::None) : error(e) {}

    RuleError error;
    NotPlainValue refused;

    friend bool operator==(const RuleCheck &check, RuleError e) { return check.error == e; }
};

// The pattern of the list text of a saved rule of kind; it renders the whole stored rule.
QString RuleDisplayPattern(RuleKind kind);
// The data an emptied editor of kind is loaded with.
QString RuleDefaultData(RuleKind kind);

// Checks the field values d1, d2, … of an editor of kind, with now for a closing date. The
// checks run in a fixed order and a later failing one replaces the code of an earlier one. A
// number that is not a plain one is refused as such in place of the checks on its own value and
// length; a field left empty elsewhere still asks for all fields.
RuleCheck CheckRule(RuleKind kind, const QStringList &values, const QDateTime &now);
QString RuleErrorMessage(const RuleCheck &check);

// The list text of a stored rule: its title and its sentence, as a sentence editor renders the
// whole stored text with the display pattern of the rule's kind (any of the window's editors
// will do: the pattern is given).
QString RuleListText(SentenceEditor &renderer, const QString &details);

// A saved rule as the list holds it.
struct SavedRule
{
    Macro macro;
    bool active = true;
    QString text;
    // The row's details exactly as read from it (null for NULL), before line breaks were
    // escaped: a write goes through only while the row still holds them, so nothing another
    // program stored since is overwritten unseen. After a write, the text written.
    QString stored;
};

// Every rule, newest first. Rows whose flag or kind is not one character, or whose kind has
// no editor, are left out: the field data cannot be found in them, and nothing could edit
// them. Throws DbError.
QList<SavedRule> LoadRules(SentenceEditor &renderer);
// The rule with macro_id id as LoadRules reads it, or nullopt when there is no such rule or
// LoadRules would leave its row out. Throws DbError.
std::optional<SavedRule> LoadRule(SentenceEditor &renderer, qint32 id);
// Stores a new, active rule. Throws DbError.
SavedRule AddRule(SentenceEditor &renderer, RuleKind kind, const QString &title, const QStringList &values);

// The writes below change the rule's row only while it holds rule.stored. Else nothing is
// written and they throw ConflictError: Removed when the row is gone, Changed when it holds
// something else (LoadRule reads it as it is now). Other failures throw DbError.

// Rewrites the rule's row with a new title and values and the flag given, keeping its kind;
// rule follows, its list text included.
void UpdateRule(SentenceEditor &renderer, SavedRule &rule, bool active, const QString &title,
                const QStringList &values);
// Rewrites the rule's row with the flag; rule follows.
void SetRuleActive(SavedRule &rule, bool active);
// The rule's rewardsmet rows stay: they only stop a rule being met twice.
void DeleteRule(const SavedRule &rule);
