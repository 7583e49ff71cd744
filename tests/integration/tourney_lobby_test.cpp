// The tournament part of the lobby over real WebSockets against the real
// server: a client watching the lobby sees an online tournament's row change
// as players register and as it starts, at most once a second, a client
// arriving midway gets the whole list once, and a player who selects the
// tournament gets its players and waiting lists, then their changes, and
// its information window on request; a player opening its table gets the
// window of the run.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "integration/player_client.h"

namespace vl::testing {
namespace {

using TClock = std::chrono::steady_clock;

// Three players, starts when full; "Weekly" stays offline.
constexpr const char* kDaily =
    R"({"GameID":"Daily","AutoStart":"Yes","BuyIn":"100","EntryFee":"10","MaxEntrants":"3","StartFull":"Yes",)"
    R"("StartingChips":"1000","GameType":"Limit Hold''em","Blinds":"10/20/0, 20/40/0","TurnClock":"30",)"
    R"("ResetSeconds":"3600"})";
constexpr const char* kWeekly = R"({"GameID":"Weekly","AutoStart":"No"})";

void StartWithTournaments(ServerProcess& server) {
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  std::string sql;
  for (const auto& [k, v] : std::map<std::string, std::string>{{"AutoStart", "Yes"},
                                                               {"SiteName", "Test Site"},
                                                               {"BalanceStarting", "1000"},
                                                               {"AllowDupeIPs", "Yes"},
                                                               {"AllowDupePCs", "Yes"}})
    sql += "INSERT OR REPLACE INTO Settings VALUES ('" + k + "', '" + v + "');";
  ExecSql(server.DataFolder() + "System.db", sql);
  ExecSql(server.DataFolder() + "Tournaments.db", std::string("INSERT INTO Games VALUES ('Weekly', '") + kWeekly +
                                                      "');INSERT INTO Games VALUES ('Daily', '" + kDaily + "')");
  ASSERT_TRUE(server.Start()) << server.Stderr();
}

// A client that only watches the lobby's tournament list, on a thread of
// its own so that arrival times are those of arrival.
class TTourneyWatcher {
 public:
  struct TUpdate {
    TClock::time_point at;
    std::vector<std::string> ids;
  };
  using TRows = std::map<std::string, std::map<std::string, std::string>>;  // ID -> column -> value

  explicit TTourneyWatcher(const ServerProcess& server) : client_(server) {
    EXPECT_EQ(client_.Status(), 101);
    client_.Handshake();
    reader_ = std::thread([this] {
      while (!stop_) Pump(50ms);
    });
  }
  ~TTourneyWatcher() { Quiet(); }

  void Quiet() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }

  template <class Pred>
  bool WaitRows(Pred pred, std::chrono::milliseconds limit) {
    std::unique_lock l(m_);
    return changed_.wait_for(l, limit, [&] { return pred(rows_); });
  }

  // The shortest time between two updates naming the same tournament, and
  // the most times one update names one.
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
  int FullLists() const {
    std::lock_guard l(m_);
    return fullLists_;
  }
  std::size_t Updates() const {
    std::lock_guard l(m_);
    return updates_.size();
  }

 private:
  void Pump(std::chrono::milliseconds limit) {
    auto text = client_.Next(limit);
    if (!text) return;
    const auto at = TClock::now();
    const TNameValues m = ReadJsonObject(*text);
    if (m.Value("Command") != "TournamentLobby") return;
    const auto ids = ReadJsonArray(m.Value("ID"));
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(std::stoi(m.Value("Count"))));
    {
      std::lock_guard l(m_);
      if (m.Value("Clear") == "Yes") {
        ++fullLists_;
        rows_.clear();
      } else {
        updates_.push_back({at, ids});
      }
      for (const char* column : {"Reg", "Starts", "Running", "Tables", "Game", "Max", "SnG"}) {
        const auto values = ReadJsonArray(m.Value(column));
        EXPECT_EQ(values.size(), ids.size()) << column;
        for (std::size_t i = 0; i < ids.size() && i < values.size(); ++i) rows_[ids[i]][column] = values[i];
      }
    }
    changed_.notify_all();
  }

  TPlayerClient client_;
  mutable std::mutex m_;
  std::condition_variable changed_;
  TRows rows_;
  std::vector<TUpdate> updates_;
  int fullLists_ = 0;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

void Register(TPlayer& p) {
  p.Raw().Send("Register",
               {{"Table", "\"Daily\""}, {"Type", "\"T\""}, {"Password", "\"\""}, {"IgnoreTicket", "\"No\""}});
}

TEST(TourneyLobby, RowsFollowRegistrationsAndTheStartPacedAndSelectedListsFollowToo) {
  ServerProcess server;
  StartWithTournaments(server);
  TTourneyWatcher early(server);
  const auto row = [](const TTourneyWatcher::TRows& rows, const char* column) {
    auto it = rows.find("Daily");
    return it == rows.end() ? std::string("?") : it->second.at(column);
  };
  ASSERT_TRUE(early.WaitRows([&](const auto& rows) { return row(rows, "Starts") == "@ starts when full"; }, 10s));
  EXPECT_TRUE(early.WaitRows(
      [&](const auto& rows) {
        return rows.size() == 1 && row(rows, "Reg") == "0" && row(rows, "Max") == "3" &&
               row(rows, "Game") == "Limit Hold'em" && row(rows, "SnG") == "No";
      },
      1s));

  std::vector<std::unique_ptr<TPlayer>> players;
  for (const char* name : {"Amy", "Bob", "Cal", "Dee"}) {
    players.push_back(std::make_unique<TPlayer>(server));
    ASSERT_TRUE(players.back()->CreateAndLogin(name));
  }
  TPlayer& dee = *players[3];
  // Dee selects the tournament in her lobby: both lists at once, empty.
  dee.Raw().Send("GameSelected", {{"Table", "\"Daily\""}, {"Type", "\"T\""}, {"SnG", "\"No\""}});
  const TNameValues firstPlayers = dee.Await({"PlayerInfo"});
  EXPECT_EQ(firstPlayers.Value("Table"), "Daily");
  EXPECT_EQ(firstPlayers.Value("Count"), "0");
  EXPECT_EQ(dee.Await({"Waiting"}).Value("Count"), "0");
  // Its information window, from the definition.
  dee.Raw().Send("TableInfo", {{"Table", "\"Daily\""}, {"Type", "\"T\""}});
  const TNameValues info = dee.Await({"TableInfo"});
  EXPECT_EQ(info.Value("Target"), "Lobby");
  EXPECT_EQ(info.Value("Type"), "T");
  const auto lines = ReadJsonArray(info.Value("Line"));
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(std::stoi(info.Value("Count"))));
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.front().starts_with("Tournament name:") && lines.front().ends_with("Daily")) << lines.front();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "1         20/40/0"), lines.end());

  // Two registrations at once: one row change.
  Register(*players[0]);
  Register(*players[1]);
  EXPECT_TRUE(early.WaitRows([&](const auto& rows) { return row(rows, "Reg") == "2"; }, 5s));
  // Dee's waiting list follows.
  for (TNameValues w; (w = dee.Await({"Waiting"})).Value("Count") != "2";)
    ASSERT_FALSE(w.empty()) << "the waiting list of two never came";

  // A client arriving now gets the whole list once, as it stands.
  TTourneyWatcher late(server);
  EXPECT_TRUE(late.WaitRows([&](const auto& rows) { return row(rows, "Reg") == "2"; }, 5s));

  // The third fills it: it starts.
  Register(*players[2]);
  for (auto* w : {&early, &late})
    EXPECT_TRUE(w->WaitRows(
        [&](const auto& rows) {
          return row(rows, "Running") == "Yes" && row(rows, "Starts") == "Playing: 3/3" && row(rows, "Tables") == "1" &&
                 row(rows, "Reg") == "0";
        },
        10s));
  // Dee's players list now names the three, most chips first.
  for (TNameValues p; (p = dee.Await({"PlayerInfo"}, 10s)).Value("Count") != "3";)
    ASSERT_FALSE(p.empty()) << "the players list of three never came";

  // Amy opens her table: its window shows the run as the start left it.
  const auto entrantsShown = [](const TNameValues& m) {
    for (const auto& line : ReadJsonArray(m.Value("Line")))
      if (line.starts_with("Entrants:") && line.ends_with(" 3")) return true;
    return false;
  };
  players[0]->Raw().Send("OpenTable", {{"Table", "\"Daily - Table 1\""}, {"Type", "\"T\""}, {"Password", "\"\""}});
  for (TNameValues m;;) {
    m = players[0]->Await({"TableInfo"}, 10s);
    ASSERT_FALSE(m.empty()) << "no window of the run at Amy's table";
    if (m.Value("Target") != "Table") continue;
    EXPECT_EQ(m.Value("Table"), "Daily - Table 1");
    if (entrantsShown(m)) break;
  }

  // A second more: an update following another too soon has time to show.
  std::this_thread::sleep_for(1200ms);
  early.Quiet();
  late.Quiet();
  for (auto* w : {&early, &late}) {
    int repeats = 0;
    // At most once a second from the server; up to a scheduling delay
    // closer at the client.
    EXPECT_GE(w->ShortestGap(repeats), 800ms);
    EXPECT_LE(repeats, 1);
    EXPECT_EQ(w->FullLists(), 1);
  }
  EXPECT_GE(early.Updates(), 2u);
}

}  // namespace
}  // namespace vl::testing
