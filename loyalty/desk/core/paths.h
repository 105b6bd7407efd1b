#pragma once

#include <QString>

// The program folder: the executable's folder, or the folder named by LOYALTY_HOME.
QString ProgramFolder();
// A file in the program folder.
QString ProgramFile(const QString &name);

// One value of an ini file; "" when the file, the section or the key is missing.
// Sections and keys are matched without regard to case; at most 254 characters come back.
QString ReadIni(const QString &section, const QString &key, const QString &fileName);

// The database file: loyalty.ini's [Loyalty] Path, a folder or a full path ending in .mdb,
// else loyalty.mdb in the program folder. A relative Path is taken from the program folder.
QString GetDatabasePath();
