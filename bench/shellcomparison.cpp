/*
 * Pairs pieces of the program's bulk work (its one-time start-up upgrade and four report exports)
 * with sqlcipher shell scripts written to do the same work, and runs both sides as child
 * processes. The small SQL helpers rebuild in the shell's SQL the values the program writes: dates
 * through strftime from day serials, sums rounded to four places, and 'True'/'False' flags.
 * RunShellComparisons prepends the key to each script and puts the program's copy path into its
 * arguments. It alternates the two sides on fresh copies of the shop and, where a comparison lists
 * sameResults, compares a SHA-1 digest of those queries' rows on both copies. RunExportChild and
 * RunUpgradeChild are the program's sides, run inside those children with a fixed clock.
 */
#include "shellcomparison.h"
#include "childprocess.h"
#include "shopgenerator.h"

#include "deskoperations.h"

#include "backoffice/core/macro.h"
#include "backoffice/core/reportexport.h"
#include "desk/core/database.h"
#include "desk/core/schema.h"
#include "desk/core/schemaupgrade.h"
#include "desk/engine/dayserial.h"
#include "desk/engine/dberror.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <vector>
#include <unistd.h>

namespace {

// Day serials are Julian days less this.
const QString Julian = QStringLiteral("2415018.5");

// Adding Julian turns a serial into a Julian day number, which strftime accepts. For example,
// dayText("c.dob", "%Y") gives strftime('%Y', c.dob + 2415018.5). The three-argument arg fills %1
// to %3 in one pass, so the % codes in format are not read as markers.
QString dayText(const QString &serial, const char *format)
{
    return QStringLiteral("strftime('%1', %2 + %3)").arg(QLatin1String(format), serial, Julian);
}

// The sixteen columns of the customer layout, in the shell's own forms.
QString customerColumns()
{
    // The caller's query must join a subquery aliased t with dollars and points columns, as sums()
    // provides. dob comes out day-month-year and opt_out as text.
    return QStringLiteral("c.customer_id, c.card_number, c.notes, c.name_pref, c.name_first, c.name_last, ") +
           dayText(QStringLiteral("c.dob"), "%d-%m-%Y") +
           QStringLiteral(
               " AS dob, c.phone, c.email, c.post_street, c.post_city, c.post_state, c.post_code, "
               "CASE c.opt_out WHEN 0 THEN 'False' ELSE 'True' END AS opt_out, t.dollars, t.points");
}

QString yearsSince(const QString &serial, int year)
{
    // This subtracts the calendar year of the serial. With the shop's year 2025 and an earliest
    // date in 2019, the result is 6.
    return QStringLiteral("%1 - CAST(%2 AS INTEGER)").arg(year).arg(dayText(serial, "%Y"));
}

QString sums()
{
    // Both sums are rounded to four decimal places.
    return QStringLiteral("ROUND(SUM(amount), 4) AS dollars, ROUND(SUM(points), 4) AS points");
}

// The anniversary report's window: March of the shop's year, as a saved report holds it.
std::pair<qint64, qint64> anniversaryWindow()
{
    // The window is March of the year before the shop's date. With ShopNow in 2025 it runs from
    // 2024-03-01 to 2024-03-31, as serials.
    const int year = ShopNow().date().year();
    return {qint64(DaySerial::fromDate(QDate(year - 1, 3, 1))),
            qint64(DaySerial::fromDate(QDate(year - 1, 3, 31)))};
}

// Any kind other than "dollars" or "valuable" yields the anniversary report.
Macro reportOf(const QString &kind)
{
    Macro m;
    m.ID = 1;
    m.TitleText = QStringLiteral("A report");
    if (kind == QLatin1String("dollars")) {
        m.Kind = qint16(ReportType::DollarAmount);
        m.Details = QStringLiteral("^1^100^1^2"); // at least 100 dollars ever, opted in or not
    } else if (kind == QLatin1String("valuable")) {
        m.Kind = qint16(ReportType::MostValuable);
        m.Details = QStringLiteral("^10^1^1^2"); // the top 10 percent by amount
    } else {
        m.Kind = qint16(ReportType::Anniversary);
        const auto [first, second] = anniversaryWindow();
        // The anniversary's details are the two window serials, each after a ^.
        m.Details = QStringLiteral("^%1^%2").arg(first).arg(second);
    }
    return m;
}

// A digest of the rows of each query, values with their storage class: a 10 and a 10.0 differ.
QByteArray resultDigest(const QString &db, const QStringList &queries)
{
    // The digest opens its own connection on the file, so it reads what the side's last run left
    // there.
    Connection c;
    c.open(db, DatabasePassword());
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString &sql : queries) {
        // The query text goes into the hash before its rows, so each query's rows are kept apart
        // from the next query's.
        hash.addData(sql.toUtf8());
        c.forEachRow(sql, {}, [&hash](sqlite3_stmt *stmt) {
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                // Each value is preceded by its storage class. For non-float values SQLite's blob
                // call yields integers as their text, so integer 10 hashes as its class, "2:" and
                // "10", while 10.0 takes the float branch.
                const char type = char(sqlite3_column_type(stmt, i));
                hash.addData(QByteArrayView(&type, 1));
                // A float is hashed as its raw eight bytes, so even a last-bit rounding difference
                // changes the digest.
                if (type == SQLITE_FLOAT) {
                    const double v = sqlite3_column_double(stmt, i);
                    hash.addData(QByteArrayView(reinterpret_cast<const char *>(&v), sizeof v));
                } else {
                    const void *bytes = sqlite3_column_blob(stmt, i);
                    const int n = sqlite3_column_bytes(stmt, i);
                    // The length before the bytes keeps neighbouring values from running together.
                    // NULL and empty values add only "0:", and their pointer is not read.
                    hash.addData(QByteArray::number(n) + ':');
                    if (n > 0)
                        hash.addData(QByteArrayView(static_cast<const char *>(bytes), n));
                }
            }
        });
    }
    c.close();
    return hash.result();
}

} // namespace

// The program side is this executable with --upgrade-child. The shell side rebuilds the customers
// table, adds `redeemed`, charges it oldest first and adds the ledger indexes.
ShellComparison UpgradeComparison()
{
    // An early shop's file has no expiry settings when the upgrade runs, so the replay charges
    // every earning row: no window. Within a customer the ledger's order is no date first, then
    // numeric dates, then the rest, and the row's key among equals.
    const QString dateClass = QStringLiteral(
        "CASE WHEN date IS NULL THEN 0 WHEN typeof(date) IN ('integer', 'real') THEN 1 ELSE 2 END");
    // The first unit swaps in the current customers table. The rows are copied with check
    // constraints off, so rows that break them are still copied. The sequence keeps the larger of
    // the two counters, so new customers never reuse an old id.
    QString script =
        QStringLiteral(
            "BEGIN;\n"
            "ALTER TABLE customers RENAME TO customers_level1;\n"
            // The current layout's customers table: the six name and address columns 128 wide.
            "%1;\n"
            "PRAGMA ignore_check_constraints = ON;\n"
            "INSERT INTO customers SELECT * FROM customers_level1;\n"
            "PRAGMA ignore_check_constraints = OFF;\n"
            "UPDATE sqlite_sequence SET seq = MAX(seq, (SELECT seq FROM sqlite_sequence WHERE name = "
            "'customers_level1')) WHERE name = 'customers';\n"
            "DROP TABLE customers_level1;\n")
            .arg(Schema::customersTable(QStringLiteral("customers"), 128));
    for (const QString &index : Schema::customersIndexes())
        script += index + QStringLiteral(";\n");
    // The dbupdate setting is committed with the table swap. The expiry settings and the new
    // column are applied outside any unit. The replay unit then works like this: owed holds each
    // customer's redeemed total, earning numbers their earning rows in ledger order, and firsts
    // holds each customer's first number. A row is charged MIN(points, total less the customer's
    // earlier rows). For example, with 30 owed and rows of 20, 15 and 10, the charges are 20, then
    // 10, then 0, and the last is dropped by redeemed > 0.
    script +=
        QStringLiteral(
            "INSERT INTO settings VALUES ('dbupdate', '1');\n"
            "COMMIT;\n"
            "INSERT INTO settings VALUES ('expires', '0');\n"
            "INSERT INTO settings VALUES ('expires_value', '12');\n"
            "ALTER TABLE transactions ADD COLUMN `redeemed` CURRENCY DEFAULT 0;\n"
            "UPDATE transactions SET `redeemed` = 0 WHERE `redeemed` IS NULL;\n"
            "BEGIN;\n"
            "UPDATE transactions SET redeemed = 0 WHERE redeemed IS NULL OR redeemed <> 0;\n"
            // What each customer with a customers row has redeemed in all. The ledger is read in
            // the table's order (NOT INDEXED): through the customer index each row costs a page.
            "CREATE TEMP TABLE owed (customer_id INTEGER PRIMARY KEY, total REAL);\n"
            "INSERT INTO owed SELECT customer_id, -SUM(points) FROM transactions NOT INDEXED "
            "WHERE points < 0 AND customer_id IN (SELECT customer_id FROM customers) GROUP BY customer_id;\n"
            // Their earning rows numbered in the ledger's order, so that a customer's earlier rows
            // are a range of numbers.
            "CREATE TEMP TABLE earning (n INTEGER PRIMARY KEY, transaction_id INTEGER, customer_id "
            "INTEGER, points REAL);\n"
            "INSERT INTO earning (transaction_id, customer_id, points) SELECT transaction_id, customer_id, "
            "points FROM transactions NOT INDEXED "
            "WHERE points > 0 AND customer_id IN (SELECT customer_id FROM owed) "
            "ORDER BY customer_id, %1, CASE WHEN typeof(date) IN ('integer', 'real') THEN date END, "
            "transaction_id;\n"
            "CREATE TEMP TABLE firsts (customer_id INTEGER PRIMARY KEY, n INTEGER);\n"
            "INSERT INTO firsts SELECT customer_id, MIN(n) FROM earning GROUP BY customer_id;\n"
            // Oldest first: a row takes what the customer redeemed less what the earlier rows took.
            "CREATE TEMP TABLE charged (transaction_id INTEGER PRIMARY KEY, redeemed REAL);\n"
            "INSERT INTO charged SELECT transaction_id, redeemed FROM (SELECT e.transaction_id, "
            "ROUND(MIN(e.points, MAX(0, o.total - (SELECT TOTAL(p.points) FROM earning p WHERE p.n >= f.n "
            "AND p.n < e.n))), 4) AS redeemed FROM earning e JOIN owed o ON o.customer_id = e.customer_id "
            "JOIN firsts f ON f.customer_id = e.customer_id) WHERE redeemed > 0;\n"
            "UPDATE transactions SET redeemed = (SELECT redeemed FROM charged c WHERE c.transaction_id = "
            "transactions.transaction_id) WHERE transaction_id IN (SELECT transaction_id FROM charged);\n")
            .arg(dateClass);
    // The ledger's indexes are built inside the replay unit, after all the updates.
    for (const QString &index : LedgerIndexes())
        script += index + QStringLiteral(";\n");
    script += QStringLiteral("COMMIT;\n");

    // After the last run, both copies must agree on the schema, the sequences, the settings, the
    // customers and the whole ledger, each in a fixed order.
    return ShellComparison{
        QStringLiteral("one-time upgrade of an early shop's file"),
        {QCoreApplication::applicationFilePath(), QStringLiteral("--upgrade-child"), QStringLiteral("--db"),
         QStringLiteral("{db}")},
        script,
        {QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name"),
         QStringLiteral("SELECT * FROM sqlite_sequence ORDER BY name"),
         QStringLiteral("SELECT * FROM settings ORDER BY config_name"),
         QStringLiteral("SELECT * FROM customers ORDER BY customer_id"),
         QStringLiteral("SELECT * FROM transactions ORDER BY transaction_id")}};
}

// None of these entries sets sameResults, so exports are only timed; their CSV files are not
// compared here.
QVector<ShellComparison> ExportComparisons(const QString &outFolder, int customers)
{
    const int year = ShopNow().date().year();
    // The program's child writes program-<kind>.csv into outFolder, beside the shell's
    // shell-<kind>.csv.
    const auto program = [&outFolder](const QString &kind) {
        return QStringList{QCoreApplication::applicationFilePath(),
                           QStringLiteral("--export-child"),
                           kind,
                           QStringLiteral("--db"),
                           QStringLiteral("{db}"),
                           QStringLiteral("--out"),
                           outFolder + QStringLiteral("/program-") + kind + QStringLiteral(".csv")};
    };
    // The shell is switched to CSV with a header row, and its output goes to the kind's file.
    const auto shell = [&outFolder](const QString &kind, const QString &select) {
        return QStringLiteral(".headers on\n.mode csv\n.output %1\n%2;\n")
            .arg(outFolder + QStringLiteral("/shell-") + kind + QStringLiteral(".csv"), select);
    };
    const QString joinDate =
        dayText(QStringLiteral("t.date"), "%m/%d/%Y %H:%M:%S") + QStringLiteral(" AS join_date");

    QVector<ShellComparison> list;
    // The LEFT JOIN keeps customers with no transactions, whose sums come out NULL. TOTAL gives
    // 0.0 rather than NULL when a customer has no earning rows, so available counts only what
    // earning rows have left unredeemed.
    list << ShellComparison{
        QStringLiteral("export, all customers"), program(QStringLiteral("all")),
        shell(
            QStringLiteral("all"),
            QStringLiteral("SELECT ") + customerColumns() +
                QStringLiteral(", t.redeemed, t.available, t.years, ") + joinDate +
                QStringLiteral(" FROM customers c LEFT JOIN (SELECT customer_id AS tcust, ") + sums() +
                QStringLiteral(", ROUND(SUM(redeemed), 4) AS redeemed, ROUND(TOTAL(CASE WHEN points > 0 THEN "
                               "points - IFNULL(redeemed, 0) END), 4) AS available, MIN(date) AS date, ") +
                yearsSince(QStringLiteral("MIN(date)"), year) +
                QStringLiteral(
                    " AS years FROM transactions GROUP BY customer_id) t ON t.tcust = c.customer_id"))};
    // Customers with no transactions have NULL dollars and fail the 100 test. The names sort
    // without case, and the id breaks ties.
    list << ShellComparison{
        QStringLiteral("export, dollar amount"), program(QStringLiteral("dollars")),
        shell(
            QStringLiteral("dollars"),
            QStringLiteral("SELECT ") + customerColumns() +
                QStringLiteral(" FROM customers c LEFT JOIN (SELECT customer_id AS tcust, ") + sums() +
                QStringLiteral(" FROM transactions GROUP BY customer_id) t ON t.tcust = c.customer_id WHERE "
                               "dollars >= 100 ORDER BY name_last COLLATE NOCASE, name_first COLLATE NOCASE, "
                               "c.customer_id"))};
    // The same places: 10 percent of the customers, the largest positive sums.
    const int places = int(std::lround(customers / 10.0));
    // The places are rounded to the nearest whole number: 1234 customers give 123, 1235 give 124.
    // Ties in the sum go to the smaller id, so the LIMIT picks one fixed set.
    list << ShellComparison{
        QStringLiteral("export, most valuable"), program(QStringLiteral("valuable")),
        shell(
            QStringLiteral("valuable"),
            QStringLiteral("SELECT ") + customerColumns() +
                QStringLiteral(" FROM customers c JOIN (SELECT customer_id AS tcust, ") + sums() +
                QStringLiteral(" FROM transactions GROUP BY customer_id) t ON t.tcust = c.customer_id WHERE "
                               "c.customer_id IN (SELECT customer_id FROM transactions GROUP BY customer_id "
                               "HAVING SUM(amount) > 0 ORDER BY SUM(amount) DESC, customer_id LIMIT %1)")
                    .arg(places))};
    const auto [first, second] = anniversaryWindow();
    // Each date's month and day are put into the shop's year and turned back into a serial. For
    // example, a purchase on 2021-03-10 is compared as 2025-03-10, so March purchases of any year
    // fall in the moved window.
    const QString inYear = QStringLiteral("julianday(printf('%1-%s', %2)) - %3")
                               .arg(year)
                               .arg(dayText(QStringLiteral("date"), "%m-%d"), Julian);
    // The WHERE applies before grouping, so years comes from the earliest purchase inside the
    // window. Requiring years > 0 leaves out customers whose only such purchases are in the shop's
    // own year.
    list << ShellComparison{
        QStringLiteral("export, anniversary"), program(QStringLiteral("anniversary")),
        shell(QStringLiteral("anniversary"),
              QStringLiteral("SELECT ") + customerColumns() + QStringLiteral(", t.years, ") + joinDate +
                  QStringLiteral(" FROM customers c LEFT JOIN (SELECT customer_id AS tcust, ") + sums() +
                  QStringLiteral(", MIN(date) AS date, ") + yearsSince(QStringLiteral("MIN(date)"), year) +
                  QStringLiteral(
                      " AS years FROM transactions WHERE %1 BETWEEN %2 AND %3 GROUP BY customer_id) t "
                      "ON t.tcust = c.customer_id WHERE opt_out = 0 AND t.years > 0")
                      .arg(inYear)
                      .arg(DaySerial::fromDate(MoveIntoYear(DaySerial::toDate(double(first)), year)))
                      .arg(DaySerial::fromDate(MoveIntoYear(DaySerial::toDate(double(second)), year))))};
    // The import's comparison (the program's import beside the shell's ".import" of the same
    // rows) belongs here, as one more entry.
    return list;
}

// The program's copy is named loyalty.mdb because RunUpgradeChild refuses any other name.
QVector<ShellComparisonResult> RunShellComparisons(const QVector<ShellComparison> &comparisons,
                                                   const QString &shop, const QString &workFolder, int runs)
{
    QVector<ShellComparisonResult> results;
    // The program's copy lies where the desk finds its file: loyalty.mdb in its program folder.
    QDir().mkpath(workFolder + QStringLiteral("/program"));
    const QString programDb = workFolder + QStringLiteral("/program/loyalty.mdb");
    const QString shellDb = workFolder + QStringLiteral("/shell.mdb");
    const QString script = workFolder + QStringLiteral("/shell.sql");
    // A side's failure is kept in r.failure instead of thrown, so the remaining comparisons still
    // run.
    for (const ShellComparison &c : comparisons) {
        ShellComparisonResult r;
        r.name = c.name;
        {
            QFile f(script);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw std::runtime_error("cannot write the shell's script");
            // The key comes first so the shell can read the encrypted copy before the script's
            // statements.
            f.write("PRAGMA key = '" + DatabasePassword() + "';\n" + c.shellScript.toUtf8());
        }
        QStringList programArgs = c.programArgs;
        // Every "{db}" in the arguments becomes the program's copy.
        programArgs.replaceInStrings(QStringLiteral("{db}"), programDb);
        try {
            RunInterleaved(r, runs, [&](bool programSide, int) {
                // Each run starts from a fresh copy of shop, so neither side sees what earlier
                // runs did.
                ReplaceFile(shop, programSide ? programDb : shellDb);
                const ChildRun run = programSide ? RunChild(programArgs)
                                                 : RunChild({QStringLiteral("sqlcipher"), shellDb}, script);
                if (!run.ok)
                    throw std::runtime_error(programSide ? "the program's run failed"
                                                         : "the shell's run failed");
                return run;
            });
        } catch (const std::runtime_error &e) {
            r.failure = QString::fromUtf8(e.what());
        }
        // Results are compared only when both sides ran and the comparison names queries. The
        // digests read each copy as its side's last run left it.
        if (r.failure.isEmpty() && !c.sameResults.isEmpty()) {
            try {
                if (resultDigest(programDb, c.sameResults) != resultDigest(shellDb, c.sameResults))
                    r.failure = QStringLiteral("the two sides' results differ");
            } catch (const DbError &e) {
                r.failure = QStringLiteral("the results could not be read: ") + e.description();
            }
        }
        // The progress line reports how many program-side times were recorded.
        QTextStream(stderr) << "  " << c.name << ": " << r.programMs.size() << " runs\n";
        results << r;
    }
    // Only the two database copies are removed; the script and any CSV files stay in the work
    // folder.
    QFile::remove(programDb);
    QFile::remove(shellDb);
    return results;
}

// "all" exports with no report; every other kind goes through reportOf, so an unknown kind exports
// the anniversary report.
int RunExportChild(const QString &kind, const QString &db, const QString &out)
{
    // A FixedClock is installed as the Clock instance for the export, so what the export reads
    // from the clock is the same in every run.
    FixedClock clock;
    Clock::setInstance(&clock);
    try {
        DbConnection().open(db, DatabasePassword());
        if (kind == QLatin1String("all")) {
            ExportReport(nullptr, out);
        } else {
            const Macro m = reportOf(kind);
            ExportReport(&m, out);
        }
        DbConnection().close();
    } catch (const std::exception &e) {
        QTextStream(stderr) << "loyaltybench: export " << kind << " failed: " << e.what() << '\n';
        return 1;
    }
    Clock::setInstance(nullptr);
    return 0;
}

int RunUpgradeChild(const QString &db)
{
    // The start-up finds its file by folder, so the file must carry the name it expects.
    if (QFileInfo(db).fileName() != QLatin1String("loyalty.mdb")) {
        QTextStream(stderr) << "loyaltybench: the upgrade's file must be named loyalty.mdb\n";
        return 1;
    }
    FixedClock clock;
    Clock::setInstance(&clock);
    // LOYALTY_HOME points at the file's folder before the start-up runs.
    qputenv("LOYALTY_HOME", QFile::encodeName(QFileInfo(db).absolutePath()));
    const bool opened = DeskStartUp();
    // The connection is closed and the clock cleared whatever the start-up returned.
    DbConnection().close();
    Clock::setInstance(nullptr);
    if (!opened)
        QTextStream(stderr) << "loyaltybench: the database did not open\n";
    return opened ? 0 : 1;
}
