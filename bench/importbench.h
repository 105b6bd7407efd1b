#pragma once

#include "childprocess.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The customer CSV import of a shop moving in, timed beside the sqlcipher shell's .import of the
// same rows into a copy of the same empty database (same key), in interleaved runs. Each side
// runs as a child process, so its time includes its start and key check and its peak memory
// is its own.
struct ImportBenchResult : SideRuns
{
    int rows = 0;
};

// Writes the rows (cached in workDir) and runs both sides runs times each. Throws
// std::runtime_error when a side fails or leaves another number of customers than rows.
ImportBenchResult RunImportBench(const QString &workDir, int rows, int runs);

// The program's side, in the child: opens db and imports csv as the import window does, with
// the window's pauses for events. Exit code 0 when every row was stored.
int ImportBenchChild(const QString &csv, const QString &db);

// The figures as table lines (medians, rows per second, the ratio, peak memory) and as JSON.
QStringList ImportBenchLines(const ImportBenchResult &r);
QJsonObject ImportBenchJson(const ImportBenchResult &r);
