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
    Opened,  // connection open, settings loaded, upgrade level 1 applied
    Missing, // "Fatal Error - Cannot find database." was shown
    Refused, // the file exists but the program cannot use it (unusable, its settings unreadable, its
             // upgrade not possible now); the reason was shown
};

// Why the program cannot work with the database file at path, or "" when it can: an empty file
// holds no database, and every sale writes to the file and, beside it, to the engine's journal,
// so a read-only file, folder or disk will not do.
QString UnusableDatabaseReason(const QString &path);

// Opens the database named by GetDatabasePath(), loads Settings from its settings table and
// applies upgrade level 1 (the wide name columns). The caller ends the program unless Opened.
OpenOutcome OpenDatabase();

// The fatal message of a start that could not bring the file at path up to date, and why.
QString UpgradeFailedMessage(const QString &path, const QString &why);

// Loads the settings table into Settings(); stops at a second row of the same key.
void LoadSettings();

// Widens the six name and address columns of customers to 128 characters and changes nothing
// else: every row as it is, every key, the next key above all given so far, the table's own
// rules. Records level 1. All or nothing.
void ApplyUpgradeLevel1();
