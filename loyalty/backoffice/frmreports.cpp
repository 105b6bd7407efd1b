#include "frmreports.h"
#include "reportexportaction.h"

#include "frmadmin.h"
#include "ui_frmreports.h"
#include "backoffice/core/editorvalues.h"
#include "backoffice/core/reports.h"
#include "desk/controlsite.h"
#include "desk/core/dialogservice.h"
#include "desk/core/sharedprocs.h"
#include "desk/engine/dberror.h"
#include "desk/skins.h"

#include <QApplication>
#include <QPointer>
#include <QTreeWidgetItem>

#include <exception>
#include <memory>
#include <optional>

namespace {

QPointer<frmReports> g_instance;

// A list item with the record of its report as its tag, and the row's details as read: a
// write goes through only while the row still holds them.
class ReportItem : public QTreeWidgetItem
{
public:
    static constexpr int Type = QTreeWidgetItem::UserType + 1;

    explicit ReportItem(const SavedReport &report) : QTreeWidgetItem(Type) { show(report); }

    SavedReport saved() const { return {Tag, Stored}; }
    void show(const SavedReport &report)
    {
        Tag = report.macro;
        Stored = report.stored;
        setText(0, Tag.TitleText);
    }

    Macro Tag;
    QString Stored;
};

ReportItem *reportItem(QTreeWidgetItem *item)
{
    return item && item->type() == ReportItem::Type ? static_cast<ReportItem *>(item) : nullptr;
}

} // namespace

frmReports *frmReports::instance()
{
    if (!g_instance)
        new frmReports;
    return g_instance;
}

frmReports *frmReports::existing()
{
    return g_instance;
}

frmReports::frmReports(QWidget *parent) : FormBase(parent), ui(new Ui::frmReports)
{
    // Known before the load yields, so a second call finds this window instead of making another.
    g_instance = this;
    ui->setupUi(this);
    m_hwRule = {ui->hwRule0, ui->hwRule1, ui->hwRule2, ui->hwRule3};
    m_btnSave = {ui->btnSave0, ui->btnSave1, ui->btnSave2, ui->btnSave3};
    m_Hilight = {ui->Hilight0, ui->Hilight1, ui->Hilight2, ui->Hilight3};
    for (int i = 0; i < EditorCount; ++i) {
        m_editor.emplace_back(m_hwRule[i]);
        // The frame lies around its editor; clicks go through to the sentence.
        m_Hilight[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_btnSave[i]->onClick(this, [this, i] { btnSave_Click(i); });
    }
    ui->btnEdit->onClick(this, &frmReports::btnEdit_Click);
    ui->btnDelete->onClick(this, &frmReports::btnDelete_Click);
    ui->btnExport->onClick(this, &frmReports::btnExport_Click);
    ui->btnBackup->onClick(this, &frmReports::btnBackup_Click);
    ui->btnClose->onClick(this, &frmReports::btnClose_Click);
    connect(ui->CancelMap, &QPushButton::clicked, this, &frmReports::CancelMap_Click);
    connect(ui->ListView1, &QTreeWidget::itemClicked, this, &frmReports::ListView1_ItemClick);
    connect(ui->ListView1, &QTreeWidget::itemDoubleClicked, this, &frmReports::ListView1_DblClick);
    connect(qApp, &QApplication::focusChanged, this, &frmReports::focusMoved);
    Form_Load();
}

frmReports::~frmReports()
{
    delete ui;
}

void frmReports::Form_Load()
{
    SkinButton(ui->btnClose, 1);
    for (ControlSite *save : m_btnSave)
        SkinButton(save, 2);
    SkinButton(ui->btnEdit, 2);
    SkinButton(ui->btnDelete, 2);
    SkinButton(ui->btnExport, 2);
    SetHandCursor(ui->btnBackup);
    ui->cLogo->setPixmap(LoadLogo(1));

    // A close request while the list is filled waits for it.
    const Operation load(this);
    QList<SavedReport> reports;
    try {
        reports = LoadReports([this](int type) -> SentenceEditor & { return m_editor[type]; });
    } catch (const std::exception &e) {
        ShowFailure(QStringLiteral("The saved reports could not be read."), e);
    }
    for (const SavedReport &m : reports) {
        ui->ListView1->addTopLevelItem(new ReportItem(m));
        QCoreApplication::processEvents();
    }
}

const Macro *frmReports::selectedReport() const
{
    const QList<QTreeWidgetItem *> selected = ui->ListView1->selectedItems();
    ReportItem *item = reportItem(selected.value(0));
    return item ? &item->Tag : nullptr;
}

bool frmReports::inEditMode(int Index) const
{
    return !m_Hilight[Index]->isHidden();
}

QTreeWidgetItem *frmReports::itemOf(qint32 id) const
{
    for (int k = 0; k < ui->ListView1->topLevelItemCount(); ++k) {
        ReportItem *item = reportItem(ui->ListView1->topLevelItem(k));
        if (item && item->Tag.ID == id)
            return item;
    }
    return nullptr;
}

void frmReports::btnSave_Click(int Index)
{
    const Operation save(this);
    // The buttons take no focus on a click, so a field still open for editing has not been
    // stored yet: the focus leaving its sentence editor stores it.
    QWidget *focus = QApplication::focusWidget();
    if (editorHolding(focus) >= 0 && ControlSite::inConstituent(focus))
        m_btnSave[Index]->widget()->setFocus(Qt::OtherFocusReason);
    const QStringList values = RuleEditorValues(m_editor[Index]);
    QString s = FieldData(values);
    if (s.isEmpty())
        s = QStringLiteral("^");
    // Run for every editor: one that reports no fields while its type has some fails here
    // instead of saving an empty report.
    const ReportCheckResult check = CheckReport(Index, values);
    if (check != ReportCheck::Passed) {
        MsgBox(ReportCheckMessage(check), MsgButtons::Ok, MsgIcon::Information);
        return;
    }

    try {
        // The report under edit is the one Edit loaded, wherever the selection has moved since.
        ReportItem *item = inEditMode(Index) ? reportItem(itemOf(m_editing[Index])) : nullptr;
        if (item) {
            SavedReport report = item->saved();
            // The values are this editor's type, whatever type a report shown again after a
            // conflict was given elsewhere.
            report.macro.Kind = qint16(Index);
            UpdateReport(m_editor[Index], report, s);
            item->show(report);
        } else {
            ui->ListView1->insertTopLevelItem(0, new ReportItem(AddReport(m_editor[Index], Index, s)));
        }
    } catch (const ConflictError &e) {
        // The editor keeps its sentence; the administrator decides with the report as stored
        // now in view.
        showConflict(m_editing[Index], e,
                     QStringLiteral("This report was changed elsewhere since it was loaded. The list now "
                                    "shows it as it is stored; Save again to store yours over it."),
                     QStringLiteral("This report was removed elsewhere since it was loaded. Save again to "
                                    "store yours as a new report."));
        return;
    } catch (const std::exception &e) {
        ShowFailure(QStringLiteral("The report could not be saved."), e);
        return;
    }
    ResetRule(Index);
}

void frmReports::ResetRule(int Index)
{
    const QString defaults = ReportDefaultData(Index);
    if (!defaults.isEmpty()) {
        try {
            m_hwRule[Index]->wizard()->Text(defaults, QString(), true);
        } catch (const std::exception &) {
            // Emptying the editor is a courtesy; the mode below changes all the same.
        }
    }
    leaveEditMode(Index);
}

void frmReports::leaveEditMode(int Index)
{
    m_Hilight[Index]->hide();
    m_editing[Index] = 0;
}

void frmReports::btnEdit_Click()
{
    const Macro *m = selectedReport();
    if (!m || m->Kind < 0 || m->Kind >= EditorCount)
        return;
    const int kind = m->Kind;
    try {
        m_hwRule[kind]->wizard()->Text(m->Details.isEmpty() ? QStringLiteral("^") : m->Details, QString(),
                                       true);
    } catch (const std::exception &e) {
        ShowFailure(QStringLiteral("The report could not be loaded."), e);
        return;
    }
    m_Hilight[kind]->show();
    m_editing[kind] = m->ID;
}

void frmReports::ListView1_DblClick()
{
    if (selectedReport())
        btnEdit_Click();
}

void frmReports::btnDelete_Click()
{
    QTreeWidgetItem *selected = ui->ListView1->selectedItems().value(0);
    ReportItem *item = reportItem(selected);
    if (!item)
        return;
    const Operation deleting(this);
    if (MsgBox(QStringLiteral("Are you sure you want to delete the selected item?"), MsgButtons::YesNo,
               MsgIcon::Question) != MsgResult::Yes)
        return;
    const qint32 id = item->Tag.ID;
    try {
        DeleteReport(item->saved());
    } catch (const ConflictError &e) {
        showConflict(id, e,
                     QStringLiteral("This report was changed elsewhere since the list was read. The list "
                                    "now shows it as it is stored; delete it again if it should go."),
                     QStringLiteral("This report was already removed elsewhere."));
        return;
    } catch (const std::exception &e) {
        ShowFailure(QStringLiteral("The report could not be deleted."), e);
        return;
    }
    // An editor still editing the deleted report keeps its sentence; its Save adds it anew.
    for (int i = 0; i < EditorCount; ++i)
        if (inEditMode(i) && m_editing[i] == id)
            leaveEditMode(i);
    delete ui->ListView1->takeTopLevelItem(ui->ListView1->indexOfTopLevelItem(item));
    // The list moves its selection on to a neighbour; a second Delete and Yes must not remove
    // that report as well.
    ui->ListView1->clearSelection();
}

void frmReports::showConflict(qint32 id, const ConflictError &conflict, const QString &changed,
                              const QString &removed)
{
    std::optional<SavedReport> now;
    if (!conflict.removed()) {
        try {
            // Rendered by editors of their own: rendering resets an editor's field count until it
            // is painted again, and the window's editors may hold what is being typed.
            std::array<std::unique_ptr<ControlSite>, EditorCount> sites;
            std::array<std::optional<WizardEditor>, EditorCount> renderers;
            const auto rendererOf = [&](int type) -> SentenceEditor & {
                if (!renderers[type]) {
                    sites[type] = std::make_unique<ControlSite>(OrvenControls::CLSID_HyperWizard, nullptr);
                    sites[type]->wizard()->setPattern(m_hwRule[type]->wizard()->Pattern());
                    renderers[type].emplace(sites[type].get());
                }
                return *renderers[type];
            };
            now = LoadReport(rendererOf, id);
        } catch (const std::exception &e) {
            // The item stays as read, so the next write meets the same conflict and tries again.
            ShowFailure(QStringLiteral("This report was changed elsewhere and could not be read again."), e);
            return;
        }
    }
    ReportItem *item = reportItem(itemOf(id));
    if (now) {
        if (item)
            item->show(*now);
        MsgBox(changed, MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    // Changed into a row the list leaves out, it goes as a removed one does.
    if (item) {
        const bool selected = item->isSelected();
        delete ui->ListView1->takeTopLevelItem(ui->ListView1->indexOfTopLevelItem(item));
        // The selection must not move on to a neighbour that a Delete would then take.
        if (selected)
            ui->ListView1->clearSelection();
    }
    // Nothing is left to rewrite; the sentence stays for a save as a new report.
    for (int i = 0; i < EditorCount; ++i)
        if (inEditMode(i) && m_editing[i] == id)
            leaveEditMode(i);
    MsgBox(removed, MsgButtons::Ok, MsgIcon::Exclamation);
}

void frmReports::ListView1_ItemClick(QTreeWidgetItem *Item)
{
    Q_UNUSED(Item);
    for (int i = 0; i < EditorCount; ++i)
        if (inEditMode(i))
            ResetRule(i);
}

int frmReports::editorHolding(const QWidget *w) const
{
    for (int i = 0; i < EditorCount; ++i)
        if (w && (w == m_hwRule[i]->widget() || m_hwRule[i]->widget()->isAncestorOf(w)))
            return i;
    return -1;
}

// The editors' focus event: focus entering an editor from elsewhere in this window. The
// window getting the focus back from another one is not an entry.
void frmReports::focusMoved(QWidget *old, QWidget *now)
{
    const int index = editorHolding(now);
    if (index < 0 || !old || old->window() != this || editorHolding(old) == index)
        return;
    hwRule_GotFocus(index);
}

void frmReports::hwRule_GotFocus(int Index)
{
    if (inEditMode(Index))
        return;
    for (int i = 0; i < EditorCount; ++i)
        if (inEditMode(i))
            ResetRule(i);
}

void frmReports::btnExport_Click()
{
    // The export yields after its rows; the window stays until it has told how many were written.
    const Operation exporting(this);
    ExportSelectedReport(this, selectedReport());
}

void frmReports::btnBackup_Click()
{
    // The settings window makes the backup and owns its save dialog; it has to take input
    // meanwhile, so this window steps aside until it is done.
    if (frmAdmin::BackupRefused())
        return;
    const Operation backup(this);
    frmAdmin *admin = frmAdmin::instance();
    const bool adminWasEnabled = admin->isEnabled();
    hide();
    admin->setEnabled(true);
    admin->Backup();
    admin->setEnabled(adminWasEnabled);
    show();
    raise();
    activateWindow();
}

void frmReports::btnClose_Click()
{
    unload();
}

void frmReports::CancelMap_Click()
{
    btnClose_Click();
}

void frmReports::cancelAction()
{
    ui->CancelMap->click();
}

void frmReports::Form_Unload(int &cancel)
{
    Q_UNUSED(cancel);
    releaseOpener();
}
