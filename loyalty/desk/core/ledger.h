#pragma once

#include "desk/engine/money.h"

#include <QVector>

#include <optional>
#include <stdexcept>

// One earning row as the ledger charges it: its points and how many of them are consumed.
struct EarningRow
{
    int transactionId = 0;
    Money points;
    Money redeemed;
    bool changed = false;
};

// Serials carry seconds as binary fractions; half a second of slack keeps a row stored at
// exactly the cutoff moment inside the window however its serial was rounded.
inline constexpr double ExpirySlack = 0.5 / 86400.0;

class SettingsCollection;

// The day serial of the oldest moment whose earned points still count, or nothing when
// points do not expire (setting `expires` not 1, or the expiry settings missing or empty).
std::optional<double> ExpiryCutoff();
// The same by the given settings (those of a file not yet the program's).
std::optional<double> ExpiryCutoff(const SettingsCollection &settings);

// Charges amount against the rows, which come oldest first, raising `redeemed` of each open
// row in turn until the amount is spent. Returns what no open row could take.
Money ChargeOldestFirst(QVector<EarningRow> &rows, Money amount);

// The customer's open earning rows inside the expiry window, oldest first (equal dates in
// key order). Throws DbError.
QVector<EarningRow> OpenEarningRows(int customerId);

enum class OnFailure
{
    Skip,
    Throw
};
// Writes `redeemed` of the changed rows, one prepared UPDATE each, in the caller's unit of work.
void StoreRedeemed(const QVector<EarningRow> &rows, OnFailure onFailure);

// The customer's points still available: earned inside the expiry window, less consumed.
// 0 when nothing is earned; a query that fails throws DbError, so a failure is never taken
// for a balance of 0.
Money GetAvailablePoints(int customerId);

// What a balance label shows for a balance that could not be read: no number.
QString UnreadBalanceText();
// The balance as a label shows it ("0.00"). A balance that cannot be read is shown to the
// clerk as a failure and the label gets UnreadBalanceText(). done: what was kept just before
// ("The update was recorded"), so that the failure is not taken for its own.
QString BalanceLabelText(int customerId, const QString &done = QString());

// Charges a redemption against the customer's open earning rows, oldest first; whatever is
// left when they run out is dropped. All row changes are kept together or not at all;
// failures are silent. Safe inside a caller's Transaction (it nests).
void RedeemPoints(int customerId, Money amount);

// A redemption of more points than the customer's open earning rows hold, as the file holds
// them when it is charged: nothing is charged.
class NotEnoughPointsError : public std::runtime_error
{
public:
    NotEnoughPointsError() : std::runtime_error("The customer does not have that many points.") {}
};

// Charges a redemption against the customer's open earning rows, oldest first, as one unit
// (nests in the caller's, which records the redemption row with it). Throws
// NotEnoughPointsError when the open rows cannot take the whole amount, and DbError when a
// statement fails; either way nothing of this charge is kept.
void ChargeRedemption(int customerId, Money amount);
