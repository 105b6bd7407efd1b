#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QTemporaryFile;

// A file the program writes for the shop (an export, the template, a backup), written whole or
// not at all. The new content goes to a file beside the target; every write, the last buffered
// block and the disk's own flush are checked, and the size on the disk must be what was
// written, before anything replaces the target. Whatever fails, a file that was there before is
// left as it was, and the staged file is removed.
//
// Every write of such a file goes through here, so this is the one place to make one fail.
class WholeFile
{
public:
    explicit WholeFile(const QString &target);
    ~WholeFile();
    WholeFile(const WholeFile &) = delete;
    WholeFile &operator=(const WholeFile &) = delete;

    bool open();
    bool write(const QByteArray &bytes);
    bool write(const char *data, qint64 size);
    // Flushes and syncs the staged file and checks its size; afterwards stagedPath() holds the
    // whole content and may be read and checked before commit().
    bool finish();
    // finish() when not done yet, then the staged file replaces the target.
    bool commit();
    // Drops the staged file; the target stays as it was.
    void cancel();

    QString stagedPath() const;
    const QString &target() const { return m_target; }
    // Why the last step failed.
    const QString &errorString() const { return m_error; }

private:
    bool fail(const QString &why);

    QString m_target;
    std::unique_ptr<QTemporaryFile> m_staged;
    qint64 m_written = 0;
    bool m_finished = false;
    QString m_error;
};

// What the user is told of a file that could not be written, the old one being kept.
QString CannotSaveMessage();
