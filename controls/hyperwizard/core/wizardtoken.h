#pragma once

#include <QString>

// One token of a laid-out sentence, in painting order. The painter only measures and
// places these; the pattern has already been scanned and the field values settled.
struct WizardToken
{
    enum class Type
    {
        Run,  // plain text, printed word by word (split at unescaped blanks)
        Bold, // the text between two backticks, printed literally in bold
        Field,
    };

    Type type = Type::Run;
    QString text;  // the run's text, or the field's shown text
    int field = 0; // fields: index into the field records, from 1
    QString kind;  // fields: the kind as recorded, a leading "*" of a choice included
    QString value; // fields: the settled value

    bool operator==(const WizardToken &) const = default;
};
