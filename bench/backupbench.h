#pragma once

#include "childprocess.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The back office's backup of a shop, timed beside the sqlcipher shell making a copy of the same
// file with the same key and checking it, in interleaved runs. Each side runs as a child
// process, so its time includes its start and key check and its peak memory is its own.
//
// The shell's ".backup" writes its copy without the key (a plain SQLite file), so the shell's
// side attaches the copy with the key, writes it with sqlcipher_export() and runs quick_check on
// it: a keyed copy, checked, as the program's is.
struct BackupBenchResult : SideRuns
{
    qint64 bytes = 0; // the shop's file
};

// Runs both sides runs times each on copies of shop in workDir. Throws std::runtime_error when a
// side fails, or leaves a copy that does not open with the key, check whole and hold the shop's
// customers.
BackupBenchResult RunBackupBench(const QString &shop, const QString &workDir, int runs);

// The program's side, in the child: opens db (named loyalty.mdb, in the folder that stands for
// the program's) and backs it up to target as the settings window does. Exit code 0 when the
// backup was made.
int BackupBenchChild(const QString &db, const QString &target);

// The figures as table lines (medians, the ratio, peak memory) and as JSON.
QStringList BackupBenchLines(const BackupBenchResult &r);
QJsonObject BackupBenchJson(const BackupBenchResult &r);
