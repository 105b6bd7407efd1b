/*
 * Keeps the points ledger. Earning rows carry points and how many of them are redeemed, and a
 * redemption raises `redeemed` on the oldest open rows first. ExpiryCutoff turns the expiry
 * settings into a day serial. expiryFilter adds that cutoff as a query condition to both
 * OpenEarningRows and GetAvailablePoints, so the balance shown and the rows charged share one
 * window. RedeemPoints and ChargeRedemption each load the open rows, charge them with
 * ChargeOldestFirst and write them with StoreRedeemed inside one Transaction. The first keeps a
 * partial charge and ignores failures; the second refuses a shortfall and throws.
 */
#include "ledger.h"

#include "clock.h"
#include "database.h"
#include "dialogservice.h"
#include "settings.h"

#include "desk/engine/dayserial.h"
#include "desk/engine/dberror.h"

namespace {

constexpr qint64 SecsPerDay = 86400;
constexpr int DaysPerMonth = 31;

// " AND date >= ?" with its value, or nothing when points do not expire.
QString expiryFilter(QVariantList &params)
{
    const std::optional<double> cutoff = ExpiryCutoff();
    if (!cutoff)
        return QString();
    // Subtracting the slack only moves the lower bound earlier, never later.
    params << *cutoff - ExpirySlack;
    return QStringLiteral(" AND date >= ?");
}

} // namespace

std::optional<double> ExpiryCutoff()
{
    return ExpiryCutoff(Settings());
}

std::optional<double> ExpiryCutoff(const SettingsCollection &settings)
{
    const std::optional<QString> expires = settings.value(QStringLiteral("expires"));
    const std::optional<QString> months = settings.value(QStringLiteral("expires_value"));
    if (!expires || !months || expires->trimmed().isEmpty() || months->trimmed().isEmpty())
        return std::nullopt;
    // Expiry is on only when LeadingNumber of `expires` is 1; any other value means points never
    // expire.
    if (LeadingNumber(*expires) != 1)
        return std::nullopt;

    // A month is 31 days exactly and the cutoff keeps the time of day: count in wall-clock
    // seconds, so a change of daylight saving time does not move it by an hour.
    const QDateTime now = Clock::now();
    // qRound64 lets months be fractional. For example, 2 months gives 2 × 31 × 86400 = 5356800
    // seconds, and 1.5 months gives 46.5 days.
    const qint64 window = qRound64(LeadingNumber(*months) * DaysPerMonth * SecsPerDay);
    qint64 secs = DaySerial::epoch().daysTo(now.date()) * SecsPerDay +
                  now.time().msecsSinceStartOfDay() / 1000 - window;
    // Splits the total into whole days and seconds. A negative remainder, such as -3600, becomes
    // 82800 with one day less, so the time always stays within 0 to 86399 seconds.
    qint64 days = secs / SecsPerDay;
    secs %= SecsPerDay;
    if (secs < 0) {
        secs += SecsPerDay;
        --days;
    }
    // Built from the epoch plus a day count and a time of day, not by subtracting from now, so the
    // wall-clock time survives a daylight-saving change.
    return DaySerial::fromDateTime(
        QDateTime(DaySerial::epoch().addDays(days), QTime(0, 0).addSecs(int(secs))));
}

Money ChargeOldestFirst(QVector<EarningRow> &rows, Money amount)
{
    // Only rows it touches get `changed`, so StoreRedeemed writes just those. Example: open rows
    // of 10 and 30 with an amount of 25. The first row is closed and 15 remain; the second row's
    // `redeemed` rises by 15, and 0 is returned.
    for (EarningRow &row : rows) {
        if (amount.isZero())
            break;
        const Money open = row.points - row.redeemed;
        // A row with nothing open, or one redeemed beyond its points, is skipped unchanged.
        if (open <= Money())
            continue;
        if (open >= amount) {
            row.redeemed += amount;
            amount = Money();
        } else {
            row.redeemed = row.points;
            amount -= open;
        }
        row.changed = true;
    }
    return amount;
}

QVector<EarningRow> OpenEarningRows(int customerId)
{
    QVariantList params{customerId};
    // customerId is already in params, so the cutoff binds to the second placeholder in query
    // order.
    const QString filter = expiryFilter(params);
    // points > redeemed keeps exhausted rows out. Ordering by date, then key, gives the order
    // ChargeOldestFirst consumes them in.
    Recordset rs =
        DbConnection().execute(QStringLiteral("SELECT transaction_id, points, redeemed FROM transactions"
                                              " WHERE points > redeemed AND customer_id = ?") +
                                   filter + QStringLiteral(" ORDER BY date ASC, transaction_id ASC"),
                               params);
    QVector<EarningRow> rows;
    rows.reserve(rs.recordCount());
    for (; !rs.eof(); rs.moveNext()) {
        EarningRow row;
        row.transactionId = rs.value(0).toInt();
        row.points = Money::fromVariantOr0(rs.value(1));
        row.redeemed = Money::fromVariantOr0(rs.value(2));
        rows.push_back(row);
    }
    return rows;
}

void StoreRedeemed(const QVector<EarningRow> &rows, OnFailure onFailure)
{
    for (const EarningRow &row : rows) {
        if (!row.changed)
            continue;
        // With Skip, a failed UPDATE is left out and the later rows are still written. With Throw,
        // the error leaves the loop, and with it the caller before its commit.
        try {
            DbConnection().executeNonQuery(
                QStringLiteral("UPDATE transactions SET redeemed = ? WHERE transaction_id = ?"),
                {row.redeemed.toVariant(), row.transactionId});
        } catch (const DbError &) {
            if (onFailure == OnFailure::Throw)
                throw;
        }
    }
}

Money GetAvailablePoints(int customerId)
{
    QVariantList params{customerId};
    const QString filter = expiryFilter(params);
    // A Null `redeemed` counts as 0 even where it is the customer's only one.
    const QVariant c =
        DbConnection().scalar(QStringLiteral("SELECT SUM(points) - TOTAL(redeemed) AS c FROM "
                                             "transactions WHERE points > 0 AND customer_id = ?") +
                                  filter,
                              params);
    return Money::fromVariantOr0(c);
}

QString UnreadBalanceText()
{
    return QStringLiteral("could not be read");
}

QString BalanceLabelText(int customerId, const QString &done)
{
    // Only DbError is caught; any other exception passes on to the caller.
    try {
        return GetAvailablePoints(customerId).toString(2);
    } catch (const DbError &e) {
        // done goes in front, so the clerk sees that the earlier step was kept and only the
        // balance failed.
        ShowFailure(done.isEmpty() ? QStringLiteral("The customer's points could not be read.")
                                   : done + QStringLiteral(", but the customer's points could not be read."),
                    e);
        return UnreadBalanceText();
    }
}

void RedeemPoints(int customerId, Money amount)
{
    // Any DbError here is swallowed, and the remainder that ChargeOldestFirst returns is
    // discarded, so a partial charge is kept.
    try {
        Transaction t(DbConnection());
        QVector<EarningRow> rows = OpenEarningRows(customerId);
        ChargeOldestFirst(rows, amount);
        StoreRedeemed(rows, OnFailure::Skip);
        t.commit();
    } catch (const DbError &) {
    }
}

void ChargeRedemption(int customerId, Money amount)
{
    // The rows are read, checked and written under one Transaction.
    Transaction t(DbConnection());
    QVector<EarningRow> rows = OpenEarningRows(customerId);
    // Points another counter redeemed since this one showed the balance are gone: a remainder
    // dropped here would be points given away.
    if (!ChargeOldestFirst(rows, amount).isZero())
        throw NotEnoughPointsError();
    // Throw makes a failed UPDATE leave before commit, so none of this charge is kept.
    StoreRedeemed(rows, OnFailure::Throw);
    t.commit();
}
