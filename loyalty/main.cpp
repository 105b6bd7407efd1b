#include "desk/module1.h"
#include "desk/widgetdialogservice.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brightstub Loyalty"));
    QApplication::setQuitOnLastWindowClosed(false);
    WidgetDialogService dialogs;
    DialogService::setInstance(&dialogs);
    const int code = Main(QApplication::arguments());
    DialogService::setInstance(nullptr);
    return code;
}
