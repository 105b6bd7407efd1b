#pragma once

#include "formbase.h"

#include "desk/engine/money.h"
#include "desk/engine/recordset.h"

#include <functional>

class QLineEdit;
class QKeyEvent;
struct ProfileFields;

namespace Ui {
class frmProfile;
}

// One customer's profile: the fields, the balance, a card replacement and the entry of a
// purchase or a redemption.
class frmProfile : public FormBase
{
    Q_OBJECT
public:
    // The one profile window, created on first use.
    static frmProfile *instance();
    // The profile window if it exists, else nullptr.
    static frmProfile *existing();
    // When the profile window is open, it (or the window it waits for) comes forward with the
    // keyboard, and the result is true.
    static bool bringForwardIfOpen();
    ~frmProfile() override;

    // Binds the customer's updatable record (one `customers` row, perhaps a new one not yet
    // stored) and fills the window. Browse: opened from the customer list.
    void Display(Recordset &Cust, bool Browse);

    // Run when a window opened from the customer list closes, before the list is switched
    // back on: the list refreshes itself there.
    static void setBrowseReturn(std::function<void()> refresh);

    Ui::frmProfile *form() { return ui; }

protected:
    void Form_Unload(int &cancel) override;
    void cancelAction() override { CancelMap_Click(); }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit frmProfile(QWidget *parent = nullptr);
    void Form_Load();

    void btnOK_Click();
    void btnCancel_Click();
    void CancelMap_Click();
    void btnHistory_Click();
    void btnUpdate_Click();
    // After a purchase: evaluates the reward rules and, when any is met, shows the alert and
    // waits, switched off for input, until the clerk closes it. False when this window went
    // meanwhile: the caller must not touch it.
    bool CheckRewards(const Money &allamount, const Money &allpoints, const Money &purchase);
    void optTrans_Click();
    void optPoints_Click();
    void txtNamePref_Change();
    void txtNameFirst_Change();
    // The key filter and Enter of txtTrans and txtPoints; true when the key is used up.
    bool EntryBox_KeyPress(QLineEdit *box, QKeyEvent *event);
    void EntryBox_LostFocus(QLineEdit *box);

    // False when the card replacement was refused or the record could not be stored.
    bool SaveProfile();
    // Asks or refuses as a card replacement demands; false when refused, with the record's
    // number back in the box.
    bool CardAccepted(const QString &typed, bool &replace);
    ProfileFields windowFields() const;
    int customerId() const;
    // The balance label's text: a customer not yet stored has none.
    QString balanceText() const;
    // What the window does when another counter changed what it shows since it was read.
    // The card number of the customer not yet stored was stored for a customer elsewhere:
    // the window goes on with that customer. typedCard: the number was one the clerk typed in.
    void cardStoredElsewhere(int holder, bool typedCard, const QString &notDone);
    // The customer was deleted elsewhere: the window keeps what is typed, to store it anew.
    void customerDeletedElsewhere(const QString &notDone, const QString &again);
    // The customer's row was changed elsewhere: shows what it holds now and asks. True when the
    // clerk's fields are to be saved over it (the record then stands on the row as it is now).
    bool saveOverChangedProfile();

    Ui::frmProfile *ui;
    Recordset m_cust;
    bool m_browse = false;
};
