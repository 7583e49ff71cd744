// An operator's change of a house account reports what moved: nothing when
// the books refuse it (here: Accounts.db was never loaded in this process).

#include <gtest/gtest.h>

#include "accounts/accounts_manager.h"
#include "admin/admin_commands.h"

namespace vl::testing {
namespace {

TEST(HouseChange, ARefusedChangeReportsThatNothingMoved) {
  ASSERT_FALSE(AccountsManager().DBReady());
  for (THouseKind kind : {hkMaster, hkRing, hkRake, hkTourney, hkFee}) {
    for (THouseVerb verb : {THouseVerb::kInc, THouseVerb::kDec, THouseVerb::kSet}) {
      for (TAmount amount : {5 * kChip, -5 * kChip}) {
        SCOPED_TRACE(THouseAccounts::Label(kind, TCurrency::Secondary) + " " + std::to_string(static_cast<int>(verb)) +
                     " " + std::to_string(amount));
        EXPECT_EQ(ChangeHouseBalance(kind, TCurrency::Secondary, verb, amount, "Admin: test"), 0);
      }
    }
  }
  EXPECT_EQ(HouseAccounts().Totals(TCurrency::Secondary), THouseTotals{});
}

}  // namespace
}  // namespace vl::testing
