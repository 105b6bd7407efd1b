#pragma once

#include <QStringList>

class SentenceEditor;

// The field values d1 … d(DataCount) of a rule or report editor, as its Data gives them.
QStringList RuleEditorValues(SentenceEditor &editor);

// Whether the values can be stored as field data: the data carries them unescaped, so a "^"
// or "\" in one would split it into other fields when read back and shift the rest.
bool StorableValues(const QStringList &values);
