/*
 * Both functions return at once and leave their arguments unused.
 */
#include "rewardstandins.h"

#include <QtGlobal>

void ApplyPointRate() {}

void CheckRewards(int customerId, QWidget *owner)
{
    Q_UNUSED(customerId);
    Q_UNUSED(owner);
}
