#include "frmadmin.h"

#include "frmimport.h"
#include "frmreports.h"
#include "frmrewards.h"
#include "ui_frmadmin.h"
#include "backoffice/core/adminsettings.h"
#include "backoffice/core/backuprestore.h"
#include "desk/core/dialogservice.h"
#include "desk/core/settings.h"
#include "desk/core/sharedprocs.h"
#include "desk/engine/dberror.h"
#include "desk/skins.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressBar>
#include <QScopeGuard>

namespace {
QPointer<frmAdmin> g_instance;
}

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

frmAdmin::frmAdmin(QWidget *parent) : FormBase(parent), ui(new Ui::frmAdmin)
{
    ui->setupUi(this);
    // Under the Backup and Restore buttons, above the next group, as wide as the buttons.
    m_backupProgress = new QProgressBar(this);
    m_backupProgress->setObjectName(QStringLiteral("BackupProgress"));
    m_backupProgress->setRange(0, 1000);
    m_backupProgress->setTextVisible(false);
    m_backupProgress->setGeometry(ui->btnRestore->x(), ui->btnRestore->geometry().bottom() + 4,
                                  ui->btnRestore->width(), 8);
    m_backupProgress->hide();
    ApplyStyleHints(ui->txtPass1);
    ApplyStyleHints(ui->txtPass2);
    ui->btnOK->onClick(this, &frmAdmin::btnOK_Click);
    ui->btnCancel->onClick(this, &frmAdmin::btnCancel_Click);
    connect(ui->CancelMap, &QPushButton::clicked, this, &frmAdmin::CancelMap_Click);
    ui->btnReward->onClick(this, &frmAdmin::btnReward_Click);
    ui->btnExport->onClick(this, &frmAdmin::btnExport_Click);
    ui->btnBackup->onClick(this, &frmAdmin::btnBackup_Click);
    ui->btnRestore->onClick(this, &frmAdmin::btnRestore_Click);
    ui->btnOrder->onClick(this, &frmAdmin::btnOrder_Click);
    ui->btnFeedback->onClick(this, &frmAdmin::btnFeedback_Click);
    // Ticking the box by code runs the handler too, as SetVals relies on.
    connect(ui->chkExpires, &QCheckBox::toggled, this, &frmAdmin::chkExpires_Click);
    connect(ui->txtCard, &QLineEdit::textChanged, this, &frmAdmin::txtCard_Change);
    Form_Load();
}

frmAdmin::~frmAdmin()
{
    delete ui;
}

void frmAdmin::Form_Load()
{
    SkinButton(ui->btnOK, 1);
    SkinButton(ui->btnCancel, 1);
    SkinButton(ui->btnReward, 2);
    SkinButton(ui->btnExport, 2);
    SkinButton(ui->btnBackup, 2);
    SkinButton(ui->btnRestore, 2);
    SetHandCursor(ui->btnOrder);
    SetHandCursor(ui->btnFeedback);
    ui->cLogo->setPixmap(LoadLogo(1));
    SetVals();
}

void frmAdmin::SetVals()
{
    const AdminValues v = ReadAdminSettings();
    ui->txtPass1->setText(v.adminpass);
    ui->txtPass2->setText(v.adminpass);
    ui->txtHint->setText(v.passwordhint);
    ui->txtPoints->setText(v.points);
    // Corrected before it meets the box's length limit, so "100" shows as "32".
    ui->txtCard->setText(CardLengthText(v.cardlen));
    // Another value leaves the box as it is: it is never unticked here.
    if (v.expires) {
        ui->chkExpires->setChecked(true);
        chkExpires_Click();
    }
    ui->txtExpires->setText(v.expiresValue);
}

void frmAdmin::chkExpires_Click()
{
    const bool on = ui->chkExpires->isChecked();
    ui->Label4->setVisible(on);
    ui->txtExpires->setVisible(on);
    ui->Label7->setVisible(on);
}

void frmAdmin::txtCard_Change()
{
    const QString fixed = CardLengthText(ui->txtCard->text());
    if (fixed != ui->txtCard->text())
        ui->txtCard->setText(fixed);
}

void frmAdmin::btnOK_Click()
{
    const Operation save(this);
    if (ui->txtPass1->text() != ui->txtPass2->text()) {
        MsgBox(QStringLiteral("The set passwords don't match."));
        return;
    }
    // Every check comes before anything is kept: a refused OK leaves the settings as they were,
    // in memory too, so CANCEL after it can never leave a password the table does not hold.
    if (ui->chkExpires->isChecked() && !IsExpiryMonths(ui->txtExpires->text())) {
        MsgBox(QStringLiteral("You need to specify how many months it takes for the points to expire"));
        return;
    }
    // Every purchase multiplies by it.
    if (!IsPlainNumber(ui->txtPoints->text())) {
        MsgBox(QStringLiteral("The Points/$ reward needs to be a number."));
        return;
    }
    AdminValues v;
    v.adminpass = ui->txtPass1->text();
    v.passwordhint = ui->txtHint->text();
    v.points = ui->txtPoints->text();
    v.cardlen = ui->txtCard->text();
    v.expires = ui->chkExpires->isChecked();
    v.expiresValue = ui->txtExpires->text();
    try {
        SaveAdminSettings(v);
    } catch (const DbError &e) {
        ShowFailure(QStringLiteral("The settings could not be saved. Nothing of them was changed."), e,
                    MsgIcon::Critical);
        return;
    }
    unload();
}

void frmAdmin::btnCancel_Click()
{
    unload();
}

void frmAdmin::CancelMap_Click()
{
    btnCancel_Click();
}

void frmAdmin::cancelAction()
{
    ui->CancelMap->click();
}

void frmAdmin::btnReward_Click()
{
    frmRewards::instance()->showOwnedBy(this);
}

void frmAdmin::btnExport_Click()
{
    // The reports window yields while it loads its list.
    const Operation opening(this);
    frmReports::instance()->showOwnedBy(this);
}

void frmAdmin::btnRestore_Click()
{
    frmImport::instance()->showOwnedBy(this);
}

void frmAdmin::btnBackup_Click()
{
    if (BackupRefused())
        return;
    Backup();
}

bool frmAdmin::BackupRefused()
{
    // The backup closes the database: a window that is reading or writing it between turns
    // of the event loop (a reward check, an import, an export) has to finish first.
    if (!operationUnderWay())
        return false;
    MsgBox(QStringLiteral("A backup cannot be made while a window is still at work. Please try again once "
                          "it has finished."),
           MsgButtons::Ok, MsgIcon::Exclamation);
    return true;
}

bool frmAdmin::Backup()
{
    const Operation backup(this);
    FileRequest request;
    request.title = QStringLiteral("Save Backup");
    request.filter = QStringLiteral("Access Database (mdb)|*.mdb");
    request.defaultExtension = QStringLiteral("mdb");
    request.initialPath = DefaultBackupPath();
    const QString file = DialogService::instance().saveFile(request);
    if (file.isEmpty())
        return false;
    // The copy and its check keep the event loop waiting for a second or more on a shop's file
    // (longer to a slow disk): the pointer says so over every window, the main window's too
    // when it asked for the backup at its close, and the bar, painted at once, how far it is.
    BackupOutcome outcome;
    {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        const auto busy = qScopeGuard([this] {
            m_backupProgress->hide();
            QGuiApplication::restoreOverrideCursor();
        });
        m_backupProgress->setValue(0);
        m_backupProgress->setVisible(isVisible());
        // Where the file dialog stood, the windows are drawn afresh before the event loop waits:
        // one turn for the window system's requests to paint, none for the person's input (the
        // backup's operation keeps this window open meanwhile).
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        outcome = BackupDatabase(file, [this](int permille) {
            m_backupProgress->setValue(permille);
            if (m_backupProgress->isVisible())
                m_backupProgress->repaint();
        });
    }
    if (!outcome.ok) {
        MsgBox(outcome.error, MsgButtons::Ok, MsgIcon::Critical);
        return false;
    }
    MsgBox(QStringLiteral("Backup Complete"));
    return true;
}

void frmAdmin::btnOrder_Click()
{
    ShellOpen(OrderCardsLink());
}

void frmAdmin::btnFeedback_Click()
{
    ShellOpen(FeedbackLink());
}

void frmAdmin::Form_Unload(int &cancel)
{
    Q_UNUSED(cancel);
    releaseOpener();
}
