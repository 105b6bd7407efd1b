#pragma once

#include <QString>

#include <functional>

// The whole database backed up and restored as one file.
//
// Each copy is staged beside its target and held locked until it replaces the target or is
// removed (WholeFile); a copy cut short (the program killed, a power cut) is removed before the
// next copy into that folder and at the next start (RemoveAbandonedStagedFiles()).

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
// with the key, checked throughout (every page read and proved by the cipher, the structure of
// every table: PRAGMA quick_check, a read of the file), brought to the current level and its
// settings read before the shop's file is replaced, under an exclusive lock on it; on any failure
// before that the database stays open on the previous file. The error opens with the side that
// failed: the chosen file ("The file ... cannot be restored: ..."), another program's hold on the
// database, or the database's folder and its disk ("The database cannot be replaced ...").
RestoreOutcome RestoreDatabase(const QString &file);

struct BackupOutcome
{
    bool ok = false;
    QString error;
};
// How far a backup has come, in thousandths: the copy, then its check. Called often; only a
// change of the figure is reported.
using BackupProgress = std::function<void(int permille)>;

// Copies the database file byte for byte to target (replacing it), under a read transaction on
// the open connection, so that no program writes to the file during the copy. The copy is
// opened with the key and checked throughout (PRAGMA quick_check: every page read and proved by
// the cipher, at about the cost of one more read of the file) before it replaces the target. On
// any failure the target is left as it was, and the error opens with the side that failed:
// DamagedDatabaseMessage() when the database itself is damaged, another program's hold on the
// database, a database that could not be read, else CannotSaveMessage() (the target).
BackupOutcome BackupDatabase(const QString &target, const BackupProgress &progress = {});

// The backup's refusal of a damaged database: no backup of it can be made, and what to do.
QString DamagedDatabaseMessage();

// The folder and file name offered for a new backup: <program folder>/Backups (created when
// missing), "yyyy-MM-dd.mdb" from Clock::now().
QString DefaultBackupPath();
