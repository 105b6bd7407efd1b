/*
 * Administrator sign-in window, kept as a single instance that instance() creates on first use.
 * Enter and Escape in the password field act as the Sign in and Cancel buttons. A password
 * matching the adminpass setting or the database password opens the settings window for this
 * window's opener, then this window unloads. The hint button shows the stored password hint.
 */
#include "frmlogin.h"

#include "frmadmin.h"
#include "ui_frmlogin.h"
#include "desk/core/database.h"
#include "desk/core/dialogservice.h"
#include "desk/core/settings.h"
#include "desk/skins.h"

#include <QKeyEvent>
#include <QPointer>

namespace {
// QPointer turns null once the window is destroyed, so instance() then builds a fresh one.
QPointer<frmLogin> g_instance;
}

frmLogin *frmLogin::instance()
{
    // Only the first call, or one after the window is gone, constructs; existing() never does.
    if (!g_instance)
        g_instance = new frmLogin;
    return g_instance;
}

frmLogin *frmLogin::existing()
{
    return g_instance;
}

frmLogin::frmLogin(QWidget *parent) : FormBase(parent), ui(new Ui::frmLogin)
{
    ui->setupUi(this);
    ApplyStyleHints(ui->txtPass);
    // Routes the password field's key presses through eventFilter below.
    ui->txtPass->installEventFilter(this);
    ui->btnSignin->onClick(this, &frmLogin::btnSignin_Click);
    ui->btnCancel->onClick(this, &frmLogin::btnCancel_Click);
    ui->btnHint->onClick(this, &frmLogin::btnHint_Click);
    connect(ui->CancelMap, &QPushButton::clicked, this, &frmLogin::CancelMap_Click);
    Form_Load();
}

frmLogin::~frmLogin()
{
    delete ui;
}

void frmLogin::Form_Load()
{
    SkinButton(ui->btnCancel, 1);
    SkinButton(ui->btnSignin, 2);
    SetHandCursor(ui->btnHint);
    ui->cLogo->setPixmap(LoadLogo(1));
}

bool frmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->txtPass && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btnSignin_Click();
            // Returning true consumes the key, so the field never handles Enter or Escape itself.
            return true;
        }
        if (key == Qt::Key_Escape) {
            btnCancel_Click();
            return true;
        }
    }
    return FormBase::eventFilter(watched, event);
}

void frmLogin::btnSignin_Click()
{
    const QString typed = ui->txtPass->text();
    // The database password opens the back office whatever adminpass holds.
    const bool accepted = typed == Settings().value(QStringLiteral("adminpass")).value_or(QString()) ||
                          typed == QString::fromLatin1(DatabasePassword());
    // Cleared on failure too, so every wrong attempt starts from an empty field.
    ui->txtPass->clear();
    if (!accepted) {
        Beep();
        return;
    }
    // The main window's switch belongs to this window alone: its unload switches the main
    // window back on, and the settings window does not keep it off.
    frmAdmin::instance()->showOwnedBy(opener(), false);
    unload();
}

void frmLogin::btnCancel_Click()
{
    unload();
}

void frmLogin::CancelMap_Click()
{
    btnCancel_Click();
}

void frmLogin::cancelAction()
{
    // Clicking the cancel mapping button runs CancelMap_Click, then btnCancel_Click, and so
    // unload.
    ui->CancelMap->click();
}

void frmLogin::btnHint_Click()
{
    const QString hint = Settings().value(QStringLiteral("passwordhint")).value_or(QString());
    // An unset or empty hint gives a fixed notice instead of an empty message box.
    MsgBox(hint.isEmpty() ? QStringLiteral("The password hint has not been set") : hint);
}

void frmLogin::Form_Unload(int &cancel)
{
    Q_UNUSED(cancel);
    // After a sign-in the main window stays usable while the settings window is open.
    releaseOpener();
}
