/*
 * Runs and times one operation repeatedly, summarises the timings, and reads this process's peak
 * memory and the machine's load from /proc. For each run index, measure calls prepare, then op
 * under its own timer, then cleanup. Once at least minReps runs are done, it stops as soon as the
 * total elapsed time, prepare and cleanup included, passes the plan's budget. All output goes
 * through two shared streams on stdout and stderr.
 */
#include "measure.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cmath>

QTextStream &benchOut()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &benchErr()
{
    static QTextStream s(stderr);
    return s;
}

double Result::percentile(double p) const
{
    QVector<double> s = ms;
    std::sort(s.begin(), s.end());
    // Nearest rank.
    const int rank = std::max(1, int(std::ceil(p / 100.0 * double(s.size()))));
    return s.at(rank - 1);
}

Result measure(const QString &name, Plan plan, const std::function<void(int)> &op,
               const std::function<void(int)> &prepare, const std::function<void(int)> &cleanup)
{
    Result r;
    r.name = name;
    QElapsedTimer total;
    total.start();
    for (int i = 0; i < plan.reps; ++i) {
        if (i >= plan.minReps && total.elapsed() > qint64(plan.budgetSeconds * 1000))
            break;
        if (prepare)
            prepare(i);
        QElapsedTimer t;
        t.start();
        op(i);
        r.ms << double(t.nsecsElapsed()) / 1e6;
        if (cleanup)
            cleanup(i);
    }
    benchErr() << "  " << name << ": " << r.ms.size() << " runs\n";
    benchErr().flush();
    return r;
}

qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // Keeps the first three fields, the 1-, 5- and 15-minute load averages.
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

double medianOf(QVector<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    // An even count averages the two middle values.
    return n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2;
}

QString cell(double v)
{
    // Values below 10 get two decimals and the rest get one.
    return QString::number(v, 'f', v < 10 ? 2 : 1);
}
