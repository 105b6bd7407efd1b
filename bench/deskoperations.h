#pragma once

#include "desk/core/customerlist.h"
#include "desk/core/customerprofile.h"
#include "desk/engine/money.h"
#include "desk/engine/recordset.h"

#include <QString>

// What the windows do, minus the widgets: each calls the same core functions in the same order
// as its handler, so the timings are the desk's own.

// The start-up work of StartProgram: open, settings, upgrade checks, point rate. False when
// the database could not be opened.
bool DeskStartUp();

// frmScan's search through to the profile's data: disabled check, customer, fields, balance,
// and the profile's promotions (Form_Load).
struct ProfileData
{
    Recordset cust;
    ProfileFields fields;
    Money balance;
};
ProfileData DeskCardSearch(const QString &card);

// frmProfile's Update on a stored customer: checks, the entry, sums, balance, and after a
// purchase the reward evaluation. Returns the new balance; throws when the entry is refused.
Money DeskUpdate(int customerId, Money amount, Money points);

// frmHistory's Populate: the rows and their text.
QString DeskHistory(int customerId, int *rowCount);

// frmBrowse's Populate.
void DeskCustomerList(CustomerListModel &model);

// Closing the profile window puts the base rate back in force.
void DeskCloseProfile();

// Whether the real reward evaluation is linked in (else the purchase timing leaves it out).
bool DeskRewardsEvaluated();
// Met reward rules announced so far.
qint64 DeskRewardsMet();
