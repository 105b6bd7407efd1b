#include "frmalert.h"

#include "rtfreader.h"
#include "skins.h"
#include "ui_frmalert.h"

#include <QPointer>
#include <QShortcut>
#include <QTextCursor>

namespace {

QPointer<frmAlert> g_instance;

const QString Crlf = QStringLiteral("\r\n");

} // namespace

frmAlert *frmAlert::instance()
{
    if (!g_instance)
        g_instance = new frmAlert;
    return g_instance;
}

frmAlert *frmAlert::existing()
{
    return g_instance;
}

frmAlert::frmAlert(QWidget *parent) : FormBase(parent), ui(new Ui::frmAlert)
{
    ui->setupUi(this);
    ui->btnOK->onClick(this, &frmAlert::btnOK_Click);
    connect(ui->EnterMap, &QPushButton::clicked, this, &frmAlert::EnterMap_Click);
    // Enter and Escape both go to the hidden default-and-cancel button.
    for (const QKeySequence &key :
         {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Escape)})
        connect(new QShortcut(key, this), &QShortcut::activated, ui->EnterMap, &QPushButton::click);
    Form_Load();
}

frmAlert::~frmAlert()
{
    delete ui;
}

void frmAlert::Form_Load()
{
    SkinButton(ui->btnOK, 1);
    ui->cLogo->setPixmap(LoadLogo(1));
}

void frmAlert::Add(const QString &Title, const QString &Rule)
{
    // Escaped, so the clerk reads a title holding "\", "{" or "}" as it was written.
    m_alertBody += QStringLiteral("\\par") + Crlf + QStringLiteral("\\par") + Crlf +
                   QStringLiteral("\\b\\fs22 ") + RtfReader::escape(Title) + QStringLiteral("\\par") + Crlf +
                   QStringLiteral("\\b0\\fs20 ") + RtfReader::escape(Rule);
    // The first item's empty paragraphs are dropped: the list starts with its first title.
    m_textRtf =
        QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang4105{\\fonttbl{\\f0\\fswiss\\fcharset0 "
                       "Arial;}}") +
        Crlf + QStringLiteral("\\viewkind4\\uc1\\pard\\f0\\fs32") + m_alertBody.mid(12) + Crlf + u'}';
    RtfReader::read(m_textRtf, *ui->RichTextBox1->document());
    // The box's own cursor was carried along to the end as the items went in, and the box keeps
    // its cursor in view: back to the start, so the list shows from its first title.
    ui->RichTextBox1->moveCursor(QTextCursor::Start);
    m_alertPending = true;
}

void frmAlert::btnOK_Click()
{
    unload();
}

void frmAlert::EnterMap_Click()
{
    btnOK_Click();
}

void frmAlert::Form_Unload(int &cancel)
{
    Q_UNUSED(cancel);
    m_alertPending = false;
    m_alertBody.clear();
    emit dismissed();
}
