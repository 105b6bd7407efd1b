/*
 * Settings live in an ordered list of key and value pairs. Every lookup goes through find, a
 * linear scan that ignores case. add refuses a key that is already there, so SetConfig removes the
 * key before adding it again. Settings() holds one function-local static that SetConfig,
 * ResetPointRate and GetConfig all share.
 */
#include "settings.h"

#include <QRegularExpression>

// The scan is linear and returns the first match; because add rejects duplicates, there is at most
// one match.
int SettingsCollection::find(const QString &key) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items.at(i).first.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void SettingsCollection::add(const QString &key, const QString &value)
{
    // "Points" and "points" are the same key here, so adding one after the other throws.
    if (contains(key))
        throw DuplicateKey("This key is already associated with an element of this collection: " +
                           key.toStdString());
    m_items.append({key, value});
}

void SettingsCollection::remove(const QString &key)
{
    const int i = find(key);
    if (i >= 0)
        m_items.removeAt(i);
}

QString SettingsCollection::item(const QString &key) const
{
    const int i = find(key);
    if (i < 0)
        throw MissingKey("No setting " + key.toStdString());
    return m_items.at(i).second;
}

std::optional<QString> SettingsCollection::value(const QString &key) const
{
    const int i = find(key);
    if (i < 0)
        return std::nullopt;
    return m_items.at(i).second;
}

QStringList SettingsCollection::keys() const
{
    QStringList k;
    for (const auto &p : m_items)
        k << p.first;
    return k;
}

SettingsCollection &Settings()
{
    static SettingsCollection settings;
    return settings;
}

void SetConfig(const QString &name, const QString &value)
{
    // Removing first is what stops add from throwing; on a missing key, remove does nothing.
    Settings().remove(name);
    Settings().add(name, value);
}

void ResetPointRate()
{
    if (const std::optional<QString> points = Settings().value(QStringLiteral("points")))
        SetConfig(QStringLiteral("pointsnow"), *points);
}

QString GetConfig(const QString &name, const QString &defaultValue)
{
    if (const auto v = Settings().value(name))
        return *v;
    // The default is stored in memory only, so later value() calls find it.
    Settings().add(name, defaultValue);
    return defaultValue;
}

bool IsPlainNumber(const QString &text)
{
    // For example, "12" and "0.5" match, while "-1", "1.", ".5", "1e3" and " 12" do not.
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    return plain.match(text).hasMatch();
}
