#include "frmimport.h"

#include "frmadmin.h"
#include "ui_frmimport.h"
#include "backoffice/core/backuprestore.h"
#include "backoffice/core/customerimport.h"
#include "backoffice/core/customerimporter.h"
#include "desk/core/database.h"
#include "desk/core/csvfile.h"
#include "desk/core/dialogservice.h"
#include "desk/core/failurereason.h"
#include "desk/core/wholefile.h"
#include "desk/frmbrowse.h"
#include "desk/frmhistory.h"
#include "desk/frmprofile.h"
#include "desk/skins.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace {

QPointer<frmImport> g_instance;

const QString CsvFilter = QStringLiteral("Customer Profiles (CSV)|*.csv");

// A customer window holds rows and keys of the file it was opened on; after a restore it
// would write them into whoever holds those keys in the restored file.
bool customerWindowOpen()
{
    const QList<QWidget *> windows{frmProfile::existing(), frmHistory::existing(), frmBrowse::existing()};
    return std::any_of(windows.begin(), windows.end(), [](const QWidget *w) { return w && w->isVisible(); });
}

} // namespace

bool frmImport::ImportWarned = false;

frmImport *frmImport::instance()
{
    if (!g_instance)
        g_instance = new frmImport;
    return g_instance;
}

frmImport *frmImport::existing()
{
    return g_instance;
}

frmImport::frmImport(QWidget *parent) : FormBase(parent), ui(new Ui::frmImport)
{
    ui->setupUi(this);
    ui->btnTemp->onClick(this, &frmImport::btnTemp_Click);
    ui->btnBrowse->onClick(this, &frmImport::btnBrowse_Click);
    ui->btnCancel->onClick(this, &frmImport::btnCancel_Click);
    connect(ui->CancelMap, &QPushButton::clicked, this, &frmImport::CancelMap_Click);
    Form_Load();
}

frmImport::~frmImport()
{
    delete ui;
}

void frmImport::Form_Load()
{
    SkinButton(ui->btnCancel, 1);
    SkinButton(ui->btnBrowse, 2);
    SetHandCursor(ui->btnTemp);
    ui->cLogo->setPixmap(LoadLogo(1));
    ui->ProgressBar1->hide();
}

void frmImport::btnTemp_Click()
{
    if (busy())
        return;
    const Operation saving(this);
    // An existing file is replaced without a second question.
    const QString path =
        DialogService::instance().saveFile({QStringLiteral("Save Template"), CsvFilter, QStringLiteral("csv"),
                                            QString(), /*confirmOverwrite=*/false});
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveTemplate(path, &error))
        MsgBox(CannotSaveMessage() + QStringLiteral("\r\n\r\n") + error, MsgButtons::Ok, MsgIcon::Critical);
}

void frmImport::btnBrowse_Click()
{
    // The import yields to the message loop; a second one inside it would interleave rows.
    if (busy())
        return;
    // An import or a restore is never left half done: the window stays until it has finished.
    const Operation choosing(this);
    const QString path = DialogService::instance().openFile(
        {QStringLiteral("Import/Restore"), CsvFilter + QStringLiteral("|Microsoft Database(MDB)|*.mdb"),
         QStringLiteral("csv"), QString()});
    if (path.isEmpty())
        return;
    const QString type = path.right(4).toLower();
    if (type == QLatin1String(".mdb"))
        restoreFile(path);
    else if (type == QLatin1String(".csv"))
        importFile(path);
    else
        unload();
}

void frmImport::importFile(const QString &path)
{
    setCursor(Qt::WaitCursor);
    Recordset rs;
    try {
        rs = OpenCsvFile(path);
    } catch (const std::exception &e) {
        unsetCursor();
        LogFailure(QStringLiteral("The import file could not be opened:"), e);
        MsgBox(QStringLiteral("The file could not be opened.\r\n") + FailureReason(e), MsgButtons::Ok,
               MsgIcon::Exclamation);
        return;
    }
    unsetCursor();
    if (!rs.isOpen())
        return;

    if (const int rows = rs.recordCount(); rows > 0)
        ui->ProgressBar1->setMaximum(rows);

    QStringList columns;
    for (int i = 0; i < rs.fieldCount(); ++i)
        columns << rs.fieldName(i);
    if (const auto undefined = UndefinedColumn(columns)) {
        MsgBox(UndefinedColumnMessage(*undefined));
        return;
    }

    if (!ImportWarned) {
        if (MsgBox(ImportWarningMessage(), MsgButtons::OkCancel, MsgIcon::Information) != MsgResult::Ok)
            return;
        ImportWarned = true;
    }

    ui->ProgressBar1->setValue(0);
    ui->ProgressBar1->show();
    std::optional<CustomerImporter> importer;
    try {
        importer.emplace(DbConnection(), columns);
    } catch (const std::exception &e) {
        LogFailure(QStringLiteral("The import could not begin:"), e);
        MsgBox(ImportFailureReport(1, {{}, FailureReason(e)}));
        return;
    }
    // Yielding costs more than a row; a few times a frame keeps the window live.
    QElapsedTimer sinceYield;
    sinceYield.start();
    rs.moveFirst();
    for (;;) {
        if (rs.eof()) {
            if (!importer->finish())
                break;
            ui->ProgressBar1->setValue(importer->committedRows());
            ui->ProgressBar1->hide();
            MsgBox(ImportSuccessMessage(), MsgButtons::Ok, MsgIcon::Information);
            unload();
            return;
        }
        const bool stored = importer->importRow(rs);
        rs.moveNext();
        if (!stored)
            break;
        if (sinceYield.elapsed() >= 10) {
            QCoreApplication::processEvents();
            sinceYield.restart();
        }
        // Rows count once they are committed: a row the bar shows is one a crash cannot take back.
        ui->ProgressBar1->setValue(importer->committedRows());
    }
    // Rows before the failed one stay; the report tells the administrator which to remove.
    ui->ProgressBar1->setValue(importer->committedRows());
    MsgBox(ImportFailureReport(importer->failedRow(), importer->failure()));
}

void frmImport::restoreFile(const QString &path)
{
    if (customerWindowOpen()) {
        MsgBox(QStringLiteral("The database cannot be restored while a customer's profile, history or the "
                              "customer list is open. Please close them and try again."),
               MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    // The copy, its check and an older file's upgrade keep the event loop waiting: busy over
    // every window, not only this one.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const RestoreOutcome outcome = RestoreDatabase(path);
    QGuiApplication::restoreOverrideCursor();
    if (!outcome.replaced) {
        MsgBox(outcome.error, MsgButtons::Ok, MsgIcon::Exclamation);
        return;
    }
    // Restored, though perhaps not open yet ("The backup was restored, but ...").
    if (outcome.ok)
        MsgBox(QStringLiteral("The restoration was successful."), MsgButtons::Ok, MsgIcon::Information);
    else
        MsgBox(outcome.error, MsgButtons::Ok, MsgIcon::Exclamation);
    // The settings window shows the restored settings, or its OK would write the old ones back.
    if (frmAdmin *admin = frmAdmin::existing())
        admin->SetVals();
    unload();
}

void frmImport::btnCancel_Click()
{
    unload();
}

void frmImport::CancelMap_Click()
{
    btnCancel_Click();
}

void frmImport::cancelAction()
{
    ui->CancelMap->click();
}

void frmImport::Form_Unload(int &cancel)
{
    Q_UNUSED(cancel);
    releaseOpener();
}
