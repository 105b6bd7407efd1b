#pragma once

#include "desk/engine/money.h"

#include <QString>

#include <functional>
#include <optional>

// The leading number of an entry box's text, exactly: leading blanks skipped, an optional
// sign, digits and one decimal part, the period as separator ("12.3.4" is 12.3); no digits = 0.
Money LeadingAmount(const QString &text);

// Why an Update is refused.
enum class EntryRefusal
{
    None,
    NegativePoints,
    NegativeAmount,
    // Found inside the Update's unit, against the ledger as the file holds it then.
    NotEnoughPoints,
};

// Checks the points to redeem and the purchase amount before anything is read or written, in
// the order the clerk is told: negative points, then negative amount. Whether the customer has
// the points is the Update's own unit to check (RecordUpdate).
EntryRefusal CheckEntry(Money points, Money amount);
QString RefusalText(EntryRefusal refusal);

// Charges the redemption oldest first and writes the visit's one row: amount, now, points =
// amount x `pointsnow` (its leading number) - points, nothing redeemed. Does nothing when
// neither is above 0. One unit of work (nests in the caller's); throws NotEnoughPointsError,
// DbError, or SettingsCollection::MissingKey.
void RecordEntry(int customerId, Money amount, Money points);

// Puts the customer's sums of `amount` and `points` over all rows (allamount, allpoints) into
// the shared scratch recordset, where the reward evaluation reads them.
void ReadCustomerSums(int customerId);

// The customer's sums as ReadCustomerSums leaves them, read out.
struct CustomerSums
{
    int customerId = 0; // whose: a new customer's is the key its row was given
    Money allamount;
    Money allpoints;
};

// An Update's one unit of work: a customer not yet stored is stored first (storeNew returns the
// key its row was given), then the entry and the sums go to that key, else to customerId. What
// the entry depends on is read again inside the unit, as another counter may have changed it
// since the window showed it: a customer no longer stored throws ConflictError (Removed), a
// redemption beyond the points left NotEnoughPointsError. Kept whole or not at all; throws
// DbError otherwise, or SettingsCollection::MissingKey.
CustomerSums RecordUpdate(int customerId, Money amount, Money points,
                          const std::function<int()> &storeNew = {});
