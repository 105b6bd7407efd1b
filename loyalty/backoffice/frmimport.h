#pragma once

#include "desk/formbase.h"

namespace Ui {
class frmImport;
}

// Imports customer profiles from a CSV file, saves the empty CSV template, and restores the
// whole database from a backup file.
class frmImport : public FormBase
{
    Q_OBJECT
public:
    // The one import window, created on first use.
    static frmImport *instance();
    // The import window if it exists, else nullptr.
    static frmImport *existing();
    ~frmImport() override;

    // Set once the administrator accepted the overwrite warning; it holds for the rest of the
    // program's run, so the warning comes once.
    static bool ImportWarned;

    Ui::frmImport *form() { return ui; }

    void btnTemp_Click();
    void btnBrowse_Click();
    void btnCancel_Click();

protected:
    void Form_Unload(int &cancel) override;
    void cancelAction() override;

private:
    explicit frmImport(QWidget *parent = nullptr);
    void Form_Load();
    void CancelMap_Click();
    void importFile(const QString &path);
    void restoreFile(const QString &path);

    Ui::frmImport *ui;
};
