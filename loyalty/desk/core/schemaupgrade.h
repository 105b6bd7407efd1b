#pragma once

#include <QStringList>

// Brings a database written by an older version up to date; safe to run at every start. A
// step that fails is skipped and tried again at the next start; the replay of past redemptions
// runs until it has been kept whole.
void UpgradeSchema();
// What the file still lacks of the current level, "" when it has it all (or why it cannot be
// read). A start goes on only with a file UpgradeSchema has brought up to date.
QString SchemaBehind();
// Resets the consumed points of every earning row and replays all redemptions, in one unit
// that also records the replay as done.
void RecomputeAllRedeemed();
// Replays one customer's redemptions, oldest first.
void RecomputeCustomerRedeemed(int customerId);

// Indexes of the ledger: partial ones that let the per-start checks find Null or charged
// `redeemed` values and redemption rows without reading the whole ledger, and one that holds
// each customer's rows together with every figure the desk sums, so a customer of many years
// is read from a few pages instead of a page per row. A new database carries them too.
QStringList LedgerIndexes();
// The names of those that hold `redeemed`.
QStringList RedeemedIndexes();
