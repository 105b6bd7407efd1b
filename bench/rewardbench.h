#pragma once

#include "childprocess.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

// A purchase that meets many reward rules, timed up to the alert's text being filled, beside the
// sqlcipher shell inserting as many rows into a table and reading them back. Both sides run as
// child processes on copies of the same database (same key), interleaved, so each time counts a
// process start and a key check and its peak memory is its own. The purchase alone is timed in
// this process too. Reading the text into the alert's box needs a display and is left out.
// The program's child: open, Update, reward check, alert text; the shell's: as many rows inserted
// and read back.
struct RewardBenchResult : SideRuns
{
    int rules = 0;
    QVector<double> purchaseMs; // in this process: the Update through the alert text, alone
    qint64 alertChars = 0;      // the size of the alert's text
};

// Writes a database in workDir with one customer and rules reward rules, in all four forms, that
// a purchase of $10 meets, and runs each side runs times. Works on the desk's connection, which
// must be closed, and closes it again. Throws std::runtime_error when a side fails or tells
// another number of rules.
RewardBenchResult RunRewardBench(const QString &workDir, int rules, int runs);

// The program's side, in the child: the purchase on db, as the profile's Update makes it, with
// the alert's text filled. Exit code 0 when the rules told were rules.
int RewardBenchChild(const QString &db, int rules);

// The figures as table lines (medians, the ratio, the goal) and as JSON.
QStringList RewardBenchLines(const RewardBenchResult &r);
QJsonObject RewardBenchJson(const RewardBenchResult &r);
