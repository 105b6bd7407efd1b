/*
 * Gathers an editor's field values and checks them for storage and as plain numbers, wording the
 * refusal message.
 */
#include "editorvalues.h"

#include "desk/core/sentenceeditor.h"
#include "desk/core/settings.h"

QStringList RuleEditorValues(SentenceEditor &editor)
{
    QStringList values;
    const int count = editor.DataCount();
    // Data counts from 1, so k runs to count inclusive; zero gives an empty list.
    for (int k = 1; k <= count; ++k)
        values << editor.Data(k);
    return values;
}

bool StorableValues(const QStringList &values)
{
    for (const QString &v : values)
        if (v.contains(u'^') || v.contains(u'\\'))
            return false;
    return true;
}

bool IsPlainNumberFor(const QString &text, NumberKind kind)
{
    // A whole field refuses any full stop: "2.5" passes as Decimal, not as Whole.
    return IsPlainNumber(text) && (kind == NumberKind::Decimal || !text.contains(u'.'));
}

QString NotPlainNumberMessage(const NotPlainValue &refused)
{
    const QString how =
        refused.kind == NumberKind::Whole
            ? QStringLiteral("type it with digits only.")
            : QStringLiteral("type it with digits only, and a full stop before any decimals.");
    return QStringLiteral("The value \"%1\" is not a plain number: %2").arg(refused.value, how);
}
