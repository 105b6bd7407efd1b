#pragma once

#include "macro.h"
#include "desk/core/rewarddetails.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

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
};

// The pattern of the list text of a saved rule of kind; it renders the whole stored rule.
QString RuleDisplayPattern(RuleKind kind);
// The data an emptied editor of kind is loaded with.
QString RuleDefaultData(RuleKind kind);

// The editor's field values d1 … d(DataCount), as its Data gives them.
QStringList RuleEditorValues(SentenceEditor &editor);

// Checks the field values d1, d2, … of an editor of kind, with now for a closing date. The
// checks run in a fixed order and a later failing one replaces the code of an earlier one.
RuleError CheckRule(RuleKind kind, const QStringList &values, const QDateTime &now);
QString RuleErrorMessage(RuleError error);

// The list text of a stored rule: its title and its sentence.
QString RuleListText(const QString &details);

// A saved rule as the list holds it.
struct SavedRule
{
    Macro macro;
    bool active = true;
    QString text;
};

// Every rule, newest first. Rows whose flag or kind is not one character, or whose kind has
// no editor, are left out: the field data cannot be found in them, and nothing could edit
// them. Throws DbError.
QList<SavedRule> LoadRules();
// Stores a new, active rule. Throws DbError.
SavedRule AddRule(RuleKind kind, const QString &title, const QStringList &values);
// Rewrites the rule's row with a new title and values and the flag given; macro follows and
// the new list text is returned. Throws DbError, also when the row is gone.
QString UpdateRule(Macro &macro, bool active, const QString &title, const QStringList &values);
// Rewrites the rule's row with the flag. Throws DbError, also when the row is gone.
void SetRuleActive(const Macro &macro, bool active);
// The rule's rewardsmet rows stay: they only stop a rule being met twice. Throws DbError.
void DeleteRule(const Macro &macro);
