// Thousands of random hands across every game and structure: random stacks
// (tiny ones too), random legal decisions, time-outs, run-it-twice votes,
// show/muck choices and players sitting out or leaving mid-hand. After every
// hand the chips are conserved, the chip movements reported add up to the
// final stacks, and every pot's shares add up to the pot after its rake.

#include <gtest/gtest.h>

#include <random>

#include "engine/hand_engine.h"

namespace vl {
namespace {

class TChipLedger : public THandListener {
 public:
  explicit TChipLedger(std::vector<TAmount> stacks) : stacks_(std::move(stacks)) {}
  void OnChips(const TChipMove& m) override {
    switch (m.kind) {
      case TChipKind::ckPost:
      case TChipKind::ckDeadBlind: stacks_[m.seat - 1] -= m.amount; break;
      case TChipKind::ckRefund:
      case TChipKind::ckAward: stacks_[m.seat - 1] += m.amount; break;
      case TChipKind::ckRake: rake_ += m.amount; break;
      case TChipKind::ckCollect: break;
    }
  }
  void OnHistory(const THistoryLine& line) override {
    // No text entering the history may carry a line break.
    ASSERT_EQ(line.text[0].find_first_of("\r\n"), std::string::npos) << line.text[0];
  }
  std::vector<TAmount> stacks_;
  TAmount rake_ = 0;
};

TEST(RandomPlay, ChipsAreConservedInEveryGameAndLimit) {
  std::mt19937_64 rng(20261213);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int kHands = 6000;
  int runTwiceHands = 0, showdowns = 0, timeouts = 0;
  for (int hand = 0; hand < kHands; ++hand) {
    TEngineTable t;
    t.game = std::string(PlayableGameNames()[hand % kPlayableGameCount]);
    const TAmount chip = pick(0, 3) == 0 ? kChip / 100 : kChip;
    t.stakes.smallestChip = chip;
    t.stakes.smallBlind = chip * pick(1, 3);
    t.stakes.bigBlind = t.stakes.smallBlind * 2;
    t.stakes.smallBet = t.stakes.bigBlind;
    t.stakes.bigBet = t.stakes.smallBet * 2;
    t.stakes.ante = pick(0, 2) ? chip * pick(0, 2) : 0;
    t.stakes.anteAll = pick(0, 1);
    t.stakes.bringIn = IsStudGame(t.game) ? chip * pick(0, 2) : 0;
    if (IsSixPlusGame(t.game) && t.stakes.ante == 0) t.stakes.ante = chip;
    t.capLimit = t.stakes.bigBlind * pick(5, 30);
    t.rakePercent.fill(kChip * pick(0, 10));
    t.rakeCap.fill(pick(0, 1) ? chip * pick(1, 6) : 0);
    t.runItTwice = pick(0, 1);
    t.allowStraddle = pick(0, 1);
    t.strictLimitCap = pick(0, 1);
    t.autoCheck = pick(0, 1);
    t.rebuySeconds = pick(0, 3) == 0 ? 5 : 0;
    t.handNumber = std::to_string(hand) + "-1";
    t.languages = pick(0, 3) == 0 ? 63u : 1u;
    t.newGame = pick(0, 9) == 0;
    // Tables of games with many hole cards seat only as many as the deck serves.
    const int hole = IsStudGame(t.game) ? 0 : IsOmahaGame(t.game) ? OmahaHoleCards(t.game) : 2;
    const int deckSize = IsSixPlusGame(t.game) ? 36 : 52;
    const int seatCount = pick(2, hole ? std::min(10, (deckSize - 5) / hole) : 8);
    std::vector<TEngineSeat> seats(seatCount);
    for (int i = 0; i < seatCount; ++i) {
      if (pick(0, 5) == 0) continue;  // an empty seat
      auto& s = seats[i];
      s.player = "p" + std::to_string(i + 1);
      s.status = pick(0, 8) == 0 ? ssSitOut : ssPlaying;
      s.chips = pick(0, 4) == 0 ? chip * pick(1, 5) : t.stakes.bigBlind * pick(1, 120);
      s.hands = pick(0, 3);
      s.oweBB = pick(0, 6) == 0;
      s.waitForBigBlind = pick(0, 8) == 0;
      s.straddle = pick(0, 1);
      s.runTwice = pick(0, 3) != 0;
      s.timeBank = pick(0, 3);
      s.disTimeBank = pick(0, 2);
      s.prev6 = pick(0, 1);
      s.showOnFold = pick(0, 5) == 0;
      s.player += pick(0, 20) == 0 ? "\nforged" : "";
    }
    t.previousButton = pick(0, seatCount);
    std::vector<Card> deck;
    for (Card c = IsSixPlusGame(t.game) ? 17 : 1; c <= 52; ++c) deck.push_back(c);
    std::shuffle(deck.begin(), deck.end(), rng);

    std::vector<TAmount> before;
    TAmount total = 0;
    for (const auto& s : seats) before.push_back(s.chips), total += s.chips;
    TChipLedger ledger(before);
    THandEngine engine(t, seats, deck, ledger);
    TEngineTime now = 0;
    SCOPED_TRACE(t.game + " hand " + std::to_string(hand));
    ASSERT_NO_THROW(engine.Start(now));
    int steps = 0;
    while (!engine.Done()) {
      ASSERT_LT(++steps, 100000);
      const TWaitState& w = engine.Waiting();
      std::string refused;
      if (w.kind == TWaitKind::wkDecision) {
        // Mid-hand, every chip is on a stack, in a bet or in a pot.
        TAmount onTable = 0;
        for (TAmount c : engine.Committed()) onTable += c;
        for (const auto& s : engine.Seats()) onTable += s.chips;
        ASSERT_EQ(onTable, total);
        const TDecision& d = w.decision;
        const int r = pick(0, 99);
        if (r == 99) {
          // Someone sits out or leaves mid-hand.
          engine.SitOut(pick(1, seatCount), pick(0, 1), now);
          continue;
        }
        if (r < 3) {
          ++timeouts;
          now = w.deadline;
          ASSERT_NO_THROW(engine.Tick(now));
          continue;
        }
        if (r < 5) {
          (void)engine.Act(d.seat, "Time", -1, now);  // refused once the bank is used: fine here
          continue;
        }
        if (d.bringInRound) {
          refused = engine.Act(d.seat, r < 60 || !d.canRaise ? "Bring" : "Bet", -1, now).Error();
        } else if (r < 15 && !d.buttons[0].empty()) {
          refused = engine.Act(d.seat, "Fold", -1, now).Error();
        } else if (r < 60 || !d.canRaise) {
          refused = engine.Act(d.seat, std::string(d.buttons[1]), -1, now).Error();
        } else {
          // Any amount: the engine clamps it between the bounds.
          const TAmount span = d.maxTo - d.minTo;
          TAmount to = d.minTo + (span > 0 ? static_cast<TAmount>(rng() % static_cast<std::uint64_t>(span + 1)) : 0);
          if (r > 95) to = d.maxTo + kChip;
          refused = engine.Act(d.seat, std::string(d.buttons[2]), to, now).Error();
        }
        ASSERT_EQ(refused, "");
      } else if (w.kind == TWaitKind::wkRunTwice) {
        bool acted = false;
        for (int s = 1; s <= seatCount; ++s)
          if (pick(0, 2) && engine.Act(s, pick(0, 4) ? "Twice" : "Once", -1, now).Ok()) {
            acted = true;
            break;
          }
        if (!acted) {
          now = w.deadline;
          engine.Tick(now);
        }
      } else if (w.kind == TWaitKind::wkShowMuck && pick(0, 1)) {
        ASSERT_EQ(engine.Act(w.seat, pick(0, 1) ? "Show" : "Muck", -1, now), "");
      } else {
        now = std::max(now, w.deadline);
        ASSERT_NO_THROW(engine.Tick(now));
      }
    }
    const THandResult& r = engine.Result();
    TAmount after = r.rake;
    for (std::size_t i = 0; i < engine.Seats().size(); ++i) {
      after += engine.Seats()[i].chips;
      EXPECT_EQ(ledger.stacks_[i], engine.Seats()[i].chips) << "seat " << i + 1;
      EXPECT_GE(engine.Seats()[i].chips, 0);
    }
    ASSERT_EQ(after, total);
    EXPECT_EQ(ledger.rake_, r.rake);
    if (t.rakeCap[0] > 0) {
      EXPECT_LE(r.rake, t.rakeCap[0]);
    }
    for (const auto& p : r.awards) {
      TAmount shares = 0;
      for (const auto& [seat, a] : p.high) shares += a;
      for (const auto& [seat, a] : p.low) shares += a;
      EXPECT_EQ(shares, p.amount) << "pot " << p.pot << " run " << p.run;
      EXPECT_GT(p.amount + p.rake, 0) << "an empty pot was awarded";
      if (p.high.size() + p.low.size() > 1) ++showdowns;
    }
    runTwiceHands += r.runTwice;
  }
  // The random play reached the paths it is meant to cover.
  EXPECT_GT(runTwiceHands, 20);
  EXPECT_GT(showdowns, 200);
  EXPECT_GT(timeouts, 200);
}

}  // namespace
}  // namespace vl
