/*
 * Times the desk's operations on a fresh copy of the generated current shop, then, unless skipped,
 * the one-time upgrade of the old shop's file. ShopFilesIn derives the cached file names from the
 * sizes' key and creates the two program folders. RunDeskTimings copies the shop into the current
 * folder, sets LOYALTY_HOME to it, and hands each operation to measure, with untimed prepare and
 * cleanup steps that reset state between runs. The database connection is shared state: start-up
 * leaves it open for the later operations, and it is closed before the old shop is swapped in.
 */
#include "desktimings.h"

#include "childprocess.h"
#include "deskoperations.h"
#include "shellcomparison.h"
#include "shopgenerator.h"

#include "desk/core/database.h"
#include "desk/core/ledger.h"

#include <QDir>

#include <algorithm>
#include <stdexcept>

ShopFiles ShopFilesIn(const QString &cache, const ShopSizes &sizes)
{
    ShopFiles f;
    f.currentShop = cache + QStringLiteral("/shop-") + sizes.key() + QStringLiteral("-current.mdb");
    f.oldShop = cache + QStringLiteral("/shop-") + sizes.key() + QStringLiteral("-old.mdb");
    f.currentHome = cache + QStringLiteral("/work/current");
    f.oldHome = cache + QStringLiteral("/work/old");
    // Both folders are created here so that the later copies of the shop files into them have a
    // place to land.
    QDir().mkpath(f.currentHome);
    QDir().mkpath(f.oldHome);
    return f;
}

DeskTimings RunDeskTimings(const BenchOptions &options, const ShopFiles &files)
{
    const double scale = options.scale;
    // Scales the repetition count by options.scale and keeps at least one run; for example,
    // plan(300, 20) at scale 0.1 gives 30 reps within a 20-second budget, with at least 3 of them.
    auto plan = [scale](int reps, double budget, int minReps = 3) {
        return Plan{std::max(1, int(reps * scale)), budget, minReps};
    };
    const ShopSizes &sizes = options.sizes;
    DeskTimings t;
    QVector<Result> &results = t.results;

    // The cached shop is copied, never used directly, and LOYALTY_HOME is set to the folder
    // holding the copy before any start-up call.
    ReplaceFile(files.currentShop, files.currentHome + QStringLiteral("/loyalty.mdb"));
    qputenv("LOYALTY_HOME", files.currentHome.toLocal8Bit());
    benchErr() << "Timing on " << files.currentShop << '\n';

    // Cleanup closes the connection after every run, so each start-up opens the file from scratch.
    results << measure(
        QStringLiteral("start-up work, current schema"), plan(20, 20),
        [](int) {
            if (!DeskStartUp())
                throw std::runtime_error("the database did not open");
        },
        [](int) { DbConnection().close(); });
    results.last().goalMs = 300;
    // Times only the keyed open, the part of start-up that the note attributes to key derivation.
    results << measure(
        QStringLiteral("  of which: open and key check"), plan(20, 10),
        [&](int) {
            DbConnection().open(files.currentHome + QStringLiteral("/loyalty.mdb"), DatabasePassword());
        },
        [](int) { DbConnection().close(); });
    results.last().note = QStringLiteral("the file's key derivation");
    // The runs above leave the connection closed, and every later operation needs it open, so
    // start-up runs once more untimed.
    if (!DbConnection().isOpen() && !DeskStartUp())
        throw std::runtime_error("the database did not open");

    // Picks are deterministic for a given seed: each call advances a 64-bit linear congruential
    // step and maps its upper bits to an ID from 1 to sizes.customers.
    quint64 pick = sizes.seed * 7919 + 17;
    auto nextCustomer = [&pick, &sizes] {
        pick = pick * 6364136223846793005ull + 1442695040888963407ull;
        return 1 + int((pick >> 33) % quint64(sizes.customers));
    };
    const QVector<int> heavy = ShopHeavyCustomers(sizes);

    DeskCardSearch(ShopCardNumber(nextCustomer())); // warm-up: statements prepared once
    // Closing the profile after the warm-up puts the base rate back before timing starts, just as
    // each timed search's cleanup does.
    DeskCloseProfile();
    results << measure(
        QStringLiteral("card search to profile data ready"), plan(300, 20),
        [&](int) {
            const ProfileData p = DeskCardSearch(ShopCardNumber(nextCustomer()));
            // A new row means the lookup found no customer; every card is generated, so this
            // aborts the whole timing.
            if (p.cust.isNewRow())
                throw std::runtime_error("a generated card was not found");
        },
        {}, [](int) { DeskCloseProfile(); });
    results.last().goalMs = 20;

    // The clerk opens the profile (untimed) and then presses Update (timed).
    auto purchase = [&](int id, int i) {
        DeskCloseProfile();
        DeskCardSearch(ShopCardNumber(id));
        // The amount is in Money's raw units and varies by run: (10 + (i*37) % 290) times Scale,
        // plus (i % 100) * 100; for i = 3 that is 121 * Scale + 300.
        return Money::fromUnits(qint64(10 + (i * 37) % 290) * Money::Scale + (i % 100) * 100);
    };
    auto purchases = [&](const QString &name, Plan p, const std::function<int(int)> &customer) {
        QVector<std::pair<int, Money>> args;
        // The met count is read before these runs, so the note shows only the rules met during
        // them.
        const qint64 metBefore = DeskRewardsMet();
        results << measure(
            name, p, [&](int i) { DeskUpdate(args[i].first, args[i].second, Money()); },
            [&](int i) {
                const int id = customer(i);
                // measure calls prepare with i counting up from 0, so growing args to i + 1 gives
                // each run its own slot, which op then reads.
                args.resize(i + 1);
                args[i] = {id, purchase(id, i)};
            });
        Result &r = results.last();
        r.goalMs = 50;
        // Divides by the number of runs measure kept, which is fewer than planned when the budget
        // runs out.
        r.note = DeskRewardsEvaluated()
                     ? QStringLiteral("%1 rules + %2 promotions; %3 met per purchase")
                           .arg(sizes.rules)
                           .arg(sizes.promotions)
                           .arg(double(DeskRewardsMet() - metBefore) / double(r.ms.size()), 0, 'f', 1)
                     : QStringLiteral("reward rules NOT evaluated (evaluation not linked)");
    };
    purchases(QStringLiteral("purchase Update, typical customer"), plan(150, 25),
              [&](int) { return nextCustomer(); });
    // Heavy customers are taken in turn by run number, and the list repeats once runs outnumber
    // it.
    purchases(QStringLiteral("purchase Update, heavy customer"), plan(60, 20),
              [&](int i) { return heavy[i % heavy.size()]; });

    {
        // The heavy customer redeems most of a large balance; afterwards the ledger is put back.
        const int id = heavy.first();
        QVector<EarningRow> before;
        Money amount;
        int redeemedRows = 0;
        results << measure(
            QStringLiteral("redemption across many earning rows"), plan(20, 30),
            [&](int) { DeskUpdate(id, Money(), amount); },
            [&](int) {
                // Takes 90% of the whole points available, truncated: 1,234.5 points gives 1,234 *
                // 9 / 10 = 1,110.
                amount = Money::fromInt((GetAvailablePoints(id).units() / Money::Scale) * 9 / 10);
                // The saved rows are what cleanup restores; a copy is charged oldest first only to
                // count the rows the redemption changes, for the note.
                before = OpenEarningRows(id);
                QVector<EarningRow> probe = before;
                ChargeOldestFirst(probe, amount);
                redeemedRows = int(
                    std::count_if(probe.begin(), probe.end(), [](const EarningRow &r) { return r.changed; }));
            },
            [&](int) {
                // The update's inserted row is taken as the connection's last insert, read before
                // the transaction's own statements run; cleanup then restores every saved redeemed
                // amount and deletes that row, so each run redeems from the same ledger.
                const qint64 added = DbConnection().lastInsertRowId();
                Transaction unit(DbConnection());
                for (const EarningRow &r : std::as_const(before))
                    DbConnection().executeNonQuery(
                        QStringLiteral("UPDATE transactions SET redeemed = ? WHERE transaction_id = ?"),
                        {r.redeemed.toVariant(), r.transactionId});
                DbConnection().executeNonQuery(
                    QStringLiteral("DELETE FROM transactions WHERE transaction_id = ?"), {added});
                unit.commit();
            });
        results.last().note =
            QStringLiteral("%1 points over %2 earning rows").arg(amount.toString(0)).arg(redeemedRows);
    }

    // After the loop this holds the last run's row count, which goes in the note.
    int historyRows = 0;
    results << measure(QStringLiteral("history of a heavy customer"), plan(40, 20),
                       [&](int i) { DeskHistory(heavy[i % heavy.size()], &historyRows); });
    results.last().note = QStringLiteral("%1 rows").arg(historyRows);

    {
        // One model is reloaded on every run; its row count after the last load goes in the note.
        CustomerListModel model;
        results << measure(QStringLiteral("customer list load"), plan(40, 30),
                           [&](int) { DeskCustomerList(model); });
        results.last().goalMs = 500;
        results.last().note = QStringLiteral("%1 customers").arg(model.rowCount());
    }
    // VmHWM is a high-water mark, so reading it here leaves out whatever the upgrade adds.
    t.deskPeakKb = statusKb("VmHWM");

    // The one-time upgrade of an early shop's file, each run on a fresh copy.
    DbRecordset().close();
    // The recordset and the connection are both closed before the old shop overwrites the folder's
    // file.
    DbConnection().close();
    if (!options.skipUpgrade) {
        ReplaceFile(files.oldShop, files.oldHome + QStringLiteral("/loyalty.mdb"));
        qputenv("LOYALTY_HOME", files.oldHome.toLocal8Bit());
        // plan(3, 60, 1) allows up to three scaled runs and lets a single run suffice once 60
        // seconds have passed.
        results << measure(
            QStringLiteral("start-up work, old schema (upgrade)"), plan(3, 60, 1),
            [](int) {
                if (!DeskStartUp())
                    throw std::runtime_error("the old database did not open");
            },
            [&](int) {
                // Cleanup closes everything and copies the old file back, so every run starts from
                // the old file as generated.
                DbRecordset().close();
                DbConnection().close();
                ReplaceFile(files.oldShop, files.oldHome + QStringLiteral("/loyalty.mdb"));
            });
        results.last().goalMs = 300;
        results.last().note = QStringLiteral("widen names, add redeemed, replay all redemptions");
        // Nothing is left open on the upgraded copy when the function returns.
        DbRecordset().close();
        DbConnection().close();
    }
    return t;
}
