#include "namesortkeys.h"

#include <QLocale>

#include <unicode/ucol.h>

namespace {

// One collator per thread (a collator is not to be used by two threads at once), opened for
// the default locale and opened again when that changes: asking for the locale costs little
// beside a key, opening a collator a great deal.
class Collation
{
public:
    ~Collation()
    {
        if (m_collator)
            ucol_close(m_collator);
    }

    // Null when not even the root order could be opened.
    UCollator *current()
    {
        const QLocale locale;
        if (m_opened && locale == m_locale)
            return m_collator;
        if (m_collator)
            ucol_close(m_collator);
        UErrorCode status = U_ZERO_ERROR;
        m_collator = ucol_open(locale.name().toLatin1().constData(), &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            m_collator = ucol_open("", &status); // the root order, as a language without one of its own
            if (U_FAILURE(status))
                m_collator = nullptr;
        }
        // Secondary strength: letters and accents count, case does not.
        if (m_collator)
            ucol_setStrength(m_collator, UCOL_SECONDARY);
        m_locale = locale;
        m_opened = true;
        return m_collator;
    }

private:
    UCollator *m_collator = nullptr;
    QLocale m_locale;
    bool m_opened = false;
};

} // namespace

void AppendNameSortKey(QByteArray &keys, const char16_t *name, qsizetype length)
{
    thread_local Collation collation;
    UCollator *collator = collation.current();
    const qsizetype at = keys.size();
    if (!collator) {
        keys.append(QStringView(name, length).toString().toCaseFolded().toUtf8()).append('\0');
        return;
    }
    const auto *text = reinterpret_cast<const UChar *>(name);
    qsizetype room = 16 + length * 4;
    for (;;) {
        keys.resize(at + room);
        const int size = ucol_getSortKey(collator, text, int(length),
                                         reinterpret_cast<uint8_t *>(keys.data() + at), int(room));
        if (size <= 0) { // the collator failed: an empty key, so that the keys still end
            keys.resize(at);
            keys.append('\0');
            return;
        }
        if (size <= room) {
            keys.resize(at + size); // the key's own 0 byte included
            return;
        }
        room = size;
    }
}

int NameSortKeys::add(const QString &name)
{
    m_offsets.push_back(m_keys.size());
    AppendNameSortKey(m_keys, name);
    return size() - 1;
}
