#include "wholefile.h"

#include "failurereason.h"
#include "desk/engine/faultinjection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return SystemReason(error);
}

// The error a test's fault sets for this step, or 0.
int injectedFault()
{
    return FaultInjection::active() ? FaultInjection::atFileStep() : 0;
}

// Why a write of the file failed, in words ("The disk is full.") where the file's own say
// nothing useful.
QString writeError(const QFileDevice &file, int error)
{
    return error != 0 ? systemError(error) : file.errorString();
}

// What a new file gets: everyone's read and write, less what the user's mask takes away.
QFile::Permissions newFilePermissions()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = 0666 & ~mask;
    QFile::Permissions p;
    if (mode & S_IRUSR)
        p |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & S_IWUSR)
        p |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & S_IRGRP)
        p |= QFile::ReadGroup;
    if (mode & S_IWGRP)
        p |= QFile::WriteGroup;
    if (mode & S_IROTH)
        p |= QFile::ReadOther;
    if (mode & S_IWOTH)
        p |= QFile::WriteOther;
    return p;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Takes the lock of the staged file at path on a descriptor of its own. Returns the descriptor,
// -1 when the file is no longer the one at path (a sweep took it in the instant after it was
// made: it is made again), or -2 when the disk keeps no locks (the file goes unlocked, and no
// sweep there can remove it either).
int lockStaged(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? -1 : -2;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK || error == EINTR ? -1 : -2;
    }
    struct stat held, named;
    if (::fstat(fd, &held) != 0 || ::lstat(name.constData(), &named) != 0 || !sameFile(held, named)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the staged file at path when no running write holds it: its lock is free, and it is
// still the file of that name once the lock is taken. False when it is left.
bool removeIfAbandoned(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held, named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        ::lstat(name.constData(), &named) == 0 && sameFile(held, named))
        removed = ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}

} // namespace

WholeFile::WholeFile(const QString &target) : m_target(target)
{
    // A link is followed, so that the file it names gets the new content and the link stays.
    const QFileInfo info(target);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        m_target = info.canonicalFilePath();
}

WholeFile::~WholeFile()
{
    cancel();
}

bool WholeFile::fail(const QString &why)
{
    m_error = why;
    cancel();
    return false;
}

bool WholeFile::open()
{
    cancel();
    m_written = 0;
    m_finished = false;
    m_error.clear();
    const QFileInfo info(m_target);
    if (info.isDir())
        return fail(QStringLiteral("It is a folder."));
    if (!info.dir().exists())
        return fail(QStringLiteral("The folder does not exist."));
    // Beside the target, so that replacing it is a rename within one folder.
    const QString pattern =
        info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX");
    for (int attempt = 0; attempt < 10; ++attempt) {
        m_staged = std::make_unique<QTemporaryFile>(pattern);
        errno = 0;
        if (!m_staged->open()) {
            const QString why = errno != 0 ? systemError(errno) : m_staged->errorString();
            m_staged.reset();
            return fail(why);
        }
        m_lock = lockStaged(m_staged->fileName());
        if (m_lock != -1)
            return true;
        m_staged.reset();
    }
    return fail(QStringLiteral("Another program keeps removing the file while it is being made."));
}

bool WholeFile::write(const QByteArray &bytes)
{
    return write(bytes.constData(), bytes.size());
}

bool WholeFile::write(const char *data, qint64 size)
{
    if (!m_staged || m_finished)
        return fail(QStringLiteral("The file is not open for writing."));
    if (const int fault = injectedFault())
        return fail(systemError(fault));
    errno = 0;
    if (m_staged->write(data, size) != size)
        return fail(writeError(*m_staged, errno));
    m_written += size;
    return true;
}

bool WholeFile::finish()
{
    if (m_finished)
        return true;
    if (!m_staged)
        return fail(QStringLiteral("The file is not open for writing."));
    // The last block waits in a buffer until here: a full disk refuses it only now.
    if (const int fault = injectedFault())
        return fail(systemError(fault));
    errno = 0;
    if (!m_staged->flush() || m_staged->error() != QFileDevice::NoError)
        return fail(writeError(*m_staged, errno));
    if (::fsync(m_staged->handle()) != 0)
        return fail(systemError(errno));
    struct stat st;
    if (::fstat(m_staged->handle(), &st) != 0)
        return fail(systemError(errno));
    if (st.st_size != m_written)
        return fail(QStringLiteral("Only %1 of %2 bytes reached the disk.").arg(st.st_size).arg(m_written));
    m_staged->close();
    m_finished = true;
    return true;
}

bool WholeFile::commit()
{
    if (!finish())
        return false;
    const QString staged = m_staged->fileName();
    m_staged->setPermissions(QFileInfo::exists(m_target) ? QFile::permissions(m_target)
                                                         : newFilePermissions());
    if (const int fault = injectedFault())
        return fail(systemError(fault));
    if (std::rename(QFile::encodeName(staged).constData(), QFile::encodeName(m_target).constData()) != 0)
        return fail(systemError(errno));
    m_staged->setAutoRemove(false);
    m_staged.reset();
    releaseLock();
    return true;
}

void WholeFile::cancel()
{
    // The temporary file removes itself, still under the lock.
    m_staged.reset();
    releaseLock();
    m_finished = false;
}

void WholeFile::releaseLock()
{
    if (m_lock >= 0)
        ::close(m_lock);
    m_lock = -1;
}

QString WholeFile::stagedPath() const
{
    return m_staged ? m_staged->fileName() : QString();
}

QString CannotSaveMessage()
{
    return QStringLiteral("Unable to save to the specified file. Make sure the disk is not full or "
                          "write-protected and that the file is not currently in use");
}

int RemoveAbandonedStagedFiles(const QString &folder)
{
    // The names WholeFile gives the staged files of databases (QTemporaryFile's six characters in
    // place of XXXXXX), and the engine's journal beside one.
    static const QRegularExpression staged(QStringLiteral("^\\..+\\.mdb\\.[A-Za-z0-9]{6}$"),
                                           QRegularExpression::CaseInsensitiveOption);
    const QString journal = QStringLiteral("-journal");
    if (folder.isEmpty())
        return 0;
    const QDir dir(folder);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    int removed = 0;
    for (const QString &name : names)
        if (staged.match(name).hasMatch() && removeIfAbandoned(dir.filePath(name)))
            ++removed;
    // A journal outlives its file only when that file was cut short, or has just been removed.
    for (const QString &name : names) {
        if (!name.endsWith(journal) || !staged.match(name.chopped(journal.size())).hasMatch())
            continue;
        const QString path = dir.filePath(name);
        if (!QFileInfo::exists(path.chopped(journal.size())) && !QFileInfo(path).isSymLink() &&
            QFile::remove(path))
            ++removed;
    }
    return removed;
}

void RemoveAbandonedStagedFiles(const QStringList &folders)
{
    QSet<QString> swept;
    for (const QString &folder : folders) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty() || swept.contains(canonical))
            continue;
        swept.insert(canonical);
        RemoveAbandonedStagedFiles(canonical);
    }
}
