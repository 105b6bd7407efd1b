#include "reports.h"

#include "editorvalues.h"
#include "desk/core/database.h"
#include "desk/core/sentenceeditor.h"
#include "desk/core/settings.h"
#include "desk/engine/dberror.h"

#include <QStringList>

#include <array>
#include <stdexcept>

namespace {

// Type 0: at least, amount and period empty, opt-in chosen. Type 1: number, unit and
// ranking empty, opt-in chosen. Type 2: both dates empty.
const std::array<QString, ReportTypeCount> Defaults = {
    QStringLiteral("^1^^^1"),
    QStringLiteral("^^^^1"),
    QStringLiteral("^^"),
    QString(),
};

bool validType(int type)
{
    return type >= 0 && type < ReportTypeCount;
}

// The number at the start of a field's text, held exactly: value = sign × digits × 10^exponent,
// digits without leading or trailing zeros. No number (or an empty text) is zero.
struct FieldNumber
{
    int sign = 0;
    QString digits;
    qint64 exponent = 0;
};

// Reads the number at the start of the text as every reader of the field reads it (the sentence
// editor shows it so, the export uses it so), held exactly.
FieldNumber valueOf(const QString &text)
{
    FieldNumber v;
    const QString number = LeadingNumberText(text);
    if (number.isEmpty())
        return v;
    const bool negative = number.startsWith(u'-');
    QString digits;
    qint64 exponent = 0;
    bool decimals = false;
    for (const QChar c : number) {
        if (c == u'.') {
            decimals = true;
        } else if (c.isDigit()) {
            digits += c;
            if (decimals)
                --exponent;
        }
    }
    qsizetype lead = 0;
    while (lead < digits.size() && digits[lead] == u'0')
        ++lead;
    digits.remove(0, lead);
    if (digits.isEmpty())
        return v;
    while (digits.endsWith(u'0')) {
        digits.chop(1);
        ++exponent;
    }
    v.sign = negative ? -1 : 1;
    v.digits = digits;
    v.exponent = exponent;
    return v;
}

int compareMagnitude(const FieldNumber &a, const FieldNumber &b)
{
    // Position of the leading digit decides first.
    const qint64 la = a.digits.size() + a.exponent;
    const qint64 lb = b.digits.size() + b.exponent;
    if (la != lb)
        return la < lb ? -1 : 1;
    const qsizetype len = qMax(a.digits.size(), b.digits.size());
    for (qsizetype k = 0; k < len; ++k) {
        const QChar ca = k < a.digits.size() ? a.digits[k] : QChar(u'0');
        const QChar cb = k < b.digits.size() ? b.digits[k] : QChar(u'0');
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

int compare(const FieldNumber &a, const FieldNumber &b)
{
    if (a.sign != b.sign)
        return a.sign < b.sign ? -1 : 1;
    if (a.sign == 0)
        return 0;
    const int m = compareMagnitude(a, b);
    return a.sign > 0 ? m : -m;
}

FieldNumber whole(int n)
{
    return valueOf(QString::number(n));
}

// The field values as the checks see them: element k is field k, "" beyond the last.
class Fields
{
public:
    explicit Fields(const QStringList &values) : m_d(QStringList{QString()} + values) {}

    QString text(int k) const { return k < m_d.size() ? m_d.at(k) : QString(); }
    bool empty(int k) const { return text(k).isEmpty(); }
    qsizetype length(int k) const { return text(k).size(); }
    int sign(int k) const { return valueOf(text(k)).sign; }
    bool zero(int k) const { return sign(k) == 0; }
    bool is(int k, int n) const { return compare(valueOf(text(k)), whole(n)) == 0; }
    bool atMost(int k, int n) const { return compare(valueOf(text(k)), whole(n)) <= 0; }
    bool below(int k, int j) const { return compare(valueOf(text(k)), valueOf(text(j))) < 0; }

private:
    QStringList m_d;
};

// A number filled in but not typed plainly is refused as such, naming it: the sentence shows
// only its leading number, so neither its value nor its length is what is wrong. Returns
// whether it was refused.
bool refuseUnplain(ReportCheckResult &result, const QString &text, NumberKind kind)
{
    if (text.isEmpty() || IsPlainNumberFor(text, kind))
        return false;
    result = ReportCheckResult(ReportCheck::NotPlainNumber);
    result.refused = {text, kind};
    return true;
}

ReportCheckResult checkDollarAmount(const Fields &d)
{
    ReportCheckResult code;
    if (d.is(1, 2) && d.zero(2))
        code = ReportCheck::AfterSpent;
    if (d.empty(2))
        code = ReportCheck::Incomplete;
    // The amount goes into the export's statement as a number: "1e2" or "12abc" would be shown
    // as one amount and refused or read as another there. A negative amount is no plain number
    // either.
    const bool unplain = refuseUnplain(code, d.text(2), NumberKind::Decimal);
    if (!unplain && d.length(2) > 8)
        code = ReportCheck::TooManyDigits;
    if (d.zero(3))
        return ReportCheck::Incomplete;
    if (d.is(3, 1)) {
        // Ever: the opt-in choice follows directly.
        if (d.zero(4))
            code = ReportCheck::Incomplete;
    } else if (d.is(3, 2)) {
        // Since: one date, then the opt-in choice.
        if (d.zero(4) || d.zero(5))
            code = ReportCheck::Incomplete;
    } else if (d.is(3, 3)) {
        // Between: two dates, then the opt-in choice.
        if (d.zero(6) || d.zero(4) || d.zero(5))
            code = ReportCheck::Incomplete;
        if (d.below(5, 4))
            code = ReportCheck::DateRange;
    }
    return code;
}

ReportCheckResult checkMostValuable(const Fields &d)
{
    ReportCheckResult code;
    // A percentage may have decimals; a number of customers is whole. The export reads either
    // as a number.
    const NumberKind kind = d.text(2) == QLatin1String("2") ? NumberKind::Whole : NumberKind::Decimal;
    const bool unplain = !d.empty(1) && !IsPlainNumberFor(d.text(1), kind);
    if (!unplain && d.length(1) > 8)
        code = ReportCheck::TooManyDigits;
    // Not 0 customers, and not more than all of them.
    if (!(!d.zero(1) && (d.text(2) != QLatin1String("1") || d.atMost(1, 100))))
        code = ReportCheck::AfterThe;
    refuseUnplain(code, d.text(1), kind);
    if (!(!d.zero(3) && !d.empty(1) && !d.zero(2)))
        code = ReportCheck::Incomplete;
    if (d.zero(4))
        code = ReportCheck::Incomplete;
    return code;
}

ReportCheckResult checkAnniversary(const Fields &d)
{
    ReportCheckResult code;
    if (d.zero(1) || d.zero(2))
        code = ReportCheck::Incomplete;
    if (d.below(2, 1))
        code = ReportCheck::DateRange;
    return code;
}

// The type before the first "^" as a whole number, or -1 when it names no report type.
int typeOf(const QString &details)
{
    const qsizetype caret = details.indexOf(u'^');
    bool ok = false;
    const int type = details.left(caret < 0 ? details.size() : caret).trimmed().toInt(&ok);
    return ok && validType(type) ? type : -1;
}

// Rendered for a report about to be stored: its data came from the editor, so a refusal is
// a fault of the editor's pattern, and nothing is stored.
QString sentenceOf(SentenceEditor &editor, const QString &data)
{
    const std::optional<QString> sentence = ReportSentence(editor, data);
    if (!sentence)
        throw std::invalid_argument("The report's fields do not fit its sentence.");
    return *sentence;
}

// The details as read, bound so that "details IS ?" also matches a row read as NULL.
QVariant asRead(const QString &stored)
{
    return stored.isNull() ? QVariant() : QVariant(stored);
}

// Called inside the unit of a write that matched no row: tells a report gone from one changed.
[[noreturn]] void throwConflict(Connection &db, qint32 id)
{
    const bool there =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM macros WHERE macro_id = ? AND type = 2"), {id})
            .toInt() > 0;
    if (!there)
        throw ConflictError(ConflictError::Kind::Removed,
                            QStringLiteral("The report is no longer in the database."));
    throw ConflictError(ConflictError::Kind::Changed,
                        QStringLiteral("The report was changed elsewhere since it was read."));
}

// The report a row holds as the list keeps it, or nullopt when the list leaves the row out.
std::optional<SavedReport> reportFromRow(const ReportEditorOf &editorOf, qint32 id, const QString &stored)
{
    const int type = typeOf(stored);
    if (type < 0)
        return std::nullopt;
    SavedReport saved;
    saved.macro.ID = id;
    saved.macro.Kind = qint16(type);
    saved.macro.Details = stored.mid(1);
    const std::optional<QString> sentence = ReportSentence(editorOf(type), saved.macro.Details);
    if (!sentence)
        return std::nullopt;
    saved.macro.TitleText = *sentence;
    saved.stored = stored;
    return saved;
}

} // namespace

QString ReportDefaultData(int type)
{
    return validType(type) ? Defaults[type] : QString();
}

ReportCheckResult CheckReport(int type, const QStringList &values)
{
    if (!StorableValues(values))
        return ReportCheck::Separator;
    const Fields d(values);
    switch (type) {
    case int(ReportType::DollarAmount):
        return checkDollarAmount(d);
    case int(ReportType::MostValuable):
        return checkMostValuable(d);
    case int(ReportType::Anniversary):
        return checkAnniversary(d);
    default:
        return ReportCheck::Passed;
    }
}

QString ReportCheckMessage(const ReportCheckResult &result)
{
    switch (result.check) {
    case ReportCheck::Passed:
        return QString();
    case ReportCheck::Incomplete:
        return QStringLiteral("Please complete all fields before saving.");
    case ReportCheck::AfterThe:
        return QStringLiteral("Invalid entry after 'The'.");
    case ReportCheck::AfterSpent:
        return QStringLiteral("Invalid entry after 'spent ... $'.");
    case ReportCheck::DateRange:
        return QStringLiteral("Invalid date range.");
    case ReportCheck::TooManyDigits:
        return QStringLiteral("Numbers cannot be longer than 8 digits.");
    case ReportCheck::Separator:
        return QStringLiteral("The characters ^ and \\ cannot be used in a report's fields.");
    case ReportCheck::NotPlainNumber:
        return NotPlainNumberMessage(result.refused);
    }
    return QString();
}

std::optional<QString> ReportSentence(SentenceEditor &editor, const QString &data)
{
    // Empty data would mean the editor's current values, which belong to another report.
    return editor.Text(data.isEmpty() ? QStringLiteral("^") : data);
}

QString ReportDetails(int type, const QString &data)
{
    return QString::number(type) + data;
}

QList<SavedReport> LoadReports(const ReportEditorOf &editorOf)
{
    QList<SavedReport> reports;
    Recordset rs = DbConnection().execute(
        QStringLiteral("SELECT macro_id, details FROM macros WHERE type = 2 ORDER BY macro_id DESC"));
    for (; !rs.eof(); rs.moveNext()) {
        if (std::optional<SavedReport> saved =
                reportFromRow(editorOf, rs.value(QStringLiteral("macro_id")).toInt(),
                              rs.value(QStringLiteral("details")).toString()))
            reports.append(*saved);
    }
    rs.close();
    return reports;
}

std::optional<SavedReport> LoadReport(const ReportEditorOf &editorOf, qint32 id)
{
    Recordset rs = DbConnection().execute(
        QStringLiteral("SELECT details FROM macros WHERE macro_id = ? AND type = 2"), {id});
    if (rs.eof())
        return std::nullopt;
    const QString stored = rs.value(0).toString();
    rs.close();
    return reportFromRow(editorOf, id, stored);
}

// The sentence is rendered once the row is written: rendering resets the editor's field count
// until it is painted again, which a failed write must not do to the sentence it keeps. A
// refused rendering takes the row back.
SavedReport AddReport(SentenceEditor &editor, int type, const QString &data)
{
    Connection &db = DbConnection();
    Transaction unit(db);
    SavedReport saved;
    saved.macro.Details = data;
    saved.macro.Kind = qint16(type);
    saved.stored = ReportDetails(type, data);
    db.executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (2, ?)"), {saved.stored});
    saved.macro.ID = qint32(db.lastInsertRowId());
    saved.macro.TitleText = sentenceOf(editor, data);
    unit.commit();
    return saved;
}

void UpdateReport(SentenceEditor &editor, SavedReport &report, const QString &data)
{
    Connection &db = DbConnection();
    Transaction unit(db);
    const QString details = ReportDetails(report.macro.Kind, data);
    const int changed = db.executeNonQuery(
        QStringLiteral("UPDATE macros SET details = ? WHERE macro_id = ? AND type = 2 AND details IS ?"),
        {details, report.macro.ID, asRead(report.stored)});
    if (changed != 1)
        throwConflict(db, report.macro.ID);
    const QString sentence = sentenceOf(editor, data);
    unit.commit();
    report.macro.TitleText = sentence;
    report.macro.Details = data;
    report.stored = details;
}

void DeleteReport(const SavedReport &report)
{
    Connection &db = DbConnection();
    Transaction unit(db);
    const int deleted = db.executeNonQuery(
        QStringLiteral("DELETE FROM macros WHERE macro_id = ? AND type = 2 AND details IS ?"),
        {report.macro.ID, asRead(report.stored)});
    if (deleted != 1)
        throwConflict(db, report.macro.ID);
    unit.commit();
}
