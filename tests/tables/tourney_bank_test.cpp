// The tournaments' bank over real accounts: entries, rebuys, refunds,
// prizes and bounties move between the balances and the house tournament
// and fee accounts whole or not at all, in both currencies, and what a
// refund gives back is exactly what was taken.

#include <gtest/gtest.h>

#include "accounts/accounts_fixture.h"
#include "tables/tourney_bank.h"

namespace vl {
namespace {

class TourneyBankTest : public testing::AccountsTest {
 protected:
  // Players' balances and the house accounts the bank books between.
  TAmount Books(TCurrency c) {
    const THouseTotals t = House().Totals(c);
    return t.player + t.tourney + t.fee;
  }
};

TEST_F(TourneyBankTest, EveryMovementIsWholeOrNothingAndTheBooksStayExact) {
  for (TCurrency c : {TCurrency::Primary, TCurrency::Secondary}) {
    SCOPED_TRACE(CurrencyName(c));
    const std::string ann = "ann" + std::string(CurrencyName(c)), bob = "bob" + std::string(CurrencyName(c));
    auto a = Add(ann);
    auto b = Add(bob);
    SetBalance(*a, c, 30 * kChip, "test", hkMaster);
    SetBalance(*b, c, 5 * kChip, "test", hkMaster);
    const TAmount books = Books(c);
    TAccountsTourneyBank bank(Accounts(), c);
    const TEntryPayment entry{20 * kChip, 2 * kChip, ""};

    // Bob cannot cover 22: nothing is taken.
    EXPECT_FALSE(bank.Register(bob, entry, "Daily"));
    EXPECT_EQ(Get(bob)->Balance(c), 5 * kChip);
    ASSERT_TRUE(bank.Register(ann, entry, "Daily"));
    EXPECT_EQ(Get(ann)->Balance(c), 8 * kChip);
    EXPECT_EQ(House().Balance(hkTourney, c), 20 * kChip);
    EXPECT_EQ(House().Balance(hkFee, c), 2 * kChip);
    // A rebuy she cannot cover takes nothing either.
    EXPECT_FALSE(bank.Rebuy(ann, 10 * kChip, 1 * kChip, "Daily"));
    EXPECT_EQ(Get(ann)->Balance(c), 8 * kChip);
    // The refund is exactly the entry, fee included.
    ASSERT_TRUE(bank.Refund(ann, entry, "Daily"));
    EXPECT_EQ(Get(ann)->Balance(c), 30 * kChip);
    EXPECT_EQ(House().Balance(hkTourney, c), 0);
    EXPECT_EQ(House().Balance(hkFee, c), 0);

    // Entered again, she wins a prize and a bounty out of the pool.
    ASSERT_TRUE(bank.Register(ann, entry, "Daily"));
    ASSERT_TRUE(bank.PayPrize(ann, 15 * kChip, "", "Daily"));
    ASSERT_TRUE(bank.PayBounty(ann, 5 * kChip, "Daily"));
    EXPECT_EQ(Get(ann)->Balance(c), 28 * kChip);
    EXPECT_EQ(House().Balance(hkTourney, c), 0);
    EXPECT_EQ(Books(c), books);
    // Her transactions name the tournament and what each was.
    std::vector<std::string> sources;
    for (const auto& row : Transactions())
      if (row.player == ann && row.source != "test") sources.push_back(row.change + " " + row.source);
    // A refused rebuy leaves no line.
    EXPECT_EQ(sources, (std::vector<std::string>{"-22 Daily reg", "22 Daily unreg", "-22 Daily reg", "15 Daily prize",
                                                 "5 Daily bounty"}));
  }
}

// A closed account takes no prize, money or ticket, so that the runner may
// try the payment again later without giving the ticket twice; the money
// stays in the tournament account.
TEST_F(TourneyBankTest, APrizeToAClosedAccountIsRefusedWhole) {
  const TCurrency c = TCurrency::Primary;
  auto a = Add("cal");
  SetBalance(*a, c, 30 * kChip, "test", hkMaster);
  TAccountsTourneyBank bank(Accounts(), c);
  ASSERT_TRUE(bank.Register("cal", {20 * kChip, 0, ""}, "Sat"));
  ASSERT_TRUE(Accounts().DeleteAccount("cal", "test"));
  EXPECT_FALSE(bank.PayPrize("cal", 10 * kChip, "Main", "Sat"));
  EXPECT_EQ(a->HasTicket("Main"), 0);
  EXPECT_EQ(House().Balance(hkTourney, c), 20 * kChip);
  EXPECT_FALSE(bank.PayBounty("cal", 1 * kChip, "Sat"));
  EXPECT_EQ(House().Balance(hkTourney, c), 20 * kChip);
}

}  // namespace
}  // namespace vl
