/*
 * Small shared helpers. ShellOpen sends each target to a handler kept in a function-local static,
 * which SetShellOpenHandler replaces.
 */
#include "sharedprocs.h"

#include "paths.h"

#include <QProcess>

namespace {

ShellOpenHandler &shellOpenHandler()
{
    static ShellOpenHandler handler;
    return handler;
}

} // namespace

QVariant IfNull(const QVariant &Value, const QVariant &Default)
{
    return Value.isNull() ? Default : Value;
}

QString FieldData(const QStringList &values)
{
    QString data;
    // For example, {"a", ""} gives "^a^", so an empty value still counts as a field.
    for (const QString &v : values)
        data += u'^' + v;
    return data;
}

void ShellOpen(const QString &Target)
{
    const QString folder = ProgramFolder();
    // An empty std::function tests false, so xdg-open runs instead, and its result is ignored.
    if (const ShellOpenHandler &handler = shellOpenHandler())
        handler(Target, folder);
    else
        QProcess::startDetached(QStringLiteral("xdg-open"), {Target}, folder);
}

void SetShellOpenHandler(ShellOpenHandler handler)
{
    shellOpenHandler() = std::move(handler);
}
