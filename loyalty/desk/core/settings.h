#pragma once

#include "common/leadingnumber.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// The settings table in memory: keys compared without regard to case, kept in the order
// they were added. Reading a key that is not there throws, as callers test for it.
class SettingsCollection
{
public:
    struct MissingKey : std::out_of_range
    {
        using std::out_of_range::out_of_range;
    };
    struct DuplicateKey : std::invalid_argument
    {
        using std::invalid_argument::invalid_argument;
    };

    void clear() { m_items.clear(); }
    // Throws DuplicateKey when the key (case ignored) is already there.
    void add(const QString &key, const QString &value);
    void remove(const QString &key);
    bool contains(const QString &key) const { return find(key) >= 0; }
    // Throws MissingKey.
    QString item(const QString &key) const;
    std::optional<QString> value(const QString &key) const;
    int count() const { return int(m_items.size()); }
    QStringList keys() const;

private:
    int find(const QString &key) const;
    QList<QPair<QString, QString>> m_items;
};

// The program's one settings collection.
SettingsCollection &Settings();

// Replaces (or adds) one key in memory only; the key moves to the end.
void SetConfig(const QString &name, const QString &value);
// The rate in force (`pointsnow`, in memory) goes back to the shop's own rate (`points`), as
// after a start, a restore or the close of a profile that applied promotions.
void ResetPointRate();
// The key's value; a missing key is added with the default, which is returned.
QString GetConfig(const QString &name, const QString &defaultValue);

// Whether text is a number and nothing else, unsigned: digits with at most one decimal part
// ("12", "0.5"). What an editor may store where the desk reads a leading number, so that what
// is shown and what is used never differ.
bool IsPlainNumber(const QString &text);
