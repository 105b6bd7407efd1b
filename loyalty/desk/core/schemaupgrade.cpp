#include "schemaupgrade.h"

void UpgradeSchema() {}
void RecomputeAllRedeemed() {}
void RecomputeCustomerRedeemed(int) {}
