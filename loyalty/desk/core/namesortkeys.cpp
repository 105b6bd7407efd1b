#include "namesortkeys.h"

#include <QLocale>

#include <unicode/ucol.h>

NameSortKeys::NameSortKeys()
{
    UErrorCode status = U_ZERO_ERROR;
    m_collator = ucol_open(QLocale().name().toLatin1().constData(), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        m_collator = ucol_open("", &status); // the root order, as a language without one of its own
    }
    // Secondary strength: letters and accents count, case does not.
    if (m_collator)
        ucol_setStrength(m_collator, UCOL_SECONDARY);
}

NameSortKeys::~NameSortKeys()
{
    if (m_collator)
        ucol_close(m_collator);
}

int NameSortKeys::add(const QString &name)
{
    const qsizetype at = m_keys.size();
    m_offsets.push_back(at);
    if (!m_collator) {
        m_keys.append(name.toCaseFolded().toUtf8()).append('\0');
        return size() - 1;
    }
    const auto *text = reinterpret_cast<const UChar *>(name.utf16());
    qsizetype room = 16 + name.size() * 4;
    for (;;) {
        m_keys.resize(at + room);
        const int length = ucol_getSortKey(m_collator, text, int(name.size()),
                                           reinterpret_cast<uint8_t *>(m_keys.data() + at), int(room));
        if (length <= room) {
            m_keys.resize(at + length); // the key's own 0 byte included
            break;
        }
        room = length;
    }
    return size() - 1;
}
