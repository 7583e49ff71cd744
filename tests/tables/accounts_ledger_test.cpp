// The table runtime booking through real accounts: buy-ins, added chips,
// rake and payouts move between balances and the house ring and rake
// accounts, so the books balance at every quiet point and after closing.

#include <gtest/gtest.h>

#include "accounts/accounts_fixture.h"
#include "platform/clock.h"
#include "tables/accounts_ledger.h"
#include "tables/ring_table.h"

namespace vl {
namespace {

class AccountsLedgerTest : public testing::AccountsTest {
 protected:
  TAmount Sum(TCurrency c) {
    const THouseTotals t = House().Totals(c);
    return t.player + t.ring + t.rake;
  }
};

TEST_F(AccountsLedgerTest, EveryChipIsBookedBothWays) {
  for (TCurrency currency : {TCurrency::Primary, TCurrency::Secondary}) {
    SCOPED_TRACE(CurrencyName(currency));
    ManualClock clock;
    ScopedClock scoped(clock);
    TAccountsLedger ledger(Accounts(), currency);
    ITableOutbox outbox;
    IHandHistory history;
    TRingDefinition def;
    def.FGameID = "Real " + std::string(CurrencyName(currency));
    def.FPrimaryCurrency = currency == TCurrency::Primary;
    def.FRakePercent.fill(10 * kChip);
    const std::vector<std::string> names = {"ann" + def.FGameID, "bob" + def.FGameID};
    for (const auto& n : names) {
      auto a = Add(n);
      SetBalance(*a, currency, 3000 * kChip, "test", hkMaster);
    }
    const TAmount total = Sum(currency);
    TRingTable table(def, ledger, outbox, history, log_, TRingTableOptions{.handGapMs = 0});
    ASSERT_TRUE(table.StartGame("test"));
    auto send = [&](TTableRequest r) {
      table.Request(std::move(r));
      ASSERT_TRUE(table.WaitQuiet());
    };
    table.Pause(false);
    for (const auto& n : names) {
      send({.command = TTableCommand::tcSeatRequest, .player = n});
      send({.command = TTableCommand::tcSeatPlayer, .player = n, .buyIn = 1000 * kChip});
    }
    // Added chips go to the ring account exactly.
    send({.command = TTableCommand::tcAddChips, .player = names[0], .add = TAddKind::akAmount, .amount = 1500 * kChip});
    EXPECT_EQ(House().Totals(currency).ring, 2500 * kChip);
    EXPECT_EQ(Get(names[0])->Balance(currency), 1500 * kChip);
    table.Resume();
    // Play hands where everybody calls down, so pots are raked.
    for (int step = 0; step < 400 && House().Totals(currency).rake == 0; ++step) {
      ASSERT_TRUE(table.WaitQuiet());
      auto [who, buttons] = table.Deciding();
      if (who.empty()) {
        clock.Advance(3000);
        table.Nudge();
        continue;
      }
      const bool check = std::find(buttons.begin(), buttons.end(), "Check") != buttons.end();
      send({.command = TTableCommand::tcButtonClick, .player = who, .button = check ? TTableButton::tbCheck : TTableButton::tbCall});
      EXPECT_EQ(Sum(currency), total);
      EXPECT_EQ(House().Totals(currency).ring, table.ChipsOnTable());
    }
    EXPECT_GT(House().Totals(currency).rake, 0);
    table.StopGameNow("test");
    table.Join();
    EXPECT_EQ(House().Totals(currency).ring, 0);
    EXPECT_EQ(Sum(currency), total);
    // The rake is credited to the players' statistics of the table's currency only.
    const bool primary = currency == TCurrency::Primary;
    TAmount proportional = 0;
    for (const auto& n : names) {
      auto a = Get(n);
      proportional += a->Stats(currency).pRake;
      EXPECT_GT(a->Stats(primary ? TCurrency::Primary : TCurrency::Secondary).eRake, 0);
      EXPECT_EQ(a->Stats(primary ? TCurrency::Secondary : TCurrency::Primary).pRake +
                    a->Stats(primary ? TCurrency::Secondary : TCurrency::Primary).eRake,
                0);
    }
    EXPECT_EQ(proportional, House().Totals(currency).rake);
  }
  // And so it is on disk.
  FlushAll();
  const THouseTotals before = House().Totals(TCurrency::Primary);
  Reopen();
  EXPECT_EQ(House().Totals(TCurrency::Primary), before);
  EXPECT_GT(Get("annReal " + std::string(CurrencyName(TCurrency::Primary)))->Stats(TCurrency::Primary).pRake, 0);
}

}  // namespace
}  // namespace vl
