/*
 * Compares each hand evaluator with the reference evaluator from reference_eval.h. Some tests walk
 * whole enumerations: every five-card set, every rank multiset up to seven cards, and every suited
 * rank set with fillers. Others use random deals, and the last few pin hand-picked values, size
 * limits and errors. Helpers build card lists from text, pad them into seven places and split them
 * into board and hole, and Show prints the cards of a failing assertion. Release builds check
 * every case; other builds keep one case in seventeen.
 */
#include "rules/evaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reference_eval.h"

namespace vl {
namespace {

// Sanitizer builds run the exhaustive loops on a stride and fewer random
// deals, so that they stay quick there too.
#ifdef NDEBUG
constexpr int kStride = 1;
constexpr int kRandomDeals = 200000;
#else
constexpr int kStride = 17;
constexpr int kRandomDeals = 6000;
#endif

// Reads card texts separated by spaces. "--" stands for an empty place, so a case can leave board
// or hole places blank.
std::vector<Card> Cards(const std::string& text) {
  std::vector<Card> out;
  std::istringstream in(text);
  for (std::string t; in >> t;) out.push_back(t == "--" ? kNoCard : ParseCard(t));
  return out;
}

std::string Show(std::span<const Card> cards) {
  std::string s;
  // An empty place prints as "--", the same token that Cards reads back.
  for (Card c : cards) s += (c ? CardText(c) : std::string("--")) + " ";
  return s;
}

// Every multiset of `total` ranks drawn from [lowRank, 14], at most four of
// a rank, as rank lists high to low.
template <class F>
void ForEachRankMultiset(int lowRank, int total, F&& f) {
  std::vector<int> ranks;
  // Chooses how many cards of `rank` to take, from min(4, left) down to zero, then recurses on the
  // next lower rank. Trying larger counts first lists multisets high to low: with lowRank 2 and
  // total 2, the first one is {14, 14}.
  auto rec = [&](auto&& self, int rank, int left) -> void {
    if (left == 0) {
      f(ranks);
      return;
    }
    // The ranks ran out while cards were still owed, so this branch yields nothing.
    if (rank < lowRank) return;
    for (int k = std::min(4, left); k >= 0; --k) {
      ranks.insert(ranks.end(), k, rank);
      self(self, rank - 1, left - k);
      // Removes the k copies, so the next count starts from the same prefix.
      ranks.resize(ranks.size() - k);
    }
  };
  rec(rec, 14, total);
}

// Suits dealt round the four suits over the sorted ranks: no two cards of a
// rank share a suit, no suit gets more than two of seven cards.
std::vector<Card> WithoutFlush(const std::vector<int>& ranks) {
  std::vector<Card> cards;
  // Suit i % 4 cycles through the four suits. Equal ranks sit next to each other and number at
  // most four, so they get distinct suits. Seven cards get suits 0,1,2,3,0,1,2, so no suit holds
  // three.
  for (std::size_t i = 0; i < ranks.size(); ++i) cards.push_back(MakeCard(ranks[i], static_cast<int>(i % 4)));
  return cards;
}

std::array<Card, 7> Seven(std::span<const Card> cards) {
  // The array is zero-initialised, so fewer than seven cards leave the trailing places as code 0,
  // which Show prints as "--".
  std::array<Card, 7> out{};
  std::copy(cards.begin(), cards.end(), out.begin());
  return out;
}

// Places 0 to 4 are the board and places 5 and 6 are the hole cards, the same layout the edge
// cases use.
HandValue Holdem(std::span<const Card> seven, bool sixPlus) {
  const std::array<Card, 5> board = {seven[0], seven[1], seven[2], seven[3], seven[4]};
  const std::array<Card, 2> hole = {seven[5], seven[6]};
  return HoldemValue(board, hole, sixPlus);
}

TEST(HandValue, EveryFiveCardHandMatchesTheRules) {
  int n = 0;
  for (Card a = 1; a <= 52; ++a)
    for (Card b = a + 1; b <= 52; ++b)
      for (Card c = b + 1; c <= 52; ++c)
        for (Card d = c + 1; d <= 52; ++d)
          for (Card e = d + 1; e <= 52; ++e) {
            // n counts every combination, skipped or not, so the stride samples evenly across all
            // C(52,5) = 2,598,960 sets.
            if (n++ % kStride != 0) continue;
            const std::array<Card, 5> five = {a, b, c, d, e};
            // Only a flop is dealt and the turn and river places stay empty, so Hold'em must value
            // five cards among blank places.
            const std::array<Card, 5> flop = {a, b, c, kNoCard, kNoCard};
            const std::array<Card, 2> hole = {d, e};
            const int expected = ref::HighOfFive(ref::HandOf(five), false);
            ASSERT_EQ(HoldemValue(flop, hole, false), expected) << Show(five);
            ASSERT_EQ(RazzValueOf(five), ref::RazzOfFive(ref::HandOf(five))) << Show(five);
            ASSERT_EQ(LowValueOf(five), ref::LowOfFive(ref::HandOf(five))) << Show(five);
          }
}

// All rank patterns without a flush, seven cards and every smaller count
// (partial boards, face-up stud cards), through each evaluator that reads
// ranks only or may see seven cards.
TEST(HandValue, EveryRankMultisetWithoutFlushMatchesTheRules) {
  // Total 0 is included, so an empty hand is checked as well.
  for (int total = 0; total <= 7; ++total) {
    int n = 0;
    ForEachRankMultiset(2, total, [&](const std::vector<int>& ranks) {
      if (n++ % kStride != 0) return;
      const auto cards = WithoutFlush(ranks);
      const auto seven = Seven(cards);
      const int high = ref::BestHigh(cards);
      ASSERT_EQ(HighValueOf(cards), high) << Show(cards);
      ASSERT_EQ(Holdem(seven, false), high) << Show(cards);
      // With true, StudValue reads all seven places, including the empty padding of smaller
      // totals.
      ASSERT_EQ(StudValue(seven, true), high) << Show(cards);
      ASSERT_EQ(RazzValue(seven, true), ref::BestRazz(cards)) << Show(cards);
      ASSERT_EQ(StudLowValue(seven), ref::BestLow(cards)) << Show(cards);
    });
  }
}

// Every set of five to seven ranks in one suit, with every filler that makes
// seven cards in the other suits (pairs and trips against the flush too).
template <class F>
void ForEachFlushHand(int lowRank, F&& check) {
  // span is the number of ranks from lowRank to ace: 13 for 2 and 9 for 6. Each bit of set picks
  // one suited rank.
  const int span = 15 - lowRank;
  int n = 0;
  for (int set = 0; set < (1 << span); ++set) {
    const int size = std::popcount(static_cast<unsigned>(set));
    if (size < 5 || size > 7) continue;
    std::vector<Card> suited;
    for (int i = 0; i < span; ++i) {
      // Suited cards all take suit 3. Fillers take suits 0 and 1, so they can pair or trip the
      // suited ranks but never add to the flush.
      if (set & (1 << i)) suited.push_back(MakeCard(lowRank + i, 3));
    }
    auto cards = suited;
    if (size == 7) {
      if (n++ % kStride == 0) check(cards);
      continue;
    }
    for (int r1 = lowRank; r1 <= 14; ++r1) {
      for (int r2 = r1; r2 <= 14; ++r2) {
        // Six suited cards leave room for one filler, so for each r1 only r2 == r1 goes on.
        if (size == 6 && r2 != r1) continue;  // one filler: r1 alone
        // Trims back to the suited cards before this round's fillers are added.
        cards.resize(suited.size());
        cards.push_back(MakeCard(r1, 0));
        // Five suited cards take two fillers with r2 >= r1, so each unordered pair comes once. r2
        // == r1 gives a pair of the filler rank.
        if (size == 5) cards.push_back(MakeCard(r2, 1));
        if (n++ % kStride == 0) check(cards);
      }
    }
  }
}

TEST(HandValue, EveryFlushRankSetMatchesTheRules) {
  ForEachFlushHand(2, [](const std::vector<Card>& cards) {
    ASSERT_EQ(Holdem(cards, false), ref::BestHigh(cards)) << Show(cards);
    ASSERT_EQ(StudValue(Seven(cards), true), ref::BestHigh(cards)) << Show(cards);
  });
}

TEST(HandValue, EverySixPlusHandClassMatchesTheRules) {
  for (int total = 0; total <= 7; ++total) {
    // Ranks run from 6 to ace only, and this loop has no stride.
    ForEachRankMultiset(6, total, [&](const std::vector<int>& ranks) {
      const auto cards = WithoutFlush(ranks);
      ASSERT_EQ(HighValueOf(cards, true), ref::BestHigh(cards, true)) << Show(cards);
      if (total == 7) {
        // Hold'em is compared here only on full seven-card hands; HighValueOf is compared at every
        // size.
        ASSERT_EQ(Holdem(cards, true), ref::BestHigh(cards, true)) << Show(cards);
      }
    });
  }
  ForEachFlushHand(6, [](const std::vector<Card>& cards) {
    ASSERT_EQ(Holdem(cards, true), ref::BestHigh(cards, true)) << Show(cards);
  });
}

// Random deals, a third of them from two suits only so that flushes,
// straight flushes and big pairs come up often.
class Dealer {
 public:
  // narrow_ keeps suits 2 and 3 only, 26 cards in all.
  explicit Dealer(unsigned seed) : rng_(seed) {
    for (Card c = 1; c <= 52; ++c) {
      full_.push_back(c);
      if (CardSuit(c) >= 2) narrow_.push_back(c);
    }
  }
  // The first `count` places of a partly shuffled deck.
  std::span<const Card> Deal(int count) {
    // One call in three draws from the two-suit deck. Both decks keep their order between calls,
    // so each deal shuffles further from the last one.
    auto& deck = rng_() % 3 == 0 ? narrow_ : full_;
    for (int k = 0; k < count; ++k) {
      // This is a partial Fisher–Yates shuffle. Place k swaps with a place chosen uniformly at or
      // after k, so the first count places are a uniform random draw.
      std::uniform_int_distribution<int> pick(k, static_cast<int>(deck.size()) - 1);
      std::swap(deck[k], deck[pick(rng_)]);
    }
    // The span points into a member deck and stays valid only until the next Deal reshuffles it.
    return {deck.data(), static_cast<std::size_t>(count)};
  }
  bool OneIn(int n) { return rng_() % n == 0; }

 private:
  std::mt19937 rng_;
  std::vector<Card> full_;
  std::vector<Card> narrow_;
};

TEST(HandValue, RandomOmahaMatchesTheRules) {
  // A fixed seed makes a failing deal repeatable.
  Dealer dealer(7);
  for (int holeCards : {4, 5, 6}) {
    for (int i = 0; i < kRandomDeals / 3; ++i) {
      const auto cards = dealer.Deal(5 + holeCards);
      std::array<Card, 5> board = {cards[0], cards[1], cards[2], cards[3], cards[4]};
      if (dealer.OneIn(8)) board[4] = kNoCard;                   // the turn
      // One deal in eight blanks the river. Independently, one in eight blanks both turn and
      // river, leaving only the flop.
      if (dealer.OneIn(8)) board[3] = board[4] = kNoCard;        // the flop
      const std::span<const Card> hole(cards.data() + 5, holeCards);
      ASSERT_EQ(OmahaValue(board, hole), ref::OmahaHigh(board, hole)) << Show(board) << "| " << Show(hole);
      ASSERT_EQ(OmahaLowValue(board, hole), ref::OmahaLow(board, hole)) << Show(board) << "| " << Show(hole);
    }
  }
}

TEST(HandValue, RandomStudMatchesTheRules) {
  Dealer dealer(11);
  for (int i = 0; i < kRandomDeals * 2; ++i) {
    const auto cards = dealer.Deal(7);
    const auto seven = Seven(cards);
    // Only places 2 to 5 are face up, in dealt order; the first two cards and the last one are
    // down.
    const std::array<Card, 7> showing = {kNoCard, kNoCard, seven[2], seven[3], seven[4], seven[5], kNoCard};
    ASSERT_EQ(StudValue(seven, true), ref::BestHigh(seven)) << Show(seven);
    ASSERT_EQ(StudValue(seven, false), ref::BestHigh(showing)) << Show(seven);
    ASSERT_EQ(RazzValue(seven, true), ref::BestRazz(seven)) << Show(seven);
    ASSERT_EQ(RazzValue(seven, false), ref::BestRazz(showing)) << Show(seven);
    ASSERT_EQ(StudLowValue(seven), ref::BestLow(seven)) << Show(seven);
  }
}

// Each row names a wrapper that reads the parsed cards in a fixed layout, together with the value
// that wrapper must return.
struct EdgeCase {
  const char* name;
  HandValue (*evaluate)(const std::vector<Card>&);
  const char* cards;
  HandValue expected;
};

HandValue HoldemOf(const std::vector<Card>& c) { return Holdem(c, false); }
HandValue SixPlusOf(const std::vector<Card>& c) { return Holdem(c, true); }
// The wrapper needs at least nine cards: five for the board, then four hole cards.
HandValue Omaha4Of(const std::vector<Card>& c) {
  return OmahaValue(std::span<const Card, 5>(c.data(), 5), std::span<const Card>(c.data() + 5, 4));
}
HandValue Omaha4LowOf(const std::vector<Card>& c) {
  return OmahaLowValue(std::span<const Card, 5>(c.data(), 5), std::span<const Card>(c.data() + 5, 4));
}
// These stud wrappers need at least seven cards.
HandValue StudOf(const std::vector<Card>& c) { return StudValue(std::span<const Card, 7>(c.data(), 7), true); }
HandValue StudShowingOf(const std::vector<Card>& c) { return StudValue(std::span<const Card, 7>(c.data(), 7), false); }
HandValue RazzOf(const std::vector<Card>& c) { return RazzValue(std::span<const Card, 7>(c.data(), 7), true); }
HandValue StudLowOf(const std::vector<Card>& c) { return StudLowValue(std::span<const Card, 7>(c.data(), 7)); }

TEST(HandValue, EdgeCases) {
  // As the names "6+ flush is category 7" and "6+ full house is category 6" show, the leading hex
  // digit of a value is its hand category. The digits that follow are ranks, with A to E for ten
  // to ace; the royal flush value ends in E D C B A.
  const EdgeCase cases[] = {
      // hold'em: five board cards, then the two hole cards
      {"royal flush", HoldemOf, "2c 7d Th Qh Jh Ah Kh", 0x9EDCBA},
      {"royal flush on the board", HoldemOf, "Th Jh Qh Kh Ah 2c 3d", 0x9EDCBA},
      {"wheel", HoldemOf, "2c 3d 4h 9s Kd Ac 5s", 0x554321},
      {"six-high beats the wheel", HoldemOf, "2c 3d 4h 5s 6d Ac Kd", 0x565432},
      {"wheel straight flush", HoldemOf, "Ah 2h 3h 4h 5h Kd Qd", 0x954321},
      {"quads with king kicker", HoldemOf, "9c 9d 9h 9s Kd 2c 3d", 0x89999D},
      {"kings full of fours", HoldemOf, "Kc Kd Kh 4s 4d 2c 7h", 0x7DDD44},
      {"two pair aces and fives, jack", HoldemOf, "Ac Ad 5h 5s Jd 2c 3h", 0x3EE55B},
      {"three pairs", HoldemOf, "Ac Ad Kh Ks Qd Qc 3h", 0x3EEDDC},
      {"two trips", HoldemOf, "7c 7d 7h 5s 5d 5c Kh", 0x777755},
      {"straight over trips", HoldemOf, "5c 5d 5h 6s 7d 8c 9h", 0x598765},
      {"flush over straight", HoldemOf, "5h 6h 7h 8s 9d Kh 2h", 0x6D7652},
      {"flush picks the top five suited", HoldemOf, "2h 6h 7h 8h 9h Kh Ah", 0x6ED987},
      {"no cards", HoldemOf, "-- -- -- -- -- -- --", 0},
      {"pocket aces before the flop", HoldemOf, "-- -- -- -- -- Ac Ad", 0x2EE000},
      // 6+ hold'em
      {"6+ ace-low straight", SixPlusOf, "9c 8d 7h 6s As Kd Qc", 0x598765},
      {"6+ ace-low straight flush", SixPlusOf, "9s 8s 7s 6s As Kd Qc", 0x998765},
      {"6+ flush is category 7", SixPlusOf, "9s 8s 7s Ks As Kd Qc", 0x7ED987},
      {"6+ full house is category 6", SixPlusOf, "9s 9d 9h Ks Ad Kd Qc", 0x6999DD},
      {"6+ ten-high straight", SixPlusOf, "9c 8d 7h 6s Ts Kd Qc", 0x5A9876},
      // omaha: board, then four hole cards
      {"omaha: four hearts on board, one in hand", Omaha4Of, "2h 5h 9h Jh Kc Ah Qs 3c 4d", 0x1EDCB9},
      {"omaha: quads on board", Omaha4Of, "9c 9d 9h 9s 2c Ac Kd 7s 6s", 0x4999ED},
      {"omaha: board flush needs two suited hole cards", Omaha4Of, "2h 5h 9h Jh Kc Ah 3h Qs 4d", 0x6EB953},
      {"omaha low: only two hole cards", Omaha4LowOf, "5c 6d 7h Ks Qd Ac 2d 3h 4s", 0x76521},
      {"omaha low: ace and deuce paired on board", Omaha4LowOf, "Ad 4c 5h Qs Jc Ah 2s 3c Kd", 0x54321},
      {"omaha low: none", Omaha4LowOf, "9c Td Jh Qs Kd Ac 2d 3h 4s", kNoLow},
      // stud and razz: seven cards in dealt order
      {"stud low with a paired ace", StudLowOf, "Ac Ad 2h 3s 4d 5c Kh", 0x54321},
      {"stud low: four low ranks", StudLowOf, "Ac Ad 2h 3s 4d 9c Kh", kNoLow},
      {"stud showing cards only", StudShowingOf, "Ac Ad Kh Ks 4d 5c Ah", 0x2DD540},
      {"stud all cards", StudOf, "Ac Ad Kh Ks 4d 5c Ah", 0x7EEEDD},
      {"razz drops the kings", RazzOf, "Kc Kd 2h 3s 4d 5c 6h", 0x165432},
      {"razz pairs the deuces", RazzOf, "2c 2d 3h 3s 4d 4c 5h", 0x222543},
      {"razz ace is low", RazzOf, "Ac 2d 3h 4s 5d Kc Kh", 0x154321},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.evaluate(Cards(c.cards)), c.expected) << c.name;
  }
}

TEST(HandValue, OmahaTakesUpToSixHoleCards) {
  const auto board = Cards("2c 7d 9s Qh Jh");
  const auto hole = Cards("Ah Kh Th 3c 4c 5c 6c");  // the seventh card is ignored
  const std::span<const Card, 5> b(board.data(), 5);
  EXPECT_EQ(OmahaValue(b, std::span<const Card>(hole.data(), 4)), 0x5DCBA9);  // K-Q-J-T-9 straight
  EXPECT_EQ(OmahaValue(b, std::span<const Card>(hole)), OmahaValue(b, std::span<const Card>(hole.data(), 6)));
  // With a single hole card no hand is formed, and the value is 0.
  EXPECT_EQ(OmahaValue(b, std::span<const Card>(hole.data(), 1)), 0);
}

TEST(HandValue, RejectsMoreThanSevenCards) {
  const auto eight = Cards("2c 3c 4c 5c 6c 7c 8c 9c");
  // These evaluators take at most seven cards and throw std::invalid_argument for more.
  EXPECT_THROW(HighValueOf(eight), std::invalid_argument);
  EXPECT_THROW(RazzValueOf(eight), std::invalid_argument);
  EXPECT_THROW(LowValueOf(eight), std::invalid_argument);
}

TEST(HandValue, TablesStayWithinAFewMegabytes) {
  // The tables are built first so that the reported size covers them; 6u << 20 is 6 MiB.
  InitEvaluator();
  EXPECT_LT(EvaluatorTableBytes(), 6u << 20);
}

}  // namespace
}  // namespace vl
