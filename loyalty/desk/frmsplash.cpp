/*
 * Splash window centred on the screen's free area that shows the version text. After startTimer1,
 * the first 1.5-second tick brings up the main window and closes the splash, which also deletes
 * it.
 */
#include "frmsplash.h"

#include "frmscan.h"
#include "module1.h"
#include "ui_frmsplash.h"

#include <QScreen>

frmSplash::frmSplash(QWidget *parent) : QWidget(parent, Qt::SplashScreen), ui(new Ui::frmSplash)
{
    setAttribute(Qt::WA_DeleteOnClose);
    ui->setupUi(this);
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    m_timer1.setInterval(1500);
    m_timer1.setSingleShot(false);
    connect(&m_timer1, &QTimer::timeout, this, &frmSplash::Timer1_Timer);
    Form_Load();
}

frmSplash::~frmSplash()
{
    delete ui;
}

void frmSplash::startTimer1()
{
    m_timer1.start();
}

void frmSplash::Form_Load()
{
    ui->Label1->setText(VersionText());
}

void frmSplash::Timer1_Timer()
{
    // The timer repeats, so it is stopped first and only the first tick hands over.
    m_timer1.stop();
    frmScan::instance()->show();
    close();
}
