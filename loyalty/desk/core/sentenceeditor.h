#pragma once

#include <QString>

#include <optional>

// What the program's core asks of a sentence editor: the members of the control it calls
// (Text, DataCount and Data). The windows hand one of their editors in, so a stored rule or
// report becomes a sentence the way the editor itself would show it; the core never draws.
class SentenceEditor
{
public:
    virtual ~SentenceEditor() = default;

    // The pattern (the editor's own when empty) filled with data, as plain text; nullopt when
    // the editor refuses them (a choice its pattern does not have, a field that is no number).
    // With dump, the editor also loads the pattern and the values and repaints.
    virtual std::optional<QString> Text(const QString &data, const QString &pattern = QString(),
                                        bool dump = false) = 0;
    // The number of fields of the sentence the editor holds.
    virtual int DataCount() = 0;
    // The value of field index, from 1.
    virtual QString Data(int index) = 0;
};
