#pragma once

#include "desk/engine/dberror.h"
#include "desk/engine/money.h"

#include <QString>

#include <functional>

class SentenceEditor;

// Raises the rate in force (`pointsnow`, in memory) to the highest rate of the point-rate
// promotions running now. Never lowers it, so the order of the rules does not matter. A rule
// row that is not in the stored form is skipped. Throws DbError.
void ApplyPointRate();

// Receives a met reward rule: its title as the administrator wrote it and its sentence.
using RewardSink = std::function<void(const QString &title, const QString &sentence)>;

// The met rules were told, but remembering them in `rewardsmet` failed, and none of them is
// remembered: they will be met and told again at the next purchase.
class RewardsNotRecorded : public DbError
{
public:
    explicit RewardsNotRecorded(const DbError &cause) : DbError(cause) {}
};

// Evaluates every active rule for the customer after a purchase (already stored), in the
// order the rows are read: met reward rules go to add, with their sentence rendered by
// renderer with its own pattern (the alert pattern), and the period, date-range and collect
// ones are remembered in `rewardsmet`, all in one unit, before any is told; promotions running
// now raise the rate in force. allpoints is the sum of all the customer's points rows. A rule
// row that is not in the stored form, or one the renderer refuses, is skipped.
// Throws RewardsNotRecorded when the rules told could not be remembered; DbError when a rule
// could not be evaluated, the rules met before it being remembered and told.
void EvaluateRewards(int customerId, Money allpoints, Money purchase, SentenceEditor &renderer,
                     const RewardSink &add);

// The reward alert's list as its rich text box reads it (RTF): per met rule its title as a bold
// heading at 11 points and its sentence below at 10, the items apart by an empty paragraph. Both
// texts are escaped, so the clerk reads them as the rule was written. An item is appended to
// what was built before, which is never rebuilt: a purchase that meets thousands of rules is
// told in time proportional to their number.
class RewardAlertText
{
public:
    // Appends one item and returns the RTF it adds to the document: with the first item, the
    // document's opening too (and no empty paragraph above the first heading).
    QString add(const QString &title, const QString &sentence);
    bool isEmpty() const { return m_open.isEmpty(); }
    void clear() { m_open.clear(); }
    // The whole document; empty while no item was added.
    QString rtf() const;

    // Text with its backslashes, braces and non-ASCII characters written as RTF escapes, so that
    // a reader of RTF gives it back exactly.
    static QString escape(const QString &text);

private:
    // The document so far, without its closing brace.
    QString m_open;
};
