/*
 * Looks up loyalty cards in the database. It can tell whether a card is listed in uncards, take it
 * off that list to reactivate it, and open a customer's row by card number or by customer id.
 */
#include "cardsearch.h"

#include "database.h"

bool IsCardDisabled(const QString &card)
{
    DbRecordset() = DbConnection().execute(QStringLiteral("SELECT * FROM uncards WHERE card_number = ?"), {card});
    return !DbRecordset().eof();
}

void ReactivateCard(const QString &card)
{
    DbConnection().executeNonQuery(QStringLiteral("DELETE FROM uncards WHERE card_number = ?"), {card});
}

Recordset OpenCustomerByCard(const QString &card)
{
    Recordset cust = Recordset::open(DbConnection(), QStringLiteral("SELECT * FROM customers WHERE card_number = ?"), {card});
    if (cust.eof()) {
        // A card that no customer holds gives a new row that already carries the card number, for
        // the caller to fill in.
        cust.addNew();
        cust.setValue(QStringLiteral("card_number"), card);
    }
    return cust;
}

Recordset OpenCustomerById(int customerId)
{
    return Recordset::open(DbConnection(), QStringLiteral("SELECT * FROM customers WHERE customer_id = ?"),
                           {customerId});
}
