#pragma once
// Winning-card masks for the client: one "0"/"1" character per card
// position, "1" for each card that makes up the evaluated hand.

#include <span>
#include <string>

#include "rules/evaluator.h"

namespace vl {

// 7 characters: the five board cards, then the two hole cards.
std::string HoldemHandMask(std::span<const Card, 5> board, std::span<const Card, 2> hole, HandValue value,
                           bool sixPlus);
// 5 + n characters: the board, then the n hole cards in dealt order. A low
// value (below the first high category) marks the cards of that low.
std::string OmahaHandMask(std::span<const Card, 5> board, std::span<const Card> hole, HandValue value);
// 12 characters: board positions 1..5, the player's first six cards, then
// the seventh. A seventh-street card dealt as a community card sits on board
// position 5 (pass it there, and 0 or the same code as the seventh card).
// A low value marks the cards of that low.
std::string StudHandMask(std::span<const Card, 5> board, std::span<const Card, 7> cards, HandValue value);
// The same layout for a razz value.
std::string RazzHandMask(std::span<const Card, 5> board, std::span<const Card, 7> cards, HandValue value);

}  // namespace vl
