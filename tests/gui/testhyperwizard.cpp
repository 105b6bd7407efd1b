/*
 * Drives a HyperWizard through QtTest. Each test loads a pattern and field values, then works the
 * control with mouse clicks, keys, scroll actions and property reads and writes, and checks
 * layout, painting, the per-field editors and what gets stored. The anonymous-namespace helpers
 * turn a field number into a click point, find a blank spot, and reduce the visible editors,
 * printed field texts and pixel counts to plain values that tests can compare. init and cleanup
 * rebuild the host window around every test function and every data row. initTestCase fixes the
 * locale and the control's today so dates come out the same on any run.
 */
#include "guitest.h"
#include "hyperwizard/core/controlerror.h"
#include "hyperwizard/hyperwizard.h"
#include "hyperwizard/updown.h"
#include "registry/controlregistry.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <cmath>
#include <functional>

using SetAppearance = std::function<void(HyperWizard *, int)>;
// Registers the std::function type so QTest::addColumn<SetAppearance> and QFETCH can carry it
// through a data row; without it those calls do not compile.
Q_DECLARE_METATYPE(SetAppearance)

namespace {

// Brackets hold ';'-separated options, and a leading '*' marks a starred list. The '^' marks split
// the pattern into parts. choiceSplicesItsSubSentence shows that picking an option tagged "|n"
// brings in the n-th part after the first: "Spend at least|1" adds a number and a list, and
// "Collect|2" adds only " <number> points".
const QString Editor0 = QStringLiteral("[*Spend at least|1;Collect|2]^$<number> [in a transaction;within the "
                                       "last|3;between|4]^ <number> points^ "
                                       "<number> [days;weeks;months;years]^ <date> and <date>");
// A sentence with one number and two dates, long enough to wrap at the narrow widths used below
// and to fit on one line at 700 pixels.
const QString Editor1 = QStringLiteral("Set point reward as <number> points/$ between <date> and <date> if "
                                       "no overriding rule has set it higher.");
// The exact colour fields are painted in. Pixel counts compare for equality, so antialiased edge
// pixels of other shades are not counted.
const QColor LinkColour(0, 71, 149);

// Returns the number carried by a ControlError thrown from f, or 0 when f returns normally.
// Exceptions of any other type pass through. In the data tables, 0 therefore means the host is
// told of nothing.
int errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const ControlError &e) {
        return e.number();
    }
    return 0;
}

// Top of field k's line as it shows, in surface pixels.
double shownTop(HyperWizard *hw, int k)
{
    // PosY is measured from the top of the whole sentence, so each scrolled line moves the field
    // up by one pitch. For example, PosY 40 with the bar at 1 and a LineHeight of 19.5 gives 20.5.
    return hw->model().GetLink(k).PosY - hw->VScroll1()->value() * hw->LineHeight();
}

// The middle of field k as it shows, in widget pixels.
QPoint fieldPoint(HyperWizard *hw, int k)
{
    // Takes the field's horizontal centre and the middle of its shown line, then adds
    // surfaceOrigin to turn surface coordinates into widget coordinates. The origin is (2,2) with
    // the default border and (0,0) without one.
    const OHyperlink &rec = hw->model().GetLink(k);
    return hw->surfaceOrigin() +
           QPoint(rec.PosX + rec.Width / 2, qRound(shownTop(hw, k) + hw->LineHeight() / 2));
}

void clickField(HyperWizard *hw, int k)
{
    QTest::mouseClick(hw, Qt::LeftButton, {}, fieldPoint(hw, k));
}

// A point of the surface on no field and clear of the scroll bar, nearest the bottom left.
QPoint blankPoint(HyperWizard *hw)
{
    // Scans upward from two pixels above the bottom and left to right, in steps of 3. It stops 20
    // pixels short of the right edge so it never lands on the 17-pixel scroll bar. LinkAt
    // returning 0 means no field is there, and the first hit is taken, so the point favours the
    // bottom left. (-1,-1) means every sampled point was on a field.
    for (int y = hw->ScaleHeight() - 2; y >= 0; y -= 3)
        for (int x = 2; x < hw->ScaleWidth() - 20; x += 3)
            if (hw->LinkAt(x, y) == 0)
                return hw->surfaceOrigin() + QPoint(x, y);
    return QPoint(-1, -1);
}

void clickBlank(HyperWizard *hw)
{
    const QPoint p = blankPoint(hw);
    // A failed check here leaves only this helper and skips the click. The calling test is still
    // marked failed.
    QVERIFY(p.x() >= 0);
    QTest::mouseClick(hw, Qt::LeftButton, {}, p);
}

QStringList shownFields(HyperWizard *hw)
{
    QStringList out;
    // Keeps only field tokens, in print order, as they are displayed. Comparisons therefore cover
    // order as well as display formatting such as quotes, ellipses and formatted dates.
    for (const PrintedText &p : hw->printed())
        if (p.type == WizardToken::Type::Field)
            out << p.text;
    return out;
}

// Joins in a fixed order with '+'. A number field therefore reads "Text1+UpDown1", and no open
// editor reads as an empty string.
QString visibleEditors(HyperWizard *hw)
{
    QStringList out;
    if (hw->Text1()->isVisible())
        out << QStringLiteral("Text1");
    if (hw->UpDown1()->isVisible())
        out << QStringLiteral("UpDown1");
    if (hw->Combo1()->isVisible())
        out << QStringLiteral("Combo1");
    if (hw->DTPicker1()->isVisible())
        out << QStringLiteral("DTPicker1");
    return out.join(u'+');
}

// Checks valid() first so an area that reaches past the image, such as a line box rounded up, is
// simply clipped.
int countColour(const QImage &image, const QRect &area, const QColor &colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && image.pixelColor(x, y) == colour)
                ++n;
    return n;
}

// Counts any pixel whose grey level is below 100, whatever its hue, so it tells drawn text from
// empty background.
int countInk(const QImage &image, const QRect &area)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && qGray(image.pixel(x, y)) < 100)
                ++n;
    return n;
}

} // namespace

// Each slot with a _data partner runs once per data row, and init and cleanup wrap every row as
// well as every plain slot.
class TestHyperWizard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registeredByClassId();
    void fieldsPaintAsLinks();
    void wrapsWithinTheSurface_data();
    void wrapsWithinTheSurface();
    void scrollsByWholeLines();
    void scrollCommitsTheOpenEditor();
    void clickOpensTheEditorOfItsKind_data();
    void clickOpensTheEditorOfItsKind();
    void editorsStayInsideTheRightEdge_data();
    void editorsStayInsideTheRightEdge();
    void textTypedAndEnterCommits();
    void escapeLeavesTheEditorOpen();
    void numberEditorSteps();
    void arrowsLeaveTheFocusInTheNumberBox_data();
    void arrowsLeaveTheFocusInTheNumberBox();
    void dateEditor();
    void choiceSplicesItsSubSentence();
    void unstarredChoiceBackToSelect();
    void choiceValueOutsideItsList_data();
    void choiceValueOutsideItsList();
    void focusLeavingCommits();
    void tabLeavesTheSentenceFromAnOpenField_data();
    void tabLeavesTheSentenceFromAnOpenField();
    void loadingClosesTheOpenEditor();
    void writingClosesTheOpenEditor_data();
    void writingClosesTheOpenEditor();
    void handOverFields();
    void propertiesRoundTrip();
    void appearanceShowsOnTheScrollBar_data();
    void appearanceShowsOnTheScrollBar();
    void loadedWithoutPattern();
    void fontChangeKeepsPitch();
    void surfaceSettingsRefuseBadValues();
    void storedValueRefusedAsAWriteIs_data();
    void storedValueRefusedAsAWriteIs();
    void longTextCutsBetweenCharacters_data();
    void longTextCutsBetweenCharacters();

private:
    // Parent of the control and of every other widget a test creates. Deleting it in cleanup
    // removes them all.
    QWidget *m_host = nullptr;
    HyperWizard *m_hw = nullptr;
    // A focus target outside the control, used to check that focus leaving the control commits,
    // and as the tab stop after it.
    QLineEdit *m_other = nullptr;
};

void TestHyperWizard::initTestCase()
{
    // Fixes the month names and number formats, so the expected display strings such as the
    // "d-MMM-yyyy" dates hold on any machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The control's today stays fixed for all tests. An empty date therefore opens on a known day
    // and stores a known day number, 46188 as dateEditor checks.
    HyperWizard::setToday([] { return QDate(2026, 6, 15); });
}

void TestHyperWizard::init()
{
    m_host = new QWidget;
    // The host is larger than the control and leaves room below it for the second line edit at y
    // 250.
    m_host->resize(520, 300);
    m_hw = new HyperWizard(m_host);
    m_hw->setGeometry(10, 10, 400, 120);
    m_other = new QLineEdit(m_host);
    m_other->setGeometry(10, 250, 100, 24);
    m_host->show();
    // Key clicks and the focusWidget checks need an active window, so setup waits for activation
    // before any test runs.
    QApplication::setActiveWindow(m_host);
    QVERIFY(QTest::qWaitForWindowActive(m_host));
}

void TestHyperWizard::cleanup()
{
    // The host owns the control, m_other and any extra instances or line edits a test adds, so
    // this one delete frees them all.
    delete m_host;
    m_host = nullptr;
    GuiTest::settle();
}

void TestHyperWizard::registeredByClassId()
{
    // Builds the control from its registered class id alone and checks the result casts to
    // HyperWizard.
    QWidget *w = ControlRegistry::create(QStringLiteral("OrvenControls.HyperWizard"));
    QVERIFY(qobject_cast<HyperWizard *>(w));
    delete w;
}

void TestHyperWizard::fieldsPaintAsLinks()
{
    // Each '^' in the data starts the value of the next field, numbered from 1, so "^25" gives the
    // one number field the value 25.
    m_hw->Text(QStringLiteral("^25"), QStringLiteral("Give <number> points now"), true);
    const QImage image = m_hw->grab().toImage();

    const OHyperlink &field = m_hw->model().GetLink(1);
    const QPoint origin = m_hw->surfaceOrigin();
    // Rounds the fractional pitch up so the boxes cover the field's whole line, underline
    // included.
    const int lineHeight = qCeil(m_hw->LineHeight());
    const QRect fieldBox(origin.x() + field.PosX, origin.y() + field.PosY, field.Width, lineHeight);
    // Spans from the surface's left edge to 4 pixels short of the field, which holds only the word
    // "Give".
    const QRect wordBox(origin.x(), origin.y(), field.PosX - 4, lineHeight);

    // The field is drawn in the link colour with an underline: one row holds it nearly across.
    int widestRow = 0;
    // Measures each pixel row of the field box separately. The underline row should be
    // link-coloured almost end to end, with 2 pixels of slack for its ends.
    for (int y = fieldBox.top(); y <= fieldBox.bottom(); ++y)
        widestRow =
            qMax(widestRow, countColour(image, QRect(fieldBox.left(), y, fieldBox.width(), 1), LinkColour));
    QVERIFY2(widestRow >= field.Width - 2, qPrintable(QString::number(widestRow)));

    // The word before it is plain dark text.
    QVERIFY(countInk(image, wordBox) > 10);
    QCOMPARE(countColour(image, wordBox, LinkColour), 0);
    QCOMPARE(shownFields(m_hw), QStringList{"25"});
}

void TestHyperWizard::wrapsWithinTheSurface_data()
{
    QTest::addColumn<int>("width");
    // The narrow and middle widths must wrap Editor1. At 700 it must fit on one line.
    QTest::newRow("narrow") << 160;
    QTest::newRow("middle") << 260;
    QTest::newRow("wide") << 700;
}

void TestHyperWizard::wrapsWithinTheSurface()
{
    QFETCH(int, width);
    // The host is widened first so it does not clip the larger control.
    m_host->resize(width + 40, 400);
    m_hw->resize(width, 300);
    m_hw->Text(QStringLiteral("^3^39000^39030"), Editor1, true);
    // Lets pending resize and layout work run before printed() is read.
    QApplication::processEvents();

    const QFontMetricsF plain(m_hw->font(), m_hw);
    int lines = 0;
    int lastY = -1;
    // Each line top is the one before it plus the pitch, rounded to even.
    const auto nextLine = [&](int y) { return int(std::lrint(y + m_hw->LineHeight())); };
    for (const PrintedText &p : m_hw->printed()) {
        const double w = plain.horizontalAdvance(p.text);
        // Nothing but a lone word or field runs past its margin.
        if (p.x > 0) {
            if (p.type == WizardToken::Type::Field)
                QVERIFY(p.x + qRound(w) + m_hw->SpaceWidth() <= m_hw->ScaleWidth() - 17);
            else
                QVERIFY(p.x + w <= m_hw->ScaleWidth() - 16);
        }
        // A change of y starts a new line. The first line must sit at 0 and each later one at
        // nextLine of the one before, and lines counts them.
        if (p.y != lastY) {
            QCOMPARE(p.y, lastY < 0 ? 0 : nextLine(lastY));
            ++lines;
        }
        lastY = p.y;
    }
    if (width == 700)
        QCOMPARE(lines, 1);
    else
        QVERIFY(lines > 1);
    // The dates show as the user reads them.
    QCOMPARE(shownFields(m_hw), (QStringList{"3", "10-Oct-2006", "9-Nov-2006"}));
}

void TestHyperWizard::scrollsByWholeLines()
{
    // At 160 by 50, Editor1 needs more lines than the surface shows, so the bar must be enabled
    // with at least two steps.
    m_hw->resize(160, 50);
    m_hw->Text(QStringLiteral("^3^39000^39030"), Editor1, true);
    QScrollBar *bar = m_hw->VScroll1();
    QVERIFY(bar->isEnabled());
    QVERIFY(bar->maximum() >= 2);
    QCOMPARE(bar->value(), 0);
    // The bar fills the rightmost 17 pixels of the surface at its full height, inside the border.
    QCOMPARE(bar->geometry(), QRect(m_hw->surfaceOrigin().x() + m_hw->ScaleWidth() - 17,
                                    m_hw->surfaceOrigin().y(), 17, m_hw->ScaleHeight()));

    // The last field sits lines below the top; scrolling down brings it up by whole lines.
    const int last = m_hw->DataCount();
    const double before = shownTop(m_hw, last);
    // Eight pixels in and four up from the bottom of the bar is the down arrow. One click is a
    // single step, which scrolls exactly one line.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(8, bar->height() - 4)); // the down arrow
    QCOMPARE(bar->value(), 1);
    QCOMPARE(shownTop(m_hw, last), before - m_hw->LineHeight());

    // A click finds the field where it now shows.
    clickField(m_hw, last);
    QCOMPARE(m_hw->ActiveLink(), last);
    // A field editor sits 2 pixels above the field's shown line top. Its y uses the same lrint
    // rounding as the layout.
    QCOMPARE(m_hw->DTPicker1()->y(), m_hw->surfaceOrigin().y() + int(std::lrint(shownTop(m_hw, last) - 2)));
    // Closes the date editor before the resize, so no editor is open when the bar resets.
    clickBlank(m_hw);

    // Once the sentence fits, the bar goes back to the top and off.
    m_hw->resize(700, 120);
    // grab() paints the control at its new width, and the checks below expect the bar to be back
    // at 0 and disabled afterwards.
    m_hw->grab();
    QVERIFY(!bar->isEnabled());
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->maximum(), 0);
}

void TestHyperWizard::scrollCommitsTheOpenEditor()
{
    m_hw->resize(160, 50);
    // The empty first value ("^^") leaves the text field blank, and Editor1's three fields follow
    // it as fields 2 to 4.
    m_hw->Text(QStringLiteral("^^3^39000^39030"), QStringLiteral("<text> ") + Editor1, true);
    QSignalSpy change(m_hw, &HyperWizard::Change);
    clickField(m_hw, 1);
    QVERIFY(m_hw->Text1()->isVisible());
    QTest::keyClicks(m_hw->Text1(), QStringLiteral("Tea"));
    // Scrolling with an editor open commits the typed text: one Change, the editor closed and no
    // field active.
    m_hw->VScroll1()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(change.count(), 1);
    QVERIFY(!m_hw->Text1()->isVisible());
    QCOMPARE(m_hw->ActiveLink(), 0);
    QCOMPARE(m_hw->Data(1), QStringLiteral("Tea"));
}

void TestHyperWizard::clickOpensTheEditorOfItsKind_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("editors");

    QTest::newRow("text") << "Title <text>"
                          << "Text1";
    QTest::newRow("number") << "Spend <number>"
                            << "Text1+UpDown1";
    QTest::newRow("date") << "From <date>"
                          << "DTPicker1";
    QTest::newRow("choice") << "Every [day;week]"
                            << "Combo1";
    QTest::newRow("starred choice") << "Every [*day;week]"
                                    << "Combo1";
    // An unknown kind still becomes field 1, and a click makes it active (ActiveLink 1), but no
    // editor shows for it.
    QTest::newRow("unknown kind") << "Odd <colour>"
                                  << "";
}

void TestHyperWizard::clickOpensTheEditorOfItsKind()
{
    QFETCH(QString, pattern);
    QFETCH(QString, editors);
    m_hw->Text(QStringLiteral("^"), pattern, true);
    QCOMPARE(visibleEditors(m_hw), QString());

    // Outside the field nothing opens.
    clickBlank(m_hw);
    QCOMPARE(m_hw->ActiveLink(), 0);

    clickField(m_hw, 1);
    QCOMPARE(visibleEditors(m_hw), editors);
    QCOMPARE(m_hw->ActiveLink(), 1);
    if (!editors.isEmpty()) {
        // Focus moves into one of the control's child editors, not onto the control itself.
        QVERIFY(m_hw->isAncestorOf(QApplication::focusWidget()));
        QVERIFY(QApplication::focusWidget() != m_hw);
        // The editor stands two pixels above the field's line.
        const QWidget *shown = editors.startsWith(u"Text1") ? static_cast<QWidget *>(m_hw->Text1())
                               : editors == u"Combo1"       ? static_cast<QWidget *>(m_hw->Combo1())
                                                            : static_cast<QWidget *>(m_hw->DTPicker1());
        QCOMPARE(shown->y(), m_hw->surfaceOrigin().y() + m_hw->model().GetLink(1).PosY - 2);
    }

    // The next press closes it again.
    clickBlank(m_hw);
    QCOMPARE(visibleEditors(m_hw), QString());
    QCOMPARE(m_hw->ActiveLink(), 0);
}

void TestHyperWizard::editorsStayInsideTheRightEdge_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("leftNearTheStart");
    QTest::addColumn<int>("endNearTheEdge");

    // Near the start an editor stands at the field less 2 (the list 4); near the edge the text
    // box ends 18 pixels before it, the number box 30, the list 16.
    QTest::newRow("text") << "<text>"
                          << "^" << 250 << -2 << -18;
    QTest::newRow("number") << "<number>"
                            << "^5" << 60 << -2 << -30;
    QTest::newRow("choice") << "[day;fortnight]"
                            << "^1" << -1 << -4 << -16;
    // The date box, as wide as the whole date needs, ends as the list does.
    QTest::newRow("date") << "<date>"
                          << "^46188" << -1 << -4 << -16;
}

void TestHyperWizard::editorsStayInsideTheRightEdge()
{
    QFETCH(QString, pattern);
    QFETCH(QString, data);
    QFETCH(int, width);
    QFETCH(int, leftNearTheStart);
    QFETCH(int, endNearTheEdge);
    const int origin = m_hw->surfaceOrigin().x();
    QWidget *editor = pattern.startsWith(u'[') ? static_cast<QWidget *>(m_hw->Combo1())
                      : pattern == u"<date>"   ? static_cast<QWidget *>(m_hw->DTPicker1())
                                               : m_hw->Text1();

    m_hw->Text(data, pattern, true);
    clickField(m_hw, 1);
    QCOMPARE(editor->x(), origin + m_hw->model().GetLink(1).PosX + leftNearTheStart);
    if (width > 0)
        QCOMPARE(editor->width(), width);
    else
        QVERIFY(editor->width() >= m_hw->model().GetLink(1).Width + 18);
    clickBlank(m_hw);

    // The field last on a line that just holds it.
    m_hw->resize(700, m_hw->height());
    // Forty x's push the field to the end of the first line at 700 pixels, so it stays first on
    // its line when the control narrows.
    m_hw->Text(data, QStringLiteral("x").repeated(40) + u' ' + pattern, true);
    const OHyperlink &rec = m_hw->model().GetLink(1);
    // Makes the surface just wide enough for the field, one space and the 17-pixel bar. For
    // example, PosX 300, Width 40 and SpaceWidth 4.5 give qCeil(361.5) + 1 = 363.
    const int scaleWidth = qCeil(rec.PosX + rec.Width + m_hw->SpaceWidth() + 17) + 1;
    // The border appears on both sides, so twice the surface origin is added to get the control's
    // width.
    m_hw->resize(scaleWidth + 2 * origin, m_hw->height());
    m_hw->grab();
    QCOMPARE(m_hw->ScaleWidth(), scaleWidth);
    QCOMPARE(rec.PosY, 0);
    clickField(m_hw, 1);
    // Near the right edge the editor is pulled left until its right end sits the row's fixed
    // distance inside the surface.
    QCOMPARE(editor->x() + editor->width(), origin + m_hw->ScaleWidth() + endNearTheEdge);
    // The up-down sits against the number box, overlapping its last 2 pixels.
    if (pattern == u"<number>")
        QCOMPARE(m_hw->UpDown1()->x(), editor->x() + editor->width() - 2);
}

void TestHyperWizard::textTypedAndEnterCommits()
{
    m_hw->Text(QStringLiteral("^Tea"), QStringLiteral("Reward: <text> free"), true);
    QSignalSpy change(m_hw, &HyperWizard::Change);
    clickField(m_hw, 1);
    // The editor opens with the whole value selected, so typing replaces it instead of adding to
    // it.
    QCOMPARE(m_hw->Text1()->text(), QStringLiteral("Tea"));
    QCOMPARE(m_hw->Text1()->selectedText(), QStringLiteral("Tea"));
    QCOMPARE(m_hw->Text1()->width(), 250);

    // Typing replaces the selected value; Enter stores it as typed.
    QTest::keyClicks(m_hw->Text1(), QStringLiteral("  Free coffee and cake "));
    QCOMPARE(change.count(), 0);
    QTest::keyClick(m_hw->Text1(), Qt::Key_Return);
    QCOMPARE(change.count(), 1);
    QVERIFY(!m_hw->Text1()->isVisible());
    QCOMPARE(m_hw->ActiveLink(), 0);
    // The value is stored exactly as typed, including leading and trailing spaces. The sentence
    // shows it in quotes without the leading spaces and cut short with an ellipsis.
    QCOMPARE(m_hw->Data(1), QStringLiteral("  Free coffee and cake "));
    QCOMPARE(shownFields(m_hw), QStringList{QStringLiteral("\"Free coffee and\u2026\"")});
    // The focus stays with the sentence.
    QCOMPARE(QApplication::focusWidget(), m_hw);

    // A commit with nothing changed still tells the host.
    clickField(m_hw, 1);
    // The keypad Enter key commits as Return does, and Change fires even though the value is
    // unchanged.
    QTest::keyClick(m_hw->Text1(), Qt::Key_Enter);
    QCOMPARE(change.count(), 2);
    QCOMPARE(m_hw->Data(1), QStringLiteral("  Free coffee and cake "));
    // With no editor open a press changes nothing.
    clickBlank(m_hw);
    QCOMPARE(change.count(), 2);
}

void TestHyperWizard::escapeLeavesTheEditorOpen()
{
    m_hw->Text(QStringLiteral("^Tea"), QStringLiteral("Reward: <text> free"), true);
    QSignalSpy change(m_hw, &HyperWizard::Change);
    clickField(m_hw, 1);
    QTest::keyClicks(m_hw->Text1(), QStringLiteral("Cake"));
    // Escape neither cancels nor closes: the editor stays open, and the stored value keeps its old
    // text until the next commit.
    QTest::keyClick(m_hw->Text1(), Qt::Key_Escape);
    QVERIFY(m_hw->Text1()->isVisible());
    QCOMPARE(m_hw->ActiveLink(), 1);
    QCOMPARE(change.count(), 0);
    QCOMPARE(m_hw->Data(1), QStringLiteral("Tea"));

    // A press anywhere on the control, on no field, commits and opens nothing.
    clickBlank(m_hw);
    QCOMPARE(change.count(), 1);
    QCOMPARE(m_hw->Data(1), QStringLiteral("Cake"));
    QCOMPARE(visibleEditors(m_hw), QString());
}

void TestHyperWizard::numberEditorSteps()
{
    // A number field shows only the number its value starts with, so "12abc" is shown as 12.
    m_hw->Text(QStringLiteral("^12abc"), QStringLiteral("Spend <number> dollars"), true);
    QCOMPARE(shownFields(m_hw), QStringList{"12"});
    clickField(m_hw, 1);
    // It opens on the number the value starts with.
    QCOMPARE(m_hw->Text1()->text(), QStringLiteral("12"));
    QCOMPARE(m_hw->Text1()->width(), 60);
    auto *upDown = qobject_cast<UpDown *>(m_hw->UpDown1());
    QVERIFY(upDown->isEnabled());
    // Up, up, down from 12 leaves 13 in the box, and it is stored only when the press elsewhere
    // commits it.
    QTest::mouseClick(upDown->upButton(), Qt::LeftButton);
    QTest::mouseClick(upDown->upButton(), Qt::LeftButton);
    QTest::mouseClick(upDown->downButton(), Qt::LeftButton);
    QCOMPARE(m_hw->Text1()->text(), QStringLiteral("13"));
    clickBlank(m_hw);
    QCOMPARE(m_hw->Data(1), QStringLiteral("13"));
    // The up-down is disabled once its editor closes.
    QVERIFY(!upDown->isEnabled());

    // What is typed replaces the number shown, is stored as typed, and the sentence shows its number.
    clickField(m_hw, 1);
    QTest::keyClicks(m_hw->Text1(), QStringLiteral("7x"));
    QTest::keyClick(m_hw->Text1(), Qt::Key_Return);
    // What is typed into a number field is stored verbatim even when it is not a number. Only the
    // display drops the trailing text.
    QCOMPARE(m_hw->Data(1), QStringLiteral("7x"));
    QCOMPARE(shownFields(m_hw), QStringList{"7"});
}

void TestHyperWizard::arrowsLeaveTheFocusInTheNumberBox_data()
{
    QTest::addColumn<bool>("up");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("up, then Enter") << true << QString() << "13";
    // Stepping leaves the new number selected, so the typed digits replace 11 instead of being
    // appended to it.
    QTest::newRow("down, then digits over the stepped number") << false << "40"
                                                               << "40";
}

void TestHyperWizard::arrowsLeaveTheFocusInTheNumberBox()
{
    QFETCH(bool, up);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    m_hw->Text(QStringLiteral("^12"), QStringLiteral("Spend <number> dollars"), true);
    QSignalSpy change(m_hw, &HyperWizard::Change);
    clickField(m_hw, 1);
    QCOMPARE(QApplication::focusWidget(), m_hw->Text1());

    auto *upDown = qobject_cast<UpDown *>(m_hw->UpDown1());
    QTest::mouseClick(up ? upDown->upButton() : upDown->downButton(), Qt::LeftButton);
    // Clicking the up-down's buttons leaves the keyboard focus in the number box, so typing and
    // Enter still reach it.
    QCOMPARE(QApplication::focusWidget(), m_hw->Text1());
    QCOMPARE(m_hw->Text1()->text(), QString::fromLatin1(up ? "13" : "11"));

    QTest::keyClicks(QApplication::focusWidget(), typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(change.count(), 1);
    QCOMPARE(m_hw->Data(1), stored);
    QCOMPARE(visibleEditors(m_hw), QString());
    QCOMPARE(QApplication::focusWidget(), m_hw);
}

void TestHyperWizard::dateEditor()
{
    // The first date field is empty and the second holds 39000.
    m_hw->Text(QStringLiteral("^^39000"), QStringLiteral("Between <date> and <date>"), true);
    QSignalSpy change(m_hw, &HyperWizard::Change);

    // An empty date opens at today and stores today's day number.
    clickField(m_hw, 1);
    QCOMPARE(m_hw->DTPicker1()->date(), QDate(2026, 6, 15));
    QVERIFY(m_hw->DTPicker1()->width() >= m_hw->model().GetLink(1).Width + 20);
    // The date box stands 4 pixels left of its field, as the list does, where the text box stands
    // 2.
    QCOMPARE(m_hw->DTPicker1()->x(), m_hw->surfaceOrigin().x() + m_hw->model().GetLink(1).PosX - 4);
    clickBlank(m_hw);
    QCOMPARE(m_hw->Data(1), QStringLiteral("46188"));
    QCOMPARE(change.count(), 1);

    // A set date opens at its day; the next day is stored as the next number.
    clickField(m_hw, 2);
    QCOMPARE(m_hw->DTPicker1()->date(), QDate(2006, 10, 10));
    // Puts the cursor on the day, so Up adds one day and the stored day number goes up by one.
    m_hw->DTPicker1()->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(m_hw->DTPicker1(), Qt::Key_Up);
    clickBlank(m_hw);
    QCOMPARE(m_hw->Data(2), QStringLiteral("39001"));
    QCOMPARE(shownFields(m_hw), (QStringList{"15-Jun-2026", "11-Oct-2006"}));
}

void TestHyperWizard::choiceSplicesItsSubSentence()
{
    m_hw->resize(480, 120);
    m_hw->Text(QStringLiteral("^"), Editor0, true);
    // The starred choice shows its first option and brings in its sub-sentence.
    QCOMPARE(m_hw->DataCount(), 3);
    // With no value set, the starred list takes its first option and brings in that option's part,
    // so three fields show before any edit.
    QCOMPARE(shownFields(m_hw), (QStringList{"Spend at least", "<number>", "<select>"}));

    // An unstarred list begins with "<select>".
    clickField(m_hw, 3);
    QComboBox *combo = m_hw->Combo1();
    QCOMPARE(combo->count(), 4);
    QCOMPARE(combo->itemText(0), QStringLiteral("<select>"));
    QCOMPARE(combo->itemText(2), QStringLiteral("within the last"));
    QCOMPARE(combo->currentIndex(), 0);
    QSignalSpy change(m_hw, &HyperWizard::Change);
    // Picking from the drop-down list moves the focus into its pop-up and back: still editing.
    combo->showPopup();
    QVERIFY(combo->view()->isVisible());
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);
    // The pop-up hides asynchronously after Return, so the check retries until it is gone.
    QTRY_VERIFY(!combo->view()->isVisible());
    QCOMPARE(combo->currentText(), QStringLiteral("within the last"));
    QCOMPARE(change.count(), 0);
    QVERIFY(combo->isVisible());
    clickBlank(m_hw);
    QCOMPARE(change.count(), 1);

    QCOMPARE(m_hw->Data(3), QStringLiteral("2"));
    // Picking "within the last", tagged "|3", adds that part's number and list, so the field count
    // goes from 3 to 5.
    QCOMPARE(m_hw->DataCount(), 5);
    QCOMPARE(shownFields(m_hw),
             (QStringList{"Spend at least", "<number>", "within the last", "<number>", "<select>"}));

    // A starred list has no "<select>": its first option is entry 0 and stores "1".
    clickField(m_hw, 1);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("Spend at least"));
    QCOMPARE(combo->currentIndex(), 0);
    // Down on the closed combo moves straight to "Collect", whose part has only one number, so the
    // sentence shrinks to two fields.
    QTest::keyClick(combo, Qt::Key_Down);
    clickBlank(m_hw);
    QCOMPARE(m_hw->Data(1), QStringLiteral("2"));
    QCOMPARE(m_hw->DataCount(), 2);
    QCOMPARE(shownFields(m_hw), (QStringList{"Collect", "<number>"}));
    QCOMPARE(m_hw->Text(), QStringLiteral("Collect <number>  points "));
}

void TestHyperWizard::unstarredChoiceBackToSelect()
{
    m_hw->Text(QStringLiteral("^2"), QStringLiteral("Every [day;week]"), true);
    clickField(m_hw, 1);
    // Entry 0 of an unstarred list is "<select>", so the stored value 2 selects "week" at index 2.
    QCOMPARE(m_hw->Combo1()->currentIndex(), 2);
    QTest::keyClick(m_hw->Combo1(), Qt::Key_Home);
    clickBlank(m_hw);
    // Home returns to "<select>", which stores "0".
    QCOMPARE(m_hw->Data(1), QStringLiteral("0"));
    QCOMPARE(shownFields(m_hw), QStringList{"<select>"});
}

void TestHyperWizard::choiceValueOutsideItsList_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("shown");
    QTest::newRow("beyond the options") << "7" << 2 << "week";
    QTest::newRow("beyond any whole number") << "99999999999999999999" << 2 << "week";
    // The 20-digit row is too large for any integer type and still selects the last option. A
    // negative value selects "<select>".
    QTest::newRow("negative") << "-5" << 0 << "<select>";
}

// A value the sentence cannot show stops the layout; its field, still where it was last laid
// out, opens with an entry of the list selected, and committing that mends the sentence.
void TestHyperWizard::choiceValueOutsideItsList()
{
    QFETCH(QString, value);
    QFETCH(int, index);
    QFETCH(QString, shown);
    m_hw->Text(QStringLiteral("^2"), QStringLiteral("Every [day;week]"), true);
    // The '^' form is how Data takes a new value. A value the list cannot show makes the write
    // throw error 9.
    QCOMPARE(errorOf([&] { m_hw->Data(1, u'^' + value); }), 9);
    clickField(m_hw, 1);
    QCOMPARE(visibleEditors(m_hw), QStringLiteral("Combo1"));
    QCOMPARE(m_hw->Combo1()->currentIndex(), index);
    clickBlank(m_hw);
    // Committing stores the index the combo opened at, which replaces the refused value.
    QCOMPARE(m_hw->Data(1), QString::number(index));
    QCOMPARE(shownFields(m_hw), QStringList{shown});
}

void TestHyperWizard::focusLeavingCommits()
{
    m_hw->Text(QStringLiteral("^^1"), QStringLiteral("<text> every [day;week]"), true);
    QSignalSpy change(m_hw, &HyperWizard::Change);
    clickField(m_hw, 1);
    QTest::keyClicks(m_hw->Text1(), QStringLiteral("Tea"));

    // The focus moving among the control's own parts commits nothing.
    m_hw->setFocus();
    QCOMPARE(change.count(), 0);
    QVERIFY(m_hw->Text1()->isVisible());

    // Focus leaving the control altogether commits the typed text and closes the editor.
    m_other->setFocus();
    QCOMPARE(change.count(), 1);
    QCOMPARE(m_hw->Data(1), QStringLiteral("Tea"));
    QCOMPARE(visibleEditors(m_hw), QString());
    QCOMPARE(QApplication::focusWidget(), m_other);
}

void TestHyperWizard::tabLeavesTheSentenceFromAnOpenField_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("forward");

    const QList<int> typeCake{Qt::Key_C, Qt::Key_A, Qt::Key_K, Qt::Key_E};
    const QList<int> type42{Qt::Key_4, Qt::Key_2};
    for (const bool forward : {true, false}) {
        const char *way = forward ? "Tab" : "Shift+Tab";
        QTest::addRow("number, %s", way) << 1 << "Text1+UpDown1" << type42 << "42" << forward;
        QTest::addRow("text, %s", way) << 2 << "Text1" << typeCake << "cake" << forward;
        QTest::addRow("choice, %s", way) << 3 << "Combo1" << QList<int>{Qt::Key_Down} << "2" << forward;
        // The day goes up by one; Tab does not move on to the month.
        QTest::addRow("date, %s", way) << 4 << "DTPicker1" << QList<int>{Qt::Key_Up} << "39001" << forward;
    }
}

// Tab and Shift+Tab in a field editor move on from the sentence as from the sentence itself,
// to the host's tab stop after or before it; the field is stored on the way.
void TestHyperWizard::tabLeavesTheSentenceFromAnOpenField()
{
    QFETCH(int, field);
    QFETCH(QString, editor);
    QFETCH(QList<int>, keys);
    QFETCH(QString, stored);
    QFETCH(bool, forward);

    // A tab stop before the control, so Shift+Tab has a target. The order is before, then the
    // control, then m_other.
    auto *before = new QLineEdit(m_host);
    before->setGeometry(10, 220, 100, 24);
    before->show();
    QWidget::setTabOrder(before, m_hw);
    QWidget::setTabOrder(m_hw, m_other);
    m_hw->Text(QStringLiteral("^5^Tea^1^39000"),
               QStringLiteral("Give <number> points for <text> every [day;week] from <date> on"), true);
    QSignalSpy change(m_hw, &HyperWizard::Change);
    clickField(m_hw, field);
    QCOMPARE(visibleEditors(m_hw), editor);
    for (const int key : keys)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QCOMPARE(change.count(), 0);

    if (forward)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    else
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    // Tab from the open editor jumps over the control's other fields to the host's next tab stop,
    // and the commit happens on the way out.
    QCOMPARE(QApplication::focusWidget(), forward ? m_other : before);
    QCOMPARE(change.count(), 1);
    QCOMPARE(m_hw->Data(field), stored);
    QCOMPARE(visibleEditors(m_hw), QString());
    QCOMPARE(m_hw->ActiveLink(), 0);
}

void TestHyperWizard::loadingClosesTheOpenEditor()
{
    m_hw->Text(QStringLiteral("^Tea^2"), QStringLiteral("<text> every [day;week]"), true);
    clickField(m_hw, 1);
    QTest::keyClicks(m_hw->Text1(), QStringLiteral("Cake"));
    // The empty pattern argument keeps the current sentence, and the two new values land in its
    // existing fields. The open editor is closed without storing "Cake".
    m_hw->Text(QStringLiteral("^Milk^1"), QString(), true);
    QCOMPARE(visibleEditors(m_hw), QString());
    QCOMPARE(m_hw->ActiveLink(), 0);
    // The editor typed into before the load stores nothing afterwards.
    clickBlank(m_hw);
    m_other->setFocus();
    QCOMPARE(m_hw->Data(1), QStringLiteral("Milk"));
    QCOMPARE(m_hw->Data(2), QStringLiteral("1"));
}

void TestHyperWizard::writingClosesTheOpenEditor_data()
{
    QTest::addColumn<bool>("newPattern");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QStringList>("shown");
    // The value written to the field being edited is the one kept.
    QTest::newRow("Data") << false << QStringList{"Milk", "2"} << QStringList{"\"Milk\"", "week"};
    // Both fields change kind and so lose their values; the sentence still shows.
    QTest::newRow("Pattern") << true << QStringList{"", ""} << QStringList{"<select>", "<text>"};
}

void TestHyperWizard::writingClosesTheOpenEditor()
{
    QFETCH(bool, newPattern);
    QFETCH(QStringList, values);
    QFETCH(QStringList, shown);
    m_hw->Text(QStringLiteral("^Tea^2"), QStringLiteral("<text> every [day;week]"), true);
    clickField(m_hw, 1);
    QTest::keyClicks(m_hw->Text1(), QStringLiteral("Cake"));
    QSignalSpy changed(m_hw, &HyperWizard::Change);
    if (newPattern)
        m_hw->setPattern(QStringLiteral("Every [day;week] for <text>"));
    else
        QCOMPARE(m_hw->Data(1, QStringLiteral("^Milk")), QStringLiteral("Cake"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(visibleEditors(m_hw), QString());
    QCOMPARE(m_hw->ActiveLink(), 0);
    clickBlank(m_hw);
    m_other->setFocus();
    QCOMPARE((QStringList{m_hw->Data(1), m_hw->Data(2)}), values);
    QCOMPARE(shownFields(m_hw), shown);
}

void TestHyperWizard::handOverFields()
{
    m_hw->Text(QStringLiteral("^25"), QStringLiteral("Give <number> points"), true);
    QTest::mouseMove(m_hw, fieldPoint(m_hw, 1));
    // Over a field the pointer switches to CustomPointer, a bitmap cursor with its hot spot at
    // (15,11). Off any field it returns to the default arrow.
    QCOMPARE(m_hw->MousePointer(), HyperWizard::CustomPointer);
    QCOMPARE(m_hw->cursor().shape(), Qt::BitmapCursor);
    QCOMPARE(m_hw->cursor().hotSpot(), QPoint(15, 11));
    QTest::mouseMove(m_hw, blankPoint(m_hw));
    QCOMPARE(m_hw->MousePointer(), HyperWizard::DefaultPointer);
    QCOMPARE(m_hw->cursor().shape(), Qt::ArrowCursor);
}

void TestHyperWizard::propertiesRoundTrip()
{
    QFont hostFont(QStringLiteral("DejaVu Sans"));
    hostFont.setPointSizeF(11);
    // The host's font is set before the control is created, so the new control inherits it.
    m_host->setFont(hostFont);

    // A new instance takes the host's font; everything at its default writes nothing.
    auto *fresh = new HyperWizard(m_host);
    QSignalSpy freshChanged(fresh, &HyperWizard::propertyChanged);
    // InitProperties signals no change. With everything at its default, WriteProperties adds no
    // entries.
    fresh->InitProperties();
    QCOMPARE(fresh->Font(), hostFont);
    QCOMPARE(freshChanged.count(), 0);
    PropertyBag empty;
    fresh->WriteProperties(empty);
    QVERIFY(empty.values().isEmpty());

    QFont other(QStringLiteral("DejaVu Serif"));
    other.setPointSizeF(12);
    fresh->setPattern(QStringLiteral("Give <number> points"));
    fresh->setAppearance(0);
    fresh->setBorderStyle(0);
    fresh->setFont(other);
    QStringList names;
    for (const QList<QVariant> &args : freshChanged)
        names << args.at(0).toString();
    // Each setter emits propertyChanged once with its property name, in the order the setters were
    // called.
    QCOMPARE(names, (QStringList{"Pattern", "Appearance", "BorderStyle", "Font"}));

    PropertyBag saved;
    saved.write(QStringLiteral("Text"), QStringLiteral("kept text"), QString());
    saved.write(QStringLiteral("Value"), QStringLiteral("kept value"), QString());
    // Text and Value reach the fresh control by copying them through the model from an instance
    // that read them from the bag.
    auto *loaded = new HyperWizard(m_host);
    loaded->ReadProperties(saved);
    fresh->model().loadStoredText(loaded->model().storedText());
    fresh->model().loadValue(loaded->Value());
    fresh->WriteProperties(saved);
    QCOMPARE(saved.values().keys(),
             (QStringList{"Appearance", "BorderStyle", "Font", "Pattern", "Text", "Value"}));

    // Loading puts every value in place and marks nothing changed.
    auto *copy = new HyperWizard(m_host);
    QSignalSpy copyChanged(copy, &HyperWizard::propertyChanged);
    copy->ReadProperties(saved);
    QCOMPARE(copyChanged.count(), 0);
    QCOMPARE(copy->Pattern(), QStringLiteral("Give <number> points"));
    QCOMPARE(copy->Appearance(), 0);
    // The bar's Appearance runs opposite to the control's: control 0 gives bar 1, and control 1
    // gives bar 0.
    QCOMPARE(copy->VScroll1()->property("Appearance").toInt(), 1);
    QCOMPARE(copy->BorderStyle(), 0);
    QCOMPARE(copy->Font(), other);
    QCOMPARE(copy->Value(), QStringLiteral("kept value"));
    QCOMPARE(copy->model().storedText(), QStringLiteral("kept text"));
    // Without a border the surface is the whole control.
    QCOMPARE(copy->surfaceOrigin(), QPoint(0, 0));
    QCOMPARE(copy->ScaleWidth(), copy->width());
    // Field values are not kept: the loaded sentence starts empty.
    QCOMPARE(copy->Text(), QStringLiteral("Give <number>  points "));
    PropertyBag again;
    copy->WriteProperties(again);
    // Writing the loaded copy reproduces the bag it was read from entry for entry.
    QCOMPARE(again.values(), saved.values());

    // Defaults on reading: a three-dimensional bordered surface in the host's font.
    auto *plain = new HyperWizard(m_host);
    plain->ReadProperties(PropertyBag());
    QCOMPARE(plain->Appearance(), 1);
    QCOMPARE(plain->VScroll1()->property("Appearance").toInt(), 0);
    QCOMPARE(plain->BorderStyle(), 1);
    // The default bordered surface starts 2 pixels in on each axis.
    QCOMPARE(plain->surfaceOrigin(), QPoint(2, 2));
    QCOMPARE(plain->Font(), hostFont);
}

void TestHyperWizard::appearanceShowsOnTheScrollBar_data()
{
    QTest::addColumn<SetAppearance>("set");
    QTest::newRow("written") << SetAppearance([](HyperWizard *hw, int a) { hw->setAppearance(a); });
    QTest::newRow("read from storage") << SetAppearance([](HyperWizard *hw, int a) {
        PropertyBag bag;
        // The bag carries the current pattern and BorderStyle 0. Reading a bag without them leaves
        // no pattern and puts the border back to its default of 1, which would move the bar.
        bag.write(QStringLiteral("Pattern"), hw->Pattern(), QString());
        bag.write(QStringLiteral("Appearance"), a, 1);
        bag.write(QStringLiteral("BorderStyle"), 0, 1);
        hw->ReadProperties(bag);
    });
}

void TestHyperWizard::appearanceShowsOnTheScrollBar()
{
    QFETCH(SetAppearance, set);
    // Without a border the surface, and so the bar, keeps its place in both looks.
    m_hw->setBorderStyle(0);
    m_hw->resize(160, 50);
    m_hw->Text(QStringLiteral("^3^39000^39030"), Editor1, true);
    QScrollBar *bar = m_hw->VScroll1();
    QVERIFY(bar->isEnabled());

    set(m_hw, 1);
    const QImage raised = bar->grab().toImage();
    set(m_hw, 0);
    const QImage flat = bar->grab().toImage();
    QVERIFY(flat != raised);
    set(m_hw, 1);
    // Going back to the raised look must reproduce the first image exactly.
    QCOMPARE(bar->grab().toImage(), raised);
}

void TestHyperWizard::loadedWithoutPattern()
{
    m_hw->ReadProperties(PropertyBag());
    // An empty bag leaves no pattern, so reading Text throws error 9. The surface left of the bar
    // shows no dark pixel and holds no fields.
    QCOMPARE(errorOf([&] { m_hw->Text(); }), 9);
    const QImage image = m_hw->grab().toImage();
    const QRect inside(m_hw->surfaceOrigin(), QSize(m_hw->ScaleWidth() - 17, m_hw->ScaleHeight()));
    QCOMPARE(countInk(image, inside), 0);
    QCOMPARE(m_hw->DataCount(), 0);
}

void TestHyperWizard::fontChangeKeepsPitch()
{
    m_hw->Text(QStringLiteral("^25^9"), QStringLiteral("Give <number> points <number>"), true);
    const double pitch = m_hw->LineHeight();
    const double gap = m_hw->SpaceWidth();
    const int narrow = m_hw->model().GetLink(1).Width;
    QSignalSpy changed(m_hw, &HyperWizard::propertyChanged);

    QFont big = m_hw->Font();
    big.setPointSizeF(big.pointSizeF() * 2);
    m_hw->setFont(big);
    // Only the Font change is signalled.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("Font"));
    // The line pitch and the space width are compared exactly and must not move with the font
    // size.
    QCOMPARE(m_hw->LineHeight(), pitch);
    QCOMPARE(m_hw->SpaceWidth(), gap);
    // The sentence is laid out again in the new font.
    QVERIFY(m_hw->model().GetLink(1).Width > narrow);
}

void TestHyperWizard::surfaceSettingsRefuseBadValues()
{
    // Each out-of-range setter throws 380 and leaves its property at the default. A non-conforming
    // value for setValue throws 382.
    QCOMPARE(errorOf([&] { m_hw->setAppearance(2); }), 380);
    QCOMPARE(errorOf([&] { m_hw->setBorderStyle(-1); }), 380);
    QCOMPARE(m_hw->Appearance(), 1);
    QCOMPARE(m_hw->BorderStyle(), 1);
    QCOMPARE(errorOf([&] { m_hw->setValue(QStringLiteral("x")); }), 382);
    PropertyBag bad;
    bad.write(QStringLiteral("Appearance"), 7, 1);
    // A stored Appearance outside its range is refused on reading with the same error number as
    // the setter.
    QCOMPARE(errorOf([&] { m_hw->ReadProperties(bad); }), 380);
}

void TestHyperWizard::storedValueRefusedAsAWriteIs_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("held"); // invalid: as an editor loaded without it has it
    QTest::addColumn<int>("error");     // raised to the host; 0 for none

    QFont serif(QStringLiteral("DejaVu Serif"));
    serif.setPointSizeF(12);
    const QVariant asLoaded;
    QTest::newRow("Text") << "Text" << QVariant("kept text") << QVariant("kept text") << 0;
    QTest::newRow("Text from a number") << "Text" << QVariant(5) << QVariant("5") << 0;
    QTest::newRow("Text as a font") << "Text" << QVariant(serif) << asLoaded << 13;
    QTest::newRow("Value") << "Value" << QVariant("kept value") << QVariant("kept value") << 0;
    QTest::newRow("Value as a colour") << "Value" << QVariant(QColor(Qt::red)) << asLoaded << 13;
    QTest::newRow("Pattern") << "Pattern" << QVariant("Give <number> points")
                             << QVariant("Give <number> points") << 0;
    QTest::newRow("Pattern as a picture") << "Pattern" << QVariant(QPixmap(2, 2)) << asLoaded << 13;
    QTest::newRow("Appearance flat") << "Appearance" << QVariant(0) << QVariant(0) << 0;
    QTest::newRow("Appearance as text") << "Appearance" << QVariant("0") << QVariant(0) << 0;
    QTest::newRow("Appearance 7") << "Appearance" << QVariant(7) << asLoaded << 380;
    QTest::newRow("Appearance True") << "Appearance" << QVariant(true) << asLoaded << 380;
    // 70000 and -40000 lie outside the signed 16-bit range. They raise 6 instead of wrapping round
    // to an in-range value.
    QTest::newRow("Appearance 70000") << "Appearance" << QVariant(70000) << asLoaded << 6;
    QTest::newRow("Appearance in words") << "Appearance" << QVariant("flat") << asLoaded << 13;
    // 0.4 is taken as BorderStyle 0, while 1.5 is refused with 380.
    QTest::newRow("BorderStyle none") << "BorderStyle" << QVariant(0.4) << QVariant(0) << 0;
    QTest::newRow("BorderStyle -1") << "BorderStyle" << QVariant(-1) << asLoaded << 380;
    QTest::newRow("BorderStyle 1.5") << "BorderStyle" << QVariant(1.5) << asLoaded << 380;
    QTest::newRow("BorderStyle -40000") << "BorderStyle" << QVariant(-40000) << asLoaded << 6;
    QTest::newRow("Font") << "Font" << QVariant(serif) << QVariant(serif) << 0;
    // A font can be stored as the string QFont::toString produces, and it reads back as the same
    // font.
    QTest::newRow("Font as its description") << "Font" << QVariant(serif.toString()) << QVariant(serif) << 0;
    QTest::newRow("Font as a number") << "Font" << QVariant(12) << asLoaded << 13;
}

// A stored value is read as a write through the editor's interface takes it: one the write would
// refuse leaves the property at its default, nothing wraps around, and the host hears of it.
void TestHyperWizard::storedValueRefusedAsAWriteIs()
{
    QFETCH(QString, name);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, held);
    QFETCH(int, error);

    const auto holds = [&name](HyperWizard *hw) {
        // Text is checked against the model's stored text. Every other property is read back
        // through QObject::property by its name.
        return name == u"Text" ? QVariant(hw->model().storedText()) : hw->property(name.toLatin1());
    };
    // Rows marked invalid expect the default, which is taken from an instance that read an empty
    // bag.
    if (!held.isValid()) {
        auto *plain = new HyperWizard(m_host);
        plain->ReadProperties(PropertyBag());
        held = holds(plain);
    }
    auto *loaded = new HyperWizard(m_host);
    PropertyBag bag;
    bag.write(name, stored, QVariant());
    QCOMPARE(errorOf([&] { loaded->ReadProperties(bag); }), error);
    // The property must hold the converted value, or its default when the read threw.
    QCOMPARE(holds(loaded), held);
}

void TestHyperWizard::longTextCutsBetweenCharacters_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");

    const QString fifteen = QStringLiteral("Free coffee for");
    // One emoji outside the Basic Multilingual Plane, taking two UTF-16 units.
    const QString grin = QStringLiteral("\U0001F600");
    // A letter followed by a combining acute accent: two code points that a reader counts as one
    // letter.
    const QString accented = QStringLiteral("e\u0301");
    const QString more = QStringLiteral("\u2026");
    QTest::newRow("emoji at the cut") << fifteen + grin + QStringLiteral(" all") << fifteen + grin + more;
    QTest::newRow("emoji just past the cut") << fifteen + u'!' + grin << fifteen + u'!' + more;
    // Exactly 16 reader-counted characters show whole, with no ellipsis.
    QTest::newRow("emoji the sixteenth and last") << fifteen + grin << fifteen + grin;
    // Seventeen emoji are 34 UTF-16 units. The cut keeps 16 whole emoji, not 16 code units.
    QTest::newRow("emoji only") << grin.repeated(17) << grin.repeated(16) + more;
    QTest::newRow("accent at the cut")
        << fifteen + accented + QStringLiteral("clair") << fifteen + accented + more;
    QTest::newRow("sixteen accented letters") << accented.repeated(16) << accented.repeated(16);
    QTest::newRow("seventeen accented letters") << accented.repeated(17) << accented.repeated(16) + more;
}

// A text field shows at most 16 characters as a reader counts them: the cut never splits an emoji
// or a letter from its accent, and the ellipsis follows only a value longer than that.
void TestHyperWizard::longTextCutsBetweenCharacters()
{
    QFETCH(QString, value);
    QFETCH(QString, shown);
    m_hw->Text(u'^' + value, QStringLiteral("Reward: <text> free"), true);
    // The shown field is wrapped in quotes, while Data returns the full, uncut value.
    QCOMPARE(shownFields(m_hw), QStringList{u'"' + shown + u'"'});
    QCOMPARE(m_hw->Data(1), value);
}

// QTEST_MAIN builds the application object and runs every private slot in declaration order. The
// moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestHyperWizard)
#include "testhyperwizard.moc"
