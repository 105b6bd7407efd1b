#include "frmscan.h"

#include "module1.h"
#include "ui_frmscan.h"
#include "desk/core/dialogservice.h"
#include "desk/core/startup.h"

#include <QPointer>

namespace {
QPointer<frmScan> g_instance;
}

frmScan *frmScan::instance()
{
    if (!g_instance)
        g_instance = new frmScan;
    return g_instance;
}

frmScan *frmScan::existing()
{
    return g_instance;
}

frmScan::frmScan(QWidget *parent) : FormBase(parent), ui(new Ui::frmScan)
{
    ui->setupUi(this);
    m_timer1.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, &frmScan::Timer1_Timer);
    m_timer1.start();
    Form_Load();
}

frmScan::~frmScan()
{
    delete ui;
}

void frmScan::Form_Load() {}

void frmScan::Timer1_Timer()
{
    if (TerminateMarkerExists())
        EndProgram();
}

void frmScan::Form_Unload(int &cancel)
{
    Q_UNUSED(cancel);
    if (MsgBox(QStringLiteral("You should backup the database to a removable media before closing. Would you like "
                              "to backup now?"),
               MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes) {
        // The backup itself belongs to the settings window, which arrives with the back office.
    }
    CloseApplication();
}
