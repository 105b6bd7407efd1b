#include "wizardpattern.h"

#include "controlerror.h"
#include "wizardtoken.h"
#include "wizarddate.h"
#include "wizardvalue.h"
#include "common/splitescaped.h"

using namespace WizardValue;

namespace {

const QString Caret = QStringLiteral("^");

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The scan text, kept as the pieces it was spliced from: a splice puts a segment in front of
// the rest and restarts at its start. Copying the rest at every splice would make a pattern
// that splices itself quadratic in its length before it ends with its overflow. Positions
// count from the front of the text; what has been read is dropped.
class Scan
{
public:
    explicit Scan(const WizardPattern &pattern) : m_pattern(pattern) { push(pattern.segment(0) + u' '); }

    bool atEnd() const { return m_pieces.isEmpty(); }
    bool has(qsizetype k) const { return find(k).piece >= 0; }
    // Character k of the text; k must be within it.
    QChar at(qsizetype k) const
    {
        const Where w = find(k);
        return m_pieces.at(w.piece).text.at(w.index);
    }

    // The first ch at or after from, or -1.
    qsizetype indexOf(QChar ch, qsizetype from) const
    {
        qsizetype offset = 0;
        for (qsizetype p = m_pieces.size() - 1; p >= 0; --p) {
            const Piece &piece = m_pieces.at(p);
            const qsizetype length = piece.text.size() - piece.from;
            if (from < offset + length) {
                const qsizetype j = piece.text.indexOf(ch, piece.from + qMax<qsizetype>(0, from - offset));
                if (j >= 0)
                    return offset + j - piece.from;
            }
            offset += length;
        }
        return -1;
    }

    // n characters from position from; n < 0: to the end.
    QString mid(qsizetype from, qsizetype n = -1) const
    {
        QString out;
        qsizetype offset = 0;
        for (qsizetype p = m_pieces.size() - 1; p >= 0 && n != 0; --p) {
            const Piece &piece = m_pieces.at(p);
            const qsizetype length = piece.text.size() - piece.from;
            if (from < offset + length) {
                const qsizetype start = qMax<qsizetype>(0, from - offset);
                const qsizetype take = n < 0 ? length - start : qMin(n, length - start);
                out += QStringView(piece.text).mid(piece.from + start, take);
                if (n > 0)
                    n -= take;
            }
            offset += length;
        }
        return out;
    }

    // Drops the first n characters: they have been read.
    void drop(qsizetype n)
    {
        while (n > 0 && !m_pieces.isEmpty()) {
            Piece &top = m_pieces.last();
            const qsizetype length = top.text.size() - top.from;
            if (n < length) {
                top.from += n;
                return;
            }
            n -= length;
            m_pieces.removeLast();
        }
    }

    // Segment n, then the text from restFrom on.
    void splice(double n, qsizetype restFrom)
    {
        if (++m_splices > WizardPattern::MaxSplices)
            throw ControlError(ControlError::Overflow);
        const QString segment = m_pattern.segment(n);
        drop(restFrom);
        push(segment);
    }

private:
    struct Piece
    {
        QString text; // shared with the pattern's segment, not copied
        qsizetype from;
    };
    struct Where
    {
        qsizetype piece = -1;
        qsizetype index = 0;
    };

    Where find(qsizetype k) const
    {
        for (qsizetype p = m_pieces.size() - 1; p >= 0; --p) {
            const Piece &piece = m_pieces.at(p);
            const qsizetype length = piece.text.size() - piece.from;
            if (k < length)
                return {p, piece.from + k};
            k -= length;
        }
        return {};
    }

    void push(const QString &text)
    {
        if (!text.isEmpty())
            m_pieces.append({text, 0});
    }

    const WizardPattern &m_pattern;
    QList<Piece> m_pieces; // the last one is the front of the text
    int m_splices = 0;
};

// Where a "#n" at the front ends, or -1 when no digit follows: a bare "#" is literal text,
// since splicing segment 0 again would never end.
qsizetype spliceDigitsEnd(const Scan &scan)
{
    qsizetype j = 1;
    while (scan.has(j) && isDigit(scan.at(j)))
        ++j;
    return j > 1 ? j : -1;
}

} // namespace

WizardPattern::WizardPattern(const QString &pattern) : m_segments(SplitEscaped(pattern, Caret)) {}

QString WizardPattern::text() const
{
    return m_segments.join(Caret);
}

QString WizardPattern::segment(double n) const
{
    return element(m_segments, n);
}

QString WizardPattern::render(const QStringList &values, const FieldVisitor &onField) const
{
    Scan scan(*this);
    QString out;
    int c = 0; // values consumed
    auto consume = [&c] {
        if (c == 32767)
            throw ControlError(ControlError::Overflow);
        ++c;
    };

    while (!scan.atEnd()) {
        const QChar ch = scan.at(0);
        if (ch == u'`') {
            scan.drop(1); // bold has no plain-text form
            continue;
        }
        if (ch == u'#') {
            const qsizetype j = spliceDigitsEnd(scan);
            if (j >= 0) {
                scan.splice(num(scan.mid(1, j - 1)), j);
                continue;
            }
        } else if (ch == u'<') {
            const qsizetype j = scan.indexOf(u'>', 1);
            if (j >= 0) {
                const QString kind = scan.mid(1, j - 1);
                const QString v = GetItem(values, c);
                if (v.isEmpty())
                    out += u'<' + kind + QStringLiteral("> ");
                else
                    out += kind == QLatin1String("date") ? WizardDate::formatValue(v) : v;
                consume();
                if (onField)
                    onField(c, kind, GetItem(values, c - 1));
                scan.drop(j + 1);
                continue;
            }
        } else if (ch == u'[') {
            const qsizetype j = scan.indexOf(u']', 1);
            if (j >= 0) {
                const QString options = scan.mid(1, j - 1);
                const QString item = GetItem(values, c);
                if (onField)
                    onField(c + 1, SelectKind + options, item);
                int n = 0;
                const double v = num(item);
                if (v != 0) {
                    QString option = element(SplitEscaped(options, QStringLiteral(";")), v - 1);
                    if (option.startsWith(u'*'))
                        option.remove(0, 1);
                    out += element(SplitEscaped(option, QStringLiteral("|")), 0);
                    n = toInteger(
                        element(SplitEscaped(option + QStringLiteral("|0"), QStringLiteral("|")), 1));
                } else {
                    out += QStringLiteral("<select> ");
                }
                consume();
                if (n >= 1)
                    scan.splice(n, j + 1);
                else
                    scan.drop(j + 1);
                continue;
            }
        } else if (ch == u'\\') {
            if (scan.has(1))
                out += scan.at(1);
            scan.drop(2);
            continue;
        } else if (ch == u'?') {
            consume();
            scan.drop(1);
            continue;
        }
        // Unclosed "<" and "[" and a bare "#" stay as literal text.
        out += ch;
        scan.drop(1);
    }
    return out;
}

QList<WizardToken> WizardPattern::layout(const FieldPrinter &printField) const
{
    QList<WizardToken> tokens;
    if (isEmpty())
        return tokens;

    Scan scan(*this);
    QString run;
    auto flush = [&] {
        if (!run.isEmpty()) {
            tokens.append({WizardToken::Type::Run, run});
            run.clear();
        }
    };

    while (!scan.atEnd()) {
        const QChar ch = scan.at(0);
        if (ch == u'`') {
            // Literal up to the closing backtick; an unclosed one runs to the end.
            flush();
            const qsizetype j = scan.indexOf(u'`', 1);
            tokens.append({WizardToken::Type::Bold, j < 0 ? scan.mid(1) : scan.mid(1, j - 1)});
            if (j < 0)
                break;
            scan.drop(j + 1);
            continue;
        }
        if (ch == u'#') {
            const qsizetype j = spliceDigitsEnd(scan);
            if (j >= 0) {
                flush();
                scan.splice(num(scan.mid(1, j - 1)), j);
                continue;
            }
        } else if (ch == u'<') {
            const qsizetype j = scan.indexOf(u'>', 1);
            if (j >= 0) {
                flush();
                int n = 0;
                tokens.append(printField(scan.mid(1, j - 1), n));
                scan.drop(j + 2); // the field brings its own gap: the blank after ">" is dropped
                continue;
            }
        } else if (ch == u'[') {
            const qsizetype j = scan.indexOf(u']', 1);
            if (j >= 0) {
                flush();
                int n = 0;
                tokens.append(printField(SelectKind + scan.mid(1, j - 1), n));
                if (n >= 1)
                    scan.splice(n, j + 1);
                else
                    scan.drop(j + 2);
                continue;
            }
        } else if (ch == u'\\') {
            if (scan.has(1))
                run += scan.at(1);
            scan.drop(2);
            continue;
        }
        // "?" is an ordinary character when painted.
        run += ch;
        scan.drop(1);
    }
    tokens.append({WizardToken::Type::Run, run});
    return tokens;
}
