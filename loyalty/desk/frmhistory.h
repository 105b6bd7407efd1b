#pragma once

#include "formbase.h"

#include <QPointer>
#include <QVector>

namespace Ui {
class frmHistory;
}

// One customer's transactions, newest first, one fixed-pitch line each; the clerk deletes the
// one on the caret's line.
class frmHistory : public FormBase
{
    Q_OBJECT
public:
    // The one history window, created on first use.
    static frmHistory *instance();
    // The history window if it exists, else nullptr.
    static frmHistory *existing();
    ~frmHistory() override;

    // Lists the customer's transactions. owner is the profile window, whose `lblPoints`
    // shows the new balance after a deletion.
    void Populate(int Cust, QWidget *owner);

    Ui::frmHistory *form() { return ui; }

protected:
    void Form_Unload(int &cancel) override;
    void cancelAction() override;

private:
    explicit frmHistory(QWidget *parent = nullptr);
    void Form_Load();
    void btnClose_Click();
    void btnDelete_Click();
    void CancelMap_Click();
    // Fills the box; done: what was kept just before, said with a failure to read the rows.
    void fill(int Cust, const QString &done);

    Ui::frmHistory *ui;
    // Line k of the box is the transaction HistoryIds[k - 1].
    QVector<int> m_historyIds;
    QPointer<QWidget> m_historyOwner;
};
