#include "frmreports.h"

#include <QPointer>

namespace {
QPointer<frmReports> g_instance;
}

frmReports::frmReports() : PlaceholderWindow(QStringLiteral("frmReports"), QStringLiteral("Customer Reports"))
{
}

frmReports *frmReports::instance()
{
    if (!g_instance)
        g_instance = new frmReports;
    return g_instance;
}

frmReports *frmReports::existing()
{
    return g_instance;
}
