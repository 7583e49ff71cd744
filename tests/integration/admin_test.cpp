// The admin console over the real admin WebSocket: the operator's login with
// the salt exchange and its refusals (wrong password, the address block, the
// whitelist at every step), the one-time reconnect key, one console per
// operator, rights profiles of remote operators, the settings screen with
// its masked secrets, and the status figures.

#include <gtest/gtest.h>

#include <thread>

#include "core/helpers/hash.h"
#include "integration/player_client.h"

namespace vl::testing {
namespace {

const std::string kAdminSalt = "0A1B2C3D";
const std::string kPassword = "console pass";

// One console connection.
class TConsole {
 public:
  explicit TConsole(const ServerProcess& server, const char* from = nullptr) : socket_(server.WsPort(), from) {
    const std::string host = "127.0.0.1:" + std::to_string(server.WsPort());
    status_ = WsOpen(socket_, WsRequest("/admin", host, "http://127.0.0.1:" + std::to_string(server.HttpPort())));
  }
  int Status() const { return status_; }

  // Command and SessionID, then the members (values already JSON).
  void Send(const std::string& command, const std::vector<std::pair<std::string, std::string>>& members = {}) {
    TNameValues m{{"Command", JsonQuote(command)}, {"SessionID", JsonQuote(sessionID)}};
    for (const auto& [n, v] : members) m.Add(n, v);
    socket_.Send(ClientFrame(JsonObject(m)));
  }
  // The next message whose Command is one of those given (others skipped);
  // empty when none came in time or the connection closed.
  TNameValues Await(std::initializer_list<std::string> commands, std::chrono::milliseconds limit = 5s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      auto frame = ReadServerFrame(socket_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                end - std::chrono::steady_clock::now()));
      if (!frame || frame->opcode != 1) return {};
      TNameValues m = ReadJsonObject(frame->payload);
      for (const auto& c : commands)
        if (m.Value("Command") == c) return m;
    }
    return {};
  }
  // The first line of the next AdminMessage.
  std::string Message(std::chrono::milliseconds limit = 5s) {
    const TNameValues m = Await({"AdminMessage"}, limit);
    const auto lines = ReadJsonArray(m.Value("Message"));
    return lines.empty() ? "" : lines.front();
  }

  // The salt request and the login with a fresh next verifier; the answer
  // (AdminLogin or AdminMessage).
  TNameValues Login(const std::string& user, const std::string& password) {
    Send("AdminLoginRequest", {{"UserName", JsonQuote(user)}});
    const TNameValues salt = Await({"AdminLoginSalt", "AdminMessage"});
    if (salt.Value("Command") != "AdminLoginSalt") return salt;
    sessionID = salt.Value("SessionID");
    lastProof = Sha256Hex(password + salt.Value("Salt"));
    lastNext = SaltedHash(password, "00FACADE");
    Send("AdminLogin", {{"UserName", JsonQuote(user)}, {"Hash", JsonQuote(lastProof)}, {"NextHash", JsonQuote(lastNext)}});
    TNameValues answer = Await({"AdminLogin", "AdminMessage"});
    reconKey = answer.Value("ReconKey");
    return answer;
  }
  bool WaitClosed(std::chrono::milliseconds limit = 5s) { return socket_.WaitClosed(limit); }

  std::string sessionID, lastProof, lastNext, reconKey;

 private:
  TRawClient socket_;
  int status_ = 0;
};

std::string FirstLine(const TNameValues& message) {
  const auto lines = ReadJsonArray(message.Value("Message"));
  return lines.empty() ? "" : lines.front();
}

class AdminIT : public ::testing::Test {
 protected:
  void StartWith(std::map<std::string, std::string> settings = {},
                 std::map<std::string, std::string> registry = {}) {
    server_.SetRegistry("AdminHash", SaltedHash(kPassword, kAdminSalt));
    for (const auto& [name, value] : registry) server_.SetRegistry(name, value);
    server_.WriteRegistry();
    StartOnlineWith(server_, std::move(settings));
  }
  std::string RegistryValue(const std::string& name) {
    const std::string text = ReadFile(server_.RegistryPath());
    const std::size_t at = text.find("\n" + name + "=");
    if (at == std::string::npos) return {};
    const std::size_t start = at + name.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
  }
  std::string AdminRightsOf(const std::string& profile) {
    const auto rows = QueryRows(server_.DataFolder() + "Accounts.db", "SELECT Value FROM Admin WHERE Name = '" + profile + "'");
    return rows.empty() ? "" : rows.front();
  }
  ServerProcess server_;
};

TEST_F(AdminIT, LoginTakesTheNextVerifierAndRefusesTheOldProof) {
  StartWith();
  TConsole console(server_);
  ASSERT_EQ(console.Status(), 101);
  const TNameValues ok = console.Login("administrator", kPassword);
  ASSERT_EQ(ok.Value("Command"), "AdminLogin") << FirstLine(ok);
  EXPECT_EQ(ok.Value("UserName"), "Administrator");
  EXPECT_EQ(ok.Value("ReconKey").size(), 20u);
  EXPECT_EQ(RegistryValue("AdminHash"), console.lastNext);
  EXPECT_TRUE(WaitFor([&] { return server_.EventLog().find("Administrator logged into session " + console.sessionID) !=
                                   std::string::npos; },
                      3s));

  // The old proof no longer matches; the new password does.
  TConsole second(server_);
  second.Send("AdminLoginRequest", {{"UserName", "\"Administrator\""}});
  const TNameValues salt = second.Await({"AdminLoginSalt"});
  EXPECT_EQ(salt.Value("Salt"), "00FACADE");
  second.sessionID = salt.Value("SessionID");
  second.Send("AdminLogin", {{"UserName", "\"Administrator\""},
                             {"Hash", JsonQuote(console.lastProof)},
                             {"NextHash", JsonQuote(SaltedHash("x", "11111111"))}});
  EXPECT_EQ(second.Message(), "Password is incorrect");
  EXPECT_EQ(RegistryValue("AdminHash"), console.lastNext);
}

TEST_F(AdminIT, LoginRefusals) {
  StartWith({{"BadPasswordMax", "3"}});
  struct TCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> members;
    std::string message;
  };
  const TCase cases[] = {
      {"no hash", {{"UserName", "\"Administrator\""}, {"NextHash", JsonQuote(SaltedHash("a", "12345678"))}},
       "Invalid password hash"},
      {"no next hash", {{"UserName", "\"Administrator\""}, {"Hash", "\"AB\""}}, "Invalid password hash"},
      // A malformed next verifier would lock the operator out: refused
      // before the password is even checked.
      {"malformed next hash",
       {{"UserName", "\"Administrator\""}, {"Hash", JsonQuote(Sha256Hex(kPassword + kAdminSalt))}, {"NextHash", "\"abc\""}},
       "Invalid password hash"},
      {"wrong password",
       {{"UserName", "\"Administrator\""}, {"Hash", "\"00\""}, {"NextHash", JsonQuote(SaltedHash("a", "12345678"))}},
       "Password is incorrect"},
  };
  TConsole console(server_);
  for (const TCase& c : cases) {
    console.Send("AdminLogin", c.members);
    EXPECT_EQ(console.Message(), c.message) << c.name;
  }
  EXPECT_EQ(RegistryValue("AdminHash"), SaltedHash(kPassword, kAdminSalt));
  console.Send("AdminLoginRequest", {{"UserName", "\"  \""}});
  EXPECT_EQ(console.Message(), "No user name specified");

  // Two more wrong passwords reach the block of three; then even the right
  // password is refused.
  for (int i = 0; i < 2; ++i) {
    console.Send("AdminLogin", cases[3].members);
    EXPECT_EQ(console.Message(), "Password is incorrect");
  }
  EXPECT_EQ(console.Login("Administrator", kPassword).Value("Message"),
            JsonArray(std::vector<std::string>{"Bad password maximum reached. Try again after 5 minutes."}, true));
}

TEST_F(AdminIT, WhitelistHoldsAtEveryStep) {
  StartWith({}, {{"AdminWhitelist", "10.9.8.7"}});
  const std::string refusal = "Your IP (127.0.0.2) is not whitelisted for admin console access";
  TConsole outsider(server_, "127.0.0.2");
  outsider.Send("AdminLoginRequest", {{"UserName", "\"Administrator\""}});
  EXPECT_EQ(outsider.Message(), refusal);
  outsider.Send("AdminLogin", {{"UserName", "\"Administrator\""},
                               {"Hash", JsonQuote(Sha256Hex(kPassword + kAdminSalt))},
                               {"NextHash", JsonQuote(SaltedHash(kPassword, "22222222"))}});
  EXPECT_EQ(outsider.Message(), refusal);
  outsider.Send("AdminReconnect", {{"UserName", "\"Administrator\""}, {"Hash", "\"0123456789ABCDEF0123\""}});
  EXPECT_EQ(outsider.Message(), refusal);
  EXPECT_EQ(RegistryValue("AdminHash"), SaltedHash(kPassword, kAdminSalt));
  EXPECT_TRUE(WaitFor([&] { return server_.ErrorLog().find("Failed Admin Console login attempt from 127.0.0.2 (not in "
                                                           "whitelist)") != std::string::npos; },
                      3s));

  // The machine itself is always let in.
  TConsole local(server_);
  EXPECT_EQ(local.Login("Administrator", kPassword).Value("Command"), "AdminLogin");
}

TEST_F(AdminIT, ReconnectWithTheOneTimeKeyOnly) {
  StartWith();
  std::string key, verifier;
  {
    TConsole first(server_);
    ASSERT_EQ(first.Login("Administrator", kPassword).Value("Command"), "AdminLogin");
    key = first.reconKey;
    verifier = first.lastNext;
  }
  // The stored verifier is no reconnect credential.
  TConsole withVerifier(server_);
  withVerifier.Send("AdminReconnect", {{"UserName", "\"Administrator\""}, {"Hash", JsonQuote(verifier)}});
  EXPECT_TRUE(withVerifier.Await({"AdminReconnect"}, 1500ms).empty());

  TConsole again(server_);
  again.Send("AdminReconnect", {{"UserName", "\"Administrator\""}, {"Hash", JsonQuote(key)}});
  const TNameValues back = again.Await({"AdminReconnect"});
  ASSERT_EQ(back.Value("UserName"), "Administrator");
  EXPECT_FALSE(back.Value("SessionID").empty());
  EXPECT_NE(back.Value("ReconKey"), key);
  again.sessionID = back.Value("SessionID");
  again.Send("ServerInfo");
  EXPECT_EQ(again.Await({"ServerInfo"}).Value("Version"), "7.31");

  // A key works once.
  TConsole twice(server_);
  twice.Send("AdminReconnect", {{"UserName", "\"Administrator\""}, {"Hash", JsonQuote(key)}});
  EXPECT_TRUE(twice.Await({"AdminReconnect"}, 1500ms).empty());
  EXPECT_TRUE(WaitFor(
      [&] { return server_.EventLog().find("Administrator hash mismatch on reconnect attempt") != std::string::npos; }, 3s));
}

TEST_F(AdminIT, SecondLoginEndsTheFirstAndStaleSessionIDsAreIgnored) {
  StartWith();
  TConsole first(server_);
  ASSERT_EQ(first.Login("Administrator", kPassword).Value("Command"), "AdminLogin");
  // A command with another session's ID is not heard.
  const std::string own = first.sessionID;
  first.sessionID = "A-FFFFFFFF";
  first.Send("ServerInfo");
  EXPECT_TRUE(first.Await({"ServerInfo"}, 1000ms).empty());
  first.sessionID = own;

  TConsole second(server_);
  ASSERT_EQ(second.Login("Administrator", first.lastNext.empty() ? kPassword : kPassword).Value("Command"),
            "AdminLogin");
  const TNameValues out = first.Await({"AdminLogout"});
  EXPECT_EQ(FirstLine(TNameValues{{"Message", JsonArray(std::vector<std::string>{out.Value("Message")}, true)}}),
            "Your session has been terminated. Another user with this ID (Administrator) has logged in from "
            "another location.");
  EXPECT_TRUE(first.WaitClosed());
  second.Send("ServerInfo");
  EXPECT_EQ(second.Await({"ServerInfo"}).Value("SessionID"), second.sessionID);
}

TEST_F(AdminIT, SecretSettingsAreMaskedAndKeptWhenTheMaskComesBack) {
  StartWith({{"SMTPPassword", "mail secret"}});
  TConsole console(server_);
  ASSERT_EQ(console.Login("Administrator", kPassword).Value("Command"), "AdminLogin");

  console.Send("SystemInit");
  const TNameValues init = console.Await({"SystemInit"});
  const auto keys = ReadJsonArray(init.Value("Key"));
  const auto values = ReadJsonArray(init.Value("Value"));
  ASSERT_EQ(keys.size(), values.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == "SMTPPassword") {
      EXPECT_EQ(values[i], "**********");
    }
    EXPECT_EQ(values[i].find("mail secret"), std::string::npos) << keys[i];
  }
  console.Send("SystemEditRequest", {{"Key", "\"SMTPPassword\""}});
  EXPECT_EQ(console.Await({"SystemEdit"}).Value("Value"), "**********");
  console.Send("SystemEdit", {{"Key", "\"SMTPPassword\""}, {"Value", "\"**********\""}});
  console.Send("SystemEdit", {{"Key", "\"SiteName\""}, {"Value", "\"Renamed Site\""}});
  const TNameValues update = console.Await({"SystemUpdate"});
  EXPECT_EQ(update.Value("Key"), "SiteName");
  EXPECT_EQ(update.Value("Value"), "Renamed Site");
  EXPECT_EQ(QueryRows(server_.DataFolder() + "System.db", "SELECT Value FROM Settings WHERE Property = 'SMTPPassword'"),
            std::vector<std::string>{"mail secret"});

  struct TCase {
    const char* key;
    const char* message;
  };
  for (const TCase& c : {TCase{"AdminHash", "This property can only be changed in the service manager"},
                         TCase{"NoSuchSetting", "System setting not found"}}) {
    console.Send("SystemEditRequest", {{"Key", JsonQuote(c.key)}});
    EXPECT_EQ(console.Message(), c.message) << c.key;
  }
}

// A player account that names a rights profile logs in with its own
// password and is held to the profile, family by family.
TEST_F(AdminIT, RemoteOperatorIsHeldToItsProfile) {
  StartWith();
  {
    TConsole admin(server_);
    ASSERT_EQ(admin.Login("Administrator", kPassword).Value("Command"), "AdminLogin");
    admin.Send("AdminRightsSet", {{"Profile", "\"Viewer\""},
                                  {"Rights", R"({"logEvent":"ReadOnly","sysSiteName":"ReadOnly","sysAdminButton":""})"}});
    admin.Send("AdminRightsProfiles");
    const TNameValues profiles = admin.Await({"AdminRightsProfiles"});
    EXPECT_EQ(profiles.Value("Profiles"), R"(["Viewer"])");
    EXPECT_EQ(ReadJsonObject(profiles.Value("Rights1")).Value("sysSiteName"), "ReadOnly");

    TPlayerClient player(server_);
    player.Handshake();
    player.Send("NewAccount", {{"Player", "\"Vera\""}, {"RealName", "\"Vera V\""},
                               {"Hash", JsonQuote(SaltedHash("vera pass", "00C0FFEE"))}, {"Location", "\"Here\""},
                               {"Email", "\"vera@example.com\""}, {"Avatar", "\"3\""}, {"Gender", "\"Female\""}});
    ASSERT_TRUE(WaitFor(
        [&] {
          const auto text = player.Next(500ms);
          return text && ReadJsonObject(*text).Value("Text") == "New account has been created for Vera";
        },
        10s));
  }
  ASSERT_EQ(server_.Stop(), 0);
  ExecSql(server_.DataFolder() + "Accounts.db", "UPDATE Players SET AdminProfile = 'Viewer' WHERE Player = 'Vera'");
  ASSERT_TRUE(server_.Start()) << server_.Stderr();

  TConsole vera(server_);
  EXPECT_EQ(FirstLine(vera.Login("Vera", "wrong")), "Password is incorrect");
  ASSERT_EQ(vera.Login("vera", "vera pass").Value("UserName"), "Vera");

  struct TCase {
    const char* command;
    std::vector<std::pair<std::string, std::string>> members;
    const char* refusal;
  };
  const TCase cases[] = {
      {"ServerStop", {}, "You do not have write access to the Stop feature"},
      {"ServerStart", {}, "You do not have write access to the Start feature"},
      {"AdminRightsProfiles", {}, "You do not have access rights to the Admin feature"},
      {"AdminRightsSet", {{"Profile", "\"Viewer\""}, {"Rights", "{}"}}, "You do not have write access to the Admin feature"},
      {"AdminConnectionsTerminate", {{"Connections", "[]"}}, "You do not have write access to the Admin Terminate feature"},
      {"AdminConnectionsMessage", {{"Connections", "[]"}, {"Message", "\"hi\""}},
       "You do not have write access to the Admin Message feature"},
      {"ErrorLogInit", {}, "You do not have access rights to the Error Log feature"},
      {"SystemThreads", {}, "You do not have access to show threads"},
      {"SystemEditRequest", {{"Key", "\"SMTPHost\""}}, "You do not have read or write access to this property"},
      {"SystemEdit", {{"Key", "\"SiteName\""}, {"Value", "\"Mine\""}}, "You do not have write access to this property"},
  };
  for (const TCase& c : cases) {
    vera.Send(c.command, c.members);
    EXPECT_EQ(vera.Message(), c.refusal) << c.command;
    // A permitted read between refusals: each write refusal is shown.
    vera.Send("EventLogInit");
    EXPECT_FALSE(vera.Await({"EventLogInit"}).empty()) << c.command;
  }
  EXPECT_EQ(AdminRightsOf("Viewer"), R"({"logEvent":"ReadOnly","sysSiteName":"ReadOnly","sysAdminButton":""})");
  vera.Send("SystemEditRequest", {{"Key", "\"SiteName\""}});
  EXPECT_EQ(vera.Await({"SystemEdit"}).Value("Value"), "Test Site");
}

TEST_F(AdminIT, StatusFiguresInTheirOrder) {
  StartWith();
  TConsole console(server_);
  ASSERT_EQ(console.Login("Administrator", kPassword).Value("Command"), "AdminLogin");
  console.Send("StatusUpdate");
  const TNameValues status = console.Await({"StatusUpdate"});
  std::vector<std::string> names;
  for (const auto& [name, value] : status) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Command", "Running", "Logins", "FilledSeats", "RunningRing",
                                             "RunningTrny", "Memory", "Threads", "CPU", "UpSeconds", "UpTime"}));
  EXPECT_EQ(status.Value("Running"), "Yes");
  EXPECT_GT(std::stoll(status.Value("Memory")), 0);
  EXPECT_GT(std::stoi(status.Value("Threads")), 3);
  EXPECT_EQ(status.Value("UpTime").find("0 days  0 hrs  "), 0u) << status.Value("UpTime");

  // Stopping from the console: the figures follow.
  console.Send("ServerStop");
  EXPECT_TRUE(WaitFor([&] {
    const TNameValues m = console.Await({"StatusUpdate"}, 500ms);
    return m.Value("Running") == "No" && m.Value("UpTime").empty();
  }, 15s));
}

}  // namespace
}  // namespace vl::testing
