/*
 * Tests the prize rules: ComputePrizes for the pool, the paid places, the unit-exact split, the
 * net bonus and the chop count, then PayoutOfPlace, FinishingPlaces, KnockoutBounty,
 * LateEntryChips and AbortDistribution. Each case builds its inputs from an entrant count, a
 * buy-in and a payout text whose rows are split by "|". Each row opens with an entrant range,
 * followed by percentages by place. A case table checks exact prizes, and a seeded sweep over
 * entrant counts checks that every unit of the pool is paid out in prizes that do not rise by
 * place. Bounty tests check both single knockouts and that progressive bounties conserve the
 * money.
 */
#include "tourney/prizes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace vl {
namespace {

constexpr TAmount kCent = kChip / 100;

// Sums amounts from zero as TAmount, so the total stays integral.
TAmount Sum(const std::vector<TAmount>& v) { return std::accumulate(v.begin(), v.end(), TAmount{0}); }

// Only the entrants, the buy-in and the parsed payout are set; every other field keeps its
// default.
TPrizeInputs Inputs(int entrants, TAmount buyIn, std::string_view payout) {
  TPrizeInputs in;
  in.entrants = entrants;
  in.buyIn = buyIn;
  in.payout = ParsePayoutStructure(payout);
  return in;
}

TEST(ComputePrizes, PoolPlacesAndPrizes) {
  struct TCase {
    std::string name;
    TPrizeInputs in;
    TAmount pool;
    std::vector<TAmount> prizes;
  };
  // Copies the inputs, applies the edits and returns the copy, so a case can change fields inside
  // the array's initializer.
  auto with = [](TPrizeInputs in, auto change) {
    change(in);
    return in;
  };
  const std::string def(kDefaultPayout);
  const TCase cases[] = {
      {"three places of 33.33 pay 33.34, 33.33, 33.33", Inputs(4, 25 * kChip, "2-9, 33.33, 33.33, 33.33"), 100 * kChip,
       {3334 * kCent, 3333 * kCent, 3333 * kCent}},
      {"percentages under 100: the rest one unit at a time, wrapping",
       Inputs(5, 1 * kCent, "2-9, 40, 30"), 5 * kCent, {3 * kCent, 2 * kCent}},
      {"a row of 50/30 over 100 units: 20 units go round from 1st", Inputs(4, 25 * kCent, "2-9, 50, 30"), 100 * kCent,
       {60 * kCent, 40 * kCent}},
      {"fewer entrants than the first row: 1st takes the pool", Inputs(3, 10 * kChip, "4-9, 60, 40"), 30 * kChip,
       {30 * kChip}},
      {"more entrants than every row: the last row applies", Inputs(12, 10 * kChip, "2-4, 100|5-9, 70, 30"),
       120 * kChip, {84 * kChip, 36 * kChip}},
      {"default structure, 9 entrants", Inputs(9, 1500 * kChip, def), 13500 * kChip,
       {6750 * kChip, 4050 * kChip, 2700 * kChip}},
      {"bounties stay out of the pool; rebuys and add-ons go in",
       with(Inputs(10, 20 * kChip, "2-10, 100"),
            [](TPrizeInputs& in) {
              // The buy-in includes the bounty, and add-ons cost the same as rebuys: 10 × (20 − 5)
              // + (3 + 2) × 10 = 200.
              in.bounty = 5 * kChip;
              in.rebuys = 3;
              in.addOns = 2;
              in.rebuyCost = 10 * kChip;
            }),
       200 * kChip, {200 * kChip}},
      {"free ticket entrants and no-shows add nothing",
       with(Inputs(10, 10 * kChip, "2-10, 100"),
            [](TPrizeInputs& in) {
              // Only 10 − 2 − 3 = 5 entrants pay: 5 × 10 = 50.
              in.noShowCount = 2;
              in.freeTickets = 3;
            }),
       50 * kChip, {50 * kChip}},
      {"bonus once", with(Inputs(4, 10 * kChip, "2-4, 100"), [](TPrizeInputs& in) { in.prizeBonus = 7 * kChip; }),
       47 * kChip, {47 * kChip}},
      {"bonus per paid entrant",
       with(Inputs(4, 10 * kChip, "2-4, 100"),
            [](TPrizeInputs& in) {
              // Three paying entrants: 3 × 10 + 3 × 2 = 36.
              in.prizeBonus = 2 * kChip;
              in.bonusMode = bmPerEntrant;
              in.noShowCount = 1;
            }),
       36 * kChip, {36 * kChip}},
      {"guaranteed minimum tops up",
       with(Inputs(4, 10 * kChip, "2-4, 100"),
            [](TPrizeInputs& in) {
              // The 40 taken in is raised to the 100 minimum.
              in.prizeBonus = 100 * kChip;
              in.bonusMode = bmMinimum;
            }),
       100 * kChip, {100 * kChip}},
      {"guaranteed minimum already met",
       with(Inputs(4, 10 * kChip, "2-4, 100"),
            [](TPrizeInputs& in) {
              // The 40 taken in is above the minimum of 30, so it stands as it is.
              in.prizeBonus = 30 * kChip;
              in.bonusMode = bmMinimum;
            }),
       40 * kChip, {40 * kChip}},
      {"whole-chip payouts", with(Inputs(3, 10 * kChip, "2-9, 50, 50"), [](TPrizeInputs& in) { in.minPrize = kChip; }),
       30 * kChip, {15 * kChip, 15 * kChip}},
      {"percentages over 100 are cut at what is left", Inputs(4, 25 * kChip, "2-9, 80, 30"), 100 * kChip,
       {80 * kChip, 20 * kChip}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TPrizeTable t = ComputePrizes(c.in);
    EXPECT_EQ(t.prizePool, c.pool);
    EXPECT_EQ(t.prizes, c.prizes);
    EXPECT_EQ(t.prizePlaces, static_cast<int>(c.prizes.size()));
    EXPECT_EQ(Sum(t.prizes), t.prizePool);
  }

  // An empty pool pays no place.
  const TPrizeTable free = ComputePrizes(Inputs(6, 0, "2-9, 60, 40"));
  EXPECT_EQ(free.prizePool, 0);
  EXPECT_EQ(free.prizePlaces, 0);
  EXPECT_EQ(free.PrizeOf(1), 0);
}

TEST(ComputePrizes, NetBonusAndChopCount) {
  // 9 entrants at 10 take in 90.
  TPrizeInputs in = Inputs(9, 10 * kChip, "2-9, 30, 30, 30, 10");
  in.prizeBonus = 50 * kChip;
  in.bonusMode = bmMinimum;
  // A minimum of 50 is already met by the 90 taken in, so nothing is added.
  EXPECT_EQ(ComputePrizes(in).netBonus, 0);
  in.prizeBonus = 150 * kChip;
  // A minimum of 150 adds 150 − 90 = 60.
  EXPECT_EQ(ComputePrizes(in).netBonus, 60 * kChip);

  in.autoChop = acEqual;
  // The top three prizes of 30% are equal, so an equal chop covers those three places.
  EXPECT_EQ(ComputePrizes(in).chopCount, 3);
  in.autoChop = acNone;
  EXPECT_EQ(ComputePrizes(in).chopCount, 0);
  in.autoChop = acFiftyFifty;
  in.payout = ParsePayoutStructure("2-9, 60, 40");
  EXPECT_EQ(ComputePrizes(in).chopCount, 0);  // a count of 1 is none
  // Satellites without a pool chop over equal tickets.
  in.buyIn = 0;
  in.prizeBonus = 0;
  in.ticketPrizes = {"Main", "Main", "Main", "Side"};
  EXPECT_EQ(ComputePrizes(in).chopCount, 3);

  // Three entries, unless either of the first two flags is set, which gives none.
  EXPECT_EQ(FreeTicketEntries(false, false, 4, 1, 2), 3);
  EXPECT_EQ(FreeTicketEntries(true, false, 4, 1, 2), 0);
  EXPECT_EQ(FreeTicketEntries(false, true, 4, 1, 2), 0);
}

TEST(ComputePrizes, EveryUnitOfThePoolIsPaid) {
  std::mt19937_64 rng(99);
  for (int entrants = 2; entrants <= 1000; entrants += 1 + static_cast<int>(rng() % 37)) {
    // Buy-ins run from one cent to 100000 cents, with rebuys at 3.33 to leave odd totals.
    TPrizeInputs in = Inputs(entrants, static_cast<TAmount>(1 + rng() % 100000) * kCent, kDefaultPayout);
    in.rebuys = static_cast<int>(rng() % 50);
    in.rebuyCost = 333 * kCent;
    // Odd fields pay in cents and even fields in whole chips.
    in.minPrize = entrants % 2 ? kCent : kChip;
    // Whole-chip payouts with a price in cents (a definition stored unchecked) still pay every cent.
    const TPrizeTable t = ComputePrizes(in);
    EXPECT_EQ(Sum(t.prizes), t.prizePool) << entrants;
    EXPECT_LE(t.prizePlaces, entrants) << entrants;
    // No place pays more than the place above it.
    for (int place = 2; place <= t.prizePlaces; ++place) EXPECT_GE(t.PrizeOf(place - 1), t.PrizeOf(place)) << place;
  }
}

TEST(PayoutOfPlace, PrizeAndTicket) {
  // 9 entrants at 10 give 90: 60% is 54 and 40% is 36.
  const TPrizeTable t = ComputePrizes(Inputs(9, 10 * kChip, "2-9, 60, 40"));
  const std::vector<std::string> tickets = {"Main", "Side"};
  EXPECT_EQ(PayoutOfPlace(t, tickets, 1).amount, 54 * kChip);
  EXPECT_EQ(PayoutOfPlace(t, tickets, 1).ticket, "Main");
  EXPECT_EQ(PayoutOfPlace(t, tickets, 2).amount, 36 * kChip);
  // Place 3 is past both the paid places and the tickets, so it gets nothing; place 0 pays nothing
  // too.
  EXPECT_EQ(PayoutOfPlace(t, tickets, 3).amount, 0);
  EXPECT_EQ(PayoutOfPlace(t, tickets, 3).ticket, "");
  EXPECT_EQ(PayoutOfPlace(t, {}, 0).amount, 0);
}

TEST(FinishingPlaces, FewerChipsFinishLowerThenSmallerPosition) {
  struct TCase {
    std::vector<TFinisher> finishers;
    int remaining;
    std::vector<int> places;
  };
  // Finishers take the places counting down from the players remaining; fewer chips finish lower,
  // and among equal stacks the smaller position finishes lower. In the last case the 5 chips take
  // 57, the 10 at position 3 take 56, the 10 at position 5 take 55 and the 20 take 54.
  const TCase cases[] = {
      {{{500, 2}, {300, 4}}, 3, {2, 3}},
      {{{300, 4}, {300, 2}}, 3, {2, 3}},
      {{{300, 2}, {300, 4}}, 3, {3, 2}},
      {{{1000, 1}}, 1, {1}},
      {{{10, 5}, {5, 1}, {10, 3}, {20, 0}}, 57, {55, 57, 56, 54}},
  };
  for (const auto& c : cases) EXPECT_EQ(FinishingPlaces(c.finishers, c.remaining), c.places) << c.remaining;
}

TEST(KnockoutBounty, PlainProgressiveAndOwn) {
  struct TCase {
    TAmount own;
    bool ownKnockout, progressive;
    TAmount unit;
    TAmount paid, added;
  };
  // Progressive bounties pay half, rounded down to the unit, and the rest goes onto the knocker's
  // head: 15 chips in whole chips pays 7 and adds 8. Knocking oneself out pays it all.
  const TCase cases[] = {
      {10 * kChip, false, false, kCent, 10 * kChip, 0},
      {10 * kChip, false, true, kCent, 5 * kChip, 5 * kChip},
      {15 * kChip, false, true, kChip, 7 * kChip, 8 * kChip},           // half in whole chips, rounded down
      {1501 * kCent, false, true, kCent, 750 * kCent, 751 * kCent},     // half in cents, rounded down
      {25 * kChip, true, true, kCent, 25 * kChip, 0},                   // his own: all of it
      {0, false, true, kCent, 0, 0},
  };
  for (const auto& c : cases) {
    const TKnockoutBounty b = KnockoutBounty(c.own, c.ownKnockout, c.progressive, c.unit);
    EXPECT_EQ(b.paid, c.paid) << c.own;
    EXPECT_EQ(b.addedToKnocker, c.added) << c.own;
  }
}

// Bounties paid plus bounties still on heads equal the bounties taken, what
// ever the order of knockouts.
TEST(KnockoutBounty, ProgressiveBountiesConserveTheMoney) {
  std::mt19937_64 rng(5);
  const TAmount bounty = 333 * kCent;
  std::vector<TAmount> heads(50, bounty);
  TAmount paid = 0;
  while (heads.size() > 1) {
    const std::size_t out = rng() % heads.size();
    // Drawn from one fewer index and shifted past the one knocked out, so the knocker is never the
    // one who goes out.
    std::size_t knocker = rng() % (heads.size() - 1);
    if (knocker >= out) ++knocker;
    const TKnockoutBounty b = KnockoutBounty(heads[out], false, true, kCent);
    paid += b.paid;
    heads[knocker] += b.addedToKnocker;
    heads.erase(heads.begin() + static_cast<std::ptrdiff_t>(out));
  }
  // The last player left collects his own bounty, which closes the count at 50 × 3.33.
  paid += KnockoutBounty(heads[0], true, true, kCent).paid;
  EXPECT_EQ(paid, 50 * bounty);
}

TEST(LateEntryChips, PenaltiesReentriesAndBonus) {
  struct TCase {
    std::int64_t penalty, ms;
    bool reentry;
    std::int64_t bonus, chips;
  };
  // A negative penalty is taken per started minute: 450000 ms is 7.5 minutes, so 8 × 50 = 400
  // comes off. A time of zero or less counts as one minute, 60000 ms is exactly one and 60001 is
  // two. A positive penalty comes off once, 1500 − 200 = 1300 even after 999999 ms, and a re-entry
  // pays none. The bonus is capped, so 1500 + 99000 gives 100000.
  const TCase cases[] = {
      {-50, 450000, false, 0, 1100},  // 7.5 minutes: 8 started minutes, 400 chips
      {-50, 0, false, 0, 1450},       // before the start: one minute
      {-50, -2000, false, 0, 1450},
      {-50, 60000, false, 0, 1450},
      {-50, 60001, false, 0, 1400},
      {200, 999999, false, 0, 1300},
      {200, 999999, true, 0, 1500},
      {0, 0, false, 99000, 100000},  // capped
  };
  for (const auto& c : cases)
    EXPECT_EQ(LateEntryChips(1500, c.penalty, c.ms, c.reentry, c.bonus), c.chips) << c.penalty << " " << c.ms;
}

TEST(AbortDistribution, EqualSharesPaidExactlyAndOnlyPaidFeesRefunded) {
  struct TCase {
    std::string name;
    std::vector<TAbortEntrant> players;
    std::vector<TAmount> prizes;  // places 1.. of the table
    TAmount unit;
    std::vector<TAmount> shares;
    std::vector<TAmount> refunds;
  };
  // Each player has a bounty and a fee. The top prizes for as many places as there are players,
  // plus every bounty, are split equally in units; the leftover goes one unit at a time from the
  // first. Third case: 40 + 30 + 33 = 103, split 26, 26, 26, 25. Fourth: 10 + 1.50 = 11.50 gives 5
  // each in whole chips, and the 1.50 left goes to the first.
  const TCase cases[] = {
      {"100.00 over 3 in cents: the leftover cent to the first",
       {{0, 5 * kChip}, {0, 5 * kChip}, {0, 5 * kChip}},
       {50 * kChip, 30 * kChip, 20 * kChip, 10 * kChip},
       kCent,
       {3334 * kCent, 3333 * kCent, 3333 * kCent},
       {5 * kChip, 5 * kChip, 5 * kChip}},
      {"a ticket entrant paid no fee and gets none back",
       {{0, 5 * kChip}, {0, 0}},
       {70 * kChip, 30 * kChip},
       kChip,
       {50 * kChip, 50 * kChip},
       {5 * kChip, 0}},
      {"bounties join the split; 103 whole chips over 4: 26, 26, 26, 25",
       {{10 * kChip, 1 * kChip}, {10 * kChip, 1 * kChip}, {10 * kChip, 0}, {3 * kChip, 1 * kChip}},
       {40 * kChip, 30 * kChip},
       kChip,
       {26 * kChip, 26 * kChip, 26 * kChip, 25 * kChip},
       {1 * kChip, 1 * kChip, 0, 1 * kChip}},
      {"a cent bounty at a whole-chip table still reaches someone",
       {{150 * kCent, 0}, {0, 0}},
       {10 * kChip},
       kChip,
       {6 * kChip + 50 * kCent, 5 * kChip},
       {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TPrizeTable t;
    t.prizes = c.prizes;
    t.prizePlaces = static_cast<int>(c.prizes.size());
    t.prizePool = Sum(c.prizes);
    const auto pay = AbortDistribution(c.players, t, c.unit);
    ASSERT_EQ(pay.size(), c.players.size());
    // The split starts from the top prizes for as many places as there are players, and the loop
    // adds each bounty.
    TAmount shares = 0, split = t.TopPrizes(static_cast<int>(c.players.size()));
    for (std::size_t i = 0; i < pay.size(); ++i) {
      EXPECT_EQ(pay[i].share, c.shares[i]) << i;
      EXPECT_EQ(pay[i].feeRefund, c.refunds[i]) << i;
      EXPECT_EQ(pay[i].Total(), c.shares[i] + c.refunds[i]);
      shares += pay[i].share;
      split += c.players[i].ownBounty;
    }
    EXPECT_EQ(shares, split);
  }
  // No players gives no payments.
  EXPECT_TRUE(AbortDistribution({}, TPrizeTable{}, kCent).empty());
}

}  // namespace
}  // namespace vl
