/*
 * Starts the bench's child processes, collecting their wall time and peak memory, and provides the
 * file copy and the interleaved loop that the comparisons share. RunChild spawns the childpeak
 * helper next to the executable. The helper runs the real command and writes that command's peak
 * to a temporary file, which RunChild reads back once the helper has exited. RunInterleaved calls
 * a side's function once per side per run, appends each ChildRun's time to that side's list and
 * keeps the largest peak.
 */
#include "childprocess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char **environ;

ChildRun RunChild(const QStringList &args, const QString &inputFile)
{
    ChildRun run;
    // Started from this process, the child's peak would count this process's own; started
    // through childpeak, it is the child's alone.
    QTemporaryFile peakFile;
    // When no temporary file can be made, the run comes back with ok false, ms 0 and peakKb 0, as
    // if the child never started.
    if (!peakFile.open())
        return run;
    // Closed so that childpeak can write it by name; the QTemporaryFile object keeps the file
    // until this function returns.
    peakFile.close();
    QList<QByteArray> bytes{
        QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/childpeak")),
        QFile::encodeName(peakFile.fileName())};
    for (const QString &a : args)
        bytes << QFile::encodeName(a);
    std::vector<char *> argv;
    // The pointers point into bytes, which must outlive the spawn below.
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray input = inputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(inputFile);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The time runs from just before the spawn to the end of the wait, so it includes childpeak's
    // own start.
    run.ms = double(t.nsecsElapsed()) / 1e6;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (peakFile.open())
        run.peakKb = peakFile.readAll().trimmed().toLongLong();
    return run;
}

void ReplaceFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-journal"));
    if (!QFile::copy(from, to))
        throw std::runtime_error(QStringLiteral("cannot copy %1 to %2").arg(from, to).toStdString());
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

void RunInterleaved(SideRuns &into, int runs,
                    const std::function<ChildRun(bool programSide, int run)> &runSide)
{
    for (int i = 0; i < runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            // (side + i) % 2 alternates which side goes first: run 0 is program then shell, run 1
            // is shell then program.
            const bool programSide = (side + i) % 2 == 0;
            const ChildRun run = runSide(programSide, i);
            (programSide ? into.programMs : into.shellMs) << run.ms;
            qint64 &peak = programSide ? into.programPeakKb : into.shellPeakKb;
            peak = std::max(peak, run.peakKb);
        }
    }
}
