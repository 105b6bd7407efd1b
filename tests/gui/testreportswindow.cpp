// The saved customer reports window: the list, saving new and edited reports with their
// checks, edit mode and how it ends, deleting, backup and closing, driven by clicks and keys.
// Field values go in through the sentence editor's own Data, as its in-place editing stores them.
#include "mock/mockclock.h"
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include "backoffice/core/reports.h"
#include "backoffice/frmadmin.h"
#include "backoffice/frmreports.h"
#include "desk/controlsite.h"
#include "desk/core/database.h"
#include "desk/engine/connection.h"
#include "desk/wizardeditor.h"
#include "hybutton/hybutton.h"
#include "hyperwizard/hyperwizard.h"
#include "ui_frmadmin.h"
#include "ui_frmreports.h"

#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

#include "guitest.h"
#include "sentencefields.h"

using namespace GuiTest;

namespace {

// Opens the saved reports window the way the settings window's Export button does, and works it by
// clicks, keys and the sentence editors' Data, against a fresh database whose macros table holds
// the reports. A report row is a type digit followed by ^-separated field values; the digit picks
// one of the four editors hwRule0 to hwRule3 and its pattern, and the list shows type 2 rows
// newest first as sentences. Edit loads the selected row into its editor and shows that editor's
// Hilight frame, which editing() reads. ScriptedDialogService records every message and file
// request in order and answers them from its queue.
const QString Incomplete = QStringLiteral("Please complete all fields before saving.");
const QString AfterThe = QStringLiteral("Invalid entry after 'The'.");
const QString AfterSpent = QStringLiteral("Invalid entry after 'spent ... $'.");
const QString DateRange = QStringLiteral("Invalid date range.");
// Eight digits is the cap, so "123456789" in the nine digits row has one too many.
const QString TooLong = QStringLiteral("Numbers cannot be longer than 8 digits.");
const QString DeleteQuestion = QStringLiteral("Are you sure you want to delete the selected item?");
// NotPlain takes the typed value and is followed by DigitsOnly or DecimalsAllowed. As the rows
// below pair them, the dollar amount and the percent allow decimals, while a count of customers
// does not.
const QString NotPlain = QStringLiteral("The value \"%1\" is not a plain number: ");
const QString DigitsOnly = QStringLiteral("type it with digits only.");
const QString DecimalsAllowed =
    QStringLiteral("type it with digits only, and a full stop before any decimals.");
// Listed sentences end in a space, so this text, and the sentence built from the row "3^", carries
// one.
const QString ActiveCard = QStringLiteral("Customers who have an active card ");

// The editors' patterns, which the window's stored layout gives them.
const QString Patterns[] = {
    QStringLiteral("Customers who have spent [*at least;less than] $<number> [ever;since|1;between|2] [*and "
                   "have chosen to opt-in;regardless of choosing to opt-in] to marketing communications.^ "
                   "<date>^ <date> and <date>"),
    QStringLiteral(
        "The <number> [percent;(number)] most valuable customers by transaction [amount;frequency] "
        "[*and have chosen to opt-in;regardless of choosing to opt-in] to marketing "
        "communications."),
    QStringLiteral("Customers who are celebrating the anniversary of their first purchase with us between "
                   "<date> and <date> and have chosen to opt-in to marketing communications."),
    QStringLiteral("Customers who have an active card"),
};

// Saved reports as (macro_id, details), oldest first.
QList<QPair<qint32, QString>> stored()
{
    // Only type 2 rows are reports, so the type 1 row inserted in one slot never appears. Ordering
    // by macro_id gives insertion order.
    QList<QPair<qint32, QString>> rows;
    Recordset rs = DbConnection().execute(
        QStringLiteral("SELECT macro_id, details FROM macros WHERE type = 2 ORDER BY macro_id"));
    for (; !rs.eof(); rs.moveNext())
        rows.append({rs.value(0).toInt(), rs.value(1).toString()});
    return rows;
}

// The new id is read on the same connection right after the insert. Slots keep it to check whether
// a save rewrote that row or added another.
qint32 insertReport(const QString &details, int type = 2)
{
    DbConnection().executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (?, ?)"),
                                   {type, details});
    return qint32(DbConnection().lastInsertRowId());
}

QString serial(const QDate &date)
{
    // Stored dates are this day count from a fixed origin: the origin itself gives 0 and the day
    // after it gives 1.
    return QString::number(QDate(1899, 12, 30).daysTo(date));
}

// A stored report's sentence, rendered by a sentence editor of its own with its type's pattern.
QString sentence(const QString &details)
{
    // Renders with an editor of its own, outside the window, so the expected list text does not
    // depend on the window's editors. The first character of details picks the pattern and the
    // rest, leading ^ kept, is the fields; for example, "3^" gives Patterns[3] with "^".
    // "(refused)" shows up in a failed comparison when ReportSentence returns no value.
    ControlSite site(OrvenControls::CLSID_HyperWizard, nullptr);
    site.wizard()->setPattern(Patterns[details.left(1).toInt()]);
    WizardEditor renderer(&site);
    return ReportSentence(renderer, details.mid(1)).value_or(QStringLiteral("(refused)"));
}

} // namespace

// Each slot opens the window anew through open(). m_admin is the settings window from
// frmAdmin::instance, which stays turned off while the reports window is open.
class TestReportsWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<MockClock> m_clock;
    std::unique_ptr<TestFolder> m_folder;
    std::unique_ptr<ScriptedDialogService> m_dialogs;
    frmAdmin *m_admin = nullptr;

    // Returns null once the window has closed, which closing and closeRequestWaitsForTheOperation
    // check.
    frmReports *window() { return frmReports::existing(); }
    Ui::frmReports *form() { return window()->form(); }

    // Editors, save buttons and frames are found by name with the type index 0 to 3, the same
    // index as a row's type digit.
    HyperWizard *editor(int i)
    {
        return window()->findChild<HyperWizard *>(QStringLiteral("hwRule%1").arg(i));
    }
    HyButton *saveButton(int i)
    {
        return window()->findChild<HyButton *>(QStringLiteral("btnSave%1").arg(i));
    }
    QFrame *frame(int i) { return window()->findChild<QFrame *>(QStringLiteral("Hilight%1").arg(i)); }
    // Edit mode is read off the highlight frame alone: it is shown while a row is loaded for
    // rewriting and hidden otherwise.
    bool editing(int i) { return frame(i)->isVisible(); }

    // As the settings window's button opens it.
    void open()
    {
        // Waiting for the window to be exposed and active makes the clicks and focus checks below
        // land on it rather than on the settings window.
        click(m_admin->form()->btnExport);
        QVERIFY(window());
        QVERIFY(QTest::qWaitForWindowExposed(window()));
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    // Fills the fields of editor i in order, as the administrator picks them.
    void fill(int i, const QStringList &values)
    {
        // Field k+1 gets values[k] with a ^ in front, the form Data takes here. Order matters
        // because a choice such as since or between adds date fields: the opt-in choice is field 4
        // after ever, 5 after since and 6 after between. Fields beyond the list are left as they
        // are.
        for (int k = 0; k < values.size(); ++k)
            editor(i)->Data(k + 1, u'^' + values[k]);
    }

    QStringList fields(int i)
    {
        QStringList values;
        // Reads fields 1 to DataCount. A field never set comes back empty, while the pattern's
        // starred choices come back as 1, as the defaults below show.
        for (int k = 1; k <= editor(i)->DataCount(); ++k)
            values << editor(i)->Data(k);
        return values;
    }

    QStringList itemTexts()
    {
        QStringList texts;
        for (int k = 0; k < form()->ListView1->topLevelItemCount(); ++k)
            texts << form()->ListView1->topLevelItem(k)->text(0);
        return texts;
    }

    QPoint itemPoint(int row)
    {
        // The item's centre in viewport coordinates, which is where QTest mouse events for the
        // list must go.
        return form()->ListView1->visualItemRect(form()->ListView1->topLevelItem(row)).center();
    }

    void clickItem(int row)
    {
        QTest::mouseClick(form()->ListView1->viewport(), Qt::LeftButton, {}, itemPoint(row));
    }

    // Into the editor's blank corner, away from any field of the sentence.
    void clickInto(int i)
    {
        // Three pixels in from the lower right corner, so the click moves focus without opening a
        // field.
        QTest::mouseClick(editor(i), Qt::LeftButton, {},
                          QPoint(editor(i)->width() - 3, editor(i)->height() - 3));
    }

    // Select, then Edit: the two steps that load a row and start edit mode.
    void editRow(int row)
    {
        clickItem(row);
        click(form()->btnEdit);
    }

private slots:
    void init()
    {
        m_clock = std::make_unique<MockClock>();
        m_dialogs = std::make_unique<ScriptedDialogService>();
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
        // Only macros are emptied; customers stay as the database file holds them.
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM macros"));
        // The settings window is shown and exposed first because open() clicks its button.
        m_admin = frmAdmin::instance();
        m_admin->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_admin));
    }

    void cleanup()
    {
        // Windows close first, while the folder and dialog service they use still exist.
        closeAll();
        m_folder.reset();
        m_dialogs.reset();
        m_clock.reset();
    }

    // Checks every caption, banner, pattern and button picture the window's stored layout gives
    // it, with no rows saved.
    void layoutAsStored()
    {
        open();
        auto *f = form();
        QCOMPARE(window()->windowTitle(), QStringLiteral("Brightstub Loyalty"));
        QCOMPARE(f->Label1->text(), QStringLiteral("Export Customer Reports"));
        QCOMPARE(f->TitleBox1->banner()->Text1().toString(), QStringLiteral("Export Customer Database"));
        QCOMPARE(f->TitleBox2->banner()->Text1().toString(), QStringLiteral("Type #1 - Dollar-Amount Based"));
        QCOMPARE(f->TitleBox3->banner()->Text1().toString(),
                 QStringLiteral("Type #2 - Most Valuable Customers"));
        QCOMPARE(f->TitleBox4->banner()->Text1().toString(),
                 QStringLiteral("Type #3 - Anniversary (of first purchase)"));
        QCOMPARE(f->TitleBox5->banner()->Text1().toString(),
                 QStringLiteral("Type #4 - All Customer Details"));
        QCOMPARE(f->TitleBox6->banner()->Text1().toString(), QStringLiteral("Saved Customer Reports"));
        QCOMPARE(f->ListView1->headerItem()->text(0), QStringLiteral("Rule"));
        QCOMPARE(f->ListView1->columnCount(), 1);
        QCOMPARE(f->ListView1->topLevelItemCount(), 0);
        // Each editor carries its type's pattern and a Save button with a picture, and starts
        // outside edit mode.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(editor(i)->Pattern(), Patterns[i]);
            QCOMPARE(saveButton(i)->Caption(), QStringLiteral("Save"));
            QVERIFY(!saveButton(i)->PictureMain().isNull());
            QVERIFY(!editing(i));
        }
        QCOMPARE(editor(0)->Pattern(),
                 QStringLiteral(
                     "Customers who have spent [*at least;less than] $<number> [ever;since|1;between|2] "
                     "[*and have chosen to opt-in;regardless of choosing to opt-in] to marketing "
                     "communications.^ <date>^ <date> and <date>"));
        QCOMPARE(editor(3)->Pattern(), QStringLiteral("Customers who have an active card"));
        QCOMPARE(f->btnEdit->button()->Caption(), QStringLiteral("Edit"));
        QCOMPARE(f->btnDelete->button()->Caption(), QStringLiteral("Delete"));
        QCOMPARE(f->btnExport->button()->Caption(), QStringLiteral("Export"));
        QCOMPARE(f->btnBackup->button()->Caption(), QStringLiteral("Backup all data"));
        QCOMPARE(f->btnClose->button()->Caption(), QStringLiteral("CLOSE"));
        QCOMPARE(f->btnBackup->button()->MousePointer(), HyButton::CustomPointer);
        QVERIFY(f->btnBackup->button()->PictureMain().isNull());
        QVERIFY(!f->btnClose->button()->PictureMain().isNull());
        QVERIFY(!f->cLogo->pixmap().isNull());
        // The settings window stays off for as long as the reports window is open.
        QVERIFY(!m_admin->isEnabled());
        QVERIFY(!window()->selectedReport());
        QVERIFY(m_dialogs->messages().isEmpty());
    }

    // The type 1 row is skipped. The three reports are listed newest first, so the active card
    // report, inserted last, is on top.
    void listsSavedReportsNewestFirst()
    {
        const QString dollars = QStringLiteral("0^1^50^1^1");
        const QString top = QStringLiteral("1^10^1^2^2");
        insertReport(QStringLiteral("1^0^Free coffee^1^50^1"), 1); // a reward rule
        const qint32 first = insertReport(dollars);
        const qint32 second = insertReport(top);
        const qint32 third = insertReport(QStringLiteral("3^"));
        open();
        QCOMPARE(itemTexts(), (QStringList{ActiveCard, sentence(top), sentence(dollars)}));
        QCOMPARE(itemTexts().last(),
                 QStringLiteral("Customers who have spent at least $50 ever and have chosen to "
                                "opt-in to marketing communications. "));

        // Row 1 is the second report. Its Macro takes Kind from the type digit and Details from
        // the rest of the row.
        clickItem(1);
        const Macro *m = window()->selectedReport();
        QVERIFY(m);
        QCOMPARE(m->ID, second);
        QCOMPARE(m->Kind, qint16(1));
        QCOMPARE(m->Details, QStringLiteral("^10^1^2^2"));
        QCOMPARE(m->TitleText, sentence(top));
        clickItem(2);
        QCOMPARE(window()->selectedReport()->ID, first);
        clickItem(0);
        QCOMPARE(window()->selectedReport()->ID, third);
        // A report without fields still keeps its leading ^ in Details.
        QCOMPARE(window()->selectedReport()->Details, QStringLiteral("^"));
    }

    // Each row names the editor, the values filled in order, and the one message Save must show.
    // Editor 0's fields are at least/less than, amount, ever/since/between, any dates, then
    // opt-in; editor 1's are the count, percent or (number), amount or frequency, then opt-in.
    // Less than $0 is refused after spent, but an empty amount counts as incomplete.
    void refusedSaves_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("message");
        QTest::newRow("untouched dollar amount") << 0 << QStringList() << Incomplete;
        QTest::newRow("less than 0") << 0 << QStringList{"2", "0", "1", "1"} << AfterSpent;
        QTest::newRow("less than nothing") << 0 << QStringList{"2", "", "1", "1"} << Incomplete;
        QTest::newRow("nine digits") << 0 << QStringList{"1", "123456789", "1", "1"} << TooLong;
        // Between with the later day first is a reversed range.
        QTest::newRow("between reversed")
            << 0 << QStringList{"1", "50", "3", "45010", "45000", "1"} << DateRange;
        QTest::newRow("150 percent") << 1 << QStringList{"150", "1", "1", "1"} << AfterThe;
        QTest::newRow("0 customers") << 1 << QStringList{"0", "2", "1", "1"} << AfterThe;
        QTest::newRow("no ranking") << 1 << QStringList{"50", "2", "0", "1"} << Incomplete;
        QTest::newRow("amount 1e2") << 0 << QStringList{"1", "1e2", "1", "1"}
                                    << NotPlain.arg("1e2") + DecimalsAllowed;
        QTest::newRow("5e1 customers")
            << 1 << QStringList{"5e1", "2", "1", "1"} << NotPlain.arg("5e1") + DigitsOnly;
        // With the ranking missing, the incomplete check wins over the number check on "5e1".
        QTest::newRow("5e1 customers, no ranking") << 1 << QStringList{"5e1", "2", "0", "1"} << Incomplete;
        QTest::newRow("anniversary reversed") << 2 << QStringList{"45010", "45000"} << DateRange;
        QTest::newRow("anniversary without dates") << 2 << QStringList() << Incomplete;
        const QString separator =
            QStringLiteral("The characters ^ and \\ cannot be used in a report's fields.");
        // ^ separates stored fields, so a field containing it, or a backslash, is refused.
        QTest::newRow("caret in the amount") << 0 << QStringList{"1", "5^2", "1", "1"} << separator;
        QTest::newRow("backslash in the count") << 1 << QStringList{"50\\", "2", "1", "1"} << separator;
    }

    void refusedSaves()
    {
        QFETCH(int, index);
        QFETCH(QStringList, values);
        QFETCH(QString, message);
        // A row saved beforehand lets the checks show that the refused save neither added a row
        // nor changed this one.
        const qint32 kept = insertReport(QStringLiteral("3^"));
        open();
        fill(index, values);
        // The fields are read after filling so the refusal can be shown to leave the typed values
        // in place.
        const QStringList before = fields(index);
        click(saveButton(index));
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::Information);
        QCOMPARE(m_dialogs->messages().first().buttons, MsgButtons::Ok);
        QCOMPARE(stored(), (QList<QPair<qint32, QString>>{{kept, QStringLiteral("3^")}}));
        QCOMPARE(itemTexts(), QStringList{ActiveCard});
        QCOMPARE(fields(index), before);
        // A new report never enters edit mode, whether the save is refused or not.
        QVERIFY(!editing(index));
    }

    void refusedSaveKeepsEditMode()
    {
        // Edit loads "1^10^1^2^2" into editor 1. Only its first two fields are refilled, so the
        // last two keep the loaded 2 and 2.
        insertReport(QStringLiteral("1^10^1^2^2"));
        open();
        editRow(0);
        QVERIFY(editing(1));
        fill(1, {"150", "1"});
        click(saveButton(1));
        QCOMPARE(m_dialogs->texts(), QStringList{AfterThe});
        // A refused save in edit mode keeps both the edit and the row as stored.
        QVERIFY(editing(1));
        QCOMPARE(fields(1), (QStringList{"150", "1", "2", "2"}));
        QCOMPARE(stored().first().second, QStringLiteral("1^10^1^2^2"));
    }

    void newReportsGoToTheTop_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("details");
        // The defaults column is what the editor shows after a successful save resets it: the
        // starred choices set to 1, everything else empty.
        QTest::addColumn<QStringList>("defaults");
        QTest::newRow("ever keeps its opt-in choice in field 4")
            << 0 << QStringList{"1", "50", "1", "2"} << "0^1^50^1^2" << QStringList{"1", "", "", "1"};
        // Since adds one date, so the opt-in choice moves to field 5 and the row holds one more
        // value.
        QTest::newRow("since") << 0 << QStringList{"2", "100", "2", "45000", "1"} << "0^2^100^2^45000^1"
                               << QStringList{"1", "", "", "1"};
        QTest::newRow("between") << 0 << QStringList{"1", "5", "3", "45000", "45010", "2"}
                                 << "0^1^5^3^45000^45010^2" << QStringList{"1", "", "", "1"};
        // "(number)" as the unit makes 150 a count of customers, which is allowed, unlike 150
        // percent.
        QTest::newRow("150 customers")
            << 1 << QStringList{"150", "2", "2", "1"} << "1^150^2^2^1" << QStringList{"", "", "", "1"};
        QTest::newRow("anniversary") << 2 << QStringList{"45000", "45000"} << "2^45000^45000"
                                     << QStringList{"", ""};
        QTest::newRow("active card") << 3 << QStringList() << "3^" << QStringList();
    }

    void newReportsGoToTheTop()
    {
        QFETCH(int, index);
        QFETCH(QStringList, values);
        QFETCH(QString, details);
        QFETCH(QStringList, defaults);
        // An older anniversary row is saved first so the new report's place above it can be
        // checked.
        const qint32 older = insertReport(QStringLiteral("2^45000^45010"));
        open();
        fill(index, values);
        click(saveButton(index));
        // A saved report shows no message.
        QVERIFY(m_dialogs->messages().isEmpty());

        const auto rows = stored();
        // The save adds a row and leaves the older one as it was.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first(), (QPair<qint32, QString>{older, QStringLiteral("2^45000^45010")}));
        QCOMPARE(rows.last().second, details);
        QCOMPARE(itemTexts(), (QStringList{sentence(details), sentence(QStringLiteral("2^45000^45010"))}));
        if (index == 3)
            QCOMPARE(itemTexts().first(), ActiveCard);

        clickItem(0);
        const Macro *m = window()->selectedReport();
        QCOMPARE(m->ID, rows.last().first);
        QCOMPARE(m->Kind, qint16(index));
        // Details is the stored row without its type digit.
        QCOMPARE(m->Details, details.mid(1));
        QCOMPARE(m->TitleText, itemTexts().first());
        // The editor is emptied for the next report.
        QCOMPARE(fields(index), defaults);
        QVERIFY(!editing(index));
    }

    void editAndSave()
    {
        // a is older, so it lists second and editRow(1) loads it.
        const qint32 a = insertReport(QStringLiteral("0^1^50^1^1"));
        const qint32 b = insertReport(QStringLiteral("0^2^20^2^45000^2"));
        open();
        editRow(1);
        QVERIFY(editing(0));
        QCOMPARE(fields(0), (QStringList{"1", "50", "1", "1"}));
        // Choosing between adds two date fields, so six values go in and the row grows from five
        // parts to seven.
        fill(0, {"1", "75", "3", "45000", "45100", "2"});
        click(saveButton(0));
        QVERIFY(m_dialogs->messages().isEmpty());
        // The rewrite keeps a's id, so a stays in its place by id and b is untouched.
        QCOMPARE(stored(), (QList<QPair<qint32, QString>>{{a, QStringLiteral("0^1^75^3^45000^45100^2")},
                                                          {b, QStringLiteral("0^2^20^2^45000^2")}}));
        QCOMPARE(itemTexts(), (QStringList{sentence(QStringLiteral("0^2^20^2^45000^2")),
                                           sentence(QStringLiteral("0^1^75^3^45000^45100^2"))}));
        // The selection stays on the rewritten report.
        const Macro *m = window()->selectedReport();
        QCOMPARE(m->ID, a);
        QCOMPARE(m->Details, QStringLiteral("^1^75^3^45000^45100^2"));
        QCOMPARE(m->TitleText, itemTexts().last());
        QVERIFY(!editing(0));
        // After the save, editor 0 returns to its defaults and edit mode ends.
        QCOMPARE(fields(0), (QStringList{"1", "", "", "1"}));
    }

    void editTheReportWithoutFields()
    {
        // The active card report has no fields. Save in edit mode stores the same "3^" and leaves
        // edit mode without adding a second row.
        insertReport(QStringLiteral("3^"));
        open();
        editRow(0);
        QVERIFY(editing(3));
        click(saveButton(3));
        QCOMPARE(stored().size(), 1);
        QCOMPARE(stored().first().second, QStringLiteral("3^"));
        QCOMPARE(itemTexts(), QStringList{ActiveCard});
        QVERIFY(!editing(3));
    }

    void doubleClickEdits()
    {
        // The anniversary report is newer and lists first; the dollar-amount one lists second.
        insertReport(QStringLiteral("0^1^50^1^1"));
        insertReport(QStringLiteral("2^45000^45010"));
        open();
        editRow(1);
        QVERIFY(editing(0));
        // The first click of the two ends the edit under way; the double click starts the next.
        clickItem(0);
        QTest::mouseDClick(form()->ListView1->viewport(), Qt::LeftButton, {}, itemPoint(0));
        QVERIFY(!editing(0));
        QVERIFY(editing(2));
        // Editor 2 holds the anniversary report's two dates, loaded by the double click.
        QCOMPARE(fields(2), (QStringList{"45000", "45010"}));
    }

    // With no row selected, Edit does nothing: no edit mode, no message, and editor 2's half-typed
    // values stay.
    void editWithNothingSelected()
    {
        insertReport(QStringLiteral("2^45000^45010"));
        open();
        fill(2, {"45001"});
        click(form()->btnEdit);
        for (int i = 0; i < 4; ++i)
            QVERIFY(!editing(i));
        QCOMPARE(fields(2), (QStringList{"45001", ""}));
        QVERIFY(m_dialogs->messages().isEmpty());
    }

    // Row 0 is the active card report in editor 3; row 1 is the most valuable one in editor 1.
    void clickingAnItemEndsEditMode()
    {
        insertReport(QStringLiteral("1^10^1^2^2"));
        insertReport(QStringLiteral("3^"));
        open();
        editRow(1);
        editRow(0);
        QVERIFY(!editing(1)); // the click on the second item ended the first edit
        QVERIFY(editing(3));
        editRow(1);
        QVERIFY(editing(1));
        // Clicking the item already loaded also ends the edit and empties editor 1 to its
        // defaults.
        clickItem(1); // the same item
        QVERIFY(!editing(1));
        QCOMPARE(fields(1), (QStringList{"", "", "", "1"}));
        // Resetting the editor without fields only hides its frame.
        editRow(0);
        QVERIFY(editing(3));
        QCOMPARE(editor(3)->Text(), ActiveCard);
        clickItem(1);
        QVERIFY(!editing(3));
        // The reset leaves editor 3's pattern and sentence as they were.
        QCOMPARE(editor(3)->Pattern(), Patterns[3]);
        QCOMPARE(editor(3)->Text(QStringLiteral("0")), ActiveCard);
    }

    // Clicking inside the editor under edit keeps edit mode. Clicking into another editor ends it
    // and resets editor 0, leaving the stored row alone.
    void focusIntoAnotherEditorEndsEditMode()
    {
        insertReport(QStringLiteral("0^1^50^1^1"));
        open();
        editRow(0);
        QVERIFY(editing(0));
        clickInto(0);
        QVERIFY(editor(0)->hasFocus());
        QVERIFY(editing(0)); // moving within the editor under edit changes nothing
        QCOMPARE(fields(0), (QStringList{"1", "50", "1", "1"}));
        clickInto(2);
        QVERIFY(editor(2)->hasFocus());
        QVERIFY(!editing(0));
        QCOMPARE(fields(0), (QStringList{"1", "", "", "1"}));
        QCOMPARE(stored().first().second, QStringLiteral("0^1^50^1^1"));
    }

    void windowComingBackIsNoFocusEntry()
    {
        insertReport(QStringLiteral("0^1^50^1^1"));
        open();
        clickItem(0);
        // Focus goes to editor 1 first, and Edit leaves it there while editor 0 enters edit mode.
        // Activating the window again later returns the focus to editor 1.
        clickInto(1);
        click(form()->btnEdit);
        QVERIFY(editor(1)->hasFocus());
        QVERIFY(editing(0));
        // Another window takes the focus and gives it back to editor 1: not an entry.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QVERIFY(!editor(1)->hasFocus());
        other.hide();
        window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window()));
        QVERIFY(editor(1)->hasFocus());
        QVERIFY(editing(0));
        // Tabbing on from the list into an editor is one.
        clickItem(0);
        click(form()->btnEdit);
        // After Edit from the list the focus is on the list, and Shift+Tab from there goes to
        // editor 3, the last sentence in the tab order.
        QVERIFY(form()->ListView1->hasFocus());
        QTest::keyClick(form()->ListView1, Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(editor(3)->hasFocus());
        QVERIFY(!editing(0));
    }

    void tabFromAnOpenField_data()
    {
        // forward means Tab rather than Shift+Tab, landsOn is the objectName expected to hold the
        // focus, and keepsEdit says whether editor 0 is still in edit mode.
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("landsOn");
        QTest::addColumn<bool>("keepsEdit");
        // Before the first sentence comes, round the window, the list.
        QTest::newRow("Shift+Tab to the list") << false << "ListView1" << true;
        // After it comes the next editor: the focus entering it ends the edit, as a click does.
        QTest::newRow("Tab into the next editor") << true << "hwRule1" << false;
    }

    // Tab from a field open in the editor under edit stores the field and goes to the window's
    // stop before or after the sentence.
    void tabFromAnOpenField()
    {
        using namespace SentenceFields;
        QFETCH(bool, forward);
        QFETCH(QString, landsOn);
        QFETCH(bool, keepsEdit);
        const qint32 id = insertReport(QStringLiteral("0^1^50^1^1"));
        open();
        editRow(0);
        QVERIFY(editing(0));
        // Opening field 2, the amount, puts its value in the editor's line edit Text1, which takes
        // the focus.
        clickField(editor(0), 2);
        QCOMPARE(QApplication::focusWidget(), editor(0)->Text1());
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("75"));
        if (forward)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), landsOn);
        // ActiveLink 0 means no field is left open after the tab.
        QCOMPARE(editor(0)->ActiveLink(), 0);
        QCOMPARE(editing(0), keepsEdit);
        // Focus entering hwRule1 ended the edit and reset editor 0, so the typed 75 is gone and
        // nothing more is saved.
        if (!keepsEdit) {
            QCOMPARE(fields(0), (QStringList{"1", "", "", "1"}));
            return;
        }
        // Going back to the list keeps the edit, with 75 stored in field 2, and Save writes it
        // over the same row.
        QCOMPARE(fields(0), (QStringList{"1", "75", "1", "1"}));
        click(saveButton(0));
        QCOMPARE(m_dialogs->texts(), QStringList());
        QCOMPARE(stored(), (QList<QPair<qint32, QString>>{{id, QStringLiteral("0^1^75^1^1")}}));
    }

    void deleteAsks_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    // Row 1 is the older report a. The answer is queued before Delete is clicked because the
    // question is asked inside that click.
    void deleteAsks()
    {
        QFETCH(bool, yes);
        const qint32 a = insertReport(QStringLiteral("0^1^50^1^1"));
        const qint32 b = insertReport(QStringLiteral("3^"));
        open();
        clickItem(1);
        m_dialogs->answer(yes ? MsgResult::Yes : MsgResult::No);
        click(form()->btnDelete);
        QCOMPARE(m_dialogs->texts(), QStringList{DeleteQuestion});
        QCOMPARE(m_dialogs->messages().first().buttons, MsgButtons::YesNo);
        QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::Question);
        if (yes) {
            QCOMPARE(stored(), (QList<QPair<qint32, QString>>{{b, QStringLiteral("3^")}}));
            QCOMPARE(itemTexts(), QStringList{ActiveCard});
        } else {
            QCOMPARE(stored().size(), 2);
            QCOMPARE(stored().first().first, a);
            QCOMPARE(itemTexts().size(), 2);
            // After No, the selection still points at a.
            QCOMPARE(window()->selectedReport()->ID, a);
        }
    }

    void deletingSelectsNoNeighbour_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("top") << 0;
        QTest::newRow("middle") << 1;
        QTest::newRow("bottom") << 2;
    }

    // One Delete and Yes too many must not take the report that moved up into the place.
    void deletingSelectsNoNeighbour()
    {
        QFETCH(int, row);
        insertReport(QStringLiteral("0^1^50^1^1"));
        insertReport(QStringLiteral("1^10^1^1^1"));
        insertReport(QStringLiteral("3^"));
        open();
        clickItem(row);
        m_dialogs->answer(MsgResult::Yes);
        click(form()->btnDelete);
        QCOMPARE(m_dialogs->texts(), QStringList{DeleteQuestion});
        QCOMPARE(stored().size(), 2);
        // After a delete no item is selected, so nothing can slide into the deleted report's
        // place.
        QVERIFY(form()->ListView1->selectedItems().isEmpty());
        QVERIFY(!window()->selectedReport());

        // The second Yes stays unused. Delete with nothing selected asks nothing, so texts still
        // holds only the first question and two rows remain.
        m_dialogs->answer(MsgResult::Yes);
        click(form()->btnDelete);
        QCOMPARE(m_dialogs->texts(), QStringList{DeleteQuestion});
        QCOMPARE(stored().size(), 2);
        QCOMPARE(itemTexts().size(), 2);
        // Edit has nothing to load either.
        click(form()->btnEdit);
        for (int i = 0; i < 4; ++i)
            QVERIFY(!editing(i));
    }

    // Without a selection, Delete shows no question and keeps the row.
    void deleteWithNothingSelected()
    {
        insertReport(QStringLiteral("3^"));
        open();
        click(form()->btnDelete);
        QVERIFY(m_dialogs->messages().isEmpty());
        QCOMPARE(stored().size(), 1);
    }

    void otherReportsStayWhenEditingADeletedOne()
    {
        // b is newer and lists first; a is row 1.
        const qint32 a = insertReport(QStringLiteral("0^1^50^1^1"));
        const qint32 b = insertReport(QStringLiteral("0^1^60^1^1"));
        open();
        editRow(1); // a
        m_dialogs->answer(MsgResult::Yes);
        click(form()->btnDelete);
        // Deleting the report under edit ends edit mode.
        QCOMPARE(stored().size(), 1);
        // The sentence being edited stays for the administrator, but nothing is left to rewrite.
        QVERIFY(!editing(0));
        QCOMPARE(fields(0), (QStringList{"1", "50", "1", "1"}));
        clickItem(0); // b
        fill(0, {"1", "55", "1", "1"});
        // Outside edit mode, Save adds a new row rather than rewriting a or b.
        click(saveButton(0));
        const auto rows = stored();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first(), (QPair<qint32, QString>{b, QStringLiteral("0^1^60^1^1")}));
        QCOMPARE(rows.last().second, QStringLiteral("0^1^55^1^1"));
        // The new row does not reuse a's id.
        QVERIFY(rows.last().first != a);
    }

    void saveRewritesTheEditedReportWhereverTheSelectionMoved()
    {
        const qint32 a = insertReport(QStringLiteral("0^1^50^1^1"));
        const qint32 b = insertReport(QStringLiteral("1^10^1^2^2"));
        open();
        editRow(1); // a, into editor 0
        QVERIFY(editing(0));
        // Up moves the selection to b from the keyboard, which keeps edit mode, unlike a click.
        QTest::keyClick(form()->ListView1, Qt::Key_Up); // selects b without a click
        QCOMPARE(window()->selectedReport()->ID, b);
        QVERIFY(editing(0));
        fill(0, {"1", "80", "1", "1"});
        click(saveButton(0));
        // The save rewrites a, the row under edit, not b, the row selected.
        QCOMPARE(stored(), (QList<QPair<qint32, QString>>{{a, QStringLiteral("0^1^80^1^1")},
                                                          {b, QStringLiteral("1^10^1^2^2")}}));
        QCOMPARE(itemTexts(), (QStringList{sentence(QStringLiteral("1^10^1^2^2")),
                                           sentence(QStringLiteral("0^1^80^1^1"))}));
    }

    void failedSaveKeepsTheSentence()
    {
        insertReport(QStringLiteral("0^1^50^1^1"));
        open();
        editRow(0);
        fill(0, {"1", "90", "1", "1"});
        // Dropping the macros table makes the save's write fail.
        DbConnection().executeNonQuery(QStringLiteral("DROP TABLE macros"));
        click(saveButton(0));
        QCOMPARE(m_dialogs->messages().size(), 1);
        QVERIFY(m_dialogs->lastText().startsWith(QStringLiteral("The report could not be saved.")));
        QCOMPARE(m_dialogs->messages().first().icon, MsgIcon::Exclamation);
        // After the failure, edit mode, the typed fields, the list text and the selected report's
        // Details all stay as they were before Save.
        QVERIFY(editing(0));
        QCOMPARE(fields(0), (QStringList{"1", "90", "1", "1"}));
        QCOMPARE(itemTexts(), QStringList{sentence(QStringLiteral("0^1^50^1^1"))});
        QCOMPARE(window()->selectedReport()->Details, QStringLiteral("^1^50^1^1"));
    }

    // An empty theirs means the other copy deleted the row instead of changing it.
    void reportChangedElsewhere_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("theirs"); // the row as the other copy left it, "" when deleted
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("staysInEdit");

        const QString changed = QStringLiteral("0^1^60^1^2");
        const QString changedOnSave =
            QStringLiteral("This report was changed elsewhere since it was loaded. The list "
                           "now shows it as it is stored; Save again to store yours over it.");
        // A save over a changed row stays in edit mode so a second Save can store over it. Over a
        // removed row edit mode ends, and the second Save adds a new row.
        QTest::newRow("save, changed elsewhere") << "save" << changed << changedOnSave << true;
        QTest::newRow("save, made another type elsewhere") << "save"
                                                           << "2^45000^45010" << changedOnSave << true;
        QTest::newRow("save, removed elsewhere") << "save" << QString()
                                                 << "This report was removed elsewhere since it was loaded. "
                                                    "Save again to store yours as a new report."
                                                 << false;
        QTest::newRow("delete, changed elsewhere")
            << "delete" << changed
            << "This report was changed elsewhere since the list was read. The list now shows it as it is "
               "stored; delete it again if it should go."
            << true;
        QTest::newRow("delete, removed elsewhere")
            << "delete" << QString() << "This report was already removed elsewhere." << false;
    }

    // Another copy of the program on the same file changes or deletes a report after this window
    // has read the list: nothing it stored is overwritten or deleted unseen, the list shows the
    // report as stored now, the sentence under edit stays, and trying again decides.
    void reportChangedElsewhere()
    {
        using namespace SentenceFields;
        QFETCH(QString, action);
        QFETCH(QString, theirs);
        QFETCH(QString, message);
        QFETCH(bool, staysInEdit);
        const QString neighbour = QStringLiteral("3^");
        const qint32 mine = insertReport(QStringLiteral("0^1^50^1^1"));
        const qint32 next = insertReport(neighbour);
        open();
        Connection other;
        // A second Connection on the same database file with the same password acts as the other
        // copy of the program.
        other.open(m_folder->databasePath(), DatabasePassword());
        // The rows as the file holds them, read by the other copy: what this window wrote is in
        // the file, not only in a unit of its own.
        const auto rows = [&other] {
            // rows reads through the other connection, so it sees only what has reached the file.
            QList<QPair<qint32, QString>> r;
            for (Recordset rs = other.execute(QStringLiteral("SELECT macro_id, details FROM macros ORDER BY "
                                                             "macro_id"));
                 !rs.eof(); rs.moveNext())
                r.append({rs.value(0).toInt(), rs.value(1).toString()});
            return r;
        };
        using Rows = QList<QPair<qint32, QString>>;
        // elsewhere deletes mine, or rewrites its details, through the other connection after this
        // window has read the list.
        const auto elsewhere = [&] {
            if (theirs.isEmpty())
                other.executeNonQuery(QStringLiteral("DELETE FROM macros WHERE macro_id = ?"), {mine});
            else
                other.executeNonQuery(QStringLiteral("UPDATE macros SET details = ? WHERE macro_id = ?"),
                                      {theirs, mine});
        };

        // Newest first: the report is the second item; Edit loads it into editor 0.
        editRow(1);
        QVERIFY(editing(0));
        QStringList typed{"1", "50", "1", "1"};
        if (action == QLatin1String("save")) {
            // Field 2 is the amount. Ctrl+A selects the loaded 50, 80 replaces it, and Return
            // stores it and hands the focus back to the editor.
            clickField(editor(0), 2);
            QCOMPARE(QApplication::focusWidget(), editor(0)->Text1());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("80"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            typed = QStringList{"1", "80", "1", "1"};
            QCOMPARE(fields(0), typed);
            QCOMPARE(QApplication::focusWidget(), editor(0));
            // The other copy changes the row only now, after this window loaded it and the field
            // was typed.
            elsewhere();
            click(saveButton(0));
            QCOMPARE(m_dialogs->texts(), QStringList{message});
            // After the warning, the focus is back on the editor under edit.
            QCOMPARE(QApplication::focusWidget(), editor(0));
        } else {
            // After Edit, the list keeps the focus, and the delete path starts from there.
            QCOMPARE(QApplication::focusWidget(), form()->ListView1);
            elsewhere();
            // Yes is queued for the delete question, which comes before the warning.
            m_dialogs->answer(MsgResult::Yes);
            click(form()->btnDelete);
            QCOMPARE(m_dialogs->texts(), (QStringList{DeleteQuestion, message}));
            QCOMPARE(QApplication::focusWidget(), form()->ListView1);
        }
        QCOMPARE(m_dialogs->messages().last().icon, MsgIcon::Exclamation);
        QCOMPARE(m_dialogs->messages().last().buttons, MsgButtons::Ok);

        // Their row stands; the list shows it as stored.
        if (theirs.isEmpty()) {
            // With the row gone, the list holds only the neighbour and nothing is selected.
            QCOMPARE(rows(), (Rows{{next, neighbour}}));
            QCOMPARE(itemTexts(), QStringList{ActiveCard});
            QVERIFY(!window()->selectedReport());
        } else {
            // Their version stays in the file under mine's id, and the list shows it below the
            // newer neighbour.
            QCOMPARE(rows(), (Rows{{mine, theirs}, {next, neighbour}}));
            QCOMPARE(itemTexts(), (QStringList{ActiveCard, sentence(theirs)}));
        }
        // The sentence under edit stays.
        QCOMPARE(editing(0), staysInEdit);
        QCOMPARE(fields(0), typed);

        // Tried again, the administrator's version goes in: over theirs, or as a new report.
        m_dialogs->clear();
        if (action == QLatin1String("save")) {
            click(saveButton(0));
            QCOMPARE(m_dialogs->texts(), QStringList());
            const QString mineNow = QStringLiteral("0^1^80^1^1");
            // Saved over a removed row, the report goes in with a new, newest id, so it lists
            // first.
            if (theirs.isEmpty()) {
                const Rows now = rows();
                QCOMPARE(now.size(), 2);
                QCOMPARE(now.first(), (QPair<qint32, QString>{next, neighbour}));
                QCOMPARE(now.last().second, mineNow);
                QCOMPARE(itemTexts(), (QStringList{sentence(mineNow), ActiveCard}));
            } else {
                // Saved over a changed row, it keeps mine's id and replaces their details.
                QCOMPARE(rows(), (Rows{{mine, mineNow}, {next, neighbour}}));
                QCOMPARE(itemTexts(), (QStringList{ActiveCard, sentence(mineNow)}));
            }
            QVERIFY(!editing(0));
        } else if (!theirs.isEmpty()) {
            // The second delete, after the list was refreshed, removes their version.
            m_dialogs->answer(MsgResult::Yes);
            click(form()->btnDelete);
            QCOMPARE(m_dialogs->texts(), QStringList{DeleteQuestion});
            QCOMPARE(rows(), (Rows{{next, neighbour}}));
            QCOMPARE(itemTexts(), QStringList{ActiveCard});
        }
    }

    void backup()
    {
        insertReport(QStringLiteral("3^"));
        open();
        const QString target = m_folder->file(QStringLiteral("copy.mdb"));
        m_dialogs->answerFile(target);
        click(form()->btnBackup);
        QCOMPARE(m_dialogs->fileRequests().size(), 1);
        // Backup asks for its own file, titled apart from the export's.
        QCOMPARE(m_dialogs->fileRequests().first().title, QStringLiteral("Save Backup"));
        QCOMPARE(m_dialogs->texts(), QStringList{QStringLiteral("Backup Complete")});
        QFile copy(target);
        QFile original(m_folder->databasePath());
        QVERIFY(copy.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
        // The backup is a byte-for-byte copy of the database file.
        QCOMPARE(copy.readAll(), original.readAll());
        // After the backup, the window stays open, the settings window stays off and the list is
        // unchanged.
        QVERIFY(window()->isVisible());
        QVERIFY(!m_admin->isEnabled());
        QCOMPARE(itemTexts(), QStringList{ActiveCard});
    }

    // A close request delivered from a turn of the event loop that the export or the backup
    // makes: the window stays, with the settings window off, until the operation has ended.
    void closeRequestWaitsForTheOperation_data()
    {
        QTest::addColumn<bool>("exporting"); // else the backup
        QTest::newRow("export, at its overwrite question") << true;
        QTest::newRow("backup all data, at its save dialog") << false;
    }

    // The customer with card '77' gives the export one profile. The existing customers.csv makes
    // the export ask its overwrite question, which is answered Yes.
    void closeRequestWaitsForTheOperation()
    {
        QFETCH(bool, exporting);
        DbConnection().executeNonQuery(QStringLiteral(
            "INSERT INTO customers (card_number, name_last, opt_out) VALUES ('77', 'Adams', 0)"));
        insertReport(QStringLiteral("3^"));
        open();
        clickItem(0);
        const QString target =
            m_folder->file(exporting ? QStringLiteral("customers.csv") : QStringLiteral("copy.mdb"));
        if (exporting)
            m_folder->writeFile(QStringLiteral("customers.csv"), "yesterday's");
        m_dialogs->answerFile(target);
        m_dialogs->answer(MsgResult::Yes);
        bool requested = false;
        // whileShown runs while the service has a dialog up. The first time, it asks the window's
        // QWindow to close in the middle of the operation.
        m_dialogs->whileShown([&](const QString &) {
            if (!requested) {
                requested = true;
                window()->windowHandle()->close();
            }
        });
        click(exporting ? form()->btnExport : form()->btnBackup);
        // settle lets any close the request deferred take place before the checks.
        settle();

        QVERIFY(requested);
        // The window is still open, and the settings window still off, after the operation's
        // closing message.
        QVERIFY(window() && window()->isVisible());
        QVERIFY(!m_admin->isEnabled());
        QCOMPARE(m_dialogs->texts().last(),
                 exporting ? QStringLiteral("Processing complete. 1 profile was exported.")
                           : QStringLiteral("Backup Complete"));
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // More than 100 bytes shows the file was fully written, not left at the 11 old bytes or an
        // empty copy.
        QVERIFY(written.size() > 100);
        // Once the operation has ended, a close goes through and turns the settings window back
        // on.
        QVERIFY(window()->close());
        settle();
        QVERIFY(!window());
        QVERIFY(m_admin->isEnabled());
    }

    void exportWritesTheSelectedReport()
    {
        // One customer with card '77' goes in before the active card report is exported.
        DbConnection().executeNonQuery(QStringLiteral(
            "INSERT INTO customers (card_number, name_last, opt_out) VALUES ('77', 'Adams', 0)"));
        insertReport(QStringLiteral("3^"));
        open();
        clickItem(0);
        const QString target = m_folder->file(QStringLiteral("customers.csv"));
        m_dialogs->answerFile(target);
        click(form()->btnExport);
        QCOMPARE(m_dialogs->fileRequests().size(), 1);
        QCOMPARE(m_dialogs->fileRequests().first().title, QStringLiteral("Save Customer File"));
        QCOMPARE(m_dialogs->texts(),
                 QStringList{QStringLiteral("Processing complete. 1 profile was exported.")});
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The header line with its CR-LF end, followed by the customer's row below.
        QVERIFY(text.contains("customer_id,card_number,notes,name_pref,name_first,name_last,dob,phone,email,"
                              "post_street,post_city,post_state,post_code,opt_out,dollars,points,redeemed,"
                              "available,years,join_date\r\n"));
        QVERIFY(text.contains("Adams"));
        QCOMPARE(itemTexts().size(), 1);
    }

    // The administrator's way: fields opened, typed and picked on the window's editors, each
    // report saved while its last field is still open.
    void reportsWrittenByClicksAndKeys()
    {
        using namespace SentenceFields;
        open();
        HyperWizard *spent = editor(0);
        // choose picks less than in field 1. typeInto sets the amount to 20 and leaves its line
        // edit open, which openEditorInside confirms.
        choose(spent, 1, QStringLiteral("less than"));
        typeInto(spent, 2, QStringLiteral("20"));
        QVERIFY(openEditorInside(spent));
        choose(spent, 3, QStringLiteral("since"));
        QVERIFY(openEditorInside(spent));
        // clickBlank closes the open field, after which since has added its date field and
        // DataCount is 5.
        clickBlank(spent);
        QCOMPARE(spent->DataCount(), 5);
        pickDate(spent, 4, QDate(2026, 1, 1));
        QVERIFY(openEditorInside(spent));
        choose(spent, 5, QStringLiteral("regardless of choosing to opt-in"));
        QVERIFY(openEditorInside(spent));
        // Save while the opt-in list is still open must store that choice too.
        click(saveButton(0));
        QCOMPARE(m_dialogs->texts(), QStringList());
        // The expected row is type 0, less than (2), 20, since (2), the day serial, then
        // regardless (2).
        const QString first = QStringLiteral("0^2^20^2^") + serial(QDate(2026, 1, 1)) + QStringLiteral("^2");
        QCOMPARE(stored().last().second, first);
        QCOMPARE(itemTexts(), QStringList{sentence(first)});
        // The sentence shows the picked date written as day, month abbreviation and year.
        QVERIFY(itemTexts().first().startsWith(
            QStringLiteral("Customers who have spent less than $20 since 1-Jan-2026 regardless")));
        // The save resets editor 0 to its defaults.
        QCOMPARE(fields(0), (QStringList{"1", "", "", "1"}));

        HyperWizard *best = editor(1);
        typeInto(best, 1, QStringLiteral("10"));
        choose(best, 2, QStringLiteral("percent"));
        choose(best, 3, QStringLiteral("frequency"));
        QVERIFY(openEditorInside(best));
        click(saveButton(1));
        QCOMPARE(m_dialogs->texts(), QStringList());
        // 10, percent (1), frequency (2) and the default opt-in (1).
        QCOMPARE(stored().last().second, QStringLiteral("1^10^1^2^1"));

        HyperWizard *anniversary = editor(2);
        pickDate(anniversary, 1, QDate(2026, 6, 1));
        pickDate(anniversary, 2, QDate(2026, 6, 30));
        QVERIFY(openEditorInside(anniversary));
        click(saveButton(2));
        QCOMPARE(m_dialogs->texts(), QStringList());
        // The anniversary row is the type digit followed by the two day serials.
        const QString third =
            QStringLiteral("2^") + serial(QDate(2026, 6, 1)) + u'^' + serial(QDate(2026, 6, 30));
        QCOMPARE(stored().last().second, third);
        // Newest first: anniversary, then most valuable, then dollar amount.
        QCOMPARE(itemTexts(),
                 (QStringList{sentence(third), sentence(QStringLiteral("1^10^1^2^1")), sentence(first)}));
    }

    // Each row gives the editor, the choice that sets the number's unit, what is typed, the
    // leading number the sentence shows, and the message. "12abc" shows 12, and "2.5" as a count
    // shows 2.5, which only a count refuses.
    void numberThatIsNotPlain_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("choice"); // "less than", or the unit of the most valuable
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // the number the sentence shows
        QTest::addColumn<QString>("message");
        QTest::newRow("amount 1e2") << 0 << "at least"
                                    << "1e2"
                                    << "1" << NotPlain.arg("1e2") + DecimalsAllowed;
        QTest::newRow("amount 5,00") << 0 << "less than"
                                     << "5,00"
                                     << "5" << NotPlain.arg("5,00") + DecimalsAllowed;
        QTest::newRow("amount 12abc") << 0 << "at least"
                                      << "12abc"
                                      << "12" << NotPlain.arg("12abc") + DecimalsAllowed;
        QTest::newRow("5e1 percent") << 1 << "percent"
                                     << "5e1"
                                     << "5" << NotPlain.arg("5e1") + DecimalsAllowed;
        QTest::newRow("2.5 customers") << 1 << "(number)"
                                       << "2.5"
                                       << "2.5" << NotPlain.arg("2.5") + DigitsOnly;
    }

    // A number typed as people type numbers: the sentence shows its leading number, as the editor
    // paints number fields, and the refusal names what was typed instead of pointing elsewhere.
    // Nothing is saved, and the value can be typed again at once.
    void numberThatIsNotPlain()
    {
        using namespace SentenceFields;
        QFETCH(int, index);
        QFETCH(QString, choice);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        open();
        HyperWizard *hw = editor(index);
        // The number is field 2 in editor 0, after at least/less than, and field 1 in editor 1.
        const int field = index == 0 ? 2 : 1;
        // Choosing ever or amount first leaves the number as the only field without a value, so
        // the number check is what the save meets.
        if (index == 0) {
            choose(hw, 1, choice);
            choose(hw, 3, QStringLiteral("ever"));
        } else {
            choose(hw, 2, choice);
            choose(hw, 3, QStringLiteral("amount"));
        }
        QVERIFY(openEditorInside(hw));
        // Typed as the administrator does: the number opens with the focus, Enter stores it.
        clickField(hw, field);
        QCOMPARE(QApplication::focusWidget(), hw->Text1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Return closes the line edit and hands the focus back to the editor.
        QVERIFY(!hw->Text1()->isVisible());
        QCOMPARE(QApplication::focusWidget(), hw);
        click(saveButton(index));
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QVERIFY(stored().isEmpty());
        // The field keeps the text as typed, not the number the sentence shows.
        QCOMPARE(fields(index).at(field - 1), typed);
        // The refusal leaves the focus in the sentence, where the value is to be typed again.
        QCOMPARE(QApplication::focusWidget(), hw);

        // The field opens on the number the sentence shows, with the focus to type over it.
        clickField(hw, field);
        QCOMPARE(QApplication::focusWidget(), hw->Text1());
        QCOMPARE(hw->Text1()->text(), shown);
        // Ctrl+A selects the shown number so 12 replaces it. Save with the field still open stores
        // 12 and adds the row with no new message, so texts still holds the one refusal.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12"));
        click(saveButton(index));
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(stored().size(), 1);
    }

    void editASavedReportInPlace()
    {
        using namespace SentenceFields;
        const qint32 id = insertReport(QStringLiteral("0^1^50^1^1"));
        open();
        HyperWizard *spent = editor(0);
        // Row 0 is selected but not yet loaded into the editor.
        clickItem(0);
        // Typed into the empty editor and left open: Edit's load drops it.
        clickField(spent, 2);
        QTest::keyClicks(spent->Text1(), QStringLiteral("999"));
        // Edit closes the open line edit, drops the 999 and loads the stored fields.
        click(form()->btnEdit);
        QVERIFY(editing(0));
        QVERIFY(!spent->Text1()->isVisible());
        QCOMPARE(fields(0), (QStringList{"1", "50", "1", "1"}));

        typeInto(spent, 2, QStringLiteral("75"));
        choose(spent, 3, QStringLiteral("between"));
        // clickBlank closes the list, after which between has added two date fields.
        clickBlank(spent);
        QCOMPARE(spent->DataCount(), 6);
        pickDate(spent, 4, QDate(2026, 3, 1));
        pickDate(spent, 5, QDate(2026, 3, 31));
        choose(spent, 6, QStringLiteral("and have chosen to opt-in"));
        QVERIFY(openEditorInside(spent));
        QVERIFY(editing(0));
        click(saveButton(0));
        QCOMPARE(m_dialogs->texts(), QStringList());
        const QString details = QStringLiteral("0^1^75^3^") + serial(QDate(2026, 3, 1)) + u'^' +
                                serial(QDate(2026, 3, 31)) + QStringLiteral("^1");
        // Same id with new details: the row was rewritten in place.
        QCOMPARE(stored(), (QList<QPair<qint32, QString>>{{id, details}}));
        QCOMPARE(itemTexts(), QStringList{sentence(details)});
        QVERIFY(!editing(0));
    }

    void escapeInAnOpenFieldKeepsTheWindow()
    {
        using namespace SentenceFields;
        open();
        choose(editor(1), 2, QStringLiteral("(number)"));
        // Escape goes to the open list of field 2 and must not reach the window, which closes on
        // Escape from the list.
        QTest::keyClick(editor(1)->Combo1(), Qt::Key_Escape);
        settle();
        QVERIFY(window());
        QVERIFY(editor(1)->Combo1()->isVisible());
        clickBlank(editor(1));
        // clickBlank closes the list and stores (number) as 2. Fields 1 and 3 stay empty, and
        // opt-in keeps its default.
        QCOMPARE(fields(1), (QStringList{"", "2", "", "1"}));
    }

    void closing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("CLOSE") << false;
        QTest::newRow("Escape") << true;
    }

    void closing()
    {
        QFETCH(bool, escape);
        open();
        if (escape)
            QTest::keyClick(form()->ListView1, Qt::Key_Escape);
        else
            click(form()->btnClose);
        // settle lets the close finish; after that the window is gone and the settings window is
        // on and visible again.
        settle();
        QVERIFY(!frmReports::existing());
        QVERIFY(m_admin->isEnabled());
        QVERIFY(m_admin->isVisible());
    }
};

QTEST_MAIN(TestReportsWindow)
#include "testreportswindow.moc"
