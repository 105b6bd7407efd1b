#include "module1.h"

#include "controllibrary.h"
#include "formbase.h"
#include "frmscan.h"
#include "frmsplash.h"
#include "desk/core/damagecheck.h"
#include "desk/core/database.h"
#include "desk/core/dialogservice.h"
#include "desk/core/settings.h"
#include "desk/core/startup.h"
#include "desk/engine/faultinjection.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {
bool g_ended = false;
std::unique_ptr<InstanceLock> g_lock;
std::unique_ptr<DamageCheck> g_damageCheck;

void stopDamageCheck()
{
    if (!g_damageCheck)
        return;
    g_damageCheck->requestInterruption();
    g_damageCheck->wait();
    g_damageCheck.reset();
}

// Damage anywhere in the file is told at the start, not first where the clerk meets it: looked
// for meanwhile, without holding the start up.
void lookForDamage()
{
    stopDamageCheck();
    // A test that counts the engine's steps counts no others.
    if (FaultInjection::active())
        return;
    const QString path = DbConnection().path();
    g_damageCheck = std::make_unique<DamageCheck>(path, DatabasePassword());
    DamageCheck *check = g_damageCheck.get();
    QObject::connect(check, &QThread::finished, qApp, [check, path] {
        if (check != g_damageCheck.get() || check->damagedCount() == 0)
            return;
        const QString text = DamageCheck::Message(path, check->damagedPages(), check->damagedCount());
        qCritical("%s", qPrintable(text));
        FormBase::whenIdle([text] {
            if (!ProgramEnded())
                MsgBox(text, MsgButtons::Ok, MsgIcon::Critical);
        });
    });
    check->start(QThread::LowPriority);
}
} // namespace

QString VersionText()
{
    return QStringLiteral("v.%1-%2-%3")
        .arg(LOYALTY_VERSION_MAJOR)
        .arg(LOYALTY_VERSION_MINOR)
        .arg(LOYALTY_VERSION_PATCH);
}

int StartProgram(const QStringList &arguments)
{
    if (IsUninstallCommand(arguments)) {
        RunUninstall();
        return 0;
    }
    if (TerminateMarkerExists())
        DeleteTerminateMarker();

    g_lock = std::make_unique<InstanceLock>();
    switch (g_lock->lock()) {
    case InstanceLock::Outcome::Locked:
        break;
    case InstanceLock::Outcome::HeldElsewhere:
        g_lock.reset();
        MsgBox(QStringLiteral(
            "Unable to run application - There is another instance of Brightstub Loyalty open."));
        return 0;
    case InstanceLock::Outcome::Unavailable: {
        // Without its lock the program cannot keep a second copy out, and the rest of it counts on
        // being the only one: its settings in memory, the once-per-run questions. Starting anyway
        // would be guessing; the folders and their reasons tell the shop what to mend.
        const QString why = g_lock->why();
        g_lock.reset();
        MsgBox(QStringLiteral("Unable to run application - Brightstub Loyalty cannot make sure that no other "
                              "copy of it is open: none of these folders can hold its lock.") +
                   why,
               MsgButtons::Ok, MsgIcon::Critical);
        return 1;
    }
    case InstanceLock::Outcome::ForeignLockFile: {
        // Nothing clears a lock file that another computer left, and this computer cannot tell
        // whether that copy still runs: only someone who can look there can.
        const QString file = g_lock->lockFile(), host = g_lock->lockHost();
        g_lock.reset();
        MsgBox(host.isEmpty()
                   ? QStringLiteral("Unable to run application - The lock file \"%1\" does not say on which "
                                    "computer Brightstub Loyalty is open with this program folder. If it is "
                                    "not open on any computer, delete that file and start again.")
                         .arg(file)
                   : QStringLiteral("Unable to run application - The lock file \"%1\" says that Brightstub "
                                    "Loyalty is open on the computer \"%2\" with this program folder. If it "
                                    "is not open there, delete that file and start again.")
                         .arg(file, host),
               MsgButtons::Ok, MsgIcon::Critical);
        return 1;
    }
    }

    // Every window holds controls of the control library: without it no window can open.
    if (const QString fatal = ControlLibrary::check(); !fatal.isEmpty()) {
        g_lock.reset();
        qCritical("%s", qPrintable(fatal));
        MsgBox(fatal, MsgButtons::Ok, MsgIcon::Critical);
        return 1;
    }

    if (!OpenAndUpgradeDatabase()) {
        g_lock.reset();
        return 1;
    }
    lookForDamage();

    auto *splash = new frmSplash;
    splash->show();
    splash->startTimer1();
    return -1;
}

int Main(const QStringList &arguments)
{
    const int code = StartProgram(arguments);
    if (code >= 0)
        return code;
    return QApplication::exec();
}

void CloseApplication()
{
    DbRecordset().close();
    DbConnection().close();
    if (QWidget *main = frmScan::existing())
        main->hide();
    EndProgram();
}

void EndProgram()
{
    g_ended = true;
    for (QWidget *w : QApplication::topLevelWidgets())
        w->hide();
    QCoreApplication::exit(0);
    // An operation still running (the marker seen while a reward check yields) finishes on
    // windows and a database that are still there; they go once it has returned.
    FormBase::whenIdle([] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            w->hide();
            w->deleteLater();
        }
        DbRecordset().close();
        DbConnection().close();
        stopDamageCheck();
        g_lock.reset();
    });
}

bool ProgramEnded()
{
    return g_ended;
}

void ResetProgramEnded()
{
    g_ended = false;
}
