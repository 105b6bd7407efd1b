#include "startup.h"

#include "database.h"
#include "schemaupgrade.h"
#include "settings.h"

#include "failurereason.h"
#include "paths.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

namespace {

enum class Holder
{
    ThisComputer,
    OtherComputer,
    Unknown
};

// The computer a held lock file names, judged as QLockFile judges it: by the host name, then by
// the machine id it writes on the fourth line (a computer cloned from another keeps its name).
// QLockFile never clears another computer's file, whatever its age; this computer's file it
// clears once the copy that wrote it is gone, so a held one here is a running copy.
Holder LockHolder(const QLockFile &lock, const QString &path, QString *host)
{
    qint64 pid = 0;
    QString application;
    if (!lock.getLockInfo(&pid, host, &application))
        return Holder::Unknown;
    if (!host->isEmpty() && *host != QSysInfo::machineHostName())
        return Holder::OtherComputer;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray machine;
        for (int line = 0; line < 4 && !file.atEnd(); ++line)
            machine = file.readLine();
        machine = machine.trimmed();
        if (!machine.isEmpty() && machine != QSysInfo::machineUniqueId())
            return Holder::OtherComputer;
    }
    return Holder::ThisComputer;
}

} // namespace

InstanceLock::InstanceLock() = default;

InstanceLock::~InstanceLock()
{
    release();
}

void InstanceLock::release()
{
    m_locks.clear();
    if (m_socket >= 0)
        ::close(m_socket);
    m_socket = -1;
}

InstanceLock::Outcome InstanceLock::lock()
{
    release();
    m_why.clear();
    m_lockFile.clear();
    m_lockHost.clear();

    // The socket's name is the user's and the program folder's; the system lets one socket have
    // it and frees it with the process. Close-on-exec keeps it from outliving us in a child.
    QString socketProblem;
    struct stat folderStat;
    if (::stat(QFile::encodeName(ProgramFolder()).constData(), &folderStat) == 0) {
        const QByteArray name = "brightstub-loyalty-" + QByteArray::number(getuid()) + '-' +
                                QByteArray::number(quint64(folderStat.st_dev), 16) + '-' +
                                QByteArray::number(quint64(folderStat.st_ino), 16);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // A leading NUL byte puts the name in the abstract namespace: no file, no folder.
        std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            socketProblem = SystemReason(errno);
        } else if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), length) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EADDRINUSE)
                return Outcome::HeldElsewhere;
            socketProblem = SystemReason(error);
        } else {
            m_socket = fd;
        }
    } // else the program folder's own line below says what is wrong with it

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
            const QString path = folder + u'/' + name;
            auto lock = std::make_unique<QLockFile>(path);
            lock->setStaleLockTime(0);
            if (lock->tryLock(0)) {
                m_locks.push_back(std::move(lock));
                continue;
            }
            if (lock->error() == QLockFile::LockFailedError) {
                QString host;
                Holder holder = LockHolder(*lock, path, &host);
                if (holder == Holder::Unknown) {
                    // A file that says nothing yet may be one that another copy is writing right
                    // now: give it a moment.
                    if (lock->tryLock(500)) {
                        m_locks.push_back(std::move(lock));
                        continue;
                    }
                    holder = LockHolder(*lock, path, &host);
                }
                release();
                if (holder == Holder::ThisComputer)
                    return Outcome::HeldElsewhere;
                m_lockFile = QDir::toNativeSeparators(path);
                m_lockHost = holder == Holder::OtherComputer ? host : QString();
                return Outcome::ForeignLockFile;
            }
            problem = QStringLiteral("The lock file cannot be made there.");
        }
        m_why += QStringLiteral("\r\n\"%1\": %2").arg(QDir::toNativeSeparators(folder), problem);
    }
    if (m_socket < 0 && m_locks.empty()) {
        if (!socketProblem.isEmpty())
            m_why += QStringLiteral("\r\nNor can this computer hold it: %1").arg(socketProblem);
        return Outcome::Unavailable;
    }
    m_why.clear();
    return Outcome::Locked;
}

bool InstanceLock::tryLock()
{
    return lock() == Outcome::Locked;
}

bool OpenAndUpgradeDatabase()
{
    // Copies of the database that a backup or restore cut short left behind, each as large as it.
    RemoveAbandonedStagedFiles({ProgramFolder(), QFileInfo(GetDatabasePath()).canonicalPath(),
                                ProgramFile(QStringLiteral("Backups"))});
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
