/*
 * Joins and splits the field values the host stores as one text, with "^" before each value.
 */
#include "wizarddata.h"

#include "common/splitescaped.h"

namespace WizardData {

QStringList read(const QString &data)
{
    return SplitEscaped(data.mid(1), QStringLiteral("^"));
}

QString write(const QStringList &values)
{
    QString data;
    for (const QString &v : values)
        data += u'^' + v;
    return data;
}

bool carries(const QStringList &values)
{
    // An empty list carries.
    for (const QString &v : values)
        if (v.contains(u'^') || v.contains(u'\\'))
            return false;
    return true;
}

} // namespace WizardData
