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

// Where a "#n" ends, or -1 when no digit follows: a bare "#" is literal text, since splicing
// segment 0 again would never end.
qsizetype spliceDigitsEnd(const QString &s, qsizetype hash)
{
    qsizetype j = hash + 1;
    while (j < s.size() && isDigit(s.at(j)))
        ++j;
    return j > hash + 1 ? j : -1;
}

// The scan text; a splice puts a segment in front of the rest and restarts at its start.
class Scan
{
public:
    explicit Scan(const WizardPattern &pattern) : m_pattern(pattern), m_s(pattern.segment(0) + u' ') {}

    const QString &text() const { return m_s; }

    void splice(double n, qsizetype restFrom)
    {
        if (++m_splices > WizardPattern::MaxSplices)
            throw ControlError(ControlError::Overflow);
        m_s = m_pattern.segment(n) + m_s.mid(restFrom);
    }

private:
    const WizardPattern &m_pattern;
    QString m_s;
    int m_splices = 0;
};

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

    qsizetype i = 0;
    while (i < scan.text().size()) {
        const QString &s = scan.text();
        const QChar ch = s.at(i);
        if (ch == u'`') {
            ++i; // bold has no plain-text form
            continue;
        }
        if (ch == u'#') {
            const qsizetype j = spliceDigitsEnd(s, i);
            if (j >= 0) {
                scan.splice(num(s.mid(i + 1, j - i - 1)), j);
                i = 0;
                continue;
            }
        } else if (ch == u'<') {
            const qsizetype j = s.indexOf(u'>', i + 1);
            if (j >= 0) {
                const QString kind = s.mid(i + 1, j - i - 1);
                const QString v = GetItem(values, c);
                if (v.isEmpty())
                    out += u'<' + kind + QStringLiteral("> ");
                else
                    out += kind == QLatin1String("date") ? WizardDate::formatValue(v) : v;
                consume();
                if (onField)
                    onField(c, kind, GetItem(values, c - 1));
                i = j + 1;
                continue;
            }
        } else if (ch == u'[') {
            const qsizetype j = s.indexOf(u']', i + 1);
            if (j >= 0) {
                const QString options = s.mid(i + 1, j - i - 1);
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
                if (n >= 1) {
                    scan.splice(n, j + 1);
                    i = 0;
                } else {
                    i = j + 1;
                }
                continue;
            }
        } else if (ch == u'\\') {
            if (i + 1 < s.size())
                out += s.at(i + 1);
            i += 2;
            continue;
        } else if (ch == u'?') {
            consume();
            ++i;
            continue;
        }
        // Unclosed "<" and "[" and a bare "#" stay as literal text.
        out += ch;
        ++i;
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

    qsizetype i = 0;
    while (i < scan.text().size()) {
        const QString &s = scan.text();
        const QChar ch = s.at(i);
        if (ch == u'`') {
            // Literal up to the closing backtick; an unclosed one runs to the end.
            flush();
            qsizetype j = s.indexOf(u'`', i + 1);
            if (j < 0)
                j = s.size();
            tokens.append({WizardToken::Type::Bold, s.mid(i + 1, j - i - 1)});
            i = j + 1;
            continue;
        }
        if (ch == u'#') {
            const qsizetype j = spliceDigitsEnd(s, i);
            if (j >= 0) {
                flush();
                scan.splice(num(s.mid(i + 1, j - i - 1)), j);
                i = 0;
                continue;
            }
        } else if (ch == u'<') {
            const qsizetype j = s.indexOf(u'>', i + 1);
            if (j >= 0) {
                flush();
                int n = 0;
                tokens.append(printField(s.mid(i + 1, j - i - 1), n));
                i = j + 2; // the field brings its own gap: the blank after ">" is dropped
                continue;
            }
        } else if (ch == u'[') {
            const qsizetype j = s.indexOf(u']', i + 1);
            if (j >= 0) {
                flush();
                int n = 0;
                tokens.append(printField(SelectKind + s.mid(i + 1, j - i - 1), n));
                if (n >= 1) {
                    scan.splice(n, j + 1);
                    i = 0;
                } else {
                    i = j + 2;
                }
                continue;
            }
        } else if (ch == u'\\') {
            if (i + 1 < s.size())
                run += s.at(i + 1);
            i += 2;
            continue;
        }
        // "?" is an ordinary character when painted.
        run += ch;
        ++i;
    }
    tokens.append({WizardToken::Type::Run, run});
    return tokens;
}
