// The game server's open tables: automatic tables open with it and show
// their status on the game object; stopping refuses while players sit
// (naming the table) unless forced, and a forced stop pays everyone.

#include <gtest/gtest.h>

#include "accounts/accounts_fixture.h"
#include "tables/ring_tables.h"
#include "table_fakes.h"

namespace vl {
namespace {

class RingTablesTest : public testing::AccountsTest {};

TEST_F(RingTablesTest, StopRefusesWithSeatedPlayersUnlessForcedAndPaysOnForce) {
  TRingGameList games;
  for (const char* name : {"Alpha", "Beta"}) {
    auto game = std::make_shared<TRingGame>(name);
    TRingDefinition def = game->Definition();
    def.FGameID = name;
    game->SetDefinition(def);
    games.AddKeyObject(name, game);
  }
  THandCache hands;
  TRingTables tables(games, Accounts(), hands, log_);
  ASSERT_TRUE(tables.Open("Alpha", "test"));
  ASSERT_TRUE(tables.Open("Beta", "test"));
  EXPECT_FALSE(tables.Open("Beta", "test"));
  EXPECT_FALSE(tables.Open("Gamma", "test"));
  SetBalance(*Add("amy"), TCurrency::Primary, 2000 * kChip, "test", hkMaster);
  auto beta = tables.Find("beta");
  ASSERT_TRUE(beta);
  beta->Request({.command = TTableCommand::tcSeatRequest, .player = "amy"});
  beta->Request({.command = TTableCommand::tcSeatPlayer, .player = "amy", .buyIn = 1000 * kChip});
  ASSERT_TRUE(beta->WaitQuiet());
  EXPECT_EQ(games.GetKeyObject("Beta")->GetCounts().seated, 1);
  EXPECT_EQ(games.GetKeyObject("Beta")->GetGameStatus(), rsWaiting);

  EXPECT_EQ(tables.CloseAll(false, "*System*"),
            "Beta has seated players. You must close it manually before stopping the game server.");
  EXPECT_EQ(tables.Find("Alpha")->Status(), rsClosed);  // the tables before it stay stopped
  EXPECT_EQ(beta->Status(), rsWaiting);
  EXPECT_EQ(tables.CloseAll(true, "*System*"), "");
  EXPECT_EQ(beta->Status(), rsClosed);
  EXPECT_EQ(games.GetKeyObject("Beta")->GetGameStatus(), rsClosed);
  EXPECT_EQ(Get("amy")->Balance(TCurrency::Primary), 2000 * kChip);
  EXPECT_EQ(House().Balance(hkRing, TCurrency::Primary), 0);
}

TEST(ServerOutboxTest, TablePassesReachTheDelivery) {
  // The sessions' delivery holds a pass's wake-ups; lost on the way, every
  // message of the pass would leave on its own.
  TServerOutbox outbox;
  outbox.BeginPass();  // no delivery yet: nothing to tell
  outbox.EndPass();
  testing::TRecordingOutbox delivery;
  outbox.SetDelivery(&delivery);
  outbox.BeginPass();
  outbox.Packet("T", "", "{}");
  outbox.Deliver();
  outbox.EndPass();
  std::lock_guard l(delivery.m_);
  EXPECT_EQ(delivery.passesBegun, 1);
  EXPECT_EQ(delivery.passesEnded, 1);
  EXPECT_EQ(delivery.sentOutsidePass, 0);
}

}  // namespace
}  // namespace vl
