#pragma once

#include "desk/formbase.h"

class ConflictError;
class ControlSite;
struct SavedRule;
class QFrame;
class QLineEdit;
class QTreeWidgetItem;

namespace Ui {
class frmRewards;
}

// Writes the shop's reward rules and point-rate promotions as sentences, one editor per
// kind of rule, and keeps the list of saved rules: switched on and off by their check
// boxes, loaded back into their editor to change them, deleted.
class frmRewards : public FormBase
{
    Q_OBJECT
public:
    // The one rule editor window, created on first use.
    static frmRewards *instance();
    // The window if it exists, else nullptr.
    static frmRewards *existing();
    ~frmRewards() override;

    Ui::frmRewards *form() { return ui; }

    // The controls of editor Index (0 reward rules, 1 point-rate promotions).
    QLineEdit *Title(int Index) const;
    ControlSite *hwRule(int Index) const;
    ControlSite *btnSave(int Index) const;
    QFrame *Hilight(int Index) const;

    void btnSave_Click(int Index);
    void btnEdit_Click();
    void btnDelete_Click();
    void btnClose_Click();

protected:
    void Form_Unload(int &cancel) override;
    void cancelAction() override;

private:
    explicit frmRewards(QWidget *parent = nullptr);
    void Form_Load();
    void ResetRule(int Index);
    // The highlight frame around an editor is its edit mode: Save updates the rule it loaded.
    bool inEditMode(int Index) const;
    void storeNewRule(int Index, const QStringList &values);
    void updateRule(int Index, const QStringList &values);
    QTreeWidgetItem *itemOf(qint32 id) const;
    void setItemActive(QTreeWidgetItem *item, bool active);
    void setItem(QTreeWidgetItem *item, const SavedRule &rule);
    void leaveEditMode(int Index);
    // After a write that found rule id changed or removed elsewhere: the list shows the rule as
    // the file holds it now (or no longer), an editor loaded from a rule that left the list
    // leaves edit mode keeping what is typed, and the administrator is told (changed or
    // removed, by what the list now shows).
    void showConflict(qint32 id, const ConflictError &conflict, const QString &changed,
                      const QString &removed);

    void ListView1_DblClick(QTreeWidgetItem *item);
    void ListView1_ItemCheck(QTreeWidgetItem *item);
    void ListView1_ItemClick(QTreeWidgetItem *item);
    void hwRule_GotFocus(int Index);
    void Title_GotFocus(int Index);
    void CancelMap_Click();
    void focusChanged(QWidget *old, QWidget *now);
    bool inSentence(int Index, const QWidget *w) const;

    Ui::frmRewards *ui;
    QString DisplayPattern[2];
    // The rule each editor in edit mode has loaded: a save updates that rule and no other,
    // whatever the list's selection has become since.
    qint32 m_editing[2] = {0, 0};
    // Item changes made by the window itself are not the administrator's check box clicks.
    bool m_filling = false;
};
