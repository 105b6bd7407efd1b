#include "frmprofile.h"

#include "frmalert.h"
#include "frmhistory.h"
#include "module1.h"
#include "skins.h"
#include "ui_frmprofile.h"
#include "wizardeditor.h"
#include "desk/core/cardsearch.h"
#include "desk/core/customerprofile.h"
#include "desk/core/database.h"
#include "desk/core/dialogservice.h"
#include "desk/core/ledger.h"
#include "desk/core/rewards.h"
#include "desk/core/settings.h"
#include "desk/core/transactionentry.h"
#include "desk/engine/dberror.h"

#include <QEventLoop>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>

namespace {

QPointer<frmProfile> g_instance;

std::function<void()> &browseReturn()
{
    static std::function<void()> refresh;
    return refresh;
}

constexpr int NotesMaxLength = 2048;

} // namespace

frmProfile *frmProfile::instance()
{
    if (!g_instance)
        g_instance = new frmProfile;
    return g_instance;
}

frmProfile *frmProfile::existing()
{
    return g_instance;
}

bool frmProfile::bringForwardIfOpen()
{
    if (!g_instance || !g_instance->isVisible())
        return false;
    FormBase *inner = innermostChild(g_instance);
    FormBase *front = inner ? inner : g_instance.data();
    front->raise();
    front->activateWindow();
    return true;
}

void frmProfile::setBrowseReturn(std::function<void()> refresh)
{
    browseReturn() = std::move(refresh);
}

frmProfile::frmProfile(QWidget *parent) : FormBase(parent), ui(new Ui::frmProfile)
{
    ui->setupUi(this);
    ui->btnOK->onClick(this, &frmProfile::btnOK_Click);
    ui->btnCancel->onClick(this, &frmProfile::btnCancel_Click);
    ui->btnHistory->onClick(this, &frmProfile::btnHistory_Click);
    ui->btnUpdate->onClick(this, &frmProfile::btnUpdate_Click);
    connect(ui->optTrans, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optTrans_Click();
    });
    connect(ui->optPoints, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            optPoints_Click();
    });
    connect(ui->txtNamePref, &QLineEdit::textChanged, this, &frmProfile::txtNamePref_Change);
    connect(ui->txtNameFirst, &QLineEdit::textChanged, this, &frmProfile::txtNameFirst_Change);
    connect(ui->txtNotes, &QPlainTextEdit::textChanged, this, [this] {
        // A plain text box has no length limit of its own.
        if (ui->txtNotes->toPlainText().size() > NotesMaxLength) {
            ui->txtNotes->setPlainText(ui->txtNotes->toPlainText().left(NotesMaxLength));
            ui->txtNotes->moveCursor(QTextCursor::End);
        }
    });
    ui->txtTrans->installEventFilter(this);
    ui->txtPoints->installEventFilter(this);
    ui->optTrans->installEventFilter(this);
    ui->optPoints->installEventFilter(this);
    Form_Load();
}

frmProfile::~frmProfile()
{
    delete ui;
}

void frmProfile::Form_Load()
{
    SkinButton(ui->btnOK, 1);
    SkinButton(ui->btnCancel, 1);
    SkinButton(ui->btnHistory, 2);
    SkinButton(ui->btnUpdate, 2);
    ui->cLogo->setPixmap(LoadLogo(1));
    try {
        ApplyPointRate();
    } catch (const std::exception &e) {
        ShowFailure(QStringLiteral("The point-rate promotions could not be read; the usual rate applies."),
                    e);
    }
}

void frmProfile::Display(Recordset &Cust, bool Browse)
{
    m_cust = Cust;
    m_browse = Browse;
    const ProfileFields f = ProfileFromRecord(m_cust);
    ui->txtNotes->setPlainText(f.notes);
    ui->txtNamePref->setText(f.namePref);
    ui->txtNameFirst->setText(f.nameFirst);
    ui->txtNameLast->setText(f.nameLast);
    ui->txtEmail->setText(f.email);
    ui->txtPhone->setText(f.phone);
    ui->txtState->setText(f.state);
    ui->txtStreet->setText(f.street);
    ui->txtCity->setText(f.city);
    ui->txtPostcode->setText(f.postcode);
    // A number cut by the box would read as a replacement: a file may hold a longer one (an
    // import takes up to 63 characters). A replacement is held to the scan's length on saving.
    ui->txtCard->setMaxLength(qMax(CardNumberLength, int(f.card.size())));
    ui->txtCard->setText(f.card);
    ui->chkOptout->setChecked(f.optOut);
    // A customer not yet stored has no key and no rows yet.
    ui->lblPoints->setText(balanceText());
    ui->dtDOB->setValue(f.dob);
}

int frmProfile::customerId() const
{
    return m_cust.value(QStringLiteral("customer_id")).toInt();
}

ProfileFields frmProfile::windowFields() const
{
    ProfileFields f;
    f.notes = ui->txtNotes->toPlainText();
    f.namePref = ui->txtNamePref->text();
    f.nameFirst = ui->txtNameFirst->text();
    f.nameLast = ui->txtNameLast->text();
    f.email = ui->txtEmail->text();
    f.phone = ui->txtPhone->text();
    f.state = ui->txtState->text();
    f.street = ui->txtStreet->text();
    f.city = ui->txtCity->text();
    f.postcode = ui->txtPostcode->text();
    f.card = ui->txtCard->text();
    f.optOut = ui->chkOptout->isChecked();
    f.dob = ui->dtDOB->value();
    return f;
}

void frmProfile::txtNamePref_Change()
{
    ui->lblTitle->setText(ProfileTitle(ui->txtNamePref->text(), ui->txtNameFirst->text()));
}

void frmProfile::txtNameFirst_Change()
{
    txtNamePref_Change();
}

void frmProfile::optTrans_Click()
{
    const bool points = ui->optPoints->isChecked();
    ui->txtPoints->setEnabled(points);
    ui->txtTrans->setEnabled(ui->optTrans->isChecked());
    // At most one of the two boxes ever holds text.
    (points ? ui->txtTrans : ui->txtPoints)->clear();
    (points ? ui->txtPoints : ui->txtTrans)->setFocus();
}

void frmProfile::optPoints_Click()
{
    optTrans_Click();
}

bool frmProfile::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui->optTrans || watched == ui->optPoints) && event->type() == QEvent::KeyPress) {
        // An arrow picks the mode and its box takes the focus, rather than the option button.
        QRadioButton *chosen = nullptr;
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            chosen = ui->optTrans;
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            chosen = ui->optPoints;
            break;
        default:
            break;
        }
        if (chosen) {
            chosen->setChecked(true);
            optTrans_Click();
            return true;
        }
    }
    auto *box = qobject_cast<QLineEdit *>(watched);
    if (box && (box == ui->txtTrans || box == ui->txtPoints)) {
        if (event->type() == QEvent::KeyPress)
            return EntryBox_KeyPress(box, static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
                EntryBox_LostFocus(box);
        }
    }
    return FormBase::eventFilter(watched, event);
}

bool frmProfile::EntryBox_KeyPress(QLineEdit *box, QKeyEvent *event)
{
    Q_UNUSED(box);
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        btnUpdate_Click();
        return true;
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
    case Qt::Key_Escape: // the window's, as from every other control
        return false;
    default:
        break;
    }
    const QString text = event->text();
    // Keys that type nothing (arrows, Home, End) keep working; of the typing keys only
    // digits and the period get through, which also drops keyboard paste.
    if (text.isEmpty())
        return false;
    return !(text.size() == 1 && (text[0] == u'.' || (text[0] >= u'0' && text[0] <= u'9')));
}

void frmProfile::EntryBox_LostFocus(QLineEdit *box)
{
    if (!box->text().isEmpty())
        box->setText(LeadingAmount(box->text()).toString(2));
}

void frmProfile::btnUpdate_Click()
{
    // Through the reward check and the alert's wait, and every message on the way.
    const Operation update(this);
    const Money p = LeadingAmount(ui->txtPoints->text());
    const Money t = LeadingAmount(ui->txtTrans->text());
    const EntryRefusal refusal = CheckEntry(p, t);
    if (refusal != EntryRefusal::None) {
        MsgBox(RefusalText(refusal));
        return;
    }

    const QString notDone = QStringLiteral("so nothing was recorded");
    CustomerSums sums;
    bool replace = false;
    try {
        // A customer not yet stored is stored with its first Update, which gives it its key, and
        // the entry goes to that key; a card number it would refuse stops the Update before
        // anything is written.
        ProfileFields fields;
        std::function<int()> storeNew;
        if (m_cust.isNewRow()) {
            // Nor is a date of birth stored that was not read as the one the box shows.
            if (!ui->dtDOB->commit())
                return;
            fields = windowFields();
            if (!CardAccepted(fields.card, replace))
                return;
            storeNew = [&] {
                StoreProfile(m_cust, fields, replace);
                return customerId();
            };
        }
        sums = RecordUpdate(customerId(), t, p, storeNew);
    } catch (const NotEnoughPointsError &) {
        // Checked against the ledger as the file holds it now: another counter may have
        // redeemed since the balance was shown.
        ui->lblPoints->setText(balanceText());
        MsgBox(RefusalText(EntryRefusal::NotEnoughPoints));
        ui->txtPoints->clear();
        return;
    } catch (const CardHeldError &e) {
        cardStoredElsewhere(e.holder(), replace, notDone);
        return;
    } catch (const ConflictError &) {
        customerDeletedElsewhere(notDone, QStringLiteral("Update again stores them as a new customer with "
                                                         "this entry"));
        return;
    } catch (const std::exception &e) {
        ShowFailure(
            QStringLiteral("The update could not be recorded; nothing of it was kept. Please try again."), e);
        return;
    }

    // Kept: whatever fails from here on must not be taken for the update's own failure, or the
    // clerk would enter it again.
    ui->lblPoints->setText(BalanceLabelText(sums.customerId, QStringLiteral("The update was recorded")));
    if (t > Money() && !CheckRewards(sums.allamount, sums.allpoints, t))
        return;
    ui->txtTrans->clear();
    ui->txtPoints->clear();
    // Ready for the next amount and Enter.
    (ui->optPoints->isChecked() ? ui->txtPoints : ui->txtTrans)->setFocus();
}

QString frmProfile::balanceText() const
{
    return m_cust.isNewRow() ? Money().toString(2) : BalanceLabelText(customerId());
}

void frmProfile::cardStoredElsewhere(int holder, bool typedCard, const QString &notDone)
{
    if (typedCard) {
        // Free when the window checked it, taken since: as if taken before.
        MsgBox(QStringLiteral("The specified card number is in use. Please select another."));
        ui->txtCard->setText(ProfileFromRecord(m_cust).card);
        return;
    }
    const QString told =
        QStringLiteral("This card number was stored for a customer elsewhere while this profile was open, ") +
        notDone + u'.';
    Recordset stored;
    try {
        stored = OpenCustomerById(holder);
    } catch (const std::exception &e) {
        ShowFailure(told + QStringLiteral(" That customer's profile could not be read."), e);
        return;
    }
    if (stored.eof()) {
        // Gone again: the window still holds the new customer, to be stored.
        MsgBox(told);
        return;
    }
    // The amount typed stays in its box: one more Update records it for that customer.
    Display(stored, m_browse);
    MsgBox(told + QStringLiteral(" The window now shows that customer."));
}

void frmProfile::customerDeletedElsewhere(const QString &notDone, const QString &again)
{
    // The window keeps every field typed; the record becomes one not yet stored.
    m_cust.markNew();
    ui->lblPoints->setText(balanceText());
    MsgBox(QStringLiteral("This customer was deleted elsewhere while this profile was open, ") + notDone +
           QStringLiteral(". ") + again + QStringLiteral("; CANCEL leaves them deleted."));
}

bool frmProfile::saveOverChangedProfile()
{
    Recordset now;
    try {
        now = OpenCustomerById(customerId());
    } catch (const std::exception &e) {
        ShowFailure(QStringLiteral("The customer's profile could not be read."), e);
        return false;
    }
    if (now.eof())
        return true; // deleted meanwhile: the next save says so
    const QStringList changes = ProfileDifferences(ProfileFromRecord(m_cust), ProfileFromRecord(now));
    const bool over =
        MsgBox(
            QStringLiteral("This customer's profile was changed elsewhere while it was open here, so it was "
                           "not saved. It now holds:\r\n") +
                changes.join(QStringLiteral("\r\n")) +
                QStringLiteral("\r\n\r\nDo you want to save your changes over it? No shows the profile as it "
                               "is stored."),
            MsgButtons::YesNo, MsgIcon::Question) == MsgResult::Yes;
    // The record stands on the row as the message showed it: saved over, it is that row that is
    // written over, and taken, it is that row the window shows.
    if (over)
        m_cust = now;
    else
        Display(now, m_browse);
    return over;
}

bool frmProfile::CheckRewards(const Money &allamount, const Money &allpoints, const Money &purchase)
{
    Q_UNUSED(allamount);
    const QPointer<frmProfile> self(this);
    frmAlert::instance();
    switchOff(this);
    try {
        // The hidden editor holds the alert pattern: a met rule reads as that sentence. The alert
        // is asked for when a rule is told: the one dismissed at the last purchase may only go
        // while the rules are evaluated.
        WizardEditor renderer(ui->hwRule);
        EvaluateRewards(
            customerId(), allpoints, purchase, renderer,
            [](const QString &title, const QString &rule) { frmAlert::instance()->Add(title, rule); });
    } catch (const RewardsNotRecorded &e) {
        ShowFailure(
            QStringLiteral("The purchase was recorded, but the rewards met could not be recorded, so they "
                           "will be announced again at the next purchase."),
            e);
    } catch (const std::exception &e) {
        // The purchase is stored; the rules met so far are still shown.
        ShowFailure(
            QStringLiteral("The purchase was recorded, but the reward rules could not all be checked."), e);
    }
    frmAlert *alert = frmAlert::instance();
    if (alert->AlertPending() && !ProgramEnded()) {
        QEventLoop wait;
        connect(alert, &frmAlert::dismissed, &wait, &QEventLoop::quit);
        connect(alert, &QObject::destroyed, &wait, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &wait, &QEventLoop::quit);
        // The alert keeps this window, and so its opener, switched off until it is dismissed.
        alert->showOwnedBy(this);
        wait.exec();
        if (!self)
            return false;
    }
    switchOn(this);
    return true;
}

bool frmProfile::CardAccepted(const QString &typed, bool &replace)
{
    replace = false;
    QString refusal;
    switch (CheckCardChange(m_cust, typed)) {
    case CardChange::None:
        return true;
    case CardChange::Replace:
        replace = true;
        return true;
    case CardChange::Reenable:
        if (MsgBox(QStringLiteral(
                       "The specified card number has been disabled. Would you like to re-enable it?"),
                   MsgButtons::YesNo, MsgIcon::Question, 1) == MsgResult::Yes) {
            replace = true;
            return true;
        }
        break;
    case CardChange::WrongLength:
        MsgBox(CardLengthMessage());
        break;
    case CardChange::TooLong:
        MsgBox(CardTooLongMessage());
        break;
    case CardChange::InUse:
        MsgBox(QStringLiteral("The specified card number is in use. Please select another."));
        break;
    }
    ui->txtCard->setText(ProfileFromRecord(m_cust).card);
    return false;
}

bool frmProfile::SaveProfile()
{
    // Stored as the box shows it, or not at all.
    if (!ui->dtDOB->commit())
        return false;
    const ProfileFields fields = windowFields();
    const QString notDone = QStringLiteral("so the profile was not saved");
    for (;;) {
        bool replace = false;
        try {
            if (!CardAccepted(fields.card, replace))
                return false;
            StoreProfile(m_cust, fields, replace);
            return true;
        } catch (const CardHeldError &e) {
            cardStoredElsewhere(e.holder(), replace, notDone);
            return false;
        } catch (const ConflictError &e) {
            if (e.removed()) {
                customerDeletedElsewhere(notDone, QStringLiteral("OK again stores them as a new customer"));
                return false;
            }
            // Asked again should another save come between the question and this one.
            if (!saveOverChangedProfile())
                return false;
        } catch (const std::exception &e) {
            ShowFailure(QStringLiteral("The customer's profile could not be saved."), e);
            return false;
        }
    }
}

void frmProfile::btnOK_Click()
{
    const Operation save(this);
    if (LeadingAmount(ui->txtTrans->text()) > Money() || LeadingAmount(ui->txtPoints->text()) > Money()) {
        if (MsgBox(QStringLiteral("Please click the Update button to submit a transaction or redeem points."),
                   MsgButtons::OkCancel, MsgIcon::Exclamation) == MsgResult::Ok)
            return;
    }
    // A refused card or a failed save keeps the window open with the clerk's edits.
    if (!SaveProfile())
        return;
    m_cust.close();
    unload();
}

void frmProfile::btnCancel_Click()
{
    if (m_cust.isOpen())
        m_cust.cancelUpdate();
    unload();
}

void frmProfile::CancelMap_Click()
{
    const Operation asking(this);
    // Text the date box cannot read is no date the record holds.
    if (!m_cust.isOpen() || (ui->dtDOB->isReadable() && windowFields() == ProfileFromRecord(m_cust))) {
        btnCancel_Click();
        return;
    }
    if (MsgBox(QStringLiteral("Do you want to save changes to the customer's profile?"), MsgButtons::YesNo,
               MsgIcon::Question) == MsgResult::Yes)
        btnOK_Click();
    else
        btnCancel_Click();
}

void frmProfile::btnHistory_Click()
{
    frmHistory *history = frmHistory::instance();
    history->Populate(customerId(), this);
    history->showOwnedBy(this);
}

void frmProfile::Form_Unload(int &cancel)
{
    Q_UNUSED(cancel);
    // Promotions raise the rate only while a profile is open.
    ResetPointRate();
    if (m_browse && browseReturn())
        browseReturn()();
    releaseOpener();
}
