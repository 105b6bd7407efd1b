/*
 * Escaped separators are hidden as line feeds while splitting and put back into each piece
 * afterwards.
 */
#include "splitescaped.h"

QStringList SplitEscapedInPlace(QString &s, const QString &sep)
{
    const QString cr(QChar(13));
    const QString lf(QChar(10));
    // Parking escaped backslashes as carriage returns first keeps the second backslash of "\\"
    // from escaping a following sep.
    s.replace(QStringLiteral("\\\\"), cr);
    s.replace(u'\\' + sep, lf);
    s.replace(cr, QStringLiteral("\\\\"));
    if (s.isEmpty())
        return {};
    QStringList pieces = sep.isEmpty() ? QStringList{s} : s.split(sep, Qt::KeepEmptyParts);
    if (pieces.size() > 32767)
        pieces = pieces.mid(0, 32767);
    for (QString &p : pieces)
        p.replace(lf, u'\\' + sep);
    return pieces;
}

QStringList SplitEscaped(const QString &s, const QString &sep)
{
    QString copy = s;
    return SplitEscapedInPlace(copy, sep);
}
