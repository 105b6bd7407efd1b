#pragma once

#include <QString>
#include <QStringList>

#include <memory>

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
class InstanceLock
{
public:
    InstanceLock();
    ~InstanceLock();
    // False when another copy holds the lock.
    bool tryLock();

private:
    std::unique_ptr<QLockFile> m_lock;
};
