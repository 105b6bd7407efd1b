#pragma once

#include "common/splitescaped.h"

#include <QString>
#include <QVariant>

#include <functional>

// Default when Value is Null (invalid, or a typed null from the database); an empty text is
// not Null.
QVariant IfNull(const QVariant &Value, const QVariant &Default);

// Opens a file, a folder or a mail link with the desktop's handler, in the program folder.
// Nothing is reported: a missing file or no mail program fails silently.
void ShellOpen(const QString &Target);

// What ShellOpen hands the target to; an empty handler puts back the desktop's. Tests record
// the target here instead of launching anything.
using ShellOpenHandler = std::function<void(const QString &target, const QString &workingFolder)>;
void SetShellOpenHandler(ShellOpenHandler handler);
