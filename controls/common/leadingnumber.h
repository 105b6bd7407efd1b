#pragma once

#include <QString>

// The one reading of a number typed or stored as text, shared by the control library (what a
// sentence shows) and the program (what the desk, the checks and the exports use), so that a
// value never means one thing on screen and another at the counter: the number at the start of
// the text, leading blanks (spaces, tabs, line breaks) skipped, an optional sign, digits with at
// most one period as decimal separator. Whatever follows ends it: "12.3.4" is 12.3, "1e2" is 1,
// "12abc" is 12.

// The text of that number ("-12.5" of " -12.5kg"), or "" when it has no digits.
QString LeadingNumberText(const QString &text);
// Its value; 0 when the text starts with no number (or with one too large for a double).
double LeadingNumber(const QString &text);
