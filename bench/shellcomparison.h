#pragma once

#include "childprocess.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The program's bulk work timed beside the sqlcipher shell doing the same work on a copy of the
// same file: each side runs as a process of its own, so its peak memory is its own.

// One piece of work, done both ways.
struct ShellComparison
{
    QString name;
    QStringList programArgs; // loyaltybench's arguments for the child that does the program's part
    QString shellScript;     // fed to the sqlcipher shell after the key
    // Queries whose rows must come out the same on both copies after the last run.
    QStringList sameResults{};
};

struct ShellComparisonResult : SideRuns
{
    QString name;
    QString failure; // empty when both sides ran
};

// The four report exports on the shop file (a copy per side); outFolder receives the CSV files.
// The import's comparison is another entry of the same kind, with the shell's ".import".
QVector<ShellComparison> ExportComparisons(const QString &outFolder, int customers);

// The one-time upgrade of an early shop's file: the program's start-up work beside the same
// table rebuild, `redeemed` replay and new indexes written as plain SQL.
ShellComparison UpgradeComparison();

// Runs each comparison runs times, the two sides interleaved, each on a fresh copy of shop.
QVector<ShellComparisonResult> RunShellComparisons(const QVector<ShellComparison> &comparisons,
                                                   const QString &shop, const QString &workFolder, int runs);

// The child's part of the upgrade: the desk's start-up work on db, a file named loyalty.mdb in
// the folder that stands for the program's. Returns the process's exit code.
int RunUpgradeChild(const QString &db);

// The child's part: opens db and writes the report kind ("all", "dollars", "valuable",
// "anniversary") to out. Returns the process's exit code.
int RunExportChild(const QString &kind, const QString &db, const QString &out);
