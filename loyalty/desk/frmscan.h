#pragma once

#include "formbase.h"

#include <QTimer>

namespace Ui {
class frmScan;
}

// The main window: the clerk's starting point for every visit.
class frmScan : public FormBase
{
    Q_OBJECT
public:
    // The one main window, created on first use.
    static frmScan *instance();
    // The main window if it exists, else nullptr.
    static frmScan *existing();
    ~frmScan() override;

    Ui::frmScan *form() { return ui; }
    QTimer *timer1() { return &m_timer1; }

    void btnSearch_Click();
    void btnAdmin_Click();
    void btnBrowse_Click();
    void btnHelp_Click();

protected:
    void Form_Unload(int &cancel) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit frmScan(QWidget *parent = nullptr);
    void Form_Load();
    void Timer1_Timer();
    void txtCardNumber_Change();

    Ui::frmScan *ui;
    QTimer m_timer1;
};
