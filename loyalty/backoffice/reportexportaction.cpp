/*
 * Runs the reports window's Export from start to finish. A file-scope flag lets only one export
 * run at a time, and a scope object clears that flag on every way out. The selected report is
 * copied, an output path is chosen, and ExportReport is called in a loop until it returns. A
 * file-write failure offers Abort, Retry or Ignore, where Ignore picks another file. A report or
 * database error is shown once and ends the export. The count of rows written decides the closing
 * message.
 */
#include "reportexportaction.h"

#include "backoffice/core/macro.h"
#include "backoffice/core/reportexport.h"
#include "desk/core/dialogservice.h"
#include "desk/core/wholefile.h"
#include "desk/engine/dberror.h"

#include <QFileInfo>

#include <optional>

namespace {

const QString NoResults = QStringLiteral("Search returned no results to export.");

// The output file, or "" when the user cancelled. An existing file is replaced only after a Yes.
QString chooseOutputFile()
{
    for (;;) {
        // Overwrite confirmation is off here because the loop asks its own question. A No brings
        // the save dialog back.
        const QString path = DialogService::instance().saveFile(
            {QStringLiteral("Save Customer File"), QStringLiteral("Comma Separated (CSV)|*.csv"),
             QStringLiteral("csv"), QString(), /*confirmOverwrite=*/false});
        if (path.isEmpty())
            return QString();
        if (!QFileInfo::exists(path))
            return path;
        if (MsgBox(QStringLiteral("Do you wish to overwrite the existing file '%1'?")
                       .arg(QFileInfo(path).fileName()),
                   MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes)
            return path;
    }
}

QString completionMessage(int count)
{
    // For example, 1 gives "1 profile was exported" and 3 gives "3 profiles were exported".
    return QStringLiteral("Processing complete. %1 profile%2 exported.")
        .arg(QString::number(count), count == 1 ? QStringLiteral(" was") : QStringLiteral("s were"));
}

bool g_running = false;

} // namespace

void ExportSelectedReport(QWidget *parent, const Macro *selected)
{
    Q_UNUSED(parent);
    // The window stays usable while rows are written; a second click waits for the first export.
    if (g_running)
        return;
    g_running = true;
    // The destructor clears g_running on every exit. That covers the early returns and any
    // exception not caught below.
    struct Done
    {
        ~Done() { g_running = false; }
    } done;

    const std::optional<Macro> report = selected ? std::optional<Macro>(*selected) : std::nullopt;
    QString path = chooseOutputFile();
    if (path.isEmpty())
        return;

    int count = 0;
    for (;;) {
        try {
            // After Retry the loop comes back here with the same path. After Ignore it comes back
            // with the newly chosen one.
            count = ExportReport(report ? &*report : nullptr, path);
            break;
        } catch (const ExportFileError &e) {
            // The old file, if any, is untouched: the new one is kept only when whole.
            const MsgResult answer = MsgBox(CannotSaveMessage() + QStringLiteral("\r\n\r\n") + e.reason(),
                                            MsgButtons::AbortRetryIgnore, MsgIcon::Critical);
            if (answer == MsgResult::Abort)
                return;
            // Cancelling the new file dialog ends the export.
            if (answer == MsgResult::Ignore) {
                path = chooseOutputFile();
                if (path.isEmpty())
                    return;
            }
        } catch (const ReportError &e) {
            MsgBox(e.message(), MsgButtons::Ok, MsgIcon::Exclamation);
            return;
        } catch (const DbError &e) {
            ShowFailure(QStringLiteral("The report could not be read from the database."), e,
                        MsgIcon::Critical);
            return;
        }
    }
    // A run that wrote no rows reports that the search found nothing, not "0 profiles were
    // exported".
    MsgBox(count == 0 ? NoResults : completionMessage(count), MsgButtons::Ok, MsgIcon::Information);
}
