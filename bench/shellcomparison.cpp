#include "shellcomparison.h"
#include "shopgenerator.h"

#include "backoffice/core/macro.h"
#include "backoffice/core/reportexport.h"
#include "desk/core/database.h"
#include "desk/engine/dayserial.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <vector>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Day serials are Julian days less this.
const QString Julian = QStringLiteral("2415018.5");

struct ChildRun
{
    double ms = 0;
    qint64 peakKb = 0;
    bool ok = false;
};

// Runs argv[0] with stdin from inputFile (none: /dev/null) and stdout to /dev/null; the wall time
// and peak resident memory are the child's own (wait4).
ChildRun runChild(const QStringList &args, const QString &inputFile = QString())
{
    QList<QByteArray> bytes;
    for (const QString &a : args)
        bytes << QFile::encodeName(a);
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray input = inputFile.isEmpty() ? QByteArray("/dev/null") : QFile::encodeName(inputFile);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.constData(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ChildRun run;
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return run;
    int status = 0;
    struct rusage usage = {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.ms = double(t.nsecsElapsed()) / 1e6;
    run.peakKb = usage.ru_maxrss;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

void copyShop(const QString &from, const QString &to)
{
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-journal"));
    if (!QFile::copy(from, to))
        throw std::runtime_error(QStringLiteral("cannot copy %1 to %2").arg(from, to).toStdString());
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

QString dayText(const QString &serial, const char *format)
{
    return QStringLiteral("strftime('%1', %2 + %3)").arg(QLatin1String(format), serial, Julian);
}

// The sixteen columns of the customer layout, in the shell's own forms.
QString customerColumns()
{
    return QStringLiteral("c.customer_id, c.card_number, c.notes, c.name_pref, c.name_first, c.name_last, ") +
           dayText(QStringLiteral("c.dob"), "%d-%m-%Y") +
           QStringLiteral(
               " AS dob, c.phone, c.email, c.post_street, c.post_city, c.post_state, c.post_code, "
               "CASE c.opt_out WHEN 0 THEN 'False' ELSE 'True' END AS opt_out, t.dollars, t.points");
}

QString yearsSince(const QString &serial, int year)
{
    return QStringLiteral("%1 - CAST(%2 AS INTEGER)").arg(year).arg(dayText(serial, "%Y"));
}

QString sums()
{
    return QStringLiteral("ROUND(SUM(amount), 4) AS dollars, ROUND(SUM(points), 4) AS points");
}

// The anniversary report's window: March of the shop's year, as a saved report holds it.
std::pair<qint64, qint64> anniversaryWindow()
{
    const int year = ShopNow().date().year();
    return {qint64(DaySerial::fromDate(QDate(year - 1, 3, 1))),
            qint64(DaySerial::fromDate(QDate(year - 1, 3, 31)))};
}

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
        m.Details = QStringLiteral("^%1^%2").arg(first).arg(second);
    }
    return m;
}

} // namespace

QVector<ShellComparison> ExportComparisons(const QString &outFolder, int customers)
{
    const int year = ShopNow().date().year();
    const auto program = [&outFolder](const QString &kind) {
        return QStringList{QCoreApplication::applicationFilePath(),
                           QStringLiteral("--export-child"),
                           kind,
                           QStringLiteral("--db"),
                           QStringLiteral("{db}"),
                           QStringLiteral("--out"),
                           outFolder + QStringLiteral("/program-") + kind + QStringLiteral(".csv")};
    };
    const auto shell = [&outFolder](const QString &kind, const QString &select) {
        return QStringLiteral(".headers on\n.mode csv\n.output %1\n%2;\n")
            .arg(outFolder + QStringLiteral("/shell-") + kind + QStringLiteral(".csv"), select);
    };
    const QString joinDate =
        dayText(QStringLiteral("t.date"), "%m/%d/%Y %H:%M:%S") + QStringLiteral(" AS join_date");

    QVector<ShellComparison> list;
    list << ShellComparison{
        QStringLiteral("export, all customers"), program(QStringLiteral("all")),
        shell(
            QStringLiteral("all"),
            QStringLiteral("SELECT ") + customerColumns() +
                QStringLiteral(", t.redeemed, t.available, t.years, ") + joinDate +
                QStringLiteral(" FROM customers c LEFT JOIN (SELECT customer_id AS tcust, ") + sums() +
                QStringLiteral(", ROUND(SUM(redeemed), 4) AS redeemed, ROUND(SUM(points) - SUM(redeemed), 4) "
                               "AS available, MIN(date) AS date, ") +
                yearsSince(QStringLiteral("MIN(date)"), year) +
                QStringLiteral(
                    " AS years FROM transactions GROUP BY customer_id) t ON t.tcust = c.customer_id"))};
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
    const QString inYear = QStringLiteral("julianday(printf('%1-%s', %2)) - %3")
                               .arg(year)
                               .arg(dayText(QStringLiteral("date"), "%m-%d"), Julian);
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

QVector<ShellComparisonResult> RunShellComparisons(const QVector<ShellComparison> &comparisons,
                                                   const QString &shop, const QString &workFolder, int runs)
{
    QVector<ShellComparisonResult> results;
    const QString programDb = workFolder + QStringLiteral("/program.mdb");
    const QString shellDb = workFolder + QStringLiteral("/shell.mdb");
    const QString script = workFolder + QStringLiteral("/shell.sql");
    for (const ShellComparison &c : comparisons) {
        ShellComparisonResult r;
        r.name = c.name;
        {
            QFile f(script);
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw std::runtime_error("cannot write the shell's script");
            f.write("PRAGMA key = '" + DatabasePassword() + "';\n" + c.shellScript.toUtf8());
        }
        QStringList programArgs = c.programArgs;
        programArgs.replaceInStrings(QStringLiteral("{db}"), programDb);
        for (int i = 0; i < runs && r.failure.isEmpty(); ++i) {
            copyShop(shop, programDb);
            copyShop(shop, shellDb);
            // Interleaved, and each side first in turn, so a load that comes and goes is shared.
            for (int side = 0; side < 2; ++side) {
                const bool programSide = (side + i) % 2 == 0;
                const ChildRun run = programSide ? runChild(programArgs)
                                                 : runChild({QStringLiteral("sqlcipher"), shellDb}, script);
                if (!run.ok) {
                    r.failure = programSide ? QStringLiteral("the program's run failed")
                                            : QStringLiteral("the shell's run failed");
                    break;
                }
                (programSide ? r.programMs : r.shellMs) << run.ms;
                qint64 &peak = programSide ? r.programPeakKb : r.shellPeakKb;
                peak = std::max(peak, run.peakKb);
            }
        }
        QTextStream(stderr) << "  " << c.name << ": " << r.programMs.size() << " runs\n";
        results << r;
    }
    QFile::remove(programDb);
    QFile::remove(shellDb);
    return results;
}

int RunExportChild(const QString &kind, const QString &db, const QString &out)
{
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
