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

enum class OpenOutcome {
    Opened,  // connection open, settings loaded, upgrade level 1 applied
    Missing, // "Fatal Error - Cannot find database." was shown
    Refused, // the file exists but the program cannot serve it; the reason was shown
};

// Why the program cannot work with the database file at path, or "" when it can: an empty file
// holds no database, and every sale writes to the file and, beside it, to the engine's journal,
// so a read-only file, folder or disk will not do.
QString UnusableDatabaseReason(const QString &path);

// Opens the database named by GetDatabasePath(), loads Settings from its settings table and
// applies upgrade level 1 (the wide name columns). The caller ends the program unless Opened:
// settings that cannot be read, or an upgrade that cannot be applied, refuse the file.
OpenOutcome OpenDatabase();

// The start's end for a database file the program cannot serve: the fatal message naming the
// file and why, and the connection closed.
void RefuseDatabase(const QString &path, const QString &why);
// Why a file is refused when an upgrade it needs could not be applied for the given reason.
QString NotUpToDateReason(const QString &why);

// The settings table of db. Throws DbError when it cannot be read, and when it holds a key
// twice (case ignored): which of the two values is meant cannot be told, and a load that
// stopped there would leave the keys after it out, the password among them.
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
