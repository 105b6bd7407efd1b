// The program's own message boxes: whatever a message holds, the box fits on the screen and shows
// all of its text.
#include "desk/widgetdialogservice.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <QtTest>

class TestDialogService : public QObject
{
    Q_OBJECT

private slots:
    void longTextsFitTheScreen_data()
    {
        const QString folder = QStringLiteral("/srv/shops/") + QString(12, u'x') + QStringLiteral("/backups");
        QString deep = QStringLiteral("/home/clerk");
        for (int i = 0; i < 12; ++i)
            deep += QStringLiteral("/a-rather-long-folder-name-%1").arg(i);
        QTest::addColumn<QString>("text");
        QTest::newRow("a path without blanks")
            << QStringLiteral(
                   "The file \"%1/2026-06-15.mdb\" cannot be restored: It is a folder, not a database "
                   "file.\nThe database has not been changed.")
                   .arg(deep);
        QTest::newRow("one word longer than the screen") << QString(600, u'W');
        QTest::newRow("a long reason")
            << QStringLiteral("The backup could not be written to \"%1\": ").arg(folder) +
                   QStringLiteral("The disk is full. ").repeated(40);
    }

    void longTextsFitTheScreen()
    {
        QFETCH(QString, text);
        WidgetDialogService dialogs;
        QRect box, screen;
        bool whole = false;
        QString shown;
        QTimer::singleShot(0, this, [&] {
            auto *mb = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(mb);
            box = mb->frameGeometry();
            screen = mb->screen()->availableGeometry();
            auto *label = mb->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            shown = label->text();
            // All of the text is on the label, none of it cut off at the right or the bottom.
            whole = label->minimumSizeHint().width() <= label->width() &&
                    label->heightForWidth(label->width()) <= label->height();
            mb->accept();
        });
        QCOMPARE(dialogs.message({text, MsgButtons::Ok, MsgIcon::Exclamation, 0}), MsgResult::Ok);
        QVERIFY(!screen.isEmpty());
        QVERIFY2(box.width() <= screen.width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(box.width()).arg(screen.width())));
        QVERIFY(whole);
        // Only break opportunities were added: the words read as they were given.
        QCOMPARE(shown.remove(QChar(0x200B)), text);
    }
};

QTEST_MAIN(TestDialogService)
#include "testdialogservice.moc"
