/*
 * Builds a synthetic shop database from ShopSizes: customers, reward and point-rate rules, three
 * years of purchases and redemptions, earlier rewardsmet rows, and disabled cards. All random
 * choices come from one seeded splitmix64 Rng, so the same sizes and seed give the same content on
 * every platform. GenerateShop creates the schema in the old or current layout, then makes every
 * insert in one transaction. The customers, ledger and rewardsmet rows draw from the shared
 * generator in that fixed order, so reordering them changes the content. makeLedger works out
 * `redeemed` in memory, charging each customer's oldest earning rows first, and insertLedger
 * leaves that column out for the old layout. ShopSizes::key names the content, including
 * GeneratorVersion, for caching.
 */
#include "shopgenerator.h"

#include "desk/core/database.h"
#include "desk/core/rewarddetails.h"
#include "desk/engine/connection.h"
#include "desk/engine/dayserial.h"
#include "desk/engine/money.h"

#include <QFile>

#include <sqlite3.h>

#include <vector>

namespace {

// Bump when the generated content changes, so cached files are not reused.
constexpr int GeneratorVersion = 3;

// splitmix64: small, fast and the same on every platform (the standard distributions are not).
class Rng
{
public:
    // The same seed always gives the same sequence.
    explicit Rng(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }
    // Both ends are included and hi must not be below lo. For example, range(1, 3) is 1 + next() %
    // 3.
    int range(int lo, int hi) { return lo + int(next() % quint64(hi - lo + 1)); } // inclusive
    bool chance(double p) { return uniform() < p; }
    // v must not be empty.
    template <typename T> const T &pick(const std::vector<T> &v) { return v[next() % v.size()]; }

private:
    quint64 m_state;
};

const std::vector<QString> &firstNames()
{
    static const std::vector<QString> v = {
        "James",     "Mary",   "John",    "Patricia", "Robert",  "Jennifer", "Michael",  "Linda",  "William",
        "Elizabeth", "David",  "Barbara", "Richard",  "Susan",   "Joseph",   "Jessica",  "Thomas", "Sarah",
        "Charles",   "Karen",  "Chris",   "Nancy",    "Daniel",  "Lisa",     "Matthew",  "Betty",  "Anthony",
        "Margaret",  "Mark",   "Sandra",  "Donald",   "Ashley",  "Steven",   "Kimberly", "Paul",   "Emily",
        "Andrew",    "Donna",  "Joshua",  "Michelle", "Kenneth", "Dorothy",  "Kevin",    "Carol",  "Brian",
        "Amanda",    "George", "Melissa", "Edward",   "Deborah"};
    return v;
}

const std::vector<QString> &lastNames()
{
    // Some names have an apostrophe or spaces; insertCustomers strips both when it builds email
    // addresses.
    static const std::vector<QString> v = {
        "Smith",     "Johnson",  "Williams",  "Brown",    "Jones",        "Garcia",   "Miller",   "Davis",
        "Rodriguez", "Martinez", "Hernandez", "Lopez",    "Gonzalez",     "Wilson",   "Anderson", "Thomas",
        "Taylor",    "Moore",    "Jackson",   "Martin",   "Lee",          "Perez",    "Thompson", "White",
        "Harris",    "Sanchez",  "Clark",     "Ramirez",  "Lewis",        "Robinson", "Walker",   "Young",
        "Allen",     "King",     "Wright",    "Scott",    "Torres",       "Nguyen",   "Hill",     "Flores",
        "Green",     "Adams",    "Nelson",    "Baker",    "Hall",         "Rivera",   "Campbell", "Mitchell",
        "Carter",    "Roberts",  "O'Brien",   "McDonald", "van der Berg", "Kowalski", "Nakamura", "Schmidt",
        "Rossi",     "Dubois",   "Silva",     "Murphy"};
    return v;
}

const std::vector<QString> &cities()
{
    static const std::vector<QString> v = {"Springfield", "Riverton", "Lakeside",   "Fairview", "Georgetown",
                                           "Franklin",    "Clinton",  "Greenville", "Bristol",  "Salem"};
    return v;
}

const std::vector<QString> &states()
{
    static const std::vector<QString> v = {"NSW", "VIC", "QLD", "WA", "SA", "TAS", "ACT", "NT"};
    return v;
}

// Runs one cached, bound statement to its end.
void run(Connection &c, const QString &sql, const QVariantList &params)
{
    // The statement is reset before rc is checked, so it can be used again even after a failure.
    // Any result other than SQLITE_DONE, including a returned row, is raised.
    sqlite3_stmt *stmt = c.prepare(sql, params);
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        c.raise(rc, sql);
}

QVariant money(qint64 units)
{
    return Money::fromUnits(units).toVariant();
}

// Each customer n gets ShopCardNumber(n) as its card. About 70% get a date of birth 18 to 80 years
// of days before today, 80% get an email, and 5% opt out.
void insertCustomers(Connection &c, Rng &rng, const ShopSizes &sizes, double today)
{
    const QString sql = QStringLiteral(
        "INSERT INTO customers (card_number, notes, name_pref, name_first, name_last, dob, phone, email,"
        " post_street, post_city, post_state, post_code, opt_out) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
    for (int n = 1; n <= sizes.customers; ++n) {
        const QString first = rng.pick(firstNames());
        // A few customers never gave a last name; they sort first in the list.
        const QVariant last = rng.chance(0.02) ? QVariant() : QVariant(rng.pick(lastNames()));
        // For example, Mary with O'Brien gives "mary.obrien". With no last name, toString gives an
        // empty string, so the result is "mary.". Adding n to the address keeps every email
        // distinct.
        const QString mailName = (first + u'.' + last.toString()).toLower().remove(u' ').remove(u'\'');
        run(c, sql,
            {ShopCardNumber(n),
             rng.chance(0.1) ? QVariant(QStringLiteral("Prefers the loyalty newsletter.")) : QVariant(),
             rng.chance(0.15) ? QVariant(first.left(3)) : QVariant(), first, last,
             rng.chance(0.7) ? QVariant(today - rng.range(18 * 365, 80 * 365)) : QVariant(),
             QStringLiteral("04%1").arg(rng.range(0, 99999999), 8, 10, QLatin1Char('0')),
             rng.chance(0.8) ? QVariant(QStringLiteral("%1%2@example.com").arg(mailName).arg(n)) : QVariant(),
             QStringLiteral("%1 High Street").arg(rng.range(1, 400)), rng.pick(cities()), rng.pick(states()),
             QString::number(rng.range(2000, 7999)), rng.chance(0.05) ? 1 : 0});
    }
}

// These are parallel vectors, with one row index across all of them. Amounts, points and redeemed
// are in Money units.
struct Ledger
{
    std::vector<qint32> customer;
    std::vector<double> date;
    std::vector<qint64> amount;
    std::vector<qint64> points;
    std::vector<qint64> redeemed;
};

// Purchases and redemptions over three years, oldest first, with `redeemed` charged oldest
// first exactly as the desk charges it.
Ledger makeLedger(Rng &rng, const ShopSizes &sizes)
{
    // From 2022-03-14 to the shop's 2025-03-14 this gives 1096 days, including one leap day.
    const QDate end = ShopNow().date();
    const QDate start = end.addYears(-3);
    const int days = int(start.daysTo(end));
    const double firstSerial = DaySerial::fromDate(start);

    const QVector<int> heavy = ShopHeavyCustomers(sizes);
    // Each heavy customer takes about 0.2% of all transactions.
    const double heavyShare = 0.002; // of all transactions, for each heavy customer
    const quint64 n = quint64(sizes.customers);

    Ledger l;
    const size_t total = size_t(sizes.transactions);
    l.customer.reserve(total);
    l.date.reserve(total);
    l.amount.reserve(total);
    l.points.reserve(total);
    l.redeemed.reserve(total);

    std::vector<bool> isHeavyId(n + 2, false);
    for (const int h : heavy)
        isHeavyId[h] = true;
    // balance is each customer's unredeemed points. open lists their earning rows in order, and
    // head indexes the oldest row not yet fully redeemed.
    std::vector<qint64> balance(n + 1, 0);
    std::vector<std::vector<qint32>> open(n + 1);
    std::vector<qint32> head(n + 1, 0);

    for (int d = 0; d < days; ++d) {
        // Integer division spreads the transactions so that the daily counts add up to exactly
        // sizes.transactions. For example, 10 over 3 days gives 3, 3 and 4.
        const qint64 from = qint64(d) * sizes.transactions / days;
        const qint64 to = qint64(d + 1) * sizes.transactions / days;
        const qint64 count = to - from;
        for (qint64 k = 0; k < count; ++k) {
            // Shop hours 08:00 to 20:00, in order through the day.
            const int secs = 8 * 3600 + int((double(k) + rng.uniform()) / double(count) * 12 * 3600);
            const double serial = firstSerial + d + double(secs) / 86400.0;

            int cust;
            bool isHeavy = false;
            const double u = rng.uniform();
            // u below the heavy customers' combined share picks one of them by slot. For example,
            // with 3 heavy customers, u = 0.0045 gives index 2.
            if (u < heavyShare * heavy.size()) {
                cust = heavy[int(u / heavyShare)];
                isHeavy = true;
            } else {
                // Skewed: a few regulars visit often, most customers now and then.
                const double v = rng.uniform();
                // Squaring v makes small idx values much more likely. The multiply and modulo map
                // idx onto an id from 1 to n. A draw landing on a heavy customer moves to the next
                // id, with n wrapping to 1.
                const quint64 idx = quint64(v * v * double(n));
                cust = int((idx * 2654435761ull) % n) + 1;
                if (isHeavyId[cust])
                    cust = cust % int(n) + 1;
            }

            const qint32 row = qint32(l.customer.size());
            const qint64 bal = balance[cust];
            // Redeeming needs a balance of at least 50 points. Heavy customers redeem on 0.5% of
            // their visits, others on 8%.
            const bool redeem = bal >= 50 * Money::Scale && rng.chance(isHeavy ? 0.005 : 0.08);
            l.customer.push_back(cust);
            l.date.push_back(serial);
            l.redeemed.push_back(0);
            if (redeem) {
                const double fraction = isHeavy ? 0.2 : 0.3 + 0.7 * rng.uniform();
                // The balance is cut to whole points, scaled by the fraction, and cut again, with
                // at least one point. For example, 123.45 points at 0.5 gives 61.
                qint64 pts = qint64(double(bal / Money::Scale) * fraction) * Money::Scale;
                pts = std::max<qint64>(pts, Money::Scale);
                l.amount.push_back(0);
                l.points.push_back(-pts);
                balance[cust] -= pts;
                std::vector<qint32> &q = open[cust];
                qint32 &h = head[cust];
                // The redeemed points are charged to the oldest open earning rows in turn, moving
                // head past each row once it is fully redeemed.
                while (pts > 0 && h < qint32(q.size())) {
                    const qint32 r = q[h];
                    const qint64 avail = l.points[r] - l.redeemed[r];
                    const qint64 take = std::min(avail, pts);
                    l.redeemed[r] += take;
                    pts -= take;
                    if (l.redeemed[r] == l.points[r])
                        ++h;
                }
            } else {
                const double a = rng.uniform();
                // Squaring skews purchases toward the low end, from $1.00 (a = 0) up to just under
                // $200.00.
                const qint64 cents = 100 + qint64(a * a * 19900.0);
                const qint64 units = cents * (Money::Scale / 100);
                l.amount.push_back(units);
                l.points.push_back(units); // one point per dollar
                balance[cust] += units;
                open[cust].push_back(row);
            }
        }
    }
    return l;
}

void insertLedger(Connection &c, const Ledger &l, bool old)
{
    // The old layout has no redeemed column, so its rows leave that value out.
    const QString sql = old ? QStringLiteral("INSERT INTO transactions (customer_id, amount, [date], points)"
                                             " VALUES (?, ?, ?, ?)")
                            : QStringLiteral("INSERT INTO transactions (customer_id, amount, [date], points,"
                                             " redeemed) VALUES (?, ?, ?, ?, ?)");
    for (size_t i = 0; i < l.customer.size(); ++i) {
        QVariantList p{l.customer[i], money(l.amount[i]), l.date[i], money(l.points[i])};
        if (!old)
            p << money(l.redeemed[i]);
        run(c, sql, p);
    }
}

// Reward rules of every form and point-rate promotions, current, past and future.
QVector<int> insertRules(Connection &c, const ShopSizes &sizes, double today)
{
    const QString sql = QStringLiteral("INSERT INTO macros (type, details) VALUES (1, ?)");
    QVector<int> remembered;
    const int t = int(today);
    for (int i = 0; i < sizes.rules; ++i) {
        QStringList v;
        QString title = QStringLiteral("Reward %1: free coffee").arg(i + 1);
        // Every seventh rule, starting at i = 3, puts ^ and a backslash in its title.
        if (i % 7 == 3)
            title = QStringLiteral("Bonus ^ gift \\ voucher %1").arg(i + 1);
        switch (i % 4) {
        case 0: // in a transaction
            v = {"1", QString::number(50 + 25 * (i % 10)), "1"};
            break;
        case 1: { // within the last N days, weeks, months or years
            // unit cycles 1 to 4 in steps of four rules, and the count stays within lengths[unit].
            // For example, i = 5 gives unit 2, count 6 and spend 600.
            const int unit = 1 + (i / 4) % 4;
            const int lengths[] = {0, 30, 8, 6, 2};
            v = {"1", QString::number(100 * (1 + i % 20)), "2", QString::number(1 + i % lengths[unit]),
                 QString::number(unit)};
            break;
        }
        case 2: { // between two dates, some still running
            // The rule starts 30 to 720 days back. When i is a multiple of 3 it runs until 30 days
            // ahead; otherwise it ends 60 to 350 days after its start. For example, i = 2 ends at
            // t - 10 and has already ended.
            const int first = t - 30 * (1 + i % 24);
            const int last = i % 3 == 0 ? t + 30 : first + 60 + 10 * (i % 30);
            v = {"1", QString::number(150 * (1 + i % 10)), "3", QString::number(first),
                 QString::number(last)};
            break;
        }
        default: // collect
            v = {"2", QString::number(500 * (1 + i % 40))};
            break;
        }
        run(c, sql, {RewardDetails(true, RuleKind::Reward, title, v).toText()});
        if (i % 4 != 0)
            remembered << int(c.lastInsertRowId());
    }
    struct Promo
    {
        bool active;
        const char *rate;
        int a, b;
    };
    // The promotion windows cycle through five cases: around today, with its start after its end,
    // long past, in the future, and inactive.
    const Promo promos[] = {{true, "2", t - 10, t + 10},
                            {true, "3", t + 5, t - 5},
                            {true, "5", t - 400, t - 380},
                            {true, "4", t + 100, t + 130},
                            {false, "10", t - 30, t + 30}};
    for (int i = 0; i < sizes.promotions; ++i) {
        const Promo &p = promos[i % 5];
        run(c, sql,
            {RewardDetails(p.active, RuleKind::PointRate, QStringLiteral("Promotion %1").arg(i + 1),
                           {QString::fromLatin1(p.rate), QString::number(p.a), QString::number(p.b)})
                 .toText()});
    }
    return remembered;
}

} // namespace

QString ShopSizes::key() const
{
    // Every size, the seed and GeneratorVersion appear in the key, so a change to any of them
    // gives a different key.
    return QStringLiteral("v%1-s%2-c%3-t%4-r%5-p%6-d%7")
        .arg(GeneratorVersion)
        .arg(seed)
        .arg(customers)
        .arg(transactions)
        .arg(rules)
        .arg(promotions)
        .arg(disabledCards);
}

QDateTime ShopNow()
{
    // The shop's "now" is fixed, so generated dates and the comparisons' years come out the same
    // on every run.
    return QDateTime(QDate(2025, 3, 14), QTime(10, 30, 0));
}

QString ShopCardNumber(int customer)
{
    // An odd prime multiplier makes the numbers unique without looking sequential.
    const quint64 body = (quint64(customer) * 104729ull + 12345ull) % 100000000000ull;
    return QStringLiteral("60%1").arg(body, 11, 10, QLatin1Char('0'));
}

QString ShopDisabledCardNumber(int card, const ShopSizes &sizes)
{
    // Disabled cards continue the numbering past the last customer, so none equals a customer's
    // card.
    return ShopCardNumber(sizes.customers + card);
}

QVector<int> ShopHeavyCustomers(const ShopSizes &sizes)
{
    // There is one heavy customer per 10,000 customers, and at least one, spread evenly over the
    // ids. For example, 25,000 customers give ids 1 and 12501.
    const int count = std::max(1, sizes.customers / 10000);
    QVector<int> ids;
    for (int i = 0; i < count; ++i)
        ids << 1 + int(qint64(i) * sizes.customers / count);
    return ids;
}

void GenerateShop(const QString &path, Schema::Layout layout, const ShopSizes &sizes)
{
    const bool old = layout == Schema::Layout::Old;
    Schema::createDatabase(path, layout);
    Connection c;
    c.open(path, DatabasePassword());
    // A negative cache_size is in KiB, so this allows a large page cache for the bulk inserts.
    c.executeScript(QStringLiteral("PRAGMA cache_size = -524288"));
    const double today = DaySerial::fromDate(ShopNow().date());

    Rng rng(sizes.seed);
    // A single transaction covers every insert, up to the commit below.
    Transaction t(c);
    insertCustomers(c, rng, sizes, today);
    const QVector<int> remembered = insertRules(c, sizes, today);
    {
        // The ledger's vectors are freed once they are inserted, before the rewardsmet rows are
        // made.
        const Ledger l = makeLedger(rng, sizes);
        insertLedger(c, l, old);
    }
    // Earlier met rules, at most one row per customer and rule.
    for (int n = 1; n <= sizes.customers && !remembered.isEmpty(); ++n) {
        // About 30% of customers get 1 to 3 consecutive remembered rules, starting at a random one
        // and wrapping around. The dates are 1 to 700 days back, at midday.
        if (!rng.chance(0.3))
            continue;
        const int k = rng.range(1, 3);
        const int base = rng.range(0, int(remembered.size()) - 1);
        for (int j = 0; j < k && j < remembered.size(); ++j)
            run(c, QStringLiteral("INSERT INTO rewardsmet VALUES (?, ?, ?)"),
                {n, remembered[(base + j) % remembered.size()], today - rng.range(1, 700) + 0.5});
    }
    // Disabled cards take the numbers that follow the customers' cards.
    for (int i = 1; i <= sizes.disabledCards; ++i)
        run(c, QStringLiteral("INSERT INTO uncards VALUES (?)"), {ShopDisabledCardNumber(i, sizes)});
    t.commit();
    c.close();
}
