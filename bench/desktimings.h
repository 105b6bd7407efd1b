#pragma once

#include "benchoptions.h"
#include "measure.h"

#include <QString>
#include <QVector>

// The generated shop's files and the program folders the desk works in; every run works on a
// fresh copy, and the cached files stay as generated.
struct ShopFiles
{
    QString currentShop, oldShop;
    QString currentHome, oldHome;
};
ShopFiles ShopFilesIn(const QString &cache, const ShopSizes &sizes);

struct DeskTimings
{
    QVector<Result> results;
    qint64 deskPeakKb = -1; // this process's peak memory after the desk's work, before the upgrade
};

// The desk's operations on the current shop, through the same core calls as the windows: the
// start-up, the card search, purchases, a redemption, the history and the customer list; then,
// unless left out, the one-time upgrade of the early shop's file. Throws std::runtime_error.
DeskTimings RunDeskTimings(const BenchOptions &options, const ShopFiles &files);
