#pragma once

#include <QString>

// A choice field's kind: this, then its option list; a "*" right after it marks a starred
// list, whose first option is chosen while nothing is.
inline const QString SelectKind = QStringLiteral("<select>;");

inline bool isStarredChoice(const QString &kind)
{
    return kind.startsWith(SelectKind) && kind.size() > SelectKind.size() && kind.at(SelectKind.size()) == u'*';
}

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
    QString text;    // the run's text, or the field's shown text
    int field = 0;   // fields: index into the field records, from 1
    QString kind{};  // fields: the kind as recorded, a leading "*" of a choice included
    QString value{}; // fields: the settled value

    bool operator==(const WizardToken &) const = default;
};
