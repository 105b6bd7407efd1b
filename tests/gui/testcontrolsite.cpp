/*
 * Tests the widget that hosts a control made by class identifier, both inside windows built from
 * stored layouts and on a bare host. Layout rows pair a window factory with a site's object name
 * and a check run on the control it made. The other tests each build a site by hand: the defaults
 * a control starts from, how long a click handler stays connected, how tab focus passes through
 * the control and its parts, the date the editor takes from the program's clock, and how a
 * self-sizing button resizes its site.
 */
#include "desk/controlsite.h"
#include "hybutton/hybutton.h"
#include "hyperwizard/hyperwizard.h"
#include "mock/mockclock.h"
#include "ui_frmprofile.h"
#include "ui_frmscan.h"

#include "gui/guitest.h"

#include <QLineEdit>
#include <QtTest>

#include <memory>

using namespace OrvenControls;

// The windows' side of the control library: controls made by class identifier in the places
// the stored layouts give, loaded from the layouts' properties, and their events.
class TestControlSite : public QObject
{
    Q_OBJECT

private slots:
    void layoutPropertiesLoadTheControl_data();
    void layoutPropertiesLoadTheControl();
    void controlNoLayoutDescribesStartsFromItsDefaults();
    void clickReachesTheWindowUntilItGoes();
    void controlTakesTheSitesTabStop();
    void dateFieldsStartAtTheProgramsToday();
    void buttonThatSizesItselfTakesItsSiteAlong();

private:
    // The generated form class only holds pointers to widgets parented to w, so it can be dropped
    // on return while the returned pointer keeps the whole window alive.
    template <class Form> static std::unique_ptr<QWidget> window()
    {
        auto w = std::make_unique<QWidget>();
        Form form;
        form.setupUi(w.get());
        return w;
    }
};

using Check = std::function<void(QWidget *control)>;
using StoredLayout = std::function<std::unique_ptr<QWidget>()>;
// Both function types must be registered metatypes before QTest::addColumn will accept them as
// data columns.
Q_DECLARE_METATYPE(Check)
Q_DECLARE_METATYPE(StoredLayout)

void TestControlSite::layoutPropertiesLoadTheControl_data()
{
    QTest::addColumn<StoredLayout>("layout");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Check>("check");

    // Each check first casts to the class the layout places; a null cast means the site made some
    // other control.
    QTest::newRow("button caption and hover colour")
        << StoredLayout(&window<Ui::frmScan>) << "btnSearch" << Check([](QWidget *control) {
               auto *button = qobject_cast<_HyButton *>(control);
               QVERIFY(button);
               QCOMPARE(button->Caption(), QStringLiteral("Search/Add"));
               QCOMPARE(button->ForeColorHover(), QColor(0, 71, 149));
           });
    QTest::newRow("banner text") << StoredLayout(&window<Ui::frmScan>) << "TitleBox2"
                                 << Check([](QWidget *control) {
                                        auto *banner = qobject_cast<_TitleBox *>(control);
                                        QVERIFY(banner);
                                        QCOMPARE(banner->Text1().toString(),
                                                 QStringLiteral("New or Existing Customer"));
                                    });
    QTest::newRow("hidden editor's pattern")
        << StoredLayout(&window<Ui::frmProfile>) << "hwRule" << Check([](QWidget *control) {
               auto *editor = qobject_cast<_HyperWizard *>(control);
               QVERIFY(editor);
               QVERIFY(editor->Pattern().startsWith(QStringLiteral("??? [*Spend at least|1;Collect|2]")));
           });
}

void TestControlSite::layoutPropertiesLoadTheControl()
{
    QFETCH(StoredLayout, layout);
    QFETCH(QString, name);
    QFETCH(Check, check);

    const std::unique_ptr<QWidget> w = layout();
    // Only sites placed directly on the window are searched for the row's name.
    auto *site = w->findChild<ControlSite *>(name, Qt::FindDirectChildrenOnly);
    QVERIFY(site);
    QWidget *control = site->widget();
    QVERIFY(control);
    // Made by class identifier, named and placed as the layout says.
    QCOMPARE(control->parentWidget(), site);
    QCOMPARE(control->objectName(), name);
    // The control fills the site exactly, at the site's own origin.
    QCOMPARE(control->geometry(), site->rect());
    check(control);
}

// With no layout properties to load, the button keeps its own defaults: a "Button" caption and a
// blue hover colour, unlike the (0, 71, 149) that the scan window's layout gives.
void TestControlSite::controlNoLayoutDescribesStartsFromItsDefaults()
{
    QWidget host;
    ControlSite site(CLSID_HyButton, &host);
    _HyButton *button = site.button();
    QVERIFY(button);
    QCOMPARE(button->Caption(), QStringLiteral("Button"));
    QCOMPARE(button->ForeColorHover(), QColor(0, 0, 255));
}

void TestControlSite::clickReachesTheWindowUntilItGoes()
{
    QWidget host;
    ControlSite site(CLSID_HyButton, &host);
    site.setGeometry(10, 10, 90, 23);
    // The host is shown and exposed so that the simulated click reaches a visible widget.
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    int clicks = 0;
    auto context = std::make_unique<QObject>();
    // The handler is tied to context, so after context.reset() the second click leaves clicks at
    // 1.
    site.onClick(context.get(), [&clicks] { ++clicks; });
    GuiTest::click(site.widget());
    QCOMPARE(clicks, 1);

    context.reset();
    GuiTest::click(site.widget());
    QCOMPARE(clicks, 1);
}

void TestControlSite::controlTakesTheSitesTabStop()
{
    // As a stored layout orders them: the site between two boxes, its control made later.
    QWidget window;
    auto *before = new QLineEdit(&window);
    auto *site = new ControlSite(&window);
    // The class is given as its identifier's string, as a layout stores it, after the site already
    // holds its place between the two boxes.
    site->setControl(CLSID_HyperWizard.toString());
    site->setProperty("Pattern", QStringLiteral("Give <number> points"));
    site->setGeometry(0, 30, 300, 40);
    auto *after = new QLineEdit(&window);
    after->move(0, 80);
    QWidget::setTabOrder(before, site);
    QWidget::setTabOrder(site, after);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    before->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), site->widget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
    // Focus given to the site goes to its control.
    site->setFocus();
    QCOMPARE(QApplication::focusWidget(), site->widget());

    // The control's parts that take the focus (the sentence's field editors) come with it, ahead
    // of the next tab stop, not at the end of the window's order.
    QList<QWidget *> between;
    // Collects every widget in the focus chain from the control up to the next box, or back to the
    // window if the chain wraps around.
    for (QWidget *w = site->widget()->nextInFocusChain(); w != after && w != &window;
         w = w->nextInFocusChain())
        between << w;
    const QList<QWidget *> parts = site->widget()->findChildren<QWidget *>();
    int focusable = 0;
    for (QWidget *part : parts) {
        // A pop-up of a part (a choice's list) is a window of its own.
        if (part->focusPolicy() == Qt::NoFocus || part->window() != &window)
            continue;
        ++focusable;
        QVERIFY2(between.contains(part), qPrintable(part->metaObject()->className()));
    }
    // Requiring at least three focusable parts keeps the loop above from passing on a control that
    // has none.
    QVERIFY(focusable >= 3);

    // Tab and Shift+Tab from an open field store it and go on from the control.
    auto *hw = qobject_cast<HyperWizard *>(site->widget());
    // The click point is link 1's position, 4 pixels to the right and half a line down, so it
    // lands inside the first field rather than on its edge; link 1 is also the field that Data(1)
    // reads back.
    const QPoint field =
        hw->surfaceOrigin() +
        QPoint(hw->model().GetLink(1).PosX + 4, int(hw->model().GetLink(1).PosY + hw->LineHeight() / 2));
    QTest::mouseClick(hw, Qt::LeftButton, {}, field);
    QCOMPARE(QApplication::focusWidget(), hw->Text1());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7"));
    // Tab from the open field stores "7" and moves past the control's remaining parts straight to
    // the next box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), after);
    QCOMPARE(hw->Data(1), QStringLiteral("7"));
    QTest::mouseClick(hw, Qt::LeftButton, {}, field);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("8"));
    // Shift+Tab also stores what was typed ("8") before focus goes back to the box ahead of the
    // site.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), before);
    QCOMPARE(hw->Data(1), QStringLiteral("8"));
}

void TestControlSite::dateFieldsStartAtTheProgramsToday()
{
    // The mock clock fixes the program's now at 9:00 on 3 February 2031, so a matching
    // ambientToday shows the editor reads the program's clock.
    MockClock clock(QDateTime(QDate(2031, 2, 3), QTime(9, 0)));
    QWidget host;
    ControlSite site(CLSID_HyperWizard, &host);
    auto *editor = qobject_cast<HyperWizard *>(site.widget());
    QVERIFY(editor);
    QCOMPARE(editor->ambientToday(), QDate(2031, 2, 3));
}

void TestControlSite::buttonThatSizesItselfTakesItsSiteAlong()
{
    QWidget host;
    auto *site = new ControlSite(&host);
    site->setControl(CLSID_HyButton.toString());
    site->setGeometry(0, 0, 40, 40);
    // Properties set on the site are passed on to its control; once the long caption widens the
    // button past its 40 pixels, the site must grow to the control's size.
    site->setProperty("AutoSize", true);
    site->setProperty("Caption", QStringLiteral("A much longer caption"));
    QWidget *control = site->widget();
    QVERIFY(control->width() > 40);
    QCOMPARE(site->size(), control->size());
}

QTEST_MAIN(TestControlSite)
#include "testcontrolsite.moc"
