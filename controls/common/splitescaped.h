#pragma once

#include <QString>
#include <QStringList>

// Splits s at every sep that a backslash does not escape, keeping the escapes in the pieces.
// "\\" is an escaped backslash, so a separator behind it still splits. s is rewritten the
// way callers of the old routine saw it (each escaped separator as one line feed);
// the empty text gives no pieces at all.
QStringList SplitEscapedInPlace(QString &s, const QString &sep);
// The same, leaving the caller's text alone: what every caller but the old routine's wants.
QStringList SplitEscaped(const QString &s, const QString &sep);
