#pragma once

#include "formbase.h"
#include "desk/core/rewards.h"

#include <QString>

#include <memory>

class RtfReader;

namespace Ui {
class frmAlert;
}

// Tells the clerk which rewards the customer has just earned: one bold title and its rule
// sentence per item, in the order added.
class frmAlert : public FormBase
{
    Q_OBJECT
public:
    // The one alert window, loaded hidden on first use.
    static frmAlert *instance();
    // The alert window if it is loaded, else nullptr.
    static frmAlert *existing();
    ~frmAlert() override;

    // Appends one item and shows the whole list. Only the item is read into the box, so that
    // the time to tell many rules grows with their number alone.
    void Add(const QString &Title, const QString &Rule);
    // True from the first Add until the window unloads.
    bool AlertPending() const { return m_alertPending; }
    // The list as the rich text box reads it.
    QString TextRTF() const { return m_alertBody.rtf(); }

    Ui::frmAlert *form() { return ui; }

signals:
    // The clerk closed the window: AlertPending has just become false.
    void dismissed();

protected:
    void Form_Unload(int &cancel) override;
    void cancelAction() override { EnterMap_Click(); }

private:
    explicit frmAlert(QWidget *parent = nullptr);
    void Form_Load();
    void btnOK_Click();
    void EnterMap_Click();

    Ui::frmAlert *ui;
    bool m_alertPending = false;
    RewardAlertText m_alertBody;
    // Reads the items into the box as they come, from the first item of the list on.
    std::unique_ptr<RtfReader> m_reader;
};
