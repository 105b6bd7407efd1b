#include "wholefile.h"

#include "failurereason.h"
#include "desk/engine/faultinjection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
    m_staged = std::make_unique<QTemporaryFile>(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                                QStringLiteral(".XXXXXX"));
    errno = 0;
    if (!m_staged->open()) {
        const QString why = errno != 0 ? systemError(errno) : m_staged->errorString();
        m_staged.reset();
        return fail(why);
    }
    return true;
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
    return true;
}

void WholeFile::cancel()
{
    // The temporary file removes itself.
    m_staged.reset();
    m_finished = false;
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
