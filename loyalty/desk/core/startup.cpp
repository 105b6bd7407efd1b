#include "startup.h"

#include "database.h"
#include "dialogservice.h"
#include "schemaupgrade.h"
#include "settings.h"

#include "paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QThread>

#include <unistd.h>

bool IsUninstallCommand(const QStringList &arguments)
{
    return arguments.mid(1).join(u' ') == QLatin1String("/uninstall");
}

QString TerminateMarkerPath()
{
    return ProgramFile(QStringLiteral("terminate"));
}

bool TerminateMarkerExists()
{
    return QFile::exists(TerminateMarkerPath());
}

void DeleteTerminateMarker()
{
    QFile::remove(TerminateMarkerPath());
}

void RunUninstall(int waitMilliseconds)
{
    QFile marker(TerminateMarkerPath());
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        marker.write("terminate!\r\n");
        marker.close();
    }
    QDeadlineTimer deadline(waitMilliseconds);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    DeleteTerminateMarker();
}

InstanceLock::InstanceLock()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir(dir).exists())
        dir = QDir::tempPath();
    const QByteArray folder = QDir(ProgramFolder()).canonicalPath().toUtf8();
    const QString tag = QString::fromLatin1(QCryptographicHash::hash(folder, QCryptographicHash::Sha1).toHex().left(12));
    m_lock = std::make_unique<QLockFile>(
        QStringLiteral("%1/brightstub-loyalty-%2-%3.lock").arg(dir).arg(getuid()).arg(tag));
    m_lock->setStaleLockTime(0);
}

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock()
{
    return m_lock->tryLock(0);
}

bool OpenAndUpgradeDatabase()
{
    if (OpenDatabase() != OpenOutcome::Opened)
        return false;
    UpgradeSchema();
    // A step that could not run now is tried again at the next start; the desk does not serve
    // from a file it cannot count points on.
    if (const QString behind = SchemaBehind(); !behind.isEmpty()) {
        const QString path = DbConnection().path();
        DbConnection().close();
        MsgBox(UpgradeFailedMessage(path, behind), MsgButtons::Ok, MsgIcon::Critical);
        return false;
    }
    ResetPointRate();
    DbRecordset().close();
    return true;
}
