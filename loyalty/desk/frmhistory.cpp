#include "frmhistory.h"

#include "skins.h"
#include "ui_frmhistory.h"
#include "desk/core/dialogservice.h"
#include "desk/core/history.h"
#include "desk/core/ledger.h"

#include <QLabel>
#include <QTextBlock>

namespace {

QPointer<frmHistory> g_instance;

} // namespace

frmHistory *frmHistory::instance()
{
    if (!g_instance)
        g_instance = new frmHistory;
    return g_instance;
}

frmHistory *frmHistory::existing()
{
    return g_instance;
}

frmHistory::frmHistory(QWidget *parent) : FormBase(parent), ui(new Ui::frmHistory)
{
    ui->setupUi(this);
    // A stored layout holds whole points only; and where Courier New is missing, any
    // fixed-pitch face keeps the columns aligned.
    QFont mono = ui->txtHistory->font();
    mono.setPointSizeF(9.75);
    mono.setStyleHint(QFont::TypeWriter);
    mono.setFixedPitch(true);
    ui->txtHistory->setFont(mono);
    ui->btnClose->onClick(this, &frmHistory::btnClose_Click);
    ui->btnDelete->onClick(this, &frmHistory::btnDelete_Click);
    connect(ui->CancelMap, &QPushButton::clicked, this, &frmHistory::CancelMap_Click);
    Form_Load();
}

frmHistory::~frmHistory()
{
    delete ui;
}

void frmHistory::Form_Load()
{
    SkinButton(ui->btnClose, 1);
    SkinButton(ui->btnDelete, 1);
    ui->cLogo->setPixmap(LoadLogo(1));
}

void frmHistory::Populate(int Cust, QWidget *owner)
{
    m_historyOwner = owner;
    fill(Cust, QString());
}

void frmHistory::fill(int Cust, const QString &done)
{
    m_historyIds.clear();
    QVector<HistoryRow> rows;
    try {
        rows = LoadHistory(Cust);
    } catch (const std::exception &e) {
        // No lines without their transactions behind them.
        ui->txtHistory->clear();
        ShowFailure(done.isEmpty()
                        ? QStringLiteral("The customer's transactions could not be read.")
                        : done + QStringLiteral(", but the customer's transactions could not be read."),
                    e);
        return;
    }
    QString text;
    m_historyIds.reserve(rows.size());
    for (const HistoryRow &row : rows) {
        text += HistoryLine(row);
        m_historyIds.push_back(row.transactionId);
    }
    // Whole, in one go; the box reads each CR LF as one line break.
    ui->txtHistory->setPlainText(text);
}

void frmHistory::btnDelete_Click()
{
    if (m_historyIds.isEmpty())
        return;
    // The line where the selection begins in the text, whichever way it was drawn: a
    // selection made upwards names its top line, not the line it was started from.
    const int start = ui->txtHistory->textCursor().selectionStart();
    const int k = ui->txtHistory->document()->findBlock(start).blockNumber() + 1;
    if (k > m_historyIds.size()) {
        Beep();
        return;
    }
    const int id = m_historyIds.at(k - 1);
    const Operation deleting(this);
    try {
        const std::optional<HistoryRow> row = FindHistoryRow(id);
        if (!row)
            return;
        if (MsgBox(HistoryDeleteQuestion(*row), MsgButtons::YesNo) != MsgResult::Yes)
            return;
        DeleteHistoryRow(id);
        // Deleted: a failure to show the rows again must not be taken for the deletion's own.
        const QString deleted = QStringLiteral("The transaction was deleted");
        const int c = row->customerId;
        fill(c, deleted);
        if (m_historyOwner) {
            if (auto *points = m_historyOwner->findChild<QLabel *>(QStringLiteral("lblPoints")))
                points->setText(BalanceLabelText(c, deleted));
        }
    } catch (const std::exception &e) {
        ShowFailure(QStringLiteral("The transaction could not be deleted."), e);
    }
}

void frmHistory::btnClose_Click()
{
    unload();
}

void frmHistory::CancelMap_Click()
{
    btnClose_Click();
}

void frmHistory::cancelAction()
{
    ui->CancelMap->click();
}

void frmHistory::Form_Unload(int &cancel)
{
    Q_UNUSED(cancel);
    releaseOpener();
}
