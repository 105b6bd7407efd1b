#include "desk/core/startup.h"
#include "desk/module1.h"
#include "desk/widgetdialogservice.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The uninstall run shows nothing, and an uninstall script may run where no display is.
    if (IsUninstallCommand(arguments)) {
        QCoreApplication app(argc, argv);
        RunUninstall();
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brightstub Loyalty"));
    QApplication::setQuitOnLastWindowClosed(false);
    WidgetDialogService dialogs;
    DialogService::setInstance(&dialogs);
    const int code = Main(QApplication::arguments());
    DialogService::setInstance(nullptr);
    return code;
}
