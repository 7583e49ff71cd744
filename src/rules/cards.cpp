/*
 * Converts card codes to and from two-character text, writes bracketed hand lists, and builds
 * ordered decks from the header's code layout and lookup tables.
 */
#include "rules/cards.h"

#include <algorithm>
#include <cctype>
#include <numeric>

namespace vl {

std::string CardText(Card c) {
  if (c == kHiddenCard) return "??";
  if (!IsRealCard(c)) return {};
  return {kCardRankChar[c], kCardSuitChar[c]};
}

Card ParseCard(std::string_view text) {
  if (text.size() != 2) return kNoCard;
  // A rank's index in kRankChars plus 2 is its rank; for "td", 'T' is index 8, so rank 10, and 'd'
  // is suit 1, giving (10-2)*4+1+1 = 34.
  const auto r = kRankChars.find(static_cast<char>(std::toupper(static_cast<unsigned char>(text[0]))));
  const auto s = kSuitChars.find(static_cast<char>(std::tolower(static_cast<unsigned char>(text[1]))));
  if (r == std::string_view::npos || s == std::string_view::npos) return kNoCard;
  return MakeCard(static_cast<int>(r) + 2, static_cast<int>(s));
}

std::string CardListText(std::span<const Card> cards, std::string_view showMask) {
  std::string out = "[";
  const std::size_t n = std::min<std::size_t>(cards.size(), 7);
  // A mask shorter than the list leaves the later cards shown.
  for (std::size_t i = 0; i < n && cards[i] != kNoCard; ++i) {
    if (i > 0) out += ' ';
    const bool hidden = i < showMask.size() && showMask[i] == 'd';
    out += CardText(hidden ? kHiddenCard : cards[i]);
  }
  out += ']';
  return out;
}

TCardDeck NewDeck() {
  TCardDeck d{};
  // Fills codes 1..52 in order, unshuffled.
  std::iota(d.begin(), d.end(), Card{1});
  return d;
}

TCardDeck6 NewDeck6() {
  TCardDeck6 d{};
  // 17 is MakeCard(6, 0), the six of clubs.
  std::iota(d.begin(), d.end(), Card{17});
  return d;
}

}  // namespace vl
