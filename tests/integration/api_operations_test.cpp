// The HTTP API's RingGames*, Blacklist*, Connections* and Logs* commands
// against the real server: each family as a script of requests with the
// exact answers, in plain text and JSON, next to what players see over
// their WebSockets.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "core/helpers/amount.h"
#include "integration/api_client.h"
#include "integration/table_player.h"
#include "temp_folder.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;

// The plain-text success body is only this first line, with no CR LF after it; because RunApiSteps
// compares bodies exactly, a trailing line break from the server would fail every step that
// expects it.
const std::string kOk = "Result=Ok";
const std::string kJsonOk = R"({"Result":"Ok"})";
// The expected plain-text refusal: the error line follows the result line and has no trailing CR
// LF, so the message must match the server's wording character for character.
std::string Refused(const std::string& message) { return "Result=Error\r\nError=" + message; }
// JsonQuote supplies the quotes and escaping around the message, so the expected body has the same
// form the server writes, e.g. {"Result":"Error","Error":"Ring game not found"}.
std::string JsonRefused(const std::string& message) {
  return R"({"Result":"Error","Error":)" + JsonQuote(message) + "}";
}

// Reads the balance straight from the accounts database rather than through the API, so the payout
// check sees what was stored.
TAmount StoredBalance(const ServerProcess& server, const std::string& player) {
  const auto rows =
      QueryRows(server.DataFolder() + "Accounts.db", "SELECT Balance FROM Players WHERE Player = '" + player + "'");
  // A missing player gives -1, so a sum that should equal two stored balances cannot match by
  // accident.
  return rows.empty() ? -1 : ParseAmount(rows.front());
}

// The chat lines the player got (speaker: text).
std::vector<std::string> ChatLines(const TTablePlayer& p) {
  // Each Chat message the player has collected becomes "speaker: text", in arrival order, e.g.
  // "System: Game has been paused by the Administrator".
  std::vector<std::string> out;
  for (const auto& m : p.Of("Chat")) out.push_back(m.Value("Player") + ": " + m.Value("Text"));
  return out;
}

// True only when the last command of the handshake is "Session"; a client that is turned away gets
// some other last command or none at all.
bool GetsSession(TPlayerClient& client) {
  const std::vector<std::string> commands = client.Handshake();
  return !commands.empty() && commands.back() == "Session";
}

// The match is exact: the whole line must be equal, not just contain the text.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A complete six-seat ring game: blinds 1/2, buy-in from 40 to 200 with 100 as the default, and
// Auto set to No. The test adds it twice, and the second add must be refused as a duplicate.
const TApiParamList kHoldem = {{"Name", "Holdem"},   {"GameType", "No Limit Hold'em"}, {"Seats", "6"},
                               {"SmallBlind", "1"},  {"BigBlind", "2"},                {"BuyInMin", "40"},
                               {"BuyInMax", "200"},  {"BuyInDef", "100"},              {"Auto", "No"},
                               {"TurnClock", "120"}};

TEST(ApiRingGames, AGameIsAddedPlayedPausedResumedAndDeletedThroughTheApi) {
  ServerProcess server;
  // The starting balance of 1000 per account gives the payout check its total of 2000. Duplicate
  // IPs and PCs are allowed so that both table players can connect from this one test host.
  StartWithApi(server, {{"BalanceStarting", "1000"}, {"AllowDupeIPs", "Yes"}, {"AllowDupePCs", "Yes"}});

  // One edit renames Holdem to NLH and changes it to 9 seats; the later list shows Seats1=9, which
  // confirms both changes took effect.
  TApiParamList renamed = {{"Name", "Holdem"}, {"NewName", "NLH"}, {"Seats", "9"}};
  // Game names are matched without regard to case: "other" clashes with "Other", and "nlh" brings
  // NLH online. A Fields list is trimmed, read without regard to case, and drops unknown names.
  // Its answer comes in the server's own order, not the order asked. JSON lists return one array
  // per field with numbers unquoted. A list with no Fields returns only the count. An online game
  // refuses edits and deletes.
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
  // Each fragment is looked for on its own, so field order and other fields do not matter. The
  // JSON writer escapes '/' as "\/", which shows in the Status text. Games made through the API
  // list "*API*" as their creator.
  for (const char* part : {R"("Name":"NLH")", R"("Creator":"*API*")", R"("Seats":9)", R"("BuyInMax":200)",
                           R"("Game":"No Limit Hold'em")", R"("Status":"Waiting: 0\/2")"})
    EXPECT_NE(get.find(part), std::string::npos) << part << " in " << get;

  // Both players must connect before anything else; Ok() reports whether they did.
  TTablePlayer amy(server, "Amy"), bob(server, "Bob");
  ASSERT_TRUE(amy.Ok() && bob.Ok());
  amy.Play(false);
  bob.Play(false);
  // Bob opens the table window himself, while Amy's window is opened for her by the RingGamesOpen
  // step below.
  bob.OpenTable("NLH");
  // Amy's window is opened for her.
  RunApiSteps(server, {
      {"RingGamesOpen", {{"Player", " "}, {"Name", "NLH"}}, false, Refused("No player specified")},
      {"RingGamesOpen", {{"Player", "Zed"}, {"Name", "NLH"}}, false, Refused("Player Zed not logged in")},
      {"RingGamesOpen", {{"Player", "Amy"}, {"Name", "Nope"}}, true, JsonRefused("Ring game not found")},
      {"RingGamesOpen", {{"Player", "amy"}, {"Name", "nlh"}}, true, kJsonOk},
  });
  // Amy was named in lower case and so was the game, yet the OpenTable she receives names the
  // table as stored, "NLH".
  EXPECT_EQ(amy.Expect("OpenTable").Value("Table"), "NLH");
  // A non-empty reply means the sit request was answered; the seat itself shows up in the API only
  // a little later.
  ASSERT_FALSE(amy.Sit("NLH", 3, "100").empty());
  // Seating happens in the background, so the count is polled for up to 5 s before the exact
  // Playing answers are compared.
  ASSERT_TRUE(WaitFor([&] { return PlainFields(ApiCall(server, "RingGamesPlaying", {{"Name", "NLH"}}))["Count"] == "1"; },
                      5s));
  // A blank Player is refused as missing, so the name must be trimmed first. Bob has no seat, so
  // he is not found. The final eject matches "amy" without regard to case.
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
  // Ejecting also completes in the background; the seat must be free before both players sit for
  // the paused hand.
  ASSERT_TRUE(WaitFor([&] { return PlainFields(ApiCall(server, "RingGamesPlaying", {{"Name", "NLH"}}))["Count"] == "0"; },
                      5s));

  // Two players: a hand is dealt, then paused, chatted into and resumed.
  ASSERT_FALSE(amy.Sit("NLH", 1, "100").empty());
  // With two players seated a hand is dealt. Waiting up to 10 s for Amy's Deal ensures the pause
  // below lands on a running hand.
  ASSERT_FALSE(bob.Sit("NLH", 2, "100").empty());
  ASSERT_FALSE(amy.Expect("Deal", 10s).empty());
  // While a hand runs the game is no longer in wait mode, so Start is refused and Pause is
  // accepted.
  RunApiSteps(server, {
      {"RingGamesStart", {{"Name", "NLH"}}, false, Refused("Ring game is not in wait mode")},
      {"RingGamesPause", {{"Name", "NLH"}}, false, kOk},
  });
  // The table announces each change from its own thread; a resume before
  // it ran would replace the pause's line.
  const auto chatSeen = [&](const std::string& line) {
    // Both sockets are pumped on every poll so neither client's queue backs up, but only Bob's
    // chat is searched; the check retries for up to 5 s.
    return WaitFor(
        [&] {
          // Pump(5) is called with the same argument for each client on every pass.
          bob.Pump(5);
          amy.Pump(5);
          return HasLine(ChatLines(bob), line);
        },
        5s);
  };
  // The pause announcement must arrive before the resume below is sent.
  ASSERT_TRUE(chatSeen("System: Game has been paused by the Administrator"));
  // Online is refused while the game is paused. A message of spaces only counts as missing. The
  // message " Back in five " reaches players trimmed, as checked after the resume. A second Resume
  // is refused.
  RunApiSteps(server, {
      {"RingGamesPause", {{"Name", "NLH"}}, true, JsonRefused("Ring game is already paused")},
      {"RingGamesOnline", {{"Name", "NLH"}}, false, Refused("Ring game is paused")},
      {"RingGamesMessage", {{"Name", "NLH"}, {"Message", "  "}}, false, Refused("Message parameter missing")},
      {"RingGamesMessage", {{"Name", "Nope"}, {"Message", "x"}}, false, Refused("Ring game not found")},
      {"RingGamesMessage", {{"Name", "NLH"}, {"Message", " Back in five "}}, true, kJsonOk},
      {"RingGamesResume", {{"Name", "NLH"}}, false, kOk},
      {"RingGamesResume", {{"Name", "NLH"}}, false, Refused("Ring game is not paused")},
  });
  // As with the pause, the restart line must be seen before the chat is checked for the
  // administrator's message.
  ASSERT_TRUE(chatSeen("System: Game has been restarted by the Administrator"));
  // The administrator's message arrives with its spaces removed.
  EXPECT_TRUE(HasLine(ChatLines(bob), "Administrator: Back in five"));

  // The hand is played out: its text is in the hand cache and in the
  // table's history file of the day.
  amy.Play(true);
  bob.Play(true);
  // Plays out exactly one hand with Bob against Amy, allowing up to 30 s.
  ASSERT_TRUE(PlayHands({&bob}, amy, 1, 30s));
  // The hand number is taken from the first History message Amy received.
  const std::string hand = amy.Of("History").front().Value("Hand");
  // Looked up by Hand, the text comes from the server's hand cache. rfind with position 0 checks
  // for a prefix: the answer must begin with the Ok line and contain the hand number.
  const std::string cached = ApiCall(server, "LogsHandHistory", {{"Hand", hand}});
  EXPECT_EQ(cached.rfind("Result=Ok\r\n", 0), 0u) << cached;
  EXPECT_NE(cached.find(hand), std::string::npos) << cached;
  // In JSON the hand text comes back as a Data array of lines; more than three lines shows it was
  // split rather than returned as one string.
  const TNameValues json = ReadJsonObject(ApiCall(server, "LogsHandHistory", {{"Hand", hand}}, true));
  EXPECT_EQ(json.Value("Result"), "Ok");
  EXPECT_GT(ReadJsonArray(json.Value("Data")).size(), 3u);
  // With no parameters the command lists the history files, numbered Date1/Name1 and so on.
  const std::string listed = ApiCall(server, "LogsHandHistory");
  EXPECT_NE(listed.find("Name1=NLH\r\n"), std::string::npos) << listed;
  const std::string date = PlainFields(listed)["Date1"];
  // Start -1 with Count 1 reads only the last line of that day's NLH file; the answer still begins
  // with the Start line and reports Count=1.
  const std::string file = ApiCall(server, "LogsHandHistory", {{"Date", date}, {"Name", "NLH"}, {"Start", "-1"}, {"Count", "1"}});
  EXPECT_EQ(file.rfind("Result=Ok\r\nStart=", 0), 0u) << file;
  EXPECT_NE(file.find("Count=1\r\n"), std::string::npos) << file;

  // Closing now pays the players out: no chip appeared or vanished.
  RunApiSteps(server, {
      {"RingGamesOffline", {{"Name", "NLH"}, {"Now", "YES"}}, false, kOk},
      {"RingGamesOffline", {{"Name", "NLH"}, {"Now", "yes"}}, false, Refused("Ring game is already offline")},
      {"RingGamesDelete", {{"Name", "NLH"}}, true, kJsonOk},
      {"RingGamesGet", {{"Name", "NLH"}}, true, JsonRefused("Ring game not found")},
  });
  // Closing with Now pays each seated player out in the background. The two stored balances are
  // polled until they add back up to the two starting balances, 2 × 1000 chips, scaled by kChip.
  EXPECT_TRUE(WaitFor([&] { return StoredBalance(server, "Amy") + StoredBalance(server, "Bob") == 2000 * kChip; }, 5s));
  // The deleted game leaves no row in the games database either.
  EXPECT_TRUE(QueryRows(server.DataFolder() + "RingGames.db", "SELECT GameID FROM Games").empty());
  const std::string events = server.EventLog();
  // The event log records the rename as a clone of Holdem made by *API*, and each API command
  // together with the address it came from.
  for (const char* event : {"NLH created from Holdem (*API*)", "RingGamesOnline from 127.0.0.1"})
    EXPECT_NE(events.find(event), std::string::npos) << event;
  // Stop returns the server's exit code, and 0 is expected.
  EXPECT_EQ(server.Stop(), 0);
}


TEST(ApiBlacklist, EntriesAreKeptInTheFileAndBarTheirAddress) {
  ServerProcess server;
  StartWithApi(server);
  // An add with only a Note, or with Player and PC made of spaces, has nothing to match. Names are
  // trimmed (" Mallory ") and Match is normalised ("ANY" becomes "Any"). IDs are zero-padded to
  // eight digits and issued in order. An edit that would clear both Player and PC on an entry with
  // no IP is refused and leaves the entry as it was.
  RunApiSteps(server, {
      {"BlacklistList", {}, false, "Result=Ok\r\nCount=0\r\n"},
      {"BlacklistAdd", {}, false, Refused("No blacklist parameters specified")},
      {"BlacklistAdd", {{"Player", " "}, {"PC", "  "}, {"Note", "nobody"}}, true,
       JsonRefused("No blacklist parameters specified")},
      {"BlacklistAdd", {{"Date", "2024-01-02 10:00"}, {"Player", " Mallory "}, {"Match", "ANY"}, {"Note", "chip dumping"}},
       false, kOk},
      {"BlacklistAdd", {{"IP", "127.0.0.3"}, {"Match", "Any"}, {"Note", "bad host"}}, true, kJsonOk},
      {"BlacklistGet", {{"ID", "00000001"}}, false,
       "Result=Ok\r\nID=00000001\r\nDate=2024-01-02 10:00\r\nPlayer=Mallory\r\nIP=\r\nPC=\r\nMatch=Any\r\n"
       "Note=chip dumping\r\n"},
      {"BlacklistGet", {{"ID", "00000009"}}, true, JsonRefused("Invalid ID")},
      {"BlacklistEdit", {{"ID", "00000001"}, {"PC", "PC-9"}, {"Note", "dumped chips"}}, false, kOk},
      // An edit that would leave nothing to match is refused and changes nothing.
      {"BlacklistEdit", {{"ID", "00000001"}, {"Player", ""}, {"PC", ""}}, false,
       Refused("No blacklist parameters specified")},
      {"BlacklistEdit", {{"ID", "nope"}, {"Note", "x"}}, false, Refused("Invalid ID")},
      {"BlacklistDelete", {{"ID", "nope"}}, false, Refused("Invalid ID")},
      {"BlacklistList", {{"Fields", "Note,ID,Player,PC,Match"}}, true,
       R"({"Result":"Ok","Count":2,"ID":["00000001","00000002"],"Player":["Mallory",""],"PC":["PC-9",""],)"
       R"("Match":["Any","Any"],"Note":["dumped chips","bad host"]})"},
  });
  // Each row comes back as its columns joined by '=': Mallory's entry has an empty IP, and the
  // second has only an IP.
  EXPECT_EQ(QueryRows(server.DataFolder() + "Blacklist.db", "SELECT Player, IP, PC, Match, Note FROM Blacklist"),
            (std::vector<std::string>{"Mallory==PC-9=Any=dumped chips", "=127.0.0.3==Any=bad host"}));

  // The address's client is sent away at its first message; others are not.
  TPlayerClient barred(server, "127.0.0.3");
  // The client from the barred address gets no session.
  EXPECT_FALSE(GetsSession(barred));
  // The refusal is written to the event log under the address.
  EXPECT_NE(server.EventLog().find("Connection denied to IP 127.0.0.3"), std::string::npos);
  // The entry matches the address exactly, so a neighbouring address is still let in.
  TPlayerClient welcome(server, "127.0.0.4");
  EXPECT_TRUE(GetsSession(welcome));

  // Deleting entry 2 removes it at once, and a later Get treats its ID as invalid.
  RunApiSteps(server, {{"BlacklistDelete", {{"ID", "00000002"}}, false, kOk},
                       {"BlacklistGet", {{"ID", "00000002"}}, false, Refused("Invalid ID")}});
  // With the entry gone, the same address is admitted again.
  TPlayerClient again(server, "127.0.0.3");
  EXPECT_TRUE(GetsSession(again));
  // The delete is written to the file as well, leaving only Mallory's row.
  EXPECT_EQ(QueryRows(server.DataFolder() + "Blacklist.db", "SELECT Player FROM Blacklist"),
            (std::vector<std::string>{"Mallory"}));
  EXPECT_EQ(server.Stop(), 0);
}

TEST(ApiConnections, SessionsAreListedMessagedAndTerminated) {
  ServerProcess server;
  StartWithApi(server);
  // Amy creates an account and logs in, while the lurker only connects from another address; this
  // gives one session with a player and one without.
  TPlayer amy(server);
  ASSERT_TRUE(amy.CreateAndLogin("Amy"));
  TPlayerClient lurker(server, "127.0.0.2");
  ASSERT_TRUE(GetsSession(lurker));
  const std::string amyID = amy.Raw().id, lurkerID = lurker.id;

  // A message of spaces only is refused. SessionID "*" sends the message to every session, and
  // both clients must receive it below.
  RunApiSteps(server, {
      {"ConnectionsList", {}, false, "Result=Ok\r\nConnections=2\r\n"},
      {"ConnectionsGet", {{"SessionID", "nope"}}, false, Refused("SessionID not found")},
      {"ConnectionsMessage", {{"SessionID", amyID}, {"Message", "  "}}, false, Refused("No message specified")},
      {"ConnectionsMessage", {{"SessionID", "nope"}, {"Message", "x"}}, true, JsonRefused("SessionID not found")},
      {"ConnectionsMessage", {{"SessionID", "*"}, {"Message", " Restart at noon "}}, false, kOk},
      {"ConnectionsTerminate", {{"SessionID", "nope"}}, true, JsonRefused("SessionID not found")},
  });
  // Each client must receive a Message whose Text contains the broadcast words.
  for (TPlayerClient* client : {&amy.Raw(), &lurker}) {
    const TNameValues message = client->Await({"Message"});
    EXPECT_NE(message.Value("Text").find("Restart at noon"), std::string::npos) << message.Value("Text");
  }

  // Both sessions in registry order, with the fields asked for.
  const std::string list = ApiCall(server, "ConnectionsList", {{"Fields", "Player,sessionid,IP,Lang"}}, true);
  const TNameValues listed = ReadJsonObject(list);
  const auto ids = ReadJsonArray(listed.Value("SessionID"));
  ASSERT_EQ(ids.size(), 2u) << list;
  // The test does not fix the registry order, so the expected body is built in whichever order the
  // first ID shows.
  const bool amyFirst = ids[0] == amyID;
  EXPECT_EQ(list, R"({"Result":"Ok","Connections":2,"SessionID":)" +
                      JsonArray(amyFirst ? std::vector<std::string>{amyID, lurkerID}
                                         : std::vector<std::string>{lurkerID, amyID}, true) +
                      R"(,"Player":)" + (amyFirst ? R"(["Amy",""])" : R"(["","Amy"])") + R"(,"Lang":[0,0],"IP":)" +
                      (amyFirst ? R"(["127.0.0.1","127.0.0.2"])" : R"(["127.0.0.2","127.0.0.1"])") + "}");

  // One session in full: the names in order, the times to the minute.
  const std::string plain = ApiCall(server, "ConnectionsGet", {{"SessionID", lurkerID}});
  // Collects the name of each line after the first CR LF, which skips the Result line. The check
  // that at + 2 is before the end stops at the body's final line break.
  std::vector<std::string> names;
  for (std::size_t at = plain.find("\r\n"); at != std::string::npos; at = plain.find("\r\n", at + 2))
    if (const auto eq = plain.find('=', at); eq != std::string::npos && at + 2 < plain.size())
      names.push_back(plain.substr(at + 2, eq - at - 2));
  // The full session record must list its fields in exactly this order.
  EXPECT_EQ(names, (std::vector<std::string>{"SessionID", "Status", "Player", "Lang", "PC", "IP", "Proxy", "Connect",
                                             "Login", "LastAction", "PacketsIn", "PacketsOut"}))
      << plain;
  auto fields = PlainFields(plain);
  EXPECT_EQ(fields["SessionID"], lurkerID);
  // A session that never logged in reports an all-zero login time.
  EXPECT_EQ(fields["Login"], "0000-00-00 00:00");
  // Sixteen characters fits a "YYYY-MM-DD HH:MM" timestamp, which is what "to the minute" refers
  // to.
  EXPECT_EQ(fields["Connect"].size(), 16u) << fields["Connect"];
  // The PC value the test client reported in its handshake is stored with the session.
  EXPECT_EQ(fields["PC"], "PC-it");
  const TNameValues json = ReadJsonObject(ApiCall(server, "ConnectionsGet", {{"SessionID", amyID}}, true));
  EXPECT_EQ(json.Value("Player"), "Amy");
  EXPECT_EQ(json.Value("IP"), "127.0.0.1");
  // Amy's creation and login add up to at least four packets received from her.
  EXPECT_GE(std::stoi(json.Value("PacketsIn")), 4);

  // Terminated: the client is told and dropped, and the session is gone.
  RunApiSteps(server, {{"ConnectionsTerminate", {{"SessionID", amyID}}, false, kOk}});
  // Before dropping the socket the server sends a final Message with Disconnect=Yes; WaitClosed
  // then confirms the connection was closed.
  const TNameValues kill = amy.Raw().Await({"Message"});
  EXPECT_EQ(kill.Value("Text"), "Connection terminated by Administrator");
  EXPECT_EQ(kill.Value("Disconnect"), "Yes");
  EXPECT_TRUE(amy.Raw().WaitClosed());
  // The terminated session is gone from both Get and List; a List with no Fields returns only the
  // count.
  RunApiSteps(server, {{"ConnectionsGet", {{"SessionID", amyID}}, false, Refused("SessionID not found")},
                       {"ConnectionsList", {}, true, R"({"Result":"Ok","Connections":1})"}});
  // The forced close is logged as Amy logging out of that session.
  EXPECT_NE(server.EventLog().find("Amy logged out session " + amyID + ", PC PC-it"), std::string::npos);
  EXPECT_EQ(server.Stop(), 0);
}

// Returns today's local date as YYYY-MM-DD, the form the daily log files are named with; the test
// expects the server to use local time for today's event log file.
std::string TodayLocal() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  // localtime_r is the POSIX thread-safe form and fills the tm that the caller passed in.
  localtime_r(&now, &tm);
  // 16 bytes hold the ten date characters and the terminating NUL.
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

TEST(ApiLogs, DailyFilesAreReadInWindowsAndNoDateLeavesTheFolder) {
  ServerProcess server;
  StartWithApi(server);
  // The test writes its own daily files into the server's Logs and HandHistory folders before
  // making any requests.
  const fs::path logs = fs::path(server.DataFolder()) / "Logs";
  const fs::path history = fs::path(server.DataFolder()) / "HandHistory";
  {
    std::ofstream out(logs / "EventLog2024-01-05.txt", std::ios::binary);
    out << "\xEF\xBB\xBF";
    for (int i = 0; i < 25; ++i) out << "line " << i << "\r\n";
  }
  // A single-line file from an earlier day, so that the event log list holds more than one file.
  std::ofstream(logs / "EventLog2024-01-04.txt", std::ios::binary) << "old\r\n";
  // The stored name has its slash written as %2F; it is requested below as Name "A/B".
  std::ofstream(history / "HH2024-01-05 A%2FB.txt", std::ios::binary) << "Hand #1-1\r\nAmy wins\r\n";
  // A file of another kind, which a name ending in a NUL would open.
  std::ofstream(history / "HH2024-01-05 x", std::ios::binary) << "secret\r\n";

  std::string lines15to24 = "Result=Ok\r\nStart=15\r\nCount=10\r\n";
  for (int i = 15; i < 25; ++i) lines15to24 += "line " + std::to_string(i) + "\r\n";
  // The largest 64-bit signed value. Used as both Start and Count, it must give an empty window
  // with Start echoed back as sent.
  const std::string max = "9223372036854775807";
  // Start 20 with Count 10 is cut to the 5 lines that remain. Start 30 is past the end and returns
  // nothing. A non-numeric Count from Start 24 returns the one remaining line. A Date that holds a
  // path is refused as invalid. Names that climb out of the folder, or that end in a NUL, are
  // reported as not found.
  RunApiSteps(server, {
      {"LogsEvent", {{"Date", "2024-01-05"}, {"Start", "-10"}, {"Count", "10"}}, false, lines15to24},
      {"LogsEvent", {{"Date", "2024-01-05"}, {"Start", "20"}, {"Count", "10"}}, true,
       R"({"Result":"Ok","Start":20,"Count":5,"Data":["line 20","line 21","line 22","line 23","line 24"]})"},
      {"LogsEvent", {{"Date", "2024-01-05"}, {"Start", "30"}}, true, R"({"Result":"Ok","Start":30,"Count":0,"Data":[]})"},
      {"LogsEvent", {{"Date", "2024-01-05"}, {"Start", max}, {"Count", max}}, false,
       "Result=Ok\r\nStart=" + max + "\r\nCount=0\r\n"},
      {"LogsEvent", {{"Date", "2024-01-05"}, {"Start", "24"}, {"Count", "x"}}, false,
       "Result=Ok\r\nStart=24\r\nCount=1\r\nline 24\r\n"},
      {"LogsEvent", {{"Date", "../../etc/passwd"}}, false, Refused("Invalid Date parameter")},
      {"LogsEvent", {{"Date", "2024-01-05/../../../etc/passwd"}}, true, JsonRefused("Invalid Date parameter")},
      {"LogsEvent", {{"Date", "2024-01-06"}}, false, Refused("Event log file not found")},
      {"LogsError", {{"Date", "2024-01-05"}}, false, Refused("Error log file not found")},
      {"LogsLobbyChat", {{"Date", "2024-01-05"}}, true, JsonRefused("Lobby chat log file not found")},
      {"LogsCallback", {{"Date", "2024-01-05"}}, false, Refused("Callback log file not found")},
      {"LogsHandHistory", {{"Date", "2024-01-05"}, {"Name", "A/B"}}, false,
       "Result=Ok\r\nStart=0\r\nCount=2\r\nHand #1-1\r\nAmy wins\r\n"},
      {"LogsHandHistory", {}, true, R"({"Result":"Ok","Files":1,"Date":["2024-01-05"],"Name":["A\/B"]})"},
      {"LogsHandHistory", {{"Date", "2024-01-05"}, {"Name", "../../Logs/EventLog2024-01-05"}}, false,
       Refused("Hand history file not found")},
      {"LogsHandHistory", {{"Date", "2024-01-05"}, {"Name", std::string("x\0", 2)}}, false,
       Refused("Hand history file not found")},
      {"LogsHandHistory", {{"Hand", "999999"}}, false, Refused("Hand not found in cache")},
  });
  // The list of a kind: its files in name order.
  const std::string listed = ApiCall(server, "LogsEvent");
  // There are three event logs, the two written above and the server's own file for today, listed
  // in name order; only a prefix is compared, because the third date is today's.
  EXPECT_EQ(listed.rfind("Result=Ok\r\nFiles=3\r\nDate1=2024-01-04\r\nDate2=2024-01-05\r\nDate3=", 0), 0u) << listed;
  // The note is logged trimmed, inside parentheses after the command and its source address.
  RunApiSteps(server, {{"LogsAddEvent", {{"Log", " deploy 42 "}}, false, kOk}});
  // Today's file holds the line logged just before, though the log writes
  // its files only once a second.
  const std::string today = ApiCall(server, "LogsEvent", {{"Date", TodayLocal()}, {"Start", "-1"}, {"Count", "1"}});
  // Reading the last line of today's file shows the line from the step just before.
  EXPECT_NE(today.find("LogsAddEvent from 127.0.0.1 (deploy 42)"), std::string::npos) << today;
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace vl::testing

namespace vl::testing {
namespace {

// Balances come back as text, e.g. "890"; an answer without a Balance field gives "".
std::string ApiBalance(const ServerProcess& server, const std::string& player) {
  return PlainFields(ApiCall(server, "AccountsGet", {{"Player", player}}))["Balance"];
}

// A tournament nobody can start by accident: no start time, never full.
const TApiParamList kFreezeout = {{"Name", "Freezeout"}, {"GameType", "No Limit Hold'em"}, {"Seats", "9"},
                                  {"MaxEntrants", "18"},  {"BuyIn", "100"},                {"EntryFee", "10"},
                                  {"AutoStart", "No"}};

// ASSERT_EQ inside a void helper returns only from the helper on failure, so the calling test
// carries on after it.
void AddAccounts(const ServerProcess& server, const std::vector<std::string>& players) {
  for (const std::string& p : players)
    ASSERT_EQ(PlainFields(ApiCall(server, "AccountsAdd", {{"Player", p}, {"PW", "pw"}, {"Email", p + "@example.com"}}))["Result"], "Ok");
}

TEST(ApiTournaments, ADefinitionIsAddedOpenedRegisteredRefundedClosedAndDeleted) {
  ServerProcess server;
  // BalanceNegative No keeps balances from going below zero, which is why cat cannot register
  // below.
  StartWithApi(server, {{"BalanceStarting", "1000"}, {"BalanceNegative", "No"}});
  AddAccounts(server, {"ann", "bob", "cat"});
  // 1000 − 950 leaves cat with 50, which is less than the 110 the buy-in and fee require.
  ASSERT_EQ(PlainFields(ApiCall(server, "AccountsDecBalance", {{"Player", "cat"}, {"Amount", "950"}}))["Result"], "Ok");

  // Names are compared without regard to case and may not have leading or trailing spaces. A
  // tournament must be online to take registrations. Negative=SKIP does not get round the balance
  // rule. "ANN" registers as ann. Start needs two players. Waiting lists players in registration
  // order. Before any deal, Pause is refused and RemoveNoShows finds nobody seated. The pool is
  // the two buy-ins, 2 × 100 = 200, paid as a single payout.
  RunApiSteps(server, {
      {"TournamentsAdd", kFreezeout, false, kOk},
      {"TournamentsAdd", kFreezeout, true, JsonRefused("Tournament already exists")},
      {"TournamentsAdd", {{"Name", " Spaced"}}, false,
       Refused("Tournament name cannot have leading or trailing spaces")},
      {"TournamentsAdd", {{"Name", "Other"}}, false, kOk},
      {"TournamentsEdit", {{"Name", "Other"}, {"NewName", "freezeout"}}, false, Refused("Tournament already exists")},
      {"TournamentsEdit", {{"Name", "Other"}, {"NewName", "Turbo"}, {"Seats", "6"}, {"MaxEntrants", "12"}}, true, kJsonOk},
      {"TournamentsGet", {{"Name", "Other"}}, false, Refused("Tournament not found")},
      {"TournamentsList", {{"Fields", "seats,Name,Status,Creator"}}, false,
       "Result=Ok\r\nTournaments=2\r\nName1=Freezeout\r\nStatus1=Offline\r\nCreator1=*API*\r\nSeats1=9\r\n"
       "Name2=Turbo\r\nStatus2=Offline\r\nCreator2=*API*\r\nSeats2=6\r\n"},
      {"TournamentsList", {{"Fields", "Name,Seats"}}, true,
       R"({"Result":"Ok","Tournaments":2,"Name":["Freezeout","Turbo"],"Seats":[9,6]})"},
      {"TournamentsDelete", {{"Name", "Nope"}}, false, Refused("Tournament game not found")},
      {"TournamentsDelete", {{"Name", "Turbo"}}, false, kOk},
      // Offline: nothing to register into.
      {"TournamentsRegister", {{"Name", "Freezeout"}, {"Player", "ann"}}, false, Refused("Tournament is offline")},
      {"TournamentsOffline", {{"Name", "Freezeout"}}, false, Refused("Tournament is already offline")},
      {"TournamentsStart", {{"Name", "Freezeout"}}, false, Refused("Tournament is not online")},
      {"TournamentsOnline", {{"Name", "Nope"}}, false, Refused("Tournament not found")},
      {"TournamentsOnline", {{"Name", "freezeout"}}, false, kOk},
      {"TournamentsOnline", {{"Name", "Freezeout"}}, true, JsonRefused("Tournament is already running")},
      {"TournamentsEdit", {{"Name", "Freezeout"}, {"Seats", "6"}}, false, Refused("Tournament is online")},
      {"TournamentsDelete", {{"Name", "Freezeout"}}, false, Refused("Tournament is online")},
      {"TournamentsRegister", {{"Name", "Freezeout"}, {"Player", "nobody"}}, false,
       Refused("Player account not found")},
      // 50 does not cover 100 + 10, and the setting keeps balances above zero.
      {"TournamentsRegister", {{"Name", "Freezeout"}, {"Player", "cat"}}, false,
       Refused("Player cannot meet the buy-in requirement")},
      {"TournamentsRegister", {{"Name", "Freezeout"}, {"Player", "cat"}, {"Negative", "SKIP"}}, false,
       Refused("Player cannot meet the buy-in requirement")},
      {"TournamentsRegister", {{"Name", "Freezeout"}, {"Player", "ANN"}}, false, kOk},
      {"TournamentsRegister", {{"Name", "Freezeout"}, {"Player", "ann"}}, false, Refused("Player already registered")},
      {"TournamentsStart", {{"Name", "Freezeout"}}, false,
       Refused("Tournament has less than 2 registered players")},
      {"TournamentsRegister", {{"Name", "Freezeout"}, {"Player", "bob"}}, true, kJsonOk},
      {"TournamentsWaiting", {{"Name", "Freezeout"}}, false, "Result=Ok\r\nCount=2\r\nWait1=ann\r\nWait2=bob\r\n"},
      // Nothing is dealt yet: no pause, no one seated, but chat is fine.
      {"TournamentsPause", {{"Name", "Freezeout"}}, false,
       Refused("Tournament cannot be paused during registration")},
      {"TournamentsPause", {{"Name", "Nope"}}, false, Refused("Tournament not found")},
      {"TournamentsResume", {{"Name", "Freezeout"}}, true, JsonRefused("Tournment is not paused")},
      {"TournamentsRemoveNoShows", {{"Name", "Freezeout"}}, false, Refused("No players seated")},
      {"TournamentsRemoveNoShows", {{"Name", "Nope"}}, false, Refused("Tournament not found")},
      {"TournamentsMessage", {{"Name", "Freezeout"}, {"Message", "  "}}, false, Refused("Message parameter missing")},
      {"TournamentsMessage", {{"Name", "Nope"}, {"Message", "hi"}}, false, Refused("Tournament not found")},
      {"TournamentsMessage", {{"Name", "*"}, {"Message", "hi"}}, false, kOk},
      // Before the start: no tournament number yet, no time, no table, no
      // chips; the pool is the two buy-ins.
      {"TournamentsPlaying", {{"Name", "Freezeout"}}, false,
       "Result=Ok\r\nNumber=0\r\nTime=\r\nCount=2\r\n"
       "Player1=ann\r\nTable1=0\r\nSeat1=0\r\nChips1=0\r\nRebuys1=0\r\nAddOns1=0\r\nRank1=1\r\nNoShow1=No\r\nAway1=0\r\n"
       "Player2=bob\r\nTable2=0\r\nSeat2=0\r\nChips2=0\r\nRebuys2=0\r\nAddOns2=0\r\nRank2=2\r\nNoShow2=No\r\nAway2=0\r\n"},
      {"TournamentsPlaying", {{"Name", "Nope"}}, false, Refused("Tournament not found")},
      {"TournamentsStats", {{"Name", "Freezeout"}}, true,
       R"({"Result":"Ok","Number":0,"Time":"","LevelNumber":0,"LevelSeconds":0,"Entrants":2,"LateRegs":0,)"
       R"("Playing":2,"Removed":0,"Rebuys":0,"AddOns":0,"Smallest":0,"Average":0,"Largest":0,"Prizepool":200,)"
       R"("Payouts":1,"Payout":[200]})"},
      {"TournamentsStats", {{"Name", "Nope"}}, true, JsonRefused("Tournament not found")},
      {"TournamentsOpen", {{"Name", "Freezeout"}, {"Player", " "}}, false, Refused("No player specified")},
      {"TournamentsOpen", {{"Name", "Freezeout"}, {"Player", "ann"}}, false, Refused("Player ann not logged in")},
  });
  // Each registration took the buy-in and the fee: 1000 − 100 − 10 = 890.
  EXPECT_EQ(ApiBalance(server, "ann"), "890");
  EXPECT_EQ(ApiBalance(server, "bob"), "890");
  // The status shows the registered count against MaxEntrants.
  EXPECT_EQ(PlainFields(ApiCall(server, "TournamentsGet", {{"Name", "Freezeout"}}))["Status"], "Registered: 2 of 18");

  // A search finds the registration with what it paid.
  EXPECT_EQ(ApiCall(server, "AccountsSearch", {{"Player", "BOB"}}, true),
            R"({"Result":"Ok","Player":"bob","LoggedIn":"No","RingWaitCount":0,"RingPlayCount":0,"TrnyRegCount":1,)"
            R"("TrnyPlayCount":0,"RingWaitName":[],"RingPlayName":[],"RingPlayChips":[],"TrnyRegName":["Freezeout"],)"
            R"("TrnyRegChips":[110],"TrnyPlayName":[],"TrnyPlayTable":[]})");
  // Closing the account of a registered player withdraws the registration
  // first: the refund reaches the account before its balance goes to the
  // house, and the tournament keeps none of it.
  AddAccounts(server, {"dan"});
  // Reads the house's Master balance fresh from SystemBalance on each call.
  auto master = [&] { return PlainFields(ApiCall(server, "SystemBalance", {}))["Master"]; };
  // dan pays 110 on registering, leaving 890.
  ASSERT_EQ(PlainFields(ApiCall(server, "TournamentsRegister", {{"Name", "Freezeout"}, {"Player", "dan"}}))["Result"], "Ok");
  ASSERT_EQ(ApiBalance(server, "dan"), "890");
  const std::string masterBefore = master();
  RunApiSteps(server, {{"AccountsDelete", {{"Player", "dan"}}, false, kOk}});
  // Delete withdraws dan's registration first, so the 110 refund returns to his account and the
  // whole 890 + 110 = 1000 then goes to the house.
  EXPECT_EQ(std::stod(master()) - std::stod(masterBefore), 1000.0);
  // Only ann's and bob's buy-ins (2 × 100) and fees (2 × 10) remain with the tournament.
  EXPECT_EQ(PlainFields(ApiCall(server, "SystemBalance", {}))["Tourney"], "200");
  EXPECT_EQ(PlainFields(ApiCall(server, "SystemBalance", {}))["EntryFee"], "20");
  RunApiSteps(server, {{"TournamentsWaiting", {{"Name", "Freezeout"}}, false,
                        "Result=Ok\r\nCount=2\r\nWait1=ann\r\nWait2=bob\r\n"}});

  // Unregistering cat, who never registered, is refused. "Ann" unregisters ann. Going offline
  // refunds bob, the last player registered. A tournament that is offline cannot be paused and
  // takes no registrations, and after the delete the list is empty.
  RunApiSteps(server, {
      {"TournamentsUnregister", {{"Name", "Freezeout"}, {"Player", "cat"}}, false, Refused("Player not registered")},
      {"TournamentsUnregister", {{"Name", "Nope"}, {"Player", "ann"}}, false, Refused("Tournament not found")},
      {"TournamentsUnregister", {{"Name", "Freezeout"}, {"Player", "Ann"}}, false, kOk},
      {"TournamentsWaiting", {{"Name", "Freezeout"}}, true, R"({"Result":"Ok","Count":1,"Wait":["bob"]})"},
      // Closing refunds whoever is still registered.
      {"TournamentsOffline", {{"Name", "Freezeout"}}, false, kOk},
      {"TournamentsWaiting", {{"Name", "Freezeout"}}, false, "Result=Ok\r\nCount=0\r\n"},
      {"TournamentsPause", {{"Name", "Freezeout"}, {"Now", "No"}}, false, Refused("Tournament is not running")},
      {"TournamentsRegister", {{"Name", "Freezeout"}, {"Player", "ann"}}, false, Refused("Tournament is offline")},
      {"TournamentsDelete", {{"Name", "Freezeout"}}, true, kJsonOk},
      {"TournamentsList", {}, false, "Result=Ok\r\nTournaments=0\r\n"},
  });
  // The refunds return the full 110 to each player, while cat's 50 stays untouched.
  EXPECT_EQ(ApiBalance(server, "ann"), "1000");
  EXPECT_EQ(ApiBalance(server, "bob"), "1000");
  EXPECT_EQ(ApiBalance(server, "cat"), "50");
  // The row is gone from the file as well as from the registry.
  EXPECT_TRUE(QueryRows(server.DataFolder() + "Tournaments.db", "SELECT GameID FROM Games").empty());
}

// A sit-and-go played to its end over WebSockets: its results are read by
// the run's number from the cache, by day and name from its file (the same
// text, the name's slash escaped in the file name), and in the list; what
// cannot be found, or would leave the folder, is refused.
TEST(ApiTournaments, AFinishedRunsResultsAreReadByNumberByDateAndNameAndInTheList) {
  ServerProcess server;
  // Starting balances of 1000 cover the 110 buy-ins, and duplicate IPs and PCs let three players
  // share this host.
  StartWithApi(server, {{"BalanceStarting", "1000"}, {"AllowDupeIPs", "Yes"}, {"AllowDupePCs", "Yes"}});
  // The players are held by pointer so that each keeps one address while the loop below pumps
  // them.
  std::vector<std::unique_ptr<TTablePlayer>> players;
  for (const char* name : {"Amy", "Bob", "Cal"}) {
    players.push_back(std::make_unique<TTablePlayer>(server, name));
    ASSERT_TRUE(players.back()->Ok()) << name;
    players.back()->SetType("T");
    // Every player goes all in, so with 1000 chips and blinds of 50/100 rising to 100/200 the run
    // ends within a few hands.
    players.back()->SetStrategy(TTablePlayer::TStrategy::AllIn);
  }
  // Before any run there are no results files. With three seats, three entrants and StartFull, the
  // third registration starts the sit-and-go.
  RunApiSteps(server, {
      {"TournamentsResults", {}, false, "Result=Ok\r\nFiles=0\r\n"},
      {"TournamentsAdd",
       {{"Name", "Sit/Go"}, {"Seats", "3"}, {"MaxEntrants", "3"}, {"StartFull", "Yes"}, {"BuyIn", "100"},
        {"Bounty", "5"}, {"EntryFee", "10"}, {"Chips", "1000"}, {"Blinds", "50/100/0, 100/200/0"},
        {"TurnClock", "20"}, {"ResetSeconds", "3600"}, {"Auto", "No"}},
       false, kOk},
      {"TournamentsOnline", {{"Name", "Sit/Go"}}, false, kOk},
      {"TournamentsRegister", {{"Name", "Sit/Go"}, {"Player", "Amy"}}, false, kOk},
      {"TournamentsRegister", {{"Name", "Sit/Go"}, {"Player", "Bob"}}, false, kOk},
      {"TournamentsRegister", {{"Name", "Sit/Go"}, {"Player", "Cal"}}, false, kOk},
  });
  // The first run of a fresh site is tournament number 1.
  std::string byNumber;
  // For up to 90 s the sockets are pumped so players keep acting, and the results for run 1 are
  // polled until the cache holds them.
  const auto end = std::chrono::steady_clock::now() + 90s;
  while (std::chrono::steady_clock::now() < end) {
    for (auto& p : players) p->Pump(5);
    byNumber = ApiCall(server, "TournamentsResults", {{"Number", "1"}});
    if (byNumber.starts_with("Result=Ok")) break;
  }
  // The loop can end by timing out, so the result is checked here and the run is not assumed to
  // have finished.
  ASSERT_TRUE(byNumber.starts_with("Result=Ok\r\n")) << byNumber;
  // Drops the Result line, leaving the results text as it was cached.
  const std::string text = byNumber.substr(std::string("Result=Ok\r\n").size());
  // BuyIn shows buy-in plus fee as 100+10. The header is compared up to Start= because the start
  // time varies between runs.
  EXPECT_TRUE(text.starts_with("Tournament=Sit/Go\r\nNumber=1\r\nCurrency=Primary\r\nBuyIn=100+10\r\nBounty=5\r\n"
                               "PrizeBonus=0\r\nMultiplyBonus=No\r\nEntrants=3\r\nUniques=3\r\nLate=0\r\nTickets=0\r\n"
                               "Removed=0\r\nRebuys=0\r\nAddOns=0\r\nRebuyCost=0+0\r\nNetBonus=0\r\nAutoChop=No\r\n"
                               "PlayerChop=No\r\nStart="))
      << text;
  // The places from the first out to the winner, each player once, each
  // having paid the buy-in and fee; the pool of 285 and the 15 of bounties
  // all won.
  const auto at3 = text.find("\r\nPlace3="), at2 = text.find("\r\nPlace2="), at1 = text.find("\r\nPlace1=");
  // Places run from the first player out (Place3) down to the winner (Place1).
  ASSERT_TRUE(at3 != std::string::npos && at3 < at2 && at2 < at1 && at1 != std::string::npos) << text;
  for (const char* name : {"Amy", "Bob", "Cal"}) {
    // Each name must appear exactly once as a place entry "=Name (".
    const auto first = text.find(std::string("=") + name + " (");
    ASSERT_NE(first, std::string::npos) << name << "\n" << text;
    EXPECT_EQ(text.find(std::string("=") + name + " (", first + 1), std::string::npos) << name;
  }
  // The whole text, the header and the three places and a final blank line, ends each line with a
  // line feed: 24 in all.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 24) << text;
  // The groups are the place, the player, the prize, the bounty won, and who knocked the player
  // out; the player's 110 paid is part of the pattern.
  const std::regex place(R"(\r\nPlace(\d)=(\w+) \((\d+)\+(\d+)\) Paid:110 KO:(\w+))");
  int won = 0, placed = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), place); it != std::sregex_iterator(); ++it) {
    ++placed;
    // Prizes plus bounties add up to everything paid in besides fees: 285 + 15 = 3 × 100 = 300.
    won += std::stoi((*it)[3]) + std::stoi((*it)[4]);
    // The winner is credited with his own knockout.
    if ((*it)[1] == "1") EXPECT_EQ((*it)[5], (*it)[2]) << text;
  }
  // The three players must give three matching place lines.
  EXPECT_EQ(placed, 3) << text;
  EXPECT_EQ(won, 300) << text;
  // The text ends with an empty line, and no place is marked as aborted.
  EXPECT_TRUE(text.ends_with("\r\n\r\n")) << text;
  EXPECT_EQ(text.find("(Abort)"), std::string::npos);

  // The list names the day's file by its tournament; that file holds the
  // same text after its byte order mark.
  const std::string list = ApiCall(server, "TournamentsResults");
  // There is one file for the day of the run; its date is taken as the ten characters after
  // Date1=.
  ASSERT_TRUE(list.starts_with("Result=Ok\r\nFiles=1\r\nDate1=")) << list;
  const std::string date = list.substr(std::string("Result=Ok\r\nFiles=1\r\nDate1=").size(), 10);
  EXPECT_EQ(list, "Result=Ok\r\nFiles=1\r\nDate1=" + date + "\r\nName1=Sit/Go\r\n");
  // The file on disk is named by the day and the escaped name, and holds the same text after a
  // UTF-8 byte order mark.
  EXPECT_EQ(ReadFileBytes(fs::path(server.DataFolder()) / "TourneyResults" / ("TR" + date + " Sit%2FGo.txt")),
            "\xEF\xBB\xBF" + text);
  // 24 line feeds give 24 lines when the file is read in windows.
  const std::string lines = std::to_string(std::count(text.begin(), text.end(), '\n'));
  RunApiSteps(server, {
      {"TournamentsResults", {{"Date", date}, {"Name", "Sit/Go"}}, false,
       "Result=Ok\r\nStart=0\r\nCount=" + lines + "\r\n" + text},
      {"TournamentsResults", {{"Date", date}, {"Name", "Sit/Go"}, {"Start", "-1"}, {"Count", "1"}}, true,
       R"({"Result":"Ok","Start":)" + std::to_string(std::stoi(lines) - 1) + R"(,"Count":1,"Data":[""]})"},
      {"TournamentsResults", {}, true, R"({"Result":"Ok","Files":1,"Date":[")" + date + R"("],"Name":["Sit\/Go"]})"},
      {"TournamentsResults", {{"Date", date}}, false, list},
      {"TournamentsResults", {{"Number", "2"}}, false, Refused("Tourney number not found in cache")},
      {"TournamentsResults", {{"Number", "one"}}, true, JsonRefused("Tourney number not found in cache")},
      {"TournamentsResults", {{"Number", ""}}, false, Refused("Tourney number not found in cache")},
      {"TournamentsResults", {{"Number", "4294967297"}}, false, Refused("Tourney number not found in cache")},
      {"TournamentsResults", {{"Date", "2020-01-01"}, {"Name", "Sit/Go"}}, false, Refused("Results file not found")},
      {"TournamentsResults", {{"Date", date}, {"Name", "Other"}}, true, JsonRefused("Results file not found")},
      {"TournamentsResults", {{"Date", date}, {"Name", "../TourneyResults/TR" + date + " Sit%2FGo"}}, false,
       Refused("Results file not found")},
      {"TournamentsResults", {{"Date", date}, {"Name", "../../System.db"}}, false, Refused("Results file not found")},
      {"TournamentsResults", {{"Date", "../System"}, {"Name", "x"}}, false, Refused("Invalid Date parameter")},
  });
  // JSON: the cached text's lines.
  const std::string json = ApiCall(server, "TournamentsResults", {{"Number", "1"}}, true);
  // In JSON the cached text comes back as a Data array of its lines, with '/' escaped.
  EXPECT_TRUE(json.starts_with(R"({"Result":"Ok","Data":["Tournament=Sit\/Go","Number=1","Currency=Primary",)"))
      << json;
  // The empty last line appears as a final "" element.
  EXPECT_TRUE(json.ends_with(R"(",""]})")) << json;
  // The server is stopped before its counter is read from the database.
  EXPECT_EQ(server.Stop(), 0);
  // The number came from the house's tournament counter.
  EXPECT_EQ(QueryRows(server.DataFolder() + "Accounts.db",
                      "SELECT Value FROM House WHERE Name = 'LastTournamentNumber'"),
            std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace vl::testing
