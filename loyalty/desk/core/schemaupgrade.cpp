#include "schemaupgrade.h"

#include "database.h"
#include "ledger.h"

#include "desk/engine/dberror.h"

#include <QVector>

namespace {

// Every step of the upgrade is worth trying on its own: an existing column or settings row
// is the normal case, not an error.
template <typename F> void attempt(F &&step)
{
    try {
        step();
    } catch (const DbError &) {
    }
}

// Charges the redemptions in turn against the customer's open earning rows as they stand,
// in memory, then writes only the rows that changed.
void replay(int customerId, const QVector<Money> &redemptions)
{
    QVector<EarningRow> rows = OpenEarningRows(customerId);
    for (const Money amount : redemptions)
        ChargeOldestFirst(rows, amount);
    StoreRedeemed(rows, OnFailure::Skip);
}

} // namespace

QStringList LedgerIndexes()
{
    return {QStringLiteral("CREATE INDEX IF NOT EXISTS `transactions_redemptions` ON `transactions`"
                           " (`customer_id`, `date`) WHERE points < 0"),
            QStringLiteral("CREATE INDEX IF NOT EXISTS `transactions_redeemed` ON `transactions`"
                           " (`redeemed`) WHERE redeemed IS NULL OR redeemed <> 0")};
}

void UpgradeSchema()
{
    Connection &db = DbConnection();

    // The new rows reach Settings only at the next start; until then the ledger counts
    // without an expiry window, as the inserted values would.
    attempt([&] {
        Recordset rs = db.execute(QStringLiteral("SELECT * FROM settings WHERE config_name = ?"),
                                  {QStringLiteral("expires")});
        if (!rs.eof() && rs.value(QStringLiteral("config_name")).toString() == QLatin1String("expires"))
            return;
        attempt([&] {
            db.executeNonQuery(QStringLiteral("INSERT INTO settings VALUES (?, ?)"),
                               {QStringLiteral("expires"), QStringLiteral("0")});
        });
        attempt([&] {
            db.executeNonQuery(QStringLiteral("INSERT INTO settings VALUES (?, ?)"),
                               {QStringLiteral("expires_value"), QStringLiteral("12")});
        });
    });

    attempt([&] {
        db.executeNonQuery(
            QStringLiteral("ALTER TABLE transactions ADD COLUMN `redeemed` CURRENCY DEFAULT 0"));
    });
    for (const QString &index : LedgerIndexes())
        attempt([&] { db.executeNonQuery(index); });

    attempt([&] {
        db.executeNonQuery(QStringLiteral("UPDATE transactions SET `redeemed` = 0 WHERE `redeemed` IS NULL"));
    });

    attempt([&] {
        // "redeemed <> 0" lets the check read the partial index instead of every row, and one
        // row is enough: a shop's index holds most earning rows, too many to count at every start.
        const Recordset rs = db.execute(QStringLiteral(
            "SELECT COUNT(*) AS c FROM (SELECT 1 FROM transactions WHERE redeemed <> 0 AND redeemed > 0 LIMIT 1)"));
        if (!rs.eof() && rs.value(QStringLiteral("c")).toLongLong() == 0)
            RecomputeAllRedeemed();
    });
}

void RecomputeAllRedeemed()
{
    attempt([] {
        Connection &db = DbConnection();
        Transaction t(db);
        db.executeNonQuery(
            QStringLiteral("UPDATE transactions SET redeemed = 0 WHERE redeemed IS NULL OR redeemed <> 0"));

        // Customers without a customers row are not replayed, as a pass over the customers
        // would not reach them.
        Recordset rs =
            db.execute(QStringLiteral("SELECT customer_id, points FROM transactions WHERE points < 0"
                                      " AND customer_id IN (SELECT customer_id FROM customers)"
                                      " ORDER BY customer_id ASC, date ASC, transaction_id ASC"));
        QVector<Money> redemptions;
        while (!rs.eof()) {
            const int customerId = rs.value(0).toInt();
            redemptions.clear();
            for (; !rs.eof() && rs.value(0).toInt() == customerId; rs.moveNext())
                redemptions.push_back(-Money::fromVariantOr0(rs.value(1)));
            attempt([&] { replay(customerId, redemptions); });
        }
        t.commit();
    });
}

void RecomputeCustomerRedeemed(int customerId)
{
    attempt([customerId] {
        Connection &db = DbConnection();
        Transaction t(db);
        Recordset rs =
            db.execute(QStringLiteral("SELECT points FROM transactions WHERE points < 0 AND customer_id = ?"
                                      " ORDER BY date ASC, transaction_id ASC"),
                       {customerId});
        QVector<Money> redemptions;
        for (; !rs.eof(); rs.moveNext())
            redemptions.push_back(-Money::fromVariantOr0(rs.value(0)));
        replay(customerId, redemptions);
        t.commit();
    });
}
