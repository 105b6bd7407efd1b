#pragma once

class QWidget;

// Stand-ins for the reward evaluation, which arrives later; the
// profile window already calls them where they belong.

// Raises `pointsnow` in memory by the active point-rate promotions. Does nothing yet.
void ApplyPointRate();
// Evaluates the reward rules after a purchase and shows the met ones. Does nothing yet.
void CheckRewards(int customerId, QWidget *owner);
