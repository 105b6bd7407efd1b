/*
 * Turns RTF into a QTextDocument with a hand-written scanner. run walks the characters: braces
 * push and pop a State, control words and symbols change that state or produce characters, and
 * plain characters collect in a pending string. Pending text goes in through one cursor, formatted
 * from the state, whenever a group closes, formatting changes, a paragraph starts or a part ends.
 * Font-table entries fill a number-to-family map that later font choices look up.
 */
#include "rtfreader.h"

#include "desk/core/codepage.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Formatting that a group inherits and drops again at its closing brace.
struct State
{
    bool bold = false;
    int halfPoints = 24; // the RTF default of 12 points
    int font = 0;
    int skipAfterUnicode = 1; // \ucN
    bool ignore = false;      // inside a destination the document does not show
    // Set by \fonttbl and inherited by the nested entry groups; text then builds font names
    // instead of document text.
    bool fontTable = false;
};

} // namespace

class RtfReader::Reader
{
public:
    explicit Reader(QTextDocument &doc) : m_doc(doc)
    {
        m_doc.clear();
        m_cursor = QTextCursor(&m_doc);
        m_cursor.setBlockCharFormat(format());
    }

    void run(QStringView rtf)
    {
        // The view is only used during this call. State, group stack and the group-start flag
        // carry over to the next append.
        m_in = rtf;
        m_pos = 0;
        while (m_pos < m_in.size()) {
            const QChar c = m_in.at(m_pos++);
            if (c == u'{') {
                m_stack.append(m_state);
                m_groupStart = true;
                continue;
            }
            if (c == u'}') {
                endGroup();
                continue;
            }
            // Any character after the brace, even a line end, clears the flag, so \* counts only
            // as a group's very first token.
            const bool first = m_groupStart;
            m_groupStart = false;
            if (c == u'\\')
                control(first);
            else if (c != u'\r' && c != u'\n')
                text(c);
        }
        flush();
    }

private:
    void endGroup()
    {
        // Pending text is flushed before the state pops, so the group's text keeps the group's
        // format.
        flush();
        // An entry's name ends at its closing brace, as in {\f0 Arial;}.
        if (m_state.fontTable && !m_fontName.isEmpty())
            takeFontName();
        m_groupStart = false;
        // A closing brace too many is dropped.
        if (!m_stack.isEmpty())
            m_state = m_stack.takeLast();
    }

    void control(bool groupStart)
    {
        if (m_pos >= m_in.size())
            return;
        const QChar c = m_in.at(m_pos);
        // A control symbol is one non-letter character, such as \{ or \'.
        if (!c.isLetter()) {
            ++m_pos;
            symbol(c, groupStart);
            return;
        }
        QString word;
        while (m_pos < m_in.size() && m_in.at(m_pos).isLetter() && m_in.at(m_pos).unicode() < 128)
            word += m_in.at(m_pos++);
        // An optional minus and digits form the parameter: \fs28 gives 28. With no digits, or too
        // many for an int, hasParam is false and param is 0.
        QString digits;
        if (m_pos < m_in.size() && m_in.at(m_pos) == u'-')
            digits += m_in.at(m_pos++);
        while (m_pos < m_in.size() && m_in.at(m_pos).isDigit())
            digits += m_in.at(m_pos++);
        bool hasParam = false;
        const int param = digits.toInt(&hasParam);
        // One space ends a control word and belongs to it.
        if (m_pos < m_in.size() && m_in.at(m_pos) == u' ')
            ++m_pos;
        keyword(word, hasParam, param);
    }

    void symbol(QChar c, bool groupStart)
    {
        switch (c.unicode()) {
        case '\\':
        case '{':
        case '}':
            text(c);
            break;
        case '~':
            text(QChar(0xA0));
            break;
        case '-':
            break; // optional hyphen
        case '_':
            text(QChar(0x2011));
            break;
        case '*':
            // An optional destination this reader does not know.
            if (groupStart)
                m_state.ignore = true;
            break;
        // \'e9 reads the hex digits e9 and hands 233 to FromCp1252. Bad digits are still consumed
        // and nothing is produced.
        case '\'': {
            const QStringView hex = m_in.mid(m_pos, 2);
            m_pos += int(hex.size());
            bool ok = false;
            const uint code = hex.toUInt(&ok, 16);
            if (ok)
                text(FromCp1252(static_cast<unsigned char>(code)));
            break;
        }
        case '\r':
        case '\n':
            paragraph(); // a backslash before a line end is \par
            break;
        default:
            break;
        }
    }

    void keyword(const QString &w, bool hasParam, int param)
    {
        if (w == u"par") {
            paragraph();
        } else if (w == u"line") {
            text(QChar::LineSeparator);
        } else if (w == u"tab") {
            text(u'\t');
        } else if (w == u"b") {
            // \b alone and \b1 turn bold on; \b0 turns it off.
            setChar([&] { m_state.bold = !hasParam || param != 0; });
        } else if (w == u"fs") {
            // A missing, zero or negative size falls back to 24 half-points.
            setChar([&] { m_state.halfPoints = hasParam && param > 0 ? param : 24; });
        } else if (w == u"f") {
            // Each \fN in the table closes the previous entry's name and opens entry N, so entries
            // without their own braces still split.
            if (m_state.fontTable) {
                takeFontName();
                m_tableFont = param;
            } else {
                setChar([&] { m_state.font = param; });
            }
        } else if (w == u"plain") {
            setChar([&] {
                m_state.bold = false;
                m_state.halfPoints = 24;
                m_state.font = 0;
            });
        } else if (w == u"pard") {
            // Paragraph properties: the reader keeps none.
        } else if (w == u"uc") {
            m_state.skipAfterUnicode = hasParam ? qMax(0, param) : 1;
        } else if (w == u"u" && hasParam) {
            text(QChar(char16_t(param < 0 ? param + 65536 : param)));
            skipFallback();
        } else if (w == u"fonttbl") {
            m_state.fontTable = true;
            // ignore keeps \par inside the table from starting paragraphs.
            m_state.ignore = true;
        } else if (w == u"colortbl" || w == u"stylesheet" || w == u"info" || w == u"pict" || w == u"header" ||
                   w == u"footer" || w == u"object") {
            m_state.ignore = true;
        }
        // \rtf1, \ansi, \ansicpg, \deff, \deflang, \viewkind and the rest change nothing shown.
    }

    void skipFallback()
    {
        for (int n = m_state.skipAfterUnicode; n > 0 && m_pos < m_in.size(); --n) {
            const QChar c = m_in.at(m_pos);
            if (c == u'{' || c == u'}')
                break;
            if (c == u'\\') {
                // A fallback may itself be written as \'hh.
                if (m_in.mid(m_pos, 2) == QLatin1String("\\'"))
                    m_pos += 4;
                else
                    break;
            } else {
                ++m_pos;
            }
        }
    }

    template <class F> void setChar(F change)
    {
        // Text read so far is written in the old format first, because pending text shares a
        // single format.
        flush();
        change();
    }

    void text(QChar c)
    {
        // The font-table test comes before ignore, because \fonttbl sets both.
        if (m_state.fontTable) {
            m_fontName += c;
            return;
        }
        if (!m_state.ignore)
            m_pending += c;
    }

    void takeFontName()
    {
        QString name = m_fontName.trimmed();
        if (name.endsWith(u';'))
            name.chop(1);
        // A name is kept only when a \f has given the entry a number.
        if (!name.isEmpty() && m_tableFont >= 0)
            m_fonts.insert(m_tableFont, name);
        m_fontName.clear();
        m_tableFont = -1;
    }

    QTextCharFormat format() const
    {
        QTextCharFormat f;
        // An unknown font number sets no family, which leaves the document's default.
        const QString family = m_fonts.value(m_state.font);
        if (!family.isEmpty())
            f.setFontFamilies({family});
        // \fs21 gives 10.5 points.
        f.setFontPointSize(m_state.halfPoints / 2.0);
        f.setFontWeight(m_state.bold ? QFont::Bold : QFont::Normal);
        return f;
    }

    void flush()
    {
        if (m_pending.isEmpty())
            return;
        m_cursor.insertText(m_pending, format());
        m_pending.clear();
    }

    void paragraph()
    {
        // Paragraph breaks inside skipped destinations are dropped.
        if (m_state.ignore)
            return;
        flush();
        // The format in force gives an empty paragraph its height.
        m_cursor.insertBlock(QTextBlockFormat(), format());
    }

    QStringView m_in;
    QTextDocument &m_doc;
    QTextCursor m_cursor;
    qsizetype m_pos = 0;
    State m_state;
    QList<State> m_stack;
    bool m_groupStart = false;
    QString m_pending;
    QHash<int, QString> m_fonts;
    QString m_fontName;
    int m_tableFont = -1;
};

RtfReader::RtfReader(QTextDocument &document) : m_reader(std::make_unique<Reader>(document)) {}

RtfReader::~RtfReader() = default;

void RtfReader::append(QStringView rtf)
{
    m_reader->run(rtf);
}

void RtfReader::read(const QString &rtf, QTextDocument &document)
{
    // A temporary reader empties the document, then reads the whole text as one part.
    RtfReader(document).append(rtf);
}
