/*
 * Times a purchase that meets a chosen number of reward rules, set beside the sqlcipher shell
 * inserting and reading back as many rows. writeShop builds a fresh database holding one customer
 * and the rules. RunRewardBench writes the shell's script, then alternates child runs of this
 * program (started with --reward-child) and of the shell, each on a fresh copy of that file. It
 * then times the purchase inside this process on the desk's own connection and checks what it told
 * and remembered. RewardBenchLines and RewardBenchJson turn the collected times into medians, a
 * ratio and the 2x goal.
 */
#include "rewardbench.h"
#include "childprocess.h"
#include "measure.h"

#include "desk/core/clock.h"
#include "desk/core/database.h"
#include "desk/core/ledger.h"
#include "desk/core/rewarddetails.h"
#include "desk/core/rewards.h"
#include "desk/core/schema.h"
#include "desk/core/settings.h"
#include "desk/core/transactionentry.h"
#include "desk/engine/dayserial.h"
#include "mock/modeleditor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace {

// The only customer: writeShop inserts it, purchase records the Update for it, and the shell's
// rows name it.
constexpr int Customer = 1;

// The four forms in turn, each met by a purchase of $10 whatever the date: in a transaction, the
// last 30 days, this century, and 5 points collected. All but the first are remembered.
QString ruleDetails(int n)
{
    const QString title = QStringLiteral("Reward %1").arg(n);
    // n runs from 1, so the forms come in the order 1, 2, 3, 0. For rules = 6, rules 1 to 6 take
    // forms 1, 2, 3, 0, 1, 2.
    switch (n % 4) {
    case 0:
        return RewardDetails(true, RuleKind::Reward, title, {"1", "5", "1"}).toText();
    case 1:
        return RewardDetails(true, RuleKind::Reward, title, {"1", "5", "2", "30", "1"}).toText();
    case 2:
        return RewardDetails(true, RuleKind::Reward, title,
                             {"1", "5", "3", QString::number(qint64(DaySerial::fromDate(QDate(2000, 1, 1)))),
                              QString::number(qint64(DaySerial::fromDate(QDate(2099, 12, 31))))})
            .toText();
    default:
        return RewardDetails(true, RuleKind::Reward, title, {"2", "5"}).toText();
    }
}

// The rules met that the purchase remembers in `rewardsmet`.
int remembered(int rules)
{
    // Only form 0 (n a multiple of 4) is not remembered, and 1..rules holds rules / 4 such n. For
    // example, rules = 10 has 4 and 8 in form 0, so 10 - 2 = 8 rows.
    return rules - rules / 4;
}

void writeShop(const QString &path, int rules)
{
    // The journal goes too, so no leftover journal from an earlier file at this path is replayed
    // into the new one.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    Schema::createDatabase(path, Schema::Layout::Current);
    Connection c;
    c.open(path, DatabasePassword());
    // All the inserts share one unit, and commit is called only after the last of them.
    Transaction unit(c);
    c.executeNonQuery(QStringLiteral("INSERT INTO customers (customer_id, card_number) VALUES (?, '1001')"),
                      {Customer});
    for (int n = 1; n <= rules; ++n)
        c.executeNonQuery(QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)"),
                          {ruleDetails(n)});
    unit.commit();
}

// The profile's Update of a $10 purchase, through the same core calls as its button, and its
// reward check with the alert's text filled as the alert window fills it. The rules told.
int purchase(RewardAlertText &alert)
{
    // The profile window's hidden editor, holding the alert pattern of its stored layout.
    static ModelEditor renderer(QStringLiteral(
        "??? [*Spend at least|1;Collect|2]^ $<number> [in a transaction;in a period of|3;between|4]^ "
        "<number> points^ <number> [days;weeks;months;years]^ <date> and <date>"));
    // The renderer is static, so it is built only on the first call. In the in-process loop only
    // the first timed run pays for it, while each child process pays for it once.
    const Money amount = Money::fromInt(10);
    // Any refusal throws. In the child that becomes exit code 1, and in the in-process loop it
    // leaves RunRewardBench.
    if (CheckEntry(Money(), amount) != EntryRefusal::None)
        throw std::runtime_error("the purchase was refused");
    // The sums give the customer and point total that the reward check is evaluated against.
    const CustomerSums sums = RecordUpdate(Customer, amount, Money());
    BalanceLabelText(sums.customerId, QStringLiteral("The update was recorded"));
    int told = 0;
    // The callback runs once for each rule told, so told counts those calls, and the alert gathers
    // each title and sentence.
    EvaluateRewards(sums.customerId, sums.allpoints, amount, renderer,
                    [&](const QString &title, const QString &sentence) {
                        alert.add(title, sentence);
                        ++told;
                    });
    return told;
}

} // namespace

RewardBenchResult RunRewardBench(const QString &workDir, int rules, int runs)
{
    // The in-process runs open and close the desk's shared connection themselves, so a connection
    // already open here is refused.
    if (DbConnection().isOpen())
        throw std::runtime_error("the reward bench needs the desk's connection closed");
    // The rule count is in the file's name, so benches of different sizes each write their own
    // file in workDir.
    const QString shop = workDir + QStringLiteral("/rewards-%1.mdb").arg(rules);
    writeShop(shop, rules);
    const QString target = workDir + QStringLiteral("/rewards-target.mdb");
    const QString script = workDir + QStringLiteral("/rewards-shell.sql");
    {
        QFile f(script);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write the shell script");
        // As many rows as the rules met, one statement each in one unit, then all read back.
        QByteArray sql = "PRAGMA key='" + DatabasePassword() + "';\nBEGIN;\n";
        const QByteArray now = QByteArray::number(DaySerial::fromDateTime(Clock::now()), 'f', 6);
        // The shell inserts one row per rule, all with the same timestamp. That is more rows than
        // the program remembers (remembered(rules)), so each side's work scales with rules.
        for (int n = 1; n <= rules; ++n)
            sql += "INSERT INTO rewardsmet VALUES (" + QByteArray::number(Customer) + ", " +
                   QByteArray::number(n) + ", " + now + ");\n";
        sql += "COMMIT;\nSELECT * FROM rewardsmet;\n";
        f.write(sql);
    }

    // The desk's settings in memory are put back afterwards: this shop's are loaded for the runs.
    const SettingsCollection deskSettings = Settings();
    RewardBenchResult r;
    r.rules = rules;
    // Each call copies the untouched shop over target first, so every run starts with no
    // rewardsmet rows, whichever side ran before.
    RunInterleaved(r, runs, [&](bool programSide, int) {
        ReplaceFile(shop, target);
        const ChildRun run =
            programSide ? RunChild({QCoreApplication::applicationFilePath(), QStringLiteral("--reward-child"),
                                    target, QStringLiteral("--reward-rules"), QString::number(rules)})
                        : RunChild({QStringLiteral("sqlcipher"), target}, script);
        // A failed program child includes exit code 5, given when the count told or the alert's
        // emptiness did not match.
        if (!run.ok)
            throw std::runtime_error(programSide ? "the program's purchase did not tell every rule"
                                                 : "the shell's run failed");
        return run;
    });
    // The same purchase is timed again inside this process. LoadSettings replaces the desk's
    // in-memory settings with this shop's, which is why they were kept in deskSettings.
    for (int i = 0; i < runs; ++i) {
        ReplaceFile(shop, target);
        DbConnection().open(target, DatabasePassword());
        LoadSettings();
        RewardAlertText alert;
        QElapsedTimer t;
        t.start();
        // Only the purchase lies inside the timer; the count query and the closing come after it.
        const int told = purchase(alert);
        r.purchaseMs << double(t.nsecsElapsed()) / 1e6;
        // Target is a fresh copy with no rewardsmet rows, so this count is exactly what this
        // purchase remembered.
        const int rows = DbConnection().scalar(QStringLiteral("SELECT count(*) FROM rewardsmet")).toInt();
        // The recordset is closed before the connection it reads from.
        DbRecordset().close();
        DbConnection().close();
        if (told != rules || rows != remembered(rules))
            throw std::runtime_error("the purchase told or remembered another number of rules");
        // Each run overwrites this, so the last run's alert size is the one reported.
        r.alertChars = alert.rtf().size();
    }
    // The desk's settings go back in place of the shop's once all runs are done.
    Settings() = deskSettings;
    QFile::remove(target);
    return r;
}

// Exit code 0 means it matched, 5 means a count or emptiness mismatch, and 1 means an exception.
// The alert must be empty exactly when rules is 0.
int RewardBenchChild(const QString &db, int rules)
{
    try {
        DbConnection().open(db, DatabasePassword());
        LoadSettings();
        RewardAlertText alert;
        const int told = purchase(alert);
        DbRecordset().close();
        DbConnection().close();
        if (told != rules || alert.isEmpty() != (rules == 0)) {
            fprintf(stderr, "loyaltybench: %d of %d rules told\n", told, rules);
            return 5;
        }
        return 0;
    } catch (const std::exception &e) {
        fprintf(stderr, "loyaltybench: %s\n", e.what());
        return 1;
    }
}

// The goal is met when the program's median is at most twice the shell's. For example, 30 ms
// against 20 ms gives ratio 1.50, "met"; 45 ms against 20 ms gives 2.25, "MISSED".
QStringList RewardBenchLines(const RewardBenchResult &r)
{
    const double program = medianOf(r.programMs), shell = medianOf(r.shellMs), alone = medianOf(r.purchaseMs);
    return {QStringLiteral(
                "Purchase meeting %1 reward rules, through the alert's text (%2 characters), median of "
                "%3 interleaved runs (each side a child process):")
                .arg(r.rules)
                .arg(r.alertChars)
                .arg(r.programMs.size()),
            QStringLiteral("  program: %1 ms (the purchase alone, in this process: %2 ms), peak memory %3 MB")
                .arg(program, 0, 'f', 1)
                .arg(alone, 0, 'f', 1)
                .arg(double(r.programPeakKb) / 1024, 0, 'f', 1),
            QStringLiteral("  sqlcipher shell, %1 rows inserted and read back: %2 ms, peak memory %3 MB")
                .arg(r.rules)
                .arg(shell, 0, 'f', 1)
                .arg(double(r.shellPeakKb) / 1024, 0, 'f', 1),
            QStringLiteral("  ratio %1x; goal: within 2x: %2")
                .arg(program / shell, 0, 'f', 2)
                .arg(program <= 2 * shell ? QStringLiteral("met") : QStringLiteral("MISSED"))};
}

QJsonObject RewardBenchJson(const RewardBenchResult &r)
{
    // These are the same medians and goal test as the table lines. "runs" is the number of
    // program-side times recorded.
    const double program = medianOf(r.programMs), shell = medianOf(r.shellMs);
    return {{QStringLiteral("rules"), r.rules},
            {QStringLiteral("runs"), int(r.programMs.size())},
            {QStringLiteral("program_median_ms"), program},
            {QStringLiteral("shell_median_ms"), shell},
            {QStringLiteral("purchase_median_ms"), medianOf(r.purchaseMs)},
            {QStringLiteral("ratio"), program / shell},
            {QStringLiteral("goal_met"), program <= 2 * shell},
            {QStringLiteral("alert_chars"), r.alertChars},
            {QStringLiteral("program_peak_rss_kb"), r.programPeakKb},
            {QStringLiteral("shell_peak_rss_kb"), r.shellPeakKb}};
}
