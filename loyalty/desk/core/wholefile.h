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
// The staged file (".<target's name>.XXXXXX") is held under an exclusive lock from the moment it
// is made until it has replaced the target or gone, so that RemoveAbandonedStagedFiles() can
// tell one that a write cut short (the program killed, a power cut) left behind from one that a
// running copy of the program is writing.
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
    void releaseLock();

    QString m_target;
    std::unique_ptr<QTemporaryFile> m_staged;
    // A descriptor of its own that holds the staged file's lock, through the checks after
    // finish() too, whatever opens and closes the file meanwhile.
    int m_lock = -1;
    qint64 m_written = 0;
    bool m_finished = false;
    QString m_error;
};

// What the user is told of a file that could not be written, the old one being kept.
QString CannotSaveMessage();

// Removes from folder the staged copies of database files (".<name>.mdb.XXXXXX", and the journal
// the engine keeps beside one) that a write cut short left behind: each is as large as the
// database and nothing else would ever remove it. A file that a running write still holds, or
// that this user cannot open to see whether one does, is left. Returns how many were removed.
int RemoveAbandonedStagedFiles(const QString &folder);
// The same for each of folders (the same folder named twice is swept once).
void RemoveAbandonedStagedFiles(const QStringList &folders);
