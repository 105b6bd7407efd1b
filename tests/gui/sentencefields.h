#pragma once

// Filling a sentence editor as a person does: a click on a field opens its editor over it, keys
// and the mouse change the value, and Enter or a press elsewhere stores it.

#include "hyperwizard/hyperwizard.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollBar>
#include <QtTest>

namespace SentenceFields {

// The middle of field k as it shows, in the editor's pixels.
inline QPoint fieldPoint(HyperWizard *hw, int k)
{
    const OHyperlink &rec = hw->model().GetLink(k);
    const double top = rec.PosY - hw->VScroll1()->value() * hw->LineHeight();
    return hw->surfaceOrigin() + QPoint(int(rec.PosX + rec.Width / 2), qRound(top + hw->LineHeight() / 2));
}

void clickBlank(HyperWizard *hw);
bool openEditorInside(HyperWizard *hw);

// A closed pop-up hands the activation back to the window, late on the test platform.
inline void backToWindow(QWidget *w)
{
    QTest::qWait(20);
    if (QApplication::activeWindow() != w->window()) {
        w->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
    }
    QTRY_COMPARE(QApplication::focusWidget(), w);
}

// An open field is stored first: storing it may move the fields after it.
inline void clickField(HyperWizard *hw, int k)
{
    if (hw->ActiveLink() != 0)
        clickBlank(hw);
    QTest::mouseClick(hw, Qt::LeftButton, {}, fieldPoint(hw, k));
}

// Types text over the value of text or number field k and presses Enter.
inline void typeInto(HyperWizard *hw, int k, const QString &text)
{
    clickField(hw, k);
    QVERIFY2(hw->Text1()->isVisible(), "no text box opened");
    QVERIFY(hw->Text1()->hasFocus());
    QVERIFY2(openEditorInside(hw), "the text box does not show whole");
    QTest::keyClick(hw->Text1(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(hw->Text1(), text);
    QTest::keyClick(hw->Text1(), Qt::Key_Return);
    QVERIFY(!hw->Text1()->isVisible());
}

// Opens choice field k and clicks option in its drop-down list; the list stays open for editing
// until the next press.
inline void choose(HyperWizard *hw, int k, const QString &option)
{
    clickField(hw, k);
    QComboBox *combo = hw->Combo1();
    QVERIFY2(combo->isVisible(), "no list opened");
    QVERIFY(combo->hasFocus());
    const int row = combo->findText(option);
    QVERIFY2(row >= 0, qPrintable(option));
    combo->showPopup();
    QAbstractItemView *view = combo->view();
    QTRY_VERIFY(view->isVisible());
    const QRect r = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    QTRY_VERIFY(!view->isVisible());
    backToWindow(combo);
    QCOMPARE(combo->currentText(), option);
}

// Opens date field k and picks date from the calendar by its keys; the date editor stays open
// until the next press.
inline void pickDate(HyperWizard *hw, int k, const QDate &date)
{
    clickField(hw, k);
    QDateEdit *picker = hw->DTPicker1();
    QVERIFY2(picker->isVisible(), "no date picker opened");
    QVERIFY(picker->hasFocus());
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(picker->width() - 6, picker->height() / 2));
    QCalendarWidget *calendar = picker->calendarWidget();
    QTRY_VERIFY(calendar->isVisible());
    calendar->setSelectedDate(date.addDays(-1));
    QWidget *grid = calendar->focusWidget() ? calendar->focusWidget() : calendar;
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Return);
    QTRY_VERIFY(!calendar->isVisible());
    backToWindow(picker);
    QCOMPARE(picker->date(), date);
}

// A press on the editor where no field is: stores the open field.
inline void clickBlank(HyperWizard *hw)
{
    for (int y = hw->ScaleHeight() - 2; y >= 0; y -= 3)
        for (int x = 2; x < hw->ScaleWidth() - 20; x += 3)
            if (hw->LinkAt(x, y) == 0) {
                QTest::mouseClick(hw, Qt::LeftButton, {}, hw->surfaceOrigin() + QPoint(x, y));
                return;
            }
    QFAIL("no blank point in the sentence");
}

// The editor of the open field shows whole inside the sentence editor; one over a field at the
// start of a line may cover the left border.
inline bool openEditorInside(HyperWizard *hw)
{
    const QRect room = hw->rect().adjusted(-4, 0, 0, 0);
    for (QWidget *w : {static_cast<QWidget *>(hw->Text1()), hw->UpDown1(),
                       static_cast<QWidget *>(hw->Combo1()), static_cast<QWidget *>(hw->DTPicker1())})
        if (w->isVisible() && !room.contains(w->geometry()))
            return false;
    return true;
}

} // namespace SentenceFields
