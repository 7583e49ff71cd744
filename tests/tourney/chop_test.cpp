/*
 * Tests the chop arithmetic: IcmEquities against a brute-force model written out here,
 * IcmChopOffer for its order, rounding and refusals, IcmChopAllowed for when a chop may be
 * offered, FiftyFiftyWinnings for exact totals, and RoundHalfEven on a table of quotients. The
 * brute force walks every order of finishing, so it is slow but plain, and it serves as the
 * reference for the random checks. Random tests use fixed seeds, so their inputs repeat from run
 * to run.
 */
#include "tourney/chop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace vl {
namespace {

// The model as its definition reads: each player in turn may finish in the
// next place with the probability of his share of the chips still in play;
// summed over every order of finishing, place by place.
void PlainIcm(std::vector<double> stacks, std::vector<bool> out, const std::vector<double>& prizes, std::size_t place,
              double probability, std::vector<double>& equity) {
  // Stops when every prize has been handed out, so with k prizes only the first k places of each
  // order are walked.
  if (place >= prizes.size()) return;
  // Chips of the players not yet placed; the next place goes by share of these alone.
  double left = 0;
  for (std::size_t i = 0; i < stacks.size(); ++i)
    if (!out[i]) left += stacks[i];
  for (std::size_t i = 0; i < stacks.size(); ++i) {
    if (out[i]) continue;
    // The chance of the order so far times player i's share of the remaining chips: with stacks
    // 3000 and 1000, first place goes 0.75 and 0.25.
    const double p = probability * stacks[i] / left;
    equity[i] += p * prizes[place];
    // Marked before the recursion and cleared after, so each sibling branch sees the same players
    // still in.
    out[i] = true;
    PlainIcm(stacks, out, prizes, place + 1, p, equity);
    out[i] = false;
  }
}

// Converts chips and prizes to double and starts with every player in, at place 0, with
// probability one.
std::vector<double> PlainIcm(const std::vector<std::int64_t>& stacks, const std::vector<TAmount>& prizes) {
  std::vector<double> s(stacks.begin(), stacks.end());
  std::vector<double> p(prizes.begin(), prizes.end());
  std::vector<double> equity(stacks.size(), 0);
  PlainIcm(s, std::vector<bool>(stacks.size(), false), p, 0, 1.0, equity);
  return equity;
}

TEST(IcmEquities, MatchThePlainModelFor2To10Players) {
  std::mt19937_64 rng(20260301);
  for (int n = 2; n <= 10; ++n) {
    for (int round = 0; round < 3; ++round) {
      // The first round pays every player a place; the later rounds pay between 1 and n places.
      const int k = round == 0 ? n : 1 + static_cast<int>(rng() % static_cast<unsigned>(n));
      std::vector<std::int64_t> stacks;
      for (int i = 0; i < n; ++i) stacks.push_back(1 + static_cast<std::int64_t>(rng() % 200000));
      std::vector<TAmount> prizes;
      for (int i = 0; i < k; ++i) prizes.push_back(static_cast<TAmount>(rng() % 5000000));
      // Prizes sorted biggest first, as the first place pays the first prize.
      std::sort(prizes.rbegin(), prizes.rend());
      if (n == 10 && round == 0) prizes.resize(6);  // the plain model walks n!/(n-k)! orders
      const auto equities = IcmEquities(stacks, prizes);
      ASSERT_TRUE(equities) << n;
      const auto expected = PlainIcm(stacks, prizes);
      const double pool = std::accumulate(prizes.begin(), prizes.end(), 0.0);
      double total = 0;
      for (int i = 0; i < n; ++i) {
        // The tolerance grows with the pool, as prizes run up to millions.
        EXPECT_NEAR((*equities)[i], expected[i], 1e-6 * (pool + 1)) << "n=" << n << " player " << i;
        total += (*equities)[i];
      }
      // While there are no more prizes than players, each prize is given out with total
      // probability one, so the equities add up to the pool.
      EXPECT_NEAR(total, pool, 1e-6 * (pool + 1)) << n;
    }
  }
}

TEST(IcmEquities, KnownValuesAndRefusals) {
  // Equal stacks share equally; a lone prize goes by chip share.
  auto e = IcmEquities(std::vector<std::int64_t>{100, 100, 100}, std::vector<TAmount>{60, 30, 9});
  ASSERT_TRUE(e);
  for (double v : *e) EXPECT_NEAR(v, 33.0, 1e-9);
  // One prize of 100 by chip share: 3000/4000 × 100 = 75 and 1000/4000 × 100 = 25.
  e = IcmEquities(std::vector<std::int64_t>{3000, 1000}, std::vector<TAmount>{100});
  ASSERT_TRUE(e);
  EXPECT_NEAR((*e)[0], 75.0, 1e-9);
  EXPECT_NEAR((*e)[1], 25.0, 1e-9);

  const std::vector<TAmount> two = {70, 30};
  // Refused: one player, eleven players, a stack of zero, no prizes, more prizes than players, and
  // a negative prize.
  EXPECT_FALSE(IcmEquities(std::vector<std::int64_t>{100}, std::vector<TAmount>{1}));
  EXPECT_FALSE(IcmEquities(std::vector<std::int64_t>(11, 100), two));
  EXPECT_FALSE(IcmEquities(std::vector<std::int64_t>{100, 0}, two));
  EXPECT_FALSE(IcmEquities(std::vector<std::int64_t>{100, 50}, std::vector<TAmount>{}));
  EXPECT_FALSE(IcmEquities(std::vector<std::int64_t>{100, 50}, std::vector<TAmount>{3, 2, 1}));
  EXPECT_FALSE(IcmEquities(std::vector<std::int64_t>{100, 50}, std::vector<TAmount>{3, -2}));
}

// A hundredth of kChip, the unit for cent rounding.
constexpr TAmount kCent = kChip / 100;

TEST(IcmChopOffer, ThreePlayersRoundedToCentsLeaderTakesTheRest) {
  const std::vector<TAmount> prizes = {50 * kChip, 30 * kChip, 20 * kChip, 0};
  // Given out of order: the offer lists the biggest stack first.
  const auto offer = IcmChopOffer({{"carol", 2000}, {"alice", 5000}, {"bob", 3000}}, prizes, 3, kCent);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->players, (std::vector<TChopPlayer>{{"alice", 5000}, {"bob", 3000}, {"carol", 2000}}));
  EXPECT_EQ(offer->payouts, (std::vector<TAmount>{50 * kChip, 30 * kChip, 20 * kChip}));
  const auto equities = PlainIcm({5000, 3000, 2000}, offer->payouts);
  // Every player after the leader gets his equity rounded to the nearest unit.
  for (std::size_t i = 1; i < 3; ++i)
    EXPECT_EQ(offer->shares[i], std::llround(equities[i] / kCent) * kCent) << i;
  // The leader takes the remainder, so the shares add up to the pool exactly whatever the rounding
  // did.
  EXPECT_EQ(offer->shares[0], 100 * kChip - offer->shares[1] - offer->shares[2]);
  EXPECT_EQ(std::accumulate(offer->shares.begin(), offer->shares.end(), TAmount{0}), 100 * kChip);
}

TEST(IcmChopOffer, RoundingCases) {
  struct TCase {
    std::vector<TChopPlayer> seated;
    std::vector<TAmount> prizes;
    int places;
    TAmount unit;
    std::vector<TAmount> shares;  // in the offer's order, most chips first
  };
  const TCase cases[] = {
      // Equities of exactly half a unit round to the even unit: 0.505 -> 0.50.
      {{{"a", 500}, {"b", 500}}, {101 * kCent}, 1, kCent, {51 * kCent, 50 * kCent}},
      // 0.515 -> 0.52; the leader takes what is left.
      {{{"a", 500}, {"b", 500}}, {103 * kCent}, 1, kCent, {51 * kCent, 52 * kCent}},
      // Whole chips: 2.5 -> 2, so the leader gets 3.
      {{{"a", 1}, {"b", 1}}, {5 * kChip}, 1, kChip, {3 * kChip, 2 * kChip}},
      // Three equal stacks over 100.00: 33.33 each for the others, 33.34 for the first.
      {{{"a", 10}, {"b", 10}, {"c", 10}}, {100 * kChip}, 1, kCent, {3334 * kCent, 3333 * kCent, 3333 * kCent}},
      // More places than players: only the first n prizes are split.
      {{{"a", 300}, {"b", 100}}, {60 * kChip, 40 * kChip, 20 * kChip}, 3, kChip, {55 * kChip, 45 * kChip}},
      // Fewer places than players: 1 prize among 4 by chip share (25, 25, 25, 25).
      {{{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}, {100 * kChip, 0}, 1, kChip, {25 * kChip, 25 * kChip, 25 * kChip, 25 * kChip}},
  };
  // Each case is checked on its shares alone, in the offer's order, most chips first.
  for (const auto& c : cases) {
    const auto offer = IcmChopOffer(c.seated, c.prizes, c.places, c.unit);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->shares, c.shares) << c.seated.size() << " players, first prize " << c.prizes[0];
  }
  // No offer without 2 to 10 players, a paid place or chips.
  EXPECT_FALSE(IcmChopOffer({{"a", 10}}, {{kChip}}, 1, kCent));
  EXPECT_FALSE(IcmChopOffer({{"a", 10}, {"b", 5}}, {{kChip}}, 0, kCent));
  EXPECT_FALSE(IcmChopOffer({{"a", 10}, {"b", 0}}, {{kChip}}, 1, kCent));
  EXPECT_FALSE(IcmChopOffer(std::vector<TChopPlayer>(11, {"x", 5}), {{kChip}}, 1, kCent));
}

TEST(IcmChopOffer, SharesAlwaysAddUpToThePayouts) {
  std::mt19937_64 rng(7);
  for (int round = 0; round < 200; ++round) {
    const int n = 2 + static_cast<int>(rng() % 9);
    std::vector<TChopPlayer> seated;
    for (int i = 0; i < n; ++i) seated.push_back({"p" + std::to_string(i), 1 + static_cast<std::int64_t>(rng() % 1000000)});
    std::vector<TAmount> prizes;
    // Prizes are whole cents, and there are more of them than players.
    for (int i = 0; i < n + 2; ++i) prizes.push_back(static_cast<TAmount>(rng() % 100000000) / kCent * kCent);
    std::sort(prizes.rbegin(), prizes.rend());
    // Places run from 1 to n + 2, so they can exceed the players and test the cut to min(places,
    // n).
    const int places = 1 + static_cast<int>(rng() % static_cast<unsigned>(n + 2));
    const TAmount unit = round % 2 ? kCent : kChip;
    const auto offer = IcmChopOffer(seated, prizes, places, unit);
    ASSERT_TRUE(offer);
    const TAmount pool = std::accumulate(offer->payouts.begin(), offer->payouts.end(), TAmount{0});
    EXPECT_EQ(std::accumulate(offer->shares.begin(), offer->shares.end(), TAmount{0}), pool);
    EXPECT_EQ(offer->payouts.size(), static_cast<std::size_t>(std::min(places, n)));
    // Only the shares after the first are checked against the unit; the leader takes the
    // remainder, which need not be a whole unit.
    for (std::size_t i = 1; i < offer->shares.size(); ++i) EXPECT_EQ(offer->shares[i] % unit, 0);
  }
}

TEST(IcmChopAllowed, OnlyWhenEveryRemainingPlayerSitsAtTheTable) {
  struct TCase {
    TChopCheck check;
    bool allowed;
  };
  // Allowed only with a prize pool, no late registration, a chop limit of at least the players
  // left, no more than 10 players, more than one player, and all of them seated at the table.
  const TCase cases[] = {
      {{.prizePool = kChip, .playerChopMax = 3, .playersRemaining = 3, .seatedAtTable = 3}, true},
      {{.prizePool = kChip, .playerChopMax = 9, .playersRemaining = 3, .seatedAtTable = 3}, true},
      {{.lateRegistration = true, .prizePool = kChip, .playerChopMax = 3, .playersRemaining = 3, .seatedAtTable = 3}, false},
      {{.prizePool = 0, .playerChopMax = 3, .playersRemaining = 3, .seatedAtTable = 3}, false},
      {{.prizePool = kChip, .playerChopMax = 0, .playersRemaining = 3, .seatedAtTable = 3}, false},
      {{.prizePool = kChip, .playerChopMax = 10, .playersRemaining = 11, .seatedAtTable = 11}, false},
      // Players left at another table could not vote.
      {{.prizePool = kChip, .playerChopMax = 6, .playersRemaining = 6, .seatedAtTable = 3}, false},
      {{.prizePool = kChip, .playerChopMax = 6, .playersRemaining = 1, .seatedAtTable = 1}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IcmChopAllowed(c.check), c.allowed) << c.check.playersRemaining;
}

TEST(FiftyFiftyWinnings, HalfEquallyHalfByStacksAndExactInTotal) {
  struct TCase {
    std::vector<TFiftyFiftySeat> seats;  // fewest chips first
    std::vector<TAmount> prizes;
    TAmount unit;
    std::vector<TAmount> winnings;
  };
  const TCase cases[] = {
      // Pool 200: 50 + 200/2 * 1000/4000 = 75; 50 + 100 * 3000/4000 = 125.
      {{{1000, 2}, {3000, 1}}, {100 * kChip, 100 * kChip}, kChip, {75 * kChip, 125 * kChip}},
      // 33.33 / 2 + 50 * 1/3 = 33.3317 -> 33.33 (cents), the rest to the last.
      {{{1, 3}, {1, 2}, {1, 1}}, {3334 * kCent, 3333 * kCent, 3333 * kCent}, kCent, {3333 * kCent, 3333 * kCent, 3334 * kCent}},
      // Whole chips, a half rounds to even: 4/2 + 12/2 * 1/4 = 3.5 -> 4; 2/2 + 1.5 = 2.5 -> 2.
      {{{1, 2}, {3, 1}}, {8 * kChip, 4 * kChip}, kChip, {4 * kChip, 8 * kChip}},
      {{{1, 2}, {3, 1}}, {10 * kChip, 2 * kChip}, kChip, {2 * kChip, 10 * kChip}},
      // No chips counted: each his place's prize.
      {{{0, 2}, {0, 1}}, {60 * kChip, 40 * kChip}, kChip, {40 * kChip, 60 * kChip}},
  };
  // Besides the listed winnings, each case must pay out exactly the prizes of as many places as
  // there are seats.
  for (const auto& c : cases) {
    const auto w = FiftyFiftyWinnings(c.seats, c.prizes, c.unit);
    EXPECT_EQ(w, c.winnings) << c.seats.size() << " seats, first prize " << c.prizes[0];
    TAmount pool = 0;
    for (std::size_t i = 0; i < c.seats.size(); ++i) pool += c.prizes[i];
    EXPECT_EQ(std::accumulate(w.begin(), w.end(), TAmount{0}), pool);
  }
}

TEST(RoundHalfEven, Table) {
  struct TCase {
    long long x, y, q;
  };
  // x / y to the nearest whole number, with halves going to the even one: 3/2 = 1.5 gives 2, 5/2 =
  // 2.5 gives 2, 7/2 = 3.5 gives 4 and 11/4 = 2.75 gives 3.
  const TCase cases[] = {{0, 3, 0}, {1, 3, 0}, {2, 3, 1}, {1, 2, 0}, {3, 2, 2}, {5, 2, 2}, {7, 2, 4}, {10, 5, 2}, {11, 4, 3}};
  for (const auto& c : cases) EXPECT_EQ(static_cast<long long>(RoundHalfEven(c.x, c.y)), c.q) << c.x << "/" << c.y;
}

}  // namespace
}  // namespace vl
