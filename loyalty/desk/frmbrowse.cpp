/*
 * Customer list window, a single instance reached through instance(), which creates it on first
 * use, or existing(), which gives nullptr when it is not loaded. The list is read from
 * LoadCustomerList when the window loads, and again when a profile it opened runs its return
 * callback or when a conflict shows the list is stale. View fills the shared profile window with
 * the selected customer and shows it owned by this one; Delete goes through DeleteCustomer, and a
 * ConflictError sends the clerk back to the list as stored. Both run inside an Operation, so a
 * close request made during their message boxes is refused.
 */
#include "frmbrowse.h"
#include "desk/core/cardsearch.h"

#include "frmprofile.h"
#include "skins.h"
#include "ui_frmbrowse.h"
#include "desk/core/database.h"
#include "desk/core/dialogservice.h"
#include "desk/engine/dberror.h"

#include <QHeaderView>
#include <QPointer>

namespace {

// QPointer clears itself when the window, deleted on close, goes away, so the next instance()
// builds a fresh one.
QPointer<frmBrowse> g_instance;

} // namespace

frmBrowse *frmBrowse::instance()
{
    if (!g_instance)
        g_instance = new frmBrowse;
    return g_instance;
}

frmBrowse *frmBrowse::existing()
{
    return g_instance;
}

frmBrowse::frmBrowse(QWidget *parent) : FormBase(parent), ui(new Ui::frmBrowse), m_model(this)
{
    ui->setupUi(this);
    ui->ListView1->setModel(&m_model);
    // Fixed widths: measuring every row's text would cost more than the list itself.
    ui->ListView1->header()->setStretchLastSection(true);
    ui->ListView1->setColumnWidth(0, 280);
    ui->btnView->onClick(this, &frmBrowse::btnView_Click);
    ui->btnDelete->onClick(this, &frmBrowse::btnDelete_Click);
    ui->btnCancel->onClick(this, &frmBrowse::btnCancel_Click);
    connect(ui->CancelMap, &QPushButton::clicked, this, &frmBrowse::CancelMap_Click);
    connect(ui->ListView1, &QAbstractItemView::doubleClicked, this, &frmBrowse::ListView1_DblClick);
    Form_Load();
}

frmBrowse::~frmBrowse()
{
    delete ui;
}

void frmBrowse::Form_Load()
{
    SkinButton(ui->btnDelete, 1);
    SkinButton(ui->btnView, 1);
    SkinButton(ui->btnCancel, 1);
    ui->cLogo->setPixmap(LoadLogo(1));
    Populate();
}

// On a read failure the list is emptied, not left showing rows from before, and the failure is
// reported.
void frmBrowse::Populate()
{
    try {
        m_model.setRows(LoadCustomerList());
    } catch (const std::exception &e) {
        m_model.setRows({});
        ShowFailure(QStringLiteral("The customer list could not be read."), e);
    }
}

int frmBrowse::selectedRow() const
{
    const QModelIndexList rows = ui->ListView1->selectionModel()->selectedRows();
    // Only the first selected row is used; -1 means nothing is selected, which callers answer with
    // a beep.
    return rows.isEmpty() ? -1 : rows.first().row();
}

// Searches by customer id because a refill moves rows; an id no longer listed leaves the selection
// as it was.
void frmBrowse::selectCustomer(int customerId)
{
    for (int row = 0; row < m_model.rowCount(); ++row) {
        if (m_model.at(row).customerId == customerId) {
            const QModelIndex index = m_model.index(row, 0);
            ui->ListView1->setCurrentIndex(index);
            ui->ListView1->scrollTo(index);
            return;
        }
    }
}

void frmBrowse::btnView_Click()
{
    const int row = selectedRow();
    if (row < 0) {
        Beep();
        return;
    }
    // A profile still open holds another customer's visit: it is never filled with this one.
    if (frmProfile::bringForwardIfOpen()) {
        Beep();
        return;
    }
    const Operation view(this);
    Recordset cust;
    try {
        cust = OpenCustomerById(m_model.at(row).customerId);
    } catch (const std::exception &e) {
        ShowFailure(QStringLiteral("The customer's profile could not be opened."), e);
        return;
    }
    // No row came back: no stored customer has this id any longer.
    if (cust.eof()) {
        // Deleted elsewhere since the list was filled: show the list as it is now.
        MsgBox(QStringLiteral("This customer was deleted elsewhere since the list was read."));
        Populate();
        return;
    }
    frmProfile *profile = frmProfile::instance();
    // The callback goes through existing() because this window may have been closed and deleted by
    // the time the profile runs it.
    frmProfile::setBrowseReturn([] {
        if (frmBrowse *list = frmBrowse::existing())
            list->Populate();
    });
    profile->Display(cust, true);
    profile->showOwnedBy(this);
}

void frmBrowse::ListView1_DblClick()
{
    btnView_Click();
}

void frmBrowse::btnDelete_Click()
{
    const int row = selectedRow();
    if (row < 0) {
        Beep();
        return;
    }
    // Taken before the confirmation box, so the window cannot be closed while the clerk answers
    // it.
    const Operation deleting(this);
    if (MsgBox(QStringLiteral("Are you sure you want to delete the selected item?"), MsgButtons::YesNo,
               MsgIcon::Question) != MsgResult::Yes)
        return;
    // A copy: the row as listed goes to DeleteCustomer, and its id is still at hand after a
    // conflict refills the model.
    const CustomerListRow listed = m_model.at(row);
    try {
        DeleteCustomer(listed);
    } catch (const ConflictError &e) {
        // The item no longer shows the customer as stored: nothing is deleted on its word.
        if (e.removed()) {
            MsgBox(QStringLiteral("This customer was already deleted elsewhere."));
            Populate();
        } else {
            MsgBox(QStringLiteral("This customer was changed elsewhere since the list was read. The list now "
                                  "shows them as they are stored; delete them again if they should go."));
            Populate();
            selectCustomer(listed.customerId);
        }
        return;
    } catch (const std::exception &e) {
        ShowFailure(QStringLiteral("The customer could not be deleted; nothing of them was removed."), e);
        return;
    }
    // Only a completed delete drops the row, and only that row, without reading the list again.
    m_model.removeCustomerRow(row);
    // The list moves its selection on to a neighbour; a second DELETE and Yes must not remove
    // that customer as well.
    ui->ListView1->selectionModel()->clearSelection();
}

void frmBrowse::btnCancel_Click()
{
    unload();
}

void frmBrowse::CancelMap_Click()
{
    btnCancel_Click();
}

// Escape goes through the hidden CancelMap button, the same path as clicking Cancel.
void frmBrowse::cancelAction()
{
    ui->CancelMap->click();
}

void frmBrowse::Form_Unload(int &cancel)
{
    Q_UNUSED(cancel);
    // Switches the opener back on, or brings forward another window that still keeps it off.
    releaseOpener();
}
