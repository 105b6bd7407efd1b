#pragma once

#include <QString>

// The whole database backed up and restored as one file.

struct RestoreOutcome
{
    bool ok = false;
    // The file replaced the database and Settings are its settings, even where it could not be
    // opened yet (error says so; it opens when it is next used).
    bool replaced = false;
    QString error;
};
// Copies file over the database, reopens it and loads its settings into Settings (pointsnow =
// points). The file is proved to be a database of this program, opened with the key, and its
// settings are read, before the shop's file is replaced; on any failure before that the database
// stays on the previous file.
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
