/*
 * Checks the hand masks, strings with one '0' or '1' per laid-out card place that mark which cards
 * make up a given hand value. Fixed cases pin the layout for each game: in Hold'em the board comes
 * first and then the hole cards, in Omaha it is board then hole, and in Stud and Razz there are
 * five board places before the seven cards. A randomized test then builds many deals. It checks
 * that the marked cards alone evaluate back to the same value, and that Hold'em, Razz and Omaha
 * masks mark the right number of cards.
 */
#include "rules/hand_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vl {
namespace {

#ifdef NDEBUG
// Optimized builds run ten times as many random deals as debug builds, which keeps debug test runs
// short.
constexpr int kDeals = 20000;
#else
constexpr int kDeals = 2000;
#endif

// Splits on whitespace and parses each token, so "2c 3d" gives two cards; a "--" token becomes
// kNoCard, which lets a case leave board places empty.
std::vector<Card> Cards(const std::string& text) {
  std::vector<Card> out;
  std::istringstream in(text);
  for (std::string t; in >> t;) out.push_back(t == "--" ? kNoCard : ParseCard(t));
  return out;
}

// Views N cards starting at offset with a fixed extent; the caller must make sure offset + N does
// not exceed c.size(), because nothing here checks it.
template <std::size_t N>
std::span<const Card, N> First(const std::vector<Card>& c, std::size_t offset = 0) {
  return std::span<const Card, N>(c.data() + offset, N);
}

TEST(HandMask, HoldemRules) {
  struct Case {
    const char* name;
    const char* cards;  // board, then hole
    bool sixPlus;
    const char* expected;
  };
  // Each expected string has one character per card in the order listed, board first; for example
  // the wheel case marks 2c 3d 4h and the hole cards Ac 5s.
  const Case cases[] = {
      {"wheel", "2c 3d 4h 9s Kd Ac 5s", false, "1110011"},
      {"three pairs: the third pair's first card kicks", "Ac Ad Kh Ks Qd Qc 3h", false, "1111100"},
      {"two trips: the first two of the lower", "7c 7d 7h 5s 5d 5c Kh", false, "1111100"},
      {"quads: the first kicker card", "9c 9d 9h 9s Kd Kc 2h", false, "1111100"},
      {"flush: the five that play", "2h 6h 7h 8h 9h Kh Ah", false, "0011111"},
      {"straight: the first card of each rank", "5c 6d 7h 8s 9d 9h 2c", false, "1111100"},
      {"6+ ace-low straight", "9c 8d 7h 6s As Kd Qc", true, "1111100"},
      {"6+ ace-low straight flush", "9c 8c 7c 6c Ac Kd Qc", true, "1111100"},
      {"pair with kickers", "2c 7d 9s Jh Kd Kc 3h", false, "0111110"},
      {"trips with kickers", "2c 7d 7s Jh Kd 7c 3h", false, "0111110"},
      {"nothing before the flop", "-- -- -- -- -- Ac 5s", false, "0000011"},
  };
  for (const auto& c : cases) {
    const auto cards = Cards(c.cards);
    const auto board = First<5>(cards);
    const auto hole = First<2>(cards, 5);
    // The value comes from HoldemValue, so each case tests only which cards the mask picks for a
    // value the evaluator really produced.
    EXPECT_EQ(HoldemHandMask(board, hole, HoldemValue(board, hole, c.sixPlus), c.sixPlus), c.expected) << c.name;
  }
  // A value of 0 marks no card at all, even when the cards would make a hand.
  const auto cards = Cards("2c 3d 4h 9s Kd Ac 5s");
  EXPECT_EQ(HoldemHandMask(First<5>(cards), First<2>(cards, 5), 0, false), "0000000");
}

TEST(HandMask, OmahaMarksTwoHoleAndThreeBoardCards) {
  struct Case {
    const char* name;
    const char* cards;  // board, then four hole cards
    bool low;
    const char* expected;
  };
  // Here the masks are nine characters long, five board places followed by four hole places.
  const Case cases[] = {
      {"low from two hole cards", "5c 6d 7h Ks Qd Ac 2d 3h 4s", true, "111001100"},
      {"low with the ace paired on board", "Ad 4c 5h Qs Jc Ah 2s 3c Kd", true, "111000110"},
      {"board quads play as trips", "9c 9d 9h 9s 2c Ac Kd 7s 6s", false, "111001100"},
      {"flush from two suited hole cards", "2h 5h 9h Jh Kc Ah 3h Qs 4d", false, "011101100"},
  };
  for (const auto& c : cases) {
    const auto cards = Cards(c.cards);
    const auto board = First<5>(cards);
    const std::span<const Card> hole(cards.data() + 5, 4);
    // The low evaluator is used only for the low cases, so that both kinds of value go through the
    // same OmahaHandMask call.
    const HandValue v = c.low ? OmahaLowValue(board, hole) : OmahaValue(board, hole);
    EXPECT_EQ(OmahaHandMask(board, hole, v), c.expected) << c.name;
  }
  const auto cards = Cards("9c Td Jh Qs Kd Ac 2d 3h 4s");
  // The value kNoLow gives an all-zero mask.
  EXPECT_EQ(OmahaHandMask(First<5>(cards), std::span<const Card>(cards.data() + 5, 4), kNoLow), "000000000");
}

TEST(HandMask, StudAndRazzLayout) {
  // A zero-filled board, so in the twelve-character Stud and Razz masks the first five places come
  // out '0'.
  const std::array<Card, 5> noBoard{};
  {
    const auto seven = Cards("2c 2d 3h 3s 4d 4c 5h");
    const auto cards = First<7>(seven);
    EXPECT_EQ(RazzHandMask(noBoard, cards, RazzValue(cards, true)), "000001110101");
    EXPECT_EQ(StudHandMask(noBoard, cards, StudValue(cards, true)), "000000011111");
  }
  {
    // The seventh card dealt as a community card: marked on the fifth board place.
    const auto six = Cards("Ac Ad Kh Ks 4d 5c --");
    // Only the fifth board place holds a card; the seventh hole place is empty, so the Ah can be
    // marked on the board only.
    const std::array<Card, 5> board = {0, 0, 0, 0, ParseCard("Ah")};
    std::array<Card, 7> all{};
    std::copy(six.begin(), six.begin() + 6, all.begin());
    all[6] = board[4];
    const HandValue v = StudValue(all, true);
    // The value is pinned first, so that a failure below points at the mask layout rather than at
    // the evaluator.
    ASSERT_EQ(v, 0x7EEEDD);
    // The four marked hole cards plus the board ace make the five: Ac Ad Kh Ks and Ah.
    EXPECT_EQ(StudHandMask(board, First<7>(six), v), "000011111000");
    EXPECT_EQ(StudHandMask(board, all, v), "000011111000");  // passed as the seventh card too
  }
  {
    const auto seven = Cards("Ac Ad 2h 3s 4d 5c Kh");
    const auto cards = First<7>(seven);
    EXPECT_EQ(StudHandMask(noBoard, cards, StudLowValue(cards)), "000001011110");
  }
}

// Over random deals: a mask marks as many cards as the hand uses, and the
// marked cards alone evaluate to the same value.
class Deals {
 public:
  explicit Deals(unsigned seed) : rng_(seed) {}
  // Builds the deck from MakeCard(lowestRank, 0) up to card 52 and shuffles it, then keeps the
  // first count cards; six-plus deals pass 6 so that lower cards are left out.
  std::vector<Card> Deal(int count, int lowestRank = 2) {
    std::vector<Card> deck;
    for (Card c = MakeCard(lowestRank, 0); c <= 52; ++c) deck.push_back(c);
    std::shuffle(deck.begin(), deck.end(), rng_);
    deck.resize(count);
    return deck;
  }

 private:
  std::mt19937 rng_;
};

// Collects the cards whose mask character is '1'. A length mismatch is reported, and the loop
// stops at the shorter of the two lengths so that it never reads past either one.
std::vector<Card> Marked(std::span<const Card> laid, const std::string& mask) {
  EXPECT_EQ(mask.size(), laid.size());
  std::vector<Card> out;
  for (std::size_t i = 0; i < laid.size() && i < mask.size(); ++i) {
    if (mask[i] == '1') out.push_back(laid[i]);
  }
  return out;
}

TEST(HandMask, MarkedCardsMakeTheValue) {
  Deals deals(3);
  for (int i = 0; i < kDeals; ++i) {
    for (bool sixPlus : {false, true}) {
      const auto c = deals.Deal(7, sixPlus ? 6 : 2);
      const auto board = First<5>(c);
      const auto hole = First<2>(c, 5);
      const HandValue v = HoldemValue(board, hole, sixPlus);
      const auto marked = Marked(c, HoldemHandMask(board, hole, v, sixPlus));
      // A Hold'em mask always marks exactly five of the seven cards.
      ASSERT_EQ(marked.size(), 5u);
      ASSERT_EQ(HighValueOf(marked, sixPlus), v);
    }
    {
      const auto c = deals.Deal(7);
      const auto cards = First<7>(c);
      const std::array<Card, 5> board{};
      // Five empty board places come before the seven cards, so laid lines up with the
      // twelve-character Stud and Razz masks.
      std::vector<Card> laid(5, kNoCard);
      laid.insert(laid.end(), c.begin(), c.end());
      const HandValue high = StudValue(cards, true);
      // Only the value is checked for Stud high, not the count of marked cards.
      ASSERT_EQ(HighValueOf(Marked(laid, StudHandMask(board, cards, high))), high);
      const HandValue razz = RazzValue(cards, true);
      const auto razzCards = Marked(laid, RazzHandMask(board, cards, razz));
      ASSERT_EQ(razzCards.size(), 5u);
      ASSERT_EQ(RazzValueOf(razzCards), razz);
      const HandValue low = StudLowValue(cards);
      // Most seven-card deals can have no qualifying low, so the low mask is checked only when one
      // exists.
      if (low != kNoLow) {
        ASSERT_EQ(LowValueOf(Marked(laid, StudHandMask(board, cards, low))), low);
      }
    }
    for (int n : {4, 5, 6}) {
      const auto c = deals.Deal(5 + n);
      const auto board = First<5>(c);
      const std::span<const Card> hole(c.data() + 5, n);
      for (HandValue v : {OmahaValue(board, hole), OmahaLowValue(board, hole)}) {
        if (v == kNoLow) continue;
        const std::string mask = OmahaHandMask(board, hole, v);
        // An Omaha hand must use exactly three board cards and two hole cards, whether there are
        // 4, 5 or 6 hole cards.
        ASSERT_EQ(std::count(mask.begin(), mask.begin() + 5, '1'), 3) << mask;
        ASSERT_EQ(std::count(mask.begin() + 5, mask.end(), '1'), 2) << mask;
        const auto five = Marked(c, mask);
        // The five marked cards are evaluated as a low or a high hand, to match the kind of value
        // v is.
        ASSERT_EQ(IsLowValue(v) ? LowValueOf(five) : HighValueOf(five), v) << mask;
      }
    }
  }
}

}  // namespace
}  // namespace vl
