#pragma once

#include <QByteArray>
#include <QString>

#include <cstring>
#include <vector>

// Names in the order a person of the user's language expects (the default locale's collation):
// case and accents folded as that language folds them, its own letters in their places.
//
// The sort key of a name under that collation, appended to keys with a closing 0 byte. Keys
// compare as bytes (strcmp, or memcmp and then the shorter first) as the names compare, and
// hold no 0 byte of their own. Every name order of the program makes its keys here: the
// customer list's and, through the database's NAMEKEY(), the exports', so that the two cannot
// come apart. The collation follows the default locale as it is at each call.
void AppendNameSortKey(QByteArray &keys, const char16_t *name, qsizetype length);
inline void AppendNameSortKey(QByteArray &keys, const QString &name)
{
    AppendNameSortKey(keys, reinterpret_cast<const char16_t *>(name.utf16()), name.size());
}

// The sort keys of many names, made once and held together, so that sorting many names costs
// little more than comparing bytes.
class NameSortKeys
{
public:
    // Adds the name's key; returns its number, from 0.
    int add(const QString &name);
    int size() const { return int(m_offsets.size()); }
    // Below 0 when name a comes first, 0 for names the language takes for the same.
    int compare(int a, int b) const { return std::strcmp(key(a), key(b)); }

private:
    const char *key(int i) const { return m_keys.constData() + m_offsets[size_t(i)]; }

    QByteArray m_keys; // each key ends with a 0 byte
    std::vector<qsizetype> m_offsets;
};
