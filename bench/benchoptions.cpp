/*
 * Turns the bench's command line into a BenchOptions, and builds the command line that asks a
 * child to generate a shop. ParseBenchOptions declares every option on one QCommandLineParser and
 * lets it process the arguments. It then copies each value into the struct with a floor, so that
 * zero, negative or unparsable numbers still become usable counts. The same options carry the
 * internal jobs of child processes: the first child option that is set, in a fixed order, picks
 * BenchOptions::child. The bench starts its children with these flags, as GenerateArguments and
 * RunBackupBench's --backup-child do.
 */
#include "benchoptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace {

// The option's value is shown as n in the help and defaults to the given string; callers convert
// the string themselves.
QCommandLineOption number(const char *name, const char *help, const char *value)
{
    return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help), QStringLiteral("n"),
                              QString::fromLatin1(value));
}

// The option takes no value, so only isSet means anything for it.
QCommandLineOption flag(const char *name, const char *help)
{
    return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help));
}

// The option takes a value but has no default, so value() gives an empty string when it is not on
// the command line.
QCommandLineOption valued(const char *name, const char *help, const char *valueName)
{
    return QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help),
                              QString::fromLatin1(valueName));
}

} // namespace

BenchOptions ParseBenchOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the desk's operations on a synthetic shop."));
    parser.addHelpOption();
    const QCommandLineOption seed = number("seed", "Generator seed.", "1");
    const QCommandLineOption customers = number("customers", "Customers.", "100000");
    const QCommandLineOption transactions = number("transactions", "Transactions.", "2000000");
    const QCommandLineOption rules = number("rules", "Reward rules.", "50");
    const QCommandLineOption promotions = number("promotions", "Point-rate promotions.", "5");
    const QCommandLineOption disabled = number("disabled", "Disabled cards.", "1000");
    const QCommandLineOption json = flag("json", "Print JSON instead of a table.");
    const QCommandLineOption cache =
        valued("cache", "Folder of generated shops (default: build/bench-cache).", "dir");
    // Built directly rather than with number() so that its help shows x as the value name; its
    // value is read below as a double.
    const QCommandLineOption reps = QCommandLineOption(
        QStringLiteral("reps"), QStringLiteral("Scale every operation's repetitions by this factor."),
        QStringLiteral("x"), QStringLiteral("1"));
    const QCommandLineOption skipUpgrade =
        flag("skip-upgrade", "Leave out the old-schema start-up and its comparison with the shell.");
    const QCommandLineOption skipShell =
        flag("skip-shell", "Leave out the comparisons with the sqlcipher shell.");
    const QCommandLineOption onlyShell =
        flag("only-shell", "Run only the comparisons with the sqlcipher shell.");
    const QCommandLineOption shellRuns =
        number("shell-runs", "Runs of each side of a shell comparison.", "5");
    const QCommandLineOption upgradeRuns = number(
        "upgrade-runs", "Runs of each side of the upgrade's comparison with the sqlcipher shell.", "3");
    const QCommandLineOption onlyUpgrade =
        flag("only-upgrade", "Run only the upgrade's comparison with the sqlcipher shell.");
    const QCommandLineOption importRows =
        number("import-rows", "Customers in the CSV import (0 leaves it out).", "100000");
    const QCommandLineOption importRuns =
        number("import-runs", "Interleaved runs of the CSV import, each side.", "5");
    const QCommandLineOption importOnly = flag("import-only", "Time the CSV import alone.");
    const QCommandLineOption backupRuns =
        number("backup-runs", "Runs of each side of the backup's comparison (0 leaves it out).", "5");
    const QCommandLineOption rewardRules = number(
        "reward-rules", "Rules a purchase meets in its comparison with the shell (0 leaves it out).", "2000");
    const QCommandLineOption rewardRuns = number("reward-runs", "Runs of each side of that comparison.", "5");
    // One side of a comparison, or the shop's generation, in a child process.
    const QCommandLineOption generate =
        valued("generate", "Only write a shop to this file and stop.", "file");
    const QCommandLineOption layout =
        QCommandLineOption(QStringLiteral("layout"), QStringLiteral("With --generate: current or old."),
                           QStringLiteral("layout"), QStringLiteral("current"));
    const QCommandLineOption exportChild = valued(
        "export-child",
        "Only write one report (all, dollars, valuable, anniversary) from --db to --out and stop.", "kind");
    const QCommandLineOption db = valued("db", "With a child's option: the shop.", "file");
    const QCommandLineOption out = valued("out", "With --export-child: the CSV file.", "file");
    const QCommandLineOption upgradeChild =
        flag("upgrade-child", "Internal: only do the start-up work on --db (named loyalty.mdb) and stop.");
    const QCommandLineOption importChild =
        valued("import-child", "Internal: import this CSV file and stop.", "csv");
    const QCommandLineOption importDb =
        valued("import-db", "Internal: with --import-child, the database.", "file");
    const QCommandLineOption backupChild = valued(
        "backup-child", "Internal: back --db up to this file as the settings window does, and stop.", "file");
    const QCommandLineOption rewardChild = valued(
        "reward-child",
        "Internal: make on this database the purchase that meets --reward-rules rules, and stop.", "file");
    // Every option declared above must be added here; one that is left out is unknown to the
    // parser, and process() rejects it on the command line.
    parser.addOptions({seed,       customers,   transactions, rules,       promotions, disabled,
                       json,       cache,       reps,         skipUpgrade, skipShell,  onlyShell,
                       shellRuns,  upgradeRuns, onlyUpgrade,  importRows,  importRuns, importOnly,
                       backupRuns, rewardRules, rewardRuns,   generate,    layout,     exportChild,
                       db,         out,         upgradeChild, importChild, importDb,   backupChild,
                       rewardChild});
    // process() ends the program itself on --help, on an unknown option or on a missing value, so
    // the code below runs only for a command line it accepted.
    parser.process(arguments);

    BenchOptions o;
    // toULongLong gives 0 for text that is not a number, so --seed abc yields seed 0.
    o.sizes.seed = parser.value(seed).toULongLong();
    // toInt gives 0 for bad text, and the floor raises that, or any value under 10, to 10; for
    // example, --customers 3 gives 10 customers.
    o.sizes.customers = std::max(10, parser.value(customers).toInt());
    o.sizes.transactions = std::max(10, parser.value(transactions).toInt());
    // Counts that may be zero are only kept from going negative.
    o.sizes.rules = std::max(0, parser.value(rules).toInt());
    o.sizes.promotions = std::max(0, parser.value(promotions).toInt());
    o.sizes.disabledCards = std::max(0, parser.value(disabled).toInt());
    o.json = parser.isSet(json);
    // Without --cache, the folder is bench-cache one level above the executable's folder, made
    // absolute so it does not depend on the working directory; an executable in build/bin gives
    // build/bench-cache.
    o.cache =
        parser.isSet(cache)
            ? parser.value(cache)
            : QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-cache")).absolutePath();
    // The floor of 0.01 keeps the factor positive when --reps is 0, negative or not a number.
    o.scale = std::max(0.01, parser.value(reps).toDouble());
    o.skipShell = parser.isSet(skipShell);
    o.onlyShell = parser.isSet(onlyShell);
    o.skipUpgrade = parser.isSet(skipUpgrade);
    o.onlyUpgrade = parser.isSet(onlyUpgrade);
    o.importOnly = parser.isSet(importOnly);
    // These run counts are floored at 1; backupRuns below is floored at 0 instead, because 0
    // leaves the backup out, as importRows and rewardRules of 0 leave theirs out.
    o.shellRuns = std::max(1, parser.value(shellRuns).toInt());
    o.upgradeRuns = std::max(1, parser.value(upgradeRuns).toInt());
    o.importRows = std::max(0, parser.value(importRows).toInt());
    o.importRuns = std::max(1, parser.value(importRuns).toInt());
    o.backupRuns = std::max(0, parser.value(backupRuns).toInt());
    o.rewardRules = std::max(0, parser.value(rewardRules).toInt());
    o.rewardRuns = std::max(1, parser.value(rewardRuns).toInt());

    // These values are copied whether or not their options are set; an unset one gives an empty
    // string, except layout, which defaults to current.
    o.generate = parser.value(generate);
    o.layout = parser.value(layout);
    o.exportKind = parser.value(exportChild);
    o.db = parser.value(db);
    o.out = parser.value(out);
    o.importCsv = parser.value(importChild);
    o.importDb = parser.value(importDb);
    o.backupTarget = parser.value(backupChild);
    o.rewardDb = parser.value(rewardChild);
    // Only one child job is kept. When several child options are given, the first in this order
    // wins, so --generate with --import-child makes a generating child. --upgrade-child is a flag,
    // so that child's database comes from --db.
    if (parser.isSet(generate))
        o.child = BenchOptions::Child::Generate;
    else if (parser.isSet(importChild))
        o.child = BenchOptions::Child::Import;
    else if (parser.isSet(exportChild))
        o.child = BenchOptions::Child::Export;
    else if (parser.isSet(upgradeChild))
        o.child = BenchOptions::Child::Upgrade;
    else if (parser.isSet(backupChild))
        o.child = BenchOptions::Child::Backup;
    else if (parser.isSet(rewardChild))
        o.child = BenchOptions::Child::Reward;
    return o;
}

// Passes on the sizes as parsed, so the child generates the same shop; values already floored pass
// through the child's floors unchanged, and the seed round-trips through QString::number and
// toULongLong.
QStringList GenerateArguments(const QString &path, const QString &layout, const ShopSizes &sizes)
{
    return {QStringLiteral("--generate"),     path,
            QStringLiteral("--layout"),       layout,
            QStringLiteral("--seed"),         QString::number(sizes.seed),
            QStringLiteral("--customers"),    QString::number(sizes.customers),
            QStringLiteral("--transactions"), QString::number(sizes.transactions),
            QStringLiteral("--rules"),        QString::number(sizes.rules),
            QStringLiteral("--promotions"),   QString::number(sizes.promotions),
            QStringLiteral("--disabled"),     QString::number(sizes.disabledCards)};
}
