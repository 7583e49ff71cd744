// The HTTP API's RingGames*, Blacklist*, Connections* and Logs* commands
// against the real server: each family as a script of requests with the
// exact answers, in plain text and JSON, next to what players see over
// their WebSockets.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/helpers/amount.h"
#include "integration/api_client.h"
#include "integration/table_player.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;

const std::string kOk = "Result=Ok";
const std::string kJsonOk = R"({"Result":"Ok"})";
std::string Refused(const std::string& message) { return "Result=Error\r\nError=" + message; }
std::string JsonRefused(const std::string& message) {
  return R"({"Result":"Error","Error":)" + JsonQuote(message) + "}";
}

TAmount StoredBalance(const ServerProcess& server, const std::string& player) {
  const auto rows =
      QueryRows(server.DataFolder() + "Accounts.db", "SELECT Balance FROM Players WHERE Player = '" + player + "'");
  return rows.empty() ? -1 : ParseAmount(rows.front());
}

// The chat lines the player got (speaker: text).
std::vector<std::string> ChatLines(const TTablePlayer& p) {
  std::vector<std::string> out;
  for (const auto& m : p.Of("Chat")) out.push_back(m.Value("Player") + ": " + m.Value("Text"));
  return out;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const TApiParamList kHoldem = {{"Name", "Holdem"},   {"GameType", "No Limit Hold'em"}, {"Seats", "6"},
                               {"SmallBlind", "1"},  {"BigBlind", "2"},                {"BuyInMin", "40"},
                               {"BuyInMax", "200"},  {"BuyInDef", "100"},              {"Auto", "No"},
                               {"TurnClock", "120"}};

TEST(ApiRingGames, AGameIsAddedPlayedPausedResumedAndDeletedThroughTheApi) {
  ServerProcess server;
  StartWithApi(server, {{"BalanceStarting", "1000"}, {"AllowDupeIPs", "Yes"}, {"AllowDupePCs", "Yes"}});

  TApiParamList renamed = {{"Name", "Holdem"}, {"NewName", "NLH"}, {"Seats", "9"}};
  RunApiSteps(server, {
      {"RingGamesAdd", kHoldem, false, kOk},
      {"RingGamesAdd", kHoldem, true, JsonRefused("Ring game already exists")},
      {"RingGamesAdd", {{"Name", "Big"}, {"Seats", "11"}}, false, Refused("Seat count must be from 2 to 10")},
      // A graphic is served to every client: only files of the data folder.
      {"RingGamesAdd", {{"Name", "Pic"}, {"TableGraphic", "/etc/passwd"}}, false,
       Refused("Table graphic file must be inside the data folder")},
      {"RingGamesAdd", {{"Name", "Other"}}, false, kOk},
      {"RingGamesEdit", {{"Name", "Holdem"}, {"NewName", "other"}}, false, Refused("Ring game already exists")},
      {"RingGamesEdit", renamed, true, kJsonOk},
      {"RingGamesGet", {{"Name", "Holdem"}}, false, Refused("Ring game not found")},
      {"RingGamesDelete", {{"Name", "Other"}}, false, kOk},
      {"RingGamesList", {{"Fields", "seats, Name,Creator,Bogus"}}, false,
       "Result=Ok\r\nRingGames=1\r\nName1=NLH\r\nCreator1=*API*\r\nSeats1=9\r\n"},
      {"RingGamesList", {{"Fields", "Name,Seats,Status"}}, true,
       R"({"Result":"Ok","RingGames":1,"Name":["NLH"],"Status":["Offline"],"Seats":[9]})"},
      {"RingGamesList", {}, true, R"({"Result":"Ok","RingGames":1})"},
      {"RingGamesStart", {{"Name", "NLH"}}, false, Refused("Ring game is not in wait mode")},
      {"RingGamesPause", {{"Name", "NLH"}}, false, Refused("Ring game is not running")},
      {"RingGamesOffline", {{"Name", "NLH"}}, true, JsonRefused("Ring game is already offline")},
      {"RingGamesOnline", {{"Name", "Nope"}}, false, Refused("Ring game not found")},
      {"RingGamesOnline", {{"Name", "nlh"}}, false, kOk},
      {"RingGamesOnline", {{"Name", "NLH"}}, true, JsonRefused("Ring game is already running")},
      {"RingGamesEdit", {{"Name", "NLH"}, {"Seats", "6"}}, false, Refused("Ring game is online")},
      {"RingGamesDelete", {{"Name", "NLH"}}, false, Refused("Ring game is online")},
      {"RingGamesPlaying", {{"Name", "NLH"}}, true,
       R"({"Result":"Ok","Count":0,"Player":[],"Seat":[],"Chips":[],"Net":[],"Away":[]})"},
      {"RingGamesWaiting", {{"Name", "NLH"}}, false, "Result=Ok\r\nCount=0\r\n"},
      {"RingGamesWaiting", {{"Name", "NLH"}}, true, R"({"Result":"Ok","Count":0,"Wait":[]})"},
  });
  // Every value of the form, typed as the form says.
  const std::string get = ApiCall(server, "RingGamesGet", {{"Name", "NLH"}}, true);
  for (const char* part : {R"("Name":"NLH")", R"("Creator":"*API*")", R"("Seats":9)", R"("BuyInMax":200)",
                           R"("Game":"No Limit Hold'em")", R"("Status":"Waiting: 0\/2")"})
    EXPECT_NE(get.find(part), std::string::npos) << part << " in " << get;

  TTablePlayer amy(server, "Amy"), bob(server, "Bob");
  ASSERT_TRUE(amy.Ok() && bob.Ok());
  for (auto* p : {&amy, &bob}) {
    p->Play(false);
    p->OpenTable("NLH");
  }
  ASSERT_FALSE(amy.Sit("NLH", 3, "100").empty());
  ASSERT_TRUE(WaitFor([&] { return PlainFields(ApiCall(server, "RingGamesPlaying", {{"Name", "NLH"}}))["Count"] == "1"; },
                      5s));
  RunApiSteps(server, {
      {"RingGamesPlaying", {{"Name", "NLH"}}, false,
       "Result=Ok\r\nCount=1\r\nPlayer1=Amy\r\nSeat1=3\r\nChips1=100\r\nNet1=0\r\nAway1=0\r\n"},
      {"RingGamesPlaying", {{"Name", "NLH"}}, true,
       R"({"Result":"Ok","Count":1,"Player":["Amy"],"Seat":[3],"Chips":[100],"Net":[0],"Away":[0]})"},
      {"RingGamesEject", {{"Name", "NLH"}, {"Player", " "}}, false, Refused("Missing Player parameter")},
      {"RingGamesEject", {{"Name", "NLH"}, {"Player", "Bob"}}, false, Refused("Player not found")},
      {"RingGamesEject", {{"Name", "Nope"}, {"Player", "Amy"}}, false, Refused("Ring game not found")},
      {"RingGamesEject", {{"Name", "NLH"}, {"Player", "amy"}}, false, kOk},
  });
  ASSERT_TRUE(WaitFor([&] { return PlainFields(ApiCall(server, "RingGamesPlaying", {{"Name", "NLH"}}))["Count"] == "0"; },
                      5s));

  // Two players: a hand is dealt, then paused, chatted into and resumed.
  ASSERT_FALSE(amy.Sit("NLH", 1, "100").empty());
  ASSERT_FALSE(bob.Sit("NLH", 2, "100").empty());
  ASSERT_FALSE(amy.Expect("Deal", 10s).empty());
  RunApiSteps(server, {
      {"RingGamesStart", {{"Name", "NLH"}}, false, Refused("Ring game is not in wait mode")},
      {"RingGamesPause", {{"Name", "NLH"}}, false, kOk},
  });
  // The table announces each change from its own thread; a resume before
  // it ran would replace the pause's line.
  const auto chatSeen = [&](const std::string& line) {
    return WaitFor(
        [&] {
          bob.Pump(5);
          amy.Pump(5);
          return HasLine(ChatLines(bob), line);
        },
        5s);
  };
  ASSERT_TRUE(chatSeen("System: Game has been paused by the Administrator"));
  RunApiSteps(server, {
      {"RingGamesPause", {{"Name", "NLH"}}, true, JsonRefused("Ring game is already paused")},
      {"RingGamesOnline", {{"Name", "NLH"}}, false, Refused("Ring game is paused")},
      {"RingGamesMessage", {{"Name", "NLH"}, {"Message", "  "}}, false, Refused("Message parameter missing")},
      {"RingGamesMessage", {{"Name", "Nope"}, {"Message", "x"}}, false, Refused("Ring game not found")},
      {"RingGamesMessage", {{"Name", "NLH"}, {"Message", " Back in five "}}, true, kJsonOk},
      {"RingGamesResume", {{"Name", "NLH"}}, false, kOk},
      {"RingGamesResume", {{"Name", "NLH"}}, false, Refused("Ring game is not paused")},
  });
  ASSERT_TRUE(chatSeen("System: Game has been restarted by the Administrator"));
  EXPECT_TRUE(HasLine(ChatLines(bob), "Administrator: Back in five"));

  // Closing now undoes the hand: each player has his whole balance back.
  RunApiSteps(server, {
      {"RingGamesOffline", {{"Name", "NLH"}, {"Now", "YES"}}, false, kOk},
      {"RingGamesOffline", {{"Name", "NLH"}, {"Now", "yes"}}, false, Refused("Ring game is already offline")},
      {"RingGamesDelete", {{"Name", "NLH"}}, true, kJsonOk},
      {"RingGamesGet", {{"Name", "NLH"}}, true, JsonRefused("Ring game not found")},
  });
  for (const char* player : {"Amy", "Bob"})
    EXPECT_TRUE(WaitFor([&] { return StoredBalance(server, player) == 1000 * kChip; }, 5s)) << player;
  EXPECT_TRUE(QueryRows(server.DataFolder() + "RingGames.db", "SELECT GameID FROM Games").empty());
  const std::string events = server.EventLog();
  for (const char* event : {"NLH created from Holdem (*API*)", "RingGamesOnline from 127.0.0.1"})
    EXPECT_NE(events.find(event), std::string::npos) << event;
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace vl::testing
