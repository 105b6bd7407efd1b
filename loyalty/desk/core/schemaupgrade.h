#pragma once

#include <QStringList>

// Brings a database written by an older version up to date; safe to run at every start.
void UpgradeSchema();
// Resets the consumed points of every earning row and replays all redemptions.
void RecomputeAllRedeemed();
// Replays one customer's redemptions, oldest first.
void RecomputeCustomerRedeemed(int customerId);

// Partial indexes that let the per-start checks find Null or charged `redeemed` values and
// redemption rows without reading the whole ledger. A new database should carry them too.
QStringList LedgerIndexes();
