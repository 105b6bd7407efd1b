/*
 * Reads the customer list in one pass and sorts it by language-aware last-name keys.
 * CustomerListModel serves the sorted rows to views. DeleteCustomer removes a listed customer only
 * if the stored row still matches what the list showed. joinName builds the shown name both when
 * loading and when deleting, so DeleteCustomer compares against the same text the list holds.
 */
#include "customerlist.h"

#include "database.h"
#include "namesortkeys.h"

#include "desk/engine/dberror.h"

#include <sqlite3.h>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// "Smith" and "Ann" give "Smith, Ann". With one of them empty the other stands alone; with both
// empty the result is empty.
QString joinName(const QString &last, const QString &first)
{
    if (!last.isEmpty() && !first.isEmpty())
        return last + QStringLiteral(", ") + first;
    return last + first;
}

} // namespace

QString CustomerListName(const QVariant &last, const QVariant &first)
{
    return joinName(last.isNull() ? QString() : last.toString(),
                    first.isNull() ? QString() : first.toString());
}

QVector<CustomerListRow> LoadCustomerList()
{
    // Read straight off the statement, without a recordset, and sorted here: a long list costs
    // a table lookup per customer when walked in an index's order.
    const QString sql =
        QStringLiteral("SELECT customer_id, card_number, name_last, name_first FROM customers");
    // SQLite returns a Null column as a null pointer with zero bytes, which reads here as the
    // empty text.
    auto text = [](sqlite3_stmt *stmt, int column) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    };
    // By last name as a person of the user's language sorts names: letters of any case and
    // accent side by side as that language has them ("émile" and "Émile" beside "Emile", before
    // "Eric"; Swedish puts "Östlund" after "Zed"), no last name first, equal names by key.
    NameSortKeys keys;
    QVector<CustomerListRow> rows;
    DbConnection().forEachRow(sql, {}, [&](sqlite3_stmt *stmt) {
        CustomerListRow row;
        row.customerId = sqlite3_column_int(stmt, 0);
        row.card = text(stmt, 1);
        const QString last = text(stmt, 2);
        // Keys are added in row order, so key index i belongs to rows[i]; the sort below relies on
        // this pairing.
        keys.add(last);
        row.name = joinName(last, text(stmt, 3));
        rows.push_back(std::move(row));
    });
    // Indices are sorted instead of rows, which keeps each row paired with its key. Equal names
    // fall back to customer_id, so the order is total and repeatable.
    std::vector<int> order(size_t(rows.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const int byName = keys.compare(a, b);
        return byName != 0 ? byName < 0 : rows.at(a).customerId < rows.at(b).customerId;
    });
    QVector<CustomerListRow> sorted;
    sorted.reserve(rows.size());
    // Rows are moved out in sorted order. Each index appears once, so no moved-from row is read
    // again.
    for (const int i : order)
        sorted.push_back(std::move(rows[i]));
    return sorted;
}

void DeleteCustomer(const CustomerListRow &listed)
{
    // Three statements as one unit: a failure must not leave transactions without their customer.
    Transaction unit(DbConnection());
    const int customerId = listed.customerId;
    const Recordset now = DbConnection().execute(
        QStringLiteral("SELECT card_number, name_last, name_first FROM customers WHERE customer_id = ?"),
        {customerId});
    // An empty result means the customer was removed elsewhere; nothing has been deleted yet when
    // this throws.
    if (now.eof())
        throw ConflictError(ConflictError::Kind::Removed,
                            QStringLiteral("The customer is no longer in the database."));
    const QVariant card = now.value(0);
    // Card and name are rebuilt the way the list built them, with Null as empty and the name
    // through CustomerListName, so a customer nobody touched compares equal.
    if ((card.isNull() ? QString() : card.toString()) != listed.card ||
        CustomerListName(now.value(1), now.value(2)) != listed.name)
        throw ConflictError(ConflictError::Kind::Changed,
                            QStringLiteral("The customer was changed since the list was read."));
    DbConnection().executeNonQuery(QStringLiteral("DELETE FROM customers WHERE customer_id = ?"),
                                   {customerId});
    DbConnection().executeNonQuery(QStringLiteral("DELETE FROM transactions WHERE customer_id = ?"),
                                   {customerId});
    DbConnection().executeNonQuery(QStringLiteral("DELETE FROM rewardsmet WHERE customer_id = ?"),
                                   {customerId});
    // Without this commit a throw from any of the three deletes leaves the unit uncommitted, so
    // none of the deletes is kept.
    unit.commit();
}

void CustomerListModel::setRows(QVector<CustomerListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void CustomerListModel::removeCustomerRow(int row)
{
    // The row must be a valid index. Views are told of this one removal instead of a full reset.
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

int CustomerListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CustomerListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant CustomerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const CustomerListRow &row = m_rows.at(index.row());
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? row.name : row.card;
    if (role == CustomerIdRole)
        return row.customerId;
    return QVariant();
}

QVariant CustomerListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section == 0)
        return QStringLiteral("Name");
    if (section == 1)
        return QStringLiteral("Card Number");
    return QVariant();
}
