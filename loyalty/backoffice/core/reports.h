#pragma once

#include "editorvalues.h"
#include "macro.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class SentenceEditor;

// Saved customer reports: a sentence per report type, written in the report editor and kept
// as a macros row of type 2 whose details are the type digit followed by the editor's field
// data ("^" before each value). No title is stored; a report is listed by its sentence.

// The index of a report's editor and the leading digit of its stored details.
enum class ReportType : qint16
{
    DollarAmount = 0, // customers by the dollars they spent
    MostValuable = 1, // the top customers by amount or number of transactions
    Anniversary = 2,  // first purchase's anniversary within two dates
    ActiveCard = 3,   // every customer with an active card; no fields
};
constexpr int ReportTypeCount = 4;

// The field data an editor is emptied to; "" for the type without fields, which is never reloaded.
QString ReportDefaultData(int type);

// What a failed check reports; the later failing check of a run wins.
enum class ReportCheck
{
    Passed = 0,
    Incomplete = 1,     // "Please complete all fields before saving."
    AfterThe = 2,       // "Invalid entry after 'The'."
    AfterSpent = 3,     // "Invalid entry after 'spent ... $'."
    DateRange = 4,      // "Invalid date range."
    TooManyDigits = 5,  // "Numbers cannot be longer than 8 digits."
    Separator = 6,      // a value holding "^" or "\\": stored as it is, it would split the fields
    NotPlainNumber = 7, // a number typed as something else ("1e2", "5,00"), named in the message
};

// The outcome of the checks: the code, and for NotPlainNumber the value refused.
struct ReportCheckResult
{
    ReportCheckResult(ReportCheck c = ReportCheck::Passed) : check(c) {}

    ReportCheck check;
    NotPlainValue refused;

    friend bool operator==(const ReportCheckResult &result, ReportCheck c) { return result.check == c; }
};

// Checks the field values of an editor (field 1 first) before they are saved. Values are read
// by the number at their start (empty is 0) and compared exactly, without going through
// binary floating point. The dollar amount and the number of customers must be plain numbers
// (a number of customers whole): one that is not is refused as such in place of the checks on
// its own value and length, since the sentence shows only its leading number; a field left
// empty elsewhere still asks for all fields.
ReportCheckResult CheckReport(int type, const QStringList &values);
QString ReportCheckMessage(const ReportCheckResult &result);

// The window's editor of a report type (0 to 3); its own pattern is the type's sentence.
using ReportEditorOf = std::function<SentenceEditor &(int type)>;

// The report as plain text: the editor of its type renders data with its own pattern. Data
// that does not fit the pattern (a choice beyond its options) gives nullopt.
std::optional<QString> ReportSentence(SentenceEditor &editor, const QString &data);

// The details column of a report: the type digit, then the field data.
QString ReportDetails(int type, const QString &data);

// A saved report as its list item keeps it: ID the row's macro_id, TitleText its sentence,
// Details the field data, Kind the type; and the row's details exactly as read from it (null
// for NULL). A write goes through only while the row still holds them, so nothing another
// program stored since is overwritten unseen; after a write they are the text written.
struct SavedReport
{
    Macro macro;
    QString stored;
};

// The saved reports, newest first. Rows whose details do not name a report type, or whose
// data does not fit its pattern, are left out.
QList<SavedReport> LoadReports(const ReportEditorOf &editorOf);
// The report with macro_id id as LoadReports reads it, or nullopt when there is no such report
// or LoadReports would leave its row out.
std::optional<SavedReport> LoadReport(const ReportEditorOf &editorOf, qint32 id);
// Stores a new report, its sentence rendered by the editor of its type, and returns it with
// its new ID. Data the editor refuses throws std::invalid_argument, and nothing is stored.
SavedReport AddReport(SentenceEditor &editor, int type, const QString &data);

// The writes below change the report's row only while it holds report.stored. Else nothing is
// written and they throw ConflictError: Removed when the row is gone, Changed when it holds
// something else (LoadReport reads it as it is now). Other failures throw DbError.

// Writes new field data into the stored report; the report takes its new sentence and data,
// its kind stays. Data the editor refuses throws std::invalid_argument, as AddReport.
void UpdateReport(SentenceEditor &editor, SavedReport &report, const QString &data);
void DeleteReport(const SavedReport &report);
