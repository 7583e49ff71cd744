// The lobby's live lists over real WebSockets against the real server: the
// ring game rows of tables changing many times a second reach each client
// at most once a second per table, a client connecting midway gets the whole
// list once, and logins and logouts reach the other clients' logins lists.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "integration/player_client.h"

namespace vl::testing {
namespace {

using TClock = std::chrono::steady_clock;

std::string TableName(int i) { return (i < 10 ? "T0" : "T") + std::to_string(i); }

// Starts the server once to make its files, stores the games and starts it
// online.
void StartWithTables(ServerProcess& server, int tables) {
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  std::string sql =
      "INSERT OR REPLACE INTO Settings VALUES ('AutoStart', 'Yes');"
      "INSERT OR REPLACE INTO Settings VALUES ('SiteName', 'Test Site');"
      "INSERT OR REPLACE INTO Settings VALUES ('AllowDupeIPs', 'Yes');"
      "INSERT OR REPLACE INTO Settings VALUES ('AllowDupePCs', 'Yes');"
      "INSERT OR REPLACE INTO Settings VALUES ('BalanceStarting', '1000');";
  ExecSql(server.DataFolder() + "System.db", sql);
  sql.clear();
  for (int i = 1; i <= tables; ++i) {
    const std::string id = TableName(i);
    sql += "INSERT INTO Games VALUES ('" + id + "', '{\"GameID\":\"" + id +
           "\",\"GameType\":\"Limit Hold''em\",\"Seats\":\"6\",\"SmallBet\":\"2\",\"BigBet\":\"4\","
           "\"BuyInMin\":\"40\",\"BuyInMax\":\"200\",\"BuyInDef\":\"100\",\"AutoStart\":\"Yes\"}');";
  }
  ExecSql(server.DataFolder() + "RingGames.db", sql);
  ASSERT_TRUE(server.Start()) << server.Stderr();
}

// A client that only watches the lobby: each ring list message with the
// time it arrived, and the rows as they stand after applying them. Listen()
// reads on a thread of its own, so the times are those of arrival, not of
// when the test got round to reading.
class TLobbyWatcher {
 public:
  struct TUpdate {
    TClock::time_point at;
    std::vector<std::string> ids;
  };

  explicit TLobbyWatcher(const ServerProcess& server) : client_(server) {
    EXPECT_EQ(client_.Status(), 101);
    client_.Handshake();
  }
  ~TLobbyWatcher() { Quiet(); }

  void Pump(std::chrono::milliseconds limit) {
    const auto end = TClock::now() + limit;
    while (TClock::now() < end) {
      auto text = client_.Next(std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now()));
      if (!text) continue;
      const auto at = TClock::now();
      const TNameValues m = ReadJsonObject(*text);
      if (m.Value("Command") != "RingGameLobby") continue;
      const auto ids = ReadJsonArray(m.Value("ID"));
      const auto seated = ReadJsonArray(m.Value("Players"));
      const auto stakes = ReadJsonArray(m.Value("StakesLo"));
      EXPECT_EQ(ids.size(), static_cast<std::size_t>(std::stoi(m.Value("Count"))));
      EXPECT_EQ(seated.size(), ids.size());
      {
        std::lock_guard l(m_);
        if (m.Value("Clear") == "Yes") {
          ++fullLists_;
          players_.clear();
        } else {
          updates_.push_back({at, ids});
        }
        for (std::size_t i = 0; i < ids.size() && i < seated.size(); ++i) players_[ids[i]] = seated[i];
        if (!stakes.empty()) stakesLo_ = stakes.front();
      }
      changed_.notify_all();
    }
  }

  void Listen() {
    reader_ = std::thread([this] {
      while (!stop_) Pump(50ms);
    });
  }
  void Quiet() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }

  // Waits until the rows satisfy pred; false on time-out.
  template <class Pred>
  bool WaitRows(Pred pred, std::chrono::milliseconds limit) {
    std::unique_lock l(m_);
    return changed_.wait_for(l, limit, [&] { return pred(players_); });
  }

  // The shortest time between two updates naming the same table; the
  // largest number of times one update names a table.
  std::chrono::milliseconds ShortestGap(int& repeats) const {
    std::lock_guard l(m_);
    std::map<std::string, TClock::time_point> last;
    auto shortest = std::chrono::milliseconds::max();
    repeats = 0;
    for (const auto& u : updates_) {
      std::map<std::string, int> inThis;
      for (const auto& id : u.ids) {
        repeats = std::max(repeats, ++inThis[id]);
        if (auto it = last.find(id); it != last.end())
          shortest = std::min(shortest, std::chrono::duration_cast<std::chrono::milliseconds>(u.at - it->second));
        last[id] = u.at;
      }
    }
    return shortest;
  }

  std::map<std::string, std::string> Players() const {
    std::lock_guard l(m_);
    return players_;
  }
  std::vector<TUpdate> Updates() const {
    std::lock_guard l(m_);
    return updates_;
  }
  void ClearUpdates() {
    std::lock_guard l(m_);
    updates_.clear();
  }
  int FullLists() const {
    std::lock_guard l(m_);
    return fullLists_;
  }
  std::string StakesLo() const {
    std::lock_guard l(m_);
    return stakesLo_;
  }

 private:
  TPlayerClient client_;
  mutable std::mutex m_;
  std::condition_variable changed_;
  std::map<std::string, std::string> players_;
  std::vector<TUpdate> updates_;
  int fullLists_ = 0;
  std::string stakesLo_;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

TEST(LobbyLists, ChangingTablesReachEachClientAtMostOncePerSecondAndALateClientGetsTheWholeListOnce) {
  constexpr int kTables = 50;
  ServerProcess server;
  StartWithTables(server, kTables);
  TLobbyWatcher early(server);
  // The tables' rows arrive as they start.
  early.Listen();
  ASSERT_TRUE(early.WaitRows([&](const auto& rows) { return rows.size() == static_cast<std::size_t>(kTables); }, 10s));
  EXPECT_EQ(early.StakesLo(), "2");  // a fixed-limit game shows its small bet
  early.ClearUpdates();

  std::vector<std::unique_ptr<TPlayer>> players;
  for (const char* name : {"Ann", "Ben", "Cal"}) {
    players.push_back(std::make_unique<TPlayer>(server));
    ASSERT_TRUE(players.back()->CreateAndLogin(name));
  }
  // For three seconds every player sits down at and leaves each of his
  // tables several times a second (one player to a table, so no hand
  // starts); Ann finally stays seated. Each of these changes a table's row.
  constexpr int kRounds = 12;
  const auto table = [](std::size_t player, int i) { return TableName(static_cast<int>(player) * 17 + i); };
  std::unique_ptr<TLobbyWatcher> late;
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t p = 0; p < players.size(); ++p)
      for (int i = 1; i <= 17 && table(p, i) <= TableName(kTables); ++i) {
        const std::string t = JsonQuote(table(p, i));
        players[p]->Raw().Send("RequestSeat", {{"Table", t}, {"Type", "\"R\""}, {"Seat", "\"1\""}});
        players[p]->Raw().Send("RSVP", {{"Table", t}, {"Type", "\"R\""}, {"BuyIn", "\"40\""}, {"AutoRebuy", "\"No\""}});
        if (round < kRounds - 1 || p != 0) players[p]->Raw().Send("LeaveSeat", {{"Table", t}, {"Type", "\"R\""}});
      }
    if (round == kRounds / 2) {
      late = std::make_unique<TLobbyWatcher>(server);
      late->Listen();
    }
    std::this_thread::sleep_for(250ms);  // the pace of the changes, not a wait for them
  }
  // The server works through the burst at its own pace; in the end Ann sits
  // at her 17 tables and nobody at the others.
  const auto settled = [&](const std::map<std::string, std::string>& rows) {
    if (rows.size() != static_cast<std::size_t>(kTables)) return false;
    for (int i = 1; i <= kTables; ++i)
      if (rows.at(TableName(i)) != (i <= 17 ? "1" : "0")) return false;
    return true;
  };
  for (auto* w : {&early, late.get()}) EXPECT_TRUE(w->WaitRows(settled, 30s));
  // A second more: an update that would follow the last one too soon has
  // time to show.
  std::this_thread::sleep_for(1200ms);
  early.Quiet();
  late->Quiet();

  for (auto* w : {&early, late.get()}) {
    int repeats = 0;
    // The server sends a row at most once a second; what reaches the
    // client may come up to a scheduling delay closer.
    EXPECT_GE(w->ShortestGap(repeats), 800ms);
    EXPECT_EQ(repeats, 1);
    EXPECT_EQ(w->FullLists(), 1);
    EXPECT_GE(w->Updates().size(), 2u);
    const auto rows = w->Players();
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kTables));
    for (int i = 1; i <= kTables; ++i) EXPECT_EQ(rows.at(TableName(i)), i <= 17 ? "1" : "0") << TableName(i);
  }
  // Each second brings at most one ring list update.
  const auto updates = early.Updates();
  const auto span = updates.back().at - updates.front().at;
  EXPECT_LE(updates.size(), static_cast<std::size_t>(span / 800ms) + 1);
}

// The logins list of a client: the full list, then the increments.
class TLoginsWatcher {
 public:
  explicit TLoginsWatcher(TPlayer& player) : player_(player) {}
  // Applies the logins messages until pred holds or time runs out.
  template <class Pred>
  bool Until(Pred pred, std::chrono::milliseconds limit) {
    const auto end = TClock::now() + limit;
    while (!pred()) {
      if (TClock::now() >= end) return false;
      const TNameValues m = player_.Await({"Logins"}, std::chrono::duration_cast<std::chrono::milliseconds>(end - TClock::now()));
      if (m.empty()) continue;
      if (m.Value("Clear") == "Yes") names.clear();
      for (const auto& gone : ReadJsonArray(m.Value("Remove"))) names.erase(gone);
      for (const auto& name : ReadJsonArray(m.Value("Player"))) names.insert(name);
      total = std::stoi(m.Value("Total"));
      const auto realNames = ReadJsonArray(m.Value("RealName"));
      for (const auto& r : realNames) EXPECT_EQ(r, "");  // ClientRealNames is "No"
      for (const auto& t : ReadJsonArray(m.Value("Login"))) EXPECT_EQ(t.size(), 19u) << t;
    }
    return true;
  }
  std::set<std::string> names;
  int total = -1;

 private:
  TPlayer& player_;
};

TEST(LobbyLists, LoginsAndLogoutsReachTheOtherClientsWithinTwoSeconds) {
  ServerProcess server;
  StartWithTables(server, 1);
  TPlayer amy(server), bob(server);
  ASSERT_TRUE(amy.CreateAndLogin("Amy"));
  TLoginsWatcher list(amy);
  ASSERT_TRUE(list.Until([&] { return list.names == std::set<std::string>{"Amy"}; }, 3s));

  ASSERT_TRUE(bob.CreateAndLogin("Bob"));
  ASSERT_TRUE(list.Until([&] { return list.names.count("Bob") > 0; }, 2s));
  EXPECT_EQ(list.total, 2);

  const auto before = TClock::now();
  bob.Raw().Send("Logout", {});
  ASSERT_TRUE(list.Until([&] { return list.names.count("Bob") == 0; }, 2s)) << "Bob still listed";
  EXPECT_LE(TClock::now() - before, 2s);
  EXPECT_EQ(list.names, std::set<std::string>{"Amy"});
  EXPECT_EQ(list.total, 1);

  // A client that logs in now gets the full list, Bob no longer in it.
  TPlayer cid(server);
  ASSERT_TRUE(cid.CreateAndLogin("Cid"));
  TLoginsWatcher late(cid);
  ASSERT_TRUE(late.Until([&] { return late.names == std::set<std::string>{"Amy", "Cid"}; }, 3s));
  EXPECT_EQ(late.total, 2);
}

}  // namespace
}  // namespace vl::testing
