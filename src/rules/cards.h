#pragma once
// Card codes shared by the whole system: 1..52 = (rank - 2) * 4 + suit + 1,
// ranks 2..14 (ace 14), suits clubs, diamonds, hearts, spades = 0..3.
// 0 is "no card" and 53 a card that exists but is not shown.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vl {

using Card = std::uint8_t;

constexpr Card kNoCard = 0;
constexpr Card kHiddenCard = 53;

using TCardDeck = std::array<Card, 52>;
using TCardDeck6 = std::array<Card, 36>;

constexpr std::string_view kRankChars = "23456789TJQKA";
constexpr std::string_view kSuitChars = "cdhs";

constexpr Card MakeCard(int rank, int suit) { return static_cast<Card>((rank - 2) * 4 + suit + 1); }
constexpr bool IsRealCard(Card c) { return c >= 1 && c <= 52; }

namespace detail {
template <class T, class F>
constexpr std::array<T, 53> ByCode(T none, F f) {
  std::array<T, 53> a{};
  a[0] = none;
  for (int c = 1; c <= 52; ++c) a[c] = f(c);
  return a;
}
}  // namespace detail

// Lookup tables indexed by code 0..52.
inline constexpr std::array<char, 53> kCardSuitChar =
    detail::ByCode<char>('x', [](int c) { return kSuitChars[(c - 1) % 4]; });
inline constexpr std::array<char, 53> kCardRankChar =
    detail::ByCode<char>('0', [](int c) { return kRankChars[(c - 1) / 4]; });
inline constexpr std::array<std::uint8_t, 53> kCardRank =
    detail::ByCode<std::uint8_t>(0, [](int c) { return static_cast<std::uint8_t>((c - 1) / 4 + 2); });

// Rank 2..14 of a real card, 0 otherwise.
constexpr int CardRank(Card c) { return IsRealCard(c) ? (c - 1) / 4 + 2 : 0; }
// Suit 0..3 of a real card, -1 otherwise.
constexpr int CardSuit(Card c) { return IsRealCard(c) ? (c - 1) % 4 : -1; }

// "As", "Td", "2c"; "" for code 0 (and any other code that is not a card),
// "??" for the hidden card.
std::string CardText(Card c);
// The code of a card text such as "As"; kNoCard when the text is not a card.
Card ParseCard(std::string_view text);
// "[" + the card texts separated by spaces + "]" over at most seven codes,
// stopping at the first code 0; the hidden card is "??". Where showMask has
// a "d" at a card's position the card is written hidden.
std::string CardListText(std::span<const Card> cards, std::string_view showMask = {});

// A fresh 52-card deck (1..52) and 36-card deck (17..52, six through ace).
TCardDeck NewDeck();
TCardDeck6 NewDeck6();

}  // namespace vl
