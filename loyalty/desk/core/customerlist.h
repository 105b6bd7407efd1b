#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <QVector>

// One customer as the customer list shows it.
struct CustomerListRow
{
    int customerId = 0;
    QString name;
    QString card;
};

// Last name, ", " only when both names are there, first name; Null counts as empty.
QString CustomerListName(const QVariant &last, const QVariant &first);

// Every customer by last name, in one query: sorted as the user's language sorts names, case
// and accents folded as it folds them (no last name first, equal names by key). Throws DbError.
QVector<CustomerListRow> LoadCustomerList();

// Deletes the customer with their transactions and met rewards, all or nothing. The card
// number is not disabled: scanning it again starts a new customer. Only the customer as listed:
// one that another program changed (name or card) or removed since the list was read throws
// ConflictError and nothing is deleted. Throws DbError.
void DeleteCustomer(const CustomerListRow &listed);

// The customer list's rows for a list view: "Name" and "Card Number", the key under
// CustomerIdRole. Filled whole from one query, so a long list opens quickly.
class CustomerListModel : public QAbstractTableModel
{
public:
    static constexpr int CustomerIdRole = Qt::UserRole;

    using QAbstractTableModel::QAbstractTableModel;

    void setRows(QVector<CustomerListRow> rows);
    void removeCustomerRow(int row);
    const CustomerListRow &at(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<CustomerListRow> m_rows;
};
