// Player sessions of the real server over real WebSockets: the handshake and
// its refusals, the dispatch rules, the keep-alive on the test clock,
// reconnection, the session limit, and frames that are not UTF-8.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>

#include "core/helpers/json.h"
#include "integration/server_process.h"
#include "integration/player_client.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class SessionIT : public ::testing::Test {
 protected:
  // The variable is set here, before any test body calls StartOnline, so the server started by
  // that test is launched with it; the third argument 1 overwrites a value already in the runner's
  // environment.
  SessionIT() { setenv("VELLORAN_TEST_CLOCK", "1", 1); }
  // Removed again so later tests in the same runner that start a server outside this fixture do
  // not get it.
  ~SessionIT() override { unsetenv("VELLORAN_TEST_CLOCK"); }

  // Settings stored before the first start; the game server goes online.
  void StartOnline(std::map<std::string, std::string> settings = {}) { StartOnlineWith(server_, std::move(settings)); }

  // Only the HTTP upgrade status is checked (101 means the WebSocket switch succeeded); EXPECT
  // rather than ASSERT because this helper returns a value, so a failed upgrade is recorded and
  // the client is still returned.
  std::unique_ptr<TPlayerClient> Connect() {
    auto client = std::make_unique<TPlayerClient>(server_);
    EXPECT_EQ(client->Status(), 101);
    return client;
  }

  // Moves the server's clock with a control client; waits for its answer.
  void Advance(TPlayerClient& control, std::int64_t ms) {
    // Waiting for the TestControl answer makes sure the clock has moved before the caller looks at
    // what other clients received.
    control.Send("TestControl", {{"Advance", std::to_string(ms)}});
    ASSERT_EQ(control.NextCommand(), "TestControl");
  }

  // Both logs are polled for up to five seconds, so a line that appears after the reply that
  // caused it still counts.
  bool LogHas(const std::string& text) {
    return WaitFor([&] { return (server_.EventLog() + server_.ErrorLog()).find(text) != std::string::npos; }, 5s);
  }

  ServerProcess server_;
};

TEST_F(SessionIT, HandshakeAnswersLanguageThenSessionAndRefusesWhatItMust) {
  StartOnline({{"SitePassword", "letmein"}});
  auto client = Connect();
  // Version "7.31" matches the server, so the replies are Language and then Session, in that
  // order.
  EXPECT_EQ(client->Handshake("7.31", "letmein"), (std::vector<std::string>{"Language", "Session"}));
  // The ID and reconnect key lengths checked here are the values a Reconnect must send back later.
  EXPECT_EQ(client->id.size(), 8u);
  EXPECT_EQ(client->reconKey.size(), 20u);
  // The lobby lists and logins follow the handshake; nothing else is sent
  // yet.
  EXPECT_TRUE(client->LobbyLists());
  // Half a second of silence shows nothing beyond the lobby lists was queued.
  EXPECT_FALSE(client->Next(500ms));
  EXPECT_TRUE(LogHas("Connection " + client->id + " accepted from IP 127.0.0.1, PC PC-it"));

  // The site password is checked before the version.
  auto wrongPassword = Connect();
  // Both the password and the version are wrong; getting only the password message shows that
  // check runs first.
  wrongPassword->SendRaw(R"({"Response":"Session","SitePassword":"nope","Version":"6.0","PNum":1})");
  EXPECT_EQ(wrongPassword->Next(),
            R"({"Command":"Message","Text":"Site Password is incorrect","Disconnect":"Yes"})");
  EXPECT_TRUE(wrongPassword->WaitClosed());

  // "7.310" equals 7.31 as a decimal and is still refused, so the version is matched as text, not
  // as a number.
  for (const char* version : {"7.3", "7.310", "7.31.0"}) {
    auto old = Connect();
    old->SendRaw(std::string(R"({"Response":"Session","SitePassword":"letmein","PNum":1,"Version":")") + version +
                 "\"}");
    EXPECT_EQ(old->Next(),
              R"({"Command":"Message","Text":"Client\/Server version mismatch. Click your browser's refresh button )"
              R"(or clear your browser's cache\/temporary files to force a new client download.","Disconnect":"Yes"})")
        << version;
    EXPECT_TRUE(old->WaitClosed()) << version;
  }
  EXPECT_TRUE(LogHas("Connection denied to 127.0.0.1 due to client/server version mismatch (7.310/7.31)"));

  // Packet number 2 in the handshake: closed about a second later, without
  // a word.
  auto numbered = Connect();
  // The clock is read before sending, so the measured wait covers the server's whole delay before
  // closing.
  const auto sent = std::chrono::steady_clock::now();
  numbered->SendRaw(R"({"Response":"Session","SitePassword":"letmein","Version":"7.31","PNum":2})");
  EXPECT_FALSE(numbered->Next(5s));
  EXPECT_TRUE(numbered->WaitClosed());
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 900ms);
  EXPECT_EQ(numbered->closeCode, -1);
  EXPECT_TRUE(LogHas("Connection denied to 127.0.0.1 due to invalid packet number"));
  EXPECT_EQ(server_.Stop(), 0);
}

TEST_F(SessionIT, OnlyTheNextNumberedMessageWithAnIDIsAnswered) {
  StartOnline();
  auto client = Connect();
  client->Handshake();
  EXPECT_TRUE(client->LobbyLists());
  client->Send("TestControl");  // 2
  EXPECT_EQ(client->NextCommand(), "TestControl");

  const std::string id = client->id;
  // The four raw messages that follow (repeated number, lower number, no ID, second Session) all
  // go unanswered.
  client->SendRaw(R"({"Response":"TestControl","ID":")" + id + R"(","PNum":2})");  // repeated
  client->SendRaw(R"({"Response":"TestControl","ID":")" + id + R"(","PNum":1})");  // lower
  client->SendRaw(R"({"Response":"TestControl","PNum":3})");                       // no ID
  client->SendRaw(R"({"Response":"Session","ID":")" + id + R"(","PNum":1,"Version":"7.31"})");  // second handshake
  // Send adds one to pnum before sending, so setting 3 makes the unknown command packet 4 and
  // setting 9 makes the next one 10.
  client->pnum = 3;
  client->Send("NoSuchCommand");  // 4
  client->pnum = 9;
  client->Send("testcontrol");  // 10: a gap, any letter case
  // Exactly one answer arrives, for packet 10; NoSuchCommand gets none and the half-second silence
  // below confirms nothing else follows.
  EXPECT_EQ(client->NextCommand(), "TestControl");
  EXPECT_FALSE(client->Next(500ms));
  // The name between "from" and the comma is empty because no player has logged in on this
  // session.
  EXPECT_TRUE(LogHas("Out of sequence packet (2) received from , IP 127.0.0.1"));
  EXPECT_TRUE(LogHas("Out of sequence packet (1) received from , IP 127.0.0.1"));
  EXPECT_EQ(server_.Stop(), 0);
}

TEST_F(SessionIT, KeepAliveFollowsTwentySecondsOfSilenceOnTheServerClock) {
  StartOnline();
  auto quiet = Connect();
  quiet->Handshake();
  EXPECT_TRUE(quiet->LobbyLists());
  auto control = Connect();
  control->Handshake();
  EXPECT_TRUE(control->LobbyLists());

  // Exactly 20000 ms of silence brings nothing; one more millisecond brings the keep-alive, so the
  // server waits for strictly more than twenty seconds.
  Advance(*control, 20'000);
  EXPECT_FALSE(quiet->Next(500ms));
  Advance(*control, 1);
  EXPECT_EQ(quiet->Next(), kKeepAlive);
  // A second full cycle shows the silence timer starts again after each keep-alive.
  Advance(*control, 20'000);
  EXPECT_FALSE(quiet->Next(500ms));
  Advance(*control, 1);
  EXPECT_EQ(quiet->Next(), kKeepAlive);
  EXPECT_EQ(server_.Stop(), 0);
}

TEST_F(SessionIT, ReconnectNeedsTheSessionsKey) {
  StartOnline();
  auto first = Connect();
  first->Handshake();
  const std::string id = first->id, key = first->reconKey;
  first->Close();
  // Waiting for the disconnect line ensures the old connection is gone before anyone claims the
  // session.
  ASSERT_TRUE(LogHas("IP 127.0.0.1 disconnects session " + id + ", PC PC-it"));

  // A wrong key ends the claimant's connection only, whatever its number.
  auto thief = Connect();
  thief->id = id;
  // Send adds one first, so this goes out as packet 1000; a wrong key is refused whatever the
  // number.
  thief->pnum = 999;
  // The values are JSON text placed as given, hence the quotes inside the strings.
  thief->Send("Reconnect", {{"ReconKey", R"("00000000000000000000")"}, {"Player", R"("")"}});
  EXPECT_EQ(thief->Next(),
            R"({"Command":"Message","Text":"Connection error. Refresh your browser page and login again.","Disconnect":"Yes"})");
  EXPECT_TRUE(thief->WaitClosed());
  EXPECT_TRUE(LogHas("Invalid reconnect attempt from 127.0.0.1"));

  auto unknown = Connect();
  // An unknown ID with the right key gets "Session expired", not the error given for a wrong key.
  unknown->id = "7FFFFFFF";
  unknown->Send("Reconnect", {{"ReconKey", JsonQuote(key)}});
  EXPECT_EQ(unknown->Next(),
            R"({"Command":"Message","Text":"Session expired. Refresh your browser page and login again.","Disconnect":"Yes"})");

  auto back = Connect();
  back->id = id;
  // The handshake used packet 1, so this Reconnect goes out as 3 and the next Send as 4.
  back->pnum = 2;
  back->Send("Reconnect", {{"ReconKey", JsonQuote(key)}, {"Player", R"("")"}});
  // The logins list (its first refresh), the game lists, then the tables.
  EXPECT_EQ(back->NextCommand(), "Logins");
  EXPECT_EQ(back->NextCommand(), "RingGameLobby");
  EXPECT_EQ(back->NextCommand(), "TournamentLobby");
  EXPECT_EQ(back->NextCommand(), "RefreshTables");
  EXPECT_TRUE(LogHas("IP 127.0.0.1 reconnects session " + id));
  back->Send("TestControl");  // 4: the session is this connection's now
  EXPECT_EQ(back->NextCommand(), "TestControl");
  EXPECT_EQ(server_.Stop(), 0);
}

TEST_F(SessionIT, MaxSessionsRefusesTheNextSessionWith4003) {
  StartOnline({{"MaxSessions", "1"}});
  auto first = Connect();
  EXPECT_EQ(first->Handshake(), (std::vector<std::string>{"Language", "Session"}));
  auto second = Connect();
  // No SitePassword field is sent because this test sets no site password.
  second->SendRaw(R"({"Response":"Session","Version":"7.31","PNum":1})");
  EXPECT_FALSE(second->Next());
  // The second session gets no message, only close code 4003.
  EXPECT_EQ(second->closeCode, 4003);
  EXPECT_TRUE(second->WaitClosed());
  EXPECT_EQ(server_.Stop(), 0);
}

TEST_F(SessionIT, AFrameThatIsNotUtf8IsRefusedBeforeAnySessionSeesIt) {
  StartOnline();
  auto watcher = Connect();
  watcher->Handshake();
  EXPECT_TRUE(watcher->LobbyLists());
  auto sender = Connect();
  sender->Handshake();
  EXPECT_TRUE(sender->LobbyLists());
  // Bytes 0xFF and 0xFE never occur in valid UTF-8, so the frame is refused and the connection
  // closes without a reply.
  sender->Send("TestControl", {{"Text", "\"bad \xff\xfe\""}});
  EXPECT_FALSE(sender->Next(3s));
  EXPECT_TRUE(sender->WaitClosed());
  EXPECT_EQ(sender->closeCode, -1);
  // Nobody else heard of it, and the server goes on.
  EXPECT_FALSE(watcher->Next(300ms));
  watcher->Send("TestControl");
  EXPECT_EQ(watcher->NextCommand(), "TestControl");
  EXPECT_EQ(server_.Stop(), 0);
}

}  // namespace
}  // namespace vl::testing
