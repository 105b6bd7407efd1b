#pragma once

#include <QString>
#include <QStringList>

// The field values of a sentence as one text: "^" before each value, values not escaped.
namespace WizardData {

// Drops the first character, whatever it is, and splits the rest at every unescaped "^":
// element k is the value of field k + 1. "^5" and "x5" both give field 1 the value "5".
QStringList read(const QString &data);

// "^" before each value; no values give the empty text.
QString write(const QStringList &values);

// Whether write() of values reads back as the same values: a value holding "^" would split
// and one holding "\\" could escape the separator after it, shifting every later field.
bool carries(const QStringList &values);

} // namespace WizardData
