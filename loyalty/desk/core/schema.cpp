/*
 * Creates a new database file with all its tables, indexes and starting settings, in one of two
 * layouts. Layout::Old gives 50-character name columns, a transactions table without `redeemed`, a
 * single customer-and-date ledger index and five settings rows. The other layout gives
 * 128-character names, the indexes from LedgerIndexes, three more settings and a call to
 * RecordReplayDone. customersTable and customersIndexes build the customers table's SQL, and text
 * builds each bounded text column.
 */
#include "schema.h"

#include "database.h"
#include "schemaupgrade.h"
#include "desk/engine/dberror.h"

#include <QFile>

namespace Schema {

// The width is kept by a CHECK as well as by the type; NULL passes. Example: text("email", 128)
// gives `email` VARCHAR(128) CHECK (`email` IS NULL OR length(`email`) <= 128).
static QString text(const QString &column, int width)
{
    return QStringLiteral("`%1` VARCHAR(%2) CHECK (`%1` IS NULL OR length(`%1`) <= %2)")
        .arg(column)
        .arg(width);
}

// nameWidth bounds the name, phone, city and state columns; card_number, email, post_street and
// post_code have fixed widths. tableName names only the table: the indexes below always name
// `customers`.
QString customersTable(const QString &tableName, int nameWidth)
{
    QStringList cols;
    cols << QStringLiteral("`customer_id` INTEGER PRIMARY KEY AUTOINCREMENT")
         << text(QStringLiteral("card_number"), 63) << QStringLiteral("`notes` MEMO")
         << text(QStringLiteral("name_pref"), nameWidth) << text(QStringLiteral("name_first"), nameWidth)
         << text(QStringLiteral("name_last"), nameWidth) << QStringLiteral("`dob` DATE")
         << text(QStringLiteral("phone"), nameWidth) << text(QStringLiteral("email"), 128)
         << text(QStringLiteral("post_street"), 128) << text(QStringLiteral("post_city"), nameWidth)
         << text(QStringLiteral("post_state"), nameWidth) << text(QStringLiteral("post_code"), 8)
         << QStringLiteral("`opt_out` BIT NOT NULL DEFAULT 0 CHECK (`opt_out` IN (0, 1))");
    return QStringLiteral("CREATE TABLE `%1` (%2)").arg(tableName, cols.join(QStringLiteral(", ")));
}

QStringList customersIndexes()
{
    // Card numbers are unique among customers; Null (a customer whose card was taken) may repeat.
    return {QStringLiteral("CREATE UNIQUE INDEX `customers_card_number` ON `customers` (`card_number`)"),
            QStringLiteral("CREATE INDEX `customers_name_last` ON `customers` (`name_last`)")};
}

void createDatabase(const QString &path, Layout layout)
{
    // An existing file is refused with DbError Fail before any connection is made, so no file is
    // ever overwritten.
    if (QFile::exists(path))
        throw DbError(DbError::Fail, QStringLiteral("%1 exists already.").arg(path));
    Connection c;
    c.create(path, DatabasePassword());
    const bool old = layout == Layout::Old;
    // The tables, indexes and settings rows are written under one transaction, committed only
    // after the last of them.
    Transaction t(c);
    c.executeScript(QStringLiteral(
        "CREATE TABLE `settings` (`config_name` VARCHAR(50) CHECK (length(`config_name`) <= 50),"
        " `config_value` VARCHAR(255) CHECK (`config_value` IS NULL OR length(`config_value`) <= 255))"));
    c.executeScript(customersTable(QStringLiteral("customers"), old ? 50 : 128));
    for (const QString &index : customersIndexes())
        c.executeScript(index);
    c.executeScript(
        QStringLiteral("CREATE TABLE `transactions` (`transaction_id` INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " `customer_id` INTEGER, `amount` CURRENCY DEFAULT 0, `date` DATE,"
                       " `points` CURRENCY DEFAULT 0") +
        (old ? QString() : QStringLiteral(", `redeemed` CURRENCY DEFAULT 0")) + u')');
    // The ledger index of a current file begins with the customer and the date.
    if (old)
        c.executeScript(QStringLiteral(
            "CREATE INDEX `transactions_customer_date` ON `transactions` (`customer_id`, `date`)"));
    else
        for (const QString &index : LedgerIndexes())
            c.executeScript(index);
    c.executeScript(QStringLiteral("CREATE TABLE `macros` (`macro_id` INTEGER PRIMARY KEY AUTOINCREMENT,"
                                   " `type` INTEGER, `details` MEMO)"));
    // rewardsmet has no key of its own; the index on customer and macro serves the lookups by that
    // pair.
    c.executeScript(
        QStringLiteral("CREATE TABLE `rewardsmet` (`customer_id` INTEGER, `macro_id` INTEGER, `date` DATE)"));
    c.executeScript(QStringLiteral(
        "CREATE INDEX `rewardsmet_customer_macro` ON `rewardsmet` (`customer_id`, `macro_id`)"));
    c.executeScript(QStringLiteral("CREATE TABLE `uncards` (`card_number` VARCHAR(63))"));
    c.executeScript(QStringLiteral("CREATE INDEX `uncards_card_number` ON `uncards` (`card_number`)"));

    // Starting settings: an empty admin password and hint, a points rate and a rate in force of 1
    // each, and cardlen 0. Only the current layout adds expires 0, expires_value 12 and dbupdate
    // 1.
    QList<QPair<QString, QString>> rows = {{QStringLiteral("adminpass"), QString()},
                                           {QStringLiteral("passwordhint"), QString()},
                                           {QStringLiteral("points"), QStringLiteral("1")},
                                           {QStringLiteral("pointsnow"), QStringLiteral("1")},
                                           {QStringLiteral("cardlen"), QStringLiteral("0")}};
    if (!old)
        rows += {{QStringLiteral("expires"), QStringLiteral("0")},
                 {QStringLiteral("expires_value"), QStringLiteral("12")},
                 {QStringLiteral("dbupdate"), QStringLiteral("1")}};
    for (const auto &r : rows)
        c.executeNonQuery(QStringLiteral("INSERT INTO settings VALUES (?, ?)"), {r.first, r.second});
    // Only a current file is marked as replayed; an old-layout file is left unmarked.
    if (!old)
        RecordReplayDone(c);
    t.commit();
    // The connection is closed only after the commit.
    c.close();
}

} // namespace Schema
