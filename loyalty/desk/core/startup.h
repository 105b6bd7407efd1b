#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QLockFile;

// The whole command line (arguments after the program name, joined by blanks) is exactly
// "/uninstall": any other text, including none, is a normal start.
bool IsUninstallCommand(const QStringList &arguments);

// The marker whose presence ends every running copy within a second.
QString TerminateMarkerPath();
bool TerminateMarkerExists();
void DeleteTerminateMarker();
// Writes the marker, keeps it 4.32 seconds while the event loop turns, then deletes it.
void RunUninstall(int waitMilliseconds = 4320);

// The start's database work: opens the database, brings it up to date, and sets the rate in
// force to the shop's rate. False, after a fatal message, when there is no database or the
// program cannot serve it.
bool OpenAndUpgradeDatabase();

// One running copy per user and program folder on this computer. Nothing of it outlives the
// process, so a crashed copy never blocks the next start.
//
// The lock is first a name in the system's abstract socket namespace, made from the user and the
// program folder's identity (device and inode, so a symlinked path or a bind mount meets it too):
// it needs no folder and no environment. Then a lock file is taken in every folder of
// LockFolders() that this user can write: copies on two computers sharing the program folder meet
// there, and so does a copy in another network namespace, whose socket names are its own.
class InstanceLock
{
public:
    enum class Outcome
    {
        Locked,
        HeldElsewhere,   // another running copy on this computer holds it
        Unavailable,     // neither the socket nor any folder could take it: why() says why
        ForeignLockFile, // lockFile() names another computer (lockHost()), or none it can read
    };

    InstanceLock();
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    Outcome lock();
    // lock() == Locked.
    bool tryLock();
    // One line per folder tried: the folder and what keeps the lock out of it; a last one when
    // the socket could not be made either.
    const QString &why() const { return m_why; }
    // After ForeignLockFile: the file, and the computer it names ("" when it names none).
    const QString &lockFile() const { return m_lockFile; }
    const QString &lockHost() const { return m_lockHost; }

private:
    void release();

    int m_socket = -1;
    std::vector<std::unique_ptr<QLockFile>> m_locks;
    QString m_why;
    QString m_lockFile;
    QString m_lockHost;
};

// The folders the lock is taken in, in order: the user's runtime folder (XDG_RUNTIME_DIR), the
// temporary folder (TMPDIR, else /tmp), the program folder.
QStringList LockFolders();
// Why the lock cannot go into folder, or "": a folder that is missing, is read-only for this
// user or, being the runtime or temporary folder, belongs to another user and is not shared.
QString LockFolderProblem(const QString &folder, bool ownFolder);
