/*
 * Scans by hand for blanks, sign, digits and one period, so the accepted shape never depends on
 * the locale; only the cut-out text goes to the C locale, and a non-finite value becomes 0.
 */
#include "leadingnumber.h"

#include <QLocale>

#include <cmath>

namespace {

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QString LeadingNumberText(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool any = false;
    while (i < n && isDigit(text[i])) {
        ++i;
        any = true;
    }
    if (i < n && text[i] == u'.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            any = true;
        }
    }
    // A bare sign or lone period sets no digit, so "-" or "." gives ""; the kept text starts at
    // the sign, blanks dropped.
    return any ? text.mid(start, i - start) : QString();
}

double LeadingNumber(const QString &text)
{
    const QString number = LeadingNumberText(text);
    if (number.isEmpty())
        return 0;
    bool ok = false;
    const double v = QLocale::c().toDouble(number, &ok);
    return ok && std::isfinite(v) ? v : 0;
}
