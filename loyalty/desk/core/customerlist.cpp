#include "customerlist.h"

#include "database.h"

#include <sqlite3.h>

namespace {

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
    // Without regard to case, as the old engine compared text ("adams" before "Zed"). Sorted
    // in memory ("+" keeps the name index out): walking the index costs a table lookup per
    // customer, several times slower on a long list. Read straight off the statement, without
    // a recordset, for the same reason.
    const QString sql = QStringLiteral("SELECT customer_id, card_number, name_last, name_first FROM "
                                       "customers ORDER BY +name_last COLLATE NOCASE, customer_id");
    auto text = [](sqlite3_stmt *stmt, int column) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                 sqlite3_column_bytes(stmt, column));
    };
    QVector<CustomerListRow> rows;
    DbConnection().forEachRow(sql, {}, [&](sqlite3_stmt *stmt) {
        CustomerListRow row;
        row.customerId = sqlite3_column_int(stmt, 0);
        row.card = text(stmt, 1);
        row.name = joinName(text(stmt, 2), text(stmt, 3));
        rows.push_back(std::move(row));
    });
    return rows;
}

void DeleteCustomer(int customerId)
{
    // Three statements as one unit: a failure must not leave transactions without their customer.
    Transaction unit(DbConnection());
    DbConnection().executeNonQuery(QStringLiteral("DELETE FROM customers WHERE customer_id = ?"),
                                   {customerId});
    DbConnection().executeNonQuery(QStringLiteral("DELETE FROM transactions WHERE customer_id = ?"),
                                   {customerId});
    DbConnection().executeNonQuery(QStringLiteral("DELETE FROM rewardsmet WHERE customer_id = ?"),
                                   {customerId});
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
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

int CustomerListModel::rowCount(const QModelIndex &parent) const
{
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
