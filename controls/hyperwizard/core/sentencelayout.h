#pragma once

#include "wizardtoken.h"

#include <QList>
#include <QString>

class HyperWizardModel;

// Measures text in the surface font: plain, bold, or as a field (underlined, same widths).
class TextMeasure
{
public:
    virtual ~TextMeasure() = default;
    virtual double TextWidth(const QString &text, WizardToken::Type style) const = 0;
};

// One piece of printed text: a word of a run, a bold word or a field, its top left on the
// surface before scrolling.
struct PrintedText
{
    WizardToken::Type type = WizardToken::Type::Run;
    QString text;
    int x = 0;
    int y = 0;
    int field = 0; // fields: index into the field records, from 1

    bool operator==(const PrintedText &) const = default;
};

// Places the tokens of a laid-out sentence on the surface as the pen prints them: runs word
// by word, wrapping a word that would end beyond ScaleWidth - 16, a field when it and the gap
// after it would end beyond ScaleWidth - 17. Each field's record gets its position and width,
// so a click can find it. Line pitch and word gap are fixed when the control is created.
class SentenceLayout
{
public:
    // Fields print in this OLE colour (red 0, green 71, blue 149), underlined.
    static constexpr unsigned LinkColor = 9783040;
    static constexpr int ScrollBarWidth = 17;
    // Where the scroll bar stands on a sentence of height h, the top of its last line.
    static bool fits(int h, double scaleHeight, double lineHeight);
    // Lines to scroll through a sentence that does not fit.
    static int scrollMaximum(int h, double scaleHeight, double lineHeight);

    SentenceLayout(double lineHeight, double spaceWidth);

    double LineHeight() const { return m_lineHeight; }
    double SpaceWidth() const { return m_spaceWidth; }

    // Places tokens from the pen's start. ControlError 6 when a line top no longer fits a field
    // record.
    void place(HyperWizardModel &model, const QList<WizardToken> &tokens, const TextMeasure &measure,
               double scaleWidth);

    const QList<PrintedText> &printed() const { return m_printed; }
    // The top of the last line, as the closing run returned it.
    int height() const { return m_height; }
    int PenX() const { return m_penX; }
    int PenY() const { return m_penY; }

private:
    int printRun(const QString &text, WizardToken::Type style, const TextMeasure &measure, double scaleWidth);
    void printField(HyperWizardModel &model, const WizardToken &token, const TextMeasure &measure,
                    double scaleWidth);
    void newLine();

    double m_lineHeight;
    double m_spaceWidth;
    int m_penX = 0;
    int m_penY = 0;
    int m_height = 0;
    QList<PrintedText> m_printed;
};
