/*
 * The scan window is where each visit starts: a card number, typed or scanned, opens that
 * customer's profile owned by this window once it reaches the configured length or on Enter.
 * Browse opens the customer list, and Admin opens the back office, behind a login when an admin
 * password is configured. Help opens the program's help file. A one-second timer ends the program
 * once a terminate marker appears. Closing the window offers a backup before the application
 * closes.
 */
#include "frmscan.h"
#include "desk/core/customerprofile.h"

#include "frmbrowse.h"
#include "frmprofile.h"
#include "module1.h"
#include "skins.h"
#include "ui_frmscan.h"
#include "backoffice/frmadmin.h"
#include "backoffice/frmlogin.h"
#include "desk/core/cardsearch.h"
#include "desk/core/database.h"
#include "desk/core/dialogservice.h"
#include "desk/core/paths.h"
#include "desk/core/settings.h"
#include "desk/core/sharedprocs.h"
#include "desk/core/startup.h"
#include "desk/engine/dberror.h"

#include <QFile>
#include <QKeyEvent>
#include <QPointer>

namespace {
// The one scan window; QPointer clears itself when the window is destroyed, so instance() then
// builds a new one.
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
    // Polled once a second by Timer1_Timer for the terminate marker.
    m_timer1.setInterval(1000);
    connect(&m_timer1, &QTimer::timeout, this, &frmScan::Timer1_Timer);
    m_timer1.start();
    ui->txtCardNumber->installEventFilter(this);
    connect(ui->txtCardNumber, &QLineEdit::textChanged, this, &frmScan::txtCardNumber_Change);
    ui->btnSearch->onClick(this, &frmScan::btnSearch_Click);
    ui->btnBrowse->onClick(this, &frmScan::btnBrowse_Click);
    ui->btnAdmin->onClick(this, &frmScan::btnAdmin_Click);
    ui->btnHelp->onClick(this, &frmScan::btnHelp_Click);
    Form_Load();
}

frmScan::~frmScan()
{
    delete ui;
}

void frmScan::Form_Load()
{
    SkinButton(ui->btnHelp, 1);
    SkinButton(ui->btnAdmin, 1);
    SkinButton(ui->btnSearch, 2);
    SkinButton(ui->btnBrowse, 2);
    ui->cLogo->setPixmap(LoadLogo(1));
}

bool frmScan::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses in the card box are filtered; every other event goes on to the base filter.
    if (watched != ui->txtCardNumber || event->type() != QEvent::KeyPress)
        return FormBase::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Enter looks up at once, so a number shorter than CardLength can still be searched.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        btnSearch_Click();
        return true;
    }
    // Keys that only move or delete keep working; Tab moves on.
    switch (key->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return FormBase::eventFilter(watched, event);
    default:
        break;
    }
    // Anything that would type a character other than a digit is dropped: Backspace,
    // letters, blanks, signs, and pasting from the keyboard alike.
    const QString text = key->text();
    // A digit typed with Ctrl, Alt or Meta is a shortcut, not typing, and is dropped: "7" alone
    // passes, Alt+7 does not.
    const bool digit = text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9' &&
                       !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    return digit ? FormBase::eventFilter(watched, event) : true;
}

void frmScan::txtCardNumber_Change()
{
    const int n = CardLength();
    // With a length of 12, the twelfth digit searches without Enter; a length of 0 or less leaves
    // the lookup to Enter or Search.
    if (n > 0 && ui->txtCardNumber->text().size() == n)
        btnSearch_Click();
}

void frmScan::btnSearch_Click()
{
    const QString card = ui->txtCardNumber->text();
    if (card.isEmpty()) {
        Beep();
        return;
    }
    // A profile still open holds another customer's visit: it is never filled with this one.
    if (frmProfile::bringForwardIfOpen()) {
        Beep();
        return;
    }
    const Operation search(this);
    try {
        // A disabled card is reactivated only on Yes; No leaves it disabled and opens no profile.
        if (IsCardDisabled(card)) {
            if (MsgBox(QStringLiteral("This card number has been deactivated. Do you wish to reactivate it?"),
                       MsgButtons::YesNo, MsgIcon::Question, 1) != MsgResult::Yes)
                return;
            ReactivateCard(card);
        }
        Recordset cust = OpenCustomerByCard(card);
        frmProfile *profile = frmProfile::instance();
        profile->Display(cust, false);
        profile->showOwnedBy(this);
        // Cleared only once the profile is shown, so a failed lookup keeps the number in the box
        // to try again.
        ui->txtCardNumber->clear();
    } catch (const DbError &e) {
        // Only database errors are reported here.
        ShowFailure(QStringLiteral("The card could not be looked up."), e, MsgIcon::Critical);
    }
}

void frmScan::btnAdmin_Click()
{
    FormBase *next = nullptr;
    if (!GetConfig(QStringLiteral("adminpass"), QString()).isEmpty())
        next = frmLogin::instance();
    else
        next = frmAdmin::instance();
    next->showOwnedBy(this);
}

void frmScan::btnBrowse_Click()
{
    frmBrowse::instance()->showOwnedBy(this);
}

void frmScan::btnHelp_Click()
{
    if (!QFile::exists(ProgramFile(QStringLiteral("help.htm")))) {
        MsgBox(QStringLiteral("A help file is not provided in this version of the program."));
        return;
    }
    ShellOpen(QStringLiteral("help.htm"));
}

void frmScan::Timer1_Timer()
{
    // Once ended, the program only waits for an operation still running to return.
    if (!ProgramEnded() && TerminateMarkerExists())
        EndProgram();
}

void frmScan::Form_Unload(int &cancel)
{
    // Closing is never cancelled here; the backup question is the only stop.
    Q_UNUSED(cancel);
    if (MsgBox(QStringLiteral("You should backup the database to a removable media before closing. Would you like "
                              "to backup now?"),
               MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes) {
        // The back office window does the backup and is closed again; CloseApplication follows
        // whatever the answer.
        frmAdmin *admin = frmAdmin::instance();
        admin->Backup();
        admin->close();
    }
    CloseApplication();
}
