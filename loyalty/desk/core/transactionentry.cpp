/*
 * Turns a clerk's entry into a ledger row. The inputs are checked for sign first, then RecordEntry
 * charges any redemption and writes one row, and ReadCustomerSums leaves the customer's totals in
 * the shared recordset. RecordUpdate wraps storing a new customer, the entry and the sums in one
 * unit of work, so that none of it is kept if any step throws.
 */
#include "transactionentry.h"

#include "clock.h"
#include "customerprofile.h"
#include "database.h"
#include "ledger.h"
#include "settings.h"

#include "desk/engine/dayserial.h"
#include "desk/engine/dberror.h"

Money LeadingAmount(const QString &text)
{
    const QString number = LeadingNumberText(text);
    // Text with no leading number, or one Money cannot parse, counts as 0.
    return number.isEmpty() ? Money() : Money::parse(number).value_or(Money());
}

EntryRefusal CheckEntry(Money points, Money amount)
{
    // Points are checked first, so an entry with both values negative is refused as
    // NegativePoints.
    if (points < Money())
        return EntryRefusal::NegativePoints;
    if (amount < Money())
        return EntryRefusal::NegativeAmount;
    return EntryRefusal::None;
}

QString RefusalText(EntryRefusal refusal)
{
    switch (refusal) {
    case EntryRefusal::NegativePoints:
        return QStringLiteral("Transaction aborted: You cannot redeem negative points.");
    case EntryRefusal::NegativeAmount:
        return QStringLiteral("Transaction aborted: Negative transactions are not allowed.");
    case EntryRefusal::NotEnoughPoints:
        return QStringLiteral("Transaciton aborted: You don't have enough points to redeem that many.");
    case EntryRefusal::None:
        break;
    }
    // None gives the empty string.
    return QString();
}

void RecordEntry(int customerId, Money amount, Money points)
{
    if (points <= Money() && amount <= Money())
        return;
    // By its leading number, as a promotion compares it: a rate stored as "3x" earns 3, and
    // letters stored by an earlier settings window earn nothing rather than stop every sale.
    const Money rate = LeadingAmount(Settings().item(QStringLiteral("pointsnow")));

    // If ChargeRedemption or the insert throws, this unit's destructor rolls back whatever was
    // already charged.
    Transaction t(DbConnection());
    // The earning rows are charged before the redemption's own row exists.
    if (points > Money())
        ChargeRedemption(customerId, points);
    // The row's points are what was earned less what was redeemed. For example, amount 20 at rate
    // 3 with 10 redeemed gives 50, and amount 0 with 10 redeemed gives -10.
    DbConnection().executeNonQuery(QStringLiteral("INSERT INTO transactions (customer_id, amount, [date], "
                                                  "points, redeemed) VALUES (?, ?, ?, ?, 0)"),
                                   {customerId, amount.toVariant(), DaySerial::fromDateTime(Clock::now()),
                                    (amount * rate - points).toVariant()});
    t.commit();
}

void ReadCustomerSums(int customerId)
{
    // For a customer with no rows, SUM yields NULL, which the reads below turn into 0.
    DbRecordset() =
        DbConnection().execute(QStringLiteral("SELECT sum(amount) AS allamount, SUM(points) AS allpoints "
                                              "FROM transactions WHERE customer_id = ?"),
                               {customerId});
}

CustomerSums RecordUpdate(int customerId, Money amount, Money points, const std::function<int()> &storeNew)
{
    Transaction unit(DbConnection());
    // The new customer is stored inside this unit, so a refused entry takes the new row away with
    // it.
    if (storeNew)
        customerId = storeNew();
    else if (!CustomerStored(customerId))
        throw ConflictError(ConflictError::Kind::Removed,
                            QStringLiteral("The customer is no longer in the database."));
    RecordEntry(customerId, amount, points);
    ReadCustomerSums(customerId);
    CustomerSums sums;
    sums.customerId = customerId;
    sums.allamount = Money::fromVariantOr0(DbRecordset().value(QStringLiteral("allamount")));
    sums.allpoints = Money::fromVariantOr0(DbRecordset().value(QStringLiteral("allpoints")));
    unit.commit();
    return sums;
}
