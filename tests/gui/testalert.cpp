// The reward alert window: the document it builds from its items and the ways it closes.
#include "desk/controlsite.h"
#include "desk/frmalert.h"
#include "desk/rtfreader.h"
#include "ui_frmalert.h"

#include <QApplication>
#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QFont>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QtTest>

namespace {

// Runs three rounds of delivering deferred deletes and then other pending events. Events posted
// during one round, such as a deletion queued while another event is handled, get handled in the
// next round. This lets a closed alert actually be destroyed before a test checks its QPointer.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

using Item = QPair<QString, QString>;

// The RTF prefix that documentOfItems expects at the start of every TextRTF result, ahead of the
// row's body.
const QString Head =
    QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang4105{\\fonttbl{\\f0\\fswiss\\fcharset0 "
                   "Arial;}}\r\n\\viewkind4\\uc1\\pard\\f0\\fs32");

// Each paragraph as shown: "B11 text" for bold at 11 points, "N10 text" for normal at 10,
// "-" for an empty one.
QStringList paragraphs(const QTextDocument &doc)
{
    QStringList out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // An empty block stands for the blank paragraph between items and carries no style, so
        // only "-" is recorded.
        if (b.text().isEmpty()) {
            out << QStringLiteral("-");
            continue;
        }
        QString styles;
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            // A font other than Arial adds a visible marker to the compared string rather than
            // being silently ignored.
            if (!f.fontFamilies().toStringList().contains(QStringLiteral("Arial")))
                styles += QStringLiteral("not Arial ");
            // Any weight from QFont::Bold up counts as "B". The size is written as fontPointSize
            // gives it, so 11 prints as "11".
            styles += QStringLiteral("%1%2 ")
                          .arg(QChar(f.fontWeight() >= QFont::Bold ? u'B' : u'N'))
                          .arg(f.fontPointSize());
        }
        out << styles + b.text();
    }
    return out;
}

} // namespace

// Lets QList<Item> serve as a QTest data column in documentOfItems_data.
Q_DECLARE_METATYPE(QList<Item>)

class TestAlert : public QObject
{
    Q_OBJECT

private slots:
    // Closes any alert a failed or finished test left behind and lets it be deleted. The next
    // test's instance() then starts with no pending items, which documentOfItems checks first.
    void cleanup()
    {
        if (frmAlert *a = frmAlert::existing())
            a->close();
        settle();
    }

    void documentOfItems_data()
    {
        QTest::addColumn<QList<Item>>("items");
        // When this column is empty, the exact RTF check is skipped and only the shown paragraphs
        // are compared.
        QTest::addColumn<QString>("body"); // the RTF after the header, "" when not checked
        QTest::addColumn<QStringList>("shown");

        // Titles go out as \b\fs22 and sentences as \b0\fs20, which show as 11 and 10 points. The
        // last sentence has no \par, and the text ends with "\r\n}".
        QTest::newRow("one item")
            << QList<Item>{{"Free coffee", " Spend at least $50 in a period of 30 days "}}
            << "\\b\\fs22 Free coffee\\par\r\n\\b0\\fs20  Spend at least $50 in a period of 30 "
               "days \r\n}"
            << QStringList{"B11 Free coffee", "N10  Spend at least $50 in a period of 30 days "};
        // Between items the RTF has an extra \par, which shows as the "-" paragraph. Items keep
        // the order Add was called in.
        QTest::newRow("three items in the order added")
            << QList<Item>{{"Free coffee", " Collect 500 points "},
                           {"Movie ticket", " Spend at least $100 in a transaction "},
                           {"Cake", " Spend at least $20 in a period of 1 weeks "}}
            << "\\b\\fs22 Free coffee\\par\r\n\\b0\\fs20  Collect 500 points \\par\r\n\\par\r\n\\b\\fs22 "
               "Movie "
               "ticket\\par\r\n\\b0\\fs20  Spend at least $100 in a transaction \\par\r\n\\par\r\n\\b\\fs22 "
               "Cake\\par\r\n\\b0\\fs20  Spend at least $20 in a period of 1 weeks \r\n}"
            << QStringList{"B11 Free coffee",
                           "N10  Collect 500 points ",
                           "-",
                           "B11 Movie ticket",
                           "N10  Spend at least $100 in a transaction ",
                           "-",
                           "B11 Cake",
                           "N10  Spend at least $20 in a period of 1 weeks "};
        // In the RTF, a backslash or brace in a title is preceded by a backslash, yet the document
        // shows the title exactly as given.
        QTest::newRow("backslash and braces read as written")
            << QList<Item>{{"Tea {for} \\two}", " Collect 5 points "}}
            << "\\b\\fs22 Tea \\{for\\} \\\\two\\}\\par\r\n\\b0\\fs20  Collect 5 points \r\n}"
            << QStringList{"B11 Tea {for} \\two}", "N10  Collect 5 points "};
        // Only the shown paragraphs are checked here; the RTF body is left unchecked by passing
        // "".
        QTest::newRow("characters beyond ASCII")
            << QList<Item>{{QStringLiteral("Café € 5 ☕"), " Collect 5 points "}} << ""
            << QStringList{QStringLiteral("B11 Café € 5 ☕"), "N10  Collect 5 points "};
    }

    void documentOfItems()
    {
        QFETCH(QList<Item>, items);
        QFETCH(QString, body);
        QFETCH(QStringList, shown);
        // Adding items only fills the list: the alert stays hidden until it is shown, and
        // AlertPending reports that something is waiting.
        frmAlert *alert = frmAlert::instance();
        QVERIFY(!alert->AlertPending());
        for (const Item &item : items)
            alert->Add(item.first, item.second);
        QVERIFY(alert->AlertPending());
        QVERIFY(!alert->isVisible());
        if (!body.isEmpty())
            QCOMPARE(alert->TextRTF(), Head + body);
        // Compares what RichTextBox1 actually displays, not just the RTF text.
        QCOMPARE(paragraphs(*alert->form()->RichTextBox1->document()), shown);
    }

    void longListOpensAtItsStart_data()
    {
        // The key is carried as an int and cast back to Qt::Key when pressed.
        QTest::addColumn<int>("closeKey");
        QTest::newRow("closed by Enter") << int(Qt::Key_Return);
        QTest::newRow("closed by Escape") << int(Qt::Key_Escape);
    }

    // More rewards than the box shows: it opens at the first heading, and the keys scroll it.
    void longListOpensAtItsStart()
    {
        QFETCH(int, closeKey);
        QWidget owner;
        owner.show();
        // The QPointer turns null once the window is deleted, and that is how closing is detected
        // at the end.
        QPointer<frmAlert> alert = frmAlert::instance();
        // Seven items with their separators are more than the box shows, which the scroll-range
        // check below confirms.
        for (int i = 1; i <= 7; ++i)
            alert->Add(QStringLiteral("Reward %1").arg(i),
                       QStringLiteral(" Spend at least $%1 in a period of 30 days ").arg(i * 10));
        alert->showOwnedBy(&owner);
        QVERIFY(QTest::qWaitForWindowActive(alert));
        settle();

        QTextEdit *box = alert->form()->RichTextBox1;
        QScrollBar *bar = box->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->minimum());
        const QTextBlock first = box->document()->begin();
        QCOMPARE(first.text(), QStringLiteral("Reward 1"));
        // The first heading must lie fully inside the viewport at the current scroll value: its
        // top is not above it and its bottom is not below it.
        const QRectF heading = box->document()->documentLayout()->blockBoundingRect(first);
        QVERIFY(heading.top() - bar->value() >= 0);
        QVERIFY(heading.bottom() - bar->value() <= box->viewport()->height());

        // Keys go where the window system sends them: to the focus, or the window without one.
        const auto press = [&](Qt::Key key) {
            // Sending keys to the window handle, not to a widget, goes through the same routing as
            // real typing.
            QTest::keyClick(alert->windowHandle(), key);
            settle();
        };
        // Each key is checked against the scroll value: Down leaves the top, PageDown goes
        // further, Up is not at the end, and PageUp returns to the top.
        press(Qt::Key_Down);
        const int down = bar->value();
        QVERIFY(down > bar->minimum());
        press(Qt::Key_PageDown);
        QVERIFY(bar->value() > down);
        press(Qt::Key_Up);
        QVERIFY(bar->value() < bar->maximum());
        press(Qt::Key_PageUp);
        QCOMPARE(bar->value(), bar->minimum());
        // Scrolling does not dismiss the alert; the items are still pending.
        QVERIFY(alert->AlertPending());

        // Enter and Escape still close it.
        press(Qt::Key(closeKey));
        QVERIFY(!alert);
    }

    // A purchase that meets 2,000 rules: the alert lists every one, in the order told, read as
    // the whole list's text reads, and telling them takes a moment, not one rule's time per rule
    // already told.
    void thousandsOfItemsInOrder()
    {
        // The item count; the 2000 ms bound below only holds if each Add costs about the same
        // however many came before it.
        constexpr int Count = 2000;
        QWidget owner;
        owner.show();
        QPointer<frmAlert> alert = frmAlert::instance();
        QStringList shown;
        QElapsedTimer telling;
        telling.start();
        for (int i = 1; i <= Count; ++i) {
            // Now and then a title with RTF's own characters or beyond ASCII.
            const QString title =
                i % 7 == 0 ? QStringLiteral("Café {%1} \\ €").arg(i) : QStringLiteral("Reward %1").arg(i);
            const QString sentence = QStringLiteral(" Spend at least $%1 in a transaction ").arg(i);
            alert->Add(title, sentence);
            // The expected "-" goes between items, not before the first, matching the blank
            // paragraph that separates them.
            if (i > 1)
                shown << QStringLiteral("-");
            shown << QStringLiteral("B11 ") + title << QStringLiteral("N10 ") + sentence;
        }
        const qint64 ms = telling.elapsed();
        // Times only the Add calls, not showing or layout.
        QVERIFY2(ms < 2000, qPrintable(QStringLiteral("2,000 items took %1 ms").arg(ms)));

        alert->showOwnedBy(&owner);
        QVERIFY(QTest::qWaitForWindowActive(alert));
        QTextEdit *box = alert->form()->RichTextBox1;
        QCOMPARE(paragraphs(*box->document()), shown);
        // Reading TextRTF back into a separate document must give the same paragraphs as the box,
        // so the stored RTF and the shown text agree.
        QTextDocument whole;
        RtfReader::read(alert->TextRTF(), whole);
        QCOMPARE(paragraphs(whole), shown);

        // It opens at the first title; End takes the clerk to the last.
        QScrollBar *bar = box->verticalScrollBar();
        QCOMPARE(bar->value(), bar->minimum());
        // End must reach the scroll maximum even with 2,000 items.
        QTest::keyClick(alert->windowHandle(), Qt::Key_End);
        settle();
        QCOMPARE(bar->value(), bar->maximum());
        QTest::keyClick(alert->windowHandle(), Qt::Key_Return);
        settle();
        QVERIFY(!alert);
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Enter") << "enter";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("the button") << "button";
        QTest::newRow("the close box") << "close";
    }

    void closing()
    {
        QFETCH(QString, how);
        QWidget owner;
        owner.show();
        QPointer<frmAlert> alert = frmAlert::instance();
        alert->Add(QStringLiteral("Free coffee"), QStringLiteral(" Collect 5 points "));
        bool dismissed = false;
        // Records whether the list was already empty when dismissed fired. The flag stays false if
        // the signal never comes, or if items are still pending at that moment.
        connect(alert, &frmAlert::dismissed, this, [&] { dismissed = !alert->AlertPending(); });
        alert->showOwnedBy(&owner);
        QVERIFY(QTest::qWaitForWindowActive(alert));
        // While the alert is up, the owner window is disabled.
        QVERIFY(!owner.isEnabled());

        // Here keys go straight to the alert widget, unlike the window-handle route used above.
        if (how == u"enter")
            QTest::keyClick(alert, Qt::Key_Return);
        else if (how == u"escape")
            QTest::keyClick(alert, Qt::Key_Escape);
        else if (how == u"button")
            QTest::mouseClick(alert->form()->btnOK->widget(), Qt::LeftButton);
        else
            alert->close();
        // dismissed is checked before settle, so the signal must come during the close itself.
        QVERIFY(dismissed);
        settle();
        // Every way of closing also deletes the window.
        QVERIFY(!alert);

        // A new window starts with an empty list.
        frmAlert *next = frmAlert::instance();
        // instance() after deletion makes a fresh window whose list is empty, and it does not
        // carry over the old items.
        QVERIFY(!next->AlertPending());
        next->Add(QStringLiteral("Cake"), QStringLiteral(" Collect 9 points "));
        QCOMPARE(paragraphs(*next->form()->RichTextBox1->document()),
                 (QStringList{"B11 Cake", "N10  Collect 9 points "}));
    }
};

QTEST_MAIN(TestAlert)
#include "testalert.moc"
