#include "rules/evaluator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <mutex>
#include <stdexcept>
#include <vector>

// Every card carries a 64-bit word `a` that is summed over the hand. Its
// upper 48 bits are the rank multiset key times a hashing constant: the
// per-rank multipliers make the sum of up to seven ranks (at most four of
// each) unique, and as the hash is a multiplication it distributes over the
// sum, so the hand's hash needs no multiply of its own. A hash-and-displace
// table turns it into a slot of the value tables. The low 16 bits count the
// cards of each suit (one nibble per suit), so a flush shows without a loop;
// only then is the flush suit's rank set gathered from the second word `b`
// (13 rank bits in each suit's 16-bit field).

namespace vl {
namespace {

constexpr std::array<std::uint32_t, 13> kRankMult = {
    1, 5, 24, 112, 521, 2247, 9244, 30823, 103066, 250154, 667453, 1526359, 3453520};
constexpr std::uint64_t kHashMul = 0xBF58476D1CE4E5B9ull << 16;
constexpr int kRowBits = 14;
constexpr int kSlotBits = 17;
constexpr std::uint32_t kSlotCount = 1u << kSlotBits;
constexpr std::uint32_t kSuitBias = 0x3333;  // a nibble reaches 8 at five cards of its suit
constexpr int kAceIdx = 12;                  // rank index = rank - 2
constexpr int kOmahaPairs = 105;    // two of 14 symbols (13 ranks and none), repeats allowed
constexpr int kOmahaTriples = 560;  // three of 14 symbols, repeats allowed
constexpr int kOmahaBoards = 8555;  // five of 14 symbols, repeats allowed, no rank five times

using Counts = std::array<std::uint8_t, 13>;  // cards per rank index

struct Tables {
  std::array<std::uint64_t, 256> cardA{};  // by code; non-cards stay zero
  std::array<std::uint64_t, 256> cardB{};
  std::array<std::uint8_t, 256> lowBit{};  // ace..eight as bits 0..7
  std::array<std::uint8_t, 1u << kRowBits> disp{};
  std::array<std::uint32_t, kSlotCount> high{};
  std::array<std::uint32_t, kSlotCount> high6{};
  std::array<std::uint32_t, kSlotCount> razz{};
  std::array<std::uint32_t, 8192> flush{};  // by the flush suit's rank bits
  std::array<std::uint32_t, 8192> flush6{};
  std::array<std::uint32_t, 256> low{};        // by ace..eight bits: the best five
  std::array<std::uint8_t, 65536> omahaLow{};  // [hole bits << 8 | board bits] -> lowList index
  std::array<std::uint32_t, 57> lowList{};     // 0 = no low, then every low, best first

  // Omaha without flushes, by the board's rank class and a hole pair's rank
  // class (absent cards count as a rank of their own): the best hand of the
  // pair with any three board cards. Entries are ranks of the hand values in
  // value order, so the best of several pairs is a plain maximum.
  std::array<std::uint8_t, 256> symbol{};  // rank index + 1; 0 for no card
  std::array<std::uint8_t, 14 * 14> pairClass{};
  std::array<std::uint16_t, kSlotCount> boardClass{};  // by slot of the board's five cards
  std::array<std::uint16_t, kOmahaBoards * kOmahaPairs> omahaRows{};  // [board class][pair class]
  std::array<std::uint32_t, 16384> omahaValue{};                      // by entry of omahaRows
};

// Zero until built; every array is filled once, before gReady is set.
Tables gTables;
std::atomic<bool> gReady{false};
std::once_flag gBuildOnce;

// ---- Values from rank counts (table building only) ----

class Digits {
 public:
  void Push(int rank, int times = 1) {
    for (int k = 0; k < times && n_ < 5; ++k) d_[n_++] = rank;
  }
  std::uint32_t Value(int category) const {
    std::uint32_t v = static_cast<std::uint32_t>(category);
    for (int k = 0; k < 5; ++k) v = v * 16 + static_cast<std::uint32_t>(d_[k]);
    return v;
  }

 private:
  std::array<int, 5> d_{};
  int n_ = 0;
};

// The top card of the best straight in a rank-bit set (bit = rank index),
// with the digits it is written with; 0 when there is none.
std::uint32_t StraightDigits(std::uint32_t bits, bool sixPlus) {
  for (int top = kAceIdx; top >= 4; --top) {
    const std::uint32_t run = 0x1Fu << (top - 4);
    if ((bits & run) == run) {
      Digits d;
      for (int r = top; r > top - 5; --r) d.Push(r + 2);
      return d.Value(0);
    }
  }
  const bool ace = bits & (1u << kAceIdx);
  if (ace && sixPlus && (bits & 0xF0u) == 0xF0u) return 0x98765;  // A-6-7-8-9, the ace written 5
  if (ace && (bits & 0xFu) == 0xFu) return 0x54321;                 // five-high, the ace written 1
  return 0;
}

// Rank indexes with at least `atLeast` cards, high to low, skipping up to
// two ranks (-1 skips none).
struct RankList {
  std::array<int, 13> rank{};
  int size = 0;
  bool empty() const { return size == 0; }
  int operator[](int i) const { return rank[i]; }
  const int* begin() const { return rank.data(); }
  const int* end() const { return rank.data() + size; }
};

RankList RanksWith(const Counts& c, int atLeast, int skip1 = -1, int skip2 = -1) {
  RankList out;
  for (int r = kAceIdx; r >= 0; --r) {
    if (c[r] >= atLeast && r != skip1 && r != skip2) out.rank[out.size++] = r;
  }
  return out;
}

// Best non-flush high hand of up to seven cards.
std::uint32_t HighOfCounts(const Counts& c, bool sixPlus) {
  const auto quads = RanksWith(c, 4);
  const auto trips = RanksWith(c, 3);
  const auto pairs = RanksWith(c, 2);
  Digits d;
  if (!quads.empty()) {
    d.Push(quads[0] + 2, 4);
    const auto rest = RanksWith(c, 1, quads[0]);
    if (!rest.empty()) d.Push(rest[0] + 2);
    return d.Value(hcFourOfAKind);
  }
  if (!trips.empty()) {
    const auto pairRanks = RanksWith(c, 2, trips[0]);
    if (!pairRanks.empty()) {
      d.Push(trips[0] + 2, 3);
      d.Push(pairRanks[0] + 2, 2);
      return d.Value(FullHouseCategory(sixPlus));
    }
  }
  std::uint32_t bits = 0;
  for (int r = 0; r < 13; ++r) bits |= c[r] ? 1u << r : 0;
  if (const std::uint32_t s = StraightDigits(bits, sixPlus)) return hcStraight * kCategoryUnit + s;
  if (!trips.empty()) {
    d.Push(trips[0] + 2, 3);
    for (int r : RanksWith(c, 1, trips[0])) d.Push(r + 2);
    return d.Value(hcThreeOfAKind);
  }
  if (pairs.size >= 2) {
    d.Push(pairs[0] + 2, 2);
    d.Push(pairs[1] + 2, 2);
    const auto rest = RanksWith(c, 1, pairs[0], pairs[1]);
    if (!rest.empty()) d.Push(rest[0] + 2);
    return d.Value(hcTwoPair);
  }
  if (pairs.size == 1) {
    d.Push(pairs[0] + 2, 2);
    for (int r : RanksWith(c, 1, pairs[0])) d.Push(r + 2);
    return d.Value(hcPair);
  }
  for (int r : RanksWith(c, 1)) d.Push(r + 2);
  return d.Value(bits ? hcHighCard : 0);
}

// Best flush or straight flush among a suit's rank bits (five or more).
std::uint32_t FlushOfBits(std::uint32_t bits, bool sixPlus) {
  if (std::popcount(bits) < 5) return 0;
  if (const std::uint32_t s = StraightDigits(bits, sixPlus)) return hcStraightFlush * kCategoryUnit + s;
  Digits d;
  for (int r = kAceIdx; r >= 0; --r) {
    if (bits & (1u << r)) d.Push(r + 2);
  }
  return d.Value(FlushCategory(sixPlus));
}

// Best razz hand of up to seven cards: while more than five remain, drop a
// card of the largest group (highest rank first), or else the highest card.
std::uint32_t RazzOfCounts(const Counts& byIndex) {
  std::array<int, 14> c{};  // by razz rank 1..13, ace = 1
  int total = 0;
  for (int r = 0; r < 13; ++r) {
    c[r == kAceIdx ? 1 : r + 2] = byIndex[r];
    total += byIndex[r];
  }
  for (; total > 5; --total) {
    int drop = 0;
    for (int rank = 13; rank >= 1; --rank) {
      if (c[rank] > 0 && (drop == 0 || c[rank] > c[drop])) drop = rank;
    }
    --c[drop];
  }
  Digits d;
  int maxGroup = 0;
  int pairCount = 0;
  for (int size = 4; size >= 1; --size) {
    for (int rank = 13; rank >= 1; --rank) {
      if (c[rank] != size) continue;
      d.Push(rank, size);
      maxGroup = std::max(maxGroup, size);
      if (size == 2) ++pairCount;
    }
  }
  int category = hcHighCard;
  if (maxGroup == 4) {
    category = hcFourOfAKind;
  } else if (maxGroup == 3) {
    category = pairCount > 0 ? hcFullHouse : hcThreeOfAKind;
  } else if (pairCount == 2) {
    category = hcTwoPair;
  } else if (pairCount == 1) {
    category = hcPair;
  } else if (total == 0) {
    category = 0;
  }
  return d.Value(category);
}

// The best eight-or-better low of a set of ace..eight bits, or kNoLow.
std::uint32_t LowOfBits(std::uint32_t bits) {
  if (std::popcount(bits) < 5) return kNoLow;
  std::uint32_t v = 0;
  int taken = 0;
  for (int b = 0; b < 8 && taken < 5; ++b) {
    if (bits & (1u << b)) {
      v |= static_cast<std::uint32_t>(b + 1) << (4 * taken);
      ++taken;
    }
  }
  return v;
}

// ---- Hashing ----

inline std::uint32_t Row(std::uint64_t a) { return static_cast<std::uint32_t>(a >> (64 - kRowBits)); }
inline std::uint32_t Hash2(std::uint64_t a) {
  return static_cast<std::uint32_t>(a >> (64 - kRowBits - kSlotBits)) & (kSlotCount - 1);
}

template <class F>
void ForEachMultiset(F&& f) {
  Counts c{};
  auto rec = [&](auto&& self, int r, int total) -> void {
    if (r == 13) {
      f(c);
      return;
    }
    for (int k = 0; k <= 4 && total + k <= 7; ++k) {
      c[r] = static_cast<std::uint8_t>(k);
      self(self, r + 1, total + k);
    }
    c[r] = 0;
  };
  rec(rec, 0, 0);
}

std::uint64_t KeyOf(const Counts& c) {
  std::uint64_t key = 0;
  for (int r = 0; r < 13; ++r) key += c[r] * kRankMult[r];
  return key * kHashMul;
}

// Rank symbols: 0 = no card, 1..13 = rank index + 1. Pairs, triples and
// boards of symbols are numbered in the order they are enumerated.
void BuildOmahaHigh(Tables& t) {
  std::vector<std::array<int, 2>> pairs;
  for (int x = 0; x < 14; ++x) {
    for (int y = x; y < 14; ++y) {
      t.pairClass[x * 14 + y] = t.pairClass[y * 14 + x] = static_cast<std::uint8_t>(pairs.size());
      pairs.push_back({x, y});
    }
  }
  std::vector<std::array<int, 3>> triples;
  std::vector<int> tripleId(14 * 14 * 14);  // by ascending symbols
  for (int x = 0; x < 14; ++x) {
    for (int y = x; y < 14; ++y) {
      for (int z = y; z < 14; ++z) {
        tripleId[(x * 14 + y) * 14 + z] = static_cast<int>(triples.size());
        triples.push_back({x, y, z});
      }
    }
  }
  const auto add = [](Counts& c, int sym) {
    if (sym) ++c[sym - 1];
  };
  std::vector<std::uint32_t> pairTriple(pairs.size() * triples.size());
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    for (std::size_t q = 0; q < triples.size(); ++q) {
      Counts c{};
      for (int sym : pairs[p]) add(c, sym);
      for (int sym : triples[q]) add(c, sym);
      pairTriple[p * triples.size() + q] = HighOfCounts(c, false);
    }
  }
  std::vector<std::uint32_t> values = pairTriple;
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  if (values.size() > t.omahaValue.size()) throw std::logic_error("hand evaluator: too many omaha values");
  std::copy(values.begin(), values.end(), t.omahaValue.begin());
  // By triple, then pair, so that a board's row is built from whole rows.
  std::vector<std::uint16_t> tripleRow(pairTriple.size());
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    for (std::size_t q = 0; q < triples.size(); ++q) {
      const auto at = std::lower_bound(values.begin(), values.end(), pairTriple[p * triples.size() + q]);
      tripleRow[q * kOmahaPairs + p] = static_cast<std::uint16_t>(at - values.begin());
    }
  }

  int board = 0;
  std::array<int, 5> s{};
  for (s[0] = 0; s[0] < 14; ++s[0]) {
    for (s[1] = s[0]; s[1] < 14; ++s[1]) {
      for (s[2] = s[1]; s[2] < 14; ++s[2]) {
        for (s[3] = s[2]; s[3] < 14; ++s[3]) {
          for (s[4] = s[3]; s[4] < 14; ++s[4]) {
            if (s[0] != 0 && s[0] == s[4]) continue;  // five of one rank
            Counts c{};
            for (int sym : s) add(c, sym);
            const std::uint64_t a = KeyOf(c);
            t.boardClass[Hash2(a) ^ t.disp[Row(a)]] = static_cast<std::uint16_t>(board);
            std::array<int, 10> qs{};
            int nq = 0;
            for (int i = 0; i < 5; ++i) {
              for (int j = i + 1; j < 5; ++j) {
                for (int k = j + 1; k < 5; ++k) qs[nq++] = tripleId[(s[i] * 14 + s[j]) * 14 + s[k]];
              }
            }
            std::sort(qs.begin(), qs.end());
            std::uint16_t* row = &t.omahaRows[static_cast<std::size_t>(board) * kOmahaPairs];
            for (int i = 0; i < nq; ++i) {
              if (i > 0 && qs[i] == qs[i - 1]) continue;
              const std::uint16_t* from = &tripleRow[static_cast<std::size_t>(qs[i]) * kOmahaPairs];
              for (int p = 0; p < kOmahaPairs; ++p) row[p] = std::max(row[p], from[p]);
            }
            ++board;
          }
        }
      }
    }
  }
  if (board != kOmahaBoards) throw std::logic_error("hand evaluator: omaha board count");
}

void Build(Tables& t) {
  for (int code = 1; code <= 52; ++code) {
    const int r = CardRank(static_cast<Card>(code)) - 2;
    const int s = CardSuit(static_cast<Card>(code));
    t.cardA[code] = kRankMult[r] * kHashMul + (1ull << (4 * s));
    t.cardB[code] = 1ull << (16 * s + r);
    t.symbol[code] = static_cast<std::uint8_t>(r + 1);
    if (r == kAceIdx) t.lowBit[code] = 1;
    else if (r <= 6) t.lowBit[code] = static_cast<std::uint8_t>(1u << (r + 1));
  }

  // Hash and displace: group the keys by row, then place the fullest rows
  // first, each with the smallest xor that lands all its keys on free slots.
  std::vector<std::vector<std::uint32_t>> rows(1u << kRowBits);
  ForEachMultiset([&](const Counts& c) {
    const std::uint64_t a = KeyOf(c);
    rows[Row(a)].push_back(Hash2(a));
  });
  std::vector<std::uint32_t> order(rows.size());
  for (std::uint32_t r = 0; r < order.size(); ++r) order[r] = r;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t x, std::uint32_t y) { return rows[x].size() > rows[y].size(); });
  std::vector<bool> used(kSlotCount);
  for (std::uint32_t r : order) {
    const auto& keys = rows[r];
    if (keys.empty()) break;
    std::uint32_t d = 0;
    for (; d < 256; ++d) {
      if (std::none_of(keys.begin(), keys.end(), [&](std::uint32_t h) { return used[h ^ d]; })) break;
    }
    if (d == 256) throw std::logic_error("hand evaluator: no displacement for a hash row");
    for (std::uint32_t h : keys) {
      if (used[h ^ d]) throw std::logic_error("hand evaluator: rank keys collide");
      used[h ^ d] = true;
    }
    t.disp[r] = static_cast<std::uint8_t>(d);
  }
  ForEachMultiset([&](const Counts& c) {
    const std::uint64_t a = KeyOf(c);
    const std::uint32_t slot = Hash2(a) ^ t.disp[Row(a)];
    t.high[slot] = HighOfCounts(c, false);
    t.high6[slot] = HighOfCounts(c, true);
    t.razz[slot] = RazzOfCounts(c);
  });
  BuildOmahaHigh(t);

  for (std::uint32_t bits = 0; bits < 8192; ++bits) {
    t.flush[bits] = FlushOfBits(bits, false);
    t.flush6[bits] = FlushOfBits(bits, true);
  }
  for (std::uint32_t bits = 0; bits < 256; ++bits) t.low[bits] = LowOfBits(bits);

  // Omaha low: for every five-rank low, best first, mark each pair of hole
  // and board rank sets that can supply two of its ranks from the hand and
  // the other three from the board.
  std::vector<std::uint32_t> lows;
  for (std::uint32_t bits = 0; bits < 256; ++bits) {
    if (std::popcount(bits) == 5) lows.push_back(bits);
  }
  std::sort(lows.begin(), lows.end(), [&](std::uint32_t x, std::uint32_t y) { return t.low[x] < t.low[y]; });
  t.lowList[0] = kNoLow;
  for (std::size_t li = 0; li < lows.size(); ++li) {
    const std::uint32_t set = lows[li];
    t.lowList[li + 1] = t.low[set];
    for (std::uint32_t fromHand = set;; fromHand = (fromHand - 1) & set) {
      if (std::popcount(fromHand) == 2) {
        const std::uint32_t fromBoard = set & ~fromHand;
        // (x + 1) | mask steps through the supersets of mask in order.
        for (std::uint32_t h = fromHand; h < 256; h = (h + 1) | fromHand) {
          for (std::uint32_t b = fromBoard; b < 256; b = (b + 1) | fromBoard) {
            auto& cell = t.omahaLow[h << 8 | b];
            if (cell == 0) cell = static_cast<std::uint8_t>(li + 1);
          }
        }
      }
      if (fromHand == 0) break;
    }
  }
}

[[gnu::cold, gnu::noinline]] void BuildNow() {
  std::call_once(gBuildOnce, [] { Build(gTables); });
  gReady.store(true, std::memory_order_release);
}

inline bool Ready() { return gReady.load(std::memory_order_acquire); }

// The first evaluation builds the tables and calls the evaluator again.
// Each evaluator tail-calls this from its first line, so that the check
// leaves it a small leaf function with nothing to save.
template <class F, class... Args>
[[gnu::cold, gnu::noinline]] HandValue BuildThen(F evaluate, Args... args) {
  BuildNow();
  return evaluate(args...);
}

// ---- Hot paths ----

inline std::uint32_t Slot(const Tables& t, std::uint64_t a) { return Hash2(a) ^ t.disp[Row(a)]; }

// Nonzero when a suit holds five or more cards: its nibble's top bit.
inline std::uint32_t FlushNibble(std::uint64_t a) {
  return (static_cast<std::uint32_t>(a & 0xFFFF) + kSuitBias) & 0x8888u;
}

// The flush suit's rank bits, from the cards' second words.
template <class Cards>
inline std::uint32_t FlushRanks(const Tables& t, const Cards& cards, std::uint32_t flushNibble) {
  std::uint64_t b = 0;
  for (Card c : cards) b += t.cardB[c];
  const int shift = (std::countr_zero(flushNibble) - 3) * 4;  // nibble 4s+3 -> field 16s
  return static_cast<std::uint32_t>(b >> shift) & 0x1FFFu;
}

template <class Cards>
inline std::uint32_t HighOf(const Tables& t, std::uint64_t a, const Cards& cards, bool sixPlus) {
  if (const std::uint32_t f = FlushNibble(a)) [[unlikely]] {
    return (sixPlus ? t.flush6 : t.flush)[FlushRanks(t, cards, f)];
  }
  return (sixPlus ? t.high6 : t.high)[Slot(t, a)];
}

inline std::uint64_t SumA(const Tables& t, std::span<const Card> cards) {
  std::uint64_t a = 0;
  for (Card c : cards) a += t.cardA[c];
  return a;
}

void RequireAtMostSeven(std::span<const Card> cards) {
  if (cards.size() > 7) throw std::invalid_argument("hand evaluation takes at most seven cards");
}

// The seven stud cards, with the face-down ones blanked unless all show.
inline std::array<Card, 7> StudCards(std::span<const Card, 7> c, bool showAll) {
  if (showAll) return {c[0], c[1], c[2], c[3], c[4], c[5], c[6]};
  return {kNoCard, kNoCard, c[2], c[3], c[4], c[5], kNoCard};
}

// Best flush of exactly three board and two hole cards, 0 when none.
std::uint32_t OmahaFlush(const Tables& t, std::span<const Card, 5> board, std::span<const Card> hole) {
  std::array<int, 4> boardSuits{};
  for (Card c : board) {
    if (IsRealCard(c)) ++boardSuits[CardSuit(c)];
  }
  const auto most = std::max_element(boardSuits.begin(), boardSuits.end());
  if (*most < 3) return 0;
  const int suit = static_cast<int>(most - boardSuits.begin());
  std::array<std::uint32_t, 5> bb{};
  std::array<std::uint32_t, 6> hb{};
  int nb = 0;
  int nh = 0;
  for (Card c : board) {
    if (CardSuit(c) == suit) bb[nb++] = 1u << (CardRank(c) - 2);
  }
  for (Card c : hole) {
    if (CardSuit(c) == suit) hb[nh++] = 1u << (CardRank(c) - 2);
  }
  if (nh < 2) return 0;
  std::uint32_t best = 0;
  for (int i = 0; i < nb; ++i) {
    for (int j = i + 1; j < nb; ++j) {
      for (int k = j + 1; k < nb; ++k) {
        const std::uint32_t three = bb[i] | bb[j] | bb[k];
        for (int x = 0; x < nh; ++x) {
          for (int y = x + 1; y < nh; ++y) best = std::max(best, t.flush[three | hb[x] | hb[y]]);
        }
      }
    }
  }
  return best;
}

// Out of line, so that the common path keeps no card in a register.
[[gnu::noinline]] HandValue HoldemFlush(std::span<const Card, 5> board, std::span<const Card, 2> hole,
                                        std::uint32_t flushNibble, bool sixPlus) {
  const std::array<Card, 7> cards = {board[0], board[1], board[2], board[3], board[4], hole[0], hole[1]};
  const auto& flush = sixPlus ? gTables.flush6 : gTables.flush;
  return static_cast<HandValue>(flush[FlushRanks(gTables, cards, flushNibble)]);
}

}  // namespace

void InitEvaluator() {
  if (!Ready()) BuildNow();
}

std::size_t EvaluatorTableBytes() { return sizeof(Tables); }

HandValue HoldemValue(std::span<const Card, 5> board, std::span<const Card, 2> hole, bool sixPlus) {
  if (!Ready()) [[unlikely]] return BuildThen(HoldemValue, board, hole, sixPlus);
  const Tables& t = gTables;
  const std::uint64_t* A = t.cardA.data();
  const std::uint64_t a =
      A[board[0]] + A[board[1]] + A[board[2]] + A[board[3]] + A[board[4]] + A[hole[0]] + A[hole[1]];
  if (const std::uint32_t f = FlushNibble(a)) [[unlikely]] return HoldemFlush(board, hole, f, sixPlus);
  return static_cast<HandValue>((sixPlus ? t.high6 : t.high)[Slot(t, a)]);
}

HandValue OmahaValue(std::span<const Card, 5> board, std::span<const Card> hole) {
  if (!Ready()) [[unlikely]] return BuildThen(OmahaValue, board, hole);
  const Tables& t = gTables;
  const std::uint64_t* A = t.cardA.data();
  const std::size_t n = std::min<std::size_t>(hole.size(), 6);
  const std::uint64_t boardA = A[board[0]] + A[board[1]] + A[board[2]] + A[board[3]] + A[board[4]];
  const std::size_t boardClass = t.boardClass[Slot(t, boardA)];
  const std::uint16_t* row = &t.omahaRows[boardClass * kOmahaPairs];
  std::array<int, 6> sym{};
  std::uint64_t holeA = 0;
  for (std::size_t i = 0; i < n; ++i) {
    sym[i] = t.symbol[hole[i]];
    holeA += A[hole[i]];
  }
  std::uint32_t best = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      best = std::max<std::uint32_t>(best, row[t.pairClass[sym[i] * 14 + sym[j]]]);
    }
  }
  std::uint32_t value = n >= 2 ? t.omahaValue[best] : 0;
  // A flush needs three board cards and two hole cards of one suit.
  if (const std::uint32_t three = ((boardA & 0xFFFF) + 0x5555) & 0x8888) [[unlikely]] {
    const int suitShift = std::countr_zero(three) - 3;
    if (((holeA >> suitShift) & 0xF) >= 2) value = std::max(value, OmahaFlush(t, board, hole.first(n)));
  }
  return static_cast<HandValue>(value);
}

HandValue StudValue(std::span<const Card, 7> cards, bool showAll) {
  if (!Ready()) [[unlikely]] return BuildThen(StudValue, cards, showAll);
  const Tables& t = gTables;
  const auto c = StudCards(cards, showAll);
  return static_cast<HandValue>(HighOf(t, SumA(t, c), c, false));
}

HandValue RazzValue(std::span<const Card, 7> cards, bool showAll) {
  if (!Ready()) [[unlikely]] return BuildThen(RazzValue, cards, showAll);
  const Tables& t = gTables;
  return static_cast<HandValue>(t.razz[Slot(t, SumA(t, StudCards(cards, showAll)))]);
}

HandValue OmahaLowValue(std::span<const Card, 5> board, std::span<const Card> hole) {
  if (!Ready()) [[unlikely]] return BuildThen(OmahaLowValue, board, hole);
  const Tables& t = gTables;
  std::uint32_t h = 0;
  std::uint32_t b = 0;
  for (Card c : hole.first(std::min<std::size_t>(hole.size(), 6))) h |= t.lowBit[c];
  for (Card c : board) b |= t.lowBit[c];
  return static_cast<HandValue>(t.lowList[t.omahaLow[h << 8 | b]]);
}

HandValue StudLowValue(std::span<const Card, 7> cards) {
  if (!Ready()) [[unlikely]] return BuildThen(StudLowValue, cards);
  const Tables& t = gTables;
  std::uint32_t bits = 0;
  for (Card c : cards) bits |= t.lowBit[c];
  return static_cast<HandValue>(t.low[bits]);
}

HandValue HighValueOf(std::span<const Card> cards, bool sixPlus) {
  RequireAtMostSeven(cards);
  if (!Ready()) [[unlikely]] return BuildThen(HighValueOf, cards, sixPlus);
  const Tables& t = gTables;
  return static_cast<HandValue>(HighOf(t, SumA(t, cards), cards, sixPlus));
}

HandValue RazzValueOf(std::span<const Card> cards) {
  RequireAtMostSeven(cards);
  if (!Ready()) [[unlikely]] return BuildThen(RazzValueOf, cards);
  const Tables& t = gTables;
  return static_cast<HandValue>(t.razz[Slot(t, SumA(t, cards))]);
}

HandValue LowValueOf(std::span<const Card> cards) {
  RequireAtMostSeven(cards);
  if (!Ready()) [[unlikely]] return BuildThen(LowValueOf, cards);
  const Tables& t = gTables;
  std::uint32_t bits = 0;
  for (Card c : cards) bits |= t.lowBit[c];
  return static_cast<HandValue>(t.low[bits]);
}

}  // namespace vl
