#include "startup.h"

#include "database.h"
#include "schemaupgrade.h"
#include "settings.h"

#include "failurereason.h"
#include "paths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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

QStringList LockFolders()
{
    QStringList folders;
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); !runtime.isEmpty())
        folders << runtime;
    folders << QDir::tempPath() << ProgramFolder();
    return folders;
}

QString LockFolderProblem(const QString &folder, bool ownFolder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        return errno == ENOENT ? QStringLiteral("It does not exist.") : SystemReason(errno);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("It is not a folder.");
    // Another user's runtime or temporary folder (left by a non-login su) is not this user's to
    // fill, even where root could; a shared one like /tmp is everyone's.
    const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
    if (ownFolder && st.st_uid != getuid() && !shared)
        return QStringLiteral("It belongs to another user.");
    if (::faccessat(AT_FDCWD, native.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        if (errno == EROFS)
            return QStringLiteral("It is on a read-only disk.");
        if (errno == EACCES || errno == EPERM)
            return QStringLiteral("This user cannot write to it.");
        return SystemReason(errno);
    }
    return QString();
}

InstanceLock::InstanceLock() = default;

InstanceLock::~InstanceLock() = default;

InstanceLock::Outcome InstanceLock::lock()
{
    m_locks.clear();
    m_why.clear();
    const QByteArray programFolder = QDir(ProgramFolder()).canonicalPath().toUtf8();
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(programFolder, QCryptographicHash::Sha1).toHex().left(12));
    const QString name = QStringLiteral("brightstub-loyalty-%1-%2.lock").arg(getuid()).arg(tag);
    const QStringList folders = LockFolders();
    QStringList seen;
    for (int i = 0; i < folders.size(); ++i) {
        const QString &folder = folders.at(i);
        const QString canonical = QDir(folder).canonicalPath();
        if (!canonical.isEmpty() && seen.contains(canonical))
            continue;
        seen << canonical;
        QString problem = LockFolderProblem(folder, /*ownFolder=*/i < folders.size() - 1);
        if (problem.isEmpty()) {
            auto lock = std::make_unique<QLockFile>(folder + u'/' + name);
            lock->setStaleLockTime(0);
            if (lock->tryLock(0)) {
                m_locks.push_back(std::move(lock));
                continue;
            }
            if (lock->error() == QLockFile::LockFailedError) {
                m_locks.clear();
                return Outcome::HeldElsewhere;
            }
            problem = QStringLiteral("The lock file cannot be made there.");
        }
        m_why += QStringLiteral("\r\n\"%1\": %2").arg(QDir::toNativeSeparators(folder), problem);
    }
    if (m_locks.empty())
        return Outcome::Unavailable;
    m_why.clear();
    return Outcome::Locked;
}

bool InstanceLock::tryLock()
{
    return lock() == Outcome::Locked;
}

bool OpenAndUpgradeDatabase()
{
    if (OpenDatabase() != OpenOutcome::Opened)
        return false;
    // Every profile and purchase needs the current schema: a file that could not be brought up
    // to it is not served, and the next start tries again.
    if (const QString why = UpgradeSchema(); !why.isEmpty()) {
        RefuseDatabase(GetDatabasePath(), NotUpToDateReason(why));
        return false;
    }
    ResetPointRate();
    DbRecordset().close();
    return true;
}
