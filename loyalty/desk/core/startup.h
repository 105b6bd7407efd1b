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

// One running copy per user and program folder. The lock goes with the process, so a
// crashed copy never blocks the next start.
//
// The lock is taken in every folder of LockFolders() that this user can write: copies started
// with other environments (a non-login su keeps another user's runtime folder) still meet in
// the program folder, and a copy whose usual folders are closed to it still finds one.
class InstanceLock
{
public:
    enum class Outcome
    {
        Locked,
        HeldElsewhere, // another running copy holds it
        Unavailable,   // no folder could take it: why() says what each folder lacks
    };

    InstanceLock();
    ~InstanceLock();
    Outcome lock();
    // lock() == Locked.
    bool tryLock();
    // One line per folder tried: the folder and what keeps the lock out of it.
    const QString &why() const { return m_why; }

private:
    std::vector<std::unique_ptr<QLockFile>> m_locks;
    QString m_why;
};

// The folders the lock is taken in, in order: the user's runtime folder (XDG_RUNTIME_DIR), the
// temporary folder (TMPDIR, else /tmp), the program folder.
QStringList LockFolders();
// Why the lock cannot go into folder, or "": a folder that is missing, is read-only for this
// user or, being the runtime or temporary folder, belongs to another user and is not shared.
QString LockFolderProblem(const QString &folder, bool ownFolder);
