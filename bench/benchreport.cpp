/*
 * Renders a BenchReport as JSON or as fixed-width text tables. ReportJson and PrintReport walk the
 * same parts: the shop's sizes, the per-operation results, the comparisons with the sqlcipher
 * shell, and the backup, reward and import figures, each of which appears only when its optional
 * holds a value. Text goes to benchOut(). Operation rows and shell rows are padded with
 * QString::arg field widths, negative for left alignment, so that they line up under a header and
 * a 110-character rule.
 */
#include "benchreport.h"

#include <QJsonArray>
#include <QThread>

namespace {

// Spaces around a name are trimmed for JSON, while the text table prints the name as it is.
QJsonArray operationsJson(const QVector<Result> &results)
{
    QJsonArray ops;
    for (const Result &r : results) {
        QJsonObject o{{QStringLiteral("name"), r.name.trimmed()},
                      {QStringLiteral("runs"), int(r.ms.size())},
                      {QStringLiteral("median_ms"), r.median()},
                      {QStringLiteral("p95_ms"), r.p95()},
                      {QStringLiteral("note"), r.note}};
        // Operations without a goal carry neither goal_ms nor goal_met, rather than a null.
        if (r.goalMs) {
            o.insert(QStringLiteral("goal_ms"), *r.goalMs);
            o.insert(QStringLiteral("goal_met"), r.met());
        }
        ops.append(o);
    }
    return ops;
}

QJsonArray shellJson(const QVector<ShellComparisonResult> &results)
{
    QJsonArray ops;
    for (const ShellComparisonResult &r : results) {
        // Medians are taken here from the raw runs; a zero shell median gives a ratio of 0 rather
        // than a division by zero.
        const double program = medianOf(r.programMs), shell = medianOf(r.shellMs);
        // failure is always written, so a comparison that succeeded carries whatever failure
        // holds, not a missing key.
        ops.append(QJsonObject{{QStringLiteral("name"), r.name},
                               {QStringLiteral("runs"), int(r.programMs.size())},
                               {QStringLiteral("program_median_ms"), program},
                               {QStringLiteral("shell_median_ms"), shell},
                               {QStringLiteral("ratio"), shell > 0 ? program / shell : 0.0},
                               {QStringLiteral("program_peak_rss_kb"), r.programPeakKb},
                               {QStringLiteral("shell_peak_rss_kb"), r.shellPeakKb},
                               {QStringLiteral("failure"), r.failure}});
    }
    return ops;
}

void printOperations(const QVector<Result> &results)
{
    QTextStream &out = benchOut();
    // A negative width pads on the right: -38 left-aligns the name in a 38-character column, while
    // positive widths right-align the numbers.
    out << '\n'
        << QStringLiteral("%1 %2 %3 %4 %5  %6")
               .arg(QStringLiteral("operation"), -38)
               .arg(QStringLiteral("runs"), 5)
               .arg(QStringLiteral("median ms"), 10)
               .arg(QStringLiteral("p95 ms"), 9)
               .arg(QStringLiteral("goal"), 11)
               .arg(QStringLiteral("notes"))
        << '\n'
        << QString(110, u'-') << '\n';
    for (const Result &r : results) {
        // For a goal of 50 ms, the cell reads <=50 ok or <=50 MISS depending on met(); rows
        // without a goal show -.
        const QString goal = r.goalMs ? QStringLiteral("<=%1 %2").arg(*r.goalMs).arg(r.met() ? "ok" : "MISS")
                                      : QStringLiteral("-");
        out << QStringLiteral("%1 %2 %3 %4 %5  %6")
                   .arg(r.name, -38)
                   .arg(r.ms.size(), 5)
                   .arg(cell(r.median()), 10)
                   .arg(cell(r.p95()), 9)
                   .arg(goal, 11)
                   .arg(r.note)
            << '\n';
    }
}

void printShellComparisons(const QVector<ShellComparisonResult> &results)
{
    QTextStream &out = benchOut();
    out << '\n'
        << QStringLiteral("%1 %2 %3 %4 %5  %6")
               .arg(QStringLiteral("beside the sqlcipher shell (own processes)"), -44)
               .arg(QStringLiteral("runs"), 5)
               .arg(QStringLiteral("program ms"), 11)
               .arg(QStringLiteral("shell ms"), 9)
               .arg(QStringLiteral("ratio"), 6)
               .arg(QStringLiteral("peak MB program / shell"))
        << '\n'
        << QString(110, u'-') << '\n';
    for (const ShellComparisonResult &r : results) {
        const double program = medianOf(r.programMs), shell = medianOf(r.shellMs);
        // When failure is set, it takes the last column in place of the peak memory; the ratio
        // column shows - when the shell's median is 0.
        out << QStringLiteral("%1 %2 %3 %4 %5  %6")
                   .arg(r.name, -44)
                   .arg(r.programMs.size(), 5)
                   .arg(cell(program), 11)
                   .arg(cell(shell), 9)
                   .arg(shell > 0 ? QString::number(program / shell, 'f', 2) + u'x' : QStringLiteral("-"), 6)
                   .arg(r.failure.isEmpty() ? QStringLiteral("%1 / %2")
                                                  .arg(double(r.programPeakKb) / 1024.0, 0, 'f', 1)
                                                  .arg(double(r.shellPeakKb) / 1024.0, 0, 'f', 1)
                                            : r.failure)
            << '\n';
    }
}

} // namespace

QJsonObject ReportJson(const BenchReport &r)
{
    // The seed is written as a string because a JSON number is a double, and a 64-bit seed above
    // 2^53 would lose digits.
    QJsonObject root{
        {QStringLiteral("seed"), QString::number(r.sizes.seed)},
        {QStringLiteral("customers"), r.sizes.customers},
        {QStringLiteral("transactions"), r.sizes.transactions},
        {QStringLiteral("rules"), r.sizes.rules},
        {QStringLiteral("promotions"), r.sizes.promotions},
        {QStringLiteral("disabled_cards"), r.sizes.disabledCards},
        {QStringLiteral("database_bytes"), r.shopBytes},
        {QStringLiteral("generation_seconds"), r.generationSeconds},
        {QStringLiteral("rewards_evaluated"), r.rewardsEvaluated},
        {QStringLiteral("operations"), operationsJson(r.results)},
        {QStringLiteral("shell_comparisons"), shellJson(r.shellResults)},
        {QStringLiteral("peak_rss_kb_desk"), r.deskPeakKb},
        {QStringLiteral("peak_rss_kb"), r.peakKb},
        {QStringLiteral("load_average"), r.load},
    };
    // Each optional part is added under its key only when it holds a value, so readers must treat
    // these keys as possibly absent.
    if (r.backup)
        root.insert(QStringLiteral("backup"), BackupBenchJson(*r.backup));
    if (r.reward)
        root.insert(QStringLiteral("reward_alert"), RewardBenchJson(*r.reward));
    if (r.import)
        root.insert(QStringLiteral("import"), ImportBenchJson(*r.import));
    return root;
}

void PrintReport(const BenchReport &r)
{
    QTextStream &out = benchOut();
    // The file size is shown in whole MB by integer division.
    out << QStringLiteral("Shop: seed %1, %2 customers, %3 transactions, %4 rules, %5 promotions, %6 "
                          "disabled cards; %7 MB file")
               .arg(r.sizes.seed)
               .arg(r.sizes.customers)
               .arg(r.sizes.transactions)
               .arg(r.sizes.rules)
               .arg(r.sizes.promotions)
               .arg(r.sizes.disabledCards)
               .arg(r.shopBytes / 1048576)
        << '\n';
    // The line is printed only when a positive generation time was recorded.
    if (r.generationSeconds > 0)
        out << QStringLiteral("Generated in %1 s (cached for later runs)").arg(r.generationSeconds, 0, 'f', 1)
            << '\n';
    if (!r.results.isEmpty())
        printOperations(r.results);
    if (!r.shellResults.isEmpty())
        printShellComparisons(r.shellResults);
    out << '\n';
    for (const QString &line : r.backup ? BackupBenchLines(*r.backup) : QStringList())
        out << line << '\n';
    for (const QString &line : r.reward ? RewardBenchLines(*r.reward) : QStringList())
        out << line << '\n';
    // A single blank line follows the backup and reward lines, and only when at least one of them
    // was printed.
    if (r.backup || r.reward)
        out << '\n';
    // Shown only when desk operations ran; otherwise the -1 defaults would print as -0.0 MB.
    if (!r.results.isEmpty())
        out << QStringLiteral(
                   "peak memory (VmHWM): %1 MB after the desk operations, %2 MB with the old-schema "
                   "upgrade")
                   .arg(double(r.deskPeakKb) / 1024.0, 0, 'f', 1)
                   .arg(double(r.peakKb) / 1024.0, 0, 'f', 1)
            << '\n';
    if (r.import)
        out << ImportBenchLines(*r.import).join(u'\n') << "\n\n";
    // r.load is printed as stored, beside the thread count Qt reports for the machine.
    out << "load average at the end: " << r.load << " (" << QThread::idealThreadCount() << " cores)\n";
    out << "A goal is met when the p95 time is within it.\n";
}
