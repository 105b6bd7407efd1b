#pragma once

#include <QByteArray>
#include <QString>

#include <cstring>
#include <vector>

struct UCollator;

// Names in the order a person of the user's language expects (the default locale's collation):
// case and accents folded as that language folds them, its own letters in their places. The
// names' sort keys are made once and held together, so that sorting many names costs little
// more than comparing bytes.
class NameSortKeys
{
public:
    NameSortKeys();
    ~NameSortKeys();
    NameSortKeys(const NameSortKeys &) = delete;
    NameSortKeys &operator=(const NameSortKeys &) = delete;

    // Adds the name's key; returns its number, from 0.
    int add(const QString &name);
    int size() const { return int(m_offsets.size()); }
    // Below 0 when name a comes first, 0 for names the language takes for the same.
    int compare(int a, int b) const { return std::strcmp(key(a), key(b)); }

private:
    const char *key(int i) const { return m_keys.constData() + m_offsets[size_t(i)]; }

    UCollator *m_collator = nullptr;
    QByteArray m_keys; // each key ends with a 0 byte
    std::vector<qsizetype> m_offsets;
};
