#include "schemaupgrade.h"

#include "database.h"
#include "failurereason.h"
#include "ledger.h"
#include "settings.h"

#include "desk/engine/dberror.h"

#include <QPair>
#include <QSet>
#include <QVector>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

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

// What the file's header records of the one-time replay of past redemptions. Pending is set
// with the column that needs the replay and Done with the replay itself, each in one unit: a
// replay that fails (a full disk) is tried again at the next start, and once done it never
// runs again, whatever the ledger holds later (a charged purchase deleted in the history leaves
// no charged row, which is no reason to charge the old redemptions again). A file written
// before the record existed holds neither.
enum class ReplayRecord
{
    None = 0,
    Pending = 1,
    Done = 2,
};

ReplayRecord replayRecord(Connection &db)
{
    const int value = db.scalar(QStringLiteral("PRAGMA user_version")).toInt();
    return value == 0 ? ReplayRecord::None : value == 1 ? ReplayRecord::Pending : ReplayRecord::Done;
}

void setReplayRecord(Connection &db, ReplayRecord record)
{
    db.executeScript(QStringLiteral("PRAGMA user_version = %1").arg(int(record)));
}

bool exists(Connection &db, const QString &sql, const QVariantList &params = {})
{
    return !db.execute(sql, params).eof();
}

bool hasColumn(Connection &db, const QString &table, const QString &column)
{
    for (Recordset rs = db.execute(QStringLiteral("PRAGMA table_info(`%1`)").arg(table)); !rs.eof();
         rs.moveNext())
        if (rs.value(QStringLiteral("name")).toString().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The ledger's indexes: name and definition.
QList<QPair<QString, QString>> ledgerIndexes()
{
    const auto index = [](const char *name, const char *rest) {
        return qMakePair(QString::fromLatin1(name),
                         QStringLiteral("CREATE INDEX IF NOT EXISTS `%1` ON `transactions` %2")
                             .arg(QLatin1String(name), QLatin1String(rest)));
    };
    return {index("transactions_redemptions", "(`customer_id`, `date`) WHERE points < 0"),
            index("transactions_redeemed", "(`redeemed`) WHERE redeemed IS NULL OR redeemed <> 0"),
            index("transactions_ledger", "(`customer_id`, `date`, `amount`, `points`, `redeemed`)")};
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

// One ledger row as the replay needs it.
struct LedgerEntry
{
    enum DateClass : quint8
    {
        None,
        Number,
        Other
    };                     // SQLite's order: Null, numbers, the rest
    qint32 customerId = 0; // keys are 32-bit whole numbers
    qint32 transactionId = 0;
    double date = 0;
    Money points;
    DateClass dateClass = None;
};

// Every row that earns or spends points and belongs to somebody, in the table's order.
QVector<LedgerEntry> readLedger(Connection &db)
{
    const QString sql = QStringLiteral("SELECT customer_id, transaction_id, points, [date] FROM transactions"
                                       " WHERE points <> 0 AND customer_id IS NOT NULL");
    QVector<LedgerEntry> entries;
    db.forEachRow(sql, {}, [&](sqlite3_stmt *stmt) {
        LedgerEntry e;
        e.customerId = sqlite3_column_int(stmt, 0);
        e.transactionId = sqlite3_column_int(stmt, 1);
        e.points = Money::fromVariantOr0(columnValue(stmt, 2));
        switch (sqlite3_column_type(stmt, 3)) {
        case SQLITE_NULL:
            e.dateClass = LedgerEntry::None;
            break;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            e.dateClass = LedgerEntry::Number;
            e.date = sqlite3_column_double(stmt, 3);
            break;
        default:
            e.dateClass = LedgerEntry::Other;
        }
        entries.push_back(e);
    });
    return entries;
}

} // namespace

QStringList LedgerIndexes()
{
    QStringList out;
    for (const auto &[name, definition] : ledgerIndexes())
        out << definition;
    return out;
}

QStringList RedeemedIndexes()
{
    return {QStringLiteral("transactions_redeemed"), QStringLiteral("transactions_ledger")};
}

namespace {

// Resets `redeemed` and replays every redemption, charging earning rows older than cutoff
// nothing; one unit, which writes only what changes. Throws DbError.
void replayAll(Connection &db, const std::optional<double> &cutoff)
{
    // Mostly a read that finds nothing to write: another program's reader must not hold it up.
    Transaction t(db, Transaction::Begin::Deferred);
    // The replay is recorded done with the charges it makes.
    const bool toRecord = replayRecord(db) != ReplayRecord::Done;
    // Consumed points recorded now; the replay sets them anew.
    const bool recorded = exists(
        db, QStringLiteral("SELECT 1 FROM transactions WHERE redeemed IS NULL OR redeemed <> 0 LIMIT 1"));

    // A shop where nobody has redeemed yet comes here at every start: with no redemption row
    // (found through its index) there is nothing to replay.
    QVector<QPair<qint32, Money>> charged;
    if (exists(db, QStringLiteral("SELECT 1 FROM transactions WHERE points < 0 LIMIT 1"))) {
        // One pass over the whole ledger, replaying in memory. A shop's file holds millions
        // of rows: a query per customer, a recordset of them all or a walk in index order
        // (a random page per row) would make this first start take minutes. So the rows are
        // read in the table's own order into a compact list and sorted here as the ledger
        // orders them: customer, date (no date first), entry.
        // Customers without a customers row are not replayed, as a pass over the customers
        // would not reach them.
        QSet<qint32> customers;
        for (Recordset c = db.execute(QStringLiteral("SELECT customer_id FROM customers")); !c.eof();
             c.moveNext())
            customers.insert(c.value(0).toInt());

        QVector<LedgerEntry> entries = readLedger(db);
        std::sort(entries.begin(), entries.end(), [](const LedgerEntry &a, const LedgerEntry &b) {
            if (a.customerId != b.customerId)
                return a.customerId < b.customerId;
            if (a.dateClass != b.dateClass)
                return a.dateClass < b.dateClass;
            if (a.dateClass == LedgerEntry::Number && a.date != b.date)
                return a.date < b.date;
            return a.transactionId < b.transactionId;
        });

        // Earning rows older than the expiry window are not charged, as the ledger would not.
        QVector<EarningRow> rows;
        QVector<Money> redemptions;
        for (qsizetype i = 0; i < entries.size();) {
            const qint32 customerId = entries.at(i).customerId;
            rows.clear();
            redemptions.clear();
            for (; i < entries.size() && entries.at(i).customerId == customerId; ++i) {
                const LedgerEntry &e = entries.at(i);
                if (e.points < Money()) {
                    redemptions.push_back(-e.points);
                } else if (!cutoff ||
                           (e.dateClass == LedgerEntry::Number && e.date >= *cutoff - ExpirySlack)) {
                    EarningRow row;
                    row.transactionId = e.transactionId;
                    row.points = e.points;
                    rows.push_back(row);
                }
            }
            if (redemptions.isEmpty() || !customers.contains(customerId))
                continue;
            for (const Money amount : std::as_const(redemptions))
                ChargeOldestFirst(rows, amount);
            for (const EarningRow &row : std::as_const(rows))
                if (row.changed)
                    charged.push_back({row.transactionId, row.redeemed});
        }
    }
    // Nothing to reset, charge or record: the file is not written, so no other program's
    // reader holds the start up.
    if (!recorded && charged.isEmpty() && !toRecord) {
        t.commit();
        return;
    }

    if (recorded)
        db.executeNonQuery(
            QStringLiteral("UPDATE transactions SET redeemed = 0 WHERE redeemed IS NULL OR redeemed <> 0"));
    // Written in the table's own order, so each page is visited once.
    std::sort(charged.begin(), charged.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    // The indexes that hold `redeemed` are built again afterwards when many rows change:
    // kept up to date row by row they would take most of the time.
    const bool rebuild = charged.size() > 10000;
    if (rebuild)
        for (const QString &index : RedeemedIndexes())
            db.executeNonQuery(QStringLiteral("DROP INDEX IF EXISTS `%1`").arg(index));
    // Every charge or none: a replay kept in part would be taken for done.
    const QString update = QStringLiteral("UPDATE transactions SET redeemed = ? WHERE transaction_id = ?");
    for (const auto &[transactionId, redeemed] : std::as_const(charged))
        db.executeNonQuery(update, {redeemed.toVariant(), transactionId});
    if (rebuild)
        for (const QString &index : LedgerIndexes())
            db.executeNonQuery(index);
    if (toRecord)
        setReplayRecord(db, ReplayRecord::Done);
    t.commit();
}

} // namespace

void RecordReplayDone(Connection &db)
{
    setReplayRecord(db, ReplayRecord::Done);
}

QString UpgradeSchema()
{
    return UpgradeSchema(DbConnection(), Settings());
}

QString UpgradeSchema(Connection &db, const SettingsCollection &settings)
{
    try {
        // The new rows reach Settings only at the next start; until then the ledger counts
        // without an expiry window, as the inserted values would. Keys are matched without
        // regard to case, as Settings matches them: a second row of a key would make the
        // settings unreadable.
        QSet<QString> keys;
        for (Recordset rs =
                 db.execute(QStringLiteral("SELECT lower(config_name) FROM settings"
                                           " WHERE lower(config_name) IN ('expires', 'expires_value')"));
             !rs.eof(); rs.moveNext())
            keys.insert(rs.value(0).toString());
        if (!keys.contains(QLatin1String("expires"))) {
            Transaction t(db);
            db.executeNonQuery(QStringLiteral("INSERT INTO settings VALUES (?, ?)"),
                               {QStringLiteral("expires"), QStringLiteral("0")});
            if (!keys.contains(QLatin1String("expires_value")))
                db.executeNonQuery(QStringLiteral("INSERT INTO settings VALUES (?, ?)"),
                                   {QStringLiteral("expires_value"), QStringLiteral("12")});
            t.commit();
        }

        if (!hasColumn(db, QStringLiteral("transactions"), QStringLiteral("redeemed"))) {
            Transaction t(db);
            db.executeNonQuery(
                QStringLiteral("ALTER TABLE transactions ADD COLUMN `redeemed` CURRENCY DEFAULT 0"));
            setReplayRecord(db, ReplayRecord::Pending);
            t.commit();
        }
        // Rows written without the column's value by an older program.
        if (exists(db, QStringLiteral("SELECT 1 FROM transactions WHERE redeemed IS NULL LIMIT 1")))
            db.executeNonQuery(
                QStringLiteral("UPDATE transactions SET `redeemed` = 0 WHERE `redeemed` IS NULL"));

        switch (replayRecord(db)) {
        case ReplayRecord::Pending:
            replayAll(db, ExpiryCutoff(settings));
            break;
        case ReplayRecord::None:
            // Written before the replay was recorded: the replay is taken for done where an
            // earning row holds charged points, as the program that wrote the file took it at
            // every start. Either way it is recorded now, once. "redeemed <> 0" lets the check
            // read the partial index instead of every row.
            if (exists(db, QStringLiteral(
                               "SELECT 1 FROM transactions WHERE redeemed <> 0 AND redeemed > 0 LIMIT 1"))) {
                Transaction t(db);
                setReplayRecord(db, ReplayRecord::Done);
                t.commit();
            } else {
                replayAll(db, ExpiryCutoff(settings));
            }
            break;
        case ReplayRecord::Done:
            break;
        }

        // Made after the replay, which would otherwise keep them up to date row by row.
        for (const auto &[name, definition] : ledgerIndexes())
            if (!exists(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"),
                        {name}))
                db.executeNonQuery(definition);
    } catch (const DbError &e) {
        LogFailure(QStringLiteral("The database could not be brought up to date:"), e);
        return FailureReason(e);
    }
    return QString();
}

QString UpgradeToCurrentLevel(Connection &db, const SettingsCollection &settings)
{
    if (LeadingNumber(settings.value(QStringLiteral("dbupdate")).value_or(QString())) < 1) {
        try {
            UpgradeLevel1(db);
        } catch (const DbError &e) {
            LogFailure(QStringLiteral("The database could not be brought up to date:"), e);
            return FailureReason(e);
        }
    }
    return UpgradeSchema(db, settings);
}

void RecomputeAllRedeemed()
{
    attempt([] { replayAll(DbConnection(), ExpiryCutoff()); });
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
