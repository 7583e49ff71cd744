/*
 * Computes Independent Chip Model equities with a dynamic program over subsets of finishers and
 * builds an ICM chop offer from them. It also checks when such an offer may be shown and splits
 * the pool for a 50/50 automatic chop. Both splits round every player but one to whole payout
 * units and give that one the remainder, so they add up to the prizes they divide.
 */
#include "tourney/chop.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numeric>

namespace vl {

std::optional<std::vector<double>> IcmEquities(std::span<const std::int64_t> stacks, std::span<const TAmount> prizes) {
  const std::size_t n = stacks.size();
  const std::size_t k = prizes.size();
  if (n < 2 || n > kIcmMaxPlayers || k < 1 || k > n) return std::nullopt;
  double total = 0;
  for (const auto s : stacks) {
    if (s <= 0) return std::nullopt;
    total += static_cast<double>(s);
  }
  for (const auto p : prizes) {
    if (p < 0) return std::nullopt;
  }

  // reach[mask]: the probability that exactly the players of mask took the
  // first |mask| places, in any order. Masks are visited in increasing
  // order, so every subset is complete before it is extended.
  const std::size_t masks = std::size_t{1} << n;
  // Both arrays are sized for the 10-player maximum, 1024 entries each, so no allocation depends
  // on n; only the first 2^n entries are used.
  std::array<double, std::size_t{1} << kIcmMaxPlayers> reach{};
  std::array<double, std::size_t{1} << kIcmMaxPlayers> chipsIn{};
  reach[0] = 1.0;
  std::vector<double> equity(n, 0.0);
  for (std::size_t mask = 0; mask < masks; ++mask) {
    if (mask != 0) {
      const std::size_t low = static_cast<std::size_t>(std::countr_zero(mask));
      // The chips in a mask are those of the mask without its lowest bit, a smaller index already
      // filled, plus that player's stack: mask 0b110 adds stacks[1] to chipsIn[0b100].
      chipsIn[mask] = chipsIn[mask & (mask - 1)] + static_cast<double>(stacks[low]);
    }
    const double p = reach[mask];
    if (p == 0) continue;
    const std::size_t place = static_cast<std::size_t>(std::popcount(mask));
    // Places from k on pay nothing, so such subsets are not extended.
    if (place >= k) continue;
    const double left = total - chipsIn[mask];
    const double prize = static_cast<double>(prizes[place]);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t bit = std::size_t{1} << i;
      if (mask & bit) continue;
      // Player i takes this place with probability p times his share of the chips still in play.
      // With stacks 60 and 40 and prizes 70 and 30, player 0 wins with 0.6 (42) and takes 2nd with
      // 0.4 (12), for 54; player 1 gets 28 + 18 = 46.
      const double q = p * static_cast<double>(stacks[i]) / left;
      equity[i] += q * prize;
      reach[mask | bit] += q;
    }
  }
  return equity;
}

std::optional<TChopOffer> IcmChopOffer(std::vector<TChopPlayer> seated, std::span<const TAmount> prizes,
                                       int prizePlaces, TAmount minPrize) {
  const int n = static_cast<int>(seated.size());
  if (n < 2 || n > kIcmMaxPlayers || prizePlaces < 1 || minPrize <= 0) return std::nullopt;
  std::stable_sort(seated.begin(), seated.end(),
                   [](const TChopPlayer& a, const TChopPlayer& b) { return a.chips > b.chips; });
  // k is 0 only when prizes is empty, since n and prizePlaces are at least 1 here.
  const std::size_t k = static_cast<std::size_t>(std::min({prizePlaces, n, static_cast<int>(prizes.size())}));
  if (k == 0) return std::nullopt;
  TChopOffer offer;
  offer.payouts.assign(prizes.begin(), prizes.begin() + static_cast<std::ptrdiff_t>(k));
  std::vector<std::int64_t> stacks;
  for (const auto& p : seated) stacks.push_back(p.chips);
  const auto equities = IcmEquities(stacks, offer.payouts);
  if (!equities) return std::nullopt;

  TAmount left = std::accumulate(offer.payouts.begin(), offer.payouts.end(), TAmount{0});
  offer.shares.assign(seated.size(), 0);
  // Index 0 is the chip leader after the sort and is skipped; he takes what is left below.
  for (std::size_t i = 1; i < seated.size(); ++i) {
    // nearbyint rounds a half to the even neighbour in the default mode.
    const auto units = static_cast<TAmount>(std::nearbyint((*equities)[i] / static_cast<double>(minPrize)));
    offer.shares[i] = units * minPrize;
    left -= offer.shares[i];
  }
  offer.shares[0] = left;
  offer.players = std::move(seated);
  return offer;
}

bool IcmChopAllowed(const TChopCheck& c) {
  return !c.lateRegistration && c.prizePool > 0 && c.playersRemaining >= 2 && c.playerChopMax >= c.playersRemaining &&
         c.seatedAtTable == c.playersRemaining;
}

__int128 RoundHalfEven(__int128 x, __int128 y) {
  const __int128 q = x / y;
  const __int128 r = x % y;
  // A remainder of exactly half rounds to the even quotient: 5/2 gives 2, and 7/2 gives 4.
  if (2 * r > y || (2 * r == y && q % 2 != 0)) return q + 1;
  return q;
}

std::vector<TAmount> FiftyFiftyWinnings(std::span<const TFiftyFiftySeat> seats, std::span<const TAmount> prizes,
                                        TAmount minPrize) {
  auto prizeOf = [&](int place) {
    return place >= 1 && static_cast<std::size_t>(place) <= prizes.size() ? prizes[static_cast<std::size_t>(place) - 1]
                                                                          : TAmount{0};
  };
  TAmount pool = 0;
  // The pool is the prizes of the first min(finishers, prizes) places.
  for (std::size_t i = 0; i < seats.size() && i < prizes.size(); ++i) pool += prizes[i];
  std::int64_t chopChips = 0;
  for (const auto& s : seats) chopChips += s.chips;

  std::vector<TAmount> winnings(seats.size(), 0);
  if (chopChips <= 0 || minPrize <= 0) {
    for (std::size_t i = 0; i < seats.size(); ++i) winnings[i] = prizeOf(seats[i].place);
    return winnings;
  }
  TAmount remaining = pool;
  for (std::size_t i = 0; i + 1 < seats.size(); ++i) {
    // (prize / 2 + pool / 2 * chips / chopChips) in payout units, as one fraction.
    const __int128 num = static_cast<__int128>(prizeOf(seats[i].place)) * chopChips +
                         static_cast<__int128>(pool) * seats[i].chips;
    // For example, prize 30, pool 100, 40 of 100 chips and unit 1 give 7000 / 200 = 35, which is
    // 15 plus 20. The products are taken in 128 bits.
    const __int128 den = static_cast<__int128>(2) * chopChips * minPrize;
    winnings[i] = static_cast<TAmount>(RoundHalfEven(num, den)) * minPrize;
    remaining -= winnings[i];
  }
  if (!seats.empty()) winnings.back() = remaining;
  return winnings;
}

}  // namespace vl
