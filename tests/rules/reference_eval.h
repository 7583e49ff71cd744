#pragma once
// A plain evaluator written straight from the rules, for checking the fast
// one: every five-card subset is valued on its own and the best is kept.
// Slow on purpose (no tables); shares no code with the evaluator under test.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "rules/cards.h"

namespace vl::ref {

constexpr int kNoLow = 0xFFFFFF;

inline int RankOf(Card c) { return (c - 1) / 4 + 2; }
inline int SuitOf(Card c) { return (c - 1) % 4; }
inline bool Present(Card c) { return c >= 1 && c <= 52; }

// Up to five cards.
struct Hand {
  std::array<Card, 5> card{};
  int size = 0;
  void Add(Card c) {
    if (Present(c)) card[size++] = c;
  }
};

struct Digits {
  std::array<int, 5> d{};
  int size = 0;
  void Push(int rank, int times) {
    for (int k = 0; k < times; ++k) d[size++] = rank;
  }
  int Pack(int category) const {
    int v = category;
    for (int x : d) v = v * 16 + x;
    return v;
  }
};

// Ranks grouped: bigger groups first, then higher rank first. Counts are by
// rank 1..14; returns the largest and second largest group sizes.
inline std::pair<int, int> Group(const std::array<int, 15>& count, Digits& digits) {
  int first = 0;
  int second = 0;
  for (int size = 4; size >= 1; --size) {
    for (int r = 14; r >= 1; --r) {
      if (count[r] != size) continue;
      digits.Push(r, size);
      if (first == 0) first = size;
      else if (second == 0) second = size;
    }
  }
  return {first, second};
}

inline int HighOfFive(const Hand& h, bool sixPlus) {
  if (h.size == 0) return 0;
  std::array<int, 15> count{};
  for (int i = 0; i < h.size; ++i) ++count[RankOf(h.card[i])];
  Digits digits;
  const auto [first, second] = Group(count, digits);
  bool flush = h.size == 5;
  for (int i = 1; i < h.size; ++i) flush = flush && SuitOf(h.card[i]) == SuitOf(h.card[0]);
  bool straight = false;
  if (h.size == 5 && first == 1) {
    const auto& d = digits.d;  // five distinct ranks, high to low
    if (d[0] - d[4] == 4) straight = true;
    if (d == std::array<int, 5>{14, 5, 4, 3, 2}) {
      straight = true;
      digits.d = {5, 4, 3, 2, 1};
    }
    if (sixPlus && d == std::array<int, 5>{14, 9, 8, 7, 6}) {
      straight = true;
      digits.d = {9, 8, 7, 6, 5};
    }
  }
  int cat = 1;
  if (straight && flush) cat = 9;
  else if (first == 4) cat = 8;
  else if (first == 3 && second == 2) cat = sixPlus ? 6 : 7;
  else if (flush) cat = sixPlus ? 7 : 6;
  else if (straight) cat = 5;
  else if (first == 3) cat = 4;
  else if (first == 2 && second == 2) cat = 3;
  else if (first == 2) cat = 2;
  return digits.Pack(cat);
}

inline int RazzOfFive(const Hand& h) {
  if (h.size == 0) return 0;
  std::array<int, 15> count{};
  for (int i = 0; i < h.size; ++i) {
    const int r = RankOf(h.card[i]);
    ++count[r == 14 ? 1 : r];
  }
  Digits digits;
  const auto [first, second] = Group(count, digits);
  int cat = 1;
  if (first == 4) cat = 8;
  else if (first == 3 && second == 2) cat = 7;
  else if (first == 3) cat = 4;
  else if (first == 2 && second == 2) cat = 3;
  else if (first == 2) cat = 2;
  return digits.Pack(cat);
}

inline int LowOfFive(const Hand& h) {
  if (h.size != 5) return kNoLow;
  std::array<int, 15> count{};
  for (int i = 0; i < 5; ++i) {
    const int r = RankOf(h.card[i]);
    if (++count[r == 14 ? 1 : r] > 1) return kNoLow;
  }
  Digits digits;
  for (int r = 13; r >= 1; --r) {
    if (count[r] && r > 8) return kNoLow;
    if (count[r]) digits.Push(r, 1);
  }
  return digits.Pack(0);
}

// Every way of choosing min(5, present) of the present cards.
template <class F>
void ForEachFive(std::span<const Card> cards, F&& f) {
  std::array<Card, 7> present{};
  int n = 0;
  for (Card c : cards) {
    if (Present(c)) present[n++] = c;
  }
  if (n <= 5) {
    Hand h;
    for (int i = 0; i < n; ++i) h.Add(present[i]);
    f(h);
    return;
  }
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b)
      for (int c = b + 1; c < n; ++c)
        for (int d = c + 1; d < n; ++d)
          for (int e = d + 1; e < n; ++e) {
            Hand h;
            for (Card x : {present[a], present[b], present[c], present[d], present[e]}) h.Add(x);
            f(h);
          }
}

inline int BestHigh(std::span<const Card> cards, bool sixPlus = false) {
  int best = 0;
  ForEachFive(cards, [&](const Hand& h) { best = std::max(best, HighOfFive(h, sixPlus)); });
  return best;
}

inline int BestRazz(std::span<const Card> cards) {
  int best = -1;
  ForEachFive(cards, [&](const Hand& h) {
    const int v = RazzOfFive(h);
    if (best < 0 || v < best) best = v;
  });
  return best;
}

inline int BestLow(std::span<const Card> cards) {
  int best = kNoLow;
  ForEachFive(cards, [&](const Hand& h) { best = std::min(best, LowOfFive(h)); });
  return best;
}

// Exactly two hole cards with exactly three board cards (absent cards
// simply missing from the hand).
template <class F>
void ForEachOmahaHand(std::span<const Card> board, std::span<const Card> hole, F&& f) {
  const int n = static_cast<int>(hole.size());
  for (int x = 0; x < n; ++x)
    for (int y = x + 1; y < n; ++y)
      for (int i = 0; i < 5; ++i)
        for (int j = i + 1; j < 5; ++j)
          for (int k = j + 1; k < 5; ++k) {
            Hand h;
            for (Card c : {hole[x], hole[y], board[i], board[j], board[k]}) h.Add(c);
            f(h);
          }
}

inline int OmahaHigh(std::span<const Card> board, std::span<const Card> hole) {
  int best = 0;
  ForEachOmahaHand(board, hole, [&](const Hand& h) { best = std::max(best, HighOfFive(h, false)); });
  return best;
}

inline int OmahaLow(std::span<const Card> board, std::span<const Card> hole) {
  int best = kNoLow;
  ForEachOmahaHand(board, hole, [&](const Hand& h) { best = std::min(best, LowOfFive(h)); });
  return best;
}

// A hand of exactly the given cards (five or fewer).
inline Hand HandOf(std::span<const Card> cards) {
  Hand h;
  for (Card c : cards) h.Add(c);
  return h;
}

}  // namespace vl::ref
