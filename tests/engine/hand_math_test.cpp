// The chip arithmetic of a hand, case by case.

#include <gtest/gtest.h>

#include <numeric>

#include "engine/hand_math.h"

namespace vl {
namespace {

constexpr TAmount C = kChip;

// One CollectBets case: the seats' bets, each pot's expected share per seat, and the refund, where
// refundSeat -1 with refund 0 means nothing comes back.
struct TCollectCase {
  const char* name;
  std::vector<TCollectSeat> seats;  // bets in whole chips
  std::vector<std::vector<TAmount>> pots;  // expected chips per pot and seat
  int refundSeat;
  TAmount refund;
};

TEST(CollectBets, LayersSidePotsAndRefunds) {
  // In the folded-chips case, 10 + 30 + 60 = 100 chips become a main pot of 30 and a side pot of
  // 40. The folded seat's 20 above the all-in counts in the side pot, and the 30 beyond every
  // other bet goes back. In the last case, two uneven folded bets still form a single pot.
  const std::vector<TCollectCase> cases = {
      {"equal bets", {{10, true, false, 0}, {10, true, false, 0}}, {{10, 10}}, -1, 0},
      {"three all-ins under a caller",
       {{20, true, true, 0}, {50, true, true, 0}, {100, true, true, 0}, {100, true, false, 0}},
       {{20, 20, 20, 20}, {0, 30, 30, 30}, {0, 0, 50, 50}}, -1, 0},
      {"folded chips above an all-in go to the side pot",
       {{10, true, true, 0}, {30, false, false, 0}, {60, true, false, 0}},
       {{10, 10, 10}, {0, 20, 20}}, 2, 30},
      {"uncalled bet returned", {{1, false, false, 0}, {2, true, false, 0}}, {{1, 1}}, 1, 1},
      {"short ante all-in", {{1, true, true, 0}, {2, true, false, 0}, {2, true, false, 0}}, {{1, 1, 1}, {0, 1, 1}}, -1, 0},
      {"only folded bets left", {{3, false, false, 0}, {5, false, false, 0}, {0, true, true, 1}}, {{3, 5, 0}}, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto seats = c.seats;
    TAmount before = 0;
    // Bets are scaled to chips and summed first, so the total can later be checked against the
    // pots plus the refund.
    for (auto& s : seats) s.bet *= C, before += s.bet;
    std::vector<TPotState> pots;
    int current = 0;
    // CollectBets changes all three arguments: it fills pots, moves current and zeroes every
    // seat's bet.
    const TCollectResult r = CollectBets(seats, pots, current);
    ASSERT_EQ(pots.size(), c.pots.size());
    TAmount after = r.refund;
    for (std::size_t p = 0; p < pots.size(); ++p) {
      for (std::size_t s = 0; s < seats.size(); ++s) EXPECT_EQ(pots[p].chips[s], c.pots[p][s] * C) << "pot " << p << " seat " << s;
      EXPECT_EQ(pots[p].amount, std::accumulate(pots[p].chips.begin(), pots[p].chips.end(), TAmount{0}));
      after += pots[p].amount;
    }
    EXPECT_EQ(after, before);
    EXPECT_EQ(r.refundSeat, c.refundSeat);
    EXPECT_EQ(r.refund, c.refund * C);
    for (const auto& s : seats) EXPECT_EQ(s.bet, 0);
  }
}

TEST(CollectBets, AllInEntitlementStopsAtItsPot) {
  // Seat 0 went all-in in an earlier round and can win pot 1 only; the next
  // round's bets open pot 2 rather than growing pot 1.
  std::vector<TPotState> pots = {{30, 0, {10 * C, 10 * C, 10 * C}}};
  pots[0].amount = 30 * C;
  std::vector<TCollectSeat> seats = {{0, true, true, 1}, {8 * C, true, false, 1}, {8 * C, true, false, 1}};
  int current = 0;
  CollectBets(seats, pots, current);
  // current moves to 1, and seat 0 keeps a pot count of 1 while the others reach 2: the new bets
  // open a pot that only the live seats can win.
  EXPECT_EQ(current, 1);
  EXPECT_EQ(pots[0].amount, 30 * C);
  EXPECT_EQ(pots[1].amount, 16 * C);
  EXPECT_EQ(seats[0].pots, 1);
  EXPECT_EQ(seats[1].pots, 2);
}

TEST(Splits, OddChipsHalvesAndRunTwice) {
  struct TCase {
    TAmount amount, chip;
    std::size_t winners;
    std::vector<TAmount> shares;
  };
  // Leftover units of an uneven split go to the first shares in order, so 100 among three at unit
  // 1 gives 34, 33, 33. A fraction below one chip also stays with the first share.
  const std::vector<TCase> split = {
      {5 * C, C, 2, {3 * C, 2 * C}},
      {5 * C, C, 3, {2 * C, 2 * C, C}},
      {C, C, 2, {C, 0}},
      {7 * C + 5000, C, 2, {4 * C + 5000, 3 * C}},  // a fraction below one chip goes with the first share
      {100, 1, 3, {34, 33, 33}},
      {0, C, 2, {0, 0}},
  };
  for (const auto& c : split) EXPECT_EQ(SplitAmong(c.amount, c.chip, c.winners), c.shares) << c.amount;

  struct THalfCase {
    TAmount amount, chip, first, second;
  };
  // The first half takes the odd chip, so 101 splits into 51 and 50. Three chips at a two-chip
  // unit go whole to the first half.
  const std::vector<THalfCase> halves = {
      {101 * C, C, 51 * C, 50 * C}, {11 * C, C, 6 * C, 5 * C}, {C, C, C, 0}, {0, C, 0, 0}, {3 * C, 2 * C, 3 * C, 0}};
  for (const auto& c : halves) {
    const THalves h = RunTwiceHalves(c.amount, c.chip);
    EXPECT_EQ(h.first, c.first) << c.amount;
    EXPECT_EQ(h.second, c.second) << c.amount;
    EXPECT_EQ(HiLoHalves(c.amount, c.chip).second, c.second);
  }
}

TEST(Rake, PercentRoundedDownAndCapped) {
  struct TCase {
    const char* name;
    TAmount pot, percent, chip, cap, others, rake;
  };
  // Percent is an amount, so 5 * C means five percent. Rake rounds down to the chip unit: 5% of 34
  // is 1.7, giving one chip, and 5% of 12.34 gives 0.61 at a cent unit. A cap of 0 leaves rake
  // uncapped, and others is rake already taken from other pots, so a cap of 3 with 2 used leaves
  // 1.
  const std::vector<TCase> cases = {
      {"5% of 34", 34 * C, 5 * C, C, 0, 0, C},
      {"5% of 100", 100 * C, 5 * C, C, 0, 0, 5 * C},
      {"cents", 1234 * C / 100, 5 * C, C / 100, 0, 0, 61 * C / 100},
      {"cap", 1000 * C, 5 * C, C, 3 * C, 0, 3 * C},
      {"cap shared with other pots", 1000 * C, 5 * C, C, 3 * C, 2 * C, C},
      {"cap already used", 1000 * C, 5 * C, C, 3 * C, 3 * C, 0},
      {"no percent", 1000 * C, 0, C, 0, 0, 0},
      {"empty pot", 0, 5 * C, C, 0, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(PotRake(c.pot, c.percent, c.chip, c.cap, c.others), c.rake) << c.name;
}

// The rake splits in proportion to contributions, and the shares add up to the whole; a seat that
// put in nothing gets nothing.
TEST(Rake, SharesFollowContributionsAndSkipEmptyPots) {
  EXPECT_EQ(RakeShares(3 * C, {C, C, C}), (std::vector<TAmount>{C, C, C}));
  const auto shares = RakeShares(10, {2, 1, 0});
  EXPECT_EQ(shares[0] + shares[1] + shares[2], 10);
  EXPECT_EQ(shares[2], 0);
  // A run-twice half of a one-chip pot holds nothing: no division by zero.
  EXPECT_EQ(RakeShares(0, {0, 0}), (std::vector<TAmount>{0, 0}));
  // A rake over all-zero contributions yields zeros rather than dividing by the zero total.
  EXPECT_EQ(RakeShares(C, {0, 0}), (std::vector<TAmount>{0, 0}));
}

TEST(RaiseBounds, EveryStructure) {
  struct TCase {
    const char* name;
    TRaiseInput in;
    TAmount minTo, maxTo;
  };
  // othersCanMatch of -1 leaves the maximum at the seat's bet plus its stack unless a case
  // overrides it.
  auto in = [](TLimitKind k, TAmount cur, TAmount bet, TAmount stack, TAmount last, TAmount bb) {
    TRaiseInput r;
    r.kind = k, r.currentBet = cur, r.bet = bet, r.stack = stack, r.lastRaise = last, r.bigBlind = bb;
    r.othersCanMatch = -1;
    return r;
  };
  // Under no limit, the minimum is the current bet plus the last raise (2 + 2 = 4, 20 + 14 = 34),
  // and the maximum is bet plus stack (6 + 194 = 200). When bet plus stack, 2 + 10 = 12, falls
  // below the minimum, both bounds become the all-in.
  std::vector<TCase> cases = {
      {"no limit opening raise", in(TLimitKind::lkNo, 2, 0, 100, 2, 2), 4, 100},
      {"no limit re-raise by the last raise", in(TLimitKind::lkNo, 20, 6, 194, 14, 2), 34, 200},
      {"no limit short stack all-in below the minimum", in(TLimitKind::lkNo, 20, 2, 10, 14, 2), 12, 12},
      {"cap limit within the cap", in(TLimitKind::lkCap, 2, 0, 100, 2, 2), 4, 100},
  };
  TRaiseInput pl = in(TLimitKind::lkPot, 2, 1, 99, 2, 2);
  pl.pot = 3;  // blinds 1 + 2: the small blind may raise to 2 + 3 + 1 = 6
  cases.push_back({"pot limit from the small blind", pl, 4, 6});
  TRaiseInput matched = in(TLimitKind::lkNo, 10, 0, 100, 10, 2);
  matched.othersCanMatch = 30;
  cases.push_back({"no more than others can match", matched, 20, 30});
  TRaiseInput cap = in(TLimitKind::lkCap, 2, 0, 100, 2, 2);
  cap.capRoom = 20;
  cases.push_back({"cap limit max at the cap", cap, 4, 20});
  TRaiseInput fixed = in(TLimitKind::lkFixed, 4, 2, 100, 2, 2);
  fixed.unit = 2;
  // Fixed limit allows exactly one unit above the current bet: 4 + 2 = 6.
  cases.push_back({"fixed limit one unit above the call", fixed, 6, 6});
  TRaiseInput complete = in(TLimitKind::lkFixed, 1, 0, 100, 0, 0);
  complete.unit = 4, complete.completing = true;
  cases.push_back({"stud completing the bring-in", complete, 4, 4});
  TRaiseInput dbl = in(TLimitKind::lkFixed, 0, 0, 100, 0, 0);
  dbl.unit = 4, dbl.doubleUnit = 8;
  cases.push_back({"stud double bet on an open pair", dbl, 4, 8});
  // A 5-chip stack falls short of the fixed raise to 6, so both bounds drop to the all-in.
  TRaiseInput shortFixed = in(TLimitKind::lkFixed, 4, 0, 5, 2, 2);
  shortFixed.unit = 2;
  cases.push_back({"fixed limit short stack", shortFixed, 5, 5});
  for (const auto& c : cases) {
    const TRaiseBounds b = RaiseBounds(c.in);
    EXPECT_EQ(b.minTo, c.minTo) << c.name;
    EXPECT_EQ(b.maxTo, c.maxTo) << c.name;
  }
}

// No limit needs the whole last raise, 14 of 14, to count as a full raise, and under pot limit 1
// of 2 is partial as well.
TEST(RaiseBounds, PartialRaises) {
  EXPECT_TRUE(IsPartialRaise(TLimitKind::lkFixed, 4, 10));   // below half a bet
  EXPECT_FALSE(IsPartialRaise(TLimitKind::lkFixed, 5, 10));  // half a bet counts as a raise
  EXPECT_TRUE(IsPartialRaise(TLimitKind::lkNo, 13, 14));
  EXPECT_FALSE(IsPartialRaise(TLimitKind::lkNo, 14, 14));
  EXPECT_TRUE(IsPartialRaise(TLimitKind::lkPot, 1, 2));
}

}  // namespace
}  // namespace vl
