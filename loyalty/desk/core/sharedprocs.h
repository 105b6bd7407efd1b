#pragma once

#include "common/splitescaped.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// Default when Value is Null (invalid, or a typed null from the database); an empty text is
// not Null.
QVariant IfNull(const QVariant &Value, const QVariant &Default);

// A sentence editor's field data, as its Data and Text take it and as rules and reports are
// stored: "^" before each value, the values as they are (no escaping); no values give "".
QString FieldData(const QStringList &values);

// Opens a file, a folder or a mail link with the desktop's handler, in the program folder.
// Nothing is reported: a missing file or no mail program fails silently.
void ShellOpen(const QString &Target);

// What ShellOpen hands the target to; an empty handler puts back the desktop's. Tests record
// the target here instead of launching anything.
using ShellOpenHandler = std::function<void(const QString &target, const QString &workingFolder)>;
void SetShellOpenHandler(ShellOpenHandler handler);
