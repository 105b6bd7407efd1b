#pragma once

#include <QString>
#include <QStringList>

// The seven settings the administrator owns, as the settings window edits them.
struct AdminValues
{
    QString adminpass;
    QString passwordhint;
    QString points;  // saved as typed, for pointsnow too; the window takes only a plain number
    QString cardlen; // box text; saved as the floor of its leading number
    bool expires = false;
    QString expiresValue; // box text; saved as the floor of its leading number
};

// The value of key in Settings; a missing key is added as an empty text first.
QString AdminSetting(const QString &key);
// Every field's value from Settings (missing keys added as empty texts). expires is
// ticked only when the stored text reads as the number 1.
AdminValues ReadAdminSettings();
bool ExpiresTicked(const QString &value);

// The card-length box kept to a whole number 0..32: above 32 gives "32", below 0 gives "0",
// anything else its leading number written out ("" -> "0", "05" -> "5", "7x" -> "7").
QString CardLengthText(const QString &text);
// The largest whole number not above the text's leading number, as text ("" -> "0").
QString FloorText(const QString &text);
// Whether the months box gives an expiry window: a whole number above 0, blanks around it
// allowed. Every balance would read as 0.00 with a window of 0 months.
bool IsExpiryMonths(const QString &text);

// Writes the seven rows in one transaction, then puts the same values into Settings
// (pointsnow = points). Throws DbError; Settings is untouched when the table is.
void SaveAdminSettings(const AdminValues &values);

// The mail links of the settings window: [Mail] Order= and Feedback= of loyalty.ini, else
// the supplier's addresses.
QString OrderCardsLink();
QString FeedbackLink();
