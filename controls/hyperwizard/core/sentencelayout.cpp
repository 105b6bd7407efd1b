/*
 * Turns a sentence's tokens into pen positions on the surface and records where each field landed,
 * so LinkAt can find it on a click. place resets the pen, then sends runs through printRun and
 * fields through printField, which share the pen and newLine. The pen is rounded with nearest
 * after every step.
 */
#include "sentencelayout.h"

#include "controlerror.h"
#include "hyperwizardmodel.h"
#include "wizardvalue.h"
#include "common/splitescaped.h"

using namespace WizardValue;

namespace {

constexpr int MaxLineTop = 32767;

} // namespace

bool SentenceLayout::fits(int h, double scaleHeight, double lineHeight)
{
    return h + lineHeight <= scaleHeight;
}

int SentenceLayout::scrollMaximum(int h, double scaleHeight, double lineHeight)
{
    if (fits(h, scaleHeight, lineHeight))
        return 0;
    // Example: h 300, scaleHeight 200, lineHeight 20 gives (300 - 200) / 20 + 1 = 6 lines.
    return nearest((h - scaleHeight) / lineHeight + 1);
}

SentenceLayout::SentenceLayout(double lineHeight, double spaceWidth)
    : m_lineHeight(lineHeight), m_spaceWidth(spaceWidth)
{
}

void SentenceLayout::place(HyperWizardModel &model, const QList<WizardToken> &tokens,
                           const TextMeasure &measure, double scaleWidth)
{
    m_penX = 0;
    m_penY = 0;
    m_height = 0;
    m_printed.clear();
    for (const WizardToken &token : tokens) {
        if (token.type == WizardToken::Type::Field)
            printField(model, token, measure, scaleWidth);
        else
            m_height = printRun(token.text, token.type, measure, scaleWidth);
    }
}

void SentenceLayout::newLine()
{
    m_penY = nearest(m_penY + m_lineHeight);
    m_penX = 0;
}

// Every blank gives one gap, leading and trailing ones included; the run leaves none after its
// last word. An empty run has no words and only takes the pen back by one gap.
int SentenceLayout::printRun(const QString &text, WizardToken::Type style, const TextMeasure &measure,
                             double scaleWidth)
{
    const QStringList words = SplitEscaped(text, QStringLiteral(" "));
    for (const QString &word : words) {
        const double w = measure.TextWidth(word, style);
        // A word wider than the whole line wraps even at the line start, then prints past the
        // margin.
        if (scaleWidth - 16 < m_penX + w)
            newLine();
        if (!word.isEmpty())
            m_printed.append({style, word, m_penX, m_penY, 0});
        m_penX = nearest(m_penX + w + m_spaceWidth);
    }
    // Takes back the gap after the last word: words 10 wide with gap 4 leave the pen at 14, then
    // 28, then 24.
    m_penX = nearest(m_penX - m_spaceWidth);
    return m_penY;
}

void SentenceLayout::printField(HyperWizardModel &model, const WizardToken &token, const TextMeasure &measure,
                                double scaleWidth)
{
    OHyperlink &rec = model.GetLink(token.field);
    rec.Width = nearest(measure.TextWidth(token.text, WizardToken::Type::Field));
    if (scaleWidth - 17 < m_penX + rec.Width + m_spaceWidth)
        newLine();
    // Checked after the wrap and before the record is written, so no record holds a line top above
    // 32767.
    if (m_penY > MaxLineTop)
        throw ControlError(ControlError::Overflow);
    rec.PosX = m_penX;
    rec.PosY = m_penY;
    m_printed.append({WizardToken::Type::Field, token.text, m_penX, m_penY, token.field});
    m_penX = nearest(m_penX + rec.Width + m_spaceWidth);
}
