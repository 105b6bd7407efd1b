#pragma once

#include "wizardtoken.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// A sentence pattern: segments separated by unescaped "^". Segment 0 is the sentence; the
// others are sub-sentences spliced in by a choice option ("text|n") or by "#n". Inside a
// segment: "<kind>" a field, "[o1;o2]" a choice ("*" first marks the default), text between
// backticks bold, "?" a value consumed by the plain text only, "\c" the character c.
class WizardPattern
{
public:
    // A pattern that splices without end is cut off with an overflow rather than hanging.
    static constexpr int MaxSplices = 32767;

    WizardPattern() = default;
    explicit WizardPattern(const QString &pattern);

    bool isEmpty() const { return m_segments.isEmpty(); }
    // The segments joined again: the pattern as it was set, escapes included.
    QString text() const;
    const QStringList &segments() const { return m_segments; }
    // ControlError 9 when there is no segment n.
    QString segment(double n) const;

    // Called with the field number (counting the values consumed, "?" included), the kind
    // ("<select>;" and the option list for a choice) and the value the field takes.
    using FieldVisitor = std::function<void(int field, const QString &kind, const QString &value)>;
    // The plain-text sentence with values filled in, as the host shows it in lists and
    // alerts: a filled field brings no space of its own, an empty one shows "<kind> ".
    QString render(const QStringList &values, const FieldVisitor &onField = {}) const;

    // Painting's scan. printField gets the kind of each field met, in order, and returns the
    // token to show; for a choice it sets splice to the segment to splice in (0 for none).
    using FieldPrinter = std::function<WizardToken(const QString &kind, int &splice)>;
    // The tokens in painting order; the last is always a run, empty when the sentence ends
    // with a field. Nothing when the pattern is empty.
    QList<WizardToken> layout(const FieldPrinter &printField) const;

private:
    QStringList m_segments;
};
