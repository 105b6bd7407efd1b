/*
 * Times a shop's backup made by the program in a child process against a keyed, checked copy made
 * by the sqlcipher shell, over interleaved runs, and reports the figures. RunBackupBench puts a
 * fresh copy of the shop in the work folder for each side, counts the shop's customers once and
 * writes the shell's script. It then lets RunInterleaved call one side per step; each step removes
 * the earlier copy, runs the child and opens the new copy to check it. BackupBenchChild is the
 * program's side, which the bench starts with --backup-child. BackupBenchLines and BackupBenchJson
 * turn the collected medians and peaks into text and JSON.
 */
#include "backupbench.h"
#include "childprocess.h"
#include "measure.h"

#include "backoffice/core/backuprestore.h"
#include "desk/core/database.h"
#include "desk/engine/dberror.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <stdexcept>

namespace {

// Removes a copy of an earlier run, so that each side writes its copy anew.
void removeCopy(const QString &path)
{
    // The -journal file beside the copy is removed too, so nothing from an earlier run lies beside
    // the new copy.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    // The results of QFile::remove are not checked; whether the file is still there decides. A
    // copy that never existed counts as removed, and one that stays ends the comparison.
    if (QFileInfo::exists(path))
        throw std::runtime_error(QStringLiteral("cannot remove %1").arg(path).toStdString());
}

// The copy opens with the key, checks whole and holds the shop's customers.
void checkCopy(const QString &copy, int customers, const char *side)
{
    // A DbError from opening or querying is turned into a std::runtime_error that names the side,
    // the kind of exception RunInterleaved's callers expect.
    try {
        Connection c;
        c.open(copy, DatabasePassword());
        // Both tests must pass: a copy that opens but fails quick_check, or holds a different
        // number of customers, is rejected the same way.
        if (c.scalar(QStringLiteral("PRAGMA quick_check")).toString() != QLatin1String("ok") ||
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt() != customers)
            throw std::runtime_error(std::string(side) + "'s copy is not the shop");
    } catch (const DbError &e) {
        throw std::runtime_error(std::string(side) + "'s copy cannot be read: " + e.what());
    }
}

} // namespace

BackupBenchResult RunBackupBench(const QString &shop, const QString &workDir, int runs)
{
    BackupBenchResult r;
    // This is the size of the shop itself, not of a copy; the text lines show it in whole MB by
    // integer division, so a 1.5 MB file shows as 1.
    r.bytes = QFileInfo(shop).size();
    // The program's file lies where the desk finds it: loyalty.mdb in its program folder.
    const QString home = workDir + QStringLiteral("/backup-program");
    // mkpath also creates home; the Backups folder must exist before the program's child writes
    // copy.mdb into it.
    QDir().mkpath(home + QStringLiteral("/Backups"));
    const QString programDb = home + QStringLiteral("/loyalty.mdb");
    const QString programCopy = home + QStringLiteral("/Backups/copy.mdb");
    const QString shellDb = workDir + QStringLiteral("/backup-shell.mdb");
    const QString shellCopy = workDir + QStringLiteral("/backup-shell-copy.mdb");
    const QString script = workDir + QStringLiteral("/backup-shell.sql");
    // Each side works on its own copy of the shop, so neither side's run touches the file the
    // other opens.
    ReplaceFile(shop, programDb);
    ReplaceFile(shop, shellDb);
    // The count is taken once from the original shop; every copy made in the runs must hold
    // exactly this number.
    int customers = 0;
    {
        Connection c;
        c.open(shop, DatabasePassword());
        customers = c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt();
    }
    {
        QFile f(script);
        // Truncate makes a script left by an earlier run be written over rather than appended to.
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the shell's script");
        const QByteArray key = DatabasePassword();
        // The script keys the shell's database, attaches the target with the same key, exports
        // into it, checks it and detaches it. The shell runs with -bail, so a failing statement
        // stops it.
        f.write("PRAGMA key = '" + key + "';\nATTACH '" + QFile::encodeName(shellCopy) + "' AS copy KEY '" +
                key + "';\nSELECT sqlcipher_export('copy');\nPRAGMA copy.quick_check;\nDETACH copy;\n");
    }

    // The run index is not used here; RunInterleaved alternates which side goes first.
    RunInterleaved(r, runs, [&](bool programSide, int) {
        const QString copy = programSide ? programCopy : shellCopy;
        removeCopy(copy);
        // The program's side starts this same executable with --backup-child, which
        // ParseBenchOptions turns into the backup child. The shell's side reads the script on its
        // standard input.
        const ChildRun run =
            programSide ? RunChild({QCoreApplication::applicationFilePath(), QStringLiteral("--backup-child"),
                                    copy, QStringLiteral("--db"), programDb})
                        : RunChild({QStringLiteral("sqlcipher"), QStringLiteral("-bail"), shellDb}, script);
        if (!run.ok)
            throw std::runtime_error(programSide ? "the program's backup failed" : "the shell's copy failed");
        // The check runs after the child has ended, so its time is not part of the side's figures.
        checkCopy(copy, customers, programSide ? "the program" : "the shell");
        return run;
    });
    // This is reached only when every run passed; an exception leaves these files in workDir.
    for (const QString &f : {programDb, programCopy, shellDb, shellCopy, script})
        QFile::remove(f);
    return r;
}

int BackupBenchChild(const QString &db, const QString &target)
{
    // Any other name ends the child with exit code 1 before anything is opened.
    if (QFileInfo(db).fileName() != QLatin1String("loyalty.mdb")) {
        QTextStream(stderr) << "loyaltybench: the backup's database must be named loyalty.mdb\n";
        return 1;
    }
    // LOYALTY_HOME is set to the database's own folder, the one RunBackupBench prepared with its
    // Backups subfolder, before the connection opens.
    qputenv("LOYALTY_HOME", QFile::encodeName(QFileInfo(db).absolutePath()));
    try {
        DbConnection().open(db, DatabasePassword());
    } catch (const DbError &e) {
        QTextStream(stderr) << "loyaltybench: " << e.what() << '\n';
        return 1;
    }
    // The exit codes are 1 when the database cannot be opened, 2 when the backup reports failure
    // and 0 otherwise; RunChild counts only 0 as ok.
    const BackupOutcome outcome = BackupDatabase(target);
    // The shared connection is closed whatever the outcome, before the exit code is chosen.
    DbConnection().close();
    if (!outcome.ok) {
        QTextStream(stderr) << "loyaltybench: " << outcome.error << '\n';
        return 2;
    }
    return 0;
}

QStringList BackupBenchLines(const BackupBenchResult &r)
{
    // When the shell's median is 0, the ratio shows 0 rather than dividing. The goal is met when
    // the program's median is at most twice the shell's: 3.0 s against 1.5 s gives 2.00x and met,
    // while 3.3 s gives 2.20x and MISSED.
    const double program = medianOf(r.programMs), shell = medianOf(r.shellMs);
    return {
        QStringLiteral("Backup of a %1 MB shop, median of %2 interleaved runs (each side a child process):")
            .arg(r.bytes / 1048576)
            .arg(r.programMs.size()),
        QStringLiteral("  program (copy, then quick_check of the copy): %1 s, peak memory %2 MB")
            .arg(program / 1000, 0, 'f', 2)
            .arg(double(r.programPeakKb) / 1024, 0, 'f', 1),
        QStringLiteral(
            "  sqlcipher shell (ATTACH ... KEY, sqlcipher_export, quick_check): %1 s, peak memory %2 MB")
            .arg(shell / 1000, 0, 'f', 2)
            .arg(double(r.shellPeakKb) / 1024, 0, 'f', 1),
        QStringLiteral("  ratio %1x; goal: within 2x of the shell: %2")
            .arg(shell > 0 ? program / shell : 0, 0, 'f', 2)
            .arg(program <= 2 * shell ? QStringLiteral("met") : QStringLiteral("MISSED"))};
}

QJsonObject BackupBenchJson(const BackupBenchResult &r)
{
    // These are the same figures as the text lines, unrounded. runs is the number of the program's
    // runs, which RunInterleaved makes equal to the shell's.
    const double program = medianOf(r.programMs), shell = medianOf(r.shellMs);
    return {{QStringLiteral("database_bytes"), r.bytes},
            {QStringLiteral("runs"), int(r.programMs.size())},
            {QStringLiteral("program_median_ms"), program},
            {QStringLiteral("shell_median_ms"), shell},
            {QStringLiteral("ratio"), shell > 0 ? program / shell : 0.0},
            {QStringLiteral("goal_met"), program <= 2 * shell},
            {QStringLiteral("program_peak_rss_kb"), r.programPeakKb},
            {QStringLiteral("shell_peak_rss_kb"), r.shellPeakKb}};
}
