#pragma once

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
    Opened,  // connection open, settings loaded (a failed settings load or upgrade is silent)
    Missing, // "Fatal Error - Cannot find database." was shown
    Refused, // the file exists but is not a database this program can use; the reason was shown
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
// applies upgrade level 1 (the wide name columns). The caller ends the program unless Opened.
OpenOutcome OpenDatabase();

// Loads the settings table into Settings(); stops at a second row of the same key.
void LoadSettings();

// Widens the six name and address columns of customers to 128 characters and changes nothing
// else: every row as it is, every key, the next key above all given so far, the table's own
// rules. Records level 1. All or nothing.
void ApplyUpgradeLevel1();
