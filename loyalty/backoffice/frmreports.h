#pragma once

#include "backoffice/core/macro.h"
#include "backoffice/core/reports.h"
#include "desk/formbase.h"
#include "desk/wizardeditor.h"

#include <array>
#include <vector>

class ConflictError;
class ControlSite;
class QFrame;
class QTreeWidgetItem;

namespace Ui {
class frmReports;
}

// Customer reports written as sentences, one editor per report type, saved as macros rows
// of type 2 and listed by their sentences, newest first. An editor whose highlight frame
// shows is editing a saved report: its Save rewrites that report instead of adding one.
class frmReports : public FormBase
{
    Q_OBJECT
public:
    static constexpr int EditorCount = ReportTypeCount;

    // The one reports window, created (and filled) on first use.
    static frmReports *instance();
    // The reports window if it exists, else nullptr.
    static frmReports *existing();
    ~frmReports() override;

    Ui::frmReports *form() { return ui; }

    // The record of the selected report, or nullptr when none is selected. It lives as long
    // as its list item.
    const Macro *selectedReport() const;

protected:
    void Form_Unload(int &cancel) override;
    void cancelAction() override;

private slots:
    void btnExport_Click();

private:
    explicit frmReports(QWidget *parent = nullptr);
    void Form_Load();
    void btnSave_Click(int Index);
    void ResetRule(int Index);
    void btnEdit_Click();
    void ListView1_DblClick();
    void btnDelete_Click();
    void ListView1_ItemClick(QTreeWidgetItem *Item);
    void hwRule_GotFocus(int Index);
    void btnBackup_Click();
    void btnClose_Click();
    void CancelMap_Click();

    void focusMoved(QWidget *old, QWidget *now);
    int editorHolding(const QWidget *w) const;
    bool inEditMode(int Index) const;
    void leaveEditMode(int Index);
    QTreeWidgetItem *itemOf(qint32 id) const;
    // After a write that found report id changed or removed elsewhere: the list shows the
    // report as the file holds it now (or no longer), an editor loaded from a report that left
    // the list leaves edit mode keeping its sentence, and the administrator is told (changed or
    // removed, by what the list now shows).
    void showConflict(qint32 id, const ConflictError &conflict, const QString &changed,
                      const QString &removed);

    Ui::frmReports *ui;
    std::array<ControlSite *, EditorCount> m_hwRule{};
    // The editors as the core sees them: it renders each report with its type's editor.
    std::vector<WizardEditor> m_editor;
    std::array<ControlSite *, EditorCount> m_btnSave{};
    std::array<QFrame *, EditorCount> m_Hilight{};
    // The report each editor in edit mode was loaded from; its Save rewrites that one.
    std::array<qint32, EditorCount> m_editing{};
};
