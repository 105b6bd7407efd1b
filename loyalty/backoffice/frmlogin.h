#pragma once

#include "desk/formbase.h"

namespace Ui {
class frmLogin;
}

// The administrator's sign-in between the main window and the settings window.
class frmLogin : public FormBase
{
    Q_OBJECT
public:
    // The one sign-in window, created on first use.
    static frmLogin *instance();
    // The sign-in window if it exists, else nullptr.
    static frmLogin *existing();
    ~frmLogin() override;

    Ui::frmLogin *form() { return ui; }

protected:
    void Form_Unload(int &cancel) override;
    void cancelAction() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit frmLogin(QWidget *parent = nullptr);
    void Form_Load();
    void btnSignin_Click();
    void btnCancel_Click();
    void CancelMap_Click();
    void btnHint_Click();

    Ui::frmLogin *ui;
};
