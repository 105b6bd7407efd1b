// The reports window's Export action: the save dialog, the overwrite question, the file-error box
// and the closing messages, answered by script.
#include "backoffice/core/macro.h"
#include "backoffice/reportexportaction.h"
#include "desk/core/database.h"
#include "desk/engine/dayserial.h"
#include "mock/files.h"
#include "mock/filesizelimit.h"
#include "mock/mockclock.h"
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include <QFile>
#include <QLocale>
#include <QWidget>
#include <QtTest>

namespace {

// Runs ExportSelectedReport on its own, with a plain QWidget as parent, against a fresh folder
// whose database holds three customers. A ScriptedDialogService answers the save dialog and
// message boxes from a queue in the order they are asked, and records every request and text. init
// builds the clock, folder, customers, dialog service and window in that order, and cleanup drops
// them in reverse, so each slot starts from the same three rows. Expected texts are compared in
// full, so Unable and the reasons below must match the action's messages character for character.
const QString Unable =
    QStringLiteral("Unable to save to the specified file. Make sure the disk is not full or "
                   "write-protected and that the file is not currently in use");

// The file-error box names what is so below the fixed text.
QString unable(const QString &why)
{
    // Two CR-LF pairs leave one blank line between the fixed text and the reason. For example,
    // unable(NoFolder) gives Unable, an empty line, then "The folder does not exist.".
    return Unable + QStringLiteral("\r\n\r\n") + why;
}

// The reason shown when the chosen path lies in a folder that is not there, as with
// missing/report.csv below.
const QString NoFolder = QStringLiteral("The folder does not exist.");

// Gives the customer the card number "C" plus the id, so customer 2 gets "C2", and stores the
// opt-out flag as 1 or 0.
void addCustomer(int id, const QString &last, bool optOut, double spent)
{
    DbConnection().executeNonQuery(
        QStringLiteral(
            "INSERT INTO customers (customer_id, card_number, name_last, opt_out) VALUES (?, ?, ?, ?)"),
        {id, QStringLiteral("C%1").arg(id), last, optOut ? 1 : 0});
    // Only a positive amount adds a transaction, on one fixed day and with no points. Clark, added
    // with 0, therefore has no purchase at all.
    if (spent > 0)
        DbConnection().executeNonQuery(
            QStringLiteral(
                "INSERT INTO transactions (customer_id, amount, [date], points) VALUES (?, ?, ?, 0)"),
            {id, spent, DaySerial::fromDate(QDate(2026, 1, 5))});
}

// Builds the Macro the reports window would hand over. ID is fixed at 3, Kind picks the report
// type, and details carries the fields with their leading ^ but without the type digit, as in
// "^1^100^1^1".
Macro report(qint16 kind, const QString &details, const QString &title = QStringLiteral("A report"))
{
    Macro m;
    m.ID = 3;
    m.Kind = kind;
    m.Details = details;
    m.TitleText = title;
    return m;
}

} // namespace

// Each slot gets its own folder, dialog script and parent window from init, so answers queued in
// one slot never reach the next.
class TestReportExportAction : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<MockClock> m_clock;
    std::unique_ptr<ScriptedDialogService> m_dialogs;
    std::unique_ptr<QWidget> m_window;

    QString file(const QString &name) const { return m_folder->file(name); }

private slots:
    void init()
    {
        // Pins the default locale so anything formatted with it matches the English texts compared
        // below. cleanup puts the C locale back so later slots do not inherit it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_clock = std::make_unique<MockClock>();
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
        // Both tables are emptied before the three inserts, so every count in the expected
        // messages comes from these rows alone.
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM customers"));
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM transactions"));
        // Adams opted in and spent 150, Baker opted out with 20, and Clark has no purchases. An
        // export of every customer therefore writes three rows.
        addCustomer(1, QStringLiteral("Adams"), false, 150);
        addCustomer(2, QStringLiteral("Baker"), true, 20);
        addCustomer(3, QStringLiteral("Clark"), false, 0);
        m_dialogs = std::make_unique<ScriptedDialogService>();
        m_window = std::make_unique<QWidget>();
    }

    void cleanup()
    {
        m_window.reset();
        m_dialogs.reset();
        m_folder.reset();
        m_clock.reset();
        QLocale::setDefault(QLocale::c());
    }

    // Cancelling the save dialog does nothing at all.
    void cancelledDialog()
    {
        // The folder's file list is taken first so the last check proves the cancelled export
        // wrote nothing. No file answer is queued, so the save dialog comes back cancelled.
        const QStringList before = QDir(m_folder->path()).entryList(QDir::Files);
        // A null macro means no report is selected, which the data rows below show as an export of
        // every customer.
        ExportSelectedReport(m_window.get(), nullptr);
        QCOMPARE(m_dialogs->fileRequests().size(), 1);
        const FileRequest &request = m_dialogs->fileRequests().first();
        QCOMPARE(request.title, QStringLiteral("Save Customer File"));
        QCOMPARE(request.filter, QStringLiteral("Comma Separated (CSV)|*.csv"));
        QCOMPARE(request.defaultExtension, QStringLiteral("csv"));
        // Cancelling shows no message at all, not even the closing count.
        QVERIFY(m_dialogs->messages().isEmpty());
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), before);
    }

    // Kind 0 details read: at least or less than, the amount, ever/since/between, then the opt-in
    // choice. "^1^100^1^1" is at least $100, ever, opted in; only Adams with 150 qualifies, hence
    // the singular text. "^1^1000^1^2" asks for at least $1000 regardless of opting in, which
    // nobody reaches.
    void completionMessage_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<Macro>("macro");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing selected: every customer")
            << false << Macro() << "Processing complete. 3 profiles were exported.";
        QTest::newRow("active card") << true
                                     << report(3, QStringLiteral("^"),
                                               QStringLiteral("Customers who have an active card"))
                                     << "Processing complete. 3 profiles were exported.";
        QTest::newRow("one customer") << true << report(0, QStringLiteral("^1^100^1^1"))
                                      << "Processing complete. 1 profile was exported.";
        QTest::newRow("empty result")
            << true << report(0, QStringLiteral("^1^1000^1^2")) << "Search returned no results to export.";
    }

    void completionMessage()
    {
        QFETCH(bool, selected);
        QFETCH(Macro, macro);
        QFETCH(QString, message);
        const QString path = file(QStringLiteral("report.csv"));
        m_dialogs->answerFile(path);
        ExportSelectedReport(m_window.get(), selected ? &macro : nullptr);
        // texts holds every message shown, in order, so a single entry proves no question or error
        // came before the closing one.
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::Information);
        // Even the empty result leaves a file with its header line, unlike the most valuable
        // report with no places below.
        QVERIFY(Files::bytes(path).contains("customer_id,card_number"));
    }

    // No place to fill: the message, and the chosen file is not made.
    void mostValuableWithNoPlaces()
    {
        const QString path = file(QStringLiteral("top.csv"));
        m_dialogs->answerFile(path);
        // Kind 1 with "^1^1^1^2" is the 1 percent most valuable by amount, regardless of opt-in.
        // One percent of three customers does not reach one place, so the export stops before
        // creating the file.
        const Macro m = report(1, QStringLiteral("^1^1^1^2"));
        ExportSelectedReport(m_window.get(), &m);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("Search returned no results to export.")});
        QVERIFY(!QFile::exists(path));
    }

    // No brings the dialog back; Yes replaces the whole file.
    void overwriteQuestion()
    {
        const QString path = file(QStringLiteral("old.csv"));
        // The old file is 4000 bytes of 'x', far longer than the export, so a replacement that
        // only wrote over its start would leave some x behind.
        m_folder->writeFile(QStringLiteral("old.csv"), QByteArray(4000, 'x'));
        m_dialogs->answerFile(path);
        // Answers are taken in the order asked: first the file, No to the overwrite question, the
        // same file again, then Yes.
        m_dialogs->answer(MsgResult::No);
        m_dialogs->answerFile(path);
        m_dialogs->answer(MsgResult::Yes);
        ExportSelectedReport(m_window.get(), nullptr);
        QCOMPARE(m_dialogs->fileRequests().size(), 2);
        const QString question = QStringLiteral("Do you wish to overwrite the existing file 'old.csv'?");
        QCOMPARE(m_dialogs->texts(),
                 (QStringList{question, question,
                              QStringLiteral("Processing complete. 3 profiles were exported.")}));
        QCOMPARE(m_dialogs->messages().first().buttons, MsgButtons::YesNo);
        QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::Question);
        QVERIFY(!Files::bytes(path).contains('x'));
        // Four line ends: the header plus one row for each of the three customers, each ending in
        // CR-LF.
        QCOMPARE(Files::bytes(path).count("\r\n"), 4);
    }

    // No and then a cancelled dialog leave the file alone.
    void overwriteRefused()
    {
        const QString path = file(QStringLiteral("old.csv"));
        m_folder->writeFile(QStringLiteral("old.csv"), "keep");
        m_dialogs->answerFile(path);
        m_dialogs->answer(MsgResult::No);
        ExportSelectedReport(m_window.get(), nullptr);
        // After No the dialog opens again with no file answer left, so it cancels. The result is
        // one question, no closing message, and the file's bytes unchanged.
        QCOMPARE(m_dialogs->messages().size(), 1);
        QCOMPARE(Files::bytes(path), QByteArray("keep"));
    }

    // A file that cannot be written: Retry tries again, Ignore asks for another file.
    void fileErrorIgnoreChoosesAnotherFile()
    {
        const QString bad = file(QStringLiteral("missing/report.csv"));
        const QString good = file(QStringLiteral("report.csv"));
        m_dialogs->answerFile(bad);
        // Retry meets the same missing folder, so the error box shows twice. Ignore then goes back
        // to the save dialog, which takes the good path.
        m_dialogs->answer(MsgResult::Retry);
        m_dialogs->answer(MsgResult::Ignore);
        m_dialogs->answerFile(good);
        ExportSelectedReport(m_window.get(), nullptr);
        QCOMPARE(m_dialogs->texts(),
                 (QStringList{unable(NoFolder), unable(NoFolder),
                              QStringLiteral("Processing complete. 3 profiles were exported.")}));
        // The first message is the error box, since a file that does not exist brings no overwrite
        // question before it.
        QCOMPARE(m_dialogs->messages().first().buttons, MsgButtons::AbortRetryIgnore);
        QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::Critical);
        QCOMPARE(m_dialogs->fileRequests().size(), 2);
        QCOMPARE(Files::bytes(good).count("\r\n"), 4);
    }

    // A disk that fills up at the last block of the file: the file-error box, not the count, and
    // the file the export was to replace keeps its content. Retry meets the same full disk.
    void fullDiskKeepsTheOldFile()
    {
        // The reason expected once the size limit stops the write.
        const QString SizeLimit = QStringLiteral("The file has grown to the largest size the system allows.");
        const QString path = file(QStringLiteral("old.csv"));
        m_folder->writeFile(QStringLiteral("old.csv"), "yesterday's report");
        m_dialogs->answerFile(path);
        m_dialogs->answer(MsgResult::Yes);
        m_dialogs->answer(MsgResult::Retry);
        m_dialogs->answer(MsgResult::Abort);
        {
            // The limit holds only inside the braces, so the checks below read and list files
            // without it.
            const FileSizeLimit fullDisk(100);
            ExportSelectedReport(m_window.get(), nullptr);
        }
        QCOMPARE(m_dialogs->texts(),
                 (QStringList{QStringLiteral("Do you wish to overwrite the existing file 'old.csv'?"),
                              unable(SizeLimit), unable(SizeLimit)}));
        // The file the export was to replace keeps its old content after both failed attempts.
        QCOMPARE(Files::bytes(path), QByteArray("yesterday's report"));
        // Listing hidden files too shows that nothing else was left in the folder besides the
        // database and the untouched file.
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("loyalty.mdb"), QStringLiteral("old.csv")}));
    }

    void fileErrorAbort()
    {
        m_dialogs->answerFile(file(QStringLiteral("missing/report.csv")));
        m_dialogs->answer(MsgResult::Abort);
        ExportSelectedReport(m_window.get(), nullptr);
        // Abort ends after one error box, with no closing message, and the missing folder is not
        // created.
        QCOMPARE(m_dialogs->texts(), QStringList{unable(NoFolder)});
        QVERIFY(!QDir(file(QStringLiteral("missing"))).exists());

        // The next export works normally.
        m_dialogs->clear();
        m_dialogs->answerFile(file(QStringLiteral("next.csv")));
        ExportSelectedReport(m_window.get(), nullptr);
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("Processing complete. 3 profiles were exported."));
    }

    // A stored field that is not a number ends the export with a message and no file.
    void unreadableReport()
    {
        const QString path = file(QStringLiteral("report.csv"));
        m_dialogs->answerFile(path);
        // "1e3" in the amount field is refused by the export itself, before any file is created.
        const Macro m = report(0, QStringLiteral("^1^1e3^1^2"));
        ExportSelectedReport(m_window.get(), &m);
        QCOMPARE(m_dialogs->texts(),
                 QStringList{QStringLiteral(
                     "This report cannot be exported: its dollar amount \"1e3\" is not a number.")});
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(TestReportExportAction)
#include "testreportexportaction.moc"
