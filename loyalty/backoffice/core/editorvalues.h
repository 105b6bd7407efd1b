#pragma once

#include <QString>
#include <QStringList>

class SentenceEditor;

// The field values d1 … d(DataCount) of a rule or report editor, as its Data gives them.
QStringList RuleEditorValues(SentenceEditor &editor);

// Whether the values can be stored as field data: the data carries them unescaped, so a "^"
// or "\" in one would split it into other fields when read back and shift the rest.
bool StorableValues(const QStringList &values);

// What a number field of an editor takes: a count of days or of customers is whole, an amount
// or a rate may have decimals.
enum class NumberKind
{
    Decimal,
    Whole,
};

// Whether the typed text is a number as the field takes it: digits, and for a decimal field at
// most one full stop with digits on both sides. Whatever else a number field holds, the
// sentence paints only its leading number, so what is shown and what would be used differ.
bool IsPlainNumberFor(const QString &text, NumberKind kind);

// A typed value an editor refuses because it is not a plain number.
struct NotPlainValue
{
    QString value;
    NumberKind kind = NumberKind::Decimal;
};

// Names the value and says how to type it.
QString NotPlainNumberMessage(const NotPlainValue &refused);
