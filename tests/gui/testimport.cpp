// The import and restore window: template, CSV import and restore, driven by clicks and keys.
#include "mock/filesizelimit.h"
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include "backoffice/core/customerimport.h"
#include "backoffice/frmadmin.h"
#include "backoffice/frmimport.h"
#include "desk/core/database.h"
#include "desk/core/cardsearch.h"
#include "desk/core/settings.h"
#include "desk/frmbrowse.h"
#include "desk/frmprofile.h"
#include "ui_frmprofile.h"
#include "hybutton/hybutton.h"
#include "titlebox/titlebox.h"
#include "ui_frmadmin.h"
#include "ui_frmimport.h"

#include <QFile>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <sqlite3.h>

#include "guitest.h"

using namespace GuiTest;

namespace {

// The text shown before the first import of a run. It is compared in full, CRLF breaks included,
// so any wording or line-break change must be made here too.
const QString Warning =
    QStringLiteral("Existing records with matching IDs will be overwritten.\r\n"
                   "Existing records with matching card numbers will lose their cards.\r\n"
                   "Records with missing IDs will be assigned new ones.");
// The only message after an import that stores every row. Partial imports show a count and a row
// number instead.
const QString Success = QStringLiteral("The import was successful.");

// Reads the first value of a query through a fresh DbConnection as an int. A NULL or non-numeric
// result comes back as 0 through QVariant::toInt, so use scalar when NULL must be told apart.
int count(const QString &sql, const QVariantList &params = {})
{
    return DbConnection().scalar(sql, params).toInt();
}

// Leaves the value as a QVariant so callers can test isNull for a database NULL, as the card and
// name checks below do.
QVariant scalar(const QString &sql, const QVariantList &params = {})
{
    return DbConnection().scalar(sql, params);
}

// Every customer row, all columns, one line each, in key order.
QStringList customerRows()
{
    QStringList lines;
    // ORDER BY customer_id sorts numerically, so a negative ID such as -5 comes first in the
    // expected rows of rowsOfEveryPath.
    for (Recordset rs =
             DbConnection().execute(QStringLiteral("SELECT * FROM customers ORDER BY customer_id"));
         !rs.eof(); rs.moveNext()) {
        QStringList cells;
        // Cells follow the table's column order. A NULL is written as "<null>" so it differs from
        // an empty string in the expected lines.
        for (int i = 0; i < rs.fieldCount(); ++i)
            cells << (rs.value(i).isNull() ? QStringLiteral("<null>") : rs.value(i).toString());
        // Each row stays one list entry even when a cell holds a line break, as with the
        // "two\r\nlines" note. A '|' inside a cell would not be escaped.
        lines << cells.join(u'|');
    }
    return lines;
}

} // namespace

// Drives the import window with real clicks and key presses. A ScriptedDialogService answers every
// file and message dialog, and each test function gets a fresh TestFolder database. init opens the
// window over a shown opener widget; cleanup closes every window before the folder and dialog
// service are released.
class TestImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestFolder> m_folder;
    // Holds the answers queued before a click (answerFile, answer) and records the texts, messages
    // and file requests the window makes. Tests read these back after each action.
    std::unique_ptr<ScriptedDialogService> m_dialogs;
    // Passed to showOwnedBy; tests check whether it is enabled to tell if the import window still
    // blocks it.
    QPointer<QWidget> m_opener; // closeAll drops it with the other windows

    // Tests rely on this being null once the window unloads, which is how a closed window is
    // detected (QVERIFY(!window())).
    frmImport *window() { return frmImport::existing(); }

    // instance() creates or returns the window. Waiting until it is exposed lets the first click
    // or key reach it; a failed wait records a failure but only returns from this helper.
    void open()
    {
        frmImport::instance()->showOwnedBy(m_opener);
        QVERIFY(QTest::qWaitForWindowExposed(window()));
    }

    // Chooses a file in the open dialog through the Browse button.
    void browse(const QString &name, const QByteArray &content)
    {
        // The file is written before the answer is queued, so the dialog hands back a path with
        // the given content already on disk.
        m_folder->writeFile(name, content);
        m_dialogs->answerFile(m_folder->file(name));
        click(window()->form()->btnBrowse);
        // Lets the queued work finish before the caller reads messages, rows or window state.
        settle();
    }

private slots:
    void init()
    {
        // A new service per test, so recorded texts and unused answers never carry over between
        // test functions.
        m_dialogs = std::make_unique<ScriptedDialogService>();
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
        // Customers are emptied so every count starts at zero. Transactions are not cleared here;
        // tests that check them insert their own.
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM customers"));
        // Skips the one-time warning, so most tests see only the import's own messages. Tests of
        // the warning set it false themselves.
        frmImport::ImportWarned = true;
        m_opener = new QWidget;
        m_opener->show();
        open();
    }

    void cleanup()
    {
        // Windows are closed while the database and dialog service still exist; the folder and
        // service are released only after that.
        closeAll();
        m_folder.reset();
        m_dialogs.reset();
    }

    void layoutAsStored()
    {
        // Checks the window as it first appears, before any import.
        auto *f = window()->form();
        QCOMPARE(window()->windowTitle(), QStringLiteral("Brightstub Loyalty"));
        QCOMPARE(f->Label2->text(), QStringLiteral("Import/Restore"));
        QCOMPARE(f->TitleBox6->banner()->Text1().toString(),
                 QStringLiteral("Restore Backup or Import Customer Profiles"));
        QCOMPARE(f->TitleBox3->banner()->Text1().toString(),
                 QStringLiteral("Step #1 - Prepare CSV File (optional)"));
        QCOMPARE(f->TitleBox4->banner()->Text1().toString(), QStringLiteral("Step #2 - Import & Verify"));
        QCOMPARE(f->btnTemp->button()->Caption(), QStringLiteral("this file"));
        QCOMPARE(f->btnBrowse->button()->Caption(), QStringLiteral("Browse..."));
        QCOMPARE(f->btnCancel->button()->Caption(), QStringLiteral("CANCEL"));
        // The bar stays hidden until an import runs; refusedRowReported shows it visible
        // afterwards.
        QVERIFY(!f->ProgressBar1->isVisible());
        QVERIFY(!f->cLogo->pixmap().isNull());
        // The window blocks its owner while it is up; tests that close the window check the opener
        // is enabled again.
        QVERIFY(!m_opener->isEnabled());
    }

    // "this file" is a link: the skinned button's plain look, sized to its caption, underlined
    // only under the pointer, and out of the Tab order like every skinned button.
    void templateLinkIsALink()
    {
        auto *f = window()->form();
        auto *link = qobject_cast<HyButton *>(f->btnTemp->widget());
        QVERIFY(link);
        QVERIFY(link->AutoSize());
        QCOMPARE(link->Alignment(), 0);
        QCOMPARE(link->MousePointer(), 99);
        // AutoSize must make the widget exactly as wide as the caption's advance in the link's own
        // font, with no padding.
        QCOMPARE(f->btnTemp->width(), QFontMetrics(link->Font(), link).horizontalAdvance(link->Caption()));
        QVERIFY(!link->Font().underline());
        QVERIFY(link->FontHover().underline());

        // Kept so the hover change is proven by the pixels drawn, not only by the Hover flag.
        const QImage atRest = link->grab().toImage();
        // To the window itself: the opener lies under the same place on the offscreen screen.
        QTest::mouseMove(window()->windowHandle(), link->mapTo(window(), QPoint(2, link->height() / 2)));
        QVERIFY(link->Hover());
        QVERIFY(link->grab().toImage() != atRest);
        // (2, 2) of the window lies outside the link, so hover must end.
        QTest::mouseMove(window()->windowHandle(), QPoint(2, 2));
        QVERIFY(!link->Hover());

        // Keyboard focus and Tab only work in the active window.
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        // Six Tab presses; before each, focus must be on neither the link's wrapper nor its
        // button. When nothing has focus, the key goes to the window itself.
        for (int i = 0; i < 6; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus != f->btnTemp && focus != link);
            QTest::keyClick(focus ? focus : window(), Qt::Key_Tab);
        }
    }

    void templateSaved()
    {
        const QString path = m_folder->file(QStringLiteral("template.csv"));
        // The old content is longer than the template line, so a write that kept stale trailing
        // bytes would fail the readAll comparison.
        m_folder->writeFile(QStringLiteral("template.csv"),
                            "old content that is longer than the template line itself");
        m_dialogs->answerFile(path);
        click(window()->form()->btnTemp);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(),
                 QByteArray("customer_id,card_number,notes,name_pref,name_first,name_last,dob,phone,"
                            "email,post_street,post_city,post_state,post_code,opt_out\r\n"));
        // The save dialog's arguments. The filter is written as description|pattern pairs.
        const FileRequest request = m_dialogs->fileRequests().last();
        QCOMPARE(request.title, QStringLiteral("Save Template"));
        QCOMPARE(request.filter, QStringLiteral("Customer Profiles (CSV)|*.csv"));
        QCOMPARE(request.defaultExtension, QStringLiteral("csv"));
        // The file dialog asks no overwrite question of its own.
        QVERIFY(!request.confirmOverwrite);
        QVERIFY(window());
        // A successful save shows no message, and the window stays open.
        QVERIFY(m_dialogs->texts().isEmpty());
    }

    // A disk that fills up at the template's one block: the message for a file that cannot be
    // written, and the file it was to replace keeps its content.
    void templateOnAFullDisk()
    {
        const QString path = m_folder->file(QStringLiteral("template.csv"));
        m_folder->writeFile(QStringLiteral("template.csv"), "the shop's own columns");
        m_dialogs->answerFile(path);
        {
            // The limit lives only inside this block, so the file reads and directory listing
            // below run without it.
            const FileSizeLimit fullDisk(40);
            click(window()->form()->btnTemp);
        }
        QCOMPARE(m_dialogs->messages().size(), 1);
        QVERIFY2(m_dialogs->lastText().startsWith(
                     QStringLiteral("Unable to save to the specified file. Make sure the disk is not full or "
                                    "write-protected and that the file is not currently in use")),
                 qPrintable(m_dialogs->lastText()));
        QCOMPARE(m_dialogs->messages().last().icon, MsgIcon::Critical);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("the shop's own columns"));
        // Hidden files are listed too, so any leftover temporary or backup copy beside the
        // template would fail this check.
        QCOMPARE(QDir(m_folder->path()).entryList({QStringLiteral("*template*")}, QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("template.csv")});
        QVERIFY(window());
    }

    void partialColumnsInOtherOrder()
    {
        // The header names only two columns, in non-template order. Values map by header name, and
        // the columns not named stay NULL, as the Smith check shows.
        browse(QStringLiteral("some.csv"), "name_last,card_number\r\nSmith,1001\r\nJones,1002\r\n");
        QCOMPARE(m_dialogs->texts(), QStringList{Success});
        QCOMPARE(int(m_dialogs->messages().last().icon), int(MsgIcon::Information));
        const FileRequest request = m_dialogs->fileRequests().last();
        // Browse's dialog offers CSV for import and MDB for restore; which one runs follows from
        // the chosen file.
        QCOMPARE(request.title, QStringLiteral("Import/Restore"));
        QCOMPARE(request.filter,
                 QStringLiteral("Customer Profiles (CSV)|*.csv|Microsoft Database(MDB)|*.mdb"));
        // A full success unloads the window and re-enables the opener.
        QVERIFY(!window());
        QVERIFY(m_opener->isEnabled());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM customers")), 2);
        QCOMPARE(scalar(QStringLiteral("SELECT card_number FROM customers WHERE name_last = 'Jones'")),
                 QVariant(QStringLiteral("1002")));
        QVERIFY(
            scalar(QStringLiteral("SELECT name_first FROM customers WHERE name_last = 'Smith'")).isNull());
    }

    void undefinedColumnRefusesFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("column");
        // "Email" is refused although "email" is a template column, so header names are matched
        // with case.
        QTest::newRow("Email") << QByteArray("name_last,Email\r\nSmith,a@b.c\r\n") << "Email";
        QTest::newRow("phone2") << QByteArray("phone2,name_last\r\n555,Smith\r\n") << "phone2";
        // The template's 14 columns plus one more; only the extra name is reported.
        QTest::newRow("fifteen columns")
            << (TemplateLine() + QStringLiteral(",extra\r\n")).toLatin1() << "extra";
    }

    void undefinedColumnRefusesFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, column);
        // With the warning still pending, the refusal is the only message. The check on
        // ImportWarned shows a refused file does not count as warned.
        frmImport::ImportWarned = false;
        browse(QStringLiteral("bad.csv"), content);
        QCOMPARE(m_dialogs->texts(),
                 QStringList{QStringLiteral("This file contains an undefined column '") + column +
                             QStringLiteral("'.\r\nPlease remove it before proceeding.")});
        // A plain OK box with no icon, unlike the Information icon of a success.
        QCOMPARE(int(m_dialogs->messages().last().buttons), int(MsgButtons::Ok));
        QCOMPARE(int(m_dialogs->messages().last().icon), int(MsgIcon::None));
        QVERIFY(window());
        QVERIFY(!frmImport::ImportWarned);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM customers")), 0);
    }

    void warningOncePerRun()
    {
        frmImport::ImportWarned = false;
        // Cancel at the warning: nothing is stored and the window stays, so the user can choose
        // again.
        m_dialogs->answer(MsgResult::Cancel);
        browse(QStringLiteral("a.csv"), "name_last\r\nFirst\r\n");
        QCOMPARE(m_dialogs->texts(), QStringList{Warning});
        QCOMPARE(int(m_dialogs->messages().last().buttons), int(MsgButtons::OkCancel));
        QCOMPARE(int(m_dialogs->messages().last().icon), int(MsgIcon::Information));
        QVERIFY(window());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM customers")), 0);

        // clear drops the recorded texts, so each stage below compares only its own messages.
        m_dialogs->clear();
        m_dialogs->answer(MsgResult::Ok);
        browse(QStringLiteral("a.csv"), "name_last\r\nFirst\r\n");
        // After OK, the warning and then the success appear, and the window closes.
        QCOMPARE(m_dialogs->texts(), (QStringList{Warning, Success}));
        QVERIFY(!window());

        // Reopened, the window imports at once.
        m_dialogs->clear();
        // The flag is static on frmImport, so a new window in the same run skips the warning.
        open();
        browse(QStringLiteral("b.csv"), "name_last\r\nSecond\r\n");
        QCOMPARE(m_dialogs->texts(), QStringList{Success});
        // First and Second, one from each successful import.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM customers")), 2);
    }

    void existingIdReplaced()
    {
        DbConnection().executeNonQuery(QStringLiteral(
            "INSERT INTO customers (customer_id, card_number, name_last) VALUES (7, 'A7', 'Old')"));
        // A transaction for customer 7 exists before the import, so the check at the end shows
        // replacing the customer keeps its history.
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO transactions (customer_id, amount, date, "
                                                      "points, redeemed) VALUES (7, 10, 45000, 10, 0)"));
        browse(QStringLiteral("seven.csv"), "customer_id,card_number,name_last,opt_out\r\n7,B7,New,Yes\r\n");
        QCOMPARE(m_dialogs->texts(), QStringList{Success});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM customers")), 1);
        // Three columns checked in one value: "New", "B7", and opt_out "Yes" stored as 1.
        QCOMPARE(scalar(QStringLiteral(
                     "SELECT name_last || card_number || opt_out FROM customers WHERE customer_id = 7")),
                 QVariant(QStringLiteral("NewB71")));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM transactions WHERE customer_id = 7")), 1);
    }

    void rowWithoutIdTakesCard()
    {
        DbConnection().executeNonQuery(
            QStringLiteral("INSERT INTO customers (customer_id, card_number, name_last) VALUES (3, 'O''Neil "
                           "1', 'Holder'), (9, 'X', 'Other')"));
        // The card holds an apostrophe and a space, so any quoting fault would lose or split it.
        browse(QStringLiteral("card.csv"), "customer_id,name_first,card_number\r\n,Ann,O'Neil 1\r\n");
        QCOMPARE(m_dialogs->texts(), QStringList{Success});
        // With no ID, Ann gets 10, one past the highest key 9.
        QCOMPARE(scalar(QStringLiteral("SELECT customer_id FROM customers WHERE name_first = 'Ann'")),
                 QVariant(10));
        QCOMPARE(scalar(QStringLiteral("SELECT card_number FROM customers WHERE name_first = 'Ann'")),
                 QVariant(QStringLiteral("O'Neil 1")));
        // The former holder stays a customer but loses its card to NULL.
        QVERIFY(scalar(QStringLiteral("SELECT card_number FROM customers WHERE customer_id = 3")).isNull());
    }

    // The bar shows a row once it is committed, never before: a crash can take back no row the
    // administrator saw counted. The rows go in one batch here, so it jumps to the end at the end.
    void barCountsRowsCommitted()
    {
        QByteArray content("name_last\r\n");
        for (int i = 1; i <= 50; ++i)
            content += "Name" + QByteArray::number(i) + "\r\n";
        // A second connection sees only committed rows, so it measures what a crash could not take
        // back.
        Connection other;
        other.open(m_folder->databasePath(), DatabasePassword());
        QList<QPair<int, int>> shown; // the bar's value, the rows another program finds then
        // At each bar change, records the bar value next to the row count the other connection
        // sees at that moment.
        connect(window()->form()->ProgressBar1, &QProgressBar::valueChanged, this, [&](int value) {
            shown << qMakePair(value, other.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt());
        });
        browse(QStringLiteral("rows.csv"), content);
        QCOMPARE(m_dialogs->texts(), QStringList{Success});
        QVERIFY(!shown.isEmpty());
        // At every step, the bar may not run ahead of the committed count.
        for (const auto &[value, committed] : std::as_const(shown))
            QVERIFY2(value <= committed,
                     qPrintable(QStringLiteral("%1 shown, %2 committed").arg(value).arg(committed)));
        QCOMPARE(shown.last().first, 50);
    }

    void refusedRowReported()
    {
        // An empty dob is allowed and stored as NULL; "someday" on the third data row is refused.
        // Row numbers count data rows, not the header.
        browse(QStringLiteral("rows.csv"),
               "name_last,dob\r\nOne,7-Mar-1985\r\nTwo,\r\nThree,someday\r\nFour,1-Jan-1990\r\n");
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral(
                                         "2 rows were successfully imported.\r\nRow 3 has an invalid 'dob' "
                                         "value - this value should be a "
                                         "date in the format 'D-MMM-YYYY' or nothing at all.\r\nPlease "
                                         "remove the first 2 rows from the "
                                         "import file before trying again to avoid creating duplicates.")});
        QCOMPARE(int(m_dialogs->messages().last().icon), int(MsgIcon::None));
        QVERIFY(window());
        // After a refusal the bar stays visible. Its value is the 2 rows stored, and its maximum
        // is the 4 rows in the file.
        QVERIFY(window()->form()->ProgressBar1->isVisible());
        QCOMPARE(window()->form()->ProgressBar1->value(), 2);
        QCOMPARE(window()->form()->ProgressBar1->maximum(), 4);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM customers")), 2);
        QVERIFY(scalar(QStringLiteral("SELECT dob FROM customers WHERE name_last = 'Two'")).isNull());
        // The window stays open and keeps blocking the opener, so the administrator can read the
        // count and fix the file.
        QVERIFY(!m_opener->isEnabled());
    }

    // A file that names IDs and leaves some out: every row is a customer afterwards, as the
    // message says, and the card a row without ID took stays with it. A file naming an ID twice
    // is refused at the second row, the rows before it kept.
    void everyRowOfTheFileKept_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QStringList>("rows"); // "id|card|last name"
        // Bob and Di have no ID and are numbered past the file's highest ID, 7003, so they get
        // 7004 and 7005 even though Bob comes before 7002. Bob takes H5 from Holder, whose card
        // becomes NULL.
        QTest::newRow("IDs named and left out")
            << QByteArray("customer_id,card_number,name_last\r\n7001,A1,Ann\r\n,H5,Bob\r\n7002,A2,Cy\r\n"
                          ",B4,Di\r\n7003,A3,Ed\r\n")
            << Success << true << QStringList{"5|<null>|Holder", "7001|A1|Ann", "7002|A2|Cy",
                                              "7003|A3|Ed",      "7004|H5|Bob", "7005|B4|Di"};
        // 7001 repeats at row 3, so only Ann and Bob are stored. The file's highest ID is then
        // 7001, so Bob gets 7002. Di, after the refused row, is not stored.
        QTest::newRow("the same ID twice")
            << QByteArray("customer_id,card_number,name_last\r\n7001,A1,Ann\r\n,H5,Bob\r\n7001,A3,Again\r\n"
                          ",B4,Di\r\n")
            << QStringLiteral(
                   "2 rows were successfully imported.\r\nRow 3 has an invalid 'customer_id' value - "
                   "this ID is already used by an earlier row of this file.\r\nPlease remove the "
                   "first 2 rows from the import file before trying again to avoid creating "
                   "duplicates.")
            << false << QStringList{"5|<null>|Holder", "7001|A1|Ann", "7002|H5|Bob"};
    }

    void everyRowOfTheFileKept()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        QFETCH(bool, closes);
        QFETCH(QStringList, rows);
        DbConnection().executeNonQuery(QStringLiteral(
            "INSERT INTO customers (customer_id, card_number, name_last) VALUES (5, 'H5', 'Holder')"));
        browse(QStringLiteral("mixed.csv"), content);
        QCOMPARE(m_dialogs->texts(), QStringList{text});
        QCOMPARE(!window(), closes);
        if (!closes)
            QCOMPARE(window()->form()->ProgressBar1->value(), 2);
        QStringList stored;
        // IFNULL turns a NULL card into "<null>" to match the expected strings; ORDER BY 1 sorts
        // by ID.
        for (Recordset rs = DbConnection().execute(QStringLiteral(
                 "SELECT customer_id, IFNULL(card_number, '<null>'), name_last FROM customers ORDER BY 1"));
             !rs.eof(); rs.moveNext())
            stored << QStringLiteral("%1|%2|%3")
                          .arg(rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString());
        QCOMPARE(stored, rows);
    }

    // The rows and messages of an import through every path: IDs given and missing, an existing
    // customer replaced, cards taken (also from a row of the same file), rows without ID numbered
    // past the file's IDs and the key sequence after a deleted customer, a refused row.
    void rowsOfEveryPath_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("rows");
        // Traces: ID 0 and "abc" count as missing, so Cid gets 44 and takes C3 from Holder; " 42 "
        // is trimmed to 42, and rows without ID go to 43 and up. Both date formats store the same
        // dob. ID 20 replaces Top. CardAgain takes 1002 from Bea, a row of this file. Yes, TRUE
        // and 2 store opt_out 1; no, empty and -1 store 0.
        QTest::newRow("every column, every path")
            << QByteArray("customer_id,card_number,notes,name_pref,name_first,name_last,dob,phone,email,"
                          "post_street,post_city,post_state,post_code,opt_out\r\n"
                          "1,1001,\"Likes, commas\",Al,Alan,Able,7-Mar-1985,555 1234,al@example.com,"
                          "1 High St,Springfield,NSW,2000,0\r\n"
                          ",1002,,,Bea,Bee,,,,,,,,Yes\r\n"
                          "7,1007,,,,Seven,1985-03-07,,,,,,,1\r\n"
                          "0,C3,,,Cid,Card,,,,,,,,no\r\n"
                          " 42 ,1042,\"two\r\nlines\",,,,,,,,,,,TRUE\r\n"
                          "-5,1005,,,,Minus,,,,,,,,2\r\n"
                          "abc,,,,,NoNumber,,,,,,,,-1\r\n"
                          "20,1111,,,,Again,,,,,,,,\r\n"
                          ",1002,,,,CardAgain,,,,,,,,\r\n")
            << QStringList{Success}
            << QStringList{
                   "-5|1005|<null>|<null>|<null>|Minus|<null>|<null>|<null>|<null>|<null>|<null>|<null>|1",
                   "1|1001|Likes, commas|Al|Alan|Able|31113|555 1234|al@example.com|1 High "
                   "St|Springfield|NSW|2000|0",
                   "3|<null>|<null>|<null>|<null>|Holder|<null>|<null>|<null>|<null>|<null>|<null>|<null>|0",
                   "7|1007|<null>|<null>|<null>|Seven|31113|<null>|<null>|<null>|<null>|<null>|<null>|1",
                   "20|1111|<null>|<null>|<null>|Again|<null>|<null>|<null>|<null>|<null>|<null>|<null>|0",
                   "42|1042|two\r\nlines|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<null>|<"
                   "null>|1",
                   "43|<null>|<null>|<null>|Bea|Bee|<null>|<null>|<null>|<null>|<null>|<null>|<null>|1",
                   "44|C3|<null>|<null>|Cid|Card|<null>|<null>|<null>|<null>|<null>|<null>|<null>|0",
                   "45|<null>|<null>|<null>|<null>|NoNumber|<null>|<null>|<null>|<null>|<null>|<null>|<null>|"
                   "0",
                   "46|1002|<null>|<null>|<null>|CardAgain|<null>|<null>|<null>|<null>|<null>|<null>|<null>|"
                   "0"};
        // Tee gets 31, past the key 30 used by the deleted customer though higher than any ID in
        // the file, and takes T20 from Top. Due takes 2001 from Uno. "042" is refused at row 4,
        // although " 42 " was accepted above, and Late is not stored.
        QTest::newRow("some columns, refused at row 4")
            << QByteArray("name_last,card_number,customer_id\r\n"
                          "Tee,T20,\r\n"
                          "Uno,2001,21\r\n"
                          "Due,2001,\r\n"
                          "Bad,2003,042\r\n"
                          "Late,2004,\r\n")
            << QStringList{QStringLiteral(
                   "3 rows were successfully imported.\r\nRow 4 has an invalid "
                   "'customer_id' value - this value should be a whole number less "
                   "than 2147483648.\r\nPlease remove the first 3 rows from the import "
                   "file before trying again to avoid creating duplicates.")}
            << QStringList{
                   "3|C3|<null>|<null>|<null>|Holder|<null>|<null>|<null>|<null>|<null>|<null>|<null>|0",
                   "7|A7|<null>|<null>|<null>|Old|<null>|<null>|<null>|<null>|<null>|<null>|<null>|0",
                   "20|<null>|<null>|<null>|<null>|Top|<null>|<null>|<null>|<null>|<null>|<null>|<null>|0",
                   "21|<null>|<null>|<null>|<null>|Uno|<null>|<null>|<null>|<null>|<null>|<null>|<null>|0",
                   "31|T20|<null>|<null>|<null>|Tee|<null>|<null>|<null>|<null>|<null>|<null>|<null>|0",
                   "32|2001|<null>|<null>|<null>|Due|<null>|<null>|<null>|<null>|<null>|<null>|<null>|0"};
    }

    void rowsOfEveryPath()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, rows);
        // Inserting 30 and then deleting it moves the key sequence past 30 while no customer keeps
        // that ID. The transaction for 7 shows whether history survives a replace.
        DbConnection().executeScript(QStringLiteral(
            "INSERT INTO customers (customer_id, card_number, name_last) VALUES (3, 'C3', 'Holder'), "
            "(7, 'A7', 'Old'), (20, 'T20', 'Top'), (30, 'G30', 'Gone'); DELETE FROM customers WHERE "
            "customer_id = 30; INSERT INTO transactions (customer_id, amount, date, points, redeemed) "
            "VALUES (7, 10, 45000, 10, 0)"));
        browse(QStringLiteral("golden.csv"), content);
        QCOMPARE(m_dialogs->texts(), texts);
        QCOMPARE(customerRows(), rows);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM transactions WHERE customer_id = 7")), 1);
    }

    // A store that fails for another reason than a taken key is reported with the engine's
    // reason in words, never a statement; the rows it held are not counted, and the count is
    // what the file holds.
    void failedStoreReported_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("lock held across the commit") << "lock"
                                                     << "Another program is using the database.";
        QTest::newRow("disk full") << "full"
                                   << "The disk is full.";
    }

    void failedStoreReported()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        // Forty rows with 900-byte notes each, so the data spans many pages and a limit of a few
        // pages is reached partway.
        QByteArray content("customer_id,card_number,notes\r\n");
        for (int i = 1; i <= 40; ++i)
            content +=
                QByteArray::number(i) + ",C" + QByteArray::number(i) + ',' + QByteArray(900, 'n') + "\r\n";

        Connection other;
        other.open(m_folder->databasePath(), DatabasePassword());
        if (fault == QLatin1String("lock")) {
            // Another program reads the file while the import commits.
            other.executeScript(QStringLiteral("BEGIN; SELECT COUNT(*) FROM customers;"));
            // A short busy timeout on the import's connection makes it give up soon instead of
            // waiting on the other connection's open read.
            sqlite3_busy_timeout(DbConnection().handle(), 50);
        } else {
            const int pages = count(QStringLiteral("PRAGMA page_count"));
            // Allows only 8 pages beyond the current size, so writing fails with a full-database
            // error partway through the rows.
            DbConnection().executeScript(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 8));
        }
        browse(QStringLiteral("many.csv"), content);
        if (fault == QLatin1String("lock"))
            other.executeScript(QStringLiteral("COMMIT"));

        // Counted through the other connection, so it holds only committed rows. Fewer than 40
        // proves the fault struck.
        const int kept = other.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt();
        QVERIFY(kept < 40);
        QCOMPARE(m_dialogs->messages().size(), 1);
        const QString text = m_dialogs->lastText();
        // Building the report with "@" as the reason and cutting at '@' gives the message's fixed
        // opening for row kept + 1. The reported row must be the first one not committed.
        const QString head = ImportFailureReport(kept + 1, {{}, QStringLiteral("@")}).section(u'@', 0, 0);
        QVERIFY2(text.startsWith(head), qPrintable(text));
        QVERIFY2(text.contains(reason), qPrintable(text));
        QVERIFY2(!text.contains(QLatin1String("import_batch")), qPrintable(text));
        QVERIFY(window());
        // The bar matches exactly what was committed, never the rows that were sent but lost.
        QCOMPARE(window()->form()->ProgressBar1->value(), kept);
    }

    // IDs are 32-bit: a row without ID after the highest one is refused at that row, whether the
    // table gives out the next key or the duplicate fix takes the highest ID + 1.
    void newIdPastTheLastRefused_data()
    {
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("text");
        const QString refused =
            QStringLiteral(" has no 'customer_id' value and cannot be given one - a new ID "
                           "would be more than 2147483647.");
        // Max takes the last 32-bit ID, so Next would need 2147483648 and is refused at row 2; Max
        // is kept.
        QTest::newRow("next key") << QString()
                                  << QByteArray("customer_id,name_last\r\n2147483647,Max\r\n,Next\r\n")
                                  << QStringLiteral("1 row was successfully imported.\r\nRow 2") + refused +
                                         QStringLiteral(
                                             "\r\nPlease remove the first row from the import file "
                                             "before trying again to avoid creating duplicates.");
        // The existing Max holds card X and ID 2147483647, so the card-taking row cannot be given
        // an ID. Nothing is stored, and the message has no "Please remove" sentence when no row
        // was kept.
        QTest::newRow("duplicate fix")
            << "INSERT INTO customers (customer_id, card_number, name_last) VALUES (2147483647, 'X', 'Max')"
            << QByteArray("card_number,name_last\r\nX,Taker\r\n")
            << QStringLiteral("No rows were successfully imported.\r\nRow 1") + refused;
    }

    void newIdPastTheLastRefused()
    {
        QFETCH(QString, existing);
        QFETCH(QByteArray, content);
        QFETCH(QString, text);
        if (!existing.isEmpty())
            DbConnection().executeScript(existing);
        browse(QStringLiteral("ids.csv"), content);
        QCOMPARE(m_dialogs->texts(), QStringList{text});
        // Only one customer either way, and the card stays where it was: NULL for Max from the
        // file, since no card column is given, and X for the customer inserted first.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM customers")), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT MAX(customer_id) FROM customers")), QVariant(2147483647));
        QCOMPARE(scalar(QStringLiteral("SELECT card_number FROM customers")),
                 existing.isEmpty() ? QVariant() : QVariant(QStringLiteral("X")));
    }

    // A quote that never closes refuses the whole file with the row's number; nothing is stored and
    // no success is claimed.
    void unclosedQuoteRefusesFile()
    {
        // One comes before the open quote and is still not stored.
        browse(QStringLiteral("open.csv"),
               "name_last,notes\r\nOne,fine\r\nTwo,\"never closed\r\nThree,x\r\n");
        QCOMPARE(
            m_dialogs->texts(),
            QStringList{QStringLiteral("The file could not be opened.\r\nRow 2 opens a quoted value that is "
                                       "never closed, so the rest of the file cannot be read. Nothing was "
                                       "imported.")});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM customers")), 0);
        QVERIFY(window());
    }

    void fileTypes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<int>("customers");
        // A header with no rows is a success that stores nothing.
        QTest::newRow("header only") << "empty.csv" << QByteArray("customer_id,card_number\r\n")
                                     << QStringList{Success} << true << 0;
        // The extension is matched without case, so .CSV imports like .csv.
        QTest::newRow("upper case .CSV")
            << "PEOPLE.CSV" << QByteArray("name_last\r\nUpper\r\n") << QStringList{Success} << true << 1;
        // A .txt file gets no message and stores nothing, yet the window still closes.
        QTest::newRow(".txt") << "people.txt" << QByteArray("name_last\r\nText\r\n") << QStringList() << true
                              << 0;
    }

    void fileTypes()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, texts);
        QFETCH(bool, closes);
        QFETCH(int, customers);
        browse(name, content);
        QCOMPARE(m_dialogs->texts(), texts);
        QCOMPARE(!window(), closes);
        // In every case here the window stops blocking its opener.
        QVERIFY(m_opener->isEnabled());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM customers")), customers);
    }

    void cancelledDialogKeepsWindow()
    {
        // With no file queued for either dialog, both end without a choice; the window stays, both
        // requests are recorded, and no message appears.
        click(window()->form()->btnBrowse);
        click(window()->form()->btnTemp);
        settle();
        QVERIFY(window());
        QCOMPARE(m_dialogs->fileRequests().size(), 2);
        QVERIFY(m_dialogs->texts().isEmpty());
    }

    void escapeAndCancelClose_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("CANCEL") << false;
        QTest::newRow("Escape") << true;
    }

    void escapeAndCancelClose()
    {
        QFETCH(bool, escape);
        // Escape and the CANCEL button must both unload the window and re-enable the opener.
        if (escape)
            QTest::keyClick(window(), Qt::Key_Escape);
        else
            click(window()->form()->btnCancel);
        settle();
        QVERIFY(!window());
        QVERIFY(m_opener->isEnabled());
    }

    // Opened from the settings window's Import/Restore button, as the administrator does.
    void restore()
    {
        // The window opened by init is unloaded first, so the admin's button creates a new one
        // owned by the admin window.
        window()->unload();
        settle();
        frmAdmin *admin = frmAdmin::instance();
        admin->show();
        click(admin->form()->btnRestore);
        QVERIFY(window());
        // The import window blocks the settings window while it is up.
        QVERIFY(!admin->isEnabled());

        const QString backup = m_folder->file(QStringLiteral("2024-05-31.MDB"));
        // The backup starts from the shipped database, then gets points set to 3 and a single
        // customer 5.
        TestFolder::makeDatabase(backup, TestFolder::Db::Shipped);
        {
            Connection other;
            other.open(backup, DatabasePassword());
            other.executeNonQuery(
                QStringLiteral("UPDATE settings SET config_value = '3' WHERE config_name = 'points'"));
            other.executeNonQuery(QStringLiteral("DELETE FROM customers"));
            other.executeNonQuery(
                QStringLiteral("INSERT INTO customers (customer_id, name_last) VALUES (5, 'Restored')"));
        }
        // pointsnow is 9 in the live database before the restore; afterwards both points and
        // pointsnow read 3.
        SetConfig(QStringLiteral("pointsnow"), QStringLiteral("9"));
        m_dialogs->answerFile(backup);
        click(window()->form()->btnBrowse);
        settle();
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("The restoration was successful.")});
        QCOMPARE(int(m_dialogs->messages().last().icon), int(MsgIcon::Information));
        QVERIFY(!window());
        QVERIFY(admin->isEnabled());
        // The open settings window shows the restored value without being reopened.
        QCOMPARE(admin->form()->txtPoints->text(), QStringLiteral("3"));
        QCOMPARE(GetConfig(QStringLiteral("points"), QString()), QStringLiteral("3"));
        QCOMPARE(GetConfig(QStringLiteral("pointsnow"), QString()), QStringLiteral("3"));
        QCOMPARE(scalar(QStringLiteral("SELECT name_last FROM customers WHERE customer_id = 5")),
                 QVariant(QStringLiteral("Restored")));
    }

    // A close request delivered while the restore reloads the settings, yielding after each:
    // the window stays, its opener off, until the restore has told its outcome and unloads it.
    void closeRequestWaitsForTheRestore()
    {
        const QString backup = m_folder->file(QStringLiteral("backup.mdb"));
        TestFolder::makeDatabase(backup, TestFolder::Db::Shipped);
        {
            Connection other;
            other.open(backup, DatabasePassword());
            other.executeNonQuery(
                QStringLiteral("UPDATE settings SET config_value = '3' WHERE config_name = 'points'"));
        }
        bool requested = false;
        // A zero-interval timer fires on each pass of the event loop, so the close arrives at
        // whatever point the restore first yields. The requested flag limits it to one close.
        QTimer administrator;
        connect(&administrator, &QTimer::timeout, this, [&] {
            if (!requested && window()) {
                requested = true;
                window()->windowHandle()->close();
            }
        });
        bool openAtTheMessage = false;
        // Runs while a message box is up and records whether the window is still shown with its
        // opener disabled at that moment.
        m_dialogs->whileShown([&](const QString &) {
            openAtTheMessage = window() && window()->isVisible() && !m_opener->isEnabled();
        });
        m_dialogs->answerFile(backup);
        administrator.start(0);
        click(window()->form()->btnBrowse);
        // Stopped once the click returns, so later event processing sends no further close.
        administrator.stop();
        settle();

        QVERIFY(requested);
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("The restoration was successful.")});
        QVERIFY(openAtTheMessage);
        QVERIFY(!window());
        QVERIFY(m_opener->isEnabled());
        QCOMPARE(GetConfig(QStringLiteral("points"), QString()), QStringLiteral("3"));
        QCOMPARE(GetConfig(QStringLiteral("pointsnow"), QString()), QStringLiteral("3"));
    }

    // A customer window holds keys of the file it was opened on: the restore waits until the
    // last one is closed, so none of them writes into the restored file.
    void restoreWaitsForCustomerWindows_data()
    {
        QTest::addColumn<bool>("profile");
        QTest::newRow("profile") << true;
        QTest::newRow("customer list") << false;
    }

    void restoreWaitsForCustomerWindows()
    {
        QFETCH(bool, profile);
        DbConnection().executeNonQuery(QStringLiteral(
            "INSERT INTO customers (customer_id, card_number, name_last) VALUES (5, '55', 'Mine')"));
        const QString backup = m_folder->file(QStringLiteral("backup.mdb"));
        TestFolder::makeDatabase(backup, TestFolder::Db::Shipped);
        {
            Connection other;
            other.open(backup, DatabasePassword());
            other.executeNonQuery(QStringLiteral("DELETE FROM customers"));
            other.executeNonQuery(
                QStringLiteral("INSERT INTO customers (customer_id, name_last) VALUES (5, 'Restored')"));
        }
        FormBase *customerWindow = nullptr;
        if (profile) {
            // The profile is opened on the live customer and its name edited but not saved when
            // the restore is tried.
            Recordset cust = OpenCustomerByCard(QStringLiteral("55"));
            frmProfile *p = frmProfile::instance();
            p->Display(cust, false);
            p->showOwnedBy(m_opener);
            p->form()->txtNameLast->setText(QStringLiteral("Edited"));
            customerWindow = p;
        } else {
            customerWindow = frmBrowse::instance();
            customerWindow->showOwnedBy(m_opener);
        }

        m_dialogs->answerFile(backup);
        click(window()->form()->btnBrowse);
        settle();
        // One Exclamation message, and the live customer is untouched, so the window stays for
        // another try.
        QCOMPARE(m_dialogs->messages().size(), 1);
        QVERIFY(m_dialogs->lastText().contains(QStringLiteral("Please close them and try again.")));
        QCOMPARE(int(m_dialogs->messages().last().icon), int(MsgIcon::Exclamation));
        QVERIFY(window());
        QCOMPARE(scalar(QStringLiteral("SELECT name_last FROM customers WHERE customer_id = 5")),
                 QVariant(QStringLiteral("Mine")));

        // Closed (the profile saved into the file it came from), the restore goes through.
        if (profile)
            click(static_cast<frmProfile *>(customerWindow)->form()->btnOK);
        else
            customerWindow->unload();
        settle();
        QCOMPARE(scalar(QStringLiteral("SELECT name_last FROM customers WHERE customer_id = 5")),
                 QVariant(profile ? QStringLiteral("Edited") : QStringLiteral("Mine")));
        // The same backup is offered again; with every customer window closed it goes through and
        // replaces the edited row.
        m_dialogs->answerFile(backup);
        click(window()->form()->btnBrowse);
        settle();
        QCOMPARE(m_dialogs->lastText(), QStringLiteral("The restoration was successful."));
        QCOMPARE(scalar(QStringLiteral("SELECT name_last FROM customers WHERE customer_id = 5")),
                 QVariant(QStringLiteral("Restored")));
    }

    void refusedRestoreKeepsWindow()
    {
        DbConnection().executeNonQuery(
            QStringLiteral("INSERT INTO customers (customer_id, name_last) VALUES (4, 'Kept')"));
        // The file is chosen as a restore by its .mdb name, but its content is not a database. One
        // message appears that is not the success text, live data is kept, and the window stays.
        browse(QStringLiteral("junk.mdb"), "this is not a database");
        QCOMPARE(m_dialogs->messages().size(), 1);
        QVERIFY(m_dialogs->lastText() != QStringLiteral("The restoration was successful."));
        QVERIFY(window());
        QCOMPARE(scalar(QStringLiteral("SELECT name_last FROM customers WHERE customer_id = 4")),
                 QVariant(QStringLiteral("Kept")));
    }
};

// Creates the application object and runs each private slot in turn, calling init before it and
// cleanup after it; _data slots supply the rows of the test of the same name.
QTEST_MAIN(TestImport)
#include "testimport.moc"
