#pragma once

#include <QString>
#include <QTextStream>
#include <QVector>

#include <functional>
#include <optional>

// Timing one operation many times, and the machine facts printed beside the figures.

QTextStream &benchOut();
QTextStream &benchErr();

// One operation's runs.
struct Result
{
    QString name;
    QString note;
    QVector<double> ms;
    std::optional<double> goalMs;

    double percentile(double p) const;
    double median() const { return percentile(50); }
    double p95() const { return percentile(95); }
    // A goal is met when the 95th percentile is within it.
    bool met() const { return !goalMs || p95() <= *goalMs; }
};

struct Plan
{
    int reps;
    double budgetSeconds; // stop early past this, after at least minReps runs
    int minReps = 3;
};

// Runs op reps times, timing op alone; prepare and cleanup run untimed around each run.
Result measure(const QString &name, Plan plan, const std::function<void(int)> &op,
               const std::function<void(int)> &prepare = {}, const std::function<void(int)> &cleanup = {});

// A field of /proc/self/status in kB ("VmHWM": this process's peak memory), or -1.
qint64 statusKb(const char *field);
// The machine's load while the bench ran: other work on it slows the figures down.
QString loadAverage();
double medianOf(QVector<double> v);
// A figure as the table prints it.
QString cell(double v);
