#include "frmlogin.h"

#include <QPointer>

namespace {
QPointer<frmLogin> g_instance;
}

frmLogin::frmLogin() : PlaceholderWindow(QStringLiteral("frmLogin"), QStringLiteral("Administrator Login")) {}

frmLogin *frmLogin::instance()
{
    if (!g_instance)
        g_instance = new frmLogin;
    return g_instance;
}

frmLogin *frmLogin::existing()
{
    return g_instance;
}

