#pragma once
// Hand values for every variant, each one integer compared as a plain
// integer. High values (higher wins): category * 0x100000 followed by the
// five ranks used, one hex digit each, largest group first. Low values
// (lower wins): the five ace-to-eight ranks from the highest down, or
// kNoLow. Razz values: the high layout with ace = 1, lower wins.
//
// Cards are the system's codes; code 0 (and the hidden code 53) count as
// absent, so partial boards and face-up subsets evaluate to the best hand of
// the cards present, with rank digits 0 for missing cards.

#include <cstddef>
#include <cstdint>
#include <span>

#include "rules/cards.h"

namespace vl {

using HandValue = std::int32_t;

constexpr HandValue kNoLow = 0xFFFFFF;
constexpr HandValue kRoyalFlush = 0x9EDCBA;
constexpr HandValue kCategoryUnit = 0x100000;

enum THandCategory : int {
  hcHighCard = 1,
  hcPair = 2,
  hcTwoPair = 3,
  hcThreeOfAKind = 4,
  hcStraight = 5,
  hcFlush = 6,      // full house in 6+
  hcFullHouse = 7,  // flush in 6+
  hcFourOfAKind = 8,
  hcStraightFlush = 9,
};

constexpr int HandCategory(HandValue v) { return v / kCategoryUnit; }
// Rank digit 0..4 (r1..r5) of a high or razz value, or l1..l5 of a low value.
constexpr int HandDigit(HandValue v, int i) { return (v >> (4 * (4 - i))) & 0xF; }
// The flush and full house categories of a game (they swap in 6+).
constexpr int FlushCategory(bool sixPlus) { return sixPlus ? hcFullHouse : hcFlush; }
constexpr int FullHouseCategory(bool sixPlus) { return sixPlus ? hcFlush : hcFullHouse; }
// A low value proper (not kNoLow, not a high value).
constexpr bool IsLowValue(HandValue v) { return v > 0 && v < kCategoryUnit; }

// Best five of board + hole; sixPlus selects the 36-card game's rules (a
// flush beats a full house, A-6-7-8-9 is the lowest straight).
HandValue HoldemValue(std::span<const Card, 5> board, std::span<const Card, 2> hole, bool sixPlus);
// Best hand of exactly two hole cards and three board cards. The hole count
// n (4, 5 or 6) is hole.size(); cards beyond the sixth are ignored.
HandValue OmahaValue(std::span<const Card, 5> board, std::span<const Card> hole);
// Seven cards in dealt order. Without showAll the face-down cards (first,
// second and seventh) are left out, which values the hand that is showing.
HandValue StudValue(std::span<const Card, 7> cards, bool showAll);
HandValue RazzValue(std::span<const Card, 7> cards, bool showAll);
// Eight-or-better lows, kNoLow when none qualifies.
HandValue OmahaLowValue(std::span<const Card, 5> board, std::span<const Card> hole);
HandValue StudLowValue(std::span<const Card, 7> cards);

// The same evaluations over any 0..7 cards (std::invalid_argument beyond).
HandValue HighValueOf(std::span<const Card> cards, bool sixPlus = false);
HandValue RazzValueOf(std::span<const Card> cards);
HandValue LowValueOf(std::span<const Card> cards);

// Builds the lookup tables now rather than at the first evaluation.
void InitEvaluator();
// Bytes held by the lookup tables.
std::size_t EvaluatorTableBytes();

}  // namespace vl
