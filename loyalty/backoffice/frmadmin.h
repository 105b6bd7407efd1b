#pragma once

#include "desk/formbase.h"

class QProgressBar;

namespace Ui {
class frmAdmin;
}

// The back office's hub: the administrator's settings, backup, and the way to the rule
// editor, the reports and the import and restore window.
class frmAdmin : public FormBase
{
    Q_OBJECT
public:
    // The one settings window, created (and filled from Settings) on first use.
    static frmAdmin *instance();
    // The settings window if it exists, else nullptr.
    static frmAdmin *existing();
    ~frmAdmin() override;

    Ui::frmAdmin *form() { return ui; }

    // Copies the database to a backup file the administrator chooses; false when cancelled
    // or failed (the failure was shown). While the copy and its check run, the pointer is busy
    // over every window and backupProgress() shows how far they have come.
    bool Backup();
    // Under the Backup and Restore buttons; visible only while a backup runs in the shown window.
    QProgressBar *backupProgress() const { return m_backupProgress; }
    // True, after telling the administrator, when another window's operation is under way and
    // a backup would pull the database from under it.
    static bool BackupRefused();
    // Fills the fields from Settings; missing keys are added as empty texts.
    void SetVals();

protected:
    void Form_Unload(int &cancel) override;
    void cancelAction() override;

private:
    explicit frmAdmin(QWidget *parent = nullptr);
    void Form_Load();
    void btnOK_Click();
    void btnCancel_Click();
    void CancelMap_Click();
    void btnReward_Click();
    void btnExport_Click();
    void btnBackup_Click();
    void btnRestore_Click();
    void btnOrder_Click();
    void btnFeedback_Click();
    void chkExpires_Click();
    void txtCard_Change();

    Ui::frmAdmin *ui;
    QProgressBar *m_backupProgress = nullptr;
};
