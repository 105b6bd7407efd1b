#include "frmalert.h"

#include "rtfreader.h"
#include "skins.h"
#include "ui_frmalert.h"

#include <QPointer>
#include <QShortcut>
#include <QTextCursor>

namespace {

QPointer<frmAlert> g_instance;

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
    // The first item of a list starts the box's document afresh; it showed the last list until
    // now. Titles and sentences are escaped: the clerk reads "\", "{" or "}" as written.
    if (m_alertBody.isEmpty())
        m_reader = std::make_unique<RtfReader>(*ui->RichTextBox1->document());
    m_reader->append(m_alertBody.add(Title, Rule));
    // The box's own cursor was carried along to the end as the first item went in, and the box
    // keeps its cursor in view: back to the start, so the list shows from its first title.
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
