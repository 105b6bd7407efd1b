/*
 * Reads, normalises and saves the administrator's settings, and builds the settings window's mail
 * links. ReadAdminSettings takes each key through AdminSetting from Settings. The text helpers
 * turn what was typed into the numbers that are stored. SaveAdminSettings rewrites the table rows
 * in one transaction and updates Settings only after the commit, so a throw leaves Settings as it
 * was.
 */
#include "adminsettings.h"

#include "desk/core/database.h"
#include "desk/core/paths.h"
#include "desk/core/settings.h"

#include <QPair>
#include <QRegularExpression>
#include <QVector>

#include <cmath>

namespace {

QString numberText(double n)
{
    // -0.0 compares equal to 0, and assigning 0 drops the sign.
    if (n == 0)
        n = 0; // "-0" reads as plain 0
    // Fifteen significant digits with no trailing zeros: 5.0 gives "5" and 7.25 gives "7.25".
    return QString::number(n, 'g', 15);
}

QString mailLink(const QString &key, const QString &fallback)
{
    QString address = ReadIni(QStringLiteral("Mail"), key, ProgramFile(QStringLiteral("loyalty.ini")));
    if (address.isEmpty())
        address = fallback;
    // The prefix is added only when missing, so an ini value that already has it is kept as
    // written.
    if (!address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
        address.prepend(QStringLiteral("mailto:"));
    return address;
}

} // namespace

QString AdminSetting(const QString &key)
{
    return GetConfig(key, QString());
}

bool ExpiresTicked(const QString &value)
{
    bool ok = false;
    // " 1 ", "1.0" and "1e0" all tick the box; "" and "yes" fail the conversion and leave it
    // clear.
    const double n = value.trimmed().toDouble(&ok);
    return ok && n == 1;
}

AdminValues ReadAdminSettings()
{
    AdminValues v;
    v.adminpass = AdminSetting(QStringLiteral("adminpass"));
    v.passwordhint = AdminSetting(QStringLiteral("passwordhint"));
    v.points = AdminSetting(QStringLiteral("points"));
    v.cardlen = AdminSetting(QStringLiteral("cardlen"));
    v.expires = ExpiresTicked(AdminSetting(QStringLiteral("expires")));
    v.expiresValue = AdminSetting(QStringLiteral("expires_value"));
    return v;
}

QString CardLengthText(const QString &text)
{
    const double n = LeadingNumber(text);
    // "40" gives "32" and "-3" gives "0"; a value in range is written out as read, not floored.
    if (n > 32)
        return QStringLiteral("32");
    if (n < 0)
        return QStringLiteral("0");
    return numberText(n);
}

QString FloorText(const QString &text)
{
    return numberText(std::floor(LeadingNumber(text)));
}

bool IsExpiryMonths(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral(R"(^\s*[0-9]+\s*$)"));
    // The pattern rules out signs, decimals and exponents; "0" matches it but fails the test for a
    // value above 0.
    return whole.match(text).hasMatch() && LeadingNumber(text) > 0;
}

void SaveAdminSettings(const AdminValues &values)
{
    const QVector<QPair<QString, QString>> rows = {
        {QStringLiteral("adminpass"), values.adminpass},
        {QStringLiteral("passwordhint"), values.passwordhint},
        {QStringLiteral("points"), values.points},
        {QStringLiteral("pointsnow"), values.points},
        {QStringLiteral("cardlen"), FloorText(values.cardlen)},
        {QStringLiteral("expires"), values.expires ? QStringLiteral("1") : QStringLiteral("0")},
        {QStringLiteral("expires_value"), FloorText(values.expiresValue)},
    };
    Connection &c = DbConnection();
    {
        // Half a rewrite would leave the table without the keys not yet written. Keys are
        // matched without regard to case, as Settings matches them.
        Transaction t(c);
        // Matching on lower() also removes rows stored as, say, "Points", before the lowercase
        // keys are inserted.
        c.executeNonQuery(
            QStringLiteral("DELETE FROM settings WHERE lower(config_name) IN('adminpass','passwordhint',"
                           "'points','pointsnow','cardlen','expires','expires_value')"));
        for (const auto &row : rows)
            c.executeNonQuery(QStringLiteral("INSERT INTO settings VALUES (?, ?)"), {row.first, row.second});
        t.commit();
    }
    for (const auto &row : rows)
        SetConfig(row.first, row.second);
}

QString OrderCardsLink()
{
    return mailLink(QStringLiteral("Order"), QStringLiteral("cards@brightstub.com"));
}

QString FeedbackLink()
{
    return mailLink(QStringLiteral("Feedback"), QStringLiteral("feedback@brightstub.com"));
}
