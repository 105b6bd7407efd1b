#pragma once

#include "desk/engine/dberror.h"
#include "desk/engine/recordset.h"

#include <QDate>
#include <QString>

#include <optional>

// A customer's profile as the profile window shows it: a Null text column is the empty text,
// a Null `opt_out` is false, a Null `dob` is no date.
struct ProfileFields
{
    QString notes;
    QString namePref;
    QString nameFirst;
    QString nameLast;
    QString email;
    QString phone;
    QString state;
    QString street;
    QString city;
    QString postcode;
    QString card;
    bool optOut = false;
    std::optional<QDate> dob;

    bool operator==(const ProfileFields &) const = default;
};

ProfileFields ProfileFromRecord(const Recordset &cust);

// The window's heading: the preferred name, else the first name, else "Customer Profile".
QString ProfileTitle(const QString &namePref, const QString &nameFirst);

// The longest card number the card box of the main window takes, and so the longest a new card
// may have: a longer one could never be scanned again.
inline constexpr int CardNumberLength = 32;

// What saving must do about the card number typed in the window.
enum class CardChange
{
    None,        // the record holds that number already
    Replace,     // a free number
    Reenable,    // a disabled number: replace only if the clerk agrees to re-enable it
    WrongLength, // refused: `cardlen` demands another length
    TooLong,     // refused: longer than the card box takes
    InUse,       // refused: a customer holds it, whether or not it is also disabled
};

// Checks the typed number against the record's without writing anything. A Null number on
// the record counts as the empty text.
CardChange CheckCardChange(const Recordset &cust, const QString &typed);

// "The specified card number does not meet length requirements. ..." naming `cardlen`.
QString CardLengthMessage();
// Why a new card number longer than CardNumberLength is refused.
QString CardTooLongMessage();

// The card number a save would store is held by another customer, stored elsewhere (another
// counter, an import) since the window checked it: nothing was stored.
class CardHeldError : public ConflictError
{
public:
    explicit CardHeldError(int holder)
        : ConflictError(Kind::Changed, QStringLiteral("Another customer holds the card number.")),
          m_holder(holder)
    {
    }
    // The customer who holds the number.
    int holder() const { return m_holder; }

private:
    int m_holder;
};

// Writes the fields into the record and stores it, all in one unit of work. With replaceCard
// the typed number leaves `uncards`, the old one (if any) joins it and the record takes the
// typed one. Empty texts are stored as Null. A stored record is written only where its row
// still holds what was read: ConflictError when another program changed or removed it since.
// A number to be stored that another customer holds by now throws CardHeldError. On any
// throw nothing is stored and the record holds what it held before (also when the caller's
// unit is the one refused).
void StoreProfile(Recordset &cust, const ProfileFields &fields, bool replaceCard);

// The fields of now that differ from was, one line each: the field's label, its value in now.
QStringList ProfileDifferences(const ProfileFields &was, const ProfileFields &now);

// True when the customer's row is in the table (a freshly added record is not, until stored).
bool CustomerStored(int customerId);
// The card-number length of automatic search and of the card checks (`cardlen`); 0 is off.
int CardLength();
