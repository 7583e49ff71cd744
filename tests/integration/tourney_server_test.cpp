// Tournaments in the real server over real WebSockets: players register for
// an online tournament and pay buy-in and fee, unregistering gives back what
// was paid, a tournament is played to its last hand and pays its prizes
// with the callbacks posted, and a process killed during registration (or
// during play) pays every entrant back at the next start from the crash
// lists, with the house tournament and fee accounts back where they were;
// and three players at the final table who all accept the ICM chop are paid
// their shares of the pool to the unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <set>

#include "callbacks/http_receiver.h"

#include "core/helpers/amount.h"
#include "core/helpers/json.h"
#include "integration/player_client.h"
#include "integration/table_player.h"
#include "crash_list.h"
#include "temp_folder.h"

namespace vl::testing {
namespace {

constexpr const char* kDaily =
    R"({"GameID":"Daily","AutoStart":"Yes","BuyIn":"100","EntryFee":"10","MaxEntrants":"9","StartFull":"No"})";

// Five players, two paid places, starts when full; the blinds climb fast.
constexpr const char* kSitAndGo =
    R"({"GameID":"Daily","AutoStart":"Yes","BuyIn":"100","EntryFee":"10","MaxEntrants":"5","StartFull":"Yes",)"
    R"("StartingChips":"1000","Blinds":"50/100/0, 100/200/0, 200/400/0","LevelDuration":"10","TurnClock":"20",)"
    R"("ResetSeconds":"3600"})";

void StartWithTourney(ServerProcess& server, const char* definition = kDaily,
                      std::map<std::string, std::string> settings = {}) {
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  settings.merge(std::map<std::string, std::string>{{"AutoStart", "Yes"}, {"SiteName", "Test Site"}, {"BalanceStarting", "1000"},
                                                    {"AllowDupeIPs", "Yes"}, {"AllowDupePCs", "Yes"},
                                                    {"CrashRecovery", "Yes"}});
  std::string sql;
  for (const auto& [k, v] : settings) sql += "INSERT OR REPLACE INTO Settings VALUES ('" + k + "', '" + v + "');";
  ExecSql(server.DataFolder() + "System.db", sql);
  ExecSql(server.DataFolder() + "Tournaments.db", std::string("INSERT INTO Games VALUES ('Daily', '") + definition + "')");
  ASSERT_TRUE(server.Start()) << server.Stderr();
}

TAmount Stored(const ServerProcess& server, const std::string& sql) {
  const auto rows = QueryRows(server.DataFolder() + "Accounts.db", sql);
  return rows.empty() ? -1 : ParseAmount(rows.front());
}
TAmount Balance(const ServerProcess& server, const std::string& player) {
  return Stored(server, "SELECT Balance FROM Players WHERE Player = '" + player + "'");
}
TAmount House(const ServerProcess& server, const std::string& name) {
  return Stored(server, "SELECT Value FROM House WHERE Name = '" + name + "'");
}

void Register(TTablePlayer& p, const char* command = "Register") {
  p.Send(command, {{"Table", "\"Daily\""}, {"Type", "\"T\""}, {"Password", "\"\""}, {"IgnoreTicket", "\"No\""}});
}

// Every player's balance plus the house's tournament and fee accounts.
TAmount Books(const ServerProcess& server, const std::vector<std::string>& players) {
  TAmount total = 0;
  for (const char* h : {"TourneyAccount", "EntryFeeAccount"}) total += std::max<TAmount>(House(server, h), 0);
  for (const auto& p : players) total += Balance(server, p);
  return total;
}

// The callback posts of one event, in order.
std::vector<std::string> Events(const HttpReceiver& receiver, const std::string& event) {
  std::vector<std::string> out;
  for (const auto& b : receiver.Bodies())
    if (b.starts_with("Event=" + event + "&")) out.push_back(b);
  return out;
}

// Five players registered for the sit-and-go, playing all in at the
// tournament tables.
struct TSitAndGo {
  explicit TSitAndGo(ServerProcess& server) {
    for (const char* name : {"Amy", "Bob", "Cal", "Dee", "Eve"}) {
      players.push_back(std::make_unique<TTablePlayer>(server, name));
      players.back()->SetType("T");
      players.back()->SetStrategy(TTablePlayer::TStrategy::AllIn);
      names.emplace_back(name);
    }
  }
  bool Ok() const {
    return std::all_of(players.begin(), players.end(), [](const auto& p) { return p->Ok(); });
  }
  void RegisterAll() {
    for (auto& p : players) Register(*p);
  }
  // Answers every turn until `done` holds or time runs out.
  template <class Done>
  bool PlayUntil(Done&& done, std::chrono::milliseconds limit = 90s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      for (auto& p : players) p->Pump(5);
      if (done()) return true;
    }
    return false;
  }
  std::vector<std::unique_ptr<TTablePlayer>> players;
  std::vector<std::string> names;
};

TEST(TourneyServer, RegistrationPaysAndUnregistrationGivesBackWhatWasPaid) {
  ServerProcess server;
  StartWithTourney(server);
  TTablePlayer amy(server, "Amy"), bob(server, "Bob");
  ASSERT_TRUE(amy.Ok() && bob.Ok());
  Register(amy);
  Register(bob, "RegisterPay");
  EXPECT_TRUE(WaitFor([&] { return Balance(server, "Amy") == 890 * kChip && Balance(server, "Bob") == 890 * kChip; }, 5s));
  EXPECT_TRUE(WaitFor([&] { return House(server, "TourneyAccount") == 200 * kChip; }, 5s));
  EXPECT_TRUE(WaitFor([&] { return House(server, "EntryFeeAccount") == 20 * kChip; }, 5s));
  // A second registration is refused and takes nothing.
  Register(amy);
  amy.Send("Unregister", {{"Table", "\"Daily\""}, {"Type", "\"T\""}, {"Password", "\"\""}});
  EXPECT_TRUE(WaitFor([&] { return Balance(server, "Amy") == 1000 * kChip; }, 5s));
  EXPECT_TRUE(WaitFor([&] { return House(server, "TourneyAccount") == 100 * kChip; }, 5s));
  EXPECT_EQ(House(server, "EntryFeeAccount"), 10 * kChip);
  EXPECT_EQ(Balance(server, "Bob"), 890 * kChip);
  // A clean stop refunds the registrations and leaves no crash list.
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(Balance(server, "Bob"), 1000 * kChip);
  EXPECT_EQ(House(server, "TourneyAccount"), 0);
  EXPECT_EQ(House(server, "EntryFeeAccount"), 0);
  EXPECT_TRUE(std::filesystem::is_empty(server.DataFolder() + "CrashProtect"));
}

TEST(TourneyServer, KilledDuringRegistrationTheNextStartRefundsEveryEntrant) {
  ServerProcess server;
  StartWithTourney(server);
  {
    TTablePlayer amy(server, "Amy"), bob(server, "Bob"), cal(server, "Cal");
    ASSERT_TRUE(amy.Ok() && bob.Ok() && cal.Ok());
    for (auto* p : {&amy, &bob, &cal}) Register(*p);
    ASSERT_TRUE(WaitFor([&] { return House(server, "TourneyAccount") == 300 * kChip; }, 5s));
    const std::string list = server.DataFolder() + "CrashProtect/TReg-P-Daily.dat";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(list); }, 5s));
    server.Kill();
  }
  EXPECT_EQ(Balance(server, "Amy"), 890 * kChip);
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  for (const char* p : {"Amy", "Bob", "Cal"}) EXPECT_EQ(Balance(server, p), 1000 * kChip) << p;
  EXPECT_EQ(House(server, "TourneyAccount"), 0);
  EXPECT_EQ(House(server, "EntryFeeAccount"), 0);
  EXPECT_FALSE(std::filesystem::exists(server.DataFolder() + "CrashProtect/TReg-P-Daily.dat"));
}

TEST(TourneyServer, ASitAndGoIsPlayedToTheEndPaysItsPrizesAndPostsItsEvents) {
  TempFolder temp;
  HttpReceiver receiver(temp.Path() / "posts.jsonl");
  ServerProcess server;
  std::map<std::string, std::string> callbacks{{"CallbackEnable", "Yes"}, {"CallbackURL", receiver.Url()}};
  for (const char* e : {"Register", "Start", "Knockout", "Finish"}) callbacks[std::string("CallbackTourney") + e] = "Yes";
  StartWithTourney(server, kSitAndGo, callbacks);
  TSitAndGo sng(server);
  ASSERT_TRUE(sng.Ok());
  const TAmount start = 5000 * kChip;
  sng.RegisterAll();
  ASSERT_TRUE(sng.PlayUntil([&] { return !Events(receiver, "TourneyFinish").empty(); })) << receiver.Bodies().size();

  // 500 in the pool: 65% and 35% to the two places paid; the fees stay.
  EXPECT_TRUE(WaitFor([&] { return House(server, "TourneyAccount") == 0; }, 5s));
  std::map<std::string, TAmount> won;
  for (const auto& p : sng.names) won[p] = Balance(server, p) - 890 * kChip;
  std::vector<TAmount> prizes;
  for (const auto& [p, w] : won) prizes.push_back(w);
  std::sort(prizes.rbegin(), prizes.rend());
  EXPECT_EQ(prizes, (std::vector<TAmount>{325 * kChip, 175 * kChip, 0, 0, 0}));
  EXPECT_EQ(House(server, "TourneyAccount"), 0);
  EXPECT_EQ(House(server, "EntryFeeAccount"), 50 * kChip);
  EXPECT_EQ(Books(server, sng.names), start);

  // The events: five registrations, one start, four knockouts (places 5
  // down to 2, each place once), one finish.
  ASSERT_TRUE(WaitFor([&] { return Events(receiver, "TourneyKnockout").size() == 4; }, 5s));
  EXPECT_EQ(Events(receiver, "TourneyRegister").size(), 5u);
  EXPECT_EQ(Events(receiver, "TourneyStart").size(), 1u);
  EXPECT_EQ(Events(receiver, "TourneyFinish").size(), 1u);
  std::set<std::string> places;
  for (const auto& b : Events(receiver, "TourneyKnockout")) {
    EXPECT_NE(b.find("Name=Daily"), std::string::npos) << b;
    const auto at = b.find("&Place=");
    ASSERT_NE(at, std::string::npos) << b;
    places.insert(b.substr(at + 7, 1));
  }
  EXPECT_EQ(places, (std::set<std::string>{"2", "3", "4", "5"}));
  // The winner is the one left out of the knockouts.
  std::string winner;
  for (const auto& [p, w] : won)
    if (w == 325 * kChip) winner = p;
  for (const auto& b : Events(receiver, "TourneyKnockout")) EXPECT_EQ(b.find("Player=" + winner + "&"), std::string::npos) << b;
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(Books(server, sng.names), start);
}

TEST(TourneyServer, KilledDuringPlayTheNextStartPaysTheRunListWithTheBooksExact) {
  // Three places paid (250, 150, 100 of the 500), so that a player out
  // early is owed nothing and those still in share the top places.
  std::string definition = kSitAndGo;
  definition.insert(definition.size() - 1, R"(,"Payout":"3-10, 50.00, 30.00, 20.00")");
  ServerProcess server;
  StartWithTourney(server, definition.c_str());
  const std::filesystem::path list = server.DataFolder() + "CrashProtect/TRun-P-Daily.dat";
  std::map<std::string, std::pair<TAmount, TAmount>> lines;
  std::vector<std::string> names;
  {
    TSitAndGo sng(server);
    ASSERT_TRUE(sng.Ok());
    names = sng.names;
    sng.RegisterAll();
    // Two push all in and the others only check or fold, so that one player
    // goes out at a time. Played until the first is out: his line goes (the
    // fifth place wins nothing); then nobody answers any more and the kill
    // comes.
    for (std::size_t k = 2; k < sng.players.size(); ++k) sng.players[k]->SetStrategy(TTablePlayer::TStrategy::CheckFold);
    ASSERT_TRUE(sng.PlayUntil([&] {
      const auto now = ReadCrashList(list);
      return !now.empty() && now.size() < 5;
    }, 60s)) << ReadCrashList(list).size() << " " << House(server, "TourneyAccount");
    server.Kill();
    lines = ReadCrashList(list);
  }
  for (const auto& p : names) EXPECT_EQ(Balance(server, p), 890 * kChip) << p;
  EXPECT_EQ(House(server, "TourneyAccount"), 500 * kChip);
  EXPECT_EQ(House(server, "EntryFeeAccount"), 50 * kChip);

  // Those still in (the fee comes back to them only) share the top places
  // equally, to the unit; a player out in a paid place would have his prize.
  const std::array<TAmount, 5> prizes{250 * kChip, 150 * kChip, 100 * kChip, 0, 0};
  std::vector<TAmount> shares;
  for (const auto& [p, v] : lines)
    if (v.second > 0) {
      EXPECT_EQ(v.second, 10 * kChip) << p;
      shares.push_back(v.first);
    }
  ASSERT_GE(shares.size(), 2u);
  ASSERT_LE(shares.size(), 4u);
  const TAmount top = std::accumulate(prizes.begin(), prizes.begin() + static_cast<std::ptrdiff_t>(shares.size()), TAmount{0});
  EXPECT_EQ(std::accumulate(shares.begin(), shares.end(), TAmount{0}), top);
  const auto [lo, hi] = std::minmax_element(shares.begin(), shares.end());
  EXPECT_LE(*hi - *lo, 1);
  TAmount owed = 0;
  for (const auto& [p, v] : lines) owed += v.second == 0 ? v.first : 0;
  EXPECT_EQ(owed + top, 500 * kChip) << "every unit of the pool is on the list";

  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  for (const auto& p : names) {
    const auto it = lines.find(p);
    const TAmount back = it == lines.end() ? 0 : it->second.first + it->second.second;
    EXPECT_EQ(Balance(server, p), 890 * kChip + back) << p;
  }
  EXPECT_EQ(House(server, "TourneyAccount"), 0);
  EXPECT_EQ(House(server, "EntryFeeAccount"), 10 * kChip * static_cast<TAmount>(5 - shares.size()));
  EXPECT_EQ(Books(server, names), 5000 * kChip);
  EXPECT_FALSE(std::filesystem::exists(list));
}

// Three players who only check or fold, so that all three are still in
// when they tick the chop box; three places paid (150, 90 and 60 of 300).
TEST(TourneyServer, AChopAcceptedByAllAtTheFinalTablePaysEachHisShareWithTheBooksExact) {
  std::string definition = kSitAndGo;
  definition.insert(definition.size() - 1,
                    R"(,"MaxEntrants":"3","PlayerChopMax":"3","CanResign":"Yes","Payout":"3-10, 50.00, 30.00, 20.00")");
  const std::string five = R"("MaxEntrants":"5",)";
  definition.erase(definition.find(five), five.size());
  ServerProcess server;
  StartWithTourney(server, definition.c_str());
  std::vector<std::unique_ptr<TTablePlayer>> players;
  std::vector<std::string> names{"Amy", "Bob", "Cal"};
  for (const auto& name : names) {
    players.push_back(std::make_unique<TTablePlayer>(server, name));
    ASSERT_TRUE(players.back()->Ok());
    players.back()->SetType("T");
    players.back()->SetStrategy(TTablePlayer::TStrategy::CheckFold);
  }
  // The registration dialog's values, then the entries.
  players[0]->Send("RegisterRequest", {{"Table", "\"Daily\""}});
  const TNameValues dialog = players[0]->Expect("RegisterRequest");
  EXPECT_EQ(dialog.Value("BuyIn"), "110");
  EXPECT_EQ(dialog.Value("HasTicket"), "No");
  EXPECT_EQ(dialog.Value("Balance"), "1000");
  for (auto& p : players) Register(*p);
  ASSERT_TRUE(WaitFor([&] { return House(server, "TourneyAccount") == 300 * kChip; }, 5s));
  // The chooser shows the one table of three once the run has started.
  EXPECT_TRUE(WaitFor([&] {
    players[0]->Send("TableSelect", {{"Table", "\"Daily\""}});
    return players[0]->Expect("TableSelect").Value("Players") == "[3]";
  }, 5s));

  const std::string table = "\"Daily - Table 1\"";
  players[1]->Send("OpenTable", {{"Table", table}, {"Type", "\"T\""}, {"Password", "\"\""}});
  EXPECT_EQ(players[1]->Expect("OpenTable").Value("CanResign"), "Yes");
  for (auto& p : players) p->Send("ICMChopRequest", {{"Table", table}, {"Checked", "\"Yes\""}});
  // Every turn answered by all three until each has the offer.
  const auto offered = [&] {
    return std::all_of(players.begin(), players.end(), [](const auto& p) { return !p->Of("ICMChopCalc").empty(); });
  };
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!offered() && std::chrono::steady_clock::now() < end)
    for (auto& p : players) p->Pump(5);
  ASSERT_TRUE(offered());
  std::vector<TNameValues> offers;
  for (auto& p : players) offers.push_back(p->Of("ICMChopCalc").front());
  for (const auto& o : offers) {
    ASSERT_EQ(o.Value("Show"), "Yes");
    EXPECT_EQ(o.Value("Chops"), offers[0].Value("Chops")) << "one offer for all";
  }
  EXPECT_EQ(ReadJsonArray(offers[0].Value("Payouts")), (std::vector<std::string>{"150", "90", "60"}));
  const auto who = ReadJsonArray(offers[0].Value("Players"));
  const auto chops = ReadJsonArray(offers[0].Value("Chops"));
  ASSERT_EQ(who.size(), 3u);
  ASSERT_EQ(chops.size(), 3u);
  std::map<std::string, TAmount> share;
  TAmount total = 0;
  for (std::size_t k = 0; k < who.size(); ++k) total += share[who[k]] = ParseAmount(chops[k]);
  EXPECT_EQ(total, 300 * kChip);

  for (auto& p : players) p->Send("ICMChopSelect", {{"Table", table}, {"Select", "\"Accept\""}});
  EXPECT_TRUE(WaitFor([&] { return House(server, "TourneyAccount") == 0; }, 10s));
  for (const auto& p : names)
    EXPECT_TRUE(WaitFor([&] { return Balance(server, p) == 890 * kChip + share[p]; }, 5s)) << p;
  EXPECT_EQ(House(server, "EntryFeeAccount"), 30 * kChip);
  EXPECT_EQ(Books(server, names), 3000 * kChip);
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_EQ(Books(server, names), 3000 * kChip);
}

// Two players all in every hand, one rebuy each while the first level
// lasts, the winner takes the pool.
constexpr const char* kRebuyHeadsUp =
    R"({"GameID":"Daily","AutoStart":"Yes","BuyIn":"100","EntryFee":"10","MaxEntrants":"2","StartFull":"Yes",)"
    R"("StartingChips":"1000","Blinds":"50/100/0","LevelDuration":"10","TurnClock":"20","ResetSeconds":"3600",)"
    R"("RebuyLevels":"1","MaxRebuys":"1","Threshold":"1000","RebuyCost":"100","RebuyFee":"10","Payout":"2, 100.00"})";

// A busted player's rebuy offer is his turn: the buttons come to him, and
// his click on "Rebuy" (the scripted player takes the first button) buys
// it through the table's button request. Each offer is one rebuy paid.
TEST(TourneyServer, ABustedPlayerBuysTheRebuyHeIsOfferedWithAClickAndTheBooksAreExact) {
  ServerProcess server;
  StartWithTourney(server, kRebuyHeadsUp);
  std::vector<std::unique_ptr<TTablePlayer>> players;
  const std::vector<std::string> names{"Amy", "Bob"};
  for (const auto& name : names) {
    players.push_back(std::make_unique<TTablePlayer>(server, name));
    ASSERT_TRUE(players.back()->Ok());
    players.back()->SetType("T");
    players.back()->SetStrategy(TTablePlayer::TStrategy::AllIn);
  }
  for (auto& p : players) Register(*p);
  const auto told = [&](const std::string& place) {
    for (const auto& p : players)
      for (const auto& m : p->Of("Message"))
        if (m.Value("Text").find("finishes tournament in place #" + place) != std::string::npos) return true;
    return false;
  };
  // A hand here takes about ten seconds of the table's own pacing (the
  // all-in run-out, the pause after the hand, the gap before the next). How
  // many hands the run takes is chance (the short stack may double up again
  // and again), so the time is allowed per hand: each new hand's history
  // gives the run another 40 seconds.
  std::set<std::string> hands;
  std::size_t read = 0;
  auto end = std::chrono::steady_clock::now() + 40s;
  while (!(told("2") && House(server, "TourneyAccount") == 0) && std::chrono::steady_clock::now() < end) {
    for (auto& p : players) p->Pump(5);
    for (const auto& log = players[0]->Log(); read < log.size(); ++read)
      if (log[read].Value("Command") == "History" && hands.insert(log[read].Value("Hand")).second)
        end = std::chrono::steady_clock::now() + 40s;
  }
  ASSERT_TRUE(told("2")) << hands.size() << " hands";
  EXPECT_GE(hands.size(), 2u) << "the hands' histories reach the players";

  std::map<std::string, int> rebuys;
  int offers = 0;
  for (std::size_t k = 0; k < players.size(); ++k)
    for (const auto& m : players[k]->Of("Buttons")) {
      if (m.Value("Button1") != "Rebuy") continue;
      // One rebuy allowed: no doubling.
      EXPECT_EQ(m.Value("Button2"), "Leave");
      EXPECT_EQ(m.Value("Button3"), "");
      ++rebuys[names[k]], ++offers;
    }
  ASSERT_GE(offers, 1) << "the first bust is always offered a rebuy";
  ASSERT_TRUE(WaitFor([&] { return House(server, "TourneyAccount") == 0; }, 5s));
  const TAmount pool = (200 + 100 * offers) * kChip;
  int winners = 0;
  for (const auto& p : names) {
    const TAmount paid = (110 + 110 * rebuys[p]) * kChip;
    const TAmount balance = Balance(server, p);
    EXPECT_TRUE(balance == 1000 * kChip - paid || balance == 1000 * kChip - paid + pool) << p << " " << balance;
    winners += balance == 1000 * kChip - paid + pool;
  }
  EXPECT_EQ(winners, 1);
  EXPECT_EQ(House(server, "EntryFeeAccount"), (20 + 10 * offers) * kChip);
  EXPECT_EQ(Books(server, names), 2000 * kChip);
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace vl::testing
