#pragma once

#include "backupbench.h"
#include "importbench.h"
#include "measure.h"
#include "rewardbench.h"
#include "shellcomparison.h"
#include "shopgenerator.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

#include <optional>

// Everything one run of the bench measured, and how it is printed.
struct BenchReport
{
    ShopSizes sizes;
    qint64 shopBytes = 0;
    double generationSeconds = 0;
    bool rewardsEvaluated = false;
    QVector<Result> results;
    QVector<ShellComparisonResult> shellResults;
    std::optional<BackupBenchResult> backup;
    std::optional<RewardBenchResult> reward;
    std::optional<ImportBenchResult> import;
    qint64 deskPeakKb = -1;
    qint64 peakKb = -1;
    QString load;
};

// The figures as tables, with the machine's load and the notes that read them.
void PrintReport(const BenchReport &report);
QJsonObject ReportJson(const BenchReport &report);
