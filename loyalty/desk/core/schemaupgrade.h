#pragma once

#include <QStringList>

class Connection;
class SettingsCollection;

// Brings a database written by an older version up to date; run at every start. Each step
// reads first and writes only when it has something to do, so a file that is up to date is
// never locked against another program reading it. Returns "" when the file is up to date,
// else why a step could not be done (a lock held past the busy timeout, a full disk); the
// steps after it are left, and the next start tries them all again. The replay of past
// redemptions runs while the file records it as pending (it is, once the `redeemed` column is
// added) until it has been kept whole, and is then recorded as done; on a file written before
// that record, the ledger decides once, as it did at every start before.
QString UpgradeSchema();
// The same on db, whose settings are those given (a file that is not yet the program's).
QString UpgradeSchema(Connection &db, const SettingsCollection &settings);
// A file of any earlier version brought to the current level: upgrade level 1 where its
// settings say it is missing, then UpgradeSchema. Returns "" or why not; says nothing.
QString UpgradeToCurrentLevel(Connection &db, const SettingsCollection &settings);

// A file made in the current layout has no past redemptions to replay: records it so.
void RecordReplayDone(Connection &db);
// Resets the consumed points of every earning row and replays all redemptions, in one unit
// that also records the replay as done; a failure leaves the file as it was. Writes nothing
// when the replay would change nothing.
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
