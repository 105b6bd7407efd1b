#include "importbench.h"
#include "shopgenerator.h"

#include "backoffice/core/customerimport.h"
#include "backoffice/core/customerimporter.h"
#include "desk/core/csvfile.h"
#include "desk/core/database.h"
#include "desk/core/schema.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

extern char **environ;

namespace {

// Bump when the generated rows change, so cached files are not reused.
constexpr int RowsVersion = 1;

const char *const Months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char *const Firsts[] = {"James", "Mary", "John", "Patricia", "Robert", "Jennifer", "Michael", "Linda"};
const char *const Lasts[] = {"Smith", "Johnson", "O'Brien", "Nguyen", "van der Berg", "Kowalski", "Rossi"};
const char *const Cities[] = {"Springfield", "Riverton", "Lakeside", "Fairview", "Georgetown"};
const char *const States[] = {"NSW", "VIC", "QLD", "WA", "SA", "TAS"};

// One customer as an old system exports it: every column, an ID each, most cells filled.
QByteArray row(int n)
{
    const quint64 h = quint64(n) * 0x9E3779B97F4A7C15ull;
    const QByteArray first = Firsts[h % 8];
    const QByteArray last = Lasts[(h >> 8) % 7];
    const QByteArray mail = (first + '.' + last).toLower().replace(' ', "").replace('\'', "");
    QByteArray r = QByteArray::number(n) + ',' + ShopCardNumber(n).toLatin1() + ',';
    r += n % 10 == 0 ? "Prefers the loyalty newsletter." : "";
    r += ',' + (n % 7 == 0 ? first.left(3) : QByteArray()) + ',' + first + ',' + last + ',';
    r += QByteArray::number(1 + (h >> 16) % 28) + '-' + Months[(h >> 24) % 12] + '-' +
         QByteArray::number(1940 + (h >> 32) % 65) + ',';
    r += "04" + QByteArray::number(10000000 + (h >> 20) % 89999999) + ',';
    r += mail + QByteArray::number(n) + "@example.com,";
    r += QByteArray::number(1 + (h >> 12) % 400) + " High Street," + Cities[(h >> 28) % 5] + ',' +
         States[(h >> 36) % 6] + ',' + QByteArray::number(2000 + (h >> 40) % 6000) + ',';
    r += n % 20 == 0 ? "1" : "0";
    return r + "\r\n";
}

void writeRows(const QString &csv, const QString &headerless, int rows)
{
    QFile withHeader(csv), bare(headerless);
    if (!withHeader.open(QIODevice::WriteOnly) || !bare.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the import rows");
    withHeader.write(TemplateFileContent());
    for (int n = 1; n <= rows; ++n) {
        const QByteArray r = row(n);
        withHeader.write(r);
        bare.write(r);
    }
}

void replaceFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-journal"));
    if (!QFile::copy(from, to))
        throw std::runtime_error(QStringLiteral("cannot copy %1 to %2").arg(from, to).toStdString());
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v.at((v.size() - 1) / 2);
}

struct ChildRun
{
    double ms;
    qint64 peakKb;
};

// Runs a program to its end with stdin from a file (or not redirected); its wall time and
// peak resident memory.
ChildRun runChild(const QStringList &args, const QString &stdinFile = QString())
{
    QList<QByteArray> bytes;
    for (const QString &a : args)
        bytes << QFile::encodeName(a);
    QVector<char *> argv;
    for (QByteArray &b : bytes)
        argv << b.data();
    argv << nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray in = QFile::encodeName(stdinFile);
    if (!stdinFile.isEmpty())
        posix_spawn_file_actions_addopen(&actions, 0, in.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error(QStringLiteral("cannot start %1").arg(args.first()).toStdString());
    int status = 0;
    rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(QStringLiteral("%1 failed").arg(args.join(u' ')).toStdString());
    return {double(t.nsecsElapsed()) / 1e6, qint64(usage.ru_maxrss)};
}

int customers(const QString &db)
{
    Connection c;
    c.open(db, DatabasePassword());
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt();
}

} // namespace

ImportBenchResult RunImportBench(const QString &workDir, int rows, int runs)
{
    const QString stem = workDir + QStringLiteral("/import-v%1-%2").arg(RowsVersion).arg(rows);
    const QString csv = stem + QStringLiteral(".csv");
    const QString headerless = stem + QStringLiteral("-rows.csv");
    if (!QFile::exists(csv) || !QFile::exists(headerless))
        writeRows(csv, headerless, rows);
    const QString empty = workDir + QStringLiteral("/import-empty.mdb");
    if (!QFile::exists(empty))
        Schema::createDatabase(empty, Schema::Layout::Current);
    const QString target = workDir + QStringLiteral("/import-target.mdb");
    const QString script = workDir + QStringLiteral("/import-shell.sql");
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the shell script");
        // The shell of this SQLCipher reads the header line as data, so it gets the rows alone.
        f.write("PRAGMA key='" + DatabasePassword() + "';\n.mode csv\n.import " +
                QFile::encodeName(headerless) + " customers\n");
    }

    ImportBenchResult r;
    r.rows = rows;
    for (int i = 0; i < runs; ++i) {
        replaceFile(empty, target);
        const ChildRun program =
            runChild({QCoreApplication::applicationFilePath(), QStringLiteral("--import-child"), csv,
                      QStringLiteral("--import-db"), target});
        if (customers(target) != rows)
            throw std::runtime_error("the program's import left another number of customers");
        r.programMs << program.ms;
        r.programPeakKb = std::max(r.programPeakKb, program.peakKb);

        replaceFile(empty, target);
        const ChildRun shell = runChild({QStringLiteral("sqlcipher"), target}, script);
        if (customers(target) != rows)
            throw std::runtime_error("the shell's .import left another number of customers");
        r.shellMs << shell.ms;
        r.shellPeakKb = std::max(r.shellPeakKb, shell.peakKb);
    }
    QFile::remove(target);
    return r;
}

int ImportBenchChild(const QString &csv, const QString &db)
{
    try {
        DbConnection().open(db, DatabasePassword());
        Recordset rs = OpenCsvFile(csv);
        if (!rs.isOpen())
            return 2;
        QStringList columns;
        for (int i = 0; i < rs.fieldCount(); ++i)
            columns << rs.fieldName(i);
        if (UndefinedColumn(columns))
            return 3;
        CustomerImporter importer(DbConnection(), columns);
        QElapsedTimer sinceYield;
        sinceYield.start();
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            if (!importer.importRow(rs))
                break;
            if (sinceYield.elapsed() >= 10) {
                QCoreApplication::processEvents();
                sinceYield.restart();
            }
        }
        if (importer.failedRow() || !importer.finish()) {
            fprintf(stderr, "%s\n",
                    qPrintable(ImportFailureReport(importer.failedRow(), importer.failure())));
            return 4;
        }
        DbConnection().close();
        return 0;
    } catch (const std::exception &e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

QStringList ImportBenchLines(const ImportBenchResult &r)
{
    const double program = median(r.programMs), shell = median(r.shellMs);
    return {
        QStringLiteral(
            "CSV import of %1 customers, median of %2 interleaved runs (each side a child process):")
            .arg(r.rows)
            .arg(r.programMs.size()),
        QStringLiteral("  program: %1 s (%2 rows/s), peak memory %3 MB")
            .arg(program / 1000, 0, 'f', 2)
            .arg(qRound64(r.rows / (program / 1000)))
            .arg(double(r.programPeakKb) / 1024, 0, 'f', 1),
        QStringLiteral("  sqlcipher shell .import: %1 s, peak memory %2 MB")
            .arg(shell / 1000, 0, 'f', 2)
            .arg(double(r.shellPeakKb) / 1024, 0, 'f', 1),
        QStringLiteral("  ratio %1x; goal: at least 50,000 rows/s, within 3x, under 100 MB: %2")
            .arg(program / shell, 0, 'f', 2)
            .arg(r.rows / (program / 1000) >= 50000 && program <= 3 * shell && r.programPeakKb < 100 * 1024
                     ? QStringLiteral("met")
                     : QStringLiteral("MISSED"))};
}

QJsonObject ImportBenchJson(const ImportBenchResult &r)
{
    const double program = median(r.programMs), shell = median(r.shellMs);
    return {{QStringLiteral("rows"), r.rows},
            {QStringLiteral("runs"), int(r.programMs.size())},
            {QStringLiteral("program_median_ms"), program},
            {QStringLiteral("shell_median_ms"), shell},
            {QStringLiteral("rows_per_second"), r.rows / (program / 1000)},
            {QStringLiteral("ratio"), program / shell},
            {QStringLiteral("program_peak_rss_kb"), r.programPeakKb},
            {QStringLiteral("shell_peak_rss_kb"), r.shellPeakKb}};
}
