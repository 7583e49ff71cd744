#pragma once
// Ending a tournament by agreement or automatically: the Independent Chip
// Model's equities, the ICM chop offer with its rounding, when an offer may
// be made, and the 50/50 automatic chop's winnings.
//
// Invariants: stacks are whole tournament chips (64-bit); prizes and shares
// are TAmount in the server's units. Every offer and every automatic chop
// pays out exactly the prizes it splits: the rounding leftovers go to one
// player (the chip leader), never to nobody. Pure; no locks.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/helpers/amount.h"

namespace vl {

// ---------------------------------------------------------------- ICM

inline constexpr int kIcmMaxPlayers = 10;

// Each player's expected prize under the Independent Chip Model: a player
// finishes first with the probability of his share of the chips, and each
// later place goes the same way among those left. stacks: 2 to 10 players,
// each above 0; prizes: 1 to n amounts, largest first, none below 0.
// Equities are in the prizes' units, one per stack in the given order;
// nullopt when the input is outside those bounds.
std::optional<std::vector<double>> IcmEquities(std::span<const std::int64_t> stacks, std::span<const TAmount> prizes);

struct TChopPlayer {
  std::string name;
  std::int64_t chips = 0;
  bool operator==(const TChopPlayer&) const = default;
};

// The offer shown to the players before they vote.
struct TChopOffer {
  std::vector<TChopPlayer> players;  // most chips first (ties keep their seat order)
  std::vector<TAmount> payouts;      // the prizes split: places 1..k
  std::vector<TAmount> shares;       // per player, in the order of players
};

// The ICM chop of the seated players over the first min(prizePlaces,
// players) prizes. Every player but the chip leader gets his equity rounded
// to the payout unit (half to even); the leader gets what is left, so the
// shares add up to the payouts exactly. nullopt with fewer than 2 or more
// than 10 players, no paid place, or a stack of 0.
std::optional<TChopOffer> IcmChopOffer(std::vector<TChopPlayer> seated, std::span<const TAmount> prizes,
                                       int prizePlaces, TAmount minPrize);

// When the chop box may be shown: not during late registration, a prize
// pool to split, chopping allowed for as many players as remain, and every
// one of them seated at the table that offers it (with players at other
// tables the vote could not include them).
struct TChopCheck {
  bool lateRegistration = false;
  TAmount prizePool = 0;
  int playerChopMax = 0;
  int playersRemaining = 0;
  int seatedAtTable = 0;
};
bool IcmChopAllowed(const TChopCheck& check);

// ---------------------------------------------------------------- automatic chop

// One finisher of a 50/50 chop, in the order the eliminations handle them
// (fewest chips first; the chip leader last).
struct TFiftyFiftySeat {
  std::int64_t chips = 0;
  int place = 0;  // 1-based
};

// Each finisher's winnings: half his place's prize plus half the pool
// (the prizes of places 1..finishers) in proportion to his chips, rounded
// to the payout unit (half to even); the last one gets what is left, so the
// winnings add up to the pool exactly. With no chips at all, each gets his
// place's prize.
std::vector<TAmount> FiftyFiftyWinnings(std::span<const TFiftyFiftySeat> seats, std::span<const TAmount> prizes,
                                        TAmount minPrize);

// x / y rounded to the nearest whole number, a half to the even one (y > 0,
// x >= 0).
__int128 RoundHalfEven(__int128 x, __int128 y);

}  // namespace vl
