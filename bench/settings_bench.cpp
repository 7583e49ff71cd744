// Settings are read on every message and every hand: a read must cost one
// shared lock and a short copy, and a read by key (the helpers' view) a
// binary search on top.

#include <benchmark/benchmark.h>

#include "core/helpers/settings_view.h"
#include "core/settings/settings_table.h"

namespace {

void BM_GetiValue(benchmark::State& state) {
  const vl::TSysVar& var = vl::SysVar(vl::vtMaxSessions);
  for (auto _ : state) benchmark::DoNotOptimize(var.GetiValue());
}
BENCHMARK(BM_GetiValue)->ThreadRange(1, 4);

void BM_GetbValue(benchmark::State& state) {
  const vl::TSysVar& var = vl::SysVar(vl::vtAllowLurkers);
  for (auto _ : state) benchmark::DoNotOptimize(var.GetbValue());
}
BENCHMARK(BM_GetbValue)->ThreadRange(1, 4);

void BM_GetsValue(benchmark::State& state) {
  const vl::TSysVar& var = vl::SysVar(vl::vtFontFamily);
  for (auto _ : state) benchmark::DoNotOptimize(var.GetsValue());
}
BENCHMARK(BM_GetsValue);

void BM_ReadThroughView(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vl::SettingInt("LogErrorDupes", 0));
}
BENCHMARK(BM_ReadThroughView);

void BM_FindByKey(benchmark::State& state) {
  vl::TSettingsTable& table = vl::Settings();
  for (auto _ : state) benchmark::DoNotOptimize(table.Find("callbacklobbychatregex"));
}
BENCHMARK(BM_FindByKey);

void BM_Validate(benchmark::State& state) {
  const vl::TSysVar& var = vl::SysVar(vl::vtBalanceNegative);
  for (auto _ : state) benchmark::DoNotOptimize(var.Validate("Yes"));
}
BENCHMARK(BM_Validate);

}  // namespace
