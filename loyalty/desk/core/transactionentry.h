#pragma once

#include "desk/engine/money.h"

#include <QString>

#include <functional>
#include <optional>

// The leading number of an entry box's text, exactly: leading blanks skipped, an optional
// sign, digits and one decimal part, the period as separator ("12.3.4" is 12.3); no digits = 0.
Money LeadingAmount(const QString &text);

// Why an Update is refused before anything is written.
enum class EntryRefusal
{
    None,
    NegativePoints,
    NegativeAmount,
    NotEnoughPoints,
    BalanceUnknown
};

// Checks the points to redeem and the purchase amount against the balance shown, in the
// order the clerk is told: negative points, negative amount, then the overdraft. Redeeming
// exactly the balance is allowed; with no balance known nothing is redeemed.
EntryRefusal CheckEntry(Money points, Money amount, std::optional<Money> balance);
QString RefusalText(EntryRefusal refusal);

// The balance a redemption is checked against: the one the label shows, or, where it shows
// none because an earlier read failed, read again. Nothing when it still cannot be read.
std::optional<Money> BalanceForCheck(const QString &shown, int customerId);

// Charges the redemption oldest first and writes the visit's one row: amount, now, points =
// amount x `pointsnow` (its leading number) - points, nothing redeemed. Does nothing when
// neither is above 0. One unit of work (nests in the caller's); throws DbError, or
// SettingsCollection::MissingKey.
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
// key its row was given), then the entry and the sums go to that key, else to customerId. Kept
// whole or not at all; throws as RecordEntry.
CustomerSums RecordUpdate(int customerId, Money amount, Money points,
                          const std::function<int()> &storeNew = {});
