#pragma once

#include "desk/engine/recordset.h"

#include <QString>

// The main window's card search, on the shared connection. The card number always travels
// as a bound value, so quotes and anything else pasted into the box are searched as typed.

// True when the number is listed among the disabled cards.
bool IsCardDisabled(const QString &card);
// Takes the number off the disabled list.
void ReactivateCard(const QString &card);
// The customer holding the number as an updatable recordset; when nobody holds it, a new
// row (not yet stored) carrying the number.
Recordset OpenCustomerByCard(const QString &card);
// The customer's row as an updatable record; at its end when the customer is gone. Throws DbError.
Recordset OpenCustomerById(int customerId);
