#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// What the bench's child processes share: running one to its end, and fresh copies of files.

struct ChildRun
{
    double ms = 0;
    qint64 peakKb = 0;
    bool ok = false;
};

// Runs args[0] with stdin from inputFile (none: /dev/null) and stdout to /dev/null; the wall
// time and the peak resident memory are the child's own (its wait4 in childpeak). ok is false
// when it could not start or did not exit with 0.
ChildRun RunChild(const QStringList &args, const QString &inputFile = QString());

// Copies from over to (and drops a journal left beside to), writable by its owner.
void ReplaceFile(const QString &from, const QString &to);

// The two sides of a comparison with the sqlcipher shell, each a child process, over its runs.
struct SideRuns
{
    QVector<double> programMs, shellMs;
    qint64 programPeakKb = 0, shellPeakKb = 0; // the largest of the runs
};

// Runs both sides runs times, interleaved and each side first in turn, so that a load that comes
// and goes is shared: runSide(programSide, run) makes one side's run (copies and all) and returns
// its child's figures, or throws std::runtime_error, which ends the comparison.
void RunInterleaved(SideRuns &into, int runs,
                    const std::function<ChildRun(bool programSide, int run)> &runSide);
