// The costs on the hot paths of every thread: a log entry, queuing a store
// write, and the writer's batch.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/db/queued_store.h"
#include "core/logs/log_data.h"

#include "temp_folder.h"

namespace {

using TBenchFolder = vl::testing::TempFolder;

// Each entry's text carries a running counter, so no two logged events are the same, unlike the
// repeated error timed next.
void BM_LogAddEvent(benchmark::State& state) {
  TBenchFolder dir;
  vl::TLogData log(dir.Path());
  std::int64_t i = 0;
  for (auto _ : state) log.AddEvent("Table", "Player seated at table Ring " + std::to_string(++i));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogAddEvent);

// Every iteration logs the identical error text, timing the path taken for a message that repeats.
void BM_LogAddErrorDuplicate(benchmark::State& state) {
  TBenchFolder dir;
  vl::TLogData log(dir.Path());
  for (auto _ : state) log.AddError("The same failure over and over");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogAddErrorDuplicate);

class TBenchStore : public vl::TQueuedStore {
 public:
  // One table and one named statement, PlayerUpdate, whose two placeholders take the name and
  // balance passed to Queue.
  explicit TBenchStore(vl::TLogData& log)
      : TQueuedStore("Bench.db", "VL_Bench", {"CREATE TABLE Players (Name TEXT PRIMARY KEY, Balance TEXT)"},
                     {{"PlayerUpdate", "REPLACE INTO Players (Name, Balance) VALUES(?, ?)"}}, log) {}
};

void BM_QueueWrite(benchmark::State& state) {
  TBenchFolder dir;
  vl::TLogData log({}, false);
  TBenchStore store(log);
  store.Open(dir.Path());
  // With the writer stopped, rows leave the queue only where this benchmark calls WriteBatch
  // itself.
  store.StopWriter();
  std::int64_t i = 0;
  for (auto _ : state) {
    // Names cycle through player0 to player999, so the batches keep replacing the same thousand
    // rows.
    store.Queue("PlayerUpdate", {"player" + std::to_string(++i % 1000), "100.0000"});
    // Every 100000 queued rows the queue is written out with the timer paused, so only Queue is
    // timed.
    if (i % 100000 == 0) {
      state.PauseTiming();
      store.WriteBatch();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueueWrite);

void BM_WriteBatch(benchmark::State& state) {
  TBenchFolder dir;
  vl::TLogData log({}, false);
  TBenchStore store(log);
  store.Open(dir.Path());
  store.StopWriter();
  const auto batch = state.range(0);
  for (auto _ : state) {
    // Queuing the batch rows is kept out of the timing; only the WriteBatch that follows is
    // measured.
    state.PauseTiming();
    for (std::int64_t i = 0; i < batch; ++i) store.Queue("PlayerUpdate", {"player" + std::to_string(i), "1"});
    state.ResumeTiming();
    store.WriteBatch();
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_WriteBatch)->Arg(1)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
