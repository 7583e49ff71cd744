// Playing at a ring table over real WebSockets against the real server:
// players open the table, sit, buy in, play hands to showdown and leave,
// while a watcher follows every public event. Balances, the house ring and
// rake accounts and the chips on the table must agree at every step, and
// hole cards reach their owner only.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "core/helpers/amount.h"
#include "integration/player_client.h"

namespace vl::testing {
namespace {

const std::string kSeedSalt = "0BADF00D";  // the salt of the hash each player logged in with (its seed)

// Starts the server once to make its files, stores the ring game and the
// settings, and starts it online.
void StartWithGame(ServerProcess& server, const std::string& gameJson,
                   const std::map<std::string, std::string>& settings = {}) {
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  std::map<std::string, std::string> all = {{"AutoStart", "Yes"},   {"SiteName", "Test Site"},
                                            {"BalanceStarting", "1000"}, {"AllowDupeIPs", "Yes"},
                                            {"AllowDupePCs", "Yes"}};
  for (const auto& [k, v] : settings) all[k] = v;
  std::string sql;
  for (const auto& [k, v] : all) sql += "INSERT OR REPLACE INTO Settings VALUES ('" + k + "', '" + v + "');";
  ExecSql(server.DataFolder() + "System.db", sql);
  std::string quoted;
  for (char c : gameJson) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  const std::string id = ReadJsonObject(gameJson).Value("GameID");
  ExecSql(server.DataFolder() + "RingGames.db", "INSERT INTO Games VALUES ('" + id + "', '" + quoted + "')");
  ASSERT_TRUE(server.Start()) << server.Stderr();
}

// A client that keeps every message it reads and answers its turns: check
// when it may, else call.
class TTablePlayer {
 public:
  TTablePlayer(const ServerProcess& server, const std::string& name) : p_(server), name_(name) {
    ok_ = p_.CreateAndLogin(name);
  }
  bool Ok() const { return ok_; }
  const std::string& Name() const { return name_; }

  void Send(const std::string& response, const std::map<std::string, std::string>& members) {
    p_.Raw().Send(response, members);
  }
  // Reads what arrived within `ms`, answering turns; returns the messages.
  std::vector<TNameValues> Pump(int ms = 20) {
    std::vector<TNameValues> got;
    while (auto text = p_.Raw().Next(std::chrono::milliseconds(ms))) {
      TNameValues m = ReadJsonObject(*text);
      if (m.Value("Command") == "Buttons" && play_) Answer(m);
      log_.push_back(m);
      got.push_back(std::move(m));
      ms = 1;
    }
    return got;
  }
  // The next message of the command after the last one expected, pumping
  // until it arrives (or time runs out).
  TNameValues Expect(const std::string& command, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    do {
      for (; cursor_ < log_.size(); ++cursor_)
        if (log_[cursor_].Value("Command") == command) return log_[cursor_++];
      Pump();
    } while (std::chrono::steady_clock::now() < end);
    return {};
  }
  void OpenTable(const std::string& table, const std::string& password = "") {
    Send("OpenTable", {{"Table", JsonQuote(table)}, {"Type", "\"R\""}, {"Password", JsonQuote(password)}});
  }
  // Requests the seat and answers the buy-in dialog.
  TNameValues Sit(const std::string& table, int seat, const std::string& buyIn) {
    Send("RequestSeat", {{"Table", JsonQuote(table)}, {"Type", "\"R\""}, {"Seat", JsonQuote(std::to_string(seat))}});
    TNameValues invite = Expect("Invite");
    if (invite.empty()) return invite;
    Send("RSVP", {{"Table", JsonQuote(table)}, {"Type", "\"R\""}, {"BuyIn", JsonQuote(buyIn)}, {"AutoRebuy", "\"No\""}});
    return invite;
  }
  void Play(bool on) { play_ = on; }
  const std::vector<TNameValues>& Log() const { return log_; }
  std::vector<TNameValues> Of(const std::string& command) const {
    std::vector<TNameValues> out;
    for (const auto& m : log_)
      if (m.Value("Command") == command) out.push_back(m);
    return out;
  }
  std::string Balance() { return p_.Available(); }
  TPlayer& Raw() { return p_; }

 private:
  void Answer(const TNameValues& m) {
    std::vector<std::string> buttons;
    for (int i = 1; i <= 4; ++i) buttons.push_back(m.Value("Button" + std::to_string(i)));
    const auto has = [&](const char* b) { return std::find(buttons.begin(), buttons.end(), b) != buttons.end(); };
    const std::string choice = has("Check") ? "Check" : has("Call") ? "Call" : has("Show") ? "Show" : buttons[0];
    Send("Button", {{"Table", JsonQuote(m.Value("Table"))}, {"Type", "\"R\""}, {"Button", JsonQuote(choice)},
                    {"Amount", "\"\""}});
  }
  TPlayer p_;
  std::string name_;
  bool ok_ = false;
  bool play_ = true;
  std::vector<TNameValues> log_;
  std::size_t cursor_ = 0;
};

// Card i of an ECards message, unmasked with the seed.
int Unmask(const std::string& seed, const TNameValues& ecards, int i) {
  const std::string k = Sha256Hex(seed + ecards.Value("Salt"));
  return std::stoi(ecards.Value("Card" + std::to_string(i)), nullptr, 16) ^
         std::stoi(k.substr(static_cast<std::size_t>(i - 1) * 2, 2), nullptr, 16);
}

std::vector<std::string> Array(const TNameValues& m, const std::string& name) { return ReadJsonArray(m.Value(name)); }

TAmount House(const ServerProcess& server, const std::string& name) {
  const auto rows = QueryRows(server.DataFolder() + "Accounts.db", "SELECT Value FROM House WHERE Name = '" + name + "'");
  return rows.empty() ? -1 : ParseAmount(rows.front());
}

TAmount StoredBalance(const ServerProcess& server, const std::string& player) {
  const auto rows =
      QueryRows(server.DataFolder() + "Accounts.db", "SELECT Balance FROM Players WHERE Player = '" + player + "'");
  return rows.empty() ? -1 : ParseAmount(rows.front());
}

// Pumps every client until the watcher has seen `hands` hands end (a Table
// state after the last pot award) or time runs out.
bool PlayHands(std::vector<TTablePlayer*> clients, TTablePlayer& watcher, int hands,
               std::chrono::milliseconds limit = 60s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int ended = 0;
  bool awarded = false;
  while (std::chrono::steady_clock::now() < end) {
    for (auto* c : clients) c->Pump(5);
    for (const auto& m : watcher.Pump(5)) {
      const std::string cmd = m.Value("Command");
      if (cmd == "PotAward") awarded = true;
      if (cmd == "Table" && awarded) {
        awarded = false;
        if (++ended == hands) return true;
      }
    }
  }
  return false;
}

constexpr const char* kHoldem =
    R"({"GameID":"Holdem","GameType":"No Limit Hold'em","Seats":"6","SmallBlind":"1","BigBlind":"2",)"
    R"("BuyInMin":"40","BuyInMax":"200","BuyInDef":"100","RakePercent":"5","RakeCap":"0","TurnClock":"20",)"
    R"("AutoStart":"Yes"})";

TEST(RingPlay, TwoPlayersPlayToShowdownWhileAWatcherSeesNoHoleCard) {
  ServerProcess server;
  StartWithGame(server, kHoldem);
  TTablePlayer amy(server, "Amy"), bob(server, "Bob"), wes(server, "Wes");
  ASSERT_TRUE(amy.Ok() && bob.Ok() && wes.Ok());

  for (auto* c : {&amy, &bob, &wes}) {
    c->OpenTable("Holdem");
    const TNameValues open = c->Expect("OpenTable");
    EXPECT_EQ(open.Value("Game"), "No Limit Hold'em") << c->Name();
    EXPECT_FALSE(c->Expect("TableHeader").empty()) << c->Name();
  }
  const TNameValues invite = amy.Sit("Holdem", 1, "100");
  EXPECT_EQ(invite.Value("MinBuyIn"), "40");
  EXPECT_EQ(invite.Value("MaxBuyIn"), "200");
  EXPECT_EQ(invite.Value("Balance"), "1000");
  EXPECT_EQ(amy.Expect("TablesSitting").Value("Tables"), R"(["RHoldem"])");
  ASSERT_FALSE(bob.Sit("Holdem", 2, "100").empty());
  EXPECT_TRUE(WaitFor([&] { return StoredBalance(server, "Amy") == 900 * kChip; }, 5s));
  EXPECT_TRUE(WaitFor([&] { return StoredBalance(server, "Bob") == 900 * kChip; }, 5s));
  EXPECT_TRUE(WaitFor([&] { return House(server, "RingAccount") == 200 * kChip; }, 5s));

  ASSERT_TRUE(PlayHands({&amy, &bob}, wes, 1)) << "no hand ended";

  // The watcher saw the hand but never a private message.
  for (const char* secret : {"ECards", "HandHelper", "Buttons", "Invite", "NextMove"})
    EXPECT_TRUE(wes.Of(secret).empty()) << secret;
  EXPECT_FALSE(wes.Of("Deal").empty());
  EXPECT_FALSE(wes.Of("Flop").empty());
  // Each player got its own cards, readable with its own seed only, and they
  // are the cards the showdown turned face up.
  const std::string seed = SaltedHash("pw", kSeedSalt);
  std::map<int, std::vector<int>> shown;
  for (const auto& c : wes.Of("Cards"))
    shown[std::stoi(c.Value("Seat"))] = {std::stoi(c.Value("Card1")), std::stoi(c.Value("Card2"))};
  for (auto [client, seat] : {std::pair{&amy, 1}, std::pair{&bob, 2}}) {
    const auto ecards = client->Of("ECards");
    ASSERT_FALSE(ecards.empty()) << client->Name();
    const std::vector<int> mine = {Unmask(seed, ecards.front(), 1), Unmask(seed, ecards.front(), 2)};
    EXPECT_TRUE(mine[0] >= 1 && mine[0] <= 52 && mine[1] >= 1 && mine[1] <= 52) << client->Name();
    if (shown.count(seat)) {
      EXPECT_EQ(shown[seat], mine) << client->Name();
    }
  }
  // The table state the watcher got during the hand hid every hole card.
  for (const auto& t : wes.Of("Table")) {
    if (!wes.Of("Cards").empty() && &t == &wes.Of("Table").back()) break;
    for (const auto& card : Array(t, "Card1")) EXPECT_TRUE(card == "0" || card == "53" || card.empty()) << card;
  }

  // The pot went to its winner less 5% rake; nothing appeared or vanished.
  const TNameValues after = wes.Of("Table").back();
  const auto stacks = Array(after, "Chips");
  const TAmount a = ParseAmount(stacks[0]), b = ParseAmount(stacks[1]);
  const TAmount rake = 200 * kChip - a - b;
  EXPECT_GT(rake, 0);
  EXPECT_LE(rake, 200 * kChip / 20);
  EXPECT_TRUE(WaitFor([&] { return House(server, "RakeAccount") == rake; }, 5s)) << House(server, "RakeAccount");
  EXPECT_TRUE(WaitFor([&] { return House(server, "RingAccount") == a + b; }, 5s));

  // Leaving pays each stack back.
  amy.Play(false);
  bob.Play(false);
  amy.Send("LeaveSeat", {{"Table", "\"Holdem\""}, {"Type", "\"R\""}});
  bob.Send("LeaveSeat", {{"Table", "\"Holdem\""}, {"Type", "\"R\""}});
  EXPECT_TRUE(WaitFor([&] { return House(server, "RingAccount") == 0; }, 10s));
  EXPECT_TRUE(WaitFor([&] { return StoredBalance(server, "Amy") + StoredBalance(server, "Bob") == 2000 * kChip - rake; }, 5s));
  EXPECT_EQ(StoredBalance(server, "Wes"), 1000 * kChip);
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace vl::testing
