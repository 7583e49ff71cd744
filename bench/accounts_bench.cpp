// Money on the hot path: bookings per second while both writers run, and how
// many rows per second the writers put on disk.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "accounts/accounts_manager.h"
#include "accounts/player_data.h"

#include "temp_folder.h"

namespace {

using TBenchFolder = vl::testing::TempFolder;

// Both stores open in a folder of their own, with accounts to book on.
struct TBenchStores {
  explicit TBenchStores(int accounts) : log({}, false), playerData(log), manager(playerData, log, updates) {
    manager.LoadAccounts(dir.Path());
    playerData.OpenDB(dir.Path());
    for (int i = 0; i < accounts; ++i) refs.push_back(manager.AddAccount("player" + std::to_string(i)));
  }
  ~TBenchStores() {
    refs.clear();
    manager.Close();
    playerData.Close();
  }
  TBenchFolder dir;
  vl::TLogData log;
  vl::TGUIUpdate updates;
  vl::TPlayerData playerData;
  vl::TAccountsManager manager;
  std::vector<vl::VLRef<vl::TAccountData>> refs;
};

// A buy-in and a cash-out per iteration: two bookings, each changing an
// account and the ring account, queuing both rows and a transaction.
void BM_BookingsWithWritersRunning(benchmark::State& state) {
  static std::unique_ptr<TBenchStores> stores;
  if (state.thread_index() == 0) stores = std::make_unique<TBenchStores>(200);
  std::size_t i = static_cast<std::size_t>(state.thread_index()) * 37;
  for (auto _ : state) {
    auto& acct = *stores->refs[i++ % stores->refs.size()];
    benchmark::DoNotOptimize(
        stores->manager.Book({vl::hkRing, acct, vl::TCurrency::Primary, 1'000'000, "Ring cash-out"}));
    benchmark::DoNotOptimize(
        stores->manager.Book({acct, vl::hkRing, vl::TCurrency::Primary, 500'000, "Ring buy-in", vl::negSkip}));
  }
  state.SetItemsProcessed(state.iterations() * 2);
  // After the timed loop: let the writers catch up, then close.
  if (state.thread_index() == 0) {
    stores->manager.Flush();
    stores->playerData.Flush();
    stores.reset();
  }
}
BENCHMARK(BM_BookingsWithWritersRunning)->Threads(1)->Threads(2)->UseRealTime();

// Rows per second through the Accounts.db writer: every account's row queued,
// then waited for until committed.
void BM_AccountsWriterRows(benchmark::State& state) {
  TBenchStores stores(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    stores.manager.SaveAccounts(true);
    stores.manager.Flush();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AccountsWriterRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rows per second through the PlayerData.db writer (transaction records).
void BM_PlayerDataWriterRows(benchmark::State& state) {
  TBenchStores stores(0);
  const auto rows = state.range(0);
  for (auto _ : state) {
    for (std::int64_t r = 0; r < rows; ++r) {
      stores.playerData.AddTransaction("player" + std::to_string(r % 500), "Primary", "-50", "1250", "Ring buy-in");
    }
    stores.playerData.Flush();
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_PlayerDataWriterRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
