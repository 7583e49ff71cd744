#pragma once
// A player client over a real WebSocket for the integration tests: its
// socket, the session it got and its packet numbers; and a server started
// online with settings stored before its first start.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/helpers/hash.h"
#include "core/helpers/json.h"
#include "integration/server_process.h"
#include "web_http/web_client.h"

namespace vl::testing {

using namespace std::chrono_literals;

const std::string kKeepAlive = R"({"Command":"Ping","Pong":"No"})";

// One player client: the socket, the session it got and its packet numbers.
class TPlayerClient {
 public:
  explicit TPlayerClient(const ServerProcess& server, const char* from = nullptr) : socket_(server.WsPort(), from) {
    const std::string host = "127.0.0.1:" + std::to_string(server.WsPort());
    status_ = WsOpen(socket_, WsRequest("/", host, "http://127.0.0.1:" + std::to_string(server.HttpPort())));
  }
  int Status() const { return status_; }

  void SendRaw(std::string_view json) { socket_.Send(ClientFrame(json)); }
  // Sends Response with ID and the next packet number, then the extra
  // members (values already JSON).
  void Send(const std::string& response, const std::map<std::string, std::string>& members = {}) {
    TNameValues m{{"Response", JsonQuote(response)}, {"ID", JsonQuote(id)}, {"PNum", std::to_string(++pnum)}};
    for (const auto& [n, v] : members) m.Add(n, v);
    SendRaw(JsonObject(m));
  }
  // The next text message, or nullopt when the time ran out or the server
  // closed (a close frame included).
  std::optional<std::string> Next(std::chrono::milliseconds limit = 5s) {
    auto frame = ReadServerFrame(socket_, limit);
    if (!frame) return std::nullopt;
    if (frame->opcode != 1) {
      closeCode = frame->CloseCode();
      return std::nullopt;
    }
    return frame->payload;
  }
  // The next message whose Command is one of those given (others skipped);
  // empty when none came in time.
  TNameValues Await(std::initializer_list<std::string> commands, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      auto text = Next(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
      if (!text) break;
      TNameValues m = ReadJsonObject(*text);
      for (const auto& c : commands)
        if (m.Value("Command") == c) return m;
    }
    return {};
  }
  std::string NextCommand(std::chrono::milliseconds limit = 5s) {
    auto text = Next(limit);
    return text ? ReadJsonObject(*text).Value("Command") : "";
  }
  // The handshake; returns the commands received up to the Session message.
  std::vector<std::string> Handshake(const std::string& version = "7.31", const std::string& sitePassword = "") {
    pnum = 1;
    SendRaw(R"({"Response":"Session","Language":0,"SitePassword":)" + JsonQuote(sitePassword) +
            R"(,"PC":"PC-it","Version":)" + JsonQuote(version) + R"(,"PNum":1})");
    std::vector<std::string> commands;
    while (auto text = Next()) {
      const TNameValues m = ReadJsonObject(*text);
      commands.push_back(m.Value("Command"));
      if (commands.back() != "Session") continue;
      id = m.Value("ID");
      reconKey = m.Value("ReconKey");
      break;
    }
    return commands;
  }
  // Reads the lists a lobby gets after the handshake while lurkers are
  // allowed (the ring games, the tournaments, the logins); true when they
  // came in that order.
  bool LobbyLists() {
    return NextCommand() == "RingGameLobby" && NextCommand() == "TournamentLobby" && NextCommand() == "Logins";
  }
  bool WaitClosed(std::chrono::milliseconds limit = 5s) { return socket_.WaitClosed(limit); }
  void Close() { socket_.Close(); }
  void Shutdown() { socket_.Shutdown(); }

  std::string id, reconKey;
  std::int64_t pnum = 0;
  int closeCode = -1;

 private:
  TRawClient socket_;
  int status_ = 0;
};

// One logged-in player on one connection.
class TPlayer {
 public:
  explicit TPlayer(const ServerProcess& server, const char* from = nullptr) : client_(server, from) {
    EXPECT_EQ(client_.Status(), 101);
    client_.Handshake();
  }

  TNameValues Await(std::initializer_list<std::string> commands, std::chrono::milliseconds limit = 5s) {
    return client_.Await(commands, limit);
  }

  // Creates the account (its login dialog answered) and logs in.
  bool CreateAndLogin(const std::string& name, const std::string& location = "Home") {
    client_.Send("NewAccount", {{"Player", JsonQuote(name)},
                                {"RealName", "\"Real Name\""},
                                {"Hash", JsonQuote(SaltedHash("pw", "00C0FFEE"))},
                                {"Location", JsonQuote(location)},
                                {"Email", JsonQuote(name + "@example.com")}});
    if (Await({"ValidateAccount", "Login"}).Value("Command") != "ValidateAccount") return false;
    Await({"Message"});
    return Login(name, "pw");
  }

  bool Login(const std::string& name, const std::string& password) {
    client_.Send("LoginRequest", {{"Player", JsonQuote(name)}});
    const TNameValues salt = Await({"LoginSalt"});
    client_.Send("Login", {{"Player", JsonQuote(name)},
                           {"Hash", JsonQuote(Sha256Hex(password + salt.Value("Salt")))},
                           {"NextHash", JsonQuote(SaltedHash(password, "0BADF00D"))}});
    return Await({"Login"}).Value("Status") == "Ok";
  }

  // Sends the request and returns the first answer of the given commands.
  TNameValues Ask(const std::string& response, const std::map<std::string, std::string>& members,
                  std::initializer_list<std::string> commands = {"Message"}) {
    client_.Send(response, members);
    return Await(commands);
  }

  // The dialog text the request answers with ("" when none came in time).
  std::string Dialog(const std::string& response, const std::map<std::string, std::string>& members,
                     std::chrono::milliseconds limit = 5s) {
    client_.Send(response, members);
    return Await({"Message"}, limit).Value("Text");
  }

  std::string Available(bool primary = true) {
    return Ask("Balance", {}, {"Balance"}).Value(primary ? "Available" : "Available2");
  }

  TPlayerClient& Raw() { return client_; }

 private:
  TPlayerClient client_;
};

// Stores the settings (AutoStart "Yes" and a site name unless given) in a
// new System.db and starts the server, which goes online.
inline void StartOnlineWith(ServerProcess& server, std::map<std::string, std::string> settings) {
  settings.emplace("AutoStart", "Yes");
  settings.emplace("SiteName", "Test Site");
  std::filesystem::create_directories(server.DataFolder());
  std::string sql =
      "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '7.00');"
      "CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT);";
  for (const auto& [key, value] : settings) {
    std::string quoted;
    for (char c : value) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    sql += "INSERT INTO Settings VALUES ('" + key + "', '" + quoted + "');";
  }
  ExecSql(server.DataFolder() + "System.db", sql);
  ASSERT_TRUE(server.Start()) << server.Stderr();
}

}  // namespace vl::testing
