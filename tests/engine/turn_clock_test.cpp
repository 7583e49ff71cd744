// The turn clock on an injected time line: warning, time bank, disconnect
// protection and the time-out, each measured in the seconds it takes.

#include <gtest/gtest.h>

#include "engine/hand_engine.h"

namespace vl {
namespace {

// Records each chat line with the time it was sent; the time is read through now, which must point
// at the test clock before the engine starts.
class TChatLog : public THandListener {
 public:
  // Keeps only text[0], the text the cases compare against.
  void OnChat(const TChatLine& line) override { chat.push_back({*now, line.text[0]}); }
  std::vector<std::pair<TEngineTime, std::string>> chat;
  // Points at the loop's own clock, so each entry carries the time of the Tick or call that
  // produced it.
  const TEngineTime* now = nullptr;
};

struct TClockCase {
  const char* name;
  int timeBank;
  int disconnectBank;
  bool pressTime;
  bool answersPing;
  TEngineTime reconnectAt;  // 0: never
  // Milliseconds after the decision began at which the timeout chat is expected; reconnectAt is
  // measured the same way.
  TEngineTime timedOutAt;
};

TEST(TurnClock, TimeOutsWithBanksAndProtection) {
  // Times follow from the 30-second clock: plain gives 30000, a pressed 15-second bank 45000, 20
  // seconds of protection 50000, and a reconnect at 35000 leaves the 10-second warning, so 35000 +
  // 10000 = 45000.
  const std::vector<TClockCase> cases = {
      {"plain clock", 0, 0, false, true, 0, 30000},
      {"time bank pressed", 15, 0, true, true, 0, 45000},
      {"time bank not pressed", 15, 0, false, true, 0, 30000},
      {"disconnected player is protected", 0, 20, false, false, 0, 50000},
      {"connected player gets no protection", 0, 20, false, true, 0, 30000},
      {"reconnect ends protection, clock back to the warning", 0, 20, false, false, 35000, 45000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEngineTable t;
    t.game = "No Limit Hold'em";
    t.stakes = TStakes{1 * kChip, 2 * kChip, 0, 0, 0, 0, kChip, false};
    // Previous button 1 with the button held makes alice the one to decide, as the check below
    // requires.
    t.previousButton = 1;
    t.holdButton = true;
    t.turnClock = 30;
    t.turnWarning = 10;
    std::vector<TEngineSeat> seats(2);
    seats[0].player = "alice", seats[0].chips = 100 * kChip, seats[0].status = ssPlaying, seats[0].hands = 1;
    seats[0].timeBank = c.timeBank, seats[0].disTimeBank = c.disconnectBank;
    seats[1].player = "bob", seats[1].chips = 100 * kChip, seats[1].status = ssPlaying, seats[1].hands = 1;
    std::vector<Card> deck;
    for (Card k = 1; k <= 52; ++k) deck.push_back(k);
    TEngineTime now = 0;
    TChatLog log;
    log.now = &now;
    THandEngine e(t, seats, deck, log);
    e.Start(now);
    while (e.Waiting().kind == TWaitKind::wkPause) e.Tick(now = e.Waiting().deadline);
    ASSERT_EQ(e.Waiting().kind, TWaitKind::wkDecision);
    ASSERT_EQ(e.Waiting().decision.seat, 1);
    const TEngineTime start = now;
    if (c.pressTime) {
      ASSERT_EQ(e.Act(1, "Time", -1, now), "");
    }
    TEngineTime timedOut = -1;
    // Time advances one second a step for up to 120 seconds, stopping as soon as the timeout line
    // appears in the chat.
    for (int second = 1; second <= 120 && timedOut < 0; ++second) {
      now = start + second * 1000;
      // A player answers pings while connected, and again once reconnected.
      if (c.answersPing || (c.reconnectAt && now - start > c.reconnectAt)) e.Heard(1, now);
      e.Tick(now);
      // Reconnected comes after the Tick of that same second.
      if (c.reconnectAt && now - start == c.reconnectAt) e.Reconnected(1, now);
      for (const auto& [at, text] : log.chat)
        if (text == "alice has timed out") timedOut = at - start;
    }
    EXPECT_EQ(timedOut, c.timedOutAt);
    EXPECT_EQ(e.Seats()[0].status, ssSitOut);
    bool warned = false;
    // The warning is due at 20000, ten seconds before the 30-second clock ends; after a Time press
    // it must not appear.
    for (const auto& [at, text] : log.chat) warned |= text == "alice, you have 10 seconds to act" && at - start == 20000;
    EXPECT_EQ(warned, !c.pressTime);
    bool protectedChat = false;
    for (const auto& [at, text] : log.chat) protectedChat |= text == "Disconnect protection activated for alice";
    // Protection is announced only when the seat has a disconnect bank and stays silent.
    EXPECT_EQ(protectedChat, c.disconnectBank > 0 && !c.answersPing);
  }
}

}  // namespace
}  // namespace vl
