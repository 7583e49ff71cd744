// The lobby's ring game list under load: 10,000 sessions in the lobby and
// 1,000 running tables whose rows all change every second. One iteration is
// one second of lobby traffic: every table reports its row changed (several
// times), then the game list manager's pass builds the update once per
// language and queues it to every session. The sessions' queues are then
// emptied outside the timing (the transport's share is measured by
// ws_fanout_bench).
//
// Counters: cpu_ms_per_s, the CPU time the lobby costs per second of traffic
// (100 is 10% of one core); bytes_per_s, the lobby bytes queued per second
// over all sessions; update_bytes, one update message.
//
// BM_TourneyLobbySecond does the same for the tournament list: every listed
// tournament's row changes each second (a registration), each tournament's
// texts are brought up to date by the lobby book (the rows rebuilt, the
// information windows not, as their data did not change), and the pass
// sends one update. refresh_ms_per_s is the book's share of the CPU;
// full_list_bytes the whole list a late client gets.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>

#include "core/helpers/amount.h"
#include "accounts/accounts_manager.h"
#include "accounts/player_data.h"
#include "ring/ring_games.h"
#include "sessions/game_list.h"
#include "sessions/player_sessions.h"
#include "sessions/tourney_lobby_book.h"
#include "tables/ring_tables.h"
#include "tourney/tournaments.h"

namespace vl {
namespace {

// Takes every frame and keeps only the count of what a lobby update wrote
// (keep-alives left out).
class TNullConnection final : public IWsConnection {
 public:
  bool SendText(std::string_view text) override {
    if (text != TPlayerOutbox::kKeepAlive) {
      bytes += static_cast<double>(text.size());
      lastSize = static_cast<double>(text.size());
    }
    return true;
  }
  double bytes = 0, lastSize = 0;
  void SendClose(std::uint16_t) override {}
  void SendKillMessage(std::string_view) override {}
  void Close(bool) override {}
  void Wake() override {}
  void BindSession(const std::string& id) override { id_ = id; }
  std::string SessionID() const override { return id_; }
  void Tick() override {}
  std::string IP() const override { return "10.1.0.1"; }
  std::string ProxyIP() const override { return {}; }
  std::string PeerIP() const override { return "10.1.0.1"; }
  bool IsAdmin() const override { return false; }
  bool IsOpen() const override { return true; }

 private:
  std::string id_;
};

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The ring games the lists are built from, with their tables (none running).
struct TBenchRing {
  TPlayerData data;
  TAccountsManager accounts{data};
  TRingGameList games;
  THandCache hands;
  TRingTables tables{games, accounts, hands};
  TGameListManager::TBuilder Lists() const {
    return [this](const std::vector<std::string>* ids) { return RingLobbyMessages({games, tables}, ids); };
  }
};

void BM_LobbySecond(benchmark::State& state) {
  TBenchRing ring;
  const int sessions = static_cast<int>(state.range(0));
  const int tables = static_cast<int>(state.range(1));
  std::vector<std::string> ids;
  for (int i = 0; i < tables; ++i) {
    TRingDefinition d;
    d.FGameID = "Table " + std::to_string(i + 1);
    d.FGameType = i % 3 == 0 ? "Limit Omaha Hi-Lo" : "No Limit Hold'em";
    auto game = std::make_shared<TRingGame>(d.FGameID);
    game->SetDefinition(d);
    game->SetGameStatus(rsRunning);
    ring.games.AddKeyObject(d.FGameID, game);
    ids.push_back(d.FGameID);
  }
  auto& registry = Sessions();
  std::vector<VLRef<TPlayerSession>> held;
  std::vector<std::shared_ptr<TNullConnection>> conns;
  for (int i = 0; i < sessions; ++i) {
    const std::string id = "B" + std::to_string(i);
    auto conn = std::make_shared<TNullConnection>();
    conn->BindSession(id);
    registry.Create(conn, "", "10.1.0.1", id);
    held.push_back(registry.Get(id));
    conns.push_back(std::move(conn));
  }

  // Ring rows only: no tournament is queued.
  TGameListManager manager(TGameListWork{ring.Lists(), nullptr, DeliverLobbyVariants});
  std::uint64_t now = 1'000'000;
  double cpu = 0, bytes = 0, updateBytes = 0;
  int seated = 0;
  for (auto _ : state) {
    // Every row changes (the seat count moves), each table reporting three times.
    ++seated;
    const double start = CpuMs();
    for (int i = 0; i < tables; ++i) {
      if (auto game = ring.games.GetKeyObject(ids[static_cast<std::size_t>(i)]))
        game->SetCounts({seated % 10, seated % 10});
      for (int k = 0; k < 3; ++k) manager.UpdateRingGame(ids[static_cast<std::size_t>(i)]);
    }
    now += 1001;
    manager.Pass(now);
    cpu += CpuMs() - start;

    state.PauseTiming();
    for (std::size_t k = 0; k < held.size(); ++k) {
      TNullConnection& conn = *conns[k];
      conn.bytes = 0;
      while (held[k]->QueueSendSome(conn, 1000) > 0) {
      }
      if (conn.bytes > 0) {
        bytes += conn.bytes;
        updateBytes = conn.lastSize;
      }
    }
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_ms_per_s"] = cpu / n;
  state.counters["bytes_per_s"] = bytes / n;
  state.counters["update_bytes"] = updateBytes;
  registry.Clear();
}
BENCHMARK(BM_LobbySecond)->Args({10000, 1000})->Args({1000, 100})->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_TourneyLobbySecond(benchmark::State& state) {
  const TBenchRing ring;
  const int sessions = static_cast<int>(state.range(0));
  const int tourneys = static_cast<int>(state.range(1));
  TTournamentList tournaments;
  TTourneyLobbyBook book(tournaments);
  std::vector<std::string> ids;
  for (int i = 0; i < tourneys; ++i) {
    TTrnyDefinition d;
    d.FGameID = "Tourney " + std::to_string(i + 1);
    d.FGameType = i % 3 == 0 ? "Limit Omaha Hi-Lo" : "No Limit Hold'em";
    d.FMaxEntrants = 1000;
    d.FStartFull = i % 2 == 0;
    auto t = std::make_shared<TTournament>(d.FGameID);
    t->SetDefinition(d);
    tournaments.AddKeyObject(d.FGameID, t);
    ids.push_back(d.FGameID);
  }
  // Every tournament registering, its entrants growing by one a second.
  int registered = 0;
  book.SetViewSource([&registered](const TTrnyDefinition& def) {
    TTrnyLobbyView v = ClosedLobbyView(def, true);
    v.status = tsRegistering;
    v.entrants = registered;
    v.entries.resize(static_cast<std::size_t>(registered));
    for (int k = 0; k < registered; ++k) v.entries[static_cast<std::size_t>(k)].player = "P" + std::to_string(k);
    return v;
  });
  for (const auto& id : ids) book.Refresh(id);
  const long infosBefore = book.Stats().infos;
  auto& registry = Sessions();
  std::vector<VLRef<TPlayerSession>> held;
  std::vector<std::shared_ptr<TNullConnection>> conns;
  for (int i = 0; i < sessions; ++i) {
    const std::string id = "B" + std::to_string(i);
    auto conn = std::make_shared<TNullConnection>();
    conn->BindSession(id);
    registry.Create(conn, "", "10.1.0.1", id);
    held.push_back(registry.Get(id));
    conns.push_back(std::move(conn));
  }

  TGameListManager manager(TGameListWork{
      ring.Lists(), [&book](const std::vector<std::string>* ids) { return TournamentLobbyMessages(book, ids); },
      DeliverLobbyVariants});
  std::uint64_t now = 1'000'000;
  double cpu = 0, refreshCpu = 0, bytes = 0, updateBytes = 0;
  for (auto _ : state) {
    registered = (registered + 1) % 50;
    const double start = CpuMs();
    for (const auto& id : ids) {
      const TTourneyLobbyBook::TChanges changes = book.Refresh(id);
      for (int k = 0; k < 3 && changes.row; ++k) manager.UpdateTournament(id);
    }
    refreshCpu += CpuMs() - start;
    now += 1001;
    manager.Pass(now);
    cpu += CpuMs() - start;

    state.PauseTiming();
    for (std::size_t k = 0; k < held.size(); ++k) {
      TNullConnection& conn = *conns[k];
      conn.bytes = 0;
      while (held[k]->QueueSendSome(conn, 1000) > 0) {
      }
      if (conn.bytes > 0) {
        bytes += conn.bytes;
        updateBytes = conn.lastSize;
      }
    }
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["cpu_ms_per_s"] = cpu / n;
  state.counters["refresh_ms_per_s"] = refreshCpu / n;
  state.counters["bytes_per_s"] = bytes / n;
  state.counters["update_bytes"] = updateBytes;
  state.counters["full_list_bytes"] = static_cast<double>(TournamentLobbyMessage(book, 0, nullptr).size());
  // The windows' data did not change: none rebuilt after the first build.
  state.counters["info_rebuilds"] = static_cast<double>(book.Stats().infos - infosBefore);
  registry.Clear();
}
BENCHMARK(BM_TourneyLobbySecond)->Args({10000, 200})->Args({1000, 20})->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace vl
