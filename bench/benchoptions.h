#pragma once

#include "shopgenerator.h"

#include <QString>
#include <QStringList>

// What loyaltybench is asked to do: the shop's sizes, which groups of figures, how many runs, and
// the internal runs of one side of a comparison in a child process.
struct BenchOptions
{
    ShopSizes sizes;
    bool json = false;
    QString cache;    // folder of generated shops
    double scale = 1; // of every desk operation's repetitions

    bool skipShell = false;   // leave out the comparisons with the sqlcipher shell
    bool onlyShell = false;   // only those
    bool skipUpgrade = false; // leave out the early shop's start-up and its comparison
    bool onlyUpgrade = false; // only the upgrade's comparison
    bool importOnly = false;  // only the CSV import
    int shellRuns = 5;
    int upgradeRuns = 3;
    int importRows = 100000; // 0 leaves the import out
    int importRuns = 5;
    int backupRuns = 5;     // 0 leaves the backup out
    int rewardRules = 2000; // rules a purchase meets; 0 leaves it out
    int rewardRuns = 5;

    // A child's one job; "" when this is the bench itself.
    enum class Child
    {
        None,
        Generate,
        Export,
        Import,
        Upgrade,
        Backup,
        Reward
    };
    Child child = Child::None;
    QString generate, layout; // --generate FILE --layout current|old
    QString exportKind, db, out;
    QString importCsv, importDb;
    QString backupTarget;
    QString rewardDb;
};

// Reads the command line; exits with the usage on --help or a wrong option.
BenchOptions ParseBenchOptions(const QStringList &arguments);
// The command line that makes a child generate the shop at path in layout.
QStringList GenerateArguments(const QString &path, const QString &layout, const ShopSizes &sizes);
