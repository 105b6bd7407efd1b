#pragma once

#include "formbase.h"

#include "desk/core/customerlist.h"

namespace Ui {
class frmBrowse;
}

// Every customer by last name: the clerk opens a profile without the card, or deletes a
// customer with everything recorded about them.
class frmBrowse : public FormBase
{
    Q_OBJECT
public:
    // The one customer list, created (and filled) on first use.
    static frmBrowse *instance();
    // The customer list if it exists, else nullptr.
    static frmBrowse *existing();
    ~frmBrowse() override;

    // Fills the list afresh from the customers table.
    void Populate();

    Ui::frmBrowse *form() { return ui; }
    const CustomerListModel &model() const { return m_model; }

protected:
    void Form_Unload(int &cancel) override;
    void cancelAction() override;

private:
    explicit frmBrowse(QWidget *parent = nullptr);
    void Form_Load();
    void btnView_Click();
    void btnDelete_Click();
    void btnCancel_Click();
    void CancelMap_Click();
    void ListView1_DblClick();
    // The selected item's row, or -1.
    int selectedRow() const;
    // Selects the customer's item, when the list holds them.
    void selectCustomer(int customerId);

    Ui::frmBrowse *ui;
    CustomerListModel m_model;
};
