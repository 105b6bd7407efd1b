/*
 * Moves a customer's profile between the customers record and the ProfileFields the window edits.
 * ProfileFromRecord reads the record, and CheckCardChange judges a typed card number without
 * writing anything. StoreProfile rechecks the number inside a transaction before writeFields and
 * update store it. Replacing a card also keeps the disabled list (`uncards`) in step, and
 * ProfileDifferences lists what a save would change.
 */
#include "customerprofile.h"

#include "cardsearch.h"
#include "dateofbirth.h"
#include "database.h"
#include "settings.h"

#include "desk/engine/dayserial.h"

#include <QLocale>

namespace {

// Null reads as the empty text, so Null and an empty stored text look the same to every caller.
QString text(const Recordset &rs, const QString &column)
{
    const QVariant v = rs.value(column);
    return v.isNull() ? QString() : v.toString();
}

// Empty texts are stored as Null, whichever field they are in.
QVariant orNull(const QString &s)
{
    return s.isEmpty() ? QVariant() : QVariant(s);
}

void writeFields(Recordset &cust, const ProfileFields &f, bool replaceCard)
{
    if (replaceCard) {
        const QString old = text(cust, QStringLiteral("card_number"));
        // The typed number leaves the disabled list and the old one joins it, so a replaced card
        // ends up disabled instead of free.
        ReactivateCard(f.card);
        // A customer without a number has nothing to disable.
        if (!old.isEmpty())
            DbConnection().executeNonQuery(QStringLiteral("INSERT INTO uncards VALUES (?)"), {old});
        cust.setValue(QStringLiteral("card_number"), orNull(f.card));
    } else if (text(cust, QStringLiteral("card_number")).isEmpty()) {
        cust.setValue(QStringLiteral("card_number"), QVariant());
    }
    cust.setValue(QStringLiteral("notes"), orNull(f.notes));
    cust.setValue(QStringLiteral("name_pref"), orNull(f.namePref));
    cust.setValue(QStringLiteral("name_first"), orNull(f.nameFirst));
    cust.setValue(QStringLiteral("name_last"), orNull(f.nameLast));
    cust.setValue(QStringLiteral("email"), orNull(f.email));
    cust.setValue(QStringLiteral("phone"), orNull(f.phone));
    cust.setValue(QStringLiteral("post_state"), orNull(f.state));
    cust.setValue(QStringLiteral("post_street"), orNull(f.street));
    cust.setValue(QStringLiteral("post_city"), orNull(f.city));
    cust.setValue(QStringLiteral("post_code"), orNull(f.postcode));
    // opt_out is stored as 1 or 0 and never Null; dob is stored as a day serial, or as Null when
    // there is no date.
    cust.setValue(QStringLiteral("opt_out"), f.optOut ? 1 : 0);
    cust.setValue(QStringLiteral("dob"), f.dob ? QVariant(DaySerial::fromDate(*f.dob)) : QVariant());
}

} // namespace

ProfileFields ProfileFromRecord(const Recordset &cust)
{
    ProfileFields f;
    f.notes = text(cust, QStringLiteral("notes"));
    f.namePref = text(cust, QStringLiteral("name_pref"));
    f.nameFirst = text(cust, QStringLiteral("name_first"));
    f.nameLast = text(cust, QStringLiteral("name_last"));
    f.email = text(cust, QStringLiteral("email"));
    f.phone = text(cust, QStringLiteral("phone"));
    f.state = text(cust, QStringLiteral("post_state"));
    f.street = text(cust, QStringLiteral("post_street"));
    f.city = text(cust, QStringLiteral("post_city"));
    f.postcode = text(cust, QStringLiteral("post_code"));
    f.card = text(cust, QStringLiteral("card_number"));
    const QVariant optOut = cust.value(QStringLiteral("opt_out"));
    f.optOut = !optOut.isNull() && optOut.toBool();
    const QVariant dob = cust.value(QStringLiteral("dob"));
    // dob is held as a day serial and turned back into a date only when present.
    if (!dob.isNull())
        f.dob = DaySerial::toDate(dob.toDouble());
    return f;
}

QString ProfileTitle(const QString &namePref, const QString &nameFirst)
{
    if (!namePref.isEmpty())
        return namePref;
    if (!nameFirst.isEmpty())
        return nameFirst;
    return QStringLiteral("Customer Profile");
}

CardChange CheckCardChange(const Recordset &cust, const QString &typed)
{
    // The checks run in this order. An unchanged number is never refused, even one that breaks the
    // length rules, and the length rules come before any database lookup.
    if (text(cust, QStringLiteral("card_number")) == typed)
        return CardChange::None;
    const int len = CardLength();
    // With cardlen 8, a typed 7-character number is WrongLength even when it is free. cardlen 0
    // leaves only the CardNumberLength limit.
    if (len > 0 && typed.size() != len)
        return CardChange::WrongLength;
    if (typed.size() > CardNumberLength)
        return CardChange::TooLong;
    if (DbConnection()
            .scalar(QStringLiteral("SELECT count(*) FROM customers WHERE card_number = ?"), {typed})
            .toInt() > 0)
        return CardChange::InUse;
    // Only a number no customer holds gets this far, so a disabled one is offered for re-enabling
    // and any other is free.
    return IsCardDisabled(typed) ? CardChange::Reenable : CardChange::Replace;
}

QString CardLengthMessage()
{
    return QStringLiteral("The specified card number does not meet length requirements. It should be ") +
           Settings().value(QStringLiteral("cardlen")).value_or(QString()) +
           QStringLiteral(" characters long.");
}

void StoreProfile(Recordset &cust, const ProfileFields &f, bool replaceCard)
{
    // Refused, the unit puts the record back as it was: it still differs from the window, so
    // the next save writes every edit again and the save question still comes.
    Transaction t(DbConnection());
    // Checked when the window asked, but another counter may have stored the number since.
    const QString card = replaceCard ? f.card : text(cust, QStringLiteral("card_number"));
    // Only a number being written needs checking: a replacement, or the number a new row already
    // carries. An empty number is never checked.
    if ((replaceCard || cust.isNewRow()) && !card.isEmpty()) {
        const QVariant holder = DbConnection().scalar(
            QStringLiteral("SELECT customer_id FROM customers WHERE card_number = ?"), {card});
        // A new row conflicts with any holder. A stored row conflicts only with a holder other
        // than itself, so saving a customer under their own number passes.
        if (!holder.isNull() && (cust.isNewRow() || holder != cust.value(QStringLiteral("customer_id"))))
            throw CardHeldError(holder.toInt());
    }
    writeFields(cust, f, replaceCard);
    // update runs before commit, so a refused write throws inside the unit and the uncards changes
    // are undone along with it.
    cust.update();
    t.commit();
}

QString CardTooLongMessage()
{
    return QStringLiteral("The specified card number is too long: a card number has at most %1 characters.")
        .arg(CardNumberLength);
}

int CardLength()
{
    const std::optional<QString> len = Settings().value(QStringLiteral("cardlen"));
    // An absent setting gives 0, which turns the length check off; otherwise the setting's leading
    // number is used.
    return len ? int(LeadingNumber(*len)) : 0;
}

bool CustomerStored(int customerId)
{
    return DbConnection()
               .scalar(QStringLiteral("SELECT count(*) FROM customers WHERE customer_id = ?"), {customerId})
               .toInt() > 0;
}

QStringList ProfileDifferences(const ProfileFields &was, const ProfileFields &now)
{
    QStringList lines;
    const auto line = [&lines](const QString &label, const QString &was, const QString &now) {
        // Only changed fields give a line. A field cleared to empty shows "(empty)", for example
        // "Day Time Phone: (empty)".
        if (was != now)
            lines << label + QStringLiteral(": ") + (now.isEmpty() ? QStringLiteral("(empty)") : now);
    };
    line(QStringLiteral("Customer Notes"), was.notes, now.notes);
    line(QStringLiteral("Preferred Name"), was.namePref, now.namePref);
    line(QStringLiteral("First Name"), was.nameFirst, now.nameFirst);
    line(QStringLiteral("Last Name"), was.nameLast, now.nameLast);
    // Dates are compared as the text the window shows, so two dates differ here only when that
    // text differs.
    const auto date = [](const std::optional<QDate> &d) {
        // As the date box shows it.
        return d ? DateOfBirthText(*d, QStringLiteral("d MMMM yyyy"), QLocale()) : QString();
    };
    line(QStringLiteral("Date of Birth"), date(was.dob), date(now.dob));
    line(QStringLiteral("Day Time Phone"), was.phone, now.phone);
    line(QStringLiteral("Street"), was.street, now.street);
    line(QStringLiteral("Suburb/City"), was.city, now.city);
    line(QStringLiteral("State"), was.state, now.state);
    line(QStringLiteral("Postcode"), was.postcode, now.postcode);
    line(QStringLiteral("E-Mail"), was.email, now.email);
    // The tick box is compared and shown as words, so a change reads "Do not direct market to this
    // customer: ticked".
    const auto ticked = [](bool on) { return on ? QStringLiteral("ticked") : QStringLiteral("not ticked"); };
    line(QStringLiteral("Do not direct market to this customer"), ticked(was.optOut), ticked(now.optOut));
    line(QStringLiteral("Card Number"), was.card, now.card);
    return lines;
}
