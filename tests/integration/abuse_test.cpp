// Hostile clients against the real server over loopback: texts that would
// flood the logs and the memory, chat floods, one address filling the
// session registry, and parallel password guessing from one address.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/helpers/hash.h"
#include "core/helpers/json.h"
#include "integration/player_client.h"

namespace vl::testing {
namespace {

using namespace std::chrono_literals;

// Resident memory of a process in kB, from /proc.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return -1;
}

// Sockets a process holds open (its listeners included), from /proc.
int OpenSockets(pid_t pid) {
  int n = 0;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code gone;
    if (std::filesystem::read_symlink(fd.path(), gone).string().starts_with("socket:")) ++n;
  }
  return n;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

class AbuseIT : public ::testing::Test {
 protected:
  AbuseIT() { setenv("VELLORAN_TEST_CLOCK", "1", 1); }
  ~AbuseIT() override { unsetenv("VELLORAN_TEST_CLOCK"); }

  // A handshake whose Version is 60 KB of text; waits for the refusal.
  void HugeVersionHandshake(int n) {
    TPlayerClient client(server_);
    ASSERT_EQ(client.Status(), 101);
    const std::string version = std::to_string(n) + std::string(60000, 'v');
    client.SendRaw(R"({"Response":"Session","Language":0,"PC":"PC-it","Version":)" + JsonQuote(version) +
                   R"(,"PNum":1})");
    const auto answer = client.Next();
    ASSERT_TRUE(answer) << n;
    EXPECT_EQ(ReadJsonObject(*answer).Value("Disconnect"), "Yes");
  }

  ServerProcess server_;
};

TEST_F(AbuseIT, HugeClientTextsAndErrorStormsStayOutOfTheLogsAndTheMemory) {
  StartOnlineWith(server_, {{"LogErrorDupes", "0"}});
  const int listening = OpenSockets(server_.Pid());
  ASSERT_GT(listening, 0);
  // The refused connections' sockets are all closed again.
  const auto closed = [&] { return WaitFor([&] { return OpenSockets(server_.Pid()) == listening; }, 10s); };
  // Warm up first, so that what the process sets up once is not counted.
  for (int i = 0; i < 20; ++i) HugeVersionHandshake(-i);
  ASSERT_TRUE(WaitFor([&] { return server_.ErrorLog().find("mismatch (-19vvv") != std::string::npos; }, 5s));
  ASSERT_TRUE(closed());
  const std::size_t logBefore = server_.ErrorLog().size();
  const long rssBefore = ResidentKb(server_.Pid());
  ASSERT_GT(rssBefore, 0);

  for (int i = 0; i < 300; ++i) HugeVersionHandshake(i);
  ASSERT_TRUE(WaitFor([&] { return server_.ErrorLog().find("mismatch (299vvv") != std::string::npos; }, 5s));
  // Each refusal is logged, with the client's text cut short.
  EXPECT_EQ(Count(server_.ErrorLog(), "due to client/server version mismatch"), 320u);
  EXPECT_LT(server_.ErrorLog().size() - logBefore, 1'000'000u);
  // Refused connections close a second after their answer.
  ASSERT_TRUE(closed()) << OpenSockets(server_.Pid()) << " sockets open, " << listening << " at the start";
  const long rssAfter = ResidentKb(server_.Pid());
  EXPECT_LT(rssAfter - rssBefore, 20 * 1024) << rssBefore << " kB before";

  // 2,000 packets out of sequence on one connection: the first few are
  // logged, the rest counted once the connection ends.
  {
    TPlayerClient client(server_);
    ASSERT_EQ(client.Handshake(), (std::vector<std::string>{"Language", "Session"}));
    ASSERT_TRUE(client.LobbyLists());
    for (int i = 0; i < 2000; ++i)
      client.SendRaw(R"({"Response":"Pong","ID":")" + client.id + R"(","PNum":)" + std::to_string(-i) + "}");
    client.Send("TestControl");  // in sequence: answered after all of them
    EXPECT_EQ(client.NextCommand(), "TestControl");
  }
  ASSERT_TRUE(WaitFor([&] { return server_.ErrorLog().find("caused 1995 more errors") != std::string::npos; }, 5s))
      << server_.ErrorLog().substr(server_.ErrorLog().size() - 2000);
  EXPECT_EQ(Count(server_.ErrorLog(), "Out of sequence packet"), 5u);
  EXPECT_EQ(server_.Stop(), 0);
}

TEST_F(AbuseIT, RequestsForMissingTablesAreLoggedOncePerSessionThenCounted) {
  StartOnlineWith(server_, {{"AllowLurkers", "Yes"}});
  // Each name distinct, so that no duplicate check can fold them.
  const auto name = [](int i) { return JsonQuote(std::to_string(100000 + i) + std::string(994, 'n')); };
  const auto ask = [&](TPlayerClient& client, const char* response, int from, int to) {
    for (int i = from; i < to; ++i) client.Send(response, {{"Table", name(i)}, {"Type", "\"R\""}});
  };
  long rssBefore = 0;
  {
    TPlayerClient visitor(server_);
    ASSERT_EQ(visitor.Handshake().back(), "Session");
    ASSERT_TRUE(visitor.LobbyLists());
    ask(visitor, "OpenTable", 0, 1000);
    visitor.Send("TestControl");  // in sequence: answered after all of them
    ASSERT_EQ(visitor.NextCommand(), "TestControl");
    rssBefore = ResidentKb(server_.Pid());
    ASSERT_GT(rssBefore, 0);
    ask(visitor, "OpenTable", 1000, 20000);
    ask(visitor, "TableInfo", 0, 20000);
    visitor.Send("TestControl");
    ASSERT_EQ(visitor.NextCommand(), "TestControl");
    // Neither the logbook nor anything else holds on to the names.
    EXPECT_LT(ResidentKb(server_.Pid()) - rssBefore, 8 * 1024) << rssBefore << " kB before";
  }
  {
    TPlayerClient other(server_);
    ASSERT_EQ(other.Handshake().back(), "Session");
    ASSERT_TRUE(other.LobbyLists());
    ask(other, "OpenTable", 0, 3);
  }
  ASSERT_TRUE(WaitFor([&] { return Count(server_.ErrorLog(), "that were not logged") == 3; }, 5s))
      << server_.ErrorLog();
  const std::string log = server_.ErrorLog();
  // One line per session and kind, with the client's name cut short.
  EXPECT_EQ(Count(log, "OpenTable error: \"100000nnn"), 2u);
  EXPECT_EQ(Count(log, "TableInfo error: \"100000nnn"), 1u);
  EXPECT_EQ(Count(log, "caused 19999 more OpenTable errors (table not found) that were not logged"), 1u);
  EXPECT_EQ(Count(log, "caused 19999 more TableInfo errors (table not found) that were not logged"), 1u);
  EXPECT_EQ(Count(log, "caused 2 more OpenTable errors (table not found) that were not logged"), 1u);
  EXPECT_LT(log.size(), 2000u);
  EXPECT_EQ(server_.Stop(), 0);
}

// What a client reads up to the answer of a TestControl sent now, which
// comes after everything its earlier requests caused.
std::vector<TNameValues> ReadToBarrier(TPlayerClient& client, const std::map<std::string, std::string>& members = {}) {
  client.Send("TestControl", members);
  std::vector<TNameValues> got;
  while (auto text = client.Next()) {
    TNameValues m = ReadJsonObject(*text);
    if (m.Value("Command") == "TestControl") return got;
    got.push_back(std::move(m));
  }
  ADD_FAILURE() << "no TestControl answer";
  return got;
}

std::vector<TNameValues> Of(const std::vector<TNameValues>& messages, const std::string& command) {
  std::vector<TNameValues> out;
  for (const auto& m : messages)
    if (m.Value("Command") == command) out.push_back(m);
  return out;
}

TEST_F(AbuseIT, AChatFloodIsStoppedAtATableAndInTheLobby) {
  server_.WriteRegistry();
  const std::string seed =
      std::string("'") + VELLORAN7_BINARY + "' --registry '" + server_.RegistryPath() + "' --seed-tables >/dev/null";
  ASSERT_EQ(std::system(seed.c_str()), 0);
  // The flood settings of a new site made by the run command.
  StartOnlineWith(server_, {{"AllowNewAccounts", "Yes"},
                            {"AllowDupeIPs", "Yes"},
                            {"AllowDupePCs", "Yes"},
                            {"ChatFloodMax", "8"},
                            {"ChatFloodPeriod", "10"},
                            {"ChatFloodPenalty", "2"}});
  const std::string table = JsonQuote("Hold'em 1/2");
  TPlayer amy(server_), flo(server_), wes(server_);
  ASSERT_TRUE(amy.CreateAndLogin("Amy") && flo.CreateAndLogin("Flo") && wes.CreateAndLogin("Wes"));
  for (TPlayer* p : {&amy, &wes}) {
    p->Raw().Send("OpenTable", {{"Table", table}, {"Type", "\"R\""}, {"Password", "\"\""}});
    ASSERT_EQ(p->Await({"OpenTable"}).Value("Table"), "Hold'em 1/2");
  }
  ReadToBarrier(wes.Raw());

  // 5,000 lines of 250 characters as fast as the connection takes them, in
  // batches whose answers are read in between; returns the speaker's dialogs.
  const auto flood = [](TPlayer& speaker, const std::string& response, std::map<std::string, std::string> members) {
    std::vector<std::string> dialogs;
    for (int batch = 0; batch < 50; ++batch) {
      for (int i = 0; i < 100; ++i) {
        members["Text"] = JsonQuote(std::to_string(batch * 100 + i) + std::string(246, 'f'));
        speaker.Raw().Send(response, members);
      }
      for (const auto& m : Of(ReadToBarrier(speaker.Raw()), "Message")) dialogs.push_back(m.Value("Text"));
    }
    return dialogs;
  };
  const auto suspended = [](const std::vector<std::string>& dialogs) {
    return std::all_of(dialogs.begin(), dialogs.end(),
                       [](const std::string& d) { return d.starts_with("Your chat privileges are suspended until"); });
  };
  struct TCase {
    TPlayer& speaker;
    std::string name;
    std::string response;
    std::map<std::string, std::string> members;  // besides the text
  };
  const TCase cases[] = {{amy, "Amy", "Chat", {{"Table", table}, {"Type", "\"R\""}}},
                         {flo, "Flo", "LobbyChat", {}}};
  for (const TCase& c : cases) {
    const auto dialogs = flood(c.speaker, c.response, c.members);
    // The lines within the limit go out, the next one is replaced by the
    // notice, and the rest are refused to the speaker alone.
    const auto heard = Of(ReadToBarrier(wes.Raw()), c.response);
    ASSERT_EQ(heard.size(), 9u) << c.response;
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(heard[i].Value("Player"), c.name) << c.response;
      EXPECT_EQ(heard[i].Value("Text"), std::to_string(i) + std::string(246, 'f')) << c.response;
    }
    EXPECT_EQ(heard[8].Value("Text"), c.name + " exceeded chat flood limit") << c.response;
    EXPECT_EQ(dialogs.size(), 5000u - 9u) << c.response;
    EXPECT_TRUE(suspended(dialogs)) << c.response;
  }
  // The lobby chat file keeps what went out, the notice under the system's
  // name.
  ASSERT_TRUE(WaitFor([&] { return Count(server_.LobbyChatLog(), "\r\n") == 9; }, 5s)) << server_.LobbyChatLog();
  const std::string chatLog = server_.LobbyChatLog();
  EXPECT_EQ(Count(chatLog, " Flo: "), 8u) << chatLog;
  EXPECT_NE(chatLog.find(" System: Flo exceeded chat flood limit\r\n"), std::string::npos) << chatLog;

  // Two minutes of penalty, up to the minute: 89 s later both are still
  // silenced, 150 s later both speak again.
  const auto say = [&](const std::string& text) {
    std::vector<std::string> dialogs;
    for (const TCase& c : cases) {
      auto members = c.members;
      members["Text"] = JsonQuote(text);
      c.speaker.Raw().Send(c.response, members);
      for (const auto& m : Of(ReadToBarrier(c.speaker.Raw()), "Message")) dialogs.push_back(m.Value("Text"));
    }
    std::vector<std::string> heard;
    for (const auto& m : ReadToBarrier(wes.Raw()))
      if (m.Value("Command") == "Chat" || m.Value("Command") == "LobbyChat") heard.push_back(m.Value("Text"));
    return std::pair(dialogs, heard);
  };
  const auto advance = [&](int ms) {
    ReadToBarrier(wes.Raw(), {{"Advance", std::to_string(ms)}});
  };
  advance(89'000);
  const auto [refused, unheard] = say("still there?");
  EXPECT_EQ(refused.size(), 2u);
  EXPECT_TRUE(suspended(refused));
  EXPECT_EQ(unheard, std::vector<std::string>{});
  advance(61'001);
  const auto [none, heard] = say("back again");
  EXPECT_EQ(none, std::vector<std::string>{});
  EXPECT_EQ(heard, (std::vector<std::string>{"back again", "back again"}));
  EXPECT_EQ(server_.Stop(), 0);
}

TEST_F(AbuseIT, OneAddressCannotFillTheSessionRegistry) {
  StartOnlineWith(server_, {{"MaxSessions", "20"}, {"MaxDisconMinutes", "3"}});
  // 50 visitors from one address, one connection at a time, never logging in.
  int admitted = 0, refused = 0;
  for (int i = 0; i < 50; ++i) {
    TPlayerClient client(server_);
    ASSERT_EQ(client.Status(), 101);
    const auto commands = client.Handshake();
    if (!commands.empty() && commands.back() == "Session") {
      ++admitted;
    } else {
      EXPECT_EQ(client.closeCode, 4003) << i;
      ++refused;
    }
  }
  // A quarter of the registry, disconnected sessions included.
  EXPECT_EQ(admitted, 5);
  EXPECT_EQ(refused, 45);

  // Visitors from other addresses get in.
  for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
    TPlayerClient visitor(server_, from);
    EXPECT_EQ(visitor.Handshake(), (std::vector<std::string>{"Language", "Session"})) << from;
  }
  // The first address is free again once its visitors' sessions have been
  // disconnected for a few seconds, not MaxDisconMinutes.
  TPlayerClient control(server_, "127.0.0.4");
  ASSERT_EQ(control.Handshake().back(), "Session");
  ASSERT_TRUE(control.LobbyLists());
  control.Send("TestControl", {{"Advance", "16000"}});
  ASSERT_EQ(control.NextCommand(), "TestControl");
  TPlayerClient again(server_);
  EXPECT_EQ(again.Handshake(), (std::vector<std::string>{"Language", "Session"}));
  EXPECT_EQ(server_.Stop(), 0);
}

TEST_F(AbuseIT, ParallelWrongPasswordsFromOneAddressAreAnsweredOneASecond) {
  StartOnlineWith(server_, {{"AllowNewAccounts", "Yes"}, {"AllowDupeIPs", "Yes"}, {"AllowDupePCs", "Yes"}});
  {
    TPlayerClient creator(server_);
    creator.Handshake();
    creator.Send("NewAccount", {{"Player", "\"Amy\""},
                                {"Hash", JsonQuote(SaltedHash("secret", "00C0FFEE"))},
                                {"Email", "\"amy@example.com\""},
                                {"Avatar", "\"1\""}});
    std::string command;
    while ((command = creator.NextCommand()) != "" && command != "ValidateAccount") {
    }
    ASSERT_EQ(command, "ValidateAccount");
  }

  constexpr int kGuessers = 8;
  std::vector<std::unique_ptr<TPlayerClient>> guessers;
  for (int i = 0; i < kGuessers; ++i) {
    guessers.push_back(std::make_unique<TPlayerClient>(server_));
    ASSERT_EQ(guessers.back()->Handshake().back(), "Session");
  }
  const auto start = std::chrono::steady_clock::now();
  for (auto& g : guessers)
    g->Send("Login", {{"Player", "\"Amy\""},
                      {"Hash", JsonQuote(Sha256Hex("guess"))},
                      {"NextHash", JsonQuote(SaltedHash("guess", "0000BEEF"))}});
  for (auto& g : guessers) {
    std::string text;
    while (auto message = g->Next(15s)) {
      const TNameValues m = ReadJsonObject(*message);
      if (m.Value("Command") != "Login") continue;
      text = m.Value("Text");
      break;
    }
    EXPECT_EQ(text, "Invalid password");
  }
  // One check a second for the address, whatever the connections: two of
  // the first may race past each other, the rest wait their turns.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(kGuessers - 2));
  EXPECT_EQ(server_.Stop(), 0);
}

}  // namespace
}  // namespace vl::testing
