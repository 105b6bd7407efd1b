// The desk's speed, measured on a synthetic shop through the same core calls the windows make.
#include "childprocess.h"
#include "deskoperations.h"
#include "importbench.h"
#include "shellcomparison.h"
#include "shopgenerator.h"

#include "desk/core/database.h"
#include "desk/core/ledger.h"
#include "desk/engine/dberror.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

struct Result
{
    QString name;
    QString note;
    QVector<double> ms;
    std::optional<double> goalMs;

    double percentile(double p) const
    {
        QVector<double> s = ms;
        std::sort(s.begin(), s.end());
        // Nearest rank.
        const int rank = std::max(1, int(std::ceil(p / 100.0 * double(s.size()))));
        return s.at(rank - 1);
    }
    double median() const { return percentile(50); }
    double p95() const { return percentile(95); }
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
               const std::function<void(int)> &prepare = {}, const std::function<void(int)> &cleanup = {})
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
    err() << "  " << name << ": " << r.ms.size() << " runs\n";
    err().flush();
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

// Makes the cached shop files that are missing, each in a child process so the generator's
// memory does not count in this process's peak.
bool ensureShops(const QStringList &paths, const QStringList &layouts, const ShopSizes &sizes,
                 double &seconds)
{
    QElapsedTimer t;
    t.start();
    QList<QProcess *> children;
    for (int i = 0; i < paths.size(); ++i) {
        if (QFile::exists(paths[i]))
            continue;
        err() << "Generating " << paths[i] << " ...\n";
        err().flush();
        auto *p = new QProcess;
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--generate"), paths[i], QStringLiteral("--layout"), layouts[i],
                  QStringLiteral("--seed"), QString::number(sizes.seed), QStringLiteral("--customers"),
                  QString::number(sizes.customers), QStringLiteral("--transactions"),
                  QString::number(sizes.transactions), QStringLiteral("--rules"),
                  QString::number(sizes.rules), QStringLiteral("--promotions"),
                  QString::number(sizes.promotions), QStringLiteral("--disabled"),
                  QString::number(sizes.disabledCards)});
        children << p;
    }
    bool ok = true;
    for (QProcess *p : children) {
        p->waitForFinished(-1);
        ok = ok && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
        delete p;
    }
    seconds = children.isEmpty() ? 0 : double(t.elapsed()) / 1000.0;
    return ok;
}

int generateOnly(const QString &path, const QString &layout, const ShopSizes &sizes)
{
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    try {
        QElapsedTimer t;
        t.start();
        GenerateShop(part, layout == QLatin1String("old") ? Schema::Layout::Old : Schema::Layout::Current,
                     sizes);
        QFile::remove(path);
        if (!QFile::rename(part, path))
            throw DbError(DbError::Fail, QStringLiteral("cannot rename %1").arg(part));
        err() << "  " << layout << " shop written in " << QString::number(t.elapsed() / 1000.0, 'f', 1)
              << " s\n";
    } catch (const std::exception &e) {
        err() << "loyaltybench: generating " << path << " failed: " << e.what() << '\n';
        QFile::remove(part);
        return 1;
    }
    return 0;
}

// The machine's load while the bench ran: other work on it slows the figures down.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromLatin1(f.readAll()).section(u' ', 0, 2);
}

double medianOf(QVector<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v.at(n / 2) : (v.at(n / 2 - 1) + v.at(n / 2)) / 2;
}

QString cell(double v)
{
    return QString::number(v, 'f', v < 10 ? 2 : 1);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the desk's operations on a synthetic shop."));
    parser.addHelpOption();
    const QCommandLineOption seedOpt(QStringLiteral("seed"), QStringLiteral("Generator seed."),
                                     QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption custOpt(QStringLiteral("customers"), QStringLiteral("Customers."),
                                     QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption txOpt(QStringLiteral("transactions"), QStringLiteral("Transactions."),
                                   QStringLiteral("n"), QStringLiteral("2000000"));
    const QCommandLineOption rulesOpt(QStringLiteral("rules"), QStringLiteral("Reward rules."),
                                      QStringLiteral("n"), QStringLiteral("50"));
    const QCommandLineOption promoOpt(QStringLiteral("promotions"), QStringLiteral("Point-rate promotions."),
                                      QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption disabledOpt(QStringLiteral("disabled"), QStringLiteral("Disabled cards."),
                                         QStringLiteral("n"), QStringLiteral("1000"));
    const QCommandLineOption jsonOpt(QStringLiteral("json"),
                                     QStringLiteral("Print JSON instead of a table."));
    const QCommandLineOption cacheOpt(
        QStringLiteral("cache"), QStringLiteral("Folder of generated shops (default: build/bench-cache)."),
        QStringLiteral("dir"));
    const QCommandLineOption repsOpt(QStringLiteral("reps"),
                                     QStringLiteral("Scale every operation's repetitions by this factor."),
                                     QStringLiteral("x"), QStringLiteral("1"));
    const QCommandLineOption genOpt(QStringLiteral("generate"),
                                    QStringLiteral("Only write a shop to this file and stop."),
                                    QStringLiteral("file"));
    const QCommandLineOption layoutOpt(QStringLiteral("layout"),
                                       QStringLiteral("With --generate: current or old."),
                                       QStringLiteral("layout"), QStringLiteral("current"));
    const QCommandLineOption skipOldOpt(
        QStringLiteral("skip-upgrade"),
        QStringLiteral("Leave out the old-schema start-up and its comparison with the shell."));
    const QCommandLineOption skipShellOpt(
        QStringLiteral("skip-shell"), QStringLiteral("Leave out the comparisons with the sqlcipher shell."));
    const QCommandLineOption onlyShellOpt(
        QStringLiteral("only-shell"), QStringLiteral("Run only the comparisons with the sqlcipher shell."));
    const QCommandLineOption shellRunsOpt(QStringLiteral("shell-runs"),
                                          QStringLiteral("Runs of each side of a shell comparison."),
                                          QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption exportChildOpt(QStringLiteral("export-child"),
                                            QStringLiteral("Only write one report (all, dollars, valuable, "
                                                           "anniversary) from --db to --out and stop."),
                                            QStringLiteral("kind"));
    const QCommandLineOption dbOpt(QStringLiteral("db"), QStringLiteral("With --export-child: the shop."),
                                   QStringLiteral("file"));
    const QCommandLineOption outOpt(
        QStringLiteral("out"), QStringLiteral("With --export-child: the CSV file."), QStringLiteral("file"));
    const QCommandLineOption upgradeRunsOpt(
        QStringLiteral("upgrade-runs"),
        QStringLiteral("Runs of each side of the upgrade's comparison with the sqlcipher shell."),
        QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption onlyUpgradeOpt(
        QStringLiteral("only-upgrade"),
        QStringLiteral("Run only the upgrade's comparison with the sqlcipher shell."));
    const QCommandLineOption upgradeChildOpt(
        QStringLiteral("upgrade-child"),
        QStringLiteral("Internal: only do the start-up work on --db (named loyalty.mdb) and stop."));
    parser.addOptions({skipShellOpt, onlyShellOpt, shellRunsOpt, exportChildOpt, dbOpt, outOpt,
                       upgradeRunsOpt, onlyUpgradeOpt, upgradeChildOpt});
    parser.addOption(skipOldOpt);
    const QCommandLineOption importRowsOpt(QStringLiteral("import-rows"),
                                           QStringLiteral("Customers in the CSV import (0 leaves it out)."),
                                           QStringLiteral("n"), QStringLiteral("100000"));
    const QCommandLineOption importRunsOpt(QStringLiteral("import-runs"),
                                           QStringLiteral("Interleaved runs of the CSV import, each side."),
                                           QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption importOnlyOpt(QStringLiteral("import-only"),
                                           QStringLiteral("Time the CSV import alone."));
    const QCommandLineOption importChildOpt(QStringLiteral("import-child"),
                                            QStringLiteral("Internal: import this CSV file and stop."),
                                            QStringLiteral("csv"));
    const QCommandLineOption importDbOpt(QStringLiteral("import-db"),
                                         QStringLiteral("Internal: with --import-child, the database."),
                                         QStringLiteral("file"));
    parser.addOptions({importRowsOpt, importRunsOpt, importOnlyOpt, importChildOpt, importDbOpt});
    parser.addOptions({seedOpt, custOpt, txOpt, rulesOpt, promoOpt, disabledOpt, jsonOpt, cacheOpt, repsOpt,
                       genOpt, layoutOpt});
    parser.process(app);

    ShopSizes sizes;
    sizes.seed = parser.value(seedOpt).toULongLong();
    sizes.customers = std::max(10, parser.value(custOpt).toInt());
    sizes.transactions = std::max(10, parser.value(txOpt).toInt());
    sizes.rules = std::max(0, parser.value(rulesOpt).toInt());
    sizes.promotions = std::max(0, parser.value(promoOpt).toInt());
    sizes.disabledCards = std::max(0, parser.value(disabledOpt).toInt());

    if (parser.isSet(genOpt))
        return generateOnly(parser.value(genOpt), parser.value(layoutOpt), sizes);
    if (parser.isSet(importChildOpt))
        return ImportBenchChild(parser.value(importChildOpt), parser.value(importDbOpt));
    if (parser.isSet(exportChildOpt))
        return RunExportChild(parser.value(exportChildOpt), parser.value(dbOpt), parser.value(outOpt));
    if (parser.isSet(upgradeChildOpt))
        return RunUpgradeChild(parser.value(dbOpt));

    const double scale = std::max(0.01, parser.value(repsOpt).toDouble());
    auto plan = [scale](int reps, double budget, int minReps = 3) {
        return Plan{std::max(1, int(reps * scale)), budget, minReps};
    };

    const QString cache =
        parser.isSet(cacheOpt)
            ? parser.value(cacheOpt)
            : QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-cache")).absolutePath();
    QDir().mkpath(cache + QStringLiteral("/work/current"));
    QDir().mkpath(cache + QStringLiteral("/work/old"));
    const QString currentShop =
        cache + QStringLiteral("/shop-") + sizes.key() + QStringLiteral("-current.mdb");
    const QString oldShop = cache + QStringLiteral("/shop-") + sizes.key() + QStringLiteral("-old.mdb");
    const QString currentHome = cache + QStringLiteral("/work/current");
    const QString oldHome = cache + QStringLiteral("/work/old");

    // Files of an earlier generator version are never read again.
    const QString versionPrefix = QStringLiteral("shop-") + sizes.key().section(u'-', 0, 0) + u'-';
    for (const QString &f : QDir(cache).entryList({QStringLiteral("shop-v*")}, QDir::Files))
        if (!f.startsWith(versionPrefix))
            QFile::remove(cache + u'/' + f);

    const int importRows = std::max(0, parser.value(importRowsOpt).toInt());
    std::optional<ImportBenchResult> import;
    auto runImport = [&] {
        if (importRows == 0)
            return true;
        err() << "Timing the CSV import of " << importRows << " customers ...\n";
        err().flush();
        QDir().mkpath(cache + QStringLiteral("/work/import"));
        try {
            import = RunImportBench(cache + QStringLiteral("/work/import"), importRows,
                                    std::max(1, parser.value(importRunsOpt).toInt()));
        } catch (const std::exception &e) {
            err() << "loyaltybench: " << e.what() << '\n';
            return false;
        }
        return true;
    };
    if (parser.isSet(importOnlyOpt)) {
        if (!runImport())
            return 1;
        if (parser.isSet(jsonOpt))
            out() << QJsonDocument(import ? ImportBenchJson(*import) : QJsonObject())
                         .toJson(QJsonDocument::Indented);
        else if (import)
            out() << ImportBenchLines(*import).join(u'\n') << '\n';
        return 0;
    }

    double generationSeconds = 0;
    const bool onlyUpgrade = parser.isSet(onlyUpgradeOpt);
    if (!(onlyUpgrade
              ? ensureShops({oldShop}, {QStringLiteral("old")}, sizes, generationSeconds)
              : ensureShops({currentShop, oldShop}, {QStringLiteral("current"), QStringLiteral("old")}, sizes,
                            generationSeconds))) {
        err() << "loyaltybench: the synthetic shop could not be generated.\n";
        return 1;
    }

    FixedClock clock;
    Clock::setInstance(&clock);
    QVector<Result> results;
    qint64 deskPeakKb = -1;
    int historyRows = 0;
    int redeemedRows = 0;
    Money redeemedPoints;
    int listRows = 0;

    QVector<ShellComparisonResult> shellResults;
    try {
        // Before the desk's work, so that this process is small while the children run.
        const QString compareHome = cache + QStringLiteral("/work/compare");
        QDir().mkpath(compareHome);
        if (!parser.isSet(skipShellOpt) && !onlyUpgrade) {
            err() << "Comparing with the sqlcipher shell on " << currentShop << '\n';
            shellResults = RunShellComparisons(ExportComparisons(compareHome, sizes.customers), currentShop,
                                               compareHome, std::max(1, parser.value(shellRunsOpt).toInt()));
        }
        if (onlyUpgrade || (!parser.isSet(skipShellOpt) && !parser.isSet(skipOldOpt))) {
            err() << "Comparing the upgrade with the sqlcipher shell on " << oldShop << '\n';
            shellResults += RunShellComparisons({UpgradeComparison()}, oldShop, compareHome,
                                                std::max(1, parser.value(upgradeRunsOpt).toInt()));
        }
        if (!parser.isSet(onlyShellOpt) && !onlyUpgrade) {
            // Every run works on a fresh copy; the cached files stay as generated.
            ReplaceFile(currentShop, currentHome + QStringLiteral("/loyalty.mdb"));
            qputenv("LOYALTY_HOME", currentHome.toLocal8Bit());
            err() << "Timing on " << currentShop << '\n';

            results << measure(
                QStringLiteral("start-up work, current schema"), plan(20, 20),
                [](int) {
                    if (!DeskStartUp())
                        throw std::runtime_error("the database did not open");
                },
                [](int) { DbConnection().close(); });
            results << measure(
                QStringLiteral("  of which: open and key check"), plan(20, 10),
                [&](int) {
                    DbConnection().open(currentHome + QStringLiteral("/loyalty.mdb"), DatabasePassword());
                },
                [](int) { DbConnection().close(); });
            results.last().note = QStringLiteral("the file's key derivation");
            if (!DbConnection().isOpen() && !DeskStartUp())
                throw std::runtime_error("the database did not open");

            quint64 pick = sizes.seed * 7919 + 17;
            auto nextCustomer = [&pick, &sizes] {
                pick = pick * 6364136223846793005ull + 1442695040888963407ull;
                return 1 + int((pick >> 33) % quint64(sizes.customers));
            };
            const QVector<int> heavy = ShopHeavyCustomers(sizes);

            DeskCardSearch(ShopCardNumber(nextCustomer())); // warm-up: statements prepared once
            DeskCloseProfile();
            results << measure(
                QStringLiteral("card search to profile data ready"), plan(300, 20),
                [&](int) {
                    const ProfileData p = DeskCardSearch(ShopCardNumber(nextCustomer()));
                    if (p.cust.isNewRow())
                        throw std::runtime_error("a generated card was not found");
                },
                {}, [](int) { DeskCloseProfile(); });
            results.last().goalMs = 20;

            // The clerk opens the profile (untimed) and then presses Update (timed).
            auto purchase = [&](int id, int i) {
                DeskCloseProfile();
                const Money shown = DeskCardSearch(ShopCardNumber(id)).balance;
                const Money amount =
                    Money::fromUnits(qint64(10 + (i * 37) % 290) * Money::Scale + (i % 100) * 100);
                return std::make_pair(shown, amount);
            };
            qint64 metTypical = DeskRewardsMet();
            {
                QVector<std::pair<int, std::pair<Money, Money>>> args;
                results << measure(
                    QStringLiteral("purchase Update, typical customer"), plan(150, 25),
                    [&](int i) { DeskUpdate(args[i].first, args[i].second.second, Money()); },
                    [&](int i) {
                        const int id = nextCustomer();
                        args.resize(i + 1);
                        args[i] = {id, purchase(id, i)};
                    });
                results.last().goalMs = 50;
            }
            metTypical = DeskRewardsMet() - metTypical;
            qint64 metHeavy = DeskRewardsMet();
            {
                QVector<std::pair<int, std::pair<Money, Money>>> args;
                results << measure(
                    QStringLiteral("purchase Update, heavy customer"), plan(60, 20),
                    [&](int i) { DeskUpdate(args[i].first, args[i].second.second, Money()); },
                    [&](int i) {
                        const int id = heavy[i % heavy.size()];
                        args.resize(i + 1);
                        args[i] = {id, purchase(id, i)};
                    });
                results.last().goalMs = 50;
            }
            metHeavy = DeskRewardsMet() - metHeavy;
            for (int k : {2, 1}) {
                Result &r = results[results.size() - k];
                r.note =
                    DeskRewardsEvaluated()
                        ? QStringLiteral("%1 rules + %2 promotions; %3 met per purchase")
                              .arg(sizes.rules)
                              .arg(sizes.promotions)
                              .arg(double(k == 2 ? metTypical : metHeavy) / double(r.ms.size()), 0, 'f', 1)
                        : QStringLiteral("reward rules NOT evaluated (evaluation not linked)");
            }

            {
                // The heavy customer redeems most of a large balance; afterwards the ledger is put back.
                const int id = heavy.first();
                QVector<EarningRow> before;
                Money shown, amount;
                results << measure(
                    QStringLiteral("redemption across many earning rows"), plan(20, 30),
                    [&](int) { DeskUpdate(id, Money(), amount); },
                    [&](int) {
                        shown = GetAvailablePoints(id);
                        amount = Money::fromInt((shown.units() / Money::Scale) * 9 / 10);
                        before = OpenEarningRows(id);
                        QVector<EarningRow> probe = before;
                        ChargeOldestFirst(probe, amount);
                        redeemedRows = int(std::count_if(probe.begin(), probe.end(),
                                                         [](const EarningRow &r) { return r.changed; }));
                        redeemedPoints = amount;
                    },
                    [&](int) {
                        const qint64 added = DbConnection().lastInsertRowId();
                        Transaction t(DbConnection());
                        for (const EarningRow &r : std::as_const(before))
                            DbConnection().executeNonQuery(
                                QStringLiteral(
                                    "UPDATE transactions SET redeemed = ? WHERE transaction_id = ?"),
                                {r.redeemed.toVariant(), r.transactionId});
                        DbConnection().executeNonQuery(
                            QStringLiteral("DELETE FROM transactions WHERE transaction_id = ?"), {added});
                        t.commit();
                    });
                results.last().note = QStringLiteral("%1 points over %2 earning rows")
                                          .arg(redeemedPoints.toString(0))
                                          .arg(redeemedRows);
            }

            results << measure(QStringLiteral("history of a heavy customer"), plan(40, 20),
                               [&](int i) { DeskHistory(heavy[i % heavy.size()], &historyRows); });
            results.last().note = QStringLiteral("%1 rows").arg(historyRows);

            {
                CustomerListModel model;
                results << measure(QStringLiteral("customer list load"), plan(40, 30), [&](int) {
                    DeskCustomerList(model);
                    listRows = model.rowCount();
                });
                results.last().goalMs = 500;
                results.last().note = QStringLiteral("%1 customers").arg(listRows);
            }
            results.first().goalMs = 300;
            deskPeakKb = statusKb("VmHWM");

            // The one-time upgrade of an early shop's file, each run on a fresh copy.
            DbRecordset().close();
            DbConnection().close();
            if (!parser.isSet(skipOldOpt)) {
                qputenv("LOYALTY_HOME", oldHome.toLocal8Bit());
                results << measure(
                    QStringLiteral("start-up work, old schema (upgrade)"), plan(3, 60, 1),
                    [](int) {
                        if (!DeskStartUp())
                            throw std::runtime_error("the old database did not open");
                    },
                    [&](int) {
                        DbRecordset().close();
                        DbConnection().close();
                        ReplaceFile(oldShop, oldHome + QStringLiteral("/loyalty.mdb"));
                    });
                results.last().goalMs = 300;
                results.last().note = QStringLiteral("widen names, add redeemed, replay all redemptions");
                DbRecordset().close();
                DbConnection().close();
            }
        }
    } catch (const std::exception &e) {
        err() << "loyaltybench: " << e.what() << '\n';
        return 1;
    }

    const qint64 peakKb = statusKb("VmHWM");
    if (!onlyUpgrade && !runImport())
        return 1;
    const QString load = loadAverage();
    const qint64 shopBytes = QFileInfo(onlyUpgrade ? oldShop : currentShop).size();

    if (parser.isSet(jsonOpt)) {
        QJsonArray ops;
        for (const Result &r : std::as_const(results)) {
            QJsonObject o{{QStringLiteral("name"), r.name.trimmed()},
                          {QStringLiteral("runs"), int(r.ms.size())},
                          {QStringLiteral("median_ms"), r.median()},
                          {QStringLiteral("p95_ms"), r.p95()},
                          {QStringLiteral("note"), r.note}};
            if (r.goalMs) {
                o.insert(QStringLiteral("goal_ms"), *r.goalMs);
                o.insert(QStringLiteral("goal_met"), r.met());
            }
            ops.append(o);
        }
        QJsonArray shellOps;
        for (const ShellComparisonResult &r : std::as_const(shellResults)) {
            const double program = medianOf(r.programMs), shell = medianOf(r.shellMs);
            shellOps.append(QJsonObject{{QStringLiteral("name"), r.name},
                                        {QStringLiteral("runs"), int(r.programMs.size())},
                                        {QStringLiteral("program_median_ms"), program},
                                        {QStringLiteral("shell_median_ms"), shell},
                                        {QStringLiteral("ratio"), shell > 0 ? program / shell : 0.0},
                                        {QStringLiteral("program_peak_rss_kb"), r.programPeakKb},
                                        {QStringLiteral("shell_peak_rss_kb"), r.shellPeakKb},
                                        {QStringLiteral("failure"), r.failure}});
        }
        QJsonObject root{
            {QStringLiteral("seed"), QString::number(sizes.seed)},
            {QStringLiteral("customers"), sizes.customers},
            {QStringLiteral("transactions"), sizes.transactions},
            {QStringLiteral("rules"), sizes.rules},
            {QStringLiteral("promotions"), sizes.promotions},
            {QStringLiteral("disabled_cards"), sizes.disabledCards},
            {QStringLiteral("database_bytes"), shopBytes},
            {QStringLiteral("generation_seconds"), generationSeconds},
            {QStringLiteral("rewards_evaluated"), DeskRewardsEvaluated()},
            {QStringLiteral("operations"), ops},
            {QStringLiteral("shell_comparisons"), shellOps},
            {QStringLiteral("peak_rss_kb_desk"), deskPeakKb},
            {QStringLiteral("peak_rss_kb"), peakKb},
            {QStringLiteral("load_average"), load},
        };
        if (import)
            root.insert(QStringLiteral("import"), ImportBenchJson(*import));
        out() << QJsonDocument(root).toJson(QJsonDocument::Indented);
        return 0;
    }

    out() << QStringLiteral("Shop: seed %1, %2 customers, %3 transactions, %4 rules, %5 promotions, %6 "
                            "disabled cards; %7 MB file")
                 .arg(sizes.seed)
                 .arg(sizes.customers)
                 .arg(sizes.transactions)
                 .arg(sizes.rules)
                 .arg(sizes.promotions)
                 .arg(sizes.disabledCards)
                 .arg(shopBytes / 1048576)
          << '\n';
    if (generationSeconds > 0)
        out() << QStringLiteral("Generated in %1 s (cached for later runs)").arg(generationSeconds, 0, 'f', 1)
              << '\n';
    if (!results.isEmpty()) {
        out() << '\n';
        out() << QStringLiteral("%1 %2 %3 %4 %5  %6")
                     .arg(QStringLiteral("operation"), -38)
                     .arg(QStringLiteral("runs"), 5)
                     .arg(QStringLiteral("median ms"), 10)
                     .arg(QStringLiteral("p95 ms"), 9)
                     .arg(QStringLiteral("goal"), 11)
                     .arg(QStringLiteral("notes"))
              << '\n';
        out() << QString(110, u'-') << '\n';
        for (const Result &r : std::as_const(results)) {
            const QString goal = r.goalMs
                                     ? QStringLiteral("<=%1 %2").arg(*r.goalMs).arg(r.met() ? "ok" : "MISS")
                                     : QStringLiteral("-");
            out() << QStringLiteral("%1 %2 %3 %4 %5  %6")
                         .arg(r.name, -38)
                         .arg(r.ms.size(), 5)
                         .arg(cell(r.median()), 10)
                         .arg(cell(r.p95()), 9)
                         .arg(goal, 11)
                         .arg(r.note)
                  << '\n';
        }
    }
    if (!shellResults.isEmpty()) {
        out() << '\n';
        out() << QStringLiteral("%1 %2 %3 %4 %5  %6")
                     .arg(QStringLiteral("beside the sqlcipher shell (own processes)"), -44)
                     .arg(QStringLiteral("runs"), 5)
                     .arg(QStringLiteral("program ms"), 11)
                     .arg(QStringLiteral("shell ms"), 9)
                     .arg(QStringLiteral("ratio"), 6)
                     .arg(QStringLiteral("peak MB program / shell"))
              << '\n';
        out() << QString(110, u'-') << '\n';
        for (const ShellComparisonResult &r : std::as_const(shellResults)) {
            const double program = medianOf(r.programMs), shell = medianOf(r.shellMs);
            out() << QStringLiteral("%1 %2 %3 %4 %5  %6")
                         .arg(r.name, -44)
                         .arg(r.programMs.size(), 5)
                         .arg(cell(program), 11)
                         .arg(cell(shell), 9)
                         .arg(shell > 0 ? QString::number(program / shell, 'f', 2) + u'x'
                                        : QStringLiteral("-"),
                              6)
                         .arg(r.failure.isEmpty() ? QStringLiteral("%1 / %2")
                                                        .arg(double(r.programPeakKb) / 1024.0, 0, 'f', 1)
                                                        .arg(double(r.shellPeakKb) / 1024.0, 0, 'f', 1)
                                                  : r.failure)
                  << '\n';
        }
    }
    out() << '\n';
    if (!results.isEmpty())
        out()
            << QStringLiteral(
                   "peak memory (VmHWM): %1 MB after the desk operations, %2 MB with the old-schema upgrade")
                   .arg(double(deskPeakKb) / 1024.0, 0, 'f', 1)
                   .arg(double(peakKb) / 1024.0, 0, 'f', 1)
            << '\n';
    if (import)
        out() << ImportBenchLines(*import).join(u'\n') << "\n\n";
    out() << "load average at the end: " << load << " (" << QThread::idealThreadCount() << " cores)\n";
    out() << "A goal is met when the p95 time is within it.\n";
    return 0;
}
