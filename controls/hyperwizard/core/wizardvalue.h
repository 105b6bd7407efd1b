#pragma once

#include <QString>
#include <QStringList>

// The conversions the sentence editor applies to field values and pattern numbers: a value is
// read by the number at its start, and a number is rounded to the nearest whole one, halves to
// even.
namespace WizardValue {

// The number at the start of text (leading blanks skipped, a period as decimal separator, no
// exponent), as the program reads the same value: 0 when it starts with no number.
double num(const QString &text);

// Nearest whole number, halves to even. Outside int range: ControlError 6.
int nearest(double x);

// The whole text as a 16-bit whole number, rounded to even: ControlError 13 when it is not a
// number, 6 when it does not fit.
int toInteger(const QString &text);

// A number as plain decimal text: 7, 1.5, -3.
QString str(double n);

// Element k of list, k rounded to even: ControlError 9 when there is none.
QString element(const QStringList &list, double k);

// Element n of list, or "" when n is beyond its end.
QString GetItem(const QStringList &list, int n);

} // namespace WizardValue
