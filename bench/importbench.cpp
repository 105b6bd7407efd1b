/*
 * Times the program's customer CSV import against the sqlcipher shell's .import of the same rows,
 * each run going into a fresh copy of one empty keyed database. RunImportBench writes the rows
 * once for each row count and RowsVersion, as one file with the template header and one without.
 * It then builds the empty database and the shell script, and lets RunInterleaved run the two
 * sides as child processes, checking the customer count after every run. ImportBenchChild is the
 * program's side inside its child; ImportBenchLines and ImportBenchJson report the medians.
 */
#include "importbench.h"
#include "childprocess.h"
#include "measure.h"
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

#include <algorithm>
#include <cstdio>
#include <stdexcept>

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
    // A multiplicative hash of n whose separate bit ranges pick each field, so a given n always
    // yields the same row.
    const quint64 h = quint64(n) * 0x9E3779B97F4A7C15ull;
    // The moduli 8 and 7, like 12, 5 and 6 below, equal the sizes of their arrays, so every index
    // stays in range.
    const QByteArray first = Firsts[h % 8];
    const QByteArray last = Lasts[(h >> 8) % 7];
    // The address's local part is both names lowercased, with spaces and apostrophes removed; for
    // example, O'Brien becomes obrien. Appending n below makes every address distinct.
    const QByteArray mail = (first + '.' + last).toLower().replace(' ', "").replace('\'', "");
    QByteArray r = QByteArray::number(n) + ',' + ShopCardNumber(n).toLatin1() + ',';
    // A note is filled in for every tenth customer only, and the first three letters of the first
    // name are filled in for every seventh.
    r += n % 10 == 0 ? "Prefers the loyalty newsletter." : "";
    r += ',' + (n % 7 == 0 ? first.left(3) : QByteArray()) + ',' + first + ',' + last + ',';
    // Dates are written as day-Month-year, with the day from 1 to 28 so that it exists in every
    // month and the year from 1940 to 2004.
    r += QByteArray::number(1 + (h >> 16) % 28) + '-' + Months[(h >> 24) % 12] + '-' +
         QByteArray::number(1940 + (h >> 32) % 65) + ',';
    // "04" is followed by a number from 10000000 to 99999998.
    r += "04" + QByteArray::number(10000000 + (h >> 20) % 89999999) + ',';
    r += mail + QByteArray::number(n) + "@example.com,";
    // The street number runs from 1 to 400 and the last number from 2000 to 7999.
    r += QByteArray::number(1 + (h >> 12) % 400) + " High Street," + Cities[(h >> 28) % 5] + ',' +
         States[(h >> 36) % 6] + ',' + QByteArray::number(2000 + (h >> 40) % 6000) + ',';
    // The last column is 1 for every twentieth customer and 0 otherwise; every row ends in CRLF.
    r += n % 20 == 0 ? "1" : "0";
    return r + "\r\n";
}

// One pass writes identical rows to both files, and only csv starts with the template's header.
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

// Uses its own keyed connection, apart from the shared one, to check how many customers a side
// left.
int customers(const QString &db)
{
    Connection c;
    c.open(db, DatabasePassword());
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM customers")).toInt();
}

} // namespace

ImportBenchResult RunImportBench(const QString &workDir, int rows, int runs)
{
    // RowsVersion and the row count name the files, so the rows are rewritten only when either
    // changes or a file is missing.
    const QString stem = workDir + QStringLiteral("/import-v%1-%2").arg(RowsVersion).arg(rows);
    const QString csv = stem + QStringLiteral(".csv");
    const QString headerless = stem + QStringLiteral("-rows.csv");
    if (!QFile::exists(csv) || !QFile::exists(headerless))
        writeRows(csv, headerless, rows);
    const QString empty = workDir + QStringLiteral("/import-empty.mdb");
    // Made once and copied before every run, so both sides start from the same file with the same
    // key.
    if (!QFile::exists(empty))
        Schema::createDatabase(empty, Schema::Layout::Current);
    const QString target = workDir + QStringLiteral("/import-target.mdb");
    const QString script = workDir + QStringLiteral("/import-shell.sql");
    {
        // Rewritten on each call: the script sets the key, switches to CSV mode and imports the
        // headerless rows into customers.
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the shell script");
        // The shell of this SQLCipher reads the header line as data, so it gets the rows alone.
        f.write("PRAGMA key='" + DatabasePassword() + "';\n.mode csv\n.import " +
                QFile::encodeName(headerless) + " customers\n");
    }

    ImportBenchResult r;
    r.rows = rows;
    // programSide picks the child: this executable in its import mode on csv, or the sqlcipher
    // shell on the target with the script.
    RunInterleaved(r, runs, [&](bool programSide, int) {
        // Every run starts from a fresh copy of the empty database, so no rows are left over from
        // an earlier run.
        ReplaceFile(empty, target);
        const ChildRun run =
            programSide ? RunChild({QCoreApplication::applicationFilePath(), QStringLiteral("--import-child"),
                                    csv, QStringLiteral("--import-db"), target})
                        : RunChild({QStringLiteral("sqlcipher"), target}, script);
        if (!run.ok)
            throw std::runtime_error(programSide ? "the program's import did not finish"
                                                 : "the shell's .import did not finish");
        // A run that finished but stored a different number of customers than rows still fails the
        // whole benchmark.
        if (customers(target) != rows)
            throw std::runtime_error(programSide ? "the program's import left another number of customers"
                                                 : "the shell's .import left another number of customers");
        return run;
    });
    QFile::remove(target);
    return r;
}

// Exit codes: 0 on success, 1 when an exception is thrown, 2 when the CSV did not open, 3 when
// UndefinedColumn rejects the header, and 4 when a row or the finish failed.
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
        // When importRow returns false the loop stops early, and the check after the loop decides
        // the exit code.
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            if (!importer.importRow(rs))
                break;
            // Events are processed at most about every 10 ms, as the window does, so their cost is
            // part of the timing.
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
        // The connection is closed only on the success path.
        DbConnection().close();
        return 0;
    } catch (const std::exception &e) {
        fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

QStringList ImportBenchLines(const ImportBenchResult &r)
{
    // Medians are in ms, and rows per second is rows over the median in seconds; for example,
    // 100,000 rows at 1,600 ms gives 62,500 rows/s.
    const double program = medianOf(r.programMs), shell = medianOf(r.shellMs);
    // The goal reads "met" only when all three hold: at least 50,000 rows/s, a median no more than
    // three times the shell's, and a peak under 102,400 kB.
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

// Gives the same figures unrounded, with runs counted from the program side's timings.
QJsonObject ImportBenchJson(const ImportBenchResult &r)
{
    const double program = medianOf(r.programMs), shell = medianOf(r.shellMs);
    return {{QStringLiteral("rows"), r.rows},
            {QStringLiteral("runs"), int(r.programMs.size())},
            {QStringLiteral("program_median_ms"), program},
            {QStringLiteral("shell_median_ms"), shell},
            {QStringLiteral("rows_per_second"), r.rows / (program / 1000)},
            {QStringLiteral("ratio"), program / shell},
            {QStringLiteral("program_peak_rss_kb"), r.programPeakKb},
            {QStringLiteral("shell_peak_rss_kb"), r.shellPeakKb}};
}
