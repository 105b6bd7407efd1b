#include "frmrewards.h"

#include <QPointer>

namespace {
QPointer<frmRewards> g_instance;
}

frmRewards::frmRewards()
    : PlaceholderWindow(QStringLiteral("frmRewards"), QStringLiteral("Create/Edit Rewards"))
{
}

frmRewards *frmRewards::instance()
{
    if (!g_instance)
        g_instance = new frmRewards;
    return g_instance;
}

frmRewards *frmRewards::existing()
{
    return g_instance;
}
