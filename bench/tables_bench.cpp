// What open ring tables cost: a thousand idle tables (no players) left alone
// for two seconds — the process CPU they use as a share of one core, the
// resident memory and address space each adds, and the threads of the
// process while they are open (the tables run on the pool's workers, so
// this stays the pool's size, not one per table) — and how long a request
// takes from the queue to a table that was asleep.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tables/ring_table.h"

namespace {

class TNoLedger : public vl::ITableLedger {
 public:
  vl::TAmount Available(const std::string&) override { return -1; }
  bool TakeBuyIn(const std::string&, vl::TAmount, const std::string&) override { return false; }
  vl::TAmount TakeAddChips(const std::string&, vl::TAmount, vl::TAmount, const std::string&) override { return 0; }
  bool PayOut(const std::string&, vl::TAmount, const std::string&) override { return true; }
  void Rake(vl::TAmount, const std::string&) override {}
};

// VmRSS or VmSize of this process in kB.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return 0;
}

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') ++n;
    closedir(d);
  }
  return n;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_IdleTables(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  TNoLedger ledger;
  vl::ITableOutbox outbox;
  vl::IHandHistory history;
  vl::TLogData log({}, false);
  for (auto _ : state) {
    const long rss0 = StatusKb("VmRSS:"), vm0 = StatusKb("VmSize:");
    const int threads0 = ThreadCount();
    std::vector<std::unique_ptr<vl::TRingTable>> tables;
    for (int i = 0; i < count; ++i) {
      vl::TRingDefinition def;
      def.FGameID = "Idle " + std::to_string(i);
      tables.push_back(std::make_unique<vl::TRingTable>(def, ledger, outbox, history, log, vl::TRingTableOptions{}));
      tables.back()->StartGame("bench");
    }
    for (auto& t : tables) t->WaitQuiet();
    const long rss1 = StatusKb("VmRSS:"), vm1 = StatusKb("VmSize:");
    const int threads1 = ThreadCount();
    const double cpu0 = CpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    state.counters["core_percent"] = 100.0 * cpu / wall;
    state.counters["rss_kB_per_table"] = static_cast<double>(rss1 - rss0) / count;
    state.counters["vm_kB_per_table"] = static_cast<double>(vm1 - vm0) / count;
    state.counters["threads_before"] = threads0;
    state.counters["threads_open"] = threads1;
    state.PauseTiming();
    tables.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_IdleTables)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A request reaching a sleeping table and the table asleep again.
void BM_RequestWakesTable(benchmark::State& state) {
  TNoLedger ledger;
  vl::ITableOutbox outbox;
  vl::IHandHistory history;
  vl::TLogData log({}, false);
  vl::TRingDefinition def;
  def.FGameID = "Wake";
  vl::TRingTable table(def, ledger, outbox, history, log, vl::TRingTableOptions{});
  table.StartGame("bench");
  table.WaitQuiet();
  bool join = true;
  for (auto _ : state) {
    table.Request({.command = join ? vl::TTableCommand::tcRegister : vl::TTableCommand::tcUnregister, .player = "p"});
    join = !join;
    table.WaitQuiet();
  }
}
BENCHMARK(BM_RequestWakesTable)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
