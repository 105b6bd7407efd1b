// The desk's speed, measured on a synthetic shop through the same core calls the windows make,
// and the back office's bulk work beside the sqlcipher shell doing the same work.
#include "backupbench.h"
#include "benchoptions.h"
#include "benchreport.h"
#include "childprocess.h"
#include "deskoperations.h"
#include "desktimings.h"
#include "importbench.h"
#include "measure.h"
#include "rewardbench.h"
#include "shellcomparison.h"
#include "shopgenerator.h"

#include "desk/engine/dberror.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>

namespace {

// Makes the cached shop files that are missing, each in a child process so the generator's
// memory does not count in this process's peak. Returns the seconds it took, or -1.
double ensureShops(const QStringList &paths, const QStringList &layouts, const ShopSizes &sizes)
{
    QElapsedTimer t;
    t.start();
    QList<QProcess *> children;
    // Existing files are skipped. The missing ones are generated by children that are all started
    // before any is waited for, so they run at the same time.
    for (int i = 0; i < paths.size(); ++i) {
        if (QFile::exists(paths[i]))
            continue;
        benchErr() << "Generating " << paths[i] << " ...\n";
        benchErr().flush();
        auto *p = new QProcess;
        // The child's output goes to this process's own channels, so its progress shows with the
        // bench's.
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(), GenerateArguments(paths[i], layouts[i], sizes));
        children << p;
    }
    bool ok = true;
    for (QProcess *p : children) {
        // Waits with no timeout. One failure makes the result -1, but every child is still waited
        // for and deleted.
        p->waitForFinished(-1);
        ok = ok && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        delete p;
    }
    if (!ok)
        return -1;
    // Returns zero when nothing had to be generated.
    return children.isEmpty() ? 0 : double(t.elapsed()) / 1000.0;
}

int generateOnly(const QString &path, const QString &layout, const ShopSizes &sizes)
{
    // The shop is written to a .part file and renamed only when complete, so an interrupted run
    // never leaves a file that ensureShops would take as cached. Any leftover .part file and its
    // journal are removed first.
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    try {
        QElapsedTimer t;
        t.start();
        // Any layout other than "old" builds the current schema.
        GenerateShop(part, layout == QLatin1String("old") ? Schema::Layout::Old : Schema::Layout::Current,
                     sizes);
        QFile::remove(path);
        if (!QFile::rename(part, path))
            throw DbError(DbError::Fail, QStringLiteral("cannot rename %1").arg(part));
        benchErr() << "  " << layout << " shop written in " << QString::number(t.elapsed() / 1000.0, 'f', 1)
                   << " s\n";
    } catch (const std::exception &e) {
        benchErr() << "loyaltybench: generating " << path << " failed: " << e.what() << '\n';
        // The partial file is removed, and exit code 1 makes ensureShops return -1.
        QFile::remove(part);
        return 1;
    }
    return 0;
}

int runChild(const BenchOptions &o)
{
    // Each child mode runs one job and returns its exit code; None, or any value not listed, gives
    // 2.
    switch (o.child) {
    case BenchOptions::Child::Generate:
        return generateOnly(o.generate, o.layout, o.sizes);
    case BenchOptions::Child::Import:
        return ImportBenchChild(o.importCsv, o.importDb);
    case BenchOptions::Child::Export:
        return RunExportChild(o.exportKind, o.db, o.out);
    case BenchOptions::Child::Upgrade:
        return RunUpgradeChild(o.db);
    case BenchOptions::Child::Backup:
        return BackupBenchChild(o.db, o.backupTarget);
    case BenchOptions::Child::Reward:
        return RewardBenchChild(o.rewardDb, o.rewardRules);
    case BenchOptions::Child::None:
        break;
    }
    return 2;
}

// Shops of an earlier generator version are never read again.
void removeOtherGenerations(const QString &cache, const ShopSizes &sizes)
{
    // Keeps only the shop-v* files whose name goes on with the first '-'-separated section of the
    // sizes' key; every other shop-v* file is deleted.
    const QString versionPrefix = QStringLiteral("shop-") + sizes.key().section(u'-', 0, 0) + u'-';
    for (const QString &f : QDir(cache).entryList({QStringLiteral("shop-v*")}, QDir::Files))
        if (!f.startsWith(versionPrefix))
            QFile::remove(cache + u'/' + f);
}

void runImport(const BenchOptions &o, BenchReport &report)
{
    // An import row count of zero skips the import benchmark.
    if (o.importRows == 0)
        return;
    benchErr() << "Timing the CSV import of " << o.importRows << " customers ...\n";
    benchErr().flush();
    const QString work = o.cache + QStringLiteral("/work/import");
    QDir().mkpath(work);
    report.import = RunImportBench(work, o.importRows, o.importRuns);
}

// Every comparison with the shell, before the desk's work, so that this process is small while
// the children run.
void runComparisons(const BenchOptions &o, const ShopFiles &files, BenchReport &report)
{
    const QString compareHome = o.cache + QStringLiteral("/work/compare");
    QDir().mkpath(compareHome);
    // The export, backup and reward comparisons run unless the shell is skipped or only the
    // upgrade is wanted; the backup and reward comparisons also need a positive run or rule count.
    if (!o.skipShell && !o.onlyUpgrade) {
        benchErr() << "Comparing with the sqlcipher shell on " << files.currentShop << '\n';
        report.shellResults = RunShellComparisons(ExportComparisons(compareHome, o.sizes.customers),
                                                  files.currentShop, compareHome, o.shellRuns);
        if (o.backupRuns > 0) {
            benchErr() << "Comparing the backup with the sqlcipher shell ...\n";
            const QString work = o.cache + QStringLiteral("/work/backup");
            QDir().mkpath(work);
            report.backup = RunBackupBench(files.currentShop, work, o.backupRuns);
        }
        if (o.rewardRules > 0) {
            benchErr() << "Comparing a purchase that meets " << o.rewardRules
                       << " rules with the shell ...\n";
            const QString work = o.cache + QStringLiteral("/work/rewards");
            QDir().mkpath(work);
            report.reward = RunRewardBench(work, o.rewardRules, o.rewardRuns);
        }
    }
    // The upgrade comparison runs on the old shop when only the upgrade is wanted, or when neither
    // the shell nor the upgrade is skipped, and its results are appended to the others.
    if (o.onlyUpgrade || (!o.skipShell && !o.skipUpgrade)) {
        benchErr() << "Comparing the upgrade with the sqlcipher shell on " << files.oldShop << '\n';
        report.shellResults +=
            RunShellComparisons({UpgradeComparison()}, files.oldShop, compareHome, o.upgradeRuns);
    }
}

void print(const BenchOptions &o, const BenchReport &report)
{
    if (o.json)
        benchOut() << QJsonDocument(ReportJson(report)).toJson(QJsonDocument::Indented);
    else
        PrintReport(report);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Child modes return before any cache work, so a child touches no cached shop beyond its own
    // job.
    const BenchOptions o = ParseBenchOptions(app.arguments());
    if (o.child != BenchOptions::Child::None)
        return runChild(o);

    QDir().mkpath(o.cache);
    removeOtherGenerations(o.cache, o.sizes);
    BenchReport report;
    report.sizes = o.sizes;
    try {
        // Import-only mode generates no shop. JSON prints an empty object when no import ran, and
        // the table then prints nothing.
        if (o.importOnly) {
            runImport(o, report);
            report.load = loadAverage();
            if (o.json)
                benchOut() << QJsonDocument(report.import ? ImportBenchJson(*report.import) : QJsonObject())
                                  .toJson(QJsonDocument::Indented);
            else if (report.import)
                benchOut() << ImportBenchLines(*report.import).join(u'\n') << '\n';
            return 0;
        }

        const ShopFiles files = ShopFilesIn(o.cache, o.sizes);
        // When only the upgrade is timed, only the old shop is needed.
        report.generationSeconds =
            o.onlyUpgrade ? ensureShops({files.oldShop}, {QStringLiteral("old")}, o.sizes)
                          : ensureShops({files.currentShop, files.oldShop},
                                        {QStringLiteral("current"), QStringLiteral("old")}, o.sizes);
        if (report.generationSeconds < 0) {
            benchErr() << "loyaltybench: the synthetic shop could not be generated.\n";
            return 1;
        }

        // Installed before the comparisons, desk timings and import, and cleared at the end of the
        // block before clock goes out of scope.
        FixedClock clock;
        Clock::setInstance(&clock);
        runComparisons(o, files, report);
        if (!o.onlyShell && !o.onlyUpgrade) {
            const DeskTimings desk = RunDeskTimings(o, files);
            report.results = desk.results;
            report.deskPeakKb = desk.deskPeakKb;
        }
        // This is the peak of this process over everything so far; the import after it runs in
        // child processes.
        report.peakKb = statusKb("VmHWM");
        // The import is left out when only the upgrade is timed.
        if (!o.onlyUpgrade)
            runImport(o, report);
        report.rewardsEvaluated = DeskRewardsEvaluated();
        // The size reported is that of the shop the timings worked on.
        report.shopBytes = QFileInfo(o.onlyUpgrade ? files.oldShop : files.currentShop).size();
        Clock::setInstance(nullptr);
    } catch (const std::exception &e) {
        benchErr() << "loyaltybench: " << e.what() << '\n';
        return 1;
    }
    // The load is read after all the work, so it reflects the machine while the bench ran.
    report.load = loadAverage();
    print(o, report);
    return 0;
}
