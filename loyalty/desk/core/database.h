#pragma once

#include "settings.h"
#include "desk/engine/connection.h"
#include "desk/engine/recordset.h"

#include <QByteArray>
#include <QString>

// The program's one connection to its database and the scratch recordset windows reuse.
Connection &DbConnection();
Recordset &DbRecordset();

// The fixed database password; it is also the key the file is encrypted with.
QByteArray DatabasePassword();

enum class OpenOutcome
{
    Opened,  // connection open, settings loaded, upgrade level 1 applied
    Missing, // "Fatal Error - Cannot find database." was shown
    Refused, // the file exists but the program cannot serve it; the reason was shown
};

// Why the file at path cannot be read as a database, or "" when it can: a folder of that name, a
// file the program is not allowed to read, an empty file.
QString UnreadableDatabaseReason(const QString &path);
// Why no file can be made in folder (a journal, a file staged to replace another), or "": the
// folder or its disk is read-only.
QString ReadOnlyFolderReason(const QString &folder);
// Why the program cannot work with the database file at path, or "" when it can: whatever
// UnreadableDatabaseReason() names, and, as every sale writes to the file and, beside it, to the
// engine's journal, a read-only file, folder or disk.
QString UnusableDatabaseReason(const QString &path);

// Opens the database named by GetDatabasePath(), loads Settings from its settings table and
// applies upgrade level 1 (the wide name columns). The caller ends the program unless Opened:
// settings that cannot be read, or an upgrade that cannot be applied, refuse the file.
OpenOutcome OpenDatabase();

// The way back from a damaged database file: the latest backup restored.
QString RestoreLatestBackupAdvice();
// RestoreLatestBackupAdvice() for damage that a failure met in the program's own database file,
// "" for any other failure.
QString DamagedDatabaseAdvice(const std::exception &e);

// The start's end for a database file the program cannot serve: the fatal message naming the
// file and why, and the connection closed.
void RefuseDatabase(const QString &path, const QString &why);
// Why a file is refused when an upgrade it needs could not be applied for the given reason.
QString NotUpToDateReason(const QString &why);

// The settings table of db. Throws DbError when it cannot be read, and when it holds a key
// twice (case ignored): which of the two values is meant cannot be told, and a load that
// stopped there would leave the keys after it out, the password among them. The event loop
// turns after each row (user input excluded).
SettingsCollection ReadSettings(Connection &db);
// Loads the settings table into Settings() (DbRecordset is left on the query). Throws as
// ReadSettings, leaving Settings as it was.
void LoadSettings();

// Widens the six name and address columns of customers to 128 characters and changes nothing
// else: every row as it is, every key, the next key above all given so far, the table's own
// rules. Records level 1 in the table. All or nothing; throws DbError.
void UpgradeLevel1(Connection &db);
// UpgradeLevel1 on the program's database, recorded in Settings too, and said.
void ApplyUpgradeLevel1();
