#include "frmadmin.h"

#include <QPointer>

namespace {
QPointer<frmAdmin> g_instance;
}

frmAdmin::frmAdmin() : PlaceholderWindow(QStringLiteral("frmAdmin"), QStringLiteral("Settings")) {}

frmAdmin *frmAdmin::instance()
{
    if (!g_instance)
        g_instance = new frmAdmin;
    return g_instance;
}

frmAdmin *frmAdmin::existing()
{
    return g_instance;
}

bool frmAdmin::Backup()
{
    return false;
}
