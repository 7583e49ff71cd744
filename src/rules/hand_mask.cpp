/*
 * Builds the per-card "0"/"1" winning masks from a card layout and an evaluated hand value. Each
 * game's entry point lays the board and the player's cards out in a fixed order. HighMask or
 * AceLowMask then reads the value's five rank digits and has a Marker flip the positions of
 * matching cards. HighMask chooses cards by category: suited matches for flushes, every card of a
 * rank for groups, and first matches for kickers. AceLowMask takes one not-yet-marked card per
 * digit, with aces counted as 1. Omaha instead tries each two-hole, three-board combination and
 * marks the first one whose value equals the given value.
 */
#include "rules/hand_mask.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vl {
namespace {

// Rank for matching a value's digit against a card: aces may be written 1.
int RankHigh(Card c) { return CardRank(c); }
// Low digits write the ace as 1, so rank 14 is mapped to 1 before the comparison.
int RankAceLow(Card c) {
  const int r = CardRank(c);
  return r == 14 ? 1 : r;
}

class Marker {
 public:
  // The mask starts as one '0' per laid position. Only the span is held, so the laid cards must
  // outlive the Marker.
  explicit Marker(std::span<const Card> laid) : laid_(laid), mask_(laid.size(), '0') {}

  // Every card of the rank.
  void All(int rank) {
    for (std::size_t p = 0; p < laid_.size(); ++p) {
      // A digit of 0 stands for a missing card, so it marks nothing.
      if (rank != 0 && RankHigh(laid_[p]) == rank) mask_[p] = '1';
    }
  }
  // The first `count` cards of the rank, in position order.
  void First(int rank, int count = 1) {
    for (std::size_t p = 0; p < laid_.size() && count > 0; ++p) {
      if (rank != 0 && RankHigh(laid_[p]) == rank) {
        mask_[p] = '1';
        --count;
      }
    }
  }
  // The first card of the rank (ace as 1) that is not marked yet.
  void FirstUnmarkedAceLow(int rank) {
    for (std::size_t p = 0; p < laid_.size(); ++p) {
      // Only unmarked positions count, so a repeated low digit takes a different card each time.
      // For example, digits 5,5,4,3,1 mark two separate fives. Positions that IsRealCard rejects
      // are never marked.
      if (rank != 0 && mask_[p] == '0' && IsRealCard(laid_[p]) && RankAceLow(laid_[p]) == rank) {
        mask_[p] = '1';
        return;
      }
    }
  }
  // Marks every card of exactly this rank and suit. The flush branch calls it only after HasCard
  // has confirmed all five ranks in that suit.
  void Mark(int rank, int suit) {
    for (std::size_t p = 0; p < laid_.size(); ++p) {
      if (RankHigh(laid_[p]) == rank && CardSuit(laid_[p]) == suit) mask_[p] = '1';
    }
  }
  bool HasCard(int rank, int suit) const {
    for (Card c : laid_) {
      if (CardRank(c) == rank && CardSuit(c) == suit) return true;
    }
    return false;
  }
  // Moves the mask out, so call it once, after all marking is done.
  std::string Take() { return std::move(mask_); }

 private:
  std::span<const Card> laid_;
  std::string mask_;
};

std::string HighMask(std::span<const Card> laid, HandValue v, bool sixPlus) {
  Marker m(laid);
  // Values below the first category carry no hand, and they give the all-'0' mask.
  if (v < kCategoryUnit) return m.Take();
  std::array<int, 5> d{};
  for (int i = 0; i < 5; ++i) d[i] = HandDigit(v, i);
  const int category = HandCategory(v);
  const bool straightLike = category == hcStraight || category == hcStraightFlush;
  if (straightLike) {
    // A straight with the ace playing low stores the ace as 1 in the last digit. Turning it into
    // 14 lets it match RankHigh. For example, 5,4,3,2,1 becomes 5,4,3,2,14.
    if (d[4] == 1) d[4] = 14;
    // In six-plus, the nine-high straight with the ace playing low ends in 5. That 5 stands for
    // the ace, so it becomes 14 as well.
    if (sixPlus && d[0] == 9 && d[4] == 5) d[4] = 14;
  }
  if (category == hcStraightFlush || category == FlushCategory(sixPlus)) {
    // The first suit that holds all five ranks is marked. The break keeps a second suit from being
    // marked as well.
    for (int suit = 0; suit < 4; ++suit) {
      bool all = true;
      for (int r : d) all = all && m.HasCard(r, suit);
      if (!all) continue;
      for (int r : d) m.Mark(r, suit);
      break;
    }
  } else if (category == hcFourOfAKind) {
    m.All(d[0]);
    // Only one kicker card is marked, even when more cards share its rank.
    m.First(d[4]);
  } else if (category == FullHouseCategory(sixPlus)) {
    m.All(d[0]);
    // At most two cards of the pair rank are marked. A second set in that rank would otherwise
    // light all three.
    m.First(d[3], 2);
  } else if (category == hcStraight) {
    // One card per rank, so a rank held twice is marked only once.
    for (int r : d) m.First(r);
  } else if (category == hcThreeOfAKind) {
    for (int i : {0, 3, 4}) m.All(d[i]);
  } else if (category == hcTwoPair) {
    m.All(d[0]);
    m.All(d[2]);
    // The kicker can share its rank with another pair in the layout, so only its first card is
    // marked.
    m.First(d[4]);
  } else if (category == hcPair) {
    for (int i : {0, 2, 3, 4}) m.All(d[i]);
  } else if (category == hcHighCard) {
    for (int r : d) m.All(r);
  }
  return m.Take();
}

// For each of the value's five ranks in turn (aces as 1), the first card of
// that rank not marked yet.
std::string AceLowMask(std::span<const Card> laid, HandValue v) {
  Marker m(laid);
  for (int i = 0; i < 5; ++i) m.FirstUnmarkedAceLow(HandDigit(v, i));
  return m.Take();
}

// Board cards take positions 0 to 4, the first six cards take 5 to 10, and the seventh card takes
// 11.
std::array<Card, 12> StudLayout(std::span<const Card, 5> board, std::span<const Card, 7> cards) {
  std::array<Card, 12> laid{};
  for (int i = 0; i < 5; ++i) laid[i] = board[i];
  for (int i = 0; i < 6; ++i) laid[5 + i] = cards[i];
  // A community seventh card is marked on the board only.
  laid[11] = (cards[6] != kNoCard && cards[6] == board[4]) ? kNoCard : cards[6];
  return laid;
}

}  // namespace

std::string HoldemHandMask(std::span<const Card, 5> board, std::span<const Card, 2> hole, HandValue value,
                           bool sixPlus) {
  // The board comes first and then the two hole cards, matching the 7-character mask.
  const std::array<Card, 7> laid = {board[0], board[1], board[2], board[3], board[4], hole[0], hole[1]};
  return HighMask(laid, value, sixPlus);
}

std::string OmahaHandMask(std::span<const Card, 5> board, std::span<const Card> hole, HandValue value) {
  // At most six hole cards count, and the mask has 5 + n characters.
  const std::size_t n = std::min<std::size_t>(hole.size(), 6);
  std::string mask(5 + n, '0');
  const bool low = IsLowValue(value);
  // Non-positive values and kNoLow leave the mask all '0'.
  if (value <= 0 || value == kNoLow) return mask;
  // The loops use exactly two hole cards and three board cards. Hole index x maps to mask position
  // 5 + x. For example, hole 0 and 2 with board 1, 3 and 4 mark positions 1, 3, 4, 5 and 7.
  for (std::size_t x = 0; x < n; ++x) {
    for (std::size_t y = x + 1; y < n; ++y) {
      for (int i = 0; i < 5; ++i) {
        for (int j = i + 1; j < 5; ++j) {
          for (int k = j + 1; k < 5; ++k) {
            const std::array<Card, 5> five = {hole[x], hole[y], board[i], board[j], board[k]};
            // Each combination is scored the same way the given value was made, low or high, so
            // that an equal result identifies the hand.
            if ((low ? LowValueOf(five) : HighValueOf(five)) != value) continue;
            for (std::size_t p : {std::size_t(i), std::size_t(j), std::size_t(k), 5 + x, 5 + y}) mask[p] = '1';
            return mask;
          }
        }
      }
    }
  }
  return mask;
}

std::string StudHandMask(std::span<const Card, 5> board, std::span<const Card, 7> cards, HandValue value) {
  const auto laid = StudLayout(board, cards);
  // A low value goes to AceLowMask. Any other value goes to HighMask, without six-plus rules.
  return IsLowValue(value) ? AceLowMask(laid, value) : HighMask(laid, value, false);
}

std::string RazzHandMask(std::span<const Card, 5> board, std::span<const Card, 7> cards, HandValue value) {
  // Razz values are always ace-low, so no category is read.
  return AceLowMask(StudLayout(board, cards), value);
}

}  // namespace vl
