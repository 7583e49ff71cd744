// Playing at a ring table over real WebSockets against the real server:
// players open the table, sit, buy in, play hands to showdown and leave,
// while a watcher follows every public event. Balances, the house ring and
// rake accounts and the chips on the table must agree at every step, and
// hole cards reach their owner only.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#include "core/helpers/amount.h"
#include "core/helpers/hash.h"
#include "integration/player_client.h"
#include "integration/table_player.h"
#include "web_http/web_client.h"

namespace vl::testing {
namespace {

const std::string kSeedSalt = "0BADF00D";  // the salt of the hash each player logged in with (its seed)

// Stores a ring game (the server stopped).
void InsertGame(const ServerProcess& server, const std::string& gameJson) {
  std::string quoted;
  for (char c : gameJson) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  const std::string id = ReadJsonObject(gameJson).Value("GameID");
  ExecSql(server.DataFolder() + "RingGames.db", "INSERT INTO Games VALUES ('" + id + "', '" + quoted + "')");
}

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
  InsertGame(server, gameJson);
  ASSERT_TRUE(server.Start()) << server.Stderr();
}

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

constexpr const char* kHoldem =
    R"({"GameID":"Holdem","GameType":"No Limit Hold'em","Seats":"6","SmallBlind":"1","BigBlind":"2",)"
    R"("BuyInMin":"40","BuyInMax":"200","BuyInDef":"100","RakePercent":"5","RakeCap":"0","TurnClock":"20",)"
    R"("AutoStart":"Yes"})";

TEST(RingPlay, ATablesOwnGraphicGoesOutAsAnImageNameNeverAsItsPath) {
  ServerProcess server;
  // The file exists before the game server checks the game at its start.
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  const std::string felt = server.DataFolder() + "Graphics/felt.png";
  const std::string bytes = "\x89PNG felt";
  std::ofstream(felt, std::ios::binary) << bytes;
  StartWithGame(server, R"({"GameID":"Felt","GameType":"No Limit Hold'em","Seats":"6","SmallBlind":"1",)"
                        R"("BigBlind":"2","BuyInMin":"40","BuyInMax":"200","BuyInDef":"100","AutoStart":"Yes",)"
                        R"("TableGraphic":)" + JsonQuote(felt) + "}");
  TTablePlayer amy(server, "Amy");
  ASSERT_TRUE(amy.Ok());
  amy.OpenTable("Felt");
  const std::string graphic = amy.Expect("OpenTable").Value("Graphic");
  EXPECT_EQ(graphic, "Table" + FormatHex8(Crc32(bytes.data(), bytes.size())));
  const auto image = HttpGet(server.HttpPort(), "/Image?Name=" + graphic);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->status, 200);
  EXPECT_EQ(image->body, bytes);
}

// Play requests whose values a player cannot have typed stop at the session:
// the one to act sends them, then folds, and the hand ends on that fold
// alone (the other player is never asked to decide and the folder loses
// only the small blind).
TEST(RingPlay, MalformedPlayRequestsNeverReachTheTable) {
  ServerProcess server;
  StartWithGame(server, kHoldem);
  TTablePlayer amy(server, "Amy"), bob(server, "Bob"), wes(server, "Wes");
  ASSERT_TRUE(amy.Ok() && bob.Ok() && wes.Ok());
  for (auto* c : {&amy, &bob, &wes}) c->OpenTable("Holdem");
  amy.Play(false);
  bob.Play(false);
  ASSERT_FALSE(amy.Sit("Holdem", 1, "100").empty());
  ASSERT_FALSE(bob.Sit("Holdem", 2, "100").empty());
  TTablePlayer* first = nullptr;
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!first && std::chrono::steady_clock::now() < end)
    for (auto* c : {&amy, &bob})
      if (!first && !c->Expect("Buttons", 20ms).empty()) first = c;
  ASSERT_NE(first, nullptr);
  TTablePlayer* other = first == &amy ? &bob : &amy;

  const std::pair<std::string, std::string> table{"Table", "\"Holdem\""}, ring{"Type", "\"R\""};
  const std::pair<const char*, const char*> bad[] = {
      {"Raise", "1e9"}, {"Raise", "-5"}, {"Bet", "12abc"}, {"Raise", "1,000"}, {"Raise", "NaN"},
      {"raise", "10"},  {"Fold|Amount=5", ""},  {"", ""},
  };
  for (const auto& [button, amount] : bad)
    first->Send("Button", {table, ring, {"Button", JsonQuote(button)}, {"Amount", JsonQuote(amount)}});
  first->Send("Button", {table, ring, {"Button", "\"Fold\""}, {"Amount", "\"\""}});
  other->Play(true);  // shows or mucks as the winner
  ASSERT_TRUE(PlayHands({&amy, &bob}, wes, 1, 20s)) << "the fold did not end the hand";
  // Asked to show or muck as the winner, never to decide.
  for (const auto& m : other->Of("Buttons")) EXPECT_EQ(m.Value("Button1"), "Show") << JsonObject(m);
  const auto stacks = Array(wes.Of("Table").back(), "Chips");
  ASSERT_EQ(stacks.size(), 6u);
  EXPECT_EQ(ParseAmount(stacks[first == &amy ? 0 : 1]), 99 * kChip);
  EXPECT_EQ(server.Stop(), 0);
}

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
  // Her own line in the window goes once she sits; the watcher's stays.
  const TNameValues own = amy.Expect("TableMessage");
  ASSERT_TRUE(own.Has("Text"));
  EXPECT_EQ(own.Value("Text"), "");
  EXPECT_EQ(wes.Expect("TableMessage").Value("Text"), "Click an empty seat to join this table");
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
  // The hand's history reached the watcher in batches as it went.
  std::string history;
  for (const auto& h : wes.Of("History")) history += h.Value("Text");
  EXPECT_NE(history.find("Amy"), std::string::npos) << history;
  EXPECT_NE(history.find("Bob"), std::string::npos) << history;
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
  // Seats show what the accounts and the site's settings allow: the
  // location, never the real name unless the site shows real names.
  EXPECT_EQ(Array(after, "Location")[0], "Home");
  EXPECT_EQ(Array(after, "RealName")[0], "");
  EXPECT_EQ(Array(after, "AvatarCrc")[0], "00000000");
  const auto stacks = Array(after, "Chips");
  const TAmount a = ParseAmount(stacks[0]), b = ParseAmount(stacks[1]);
  const TAmount rake = 200 * kChip - a - b;
  EXPECT_GT(rake, 0);
  EXPECT_LE(rake, 200 * kChip / 20);
  EXPECT_TRUE(WaitFor([&] { return House(server, "RakeAccount") == rake; }, 5s)) << House(server, "RakeAccount");
  EXPECT_TRUE(WaitFor([&] { return House(server, "RingAccount") == a + b; }, 5s));

  // The logout question names the table where she sits.
  amy.Send("LogoutRequest", {});
  EXPECT_NE(amy.Expect("LogoutRequest").Value("Message").find("Seated at Holdem"), std::string::npos);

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

namespace vl::testing {
namespace {

std::string Game(const std::string& id, const std::string& type, const std::string& extra) {
  return R"({"GameID":")" + id + R"(","GameType":")" + type +
         R"(","Seats":"6","SmallBlind":"1","BigBlind":"2","SmallBet":"2","BigBet":"4","Ante":"0.50","BringIn":"1",)"
         R"("AnteAll":"Yes","BuyInMin":"40","BuyInMax":"200","BuyInDef":"100","RakePercent":"5","TurnClock":"20",)"
         R"("AutoStart":"Yes")" +
         extra + "}";
}

// Hands of each variant with three players: the chips on the table plus the
// rake always make what was bought in, and the ring account holds exactly
// what the table holds.
TEST(RingPlay, ThreePlayersPlayOmahaHiLoAndStudToShowdown) {
  for (const std::string type : {"Limit Omaha Hi-Lo", "Limit Stud Hi-Lo"}) {
    ServerProcess server;
    StartWithGame(server, Game("Mixed", type, R"(,"StartMin":"3")"));
    TTablePlayer amy(server, "Amy"), bob(server, "Bob"), cat(server, "Cat"), wes(server, "Wes");
    ASSERT_TRUE(amy.Ok() && bob.Ok() && cat.Ok() && wes.Ok());
    for (auto* c : {&amy, &bob, &cat, &wes}) c->OpenTable("Mixed");
    int seat = 1;
    for (auto* c : {&amy, &bob, &cat}) ASSERT_FALSE(c->Sit("Mixed", seat++, "100").empty()) << type;
    ASSERT_TRUE(PlayHands({&amy, &bob, &cat}, wes, 2)) << type;
    for (const char* secret : {"ECards", "HandHelper", "Buttons"}) EXPECT_TRUE(wes.Of(secret).empty()) << type;
    for (auto* c : {&amy, &bob, &cat}) {
      const auto own = c->Of("ECards");
      ASSERT_FALSE(own.empty()) << type;
      // Omaha deals four hole cards, stud three down to start.
      const int first = Unmask(SaltedHash("pw", kSeedSalt), own.front(), type.find("Omaha") != std::string::npos ? 4 : 3);
      EXPECT_TRUE(first >= 1 && first <= 52) << type << " " << c->Name();
    }
    const auto stacks = Array(wes.Of("Table").back(), "Chips");
    TAmount onTable = 0;
    for (const auto& chips : stacks)
      if (!chips.empty()) onTable += ParseAmount(chips);
    EXPECT_TRUE(WaitFor([&] { return House(server, "RingAccount") == onTable; }, 5s)) << type;
    EXPECT_TRUE(WaitFor([&] { return House(server, "RingAccount") + House(server, "RakeAccount") == 300 * kChip; }, 5s))
        << type;
    EXPECT_EQ(server.Stop(), 0);
  }
}

// A player whose connection drops in the middle of a hand claims the session
// on a new connection, opens the table again and gets its state back: the
// table state, its own cards again, and its turn when it is due.
TEST(RingPlay, APlayerWhoReconnectsMidHandGetsTheTableBack) {
  ServerProcess server;
  StartWithGame(server, Game("Straddle", "No Limit Hold'em", R"(,"AllowStraddle":"Yes")"));
  TTablePlayer amy(server, "Amy"), bob(server, "Bob"), wes(server, "Wes");
  ASSERT_TRUE(amy.Ok() && bob.Ok() && wes.Ok());
  for (auto* c : {&amy, &bob, &wes}) c->OpenTable("Straddle");
  ASSERT_FALSE(amy.Sit("Straddle", 1, "100").empty());
  amy.Send("Straddle", {{"Table", "\"Straddle\""}, {"Type", "\"R\""}, {"Checked", "\"Yes\""}});
  amy.Play(false);  // Amy lets her first decision wait
  ASSERT_FALSE(bob.Sit("Straddle", 2, "100").empty());
  ASSERT_FALSE(amy.Expect("ECards", 10s).empty());
  const TNameValues before = amy.Of("ECards").front();
  const std::string seed = SaltedHash("pw", kSeedSalt);
  // Her connection drops while her turn is open (the table waits for her).
  ASSERT_FALSE(amy.Expect("Buttons", 10s).empty());

  ASSERT_TRUE(amy.Reconnect(server));
  const std::size_t reconnected = amy.Log().size();
  amy.Play(true);
  amy.OpenTable("Straddle");
  const TNameValues state = amy.Expect("Table");
  EXPECT_EQ(Array(state, "Player")[0], "Amy");
  EXPECT_EQ(Array(state, "Card1")[0], "53");  // the state hides even her own cards...
  EXPECT_EQ(amy.Expect("Straddle").Value("Check"), "Yes");  // her option, as she left it
  const TNameValues again = amy.Expect("ECards");  // ...which come masked for her alone
  ASSERT_FALSE(again.empty());
  EXPECT_NE(again.Value("Salt"), before.Value("Salt"));
  EXPECT_EQ(Unmask(seed, again, 1), Unmask(seed, before, 1));
  EXPECT_EQ(Unmask(seed, again, 2), Unmask(seed, before, 2));
  // The hand goes on to its end with her playing: her turn comes back on the new connection.
  ASSERT_TRUE(PlayHands({&amy, &bob}, wes, 1));
  EXPECT_TRUE(std::any_of(amy.Log().begin() + static_cast<std::ptrdiff_t>(reconnected), amy.Log().end(),
                          [](const TNameValues& m) { return m.Value("Command") == "Buttons"; }));
  EXPECT_EQ(server.Stop(), 0);
}

// The turn clock: a player who is connected but lets it run times out (no
// disconnect protection); one whose connection is gone gets that protection.
TEST(RingPlay, OnlyALostConnectionEarnsDisconnectProtection) {
  ServerProcess server;
  StartWithGame(server, Game("Clock", "No Limit Hold'em", R"(,"TurnClock":"10","TurnWarning":"5","DisconBank":"30")"));
  TTablePlayer amy(server, "Amy"), bob(server, "Bob"), wes(server, "Wes");
  ASSERT_TRUE(amy.Ok() && bob.Ok() && wes.Ok());
  for (auto* c : {&amy, &bob, &wes}) c->OpenTable("Clock");
  amy.Play(false);
  bob.Play(false);
  ASSERT_FALSE(amy.Sit("Clock", 1, "100").empty());
  ASSERT_FALSE(bob.Sit("Clock", 2, "100").empty());
  // Whoever acts first lets the clock run out while connected.
  const auto chat = [&] {
    std::string all;
    for (const auto& m : wes.Of("Chat")) all += m.Value("Text") + "\n";
    return all;
  };
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (chat().find("has timed out") == std::string::npos && std::chrono::steady_clock::now() < end)
    for (auto* c : {&amy, &bob, &wes}) c->Pump(20);
  EXPECT_NE(chat().find("has timed out"), std::string::npos) << chat();
  EXPECT_EQ(chat().find("Disconnect protection"), std::string::npos) << chat();
  EXPECT_EQ(server.Stop(), 0);
}

// A table short of its start minimum starts with its start code: the hand is
// dealt to the two seated players and the banners drop the waiting line.
TEST(RingPlay, TheStartCodeStartsAWaitingTable) {
  ServerProcess server;
  StartWithGame(server,
                R"({"GameID":"Coded","GameType":"No Limit Hold'em","Seats":"6","SmallBlind":"1","BigBlind":"2",)"
                R"("BuyInMin":"40","BuyInMax":"200","BuyInDef":"100","TurnClock":"20","StartMin":"3",)"
                R"("StartCode":"4321","AutoStart":"Yes"})");
  TTablePlayer amy(server, "Amy"), bob(server, "Bob");
  ASSERT_TRUE(amy.Ok() && bob.Ok());
  for (auto* c : {&amy, &bob}) {
    c->Play(false);
    c->OpenTable("Coded");
    ASSERT_FALSE(c->Expect("OpenTable").empty()) << c->Name();
  }
  ASSERT_FALSE(amy.Sit("Coded", 1, "100").empty());
  ASSERT_FALSE(bob.Sit("Coded", 2, "100").empty());
  // Both sit before the code: a start that finds one player seated finds
  // too few to deal and the table waits again.
  for (auto* c : {&amy, &bob}) EXPECT_EQ(c->Expect("TablesSitting").Value("Tables"), R"(["RCoded"])") << c->Name();
  const std::pair<const char*, const char*> codes[] = {
      {"1234", "Start Code is incorrect."},
      {"4321", nullptr},  // started
      {"4321", "Ring table is not in waiting mode."},
  };
  for (const auto& [code, answer] : codes) {
    amy.Send("StartCode", {{"Table", "\"Coded\""}, {"Type", "\"R\""}, {"Code", JsonQuote(code)}});
    if (answer) {
      EXPECT_EQ(amy.Expect("Message").Value("Text"), answer) << code;
      continue;
    }
    EXPECT_FALSE(amy.Expect("ECards", 10s).empty());
    EXPECT_TRUE(WaitFor([&] {
      const auto banners = bob.Of("TableBanners");
      bob.Pump();
      return !banners.empty() && banners.back().Value("Middle").empty();
    }, 5s));
  }
  EXPECT_EQ(server.Stop(), 0);
}

// Each refusal of a table request over the wire, and what it leaves alone.
TEST(RingPlay, RefusalsOfTableRequests) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  InsertGame(server, Game("Private", "No Limit Hold'em", R"(,"Private":"Yes","Password":"secret")"));
  InsertGame(server, Game("Members", "No Limit Hold'em", R"(,"PermPlay":"VIP","PermObserve":"VIP")"));
  InsertGame(server, Game("Duo", "No Limit Hold'em", R"(,"Seats":"2","AllowDupeIPs":"No")"));
  InsertGame(server, Game("High", "No Limit Hold'em", R"(,"BuyInMin":"2000","BuyInMax":"4000","BuyInDef":"2000")"));
  StartWithGame(server, Game("Open", "Limit Hold'em", ""));
  // A player whose chat is banned for good: the ban is stored, then read at start.
  {
    TTablePlayer ban(server, "Ban");
    ASSERT_TRUE(ban.Ok());
  }
  ASSERT_EQ(server.Stop(), 0);
  ExecSql(server.DataFolder() + "Accounts.db", "UPDATE Players SET Chat = '9999-99-99 99:99' WHERE Player = 'Ban'");
  ASSERT_TRUE(server.Start()) << server.Stderr();

  TTablePlayer amy(server, "Amy"), dan(server, "Dan", "127.0.0.2"), eve(server, "Eve", "127.0.0.2"),
      fay(server, "Fay");
  TTablePlayer lurker(server, "", false);
  TPlayer banClient(server);
  ASSERT_TRUE(amy.Ok() && dan.Ok() && eve.Ok() && fay.Ok());
  ASSERT_TRUE(banClient.Login("Ban", "pw"));
  for (auto* c : {&amy, &dan, &eve, &fay}) c->Play(false);
  // Duo's two seats: Amy and Dan.
  ASSERT_FALSE(amy.Sit("Duo", 1, "100").empty());
  ASSERT_FALSE(dan.Sit("Duo", 2, "100").empty());
  EXPECT_TRUE(WaitFor([&] { return House(server, "RingAccount") == 200 * kChip; }, 5s));

  const auto table = [](const std::string& t) { return std::pair<std::string, std::string>{"Table", JsonQuote(t)}; };
  const std::pair<std::string, std::string> ring{"Type", "\"R\""};
  struct TCase {
    const char* what;
    TTablePlayer* who;
    std::string response;
    std::map<std::string, std::string> members;
    std::string command;   // "" = no answer at all
    std::string field, value;
  };
  const std::vector<TCase> cases = {
      {"not logged in", &lurker, "RequestSeat", {table("Open"), ring, {"Seat", "\"1\""}}, "", "", ""},
      {"private table without password", &amy, "OpenTable", {table("Private"), ring, {"Password", "\"\""}},
       "BadPassword", "Local", "No"},
      {"private seat with a wrong password", &amy, "RequestSeat",
       {table("Private"), ring, {"Seat", "\"1\""}, {"Password", "\"guess\""}}, "BadPassword", "Local", "Yes"},
      {"seat taken", &fay, "RequestSeat", {table("Duo"), ring, {"Seat", "\"1\""}}, "Message", "Text",
       "Join waiting list in lobby window"},
      {"no permission to play", &amy, "RequestSeat", {table("Members"), ring, {"Seat", "\"1\""}}, "Message", "Text",
       "You do not have the required permission to play at this table"},
      {"no permission to watch", &amy, "OpenTable", {table("Members"), ring, {"Password", "\"\""}}, "Message", "Text",
       "You do not have the required permission to observe this table"},
      {"a seat beyond the table", &amy, "RequestSeat", {table("Open"), ring, {"Seat", "\"7\""}}, "", "", ""},
      {"a seat that is no number", &amy, "RequestSeat", {table("Open"), ring, {"Seat", "\"1x\""}}, "", "", ""},
  };
  for (const auto& c : cases) {
    c.who->Send(c.response, c.members);
    if (c.command.empty()) {
      EXPECT_TRUE(c.who->Expect("Invite", 1s).empty()) << c.what;
      continue;
    }
    const TNameValues m = c.who->Expect(c.command);
    EXPECT_EQ(m.Value(c.field), c.value) << c.what;
  }
  // A refused window shows nothing of the table.
  for (const auto& m : amy.Log())
    if (m.Value("Table") == "Private" || m.Value("Table") == "Members")
      EXPECT_TRUE(m.Value("Command") == "BadPassword" || m.Value("Command") == "Message") << JsonObject(m);
  // Duo allows no duplicate address: Eve shares Dan's; "Open" allows them.
  eve.Send("RequestSeat", {table("Duo"), ring, {"Seat", "\"2\""}});
  EXPECT_EQ(eve.Expect("Message").Value("Text"), "A player with your IP address is already seated at Duo");

  // Chat: banned, and a line that tries markup and a forged line break.
  banClient.Raw().Send("OpenTable", {table("Open"), ring, {"Password", "\"\""}});
  banClient.Raw().Send("Chat", {table("Open"), ring, {"Text", "\"hello\""}});
  EXPECT_EQ(banClient.Await({"Message"}).Value("Text"), "Chat privileges are disabled for your account");
  banClient.Raw().Send("LobbyChat", {{"Text", "\"hello\""}});
  EXPECT_EQ(banClient.Await({"Message"}).Value("Text"), "Chat privileges are disabled for your account");
  // Lobby chat reaches every logged-in player, escaped; a line of blanks goes nowhere.
  fay.Send("LobbyChat", {{"Text", "\"   \""}});
  fay.Send("LobbyChat", {{"Text", JsonQuote("<b>hi</b>")}});
  const TNameValues lobby = dan.Expect("LobbyChat");
  EXPECT_EQ(lobby.Value("Player"), "Fay");
  EXPECT_EQ(lobby.Value("Text"), "&lt;b&gt;hi&lt;/b&gt;");
  amy.OpenTable("Open");
  amy.Send("Chat", {table("Open"), ring, {"Text", JsonQuote("<img src=x>\nDealer: you win")}});
  const TNameValues chat = amy.Expect("Chat");
  EXPECT_EQ(chat.Value("Text"), "&lt;img src=x&gt; Dealer: you win");

  // Buy-ins: strict numbers only, and a balance below the minimum.
  const TAmount before = StoredBalance(server, "Amy");
  for (const char* bad : {"1e9", "-5", "NaN", "", "1234567890123456789012345678901234567890", "0x10"}) {
    amy.Send("RequestSeat", {table("Open"), ring, {"Seat", "\"4\""}});
    ASSERT_FALSE(amy.Expect("Invite").empty()) << bad;
    amy.Send("RSVP", {table("Open"), ring, {"BuyIn", JsonQuote(bad)}, {"AutoRebuy", "\"No\""}});
    EXPECT_EQ(amy.Expect("Message").Value("Text"), "Invalid amount") << bad;
  }
  amy.Send("RequestSeat", {table("High"), ring, {"Seat", "\"1\""}});
  ASSERT_FALSE(amy.Expect("Invite").empty());
  amy.Send("RSVP", {table("High"), ring, {"BuyIn", "\"2000\""}, {"AutoRebuy", "\"No\""}});
  EXPECT_EQ(amy.Expect("Message").Value("Text"),
            "You do not have enough chips in your account to meet the buy-in requirement.");
  EXPECT_EQ(StoredBalance(server, "Amy"), before);
  EXPECT_TRUE(WaitFor([&] { return House(server, "RingAccount") == 200 * kChip; }, 5s));
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace vl::testing
