/*
 * Wraps the desk's core calls into the operations the bench times: start-up, card search, an
 * update with its reward check, history, the customer list and closing a profile. Whether rewards
 * are evaluated is fixed at build time by whether the rewards header is present. Without it, the
 * point-rate and reward calls compile to nothing and DeskRewardsEvaluated returns false. Each
 * reward met during an update increments one counter that every call shares, and DeskRewardsMet
 * reads it.
 */
#include "deskoperations.h"

#include "desk/core/cardsearch.h"
#include "desk/core/database.h"
#include "desk/core/history.h"
#include "desk/core/ledger.h"
#include "desk/core/settings.h"
#include "desk/core/startup.h"
#include "desk/core/transactionentry.h"
#include "desk/engine/dberror.h"

#include <stdexcept>

// The one place the reward evaluation is called from.
#if __has_include("desk/core/rewards.h")
#include "desk/core/rewards.h"
#include "mock/modeleditor.h"
#define DESK_HAS_REWARDS 1
#else
#define DESK_HAS_REWARDS 0
#endif

namespace {

// Never reset here, so it counts the rewards met since the process started.
qint64 g_rewardsMet = 0;

void applyPointRate()
{
#if DESK_HAS_REWARDS
    ApplyPointRate();
#endif
}

void checkRewards(int customerId, Money allpoints, Money purchase)
{
#if DESK_HAS_REWARDS
    // The profile window's hidden editor, holding the alert pattern of its stored layout: the
    // library's pattern language without a window, as the core's tests have it.
    static ModelEditor *renderer = new ModelEditor(
        QStringLiteral("??? [*Spend at least|1;Collect|2]^ $<number> [in a transaction;in a period "
                       "of|3;between|4]^ <number> points^ <number> [days;weeks;months;years]^ <date> "
                       "and <date>"));
    EvaluateRewards(customerId, allpoints, purchase, *renderer,
                    [](const QString &, const QString &) { ++g_rewardsMet; });
#else
    Q_UNUSED(customerId);
    Q_UNUSED(allpoints);
    Q_UNUSED(purchase);
#endif
}

} // namespace

bool DeskRewardsEvaluated()
{
    return DESK_HAS_REWARDS;
}

qint64 DeskRewardsMet()
{
    return g_rewardsMet;
}

bool DeskStartUp()
{
    return OpenAndUpgradeDatabase();
}

ProfileData DeskCardSearch(const QString &card)
{
    // A disabled card is reactivated first, so the search goes on to open it.
    if (IsCardDisabled(card))
        ReactivateCard(card);
    ProfileData p;
    p.cust = OpenCustomerByCard(card);
    applyPointRate();
    p.fields = ProfileFromRecord(p.cust);
    p.balance = GetAvailablePoints(p.cust.value(QStringLiteral("customer_id")).toInt());
    return p;
}

Money DeskUpdate(int customerId, Money amount, Money points)
{
    // A refused entry throws with the refusal's text before anything is recorded.
    const EntryRefusal refusal = CheckEntry(points, amount);
    if (refusal != EntryRefusal::None)
        throw std::runtime_error(RefusalText(refusal).toStdString());
    const CustomerSums sums = RecordUpdate(customerId, amount, points);
    const Money balance = GetAvailablePoints(customerId);
    // Rewards are checked only for a positive amount, with the allpoints sum that RecordUpdate
    // returned.
    if (amount > Money())
        checkRewards(customerId, sums.allpoints, amount);
    return balance;
}

QString DeskHistory(int customerId, int *rowCount)
{
    const QVector<HistoryRow> rows = LoadHistory(customerId);
    QString text;
    for (const HistoryRow &row : rows)
        text += HistoryLine(row);
    // rowCount may be null when the caller needs only the text.
    if (rowCount)
        *rowCount = int(rows.size());
    return text;
}

void DeskCustomerList(CustomerListModel &model)
{
    model.setRows(LoadCustomerList());
}

void DeskCloseProfile()
{
    ResetPointRate();
}
