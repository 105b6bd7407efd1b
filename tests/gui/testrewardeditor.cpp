// The reward-rule editor: writing, listing, switching, editing and deleting rules through the
// window's own controls. Field values go in through the sentence editor's Data, as editing a
// field in place stores them.
#include "mock/mockclock.h"
#include "mock/scripteddialogservice.h"
#include "mock/testfolder.h"

#include "backoffice/core/rewardrules.h"
#include "backoffice/frmrewards.h"
#include "desk/controlsite.h"
#include "desk/core/database.h"
#include "desk/engine/connection.h"
#include "desk/engine/dayserial.h"
#include "desk/wizardeditor.h"
#include "hyperwizard/hyperwizard.h"
#include "ui_frmrewards.h"

#include <QFrame>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <QtTest>

#include "guitest.h"
#include "sentencefields.h"

using namespace GuiTest;

namespace {

// The reward editor's pattern, compared character for character in layoutAsStored. Fields are
// separated by '^' and are numbered from 1 in the order fill passes its values. A bracketed choice
// lists its options separated by ';', and the starred option is the one a fresh editor has already
// taken, which is why a fresh reward editor reads back as {"1", "", ""}.
const QString RewardPattern =
    QStringLiteral("[*Spend at least|1;Collect|2]^$<number> [in a transaction;within the last|3;between|4]^ "
                   "<number> points^ <number> [days;weeks;months;years]^ <date> and <date>");
// The promotion editor's pattern has three fields: a points-per-dollar rate, then the start date
// and the closing date. It has no choice, so a fresh promotion editor reads back as three empty
// values.
const QString PointRatePattern = QStringLiteral("Set point reward as <number> points/$ between <date> and "
                                                "<date> if no overriding rule has set it higher.");

// Message texts are compared literally against what the scripted dialog service recorded, so any
// change in wording must be made here as well.
const QString NeedsTitle = QStringLiteral("This item needs a title before you can save it.");
const QString Incomplete = QStringLiteral("Please complete all fields before saving.");
const QString DeleteQuestion = QStringLiteral("Are you sure you want to delete the selected item?");
// A refusal is built from NotPlain, with %1 set to the typed value, and one of the two endings
// below. The period count takes DigitsOnly, while amounts, points and rates take DecimalsAllowed.
// For example, "1.5" as a period gives NotPlain.arg("1.5") + DigitsOnly.
const QString NotPlain = QStringLiteral("The value \"%1\" is not a plain number: ");
const QString DigitsOnly = QStringLiteral("type it with digits only.");
const QString DecimalsAllowed =
    QStringLiteral("type it with digits only, and a full stop before any decimals.");

// Noon on 15 June 2026, the mock clock's start.
QString day(int offset)
{
    // Returns the day serial, as text, for the day offset days from that start, which is the form
    // a rule's date fields are stored in. For example, day(5) is 20 June 2026 and day(-3) is 12
    // June.
    return QString::number(qint64(DaySerial::fromDate(QDate(2026, 6, 15).addDays(offset))));
}

QString details(qint32 id)
{
    // Reads the stored details straight from the database, not through the window, so a check sees
    // what was actually written.
    return DbConnection()
        .scalar(QStringLiteral("SELECT details FROM macros WHERE macro_id = ?"), {id})
        .toString();
}

int count(const QString &sql, const QVariantList &params = {})
{
    // Returns the first column of the query as an int; the tests use it for COUNT(*) checks.
    return DbConnection().scalar(sql, params).toInt();
}

qint32 addRow(const QString &d)
{
    // Puts a rule into the table behind the window's back. The tests call it before open(), so the
    // list reads the row when the window loads.
    DbConnection().executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"), {d});
    return qint32(DbConnection().lastInsertRowId());
}

qint32 newestId()
{
    // Taken as the id of the row that the last Save inserted.
    return DbConnection().scalar(QStringLiteral("SELECT max(macro_id) FROM macros")).toInt();
}

// The sentence editor a site of the window holds, to reach its fields as the user does.
HyperWizard *sentence(ControlSite *site)
{
    // qobject_cast yields null if the site holds some other kind of widget.
    return qobject_cast<HyperWizard *>(site->widget());
}

// Field values as in-place editing leaves them, one field after the other so that each choice
// has laid out the fields that follow it.
void fill(ControlSite *editor, const QStringList &values)
{
    // Fields are numbered from 1, and each value is stored with a leading '^'. For example,
    // fill(editor, {"2", "500"}) sets field 1 to "^2" and then field 2 to "^500", so choosing
    // Collect first lays out the points field that the second value goes into.
    for (int k = 0; k < values.size(); ++k)
        editor->wizard()->Data(k + 1, u'^' + values.at(k));
}

QStringList values(ControlSite *editor)
{
    // Reads back the editor's current field values through RuleEditorValues. How many come back
    // depends on the choices made, for example {"1", "", ""} for a fresh reward editor and {"2",
    // "500"} after Collect.
    WizardEditor e(editor);
    return RuleEditorValues(e);
}

void type(QLineEdit *edit, const QString &text)
{
    // Clicking gives the edit focus. Select-all and Backspace then clear the old text, and the
    // typed keys go through the window's own text handling, as they would for a user.
    click(edit);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

// Each test starts with a fresh mock clock, a fresh dialog service and a test folder whose
// database has no macros or rewardsmet rows. The window is shown owned by a separate opener
// widget, which stays disabled while the window is open. Window lookups go through
// frmRewards::existing(), so they reach whichever instance is open now and become null once it
// closes.
class TestRewardEditor : public QObject
{
    Q_OBJECT

    std::unique_ptr<MockClock> m_clock;
    // Holds the database file that both the window and the other connection in
    // ruleChangedElsewhere open.
    std::unique_ptr<TestFolder> m_folder;
    // Records every message box shown and gives the answers queued with answer(); the tests read
    // back texts, icons and buttons from it.
    std::unique_ptr<ScriptedDialogService> m_dialogs;
    // A QPointer, so it reads as null rather than dangling if the widget is deleted.
    QPointer<QWidget> m_opener;

    // Null after the window has closed, which is how reopen and the closing tests detect that it
    // is gone.
    frmRewards *window() { return frmRewards::existing(); }
    Ui::frmRewards *f() { return window()->form(); }
    QTreeWidget *list() { return f()->ListView1; }

    void open()
    {
        // Waiting for activation makes sure the simulated clicks and keys that follow reach this
        // window.
        frmRewards::instance()->showOwnedBy(m_opener);
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }

    void reopen()
    {
        // Closing goes through the CLOSE button, and settle lets the deferred teardown finish
        // before the check. open() then builds a new instance, which reads the list from the
        // database again.
        click(f()->btnClose);
        settle();
        QVERIFY(!window());
        open();
    }

    // A stored rule's list text, rendered by a sentence editor of its own: rendering resets
    // an editor's field count until it is painted again.
    QString listText(const QString &stored)
    {
        // The site has no parent and lives only for this call, so the window's own editors are
        // never disturbed by rendering.
        ControlSite site(OrvenControls::CLSID_HyperWizard, nullptr);
        WizardEditor renderer(&site);
        return RuleListText(renderer, stored);
    }

    QStringList listTexts()
    {
        QStringList texts;
        // Collects the list's texts top to bottom, which is newest first.
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            texts << list()->topLevelItem(i)->text(0);
        return texts;
    }

    QList<bool> checks()
    {
        QList<bool> c;
        for (int i = 0; i < list()->topLevelItemCount(); ++i)
            c << (list()->topLevelItem(i)->checkState(0) == Qt::Checked);
        return c;
    }

    void clickItem(int row)
    {
        // Clicks the centre of the item's rectangle in the viewport, which needs the item to be
        // scrolled into view; otherwise the rectangle is empty.
        const QRect r = list()->visualItemRect(list()->topLevelItem(row));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, r.center());
    }

    void doubleClickItem(int row)
    {
        // The point is mapped into window coordinates because the event goes to the window handle
        // and not to the viewport.
        const QRect r = list()->visualItemRect(list()->topLevelItem(row));
        // Through the window, as the system delivers it: press, release, press, double click,
        // release.
        QTest::mouseDClick(window()->windowHandle(), Qt::LeftButton, {},
                           list()->viewport()->mapTo(window(), r.center()));
    }

    void clickCheckBox(int row)
    {
        // Builds a style option the way an item view describes a checkable item, so that the style
        // returns the check indicator's rectangle. Clicking there toggles the check box instead of
        // only selecting the item.
        QTreeWidgetItem *item = list()->topLevelItem(row);
        QStyleOptionViewItem opt;
        opt.initFrom(list());
        opt.rect = list()->visualItemRect(item);
        // Without HasCheckIndicator the style has no indicator rectangle to give.
        opt.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        opt.text = item->text(0);
        const QRect box =
            list()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, list());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, box.center());
    }

    // Writes a rule in editor index and saves it.
    void write(int index, const QString &title, const QStringList &fields)
    {
        // Index 0 is the reward editor and index 1 the promotion editor; Title, hwRule and btnSave
        // select by that same index.
        type(window()->Title(index), title);
        fill(window()->hwRule(index), fields);
        click(window()->btnSave(index));
    }

private slots:
    void init()
    {
        // A fresh clock, dialog service and folder for every test. The two tables are emptied
        // after the database is opened, so no rule or reward record carries over from the last
        // test.
        m_clock = std::make_unique<MockClock>();
        m_dialogs = std::make_unique<ScriptedDialogService>();
        m_folder = std::make_unique<TestFolder>();
        m_folder->openDatabase();
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM macros"));
        DbConnection().executeNonQuery(QStringLiteral("DELETE FROM rewardsmet"));
        // Shown so that its enabled state can be checked while the window it owns is open and
        // after that window closes.
        m_opener = new QWidget;
        m_opener->show();
    }

    void cleanup()
    {
        // Windows are closed before the folder and its database are released, then the remaining
        // members are released in the reverse order of init.
        closeAll();
        m_folder.reset();
        m_dialogs.reset();
        m_clock.reset();
    }

    void layoutAsStored()
    {
        // Checks captions, labels, patterns and the initial state against the form as stored.
        open();
        QCOMPARE(window()->objectName(), QStringLiteral("frmRewards"));
        QCOMPARE(f()->TitleBox1->banner()->Text1().toString(), QStringLiteral("Create/Edit Rewards"));
        QCOMPARE(f()->TitleBox2->banner()->Text1().toString(),
                 QStringLiteral("Type #1 - Target/Milestone Based"));
        QCOMPARE(f()->TitleBox3->banner()->Text1().toString(),
                 QStringLiteral("Type #2 - Extra Points Per Spend"));
        QCOMPARE(f()->TitleBox4->banner()->Text1().toString(), QStringLiteral("Saved Reward Schemes"));
        QCOMPARE(f()->Label1->text(), QStringLiteral("Loyalty Rewards"));
        QCOMPARE(f()->Label2->text(), QStringLiteral("Selected items are set to active"));
        QCOMPARE(f()->lblTitle0->text(), QStringLiteral("Title/Description"));
        QCOMPARE(f()->lblTitle1->text(), QStringLiteral("Title/Description"));
        QCOMPARE(f()->lblRule0->text(), QStringLiteral("Rule"));
        QCOMPARE(f()->lblRule1->text(), QStringLiteral("Rule"));
        QCOMPARE(f()->hwRule0->wizard()->Pattern(), RewardPattern);
        QCOMPARE(f()->hwRule1->wizard()->Pattern(), PointRatePattern);
        QCOMPARE(f()->btnSave0->button()->Caption(), QStringLiteral("Save"));
        QCOMPARE(f()->btnSave1->button()->Caption(), QStringLiteral("Save"));
        QCOMPARE(f()->btnEdit->button()->Caption(), QStringLiteral("Edit"));
        QCOMPARE(f()->btnDelete->button()->Caption(), QStringLiteral("Delete"));
        QCOMPARE(f()->btnClose->button()->Caption(), QStringLiteral("CLOSE"));
        QCOMPARE(list()->columnCount(), 1);
        QCOMPARE(list()->headerItem()->text(0), QStringLiteral("Rule"));
        QVERIFY(!f()->Hilight0->isVisible());
        QVERIFY(!f()->Hilight1->isVisible());
        QVERIFY(f()->Title0->text().isEmpty());
        // The QLineEdit default maximum length is 32767, so this check holds only if no shorter
        // limit was set on the title box.
        QVERIFY(f()->Title0->maxLength() >= 32767);
        QVERIFY(!f()->cLogo->pixmap().isNull());
        // Showing the window disables its opener.
        QVERIFY(!m_opener->isEnabled());
        // The editors open as their patterns lay out: the starred choice taken, nothing filled.
        QCOMPARE(values(f()->hwRule0), QStringList({"1", "", ""}));
        QCOMPARE(values(f()->hwRule1), QStringList({"", "", ""}));
    }

    void listsSavedRulesNewestFirst()
    {
        // Four rows go in. The second gets type 2 and does not appear in the list. The rest appear
        // newest first, each text ending in a space after the closing parenthesis.
        const qint32 a = addRow(QStringLiteral("1^0^Free coffee^1^50^2^30^1"));
        addRow(QStringLiteral("1^0^Report^1"));
        DbConnection().executeNonQuery(QStringLiteral("UPDATE macros SET type = 2 WHERE macro_id = ?"),
                                       {a + 1});
        const qint32 c = addRow(QStringLiteral("0^1^Double^2^") + day(0) + u'^' + day(3));
        addRow(QStringLiteral("1^0^Mug^2^500"));
        open();
        // The promotion's text holds formatted dates, so it is compared with a fresh rendering of
        // its stored row instead of a literal.
        QCOMPARE(listTexts(), QStringList({"Mug (Collect 500 points) ", listText(details(c)),
                                           "Free coffee (Spend at least $50 in a period of 30 days) "}));
        // Checks follow each row's first field: "1" means checked, and the "0" promotion row is
        // unchecked.
        QCOMPARE(checks(), QList<bool>({true, false, true}));
        QVERIFY(m_dialogs->messages().isEmpty());
    }

    void addRule_data()
    {
        // One row per shape of rule the editors can save. A title of spaces is accepted, and a
        // title with '^' and '\' is stored escaped.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("collect") << 0 << "Free mug" << QStringList{"2", "500"};
        QTest::newRow("in a transaction") << 0 << "Bag" << QStringList{"1", "20", "1"};
        QTest::newRow("period") << 0 << "Coffee" << QStringList{"1", "50", "2", "30", "1"};
        // The closing date is today, day(0), which is not in the past and so is accepted.
        QTest::newRow("between, closing today")
            << 0 << "Summer" << QStringList{"1", "50", "3", day(-3), day(0)};
        QTest::newRow("promotion") << 1 << "Double points" << QStringList{"2", day(0), day(4)};
        // Both promotion dates lie in the past, and the row is still expected to save without a
        // message.
        QTest::newRow("promotion in the past") << 1 << "Old" << QStringList{"3", day(-9), day(-5)};
        QTest::newRow("title of blanks") << 0 << "   " << QStringList{"2", "5"};
        QTest::newRow("title with caret and backslash") << 0 << "50% ^ off \\" << QStringList{"2", "5"};
    }

    void addRule()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(QStringList, fields);
        // One older rule, so the new rule has to appear above it.
        addRow(QStringLiteral("1^0^Older^2^1"));
        open();
        write(index, title, fields);

        QVERIFY(m_dialogs->messages().isEmpty());
        const qint32 id = newestId();
        const QString stored = details(id);
        // The stored form is the active flag "1", the editor index, the escaped title, and then
        // the fields, all joined by '^'. For example, the collect row stores "1^0^Free mug^2^500".
        QCOMPARE(stored, QStringLiteral("1^%1^").arg(index) + RewardDetails::escapeTitle(title) + u'^' +
                             fields.join(u'^'));
        QCOMPARE(list()->topLevelItemCount(), 2);
        QCOMPARE(list()->topLevelItem(0)->text(0), listText(stored));
        QCOMPARE(list()->topLevelItem(1)->text(0), QStringLiteral("Older (Collect 1 points) "));
        QCOMPARE(checks(), QList<bool>({true, true}));

        // The editor is ready for the next rule.
        QVERIFY(window()->Title(index)->text().isEmpty());
        // Each editor is reset to its pattern's default: the starred choice taken for rewards,
        // nothing for promotions.
        QCOMPARE(values(window()->hwRule(index)),
                 index == 0 ? QStringList({"1", "", ""}) : QStringList({"", "", ""}));
        QVERIFY(!window()->Hilight(index)->isVisible());

        // Reopened, the list shows the same.
        const QStringList before = listTexts();
        // Reopening reads the rows from the database again, so a match shows that what was stored
        // renders the same.
        reopen();
        QCOMPARE(listTexts(), before);
    }

    void refusals_data()
    {
        // Each row names the single message Save must give for that input.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("message");
        QTest::newRow("no title") << 0 << "" << QStringList{"2", "500"} << NeedsTitle;
        QTest::newRow("no title, promotion") << 1 << "" << QStringList{"2", day(0), day(1)} << NeedsTitle;
        // A missing value, the wrong kind of value, or more than 8 digits each give their own
        // message.
        QTest::newRow("collect without points") << 0 << "Mug" << QStringList{"2", ""} << Incomplete;
        QTest::newRow("collect nine characters")
            << 0 << "Mug" << QStringList{"2", "123456789"} << "Numbers cannot be longer than 8 digits.";
        QTest::newRow("spend without time frame") << 0 << "Bag" << QStringList{"1", "20"} << Incomplete;
        QTest::newRow("period of 0") << 0 << "Coffee" << QStringList{"1", "50", "2", "0", "2"}
                                     << "Invalid entry after 'a period of'.";
        QTest::newRow("period without N")
            << 0 << "Coffee" << QStringList{"1", "50", "2", "", "2"} << Incomplete;
        // Both dates are wrong here, and the past closing date is what gets reported.
        QTest::newRow("reversed and past") << 0 << "Old" << QStringList{"1", "50", "3", day(-1), day(-5)}
                                           << "You cannot save a rule where the closing date is in the past.";
        QTest::newRow("reversed") << 0 << "Range" << QStringList{"1", "50", "3", day(9), day(5)}
                                  << "Invalid date range.";
        QTest::newRow("rate 0") << 1 << "Rate" << QStringList{"0", day(0), day(1)}
                                << "Invalid entry after 'reward as'.";
        // A rate of three digits is refused, so the rate keeps to at most two digits.
        QTest::newRow("rate 100") << 1 << "Rate" << QStringList{"100", day(0), day(1)}
                                  << "Points per dollar is limited to 2 digits.";
        QTest::newRow("promotion without dates") << 1 << "Rate" << QStringList{"3", "", ""} << Incomplete;
        QTest::newRow("caret in a number") << 0 << "Mug" << QStringList{"2", "5^0"}
                                           << "The characters ^ and \\ cannot be used in a rule's fields.";
        QTest::newRow("rate with letters")
            << 1 << "Rate" << QStringList{"3x", day(0), day(1)} << NotPlain.arg("3x") + DecimalsAllowed;
        QTest::newRow("rate 1e2") << 1 << "Rate" << QStringList{"1e2", day(0), day(1)}
                                  << NotPlain.arg("1e2") + DecimalsAllowed;
        QTest::newRow("period of 2x")
            << 0 << "Coffee" << QStringList{"1", "50", "2", "2x", "2"} << NotPlain.arg("2x") + DigitsOnly;
        QTest::newRow("period of 1.5")
            << 0 << "Coffee" << QStringList{"1", "50", "2", "1.5", "2"} << NotPlain.arg("1.5") + DigitsOnly;
        // The unit choice "0" is missing, and Incomplete is reported in place of the malformed
        // count.
        QTest::newRow("period of 2x without unit")
            << 0 << "Coffee" << QStringList{"1", "50", "2", "2x", "0"} << Incomplete;
    }

    void refusals()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(QStringList, fields);
        QFETCH(QString, message);
        open();
        write(index, title, fields);

        // Exactly one message, with an information icon and an OK button, and nothing stored or
        // listed.
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(int(m_dialogs->messages().last().icon), int(MsgIcon::Information));
        QCOMPARE(int(m_dialogs->messages().last().buttons), int(MsgButtons::Ok));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros")), 0);
        QCOMPARE(list()->topLevelItemCount(), 0);
        // Nothing typed is lost.
        QCOMPARE(window()->Title(index)->text(), title);
        // The editor can report more fields than were filled, for example a third empty one after
        // {"1", "20"}, so only the filled prefix is compared.
        QCOMPARE(values(window()->hwRule(index)).mid(0, fields.size()), fields);
    }

    void refusalKeepsEditMode()
    {
        // A refused save during an edit keeps edit mode (Hilight0), keeps the loaded title and
        // leaves the stored row as it was.
        const qint32 id = addRow(QStringLiteral("1^0^Mug^2^500"));
        open();
        clickItem(0);
        click(f()->btnEdit);
        fill(f()->hwRule0, {"2", ""});
        click(f()->btnSave0);
        QCOMPARE(m_dialogs->texts(), QStringList{Incomplete});
        QVERIFY(f()->Hilight0->isVisible());
        QCOMPARE(f()->Title0->text(), QStringLiteral("Mug"));
        QCOMPARE(details(id), QStringLiteral("1^0^Mug^2^500"));
    }

    void editLoadsAndSaveUpdates()
    {
        // The stored title holds escaped '^' and '\', which must come back unescaped in the title
        // box. The row is inactive.
        const qint32 off = addRow(QStringLiteral("0^0^Joe's \\^ mug \\\\^2^500"));
        const qint32 other = addRow(QStringLiteral("1^1^Double^2^") + day(0) + u'^' + day(3));
        open();
        // Newest first, so row 1 is the older rule, off. Loading it lights only the reward
        // editor's highlight.
        clickItem(1);
        click(f()->btnEdit);
        QVERIFY(f()->Hilight0->isVisible());
        QVERIFY(!f()->Hilight1->isVisible());
        QCOMPARE(f()->Title0->text(), QStringLiteral("Joe's ^ mug \\"));
        QCOMPARE(values(f()->hwRule0), QStringList({"2", "500"}));
        QVERIFY(f()->Title1->text().isEmpty());

        type(f()->Title0, QStringLiteral("Joe's big mug"));
        fill(f()->hwRule0, {"1", "80", "2", "7", "2"});
        click(f()->btnSave0);

        QVERIFY(m_dialogs->messages().isEmpty());
        // Save updates the same row in place: the flag stays "0", the new title and fields replace
        // the old ones, and no row is added.
        QCOMPARE(details(off), QStringLiteral("0^0^Joe's big mug^1^80^2^7^2"));
        QCOMPARE(details(other), QStringLiteral("1^1^Double^2^") + day(0) + u'^' + day(3));
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros")), 2);
        QCOMPARE(listTexts().at(1),
                 QStringLiteral("Joe's big mug (Spend at least $80 in a period of 7 weeks) "));
        QCOMPARE(checks(), QList<bool>({true, false}));
        QVERIFY(!f()->Hilight0->isVisible());
        QVERIFY(f()->Title0->text().isEmpty());
        QCOMPARE(values(f()->hwRule0), QStringList({"1", "", ""}));

        // A second edit starts from what was saved.
        clickItem(1);
        click(f()->btnEdit);
        QCOMPARE(f()->Title0->text(), QStringLiteral("Joe's big mug"));
        QCOMPARE(values(f()->hwRule0), QStringList({"1", "80", "2", "7", "2"}));
    }

    void editPromotion()
    {
        // A promotion row loads into the promotion editor. Filling only field 1 changes the rate
        // and keeps both stored dates.
        const qint32 id = addRow(QStringLiteral("1^1^Double^2^") + day(0) + u'^' + day(3));
        open();
        clickItem(0);
        click(f()->btnEdit);
        QVERIFY(f()->Hilight1->isVisible());
        QVERIFY(!f()->Hilight0->isVisible());
        QCOMPARE(values(f()->hwRule1), QStringList({"2", day(0), day(3)}));
        fill(f()->hwRule1, {"4"});
        click(f()->btnSave1);
        QCOMPARE(details(id), QStringLiteral("1^1^Double^4^") + day(0) + u'^' + day(3));
        QCOMPARE(list()->topLevelItemCount(), 1);
    }

    void editWithNothingSelectedDoesNothing()
    {
        // With no selection, Edit loads nothing and Delete asks no question and removes nothing.
        addRow(QStringLiteral("1^0^Mug^2^500"));
        open();
        QVERIFY(list()->selectedItems().isEmpty());
        click(f()->btnEdit);
        QVERIFY(!f()->Hilight0->isVisible());
        QVERIFY(f()->Title0->text().isEmpty());
        QCOMPARE(values(f()->hwRule0), QStringList({"1", "", ""}));
        click(f()->btnDelete);
        QVERIFY(m_dialogs->messages().isEmpty());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros")), 1);
    }

    void doubleClickEdits()
    {
        // A double click on an item acts like selecting it and clicking Edit.
        addRow(QStringLiteral("1^0^Mug^2^500"));
        open();
        doubleClickItem(0);
        QVERIFY(f()->Hilight0->isVisible());
        QCOMPARE(f()->Title0->text(), QStringLiteral("Mug"));
    }

    void checkBoxSwitchesTheRule()
    {
        // Toggling touches only the first character of the stored details. For example, "1^0^…"
        // becomes "0^0^…" and then back again, while the escaped title and the list text stay as
        // they were.
        const QString rule = QStringLiteral("1^0^Joe's \\^ coffee^1^50^2^30^1");
        const qint32 id = addRow(rule);
        open();
        const QString text = listTexts().at(0);
        clickCheckBox(0);
        QCOMPARE(checks(), QList<bool>{false});
        QCOMPARE(details(id), u'0' + rule.mid(1));
        QCOMPARE(listTexts().at(0), text);
        clickCheckBox(0);
        QCOMPARE(details(id), rule);
        QVERIFY(m_dialogs->messages().isEmpty());
    }

    void switchingThatFailsSaysSo()
    {
        // Dropping the table makes the switch fail, so the failure path runs on a real error.
        addRow(QStringLiteral("1^0^Mug^2^500"));
        open();
        DbConnection().executeNonQuery(QStringLiteral("DROP TABLE macros"));
        clickCheckBox(0);
        QCOMPARE(m_dialogs->messages().size(), 1);
        QVERIFY(m_dialogs->lastText().startsWith(QStringLiteral("The rule could not be switched.")));
        // The check box goes back to checked, matching the row as it was before the failed switch.
        QCOMPARE(checks(), QList<bool>{true});
    }

    void ruleChangedElsewhere_data()
    {
        // action is one of "save", "switch" or "delete"; staysInEdit is whether the reward
        // editor's highlight must still be showing after the conflict.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("theirs"); // the row as the other copy left it, "" when deleted
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("staysInEdit");

        const QString changed = QStringLiteral("1^0^Mug^2^750");
        QTest::newRow("save, changed elsewhere")
            << "save" << changed
            << "This rule was changed elsewhere since it was loaded. The list now shows it as it is stored; "
               "Save again to store yours over it."
            << true;
        QTest::newRow("save, made a promotion elsewhere")
            << "save" << QStringLiteral("0^1^Double^2^") + day(0) + u'^' + day(3)
            << "This rule was changed elsewhere since it was loaded. The list now shows it as it is stored; "
               "Save again to store yours over it."
            << true;
        QTest::newRow("save, removed elsewhere")
            << "save" << QString()
            << "This rule was removed elsewhere since it was loaded. Save again to store yours as a new rule."
            << false;
        QTest::newRow("check box, changed elsewhere") << "switch" << changed
                                                      << "This rule was changed elsewhere since the list was "
                                                         "read. The list now shows it as it is stored."
                                                      << false;
        QTest::newRow("check box, removed elsewhere")
            << "switch" << QString() << "This rule was removed elsewhere since the list was read." << false;
        QTest::newRow("delete, changed elsewhere")
            << "delete" << changed
            << "This rule was changed elsewhere since the list was read. The list now shows it as it is "
               "stored; delete it again if it should go."
            << true;
        QTest::newRow("delete, removed elsewhere")
            << "delete" << QString() << "This rule was already removed elsewhere." << false;
    }

    // Another copy of the program on the same file changes or deletes a rule after this window
    // has read the list: nothing it stored is overwritten or deleted unseen, the list shows the
    // rule as stored now, what the administrator typed stays, and trying again decides.
    void ruleChangedElsewhere()
    {
        QFETCH(QString, action);
        QFETCH(QString, theirs);
        QFETCH(QString, message);
        QFETCH(bool, staysInEdit);
        const QString neighbour = QStringLiteral("1^0^Other^2^5");
        const qint32 mine = addRow(QStringLiteral("1^0^Mug^2^500"));
        const qint32 next = addRow(neighbour);
        open();
        // A second connection on the same file, standing in for the other copy of the program.
        Connection other;
        other.open(m_folder->databasePath(), DatabasePassword());
        // The rows as the file holds them, read by the other copy: what this window wrote is
        // in the file, not only in a unit of its own.
        const auto rows = [&other] {
            QStringList r;
            for (Recordset rs = other.execute(QStringLiteral("SELECT macro_id, details FROM macros ORDER BY "
                                                             "macro_id"));
                 !rs.eof(); rs.moveNext())
                r << rs.value(0).toString() + u':' + rs.value(1).toString();
            return r;
        };
        // Formats a row as "id:details", the same form rows() returns.
        const auto row = [](qint32 id, const QString &d) { return QString::number(id) + u':' + d; };
        // Run only after the window has read the list, and for save after the typing too, so the
        // window's copy of the rule is stale at the moment of the action.
        const auto elsewhere = [&] {
            if (theirs.isEmpty())
                other.executeNonQuery(QStringLiteral("DELETE FROM macros WHERE macro_id = ?"), {mine});
            else
                other.executeNonQuery(QStringLiteral("UPDATE macros SET details = ? WHERE macro_id = ?"),
                                      {theirs, mine});
        };

        // Newest first: the rule is the second item.
        clickItem(1);
        // The click leaves the focus in the list; the switch path relies on this to toggle with
        // Space.
        QCOMPARE(QApplication::focusWidget(), list());
        QString title;
        QStringList typed;
        if (action == QLatin1String("save")) {
            click(f()->btnEdit);
            click(f()->Title0);
            QCOMPARE(QApplication::focusWidget(), f()->Title0);
            // Ctrl+A selects the loaded title, so the typed text replaces it.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Big mug"));
            fill(f()->hwRule0, {"1", "80", "1"});
            title = QStringLiteral("Big mug");
            typed = QStringList{"1", "80", "1"};
            elsewhere();
            click(f()->btnSave0);
            // After the conflict message the focus is back in the title box, ready for another
            // Save.
            QCOMPARE(m_dialogs->texts(), QStringList{message});
            QCOMPARE(QApplication::focusWidget(), f()->Title0);
        } else if (action == QLatin1String("switch")) {
            elsewhere();
            // Space on the focused list toggles the current item's check box; settle lets any
            // queued handling finish.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            settle();
            QCOMPARE(m_dialogs->texts(), QStringList{message});
            QCOMPARE(QApplication::focusWidget(), list());
            // The reward editor was never touched on this path, so it still holds its fresh
            // default.
            typed = QStringList{"1", "", ""};
        } else {
            click(f()->btnEdit);
            title = QStringLiteral("Mug");
            typed = QStringList{"2", "500"};
            elsewhere();
            // Yes answers the delete question, so the conflict is reached after the question: two
            // messages in all.
            m_dialogs->answer(MsgResult::Yes);
            click(f()->btnDelete);
            QCOMPARE(m_dialogs->texts(), (QStringList{DeleteQuestion, message}));
            QCOMPARE(QApplication::focusWidget(), list());
        }
        // Conflict messages use an exclamation icon, unlike the information icon on refusals.
        QCOMPARE(m_dialogs->messages().last().icon, MsgIcon::Exclamation);
        QCOMPARE(m_dialogs->messages().last().buttons, MsgButtons::Ok);

        // Their row stands; the list shows it as stored, check box included.
        if (theirs.isEmpty()) {
            QCOMPARE(rows(), QStringList{row(next, neighbour)});
            QCOMPARE(listTexts(), QStringList{"Other (Collect 5 points) "});
            QCOMPARE(checks(), QList<bool>{true});
            QVERIFY(list()->selectedItems().isEmpty());
        } else {
            QCOMPARE(rows(), (QStringList{row(mine, theirs), row(next, neighbour)}));
            QCOMPARE(listTexts(), (QStringList{"Other (Collect 5 points) ", listText(theirs)}));
            // The check box follows the other copy's first field, for example unchecked for the
            // "0^1^Double…" row.
            QCOMPARE(checks(), (QList<bool>{true, theirs.startsWith(u'1')}));
        }
        // What was typed stays.
        QCOMPARE(f()->Hilight0->isVisible(), staysInEdit);
        QCOMPARE(f()->Title0->text(), title);
        QCOMPARE(values(f()->hwRule0), typed);

        // Tried again, the administrator's version goes in: over theirs, or as a new rule.
        m_dialogs->clear();
        if (action == QLatin1String("save")) {
            click(f()->btnSave0);
            // Switched on or off as the check box now shows the stored rule.
            const QString mineNow =
                (theirs.isEmpty() ? QChar(u'1') : theirs.at(0)) + QStringLiteral("^0^Big mug^1^80^1");
            if (theirs.isEmpty())
                QCOMPARE(rows(), (QStringList{row(next, neighbour), row(newestId(), mineNow)}));
            else
                QCOMPARE(rows(), (QStringList{row(mine, mineNow), row(next, neighbour)}));
            QVERIFY(listTexts().contains(QStringLiteral("Big mug (Spend at least $80 in a transaction) ")));
            QVERIFY(!f()->Hilight0->isVisible());
        } else if (theirs.isEmpty()) {
            // With the rule gone there is nothing left to switch or delete.
            return;
        } else if (action == QLatin1String("switch")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            settle();
            // The second Space acts on the row as now stored: "1^0^Mug^2^750" becomes
            // "0^0^Mug^2^750".
            QCOMPARE(rows().first(), row(mine, QStringLiteral("0^0^Mug^2^750")));
            QCOMPARE(checks(), (QList<bool>{true, false}));
        } else {
            m_dialogs->answer(MsgResult::Yes);
            click(f()->btnDelete);
            QCOMPARE(rows(), QStringList{row(next, neighbour)});
            QCOMPARE(listTexts(), QStringList{"Other (Collect 5 points) "});
        }
        // On the second try only delete asks its question again, and no conflict message appears.
        QCOMPARE(m_dialogs->texts(),
                 action == QLatin1String("delete") ? QStringList{DeleteQuestion} : QStringList());
    }

    void deleteAsksFirst()
    {
        const qint32 a = addRow(QStringLiteral("1^0^A^2^1"));
        const qint32 b = addRow(QStringLiteral("1^0^B^2^2"));
        // A rewardsmet row that refers to rule a, so it can be checked after a is deleted.
        DbConnection().executeNonQuery(QStringLiteral("INSERT INTO rewardsmet VALUES (7, ?, 46000)"), {a});
        open();
        // Newest first, so row 1 is rule a.
        clickItem(1);

        m_dialogs->answer(MsgResult::No);
        // No keeps both rules. The question uses Yes/No buttons and a question icon.
        click(f()->btnDelete);
        QCOMPARE(m_dialogs->texts(), QStringList{DeleteQuestion});
        QCOMPARE(int(m_dialogs->messages().last().buttons), int(MsgButtons::YesNo));
        QCOMPARE(int(m_dialogs->messages().last().icon), int(MsgIcon::Question));
        QCOMPARE(list()->topLevelItemCount(), 2);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros")), 2);

        m_dialogs->answer(MsgResult::Yes);
        click(f()->btnDelete);
        QCOMPARE(listTexts(), QStringList{QStringLiteral("B (Collect 2 points) ")});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros WHERE macro_id = ?"), {a}), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros WHERE macro_id = ?"), {b}), 1);
        // Deleting the rule leaves its rewardsmet row in place.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM rewardsmet WHERE macro_id = ?"), {a}), 1);
    }

    void deletingSelectsNoNeighbour_data()
    {
        QTest::addColumn<int>("row");
        QTest::newRow("top") << 0;
        QTest::newRow("middle") << 1;
        QTest::newRow("bottom") << 2;
    }

    // One Delete and Yes too many must not take the rule that moved up into the place.
    void deletingSelectsNoNeighbour()
    {
        QFETCH(int, row);
        addRow(QStringLiteral("1^0^A^2^1"));
        addRow(QStringLiteral("1^0^B^2^2"));
        addRow(QStringLiteral("1^0^C^2^3"));
        open();
        clickItem(row);
        // The first Delete and Yes remove the chosen rule and leave nothing selected.
        m_dialogs->answer(MsgResult::Yes);
        click(f()->btnDelete);
        QCOMPARE(m_dialogs->texts(), QStringList{DeleteQuestion});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM macros")), 2);
        QVERIFY(list()->selectedItems().isEmpty());

        // The second Yes stays unused: with nothing selected, Delete asks no new question, so the
        // recorded texts still hold only the first question, and both remaining rules survive.
        m_dialogs->answer(MsgResult::Yes);
        click(f()->btnDelete);
        QCOMPARE(m_dialogs->texts(), QStringList{DeleteQuestion});
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM macros")), 2);
        QCOMPARE(list()->topLevelItemCount(), 2);
        // Edit has nothing to load either.
        click(f()->btnEdit);
        QVERIFY(!f()->Hilight0->isVisible());
        QVERIFY(f()->Title0->text().isEmpty());
    }

    void deletingTheRuleUnderEditLeavesEditMode()
    {
        // Rule a, at row 1, is loaded and then deleted while it is under edit; the editor leaves
        // edit mode and clears.
        const qint32 a = addRow(QStringLiteral("1^0^A^2^1"));
        const qint32 b = addRow(QStringLiteral("1^0^B^2^2"));
        open();
        clickItem(1);
        click(f()->btnEdit);
        m_dialogs->answer(MsgResult::Yes);
        click(f()->btnDelete);
        QVERIFY(!f()->Hilight0->isVisible());
        QVERIFY(f()->Title0->text().isEmpty());

        // With another rule selected, a save stores a new rule and leaves B alone.
        list()->setCurrentItem(list()->topLevelItem(0));
        write(0, QStringLiteral("C"), {"2", "3"});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros WHERE macro_id = ?"), {a}), 0);
        QCOMPARE(details(b), QStringLiteral("1^0^B^2^2"));
        QCOMPARE(details(newestId()), QStringLiteral("1^0^C^2^3"));
    }

    void saveUpdatesTheRuleThatWasLoaded()
    {
        // Rule a, at row 1, is loaded for edit.
        const qint32 a = addRow(QStringLiteral("1^0^A^2^1"));
        const qint32 b = addRow(QStringLiteral("1^0^B^2^2"));
        open();
        clickItem(1);
        click(f()->btnEdit);
        // The selection moves without a click on an item.
        list()->setFocus();
        // The arrow key moves the current item to B without leaving edit mode, and Save still
        // updates a, the rule Edit loaded.
        QTest::keyClick(list(), Qt::Key_Up);
        QCOMPARE(list()->currentItem(), list()->topLevelItem(0));
        fill(f()->hwRule0, {"2", "9"});
        click(f()->btnSave0);
        QCOMPARE(details(a), QStringLiteral("1^0^A^2^9"));
        QCOMPARE(details(b), QStringLiteral("1^0^B^2^2"));
        QCOMPARE(listTexts(), QStringList({"B (Collect 2 points) ", "A (Collect 9 points) "}));
    }

    void clickOnAnItemLeavesEditMode()
    {
        // Newest first: the promotion B is row 0 and the reward A is row 1.
        addRow(QStringLiteral("1^0^A^2^1"));
        addRow(QStringLiteral("1^1^B^2^") + day(0) + u'^' + day(1));
        open();
        clickItem(1);
        click(f()->btnEdit);
        // Selecting and editing the promotion ends the reward edit and clears the reward editor.
        clickItem(0);
        click(f()->btnEdit);
        QVERIFY(f()->Hilight1->isVisible());
        QVERIFY(!f()->Hilight0->isVisible());
        QVERIFY(f()->Title0->text().isEmpty());
        QCOMPARE(values(f()->hwRule0), QStringList({"1", "", ""}));

        // A plain click on an item, without Edit, ends the promotion edit and clears that editor.
        clickItem(0);
        QVERIFY(!f()->Hilight1->isVisible());
        QVERIFY(f()->Title1->text().isEmpty());
        QCOMPARE(values(f()->hwRule1), QStringList({"", "", ""}));
    }

    void focusInTheOtherEditorAbandonsTheEdit()
    {
        addRow(QStringLiteral("1^0^Mug^2^500"));
        open();
        clickItem(0);
        click(f()->btnEdit);
        // Moving within the editor in edit mode keeps it.
        click(f()->Title0);
        QVERIFY(f()->Title0->hasFocus());
        QVERIFY(f()->Hilight0->isVisible());
        sentence(f()->hwRule0)->setFocus(Qt::MouseFocusReason);
        QVERIFY(f()->Hilight0->isVisible());
        QCOMPARE(f()->Title0->text(), QStringLiteral("Mug"));

        // The focus entering the promotion editor's title or sentence abandons the reward edit and
        // resets the reward editor.
        click(f()->Title1);
        QVERIFY(f()->Title1->hasFocus());
        QVERIFY(!f()->Hilight0->isVisible());
        QVERIFY(f()->Title0->text().isEmpty());
        QCOMPARE(values(f()->hwRule0), QStringList({"1", "", ""}));

        clickItem(0);
        click(f()->btnEdit);
        QVERIFY(f()->Hilight0->isVisible());
        sentence(f()->hwRule1)->setFocus(Qt::MouseFocusReason);
        QVERIFY(!f()->Hilight0->isVisible());
        QVERIFY(f()->Title0->text().isEmpty());
    }

    void saveStoresAFieldStillOpen()
    {
        using namespace SentenceFields;
        open();
        HyperWizard *hw = sentence(f()->hwRule0);
        type(f()->Title0, QStringLiteral("Mug"));
        // Text1 is the inline line edit a number field opens in; DataCount grows to 2 once Collect
        // is chosen.
        choose(hw, 1, QStringLiteral("Collect"));
        clickField(hw, 2);
        QCOMPARE(hw->DataCount(), 2);
        // A number opens as "0", its text not selected.
        QCOMPARE(hw->Text1()->text(), QStringLiteral("0"));
        // The "0" is not selected, so Backspace removes it before "750" is typed.
        QTest::keyClick(hw->Text1(), Qt::Key_Backspace);
        QTest::keyClicks(hw->Text1(), QStringLiteral("750"));
        // Typed, not yet stored: Save stores it first.
        click(f()->btnSave0);
        QCOMPARE(m_dialogs->texts(), QStringList());
        QCOMPARE(details(newestId()), QStringLiteral("1^0^Mug^2^750"));
        QCOMPARE(listTexts(), QStringList{"Mug (Collect 750 points) "});
        // After Save no field is left open (ActiveLink 0), and the editor is back at its default.
        QVERIFY(!hw->Text1()->isVisible());
        QCOMPARE(hw->ActiveLink(), 0);
        QCOMPARE(values(f()->hwRule0), QStringList({"1", "", ""}));
    }

    void escapedTitleComesBackAfterReopening()
    {
        // The escaped title has to come back unchanged in both the list and the title box after
        // the window is rebuilt from the database.
        const QString title = QStringLiteral("Buy ^ get one \\");
        open();
        write(0, title, {"2", "10"});
        const QString text = listTexts().at(0);
        reopen();
        QCOMPARE(listTexts(), QStringList{text});
        clickItem(0);
        click(f()->btnEdit);
        QCOMPARE(f()->Title0->text(), title);
        QCOMPARE(values(f()->hwRule0), QStringList({"2", "10"}));
    }

    // The administrator's way: every field opened, typed or picked and stored on the window.
    void ruleWrittenByClicksAndKeys()
    {
        using namespace SentenceFields;
        open();
        HyperWizard *hw = sentence(f()->hwRule0);
        type(f()->Title0, QStringLiteral("Summer spend"));
        // The starred Spend choice is already taken, so field 2 is the amount. Choosing "between"
        // lays out the two date fields, which brings DataCount to 5.
        typeInto(hw, 2, QStringLiteral("50"));
        QVERIFY(openEditorInside(hw));
        choose(hw, 3, QStringLiteral("between"));
        QVERIFY(openEditorInside(hw));
        clickBlank(hw);
        QCOMPARE(hw->DataCount(), 5);
        // 20 June and 30 June 2026 are day(5) and day(15) from the clock's start.
        pickDate(hw, 4, QDate(2026, 6, 20));
        QVERIFY(openEditorInside(hw));
        pickDate(hw, 5, QDate(2026, 6, 30));
        // Save with the last date still open.
        click(f()->btnSave0);
        QCOMPARE(m_dialogs->texts(), QStringList());
        // Stored while the second date's picker is still open, so Save commits that open field
        // first.
        QCOMPARE(details(newestId()), QStringLiteral("1^0^Summer spend^1^50^3^") + day(5) + u'^' + day(15));
        QCOMPARE(listTexts().at(0), listText(details(newestId())));
        QVERIFY(listTexts().at(0).startsWith(QStringLiteral("Summer spend (Spend at least $50 between ")));
        QCOMPARE(values(f()->hwRule0), QStringList({"1", "", ""}));
        QVERIFY(!hw->DTPicker1()->isVisible());

        // A promotion: the rate typed, both dates picked, saved with the last date open.
        HyperWizard *rate = sentence(f()->hwRule1);
        type(f()->Title1, QStringLiteral("Double days"));
        typeInto(rate, 1, QStringLiteral("2"));
        // 16 and 18 June are day(1) and day(3). The list spells the dates as day, short month and
        // year.
        pickDate(rate, 2, QDate(2026, 6, 16));
        QVERIFY(openEditorInside(rate));
        pickDate(rate, 3, QDate(2026, 6, 18));
        QVERIFY(openEditorInside(rate));
        click(f()->btnSave1);
        QCOMPARE(m_dialogs->texts(), QStringList());
        QCOMPARE(details(newestId()), QStringLiteral("1^1^Double days^2^") + day(1) + u'^' + day(3));
        QCOMPARE(listTexts().at(0), QStringLiteral("Double days (Set point reward as 2 points/$ between "
                                                   "16-Jun-2026 and 18-Jun-2026 if no overriding rule has "
                                                   "set it higher) "));
        // Both new rules are listed active.
        QCOMPARE(checks(), QList<bool>({true, true}));
    }

    void numberThatIsNotPlain_data()
    {
        // field is the 1-based number of the field typed into; shown is the leading number the
        // sentence paints. For example, "5,00" shows as "5".
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("choice"); // of the reward's first field
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // the number the sentence shows
        QTest::addColumn<QString>("message");
        QTest::newRow("spend 1e2") << 0 << "Spend at least" << 2 << "1e2"
                                   << "1" << NotPlain.arg("1e2") + DecimalsAllowed;
        QTest::newRow("spend 5,00") << 0 << "Spend at least" << 2 << "5,00"
                                    << "5" << NotPlain.arg("5,00") + DecimalsAllowed;
        QTest::newRow("collect 12abc") << 0 << "Collect" << 2 << "12abc"
                                       << "12" << NotPlain.arg("12abc") + DecimalsAllowed;
        QTest::newRow("period 3d") << 0 << "Spend at least" << 4 << "3d"
                                   << "3" << NotPlain.arg("3d") + DigitsOnly;
        QTest::newRow("rate 1e2") << 1 << "" << 1 << "1e2"
                                  << "1" << NotPlain.arg("1e2") + DecimalsAllowed;
    }

    // A number typed as people type numbers: the sentence shows its leading number, as the editor
    // paints number fields, and the refusal names what was typed instead of taking the field for
    // empty or too long. The rule is not saved, and the value can be typed again at once.
    void numberThatIsNotPlain()
    {
        using namespace SentenceFields;
        QFETCH(int, index);
        QFETCH(QString, choice);
        QFETCH(int, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        open();
        HyperWizard *hw = sentence(window()->hwRule(index));
        type(window()->Title(index), QStringLiteral("Treat"));
        // For the promotion both dates are picked first, so only the rate is left wrong.
        if (index == 1) {
            pickDate(hw, 2, QDate(2026, 6, 16));
            QVERIFY(openEditorInside(hw));
            pickDate(hw, 3, QDate(2026, 6, 18));
            QVERIFY(openEditorInside(hw));
        } else {
            // Spend at least needs a time frame before the amount alone is wrong, while the period
            // count in field 4 needs an amount and a unit. Collect needs nothing more.
            choose(hw, 1, choice);
            if (field == 2 && choice == QLatin1String("Spend at least")) {
                choose(hw, 3, QStringLiteral("in a transaction"));
            } else if (field == 4) {
                typeInto(hw, 2, QStringLiteral("50"));
                choose(hw, 3, QStringLiteral("within the last"));
                QVERIFY(openEditorInside(hw));
                choose(hw, 5, QStringLiteral("days"));
            }
            QVERIFY(openEditorInside(hw));
        }
        // Typed as the administrator does: the number opens with the focus, Enter stores it.
        clickField(hw, field);
        QCOMPARE(QApplication::focusWidget(), hw->Text1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
        QTest::keyClicks(QApplication::focusWidget(), typed);
        // Return commits the field and closes its inline editor, which sends the focus back to the
        // sentence.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!hw->Text1()->isVisible());
        QCOMPARE(QApplication::focusWidget(), hw);
        click(window()->btnSave(index));
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros")), 0);
        // The stored field keeps the exact text typed, not the number shown.
        QCOMPARE(values(window()->hwRule(index)).at(field - 1), typed);
        QCOMPARE(window()->Title(index)->text(), QStringLiteral("Treat"));
        // The refusal leaves the focus in the sentence, where the value is to be typed again.
        QCOMPARE(QApplication::focusWidget(), hw);

        // The field opens on the number the sentence shows, with the focus to type over it.
        clickField(hw, field);
        QCOMPARE(QApplication::focusWidget(), hw->Text1());
        QCOMPARE(hw->Text1()->text(), shown);
        // Ctrl+A selects the shown number, and "12" replaces it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12"));
        click(window()->btnSave(index));
        // The second Save adds no message and stores the rule: the recorded texts still hold only
        // the first refusal.
        QCOMPARE(m_dialogs->texts(), QStringList{message});
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM macros")), 1);
    }

    void editASavedRuleInPlace()
    {
        using namespace SentenceFields;
        // An inactive rule. Its flag "0" must survive the edit.
        const qint32 id = addRow(QStringLiteral("0^0^Coffee^1^50^2^30^1"));
        open();
        HyperWizard *hw = sentence(f()->hwRule0);
        clickItem(0);
        // Text typed into the empty editor and left open is dropped when Edit loads the rule.
        clickField(hw, 2);
        QTest::keyClicks(hw->Text1(), QStringLiteral("999"));
        click(f()->btnEdit);
        QVERIFY(f()->Hilight0->isVisible());
        QVERIFY(!hw->Text1()->isVisible());
        QCOMPARE(values(f()->hwRule0), QStringList({"1", "50", "2", "30", "1"}));

        type(f()->Title0, QStringLiteral("Coffee break"));
        QVERIFY(f()->Hilight0->isVisible());
        // Editing fields and the title in place keeps edit mode throughout.
        typeInto(hw, 4, QStringLiteral("6"));
        QCOMPARE(values(f()->hwRule0), QStringList({"1", "50", "2", "6", "1"}));
        QVERIFY(f()->Hilight0->isVisible());
        // Weeks is stored as "2", as the saved details show.
        choose(hw, 5, QStringLiteral("weeks"));
        QVERIFY(openEditorInside(hw));
        click(f()->btnSave0);
        QCOMPARE(m_dialogs->texts(), QStringList());
        // The same row is updated, still inactive, and no row is added.
        QCOMPARE(details(id), QStringLiteral("0^0^Coffee break^1^50^2^6^2"));
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM macros")), 1);
        QCOMPARE(listTexts(), QStringList{"Coffee break (Spend at least $50 in a period of 6 weeks) "});
        QCOMPARE(checks(), QList<bool>{false});
        QVERIFY(!f()->Hilight0->isVisible());
        QVERIFY(f()->Title0->text().isEmpty());
    }

    void tabFromAnOpenField_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("editor"); // the field's own editor, which takes the focus
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("landsOn");
        QTest::addColumn<QStringList>("kept");

        // The keys are pressed inside the open field before Tab or Shift+Tab. An empty kept list
        // means the edit is expected to be abandoned.
        const QList<int> type5{Qt::Key_5};
        const QList<int> type750{Qt::Key_7, Qt::Key_5, Qt::Key_0};
        // The day goes up by one.
        const QList<int> up{Qt::Key_Up};
        for (const bool forward : {true, false}) {
            const char *way = forward ? "Tab" : "Shift+Tab";
            // The stops around the promotion's sentence are its title and the list: the edit goes
            // on with the value.
            const QString promotionStop = forward ? QStringLiteral("ListView1") : QStringLiteral("Title1");
            QTest::addRow("promotion, number, %s", way)
                << 1 << 1 << "Text1" << type5 << forward << promotionStop << QStringList{"5", day(0), day(1)};
            // Up on the open start date moves it from day(0) to day(1), which also equals the
            // closing date.
            QTest::addRow("promotion, date, %s", way) << 1 << 2 << "DTPicker1" << up << forward
                                                      << promotionStop << QStringList{"2", day(1), day(1)};
            // The stop after the reward's sentence is the promotion's title: the focus entering the
            // other editor abandons the edit, as a click there does.
            QTest::addRow("reward, number, %s", way)
                << 0 << 2 << "Text1" << type750 << forward << (forward ? "Title1" : "Title0")
                << (forward ? QStringList() : QStringList{"1", "750", "1"});
            // Spend at least becomes Collect, which has no period.
            QTest::addRow("reward, choice, %s", way)
                << 0 << 1 << "Combo1" << QList<int>{Qt::Key_Down} << forward
                << (forward ? "Title1" : "Title0") << (forward ? QStringList() : QStringList{"2", "500"});
        }
    }

    // Tab from a field open in an editor in edit mode stores the field and goes to the window's
    // stop after or before the sentence.
    void tabFromAnOpenField()
    {
        using namespace SentenceFields;
        QFETCH(int, index);
        QFETCH(int, field);
        QFETCH(QString, editor);
        QFETCH(QList<int>, keys);
        QFETCH(bool, forward);
        QFETCH(QString, landsOn);
        QFETCH(QStringList, kept);
        // The reward row is added first, so it is row 1 and the promotion is row 0 in the list.
        addRow(QStringLiteral("1^0^Mug^1^500^1"));
        addRow(QStringLiteral("1^1^Double^2^") + day(0) + u'^' + day(1));
        open();
        clickItem(index == 0 ? 1 : 0);
        click(f()->btnEdit);
        QVERIFY(window()->Hilight(index)->isVisible());
        const QString title = window()->Title(index)->text();

        HyperWizard *hw = sentence(window()->hwRule(index));
        clickField(hw, field);
        // The widget the clicked field is expected to open, picked by the row's editor name.
        const QWidget *opened = editor == QLatin1String("Text1")    ? static_cast<QWidget *>(hw->Text1())
                                : editor == QLatin1String("Combo1") ? static_cast<QWidget *>(hw->Combo1())
                                                                    : static_cast<QWidget *>(hw->DTPicker1());
        QVERIFY(opened->isVisible());
        // The focus may sit on a child of the opened widget, such as the picker's inner edit.
        QVERIFY(QApplication::focusWidget() == opened || opened->isAncestorOf(QApplication::focusWidget()));
        for (const int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        if (forward)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), landsOn);
        // After Tab no field is left open, whichever way it went.
        QCOMPARE(hw->ActiveLink(), 0);
        if (kept.isEmpty()) {
            QVERIFY(!window()->Hilight(index)->isVisible());
            QVERIFY(window()->Title(index)->text().isEmpty());
            return;
        }
        QVERIFY(window()->Hilight(index)->isVisible());
        QCOMPARE(window()->Title(index)->text(), title);
        QCOMPARE(values(window()->hwRule(index)), kept);
        // Saved from there, the rule under edit takes the value.
        click(window()->btnSave(index));
        QCOMPARE(m_dialogs->texts(), QStringList());
        // The reward row was added first, one id below the promotion row. The titles hold no '^'
        // or '\', so they are compared unescaped.
        QCOMPARE(details(index == 0 ? newestId() - 1 : newestId()),
                 QStringLiteral("1^%1^%2^").arg(index).arg(title) + kept.join(u'^'));
    }

    // Picking from a field's own calendar is no move into another editor.
    void calendarOfTheOtherEditorKeepsTheEdit()
    {
        using namespace SentenceFields;
        addRow(QStringLiteral("1^0^Mug^2^500"));
        open();
        clickItem(0);
        // The promotion editor's date field is open before Edit loads the reward rule.
        clickField(sentence(f()->hwRule1), 2);
        QVERIFY(sentence(f()->hwRule1)->DTPicker1()->isVisible());
        click(f()->btnEdit);
        QVERIFY(f()->Hilight0->isVisible());
        // Picking 1 July, day(16), from that calendar keeps the reward edit and its title.
        pickDate(sentence(f()->hwRule1), 2, QDate(2026, 7, 1));
        QVERIFY(f()->Hilight0->isVisible());
        QCOMPARE(f()->Title0->text(), QStringLiteral("Mug"));
        // Clicking into the other editor's sentence still abandons the edit.
        clickBlank(sentence(f()->hwRule1));
        // The picked date is stored in the promotion editor's second field, and its other fields
        // stay empty.
        QCOMPARE(values(f()->hwRule1), QStringList({"", day(16), ""}));
        clickBlank(sentence(f()->hwRule0));
        QVERIFY(f()->Hilight0->isVisible());
        // Opening a field of the promotion editor ends the reward edit and clears the reward
        // title.
        clickField(sentence(f()->hwRule1), 1);
        QVERIFY(!f()->Hilight0->isVisible());
        QVERIFY(f()->Title0->text().isEmpty());
    }

    // Escape is the field editor's while one is open: the window and the sentence stay.
    void escapeInAnOpenFieldKeepsTheWindow()
    {
        using namespace SentenceFields;
        open();
        HyperWizard *hw = sentence(f()->hwRule0);
        // choose leaves the combo of field 3 open, so Escape goes to the combo and not to the
        // window.
        choose(hw, 3, QStringLiteral("between"));
        QTest::keyClick(hw->Combo1(), Qt::Key_Escape);
        settle();
        QVERIFY(window());
        typeInto(hw, 2, QStringLiteral("40"));
        clickField(hw, 2);
        QTest::keyClick(hw->Text1(), Qt::Key_Escape);
        settle();
        QVERIFY(window());
        // The picker stays visible after Escape, and only clickBlank closes it and stores 20 June,
        // day(5).
        pickDate(hw, 4, QDate(2026, 6, 20));
        QTest::keyClick(hw->DTPicker1(), Qt::Key_Escape);
        settle();
        QVERIFY(window());
        QVERIFY(hw->DTPicker1()->isVisible());
        clickBlank(hw);
        // The closing date was never picked, so it stays empty.
        QCOMPARE(values(f()->hwRule0), QStringList({"1", "40", "3", day(5), ""}));
        // With no field open Escape closes the window as before.
        QTest::keyClick(hw, Qt::Key_Escape);
        settle();
        QVERIFY(!window());
    }

    void closing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("CLOSE") << false;
        QTest::newRow("Escape") << true;
    }

    void closing()
    {
        // Both ways must close the window and enable the opener again.
        QFETCH(bool, escape);
        open();
        if (escape)
            QTest::keyClick(f()->Title0, Qt::Key_Escape);
        else
            click(f()->btnClose);
        settle();
        QVERIFY(!window());
        QVERIFY(m_opener->isEnabled());
    }
};

// Runs each private slot as a test, calling init before it and cleanup after it. The moc include
// is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestRewardEditor)
#include "testrewardeditor.moc"
