// Hand evaluation speed over pre-generated random hands (system card codes).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "rules/cards.h"
#include "rules/evaluator.h"
#include "rules/random.h"

namespace {

constexpr std::size_t kHands = 1 << 16;  // a power of two, so the index wraps with a mask

// kHands deals of `count` distinct cards each from a deck of 52 (or the
// 36-card deck), laid out one deal after another.
std::vector<vl::Card> Deals(int count, bool sixPlus, unsigned seed) {
  // A fixed seed gives the same deals on every run, and each benchmark passes its own seed, so
  // their deals differ.
  std::mt19937 rng(seed);
  std::vector<vl::Card> deck(sixPlus ? 36 : 52);
  // Card codes are consecutive: 1 to 52 for the full deck, 17 to 52 for the 36-card deck.
  std::iota(deck.begin(), deck.end(), vl::Card(sixPlus ? 17 : 1));
  std::vector<vl::Card> out;
  out.reserve(kHands * count);
  // The deck is not reset between deals; it stays a permutation, so each deal still holds distinct
  // cards.
  for (std::size_t h = 0; h < kHands; ++h) {
    for (int k = 0; k < count; ++k) {
      // A partial Fisher-Yates shuffle: position k takes a card drawn uniformly from positions k
      // to the end, so the first count cards are distinct.
      std::uniform_int_distribution<int> pick(k, static_cast<int>(deck.size()) - 1);
      std::swap(deck[k], deck[pick(rng)]);
      out.push_back(deck[k]);
    }
  }
  return out;
}

void BM_TableBuild(benchmark::State& state) {
  // Each iteration calls InitEvaluator; with one iteration, this times only the first call.
  for (auto _ : state) vl::InitEvaluator();
  state.counters["table_bytes"] = static_cast<double>(vl::EvaluatorTableBytes());
}
// The first evaluation builds the tables; one iteration times that build.
BENCHMARK(BM_TableBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

template <int BoardCards>
void HoldemBench(benchmark::State& state, bool sixPlus) {
  vl::InitEvaluator();
  // Seven cards per deal: the first BoardCards go to the board and cards 5 and 6 to the hole, so
  // BM_Holdem5 evaluates 3+2 cards and BM_Holdem7 5+2.
  const auto deals = Deals(7, sixPlus, 1);
  std::vector<std::array<vl::Card, 5>> boards(kHands);
  std::vector<std::array<vl::Card, 2>> holes(kHands);
  for (std::size_t h = 0; h < kHands; ++h) {
    for (int k = 0; k < BoardCards; ++k) boards[h][k] = deals[h * 7 + k];
    holes[h] = {deals[h * 7 + 5], deals[h * 7 + 6]};
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vl::HoldemValue(boards[i], holes[i], sixPlus));
    // Wraps 65535 back to 0 without a division, cycling over all kHands deals.
    i = (i + 1) & (kHands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Holdem5(benchmark::State& state) { HoldemBench<3>(state, false); }
void BM_Holdem7(benchmark::State& state) { HoldemBench<5>(state, false); }
void BM_Holdem6Plus7(benchmark::State& state) { HoldemBench<5>(state, true); }
BENCHMARK(BM_Holdem5);
BENCHMARK(BM_Holdem7);
BENCHMARK(BM_Holdem6Plus7);

void OmahaBench(benchmark::State& state, int holeCards, bool hiLo) {
  vl::InitEvaluator();
  // Each deal is the 5 board cards followed by the hole cards; with holeCards 6, n is 11 and deal
  // i starts at deals[i*11].
  const int n = 5 + holeCards;
  const auto deals = Deals(n, false, 2);
  std::size_t i = 0;
  for (auto _ : state) {
    const vl::Card* d = &deals[i * n];
    const std::span<const vl::Card, 5> board(d, 5);
    const std::span<const vl::Card> hole(d + 5, holeCards);
    benchmark::DoNotOptimize(vl::OmahaValue(board, hole));
    // Hi-lo runs count both evaluations as one item, so their rate compares directly with the
    // high-only runs.
    if (hiLo) benchmark::DoNotOptimize(vl::OmahaLowValue(board, hole));
    i = (i + 1) & (kHands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Omaha4(benchmark::State& state) { OmahaBench(state, 4, false); }
void BM_Omaha5(benchmark::State& state) { OmahaBench(state, 5, false); }
void BM_Omaha6(benchmark::State& state) { OmahaBench(state, 6, false); }
void BM_Omaha4HiLo(benchmark::State& state) { OmahaBench(state, 4, true); }
void BM_Omaha6HiLo(benchmark::State& state) { OmahaBench(state, 6, true); }
BENCHMARK(BM_Omaha4);
BENCHMARK(BM_Omaha5);
BENCHMARK(BM_Omaha6);
BENCHMARK(BM_Omaha4HiLo);
BENCHMARK(BM_Omaha6HiLo);

template <class F>
void SevenCardBench(benchmark::State& state, F evaluate) {
  vl::InitEvaluator();
  const auto deals = Deals(7, false, 3);
  std::size_t i = 0;
  for (auto _ : state) {
    // Deal i is the seven cards starting at deals[i*7].
    benchmark::DoNotOptimize(evaluate(std::span<const vl::Card, 7>(&deals[i * 7], 7)));
    i = (i + 1) & (kHands - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Stud(benchmark::State& state) {
  SevenCardBench(state, [](std::span<const vl::Card, 7> c) { return vl::StudValue(c, true); });
}
void BM_StudShowing(benchmark::State& state) {
  SevenCardBench(state, [](std::span<const vl::Card, 7> c) { return vl::StudValue(c, false); });
}
void BM_Razz(benchmark::State& state) {
  SevenCardBench(state, [](std::span<const vl::Card, 7> c) { return vl::RazzValue(c, true); });
}
void BM_StudLow(benchmark::State& state) {
  SevenCardBench(state, [](std::span<const vl::Card, 7> c) { return vl::StudLowValue(c); });
}
void BM_StudHiLo(benchmark::State& state) {
  // XOR folds both results into one value handed to DoNotOptimize, so neither evaluation can be
  // dropped.
  SevenCardBench(state, [](std::span<const vl::Card, 7> c) { return vl::StudValue(c, true) ^ vl::StudLowValue(c); });
}
BENCHMARK(BM_Stud);
BENCHMARK(BM_StudShowing);
BENCHMARK(BM_Razz);
BENCHMARK(BM_StudLow);
BENCHMARK(BM_StudHiLo);

void BM_ShuffleDeck(benchmark::State& state) {
  static const std::array<std::uint8_t, 4> key = {1, 2, 3, 4};
  // The random source is set up with a fixed key before the deck is built.
  vl::InitRandomWithKey(key);
  vl::TCardDeck deck = vl::NewDeck();
  for (auto _ : state) benchmark::DoNotOptimize(vl::ShuffleDeck(deck));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShuffleDeck);

}  // namespace
