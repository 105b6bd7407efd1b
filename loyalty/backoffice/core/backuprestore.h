#pragma once

#include <QString>

// The whole database backed up and restored as one file.

struct RestoreOutcome
{
    bool ok = false;
    QString error;
    // The database file is the restored one and Settings hold its settings, even when it could
    // not be opened (error says so, and its next use tries again).
    bool replaced = false;
};
// Copies file over the database, reopens it and puts its settings in force (pointsnow = points).
// The copy is made whole beside the database, proved to be a database of this program, opened
// with the key, brought to the current level and its settings read before the shop's file is
// replaced, under an exclusive lock on it; on any failure before that the database stays open
// on the previous file.
RestoreOutcome RestoreDatabase(const QString &file);

struct BackupOutcome
{
    bool ok = false;
    QString error;
};
// Copies the database file byte for byte to target (replacing it), under a read transaction on
// the open connection, so that no program writes to the file during the copy. The copy is
// checked throughout with the key before it replaces the target; on any failure the target is
// left as it was and the error begins with CannotSaveMessage().
BackupOutcome BackupDatabase(const QString &target);

// The folder and file name offered for a new backup: <program folder>/Backups (created when
// missing), "yyyy-MM-dd.mdb" from Clock::now().
QString DefaultBackupPath();
