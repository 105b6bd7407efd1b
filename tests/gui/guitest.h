#pragma once

// Small helpers the window tests share.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace GuiTest {

// Lets closed windows go and queued work run.
inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Drops every window without running its unload handlers.
inline void closeAll()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        w->hide();
        w->deleteLater();
    }
    settle();
}

// A left click in the middle of a control, as the clerk's mouse gives it: to the widget under
// the pointer there, which for a control site is the control it holds.
inline void click(QWidget *w)
{
    const QPoint middle(w->width() / 2, w->height() / 2);
    QWidget *under = w->childAt(middle);
    if (!under)
        under = w;
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(w, middle));
}

// Timers fire on the test's say, not the wall clock's.
inline void fire(QTimer *timer)
{
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
}

} // namespace GuiTest
