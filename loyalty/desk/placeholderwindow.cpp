/*
 * Window titled with the program's name that shows one heading label; on closing, its unload hook
 * calls releaseOpener.
 */
#include "placeholderwindow.h"

#include <QLabel>
#include <QVBoxLayout>

PlaceholderWindow::PlaceholderWindow(const QString &objectName, const QString &heading)
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("Brightstub Loyalty"));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(heading, this);
    label->setObjectName(QStringLiteral("lblHeading"));
    layout->addWidget(label);
    resize(360, 160);
}

void PlaceholderWindow::Form_Unload(int &cancel)
{
    // cancel stays untouched, so the unload never holds the close back.
    Q_UNUSED(cancel);
    releaseOpener();
}
