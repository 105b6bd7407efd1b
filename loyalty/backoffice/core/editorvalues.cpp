#include "editorvalues.h"

#include "desk/core/sentenceeditor.h"

QStringList RuleEditorValues(SentenceEditor &editor)
{
    QStringList values;
    const int count = editor.DataCount();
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
