#include "hyperwizardmodel.h"

#include "controlerror.h"
#include "wizardtoken.h"
#include "wizarddata.h"
#include "wizarddate.h"
#include "wizardvalue.h"
#include "common/splitescaped.h"

#include <QTextBoundaryFinder>

using namespace WizardValue;

namespace {

constexpr int MaxLink = 32752; // growing by 15 past this would overflow the bound
constexpr int MaxFields = 32767;

// Trims blanks only: a tab or a line break at either end is part of the value.
QString trimBlanks(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b) == u' ')
        ++b;
    while (e > b && s.at(e - 1) == u' ')
        --e;
    return s.mid(b, e - b);
}

// Where the first n characters of s end, counting them as a reader does: a letter with its
// combining marks, or a character that takes two UTF-16 units (an emoji), is one character, so a
// cut there never leaves half of one. The end of s when it has no more than n.
qsizetype endOfCharacters(const QString &s, int n)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, s);
    qsizetype end = 0;
    for (int k = 0; k < n && end >= 0 && end < s.size(); ++k)
        end = characters.toNextBoundary();
    return end < 0 ? s.size() : end;
}

} // namespace

HyperWizardModel::HyperWizardModel(QObject *parent) : QObject(parent)
{
    m_links.resize(16);
}

HyperWizardModel::~HyperWizardModel() = default;

QString HyperWizardModel::Text(const QString &data, const QString &pattern, bool dump)
{
    WizardPattern segments = m_pattern;
    if (!pattern.isEmpty()) {
        segments = WizardPattern(pattern);
        if (dump) {
            // The loaded values are laid out once, at the end.
            m_pattern = segments;
            emit propertyChanged(QStringLiteral("Pattern"));
        }
    }

    QStringList values;
    if (!data.isEmpty()) {
        values = WizardData::read(data);
    } else {
        for (int k = 1; k <= m_fieldCount; ++k)
            values.append(GetLink(k).Value);
    }

    m_fieldCount = 0;
    WizardPattern::FieldVisitor load;
    if (dump) {
        load = [this](int field, const QString &kind, const QString &value) {
            OHyperlink &rec = GetLink(field);
            rec.Kind = kind;
            rec.Value = value;
        };
    }
    const QString out = segments.render(values, load);
    if (dump)
        refresh();
    return out;
}

QString HyperWizardModel::Data(int index, const QString &newValue)
{
    if (index < 1 || index > linkBound() || !m_links[index - 1])
        return QString();
    OHyperlink &rec = *m_links[index - 1];
    const QString old = rec.Value;
    if (newValue.startsWith(u'^')) {
        rec.Value = newValue.mid(1);
        refresh();
    }
    return old;
}

void HyperWizardModel::setPattern(const QString &pattern)
{
    m_pattern = WizardPattern(pattern);
    emit propertyChanged(QStringLiteral("Pattern"));
    refresh();
}

void HyperWizardModel::setValue(const QString &)
{
    throw ControlError(m_designMode ? ControlError::SetNotPermitted : ControlError::SetNotSupportedAtRuntime);
}

void HyperWizardModel::loadPattern(const QString &pattern)
{
    m_pattern = WizardPattern(pattern);
}

QString HyperWizardModel::wizardData()
{
    return WizardData::write(values());
}

QStringList HyperWizardModel::values()
{
    QStringList values;
    for (int k = 1; k <= m_fieldCount; ++k)
        values.append(Data(k));
    return values;
}

OHyperlink &HyperWizardModel::GetLink(int n)
{
    if (n < 1)
        throw ControlError(ControlError::SubscriptOutOfRange);
    if (n > MaxLink)
        throw ControlError(ControlError::Overflow);
    if (n > linkBound())
        m_links.resize(n + 15);
    auto &slot = m_links[n - 1];
    if (!slot)
        slot = std::make_unique<OHyperlink>();
    return *slot;
}

QList<WizardToken> HyperWizardModel::layout()
{
    if (m_pattern.isEmpty())
        return {};
    m_fieldCount = 0;
    return m_pattern.layout([this](const QString &kind, int &splice) { return printField(kind, splice); });
}

WizardToken HyperWizardModel::printField(const QString &kind, int &splice)
{
    QString value = GetLink(m_fieldCount + 1).Value;
    if (m_fieldCount == MaxFields)
        throw ControlError(ControlError::Overflow);
    ++m_fieldCount;
    OHyperlink &rec = *m_links[m_fieldCount - 1];

    // The field at this position changed kind since the last layout: its value is stale.
    if (kind != rec.Kind)
        value.clear();
    rec.Kind = kind;

    QString shown;
    splice = 0;
    if (kind.startsWith(QLatin1String("text")) || kind.startsWith(QLatin1String("number"))) {
        rec.Value = value;
        if (value.isEmpty()) {
            shown = u'<' + kind + u'>';
        } else if (kind == QLatin1String("text")) {
            const QString whole = trimBlanks(value);
            const qsizetype cut = endOfCharacters(whole, 16);
            shown = u'"' + trimBlanks(whole.left(cut)) +
                    (cut < whole.size() ? QStringLiteral("\u2026") : QString()) + u'"';
        } else {
            shown = str(num(value));
        }
    } else if (kind == QLatin1String("date")) {
        if (value.isEmpty()) {
            shown = QStringLiteral("<date>");
            rec.Value.clear();
        } else {
            const auto serial = WizardDate::wholeSerial(value);
            if (!serial)
                throw ControlError(ControlError::TypeMismatch);
            shown = WizardDate::format(WizardDate::toDate(*serial));
            rec.Value = QString::number(*serial);
        }
    } else if (kind.startsWith(SelectKind)) {
        QString list = kind;
        if (isStarredChoice(list)) {
            list.remove(SelectKind.size(), 1);
            if (num(value) == 0)
                value = QStringLiteral("1");
        }
        rec.Value = value;
        // Element 0 is "<select>", so option k is element k.
        const QStringList parts =
            SplitEscaped(element(SplitEscaped(list, QStringLiteral(";")), num(value)), QStringLiteral("|"));
        shown = element(parts, 0);
        if (parts.size() > 1)
            splice = toInteger(parts.at(1));
    } else {
        // Kinds the pattern language does not know show their value and keep it.
        shown = value;
    }

    WizardToken token;
    token.type = WizardToken::Type::Field;
    token.text = shown;
    token.field = m_fieldCount;
    token.kind = rec.Kind;
    token.value = rec.Value;
    return token;
}

int HyperWizardModel::LinkAt(double x, double y, double scrollValue, double lineHeight) const
{
    const int v = nearest(scrollValue);
    for (int i = 1; i <= m_fieldCount && i <= linkBound(); ++i) {
        const OHyperlink *rec = m_links[i - 1].get();
        if (!rec)
            continue;
        if (rec->PosX <= x && x <= rec->PosX + rec->Width && rec->PosY - v * lineHeight <= y &&
            y <= rec->PosY - (v - 1) * lineHeight)
            return i;
    }
    return 0;
}

void HyperWizardModel::refresh()
{
    layout();
    emit repaintRequested();
}
