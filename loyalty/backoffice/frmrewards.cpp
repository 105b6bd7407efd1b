#include "frmrewards.h"

#include "ui_frmrewards.h"
#include "backoffice/core/rewardrules.h"
#include "desk/controlsite.h"
#include "desk/core/clock.h"
#include "desk/core/dialogservice.h"
#include "desk/engine/dberror.h"
#include "desk/skins.h"
#include "desk/wizardeditor.h"

#include <QApplication>
#include <QPointer>

#include <optional>

namespace {

QPointer<frmRewards> g_instance;

constexpr int MacroRole = Qt::UserRole;
// The flag the row holds, so a check box change is told from a change of the item's text.
constexpr int StoredFlagRole = Qt::UserRole + 1;
// The row's details as read: a write goes through only while the row still holds them.
constexpr int StoredTextRole = Qt::UserRole + 2;

Macro macroOf(const QTreeWidgetItem *item)
{
    return item->data(0, MacroRole).value<Macro>();
}

// The rule as its item holds it, with the flag as stored rather than as the check box shows.
SavedRule ruleOf(const QTreeWidgetItem *item)
{
    SavedRule rule;
    rule.macro = macroOf(item);
    rule.active = item->data(0, StoredFlagRole).toBool();
    rule.text = item->text(0);
    rule.stored = item->data(0, StoredTextRole).toString();
    return rule;
}

// A saved rule as the list shows it: its text, a check box for its flag, and the rule.
void showRule(QTreeWidgetItem *item, const SavedRule &rule)
{
    item->setText(0, rule.text);
    item->setData(0, MacroRole, QVariant::fromValue(rule.macro));
    item->setData(0, StoredFlagRole, rule.active);
    item->setData(0, StoredTextRole, rule.stored);
    item->setCheckState(0, rule.active ? Qt::Checked : Qt::Unchecked);
}

QTreeWidgetItem *makeItem(const SavedRule &rule)
{
    auto *item = new QTreeWidgetItem;
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    showRule(item, rule);
    return item;
}

bool isChecked(const QTreeWidgetItem *item)
{
    return item->checkState(0) == Qt::Checked;
}

void showDbError(const QString &what, const DbError &e)
{
    ShowFailure(what, e);
}

} // namespace

frmRewards *frmRewards::instance()
{
    if (!g_instance)
        g_instance = new frmRewards;
    return g_instance;
}

frmRewards *frmRewards::existing()
{
    return g_instance;
}

frmRewards::frmRewards(QWidget *parent) : FormBase(parent), ui(new Ui::frmRewards)
{
    ui->setupUi(this);
    for (int i = 0; i < 2; ++i)
        btnSave(i)->onClick(this, [this, i] { btnSave_Click(i); });
    ui->btnEdit->onClick(this, &frmRewards::btnEdit_Click);
    ui->btnDelete->onClick(this, &frmRewards::btnDelete_Click);
    ui->btnClose->onClick(this, &frmRewards::btnClose_Click);
    connect(ui->CancelMap, &QPushButton::clicked, this, &frmRewards::CancelMap_Click);
    connect(ui->ListView1, &QTreeWidget::itemDoubleClicked, this, &frmRewards::ListView1_DblClick);
    connect(ui->ListView1, &QTreeWidget::itemChanged, this, &frmRewards::ListView1_ItemCheck);
    connect(ui->ListView1, &QTreeWidget::itemClicked, this, &frmRewards::ListView1_ItemClick);
    connect(qApp, &QApplication::focusChanged, this, &frmRewards::focusChanged);
    Form_Load();
}

frmRewards::~frmRewards()
{
    delete ui;
}

QLineEdit *frmRewards::Title(int Index) const
{
    return Index == 0 ? ui->Title0 : ui->Title1;
}

ControlSite *frmRewards::hwRule(int Index) const
{
    return Index == 0 ? ui->hwRule0 : ui->hwRule1;
}

ControlSite *frmRewards::btnSave(int Index) const
{
    return Index == 0 ? ui->btnSave0 : ui->btnSave1;
}

QFrame *frmRewards::Hilight(int Index) const
{
    return Index == 0 ? ui->Hilight0 : ui->Hilight1;
}

void frmRewards::Form_Load()
{
    DisplayPattern[0] = RuleDisplayPattern(RuleKind::Reward);
    DisplayPattern[1] = RuleDisplayPattern(RuleKind::PointRate);

    SkinButton(ui->btnClose, 1);
    SkinButton(ui->btnSave0, 2);
    SkinButton(ui->btnSave1, 2);
    SkinButton(ui->btnEdit, 2);
    SkinButton(ui->btnDelete, 2);
    ui->cLogo->setPixmap(LoadLogo(1));

    QList<SavedRule> rules;
    try {
        WizardEditor renderer(hwRule(0));
        rules = LoadRules(renderer);
    } catch (const DbError &e) {
        showDbError(QStringLiteral("The saved rules could not be read."), e);
    }
    m_filling = true;
    for (const SavedRule &rule : rules)
        ui->ListView1->addTopLevelItem(makeItem(rule));
    m_filling = false;
}

void frmRewards::btnSave_Click(int Index)
{
    const Operation save(this);
    if (Title(Index)->text().isEmpty()) {
        MsgBox(QStringLiteral("This item needs a title before you can save it."), MsgButtons::Ok,
               MsgIcon::Information);
        return;
    }
    // The buttons take no focus on a click, so a field still open for editing has not been
    // stored yet: the focus moving on from its sentence editor stores it. (Clearing the focus
    // would not: that is how the window looks when it loses the front, and fields stay open.)
    QWidget *focus = QApplication::focusWidget();
    for (int i = 0; i < 2; ++i)
        if (inSentence(i, focus) && ControlSite::inConstituent(focus))
            btnSave(Index)->widget()->setFocus(Qt::OtherFocusReason);
    WizardEditor editor(hwRule(Index));
    const QStringList values = RuleEditorValues(editor);
    const RuleCheck error = CheckRule(RuleKind(Index), values, Clock::now());
    if (error != RuleError::None) {
        MsgBox(RuleErrorMessage(error), MsgButtons::Ok, MsgIcon::Information);
        return;
    }
    try {
        if (inEditMode(Index))
            updateRule(Index, values);
        else
            storeNewRule(Index, values);
    } catch (const ConflictError &e) {
        // The editor keeps its title and values; the administrator decides with the rule as
        // stored now in view.
        showConflict(m_editing[Index], e,
                     QStringLiteral("This rule was changed elsewhere since it was loaded. The list now shows "
                                    "it as it is stored; Save again to store yours over it."),
                     QStringLiteral("This rule was removed elsewhere since it was loaded. Save again to "
                                    "store yours as a new rule."));
        return;
    } catch (const DbError &e) {
        // Nothing of the editor is lost: the administrator may try again.
        showDbError(QStringLiteral("The rule could not be saved."), e);
        return;
    }
    ResetRule(Index);
}

void frmRewards::storeNewRule(int Index, const QStringList &values)
{
    WizardEditor renderer(hwRule(Index));
    const SavedRule rule = AddRule(renderer, RuleKind(Index), Title(Index)->text(), values);
    m_filling = true;
    // Newest first, as the list is loaded.
    ui->ListView1->insertTopLevelItem(0, makeItem(rule));
    m_filling = false;
}

void frmRewards::updateRule(int Index, const QStringList &values)
{
    QTreeWidgetItem *item = itemOf(m_editing[Index]);
    if (!item)
        throw DbError(DbError::NoCurrentRecord, QStringLiteral("The rule is no longer in the list."));
    SavedRule rule = ruleOf(item);
    // The values are this editor's kind, whatever kind a rule shown again after a conflict was
    // given elsewhere.
    rule.macro.Kind = static_cast<qint16>(Index);
    const bool active = isChecked(item);
    WizardEditor renderer(hwRule(Index));
    UpdateRule(renderer, rule, active, Title(Index)->text(), values);
    setItem(item, rule);
}

void frmRewards::setItem(QTreeWidgetItem *item, const SavedRule &rule)
{
    m_filling = true;
    showRule(item, rule);
    m_filling = false;
}

void frmRewards::showConflict(qint32 id, const ConflictError &conflict, const QString &changed,
                              const QString &removed)
{
    std::optional<SavedRule> now;
    if (!conflict.removed()) {
        try {
            // Rendered by an editor of its own: rendering resets an editor's field count until
            // it is painted again, and the window's editors may hold what is being typed.
            ControlSite site(OrvenControls::CLSID_HyperWizard, nullptr);
            WizardEditor renderer(&site);
            now = LoadRule(renderer, id);
        } catch (const DbError &e) {
            // The item stays as read, so the next write meets the same conflict and tries again.
            if (QTreeWidgetItem *item = itemOf(id))
                setItemActive(item, item->data(0, StoredFlagRole).toBool());
            showDbError(QStringLiteral("This rule was changed elsewhere and could not be read again."), e);
            return;
        }
    }
    QTreeWidgetItem *item = itemOf(id);
    if (now) {
        if (item)
            setItem(item, *now);
        MsgBox(changed, MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    // Changed into a row the list leaves out, it goes as a removed one does.
    if (item) {
        const bool selected = item->isSelected();
        delete item;
        // The selection must not move on to a neighbour that a Delete would then take.
        if (selected)
            ui->ListView1->clearSelection();
    }
    // Nothing is left to update; what is typed stays for a save as a new rule.
    for (int i = 0; i < 2; ++i)
        if (inEditMode(i) && m_editing[i] == id)
            leaveEditMode(i);
    MsgBox(removed, MsgButtons::Ok, MsgIcon::Exclamation);
}

QTreeWidgetItem *frmRewards::itemOf(qint32 id) const
{
    for (int i = 0; i < ui->ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = ui->ListView1->topLevelItem(i);
        if (macroOf(item).ID == id)
            return item;
    }
    return nullptr;
}

bool frmRewards::inEditMode(int Index) const
{
    return !Hilight(Index)->isHidden();
}

void frmRewards::ResetRule(int Index)
{
    Title(Index)->clear();
    hwRule(Index)->wizard()->Text(RuleDefaultData(RuleKind(Index)), QString(), true);
    leaveEditMode(Index);
}

void frmRewards::leaveEditMode(int Index)
{
    Hilight(Index)->hide();
    m_editing[Index] = 0;
}

void frmRewards::btnEdit_Click()
{
    const QList<QTreeWidgetItem *> selected = ui->ListView1->selectedItems();
    if (selected.isEmpty())
        return;
    const Macro m = macroOf(selected.first());
    const int kind = m.Kind;
    if (!WizardEditor(hwRule(kind)).Text(m.Details, QString(), true)) {
        // Only a row changed by hand can hold a choice the sentence does not have.
        MsgBox(QStringLiteral("This rule cannot be loaded into its editor."), MsgButtons::Ok,
               MsgIcon::Exclamation);
        ResetRule(kind);
        return;
    }
    Title(kind)->setText(m.TitleText);
    Hilight(kind)->show();
    m_editing[kind] = m.ID;
}

void frmRewards::ListView1_DblClick(QTreeWidgetItem *item)
{
    Q_UNUSED(item);
    if (!ui->ListView1->selectedItems().isEmpty())
        btnEdit_Click();
}

void frmRewards::btnDelete_Click()
{
    const QList<QTreeWidgetItem *> selected = ui->ListView1->selectedItems();
    if (selected.isEmpty())
        return;
    const Operation deleting(this);
    if (MsgBox(QStringLiteral("Are you sure you want to delete the selected item?"), MsgButtons::YesNo,
               MsgIcon::Question) != MsgResult::Yes)
        return;
    QTreeWidgetItem *item = selected.first();
    const Macro m = macroOf(item);
    try {
        DeleteRule(ruleOf(item));
    } catch (const ConflictError &e) {
        showConflict(m.ID, e,
                     QStringLiteral("This rule was changed elsewhere since the list was read. The list now "
                                    "shows it as it is stored; delete it again if it should go."),
                     QStringLiteral("This rule was already removed elsewhere."));
        return;
    } catch (const DbError &e) {
        showDbError(QStringLiteral("The rule could not be deleted."), e);
        return;
    }
    delete item;
    // The list moves its selection on to a neighbour; a second Delete and Yes must not remove
    // that rule as well.
    ui->ListView1->clearSelection();
    // An editor holding the deleted rule has nothing left to update.
    for (int i = 0; i < 2; ++i)
        if (inEditMode(i) && m_editing[i] == m.ID)
            ResetRule(i);
}

void frmRewards::ListView1_ItemCheck(QTreeWidgetItem *item)
{
    if (m_filling)
        return;
    const bool active = isChecked(item);
    if (active == item->data(0, StoredFlagRole).toBool())
        return;
    SavedRule rule = ruleOf(item);
    try {
        SetRuleActive(rule, active);
    } catch (const ConflictError &e) {
        // The item may have to leave the list: not while the list is still delivering the
        // click on it.
        const qint32 id = rule.macro.ID;
        QMetaObject::invokeMethod(
            this,
            [this, id, e] {
                showConflict(id, e,
                             QStringLiteral("This rule was changed elsewhere since the list was read. The "
                                            "list now shows it as it is stored."),
                             QStringLiteral("This rule was removed elsewhere since the list was read."));
            },
            Qt::QueuedConnection);
        return;
    } catch (const DbError &e) {
        setItemActive(item, !active);
        showDbError(QStringLiteral("The rule could not be switched."), e);
        return;
    }
    setItem(item, rule);
}

void frmRewards::setItemActive(QTreeWidgetItem *item, bool active)
{
    m_filling = true;
    item->setCheckState(0, active ? Qt::Checked : Qt::Unchecked);
    m_filling = false;
}

void frmRewards::ListView1_ItemClick(QTreeWidgetItem *item)
{
    Q_UNUSED(item);
    for (int i = 0; i < 2; ++i)
        if (inEditMode(i))
            ResetRule(i);
}

void frmRewards::hwRule_GotFocus(int Index)
{
    // Moving into the other editor abandons an unsaved edit; moving within the editor in edit
    // mode keeps it.
    if (inEditMode(Index))
        return;
    for (int i = 0; i < 2; ++i)
        if (inEditMode(i))
            ResetRule(i);
}

void frmRewards::Title_GotFocus(int Index)
{
    hwRule_GotFocus(Index);
}

// Whether w is sentence editor Index or one of its parts, the pop-ups of its field editors
// included.
bool frmRewards::inSentence(int Index, const QWidget *w) const
{
    for (; w; w = w->parentWidget())
        if (w == hwRule(Index)->widget())
            return true;
    return false;
}

void frmRewards::focusChanged(QWidget *old, QWidget *now)
{
    // The window coming back to the front is not a move between editors, nor is the focus
    // coming back from a pop-up of this window.
    if (!old || !now || now->window() != this)
        return;
    for (int i = 0; i < 2; ++i) {
        if (now == Title(i)) {
            Title_GotFocus(i);
        } else if (inSentence(i, now)) {
            // The focus moving among the sentence's own parts, its field editors and their
            // lists and calendars, does not enter it.
            if (!inSentence(i, old) && old->window() == this)
                hwRule_GotFocus(i);
        }
    }
}

void frmRewards::btnClose_Click()
{
    unload();
}

void frmRewards::CancelMap_Click()
{
    unload();
}

void frmRewards::cancelAction()
{
    ui->CancelMap->click();
}

void frmRewards::Form_Unload(int &cancel)
{
    Q_UNUSED(cancel);
    releaseOpener();
}
