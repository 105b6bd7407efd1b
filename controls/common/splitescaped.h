#pragma once

#include <QString>
#include <QStringList>

// Splits s at every sep that a backslash does not escape, keeping the escapes in the pieces.
// "\\" is an escaped backslash, so a separator behind it still splits. s is left holding each
// escaped separator as one line feed (and each escaped backslash as it was); the empty text gives
// no pieces at all.
QStringList SplitEscapedInPlace(QString &s, const QString &sep);
// The same, leaving the caller's text alone.
QStringList SplitEscaped(const QString &s, const QString &sep);
