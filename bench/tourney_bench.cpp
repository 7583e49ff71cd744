// The tournament arithmetic: the ICM equities of a final table (the chop
// offer computes them once per vote; the goal is well under 0.1 ms for 10
// players).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tourney/chop.h"

namespace vl {
namespace {

void BM_IcmEquities(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<std::int64_t> stacks;
  std::vector<TAmount> prizes;
  for (std::size_t i = 0; i < n; ++i) {
    stacks.push_back(static_cast<std::int64_t>(15000 + 7919 * i % 40000));
    prizes.push_back(static_cast<TAmount>((n - i) * 1000 * kChip));
  }
  for (auto _ : state) {
    auto equities = IcmEquities(stacks, prizes);
    benchmark::DoNotOptimize(equities);
  }
}
BENCHMARK(BM_IcmEquities)->Arg(3)->Arg(6)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_IcmChopOffer10(benchmark::State& state) {
  std::vector<TChopPlayer> seated;
  std::vector<TAmount> prizes;
  for (int i = 0; i < 10; ++i) {
    seated.push_back({"player" + std::to_string(i), 20000 + 3571 * i % 50000});
    prizes.push_back((10 - i) * 1234 * kChip + 56 * (kChip / 100));
  }
  for (auto _ : state) {
    auto offer = IcmChopOffer(seated, prizes, 10, kChip / 100);
    benchmark::DoNotOptimize(offer);
  }
}
BENCHMARK(BM_IcmChopOffer10)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vl
