#pragma once

#include "desk/engine/money.h"

#include <QString>

// The leading number of an entry box's text, exactly: leading blanks skipped, an optional
// sign, digits and one decimal part, the period as separator ("12.3.4" is 12.3); no digits = 0.
Money LeadingAmount(const QString &text);

// Why an Update is refused before anything is written.
enum class EntryRefusal
{
    None,
    NegativePoints,
    NegativeAmount,
    NotEnoughPoints
};

// Checks the points to redeem and the purchase amount against the balance shown, in the
// order the clerk is told: negative points, negative amount, then the overdraft. Redeeming
// exactly the balance is allowed.
EntryRefusal CheckEntry(Money points, Money amount, Money balance);
QString RefusalText(EntryRefusal refusal);

// Charges the redemption oldest first and writes the visit's one row: amount, now, points =
// amount x `pointsnow` - points, nothing redeemed. Does nothing when neither is above 0. One
// unit of work (nests in the caller's); throws DbError, or SettingsCollection::MissingKey, and
// a `pointsnow` that is not a number throws DbError too.
void RecordEntry(int customerId, Money amount, Money points);

// Puts the customer's sums of `amount` and `points` over all rows (allamount, allpoints) into
// the shared scratch recordset, where the reward evaluation reads them.
void ReadCustomerSums(int customerId);
