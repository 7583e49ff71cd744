// The admin console over the real admin WebSocket: the operator's login with
// the salt exchange and its refusals (wrong password, the address block, the
// whitelist at every step), the one-time reconnect key, one console per
// operator, rights profiles of remote operators, the settings screen with
// its masked secrets, the status figures, the account and notes files, the
// house accounts, mail to the e-mail lists, and the tournaments screen: the
// form's refusals, a run from going online to its deletion with the
// console's registrations booked as the player's own, and the rights.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/helpers/amount.h"
#include "core/helpers/hash.h"
#include "integration/player_client.h"
#include "integration/table_player.h"
#include "mail/smtp_test_server.h"
#include "temp_folder.h"

namespace vl::testing {
namespace {

// The salt of the verifier every test stores first. Tests rebuild the expected AdminHash from it
// and kPassword, and a first login's proof is made against it, because the server hands out the
// stored verifier's salt.
const std::string kAdminSalt = "0A1B2C3D";

// Binary mode keeps the "\r\n" line ends the import files are written with exactly as given.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Status and body of a GET on loopback.
std::pair<int, std::string> HttpGet(int port, const std::string& target) {
  // "Connection: close" lets the server end the reply by closing, so ReadHttpReply can read the
  // body without another request on the socket.
  TRawClient client(port);
  client.Send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  auto reply = ReadHttpReply(client);
  // A missing or unparseable reply maps to status 0 with an empty body, so callers can compare a
  // plain pair instead of handling an empty optional.
  if (!reply) return {0, ""};
  return {reply->status, reply->body};
}
// The administrator's password in every test. StartWith stores its verifier, and Login turns it
// into the proof for whatever salt the server sends.
const std::string kPassword = "console pass";

// One console connection.
class TConsole {
 public:
  // The optional source address lets a test connect from another loopback address. The handshake's
  // HTTP status is kept rather than asserted, so a test can check it (101 when the upgrade is
  // accepted).
  explicit TConsole(const ServerProcess& server, const char* from = nullptr) : socket_(server.WsPort(), from) {
    const std::string host = "127.0.0.1:" + std::to_string(server.WsPort());
    status_ = WsOpen(socket_, WsRequest("/admin", host, "http://127.0.0.1:" + std::to_string(server.HttpPort())));
  }
  int Status() const { return status_; }

  // Command and SessionID, then the members (values already JSON).
  void Send(const std::string& command, const std::vector<std::pair<std::string, std::string>>& members = {}) {
    // The SessionID member goes with every command. It is empty until Login or a test sets it, and
    // a command carrying another session's ID gets no answer.
    TNameValues m{{"Command", JsonQuote(command)}, {"SessionID", JsonQuote(sessionID)}};
    for (const auto& [n, v] : members) m.Add(n, v);
    socket_.Send(ClientFrame(JsonObject(m)));
  }
  // The next message whose Command is one of those given (others skipped);
  // empty when none came in time or the connection closed.
  TNameValues Await(std::initializer_list<std::string> commands, std::chrono::milliseconds limit = 5s) {
    // One deadline covers every skipped message, so the whole wait is bounded by limit rather than
    // limit per frame.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      auto frame = ReadServerFrame(socket_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                end - std::chrono::steady_clock::now()));
      // A timeout, a closed connection or a frame that is not a text frame (WebSocket opcode 1)
      // ends the wait with an empty object instead of being skipped.
      if (!frame || frame->opcode != 1) return {};
      TNameValues m = ReadJsonObject(frame->payload);
      for (const auto& c : commands)
        if (m.Value("Command") == c) return m;
    }
    return {};
  }
  // The first line of the next AdminMessage.
  std::string Message(std::chrono::milliseconds limit = 5s) {
    // Every other message that arrives first is dropped. A test that also expects another command
    // must await that one before calling Message.
    const TNameValues m = Await({"AdminMessage"}, limit);
    const auto lines = ReadJsonArray(m.Value("Message"));
    return lines.empty() ? "" : lines.front();
  }

  // The salt request and the login with a fresh next verifier; the answer
  // (AdminLogin or AdminMessage).
  TNameValues Login(const std::string& user, const std::string& password) {
    // The login is two round trips: the name asks for a salt, and the second message proves the
    // password against it and hands over the verifier for next time.
    Send("AdminLoginRequest", {{"UserName", JsonQuote(user)}});
    const TNameValues salt = Await({"AdminLoginSalt", "AdminMessage"});
    // A refusal before any salt (blank name, whitelist, address block) is returned as it came, so
    // callers read its Message.
    if (salt.Value("Command") != "AdminLoginSalt") return salt;
    // The session ID from the salt answer is adopted at once, because the AdminLogin sent next
    // must carry it.
    sessionID = salt.Value("SessionID");
    // The proof is the SHA-256 of the password followed by the salt. It is kept so a test can
    // replay it after the stored verifier has changed.
    lastProof = Sha256Hex(password + salt.Value("Salt"));
    // The next verifier uses a fixed salt. After a successful login the registry holds it as
    // AdminHash, and the next salt request is answered with this salt.
    lastNext = SaltedHash(password, "00FACADE");
    Send("AdminLogin", {{"UserName", JsonQuote(user)}, {"Hash", JsonQuote(lastProof)}, {"NextHash", JsonQuote(lastNext)}});
    TNameValues answer = Await({"AdminLogin", "AdminMessage"});
    // ReconKey stays empty when the answer is a refusal, because an AdminMessage carries no such
    // member.
    reconKey = answer.Value("ReconKey");
    return answer;
  }
  bool WaitClosed(std::chrono::milliseconds limit = 5s) { return socket_.WaitClosed(limit); }

  // Public fields let tests read the proof, verifier and key after Login, and overwrite sessionID
  // to play a stale or foreign session.
  std::string sessionID, lastProof, lastNext, reconKey;

 private:
  TRawClient socket_;
  int status_ = 0;
};

// A new player account made by a player's client, which stays logged in.
bool CreateAccount(TPlayerClient& player, const std::string& name, const std::string& password) {
  // The handshake must come before NewAccount; the account is made with a verifier under a fixed
  // salt, so a later login works with the plain password.
  player.Handshake();
  player.Send("NewAccount", {{"Player", JsonQuote(name)}, {"RealName", "\"A Player\""},
                             {"Hash", JsonQuote(SaltedHash(password, "00C0FFEE"))}, {"Location", "\"Here\""},
                             {"Email", JsonQuote(name + "@example.com")}, {"Avatar", "\"3\""}, {"Gender", "\"Female\""}});
  // Each try reads one message for up to 500 ms. Unrelated messages are read and dropped until the
  // creation notice arrives or 10 s pass.
  return WaitFor(
      [&] {
        const auto text = player.Next(500ms);
        return text && ReadJsonObject(*text).Value("Text") == "New account has been created for " + name;
      },
      10s);
}

std::string FirstLine(const TNameValues& message) {
  // Console answers carry Message as a JSON array of lines, so the first entry is the headline; an
  // absent or empty array gives "".
  const auto lines = ReadJsonArray(message.Value("Message"));
  return lines.empty() ? "" : lines.front();
}

class AdminIT : public ::testing::Test {
 protected:
  void StartWith(std::map<std::string, std::string> settings = {},
                 std::map<std::string, std::string> registry = {}) {
    // The standard administrator verifier is set first, so a registry value passed in under the
    // same name replaces it before the file is written.
    server_.SetRegistry("AdminHash", SaltedHash(kPassword, kAdminSalt));
    for (const auto& [name, value] : registry) server_.SetRegistry(name, value);
    server_.WriteRegistry();
    // The registry must be written before the start, because the service reads it only while
    // starting.
    StartOnlineWith(server_, std::move(settings));
  }
  std::string RegistryValue(const std::string& name) {
    // The registry file is read as text. A value is found by the line start "\nname=", so a name
    // on the file's first line is not found and gives "".
    const std::string text = ReadFile(server_.RegistryPath());
    const std::size_t at = text.find("\n" + name + "=");
    if (at == std::string::npos) return {};
    // start skips the newline, the name and the "=". For "AdminHash" found at offset 100, the
    // value begins at 100 + 9 + 2 = 111. With no newline after it, substr runs to the end of the
    // text.
    const std::size_t start = at + name.size() + 2;
    return text.substr(start, text.find('\n', start) - start);
  }
  // A player account "Vera" (password "vera pass") whose profile "Viewer"
  // holds the rights given; the server is restarted so that both load.
  void StartWithOperator(const std::string& rights, std::map<std::string, std::string> settings = {}) {
    // The server starts first; the profile and the account are then made through the running
    // service, the way an operator would make them.
    StartWith(std::move(settings));
    {
      TConsole admin(server_);
      ASSERT_EQ(admin.Login("Administrator", kPassword).Value("Command"), "AdminLogin");
      // The rights arrive as a raw JSON object text. The listing that follows confirms the profile
      // was stored before the account is tied to it.
      admin.Send("AdminRightsSet", {{"Profile", "\"Viewer\""}, {"Rights", rights}});
      admin.Send("AdminRightsProfiles");
      const TNameValues profiles = admin.Await({"AdminRightsProfiles"});
      EXPECT_EQ(profiles.Value("Profiles"), R"(["Viewer"])");

      // The console and player client live in this block, so both disconnect before the server is
      // stopped.
      TPlayerClient player(server_);
      ASSERT_TRUE(CreateAccount(player, "Vera", "vera pass"));
    }
    // The server is stopped before Accounts.db is edited, so the running service cannot write over
    // the new AdminProfile column value.
    ASSERT_EQ(server_.Stop(), 0);
    // The profile is tied to the account directly in the store, and the restart below is needed
    // for the server to load it.
    ExecSql(server_.DataFolder() + "Accounts.db", "UPDATE Players SET AdminProfile = 'Viewer' WHERE Player = 'Vera'");
    ASSERT_TRUE(server_.Start()) << server_.Stderr();
  }
  // A console with the administrator logged in.
  std::unique_ptr<TConsole> Administrator() {
    // The console is returned on the heap so a test can drop it with reset before stopping the
    // server and so later cases can share one connection.
    auto console = std::make_unique<TConsole>(server_);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // a failed login is reported and the console is still returned.
    EXPECT_EQ(console->Login("Administrator", kPassword).Value("Command"), "AdminLogin");
    return console;
  }
  std::string AdminRightsOf(const std::string& profile) {
    // Profiles are stored as JSON text in the Admin table under the profile's name. The result is
    // "" when none is stored, and the first row when several are.
    const auto rows = QueryRows(server_.DataFolder() + "Accounts.db", "SELECT Value FROM Admin WHERE Name = '" + profile + "'");
    return rows.empty() ? "" : rows.front();
  }
  ServerProcess server_;
};

TEST_F(AdminIT, LoginTakesTheNextVerifierAndRefusesTheOldProof) {
  StartWith();
  TConsole console(server_);
  // 101 is the HTTP status for an accepted WebSocket upgrade; anything else means the /admin
  // endpoint refused the connection.
  ASSERT_EQ(console.Status(), 101);
  // The name is sent in lower case and the answer gives the stored spelling, so user names are
  // matched without regard to case.
  const TNameValues ok = console.Login("administrator", kPassword);
  ASSERT_EQ(ok.Value("Command"), "AdminLogin") << FirstLine(ok);
  EXPECT_EQ(ok.Value("UserName"), "Administrator");
  EXPECT_EQ(ok.Value("ReconKey").size(), 20u);
  // A successful login replaces the stored verifier with the NextHash just sent; the original
  // verifier from StartWith is gone.
  EXPECT_EQ(RegistryValue("AdminHash"), console.lastNext);
  // The event log is written asynchronously, so it is polled for up to 3 s rather than read once.
  EXPECT_TRUE(WaitFor([&] { return server_.EventLog().find("Administrator logged into session " + console.sessionID) !=
                                   std::string::npos; },
                      3s));

  // The old proof no longer matches; the new password does.
  TConsole second(server_);
  second.Send("AdminLoginRequest", {{"UserName", "\"Administrator\""}});
  const TNameValues salt = second.Await({"AdminLoginSalt"});
  // The salt now offered is the one the next verifier was made with, which shows the server
  // switched to the new verifier.
  EXPECT_EQ(salt.Value("Salt"), "00FACADE");
  second.sessionID = salt.Value("SessionID");
  // The replayed proof was made against the old salt, so it cannot match the new verifier even
  // though the password is unchanged.
  second.Send("AdminLogin", {{"UserName", "\"Administrator\""},
                             {"Hash", JsonQuote(console.lastProof)},
                             {"NextHash", JsonQuote(SaltedHash("x", "11111111"))}});
  EXPECT_EQ(second.Message(), "Password is incorrect");
  // A refused login leaves the stored verifier as it was, so its NextHash was not taken.
  EXPECT_EQ(RegistryValue("AdminHash"), console.lastNext);
}

TEST_F(AdminIT, LoginRefusals) {
  // With a maximum of three bad passwords, the block is reached on the third wrong attempt from
  // this connection's address.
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
  // The cases are sent on one connection with no salt request and an empty SessionID. Each must
  // still get its own refusal, in the order sent.
  for (const TCase& c : cases) {
    console.Send("AdminLogin", c.members);
    EXPECT_EQ(console.Message(), c.message) << c.name;
  }
  // None of the four refusals changed the stored verifier, not even the case whose proof was
  // correct but whose next verifier was malformed.
  EXPECT_EQ(RegistryValue("AdminHash"), SaltedHash(kPassword, kAdminSalt));
  // A name of spaces only counts as no name, so the name is trimmed before the check.
  console.Send("AdminLoginRequest", {{"UserName", "\"  \""}});
  EXPECT_EQ(console.Message(), "No user name specified");

  // Two more wrong passwords reach the block of three; then even the right
  // password is refused.
  for (int i = 0; i < 2; ++i) {
    // The earlier "wrong password" case was the first bad attempt, so these two make 1 + 2 = 3 and
    // reach BadPasswordMax.
    console.Send("AdminLogin", cases[3].members);
    EXPECT_EQ(console.Message(), "Password is incorrect");
  }
  // Once blocked, even the correct proof is refused. Message is compared as the raw JSON array
  // text, so the whole answer must be that single line.
  EXPECT_EQ(console.Login("Administrator", kPassword).Value("Message"),
            JsonArray(std::vector<std::string>{"Bad password maximum reached. Try again after 5 minutes."}, true));
}

TEST_F(AdminIT, WhitelistHoldsAtEveryStep) {
  // The whitelist names only an unrelated address, so any other remote address is outside it.
  StartWith({}, {{"AdminWhitelist", "10.9.8.7"}});
  const std::string refusal = "Your IP (127.0.0.2) is not whitelisted for admin console access";
  TConsole outsider(server_, "127.0.0.2");
  outsider.Send("AdminLoginRequest", {{"UserName", "\"Administrator\""}});
  EXPECT_EQ(outsider.Message(), refusal);
  // A correct proof is refused as well, so the whitelist is checked before the password.
  outsider.Send("AdminLogin", {{"UserName", "\"Administrator\""},
                               {"Hash", JsonQuote(Sha256Hex(kPassword + kAdminSalt))},
                               {"NextHash", JsonQuote(SaltedHash(kPassword, "22222222"))}});
  EXPECT_EQ(outsider.Message(), refusal);
  // The reconnect step has its own whitelist check; the key here is made up, and the refusal must
  // be the whitelist one, not a key mismatch.
  outsider.Send("AdminReconnect", {{"UserName", "\"Administrator\""}, {"Hash", "\"0123456789ABCDEF0123\""}});
  EXPECT_EQ(outsider.Message(), refusal);
  // None of the refused steps changed the stored verifier.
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
    // The first console lives in this block, so its connection is closed before any reconnect is
    // tried.
    TConsole first(server_);
    ASSERT_EQ(first.Login("Administrator", kPassword).Value("Command"), "AdminLogin");
    key = first.reconKey;
    verifier = first.lastNext;
  }
  // The stored verifier is no reconnect credential.
  TConsole withVerifier(server_);
  // The stored verifier is sent where the reconnect key belongs. No AdminReconnect answer may come
  // within 1.5 s.
  withVerifier.Send("AdminReconnect", {{"UserName", "\"Administrator\""}, {"Hash", JsonQuote(verifier)}});
  EXPECT_TRUE(withVerifier.Await({"AdminReconnect"}, 1500ms).empty());

  TConsole again(server_);
  again.Send("AdminReconnect", {{"UserName", "\"Administrator\""}, {"Hash", JsonQuote(key)}});
  const TNameValues back = again.Await({"AdminReconnect"});
  ASSERT_EQ(back.Value("UserName"), "Administrator");
  EXPECT_FALSE(back.Value("SessionID").empty());
  // Each reconnect hands out a fresh key, so the old one cannot be used again.
  EXPECT_NE(back.Value("ReconKey"), key);
  again.sessionID = back.Value("SessionID");
  // A command with the new session ID is answered, so the reconnected session works; the version
  // is the one the server reports.
  again.Send("ServerInfo");
  EXPECT_EQ(again.Await({"ServerInfo"}).Value("Version"), "7.31");

  // A key works once.
  TConsole twice(server_);
  // The same key a second time gets no answer, and the event log records the mismatch.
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
  // The ID is replaced by one that belongs to no session, so the command is not answered at all
  // and this console's own ID is restored afterwards.
  first.sessionID = "A-FFFFFFFF";
  first.Send("ServerInfo");
  EXPECT_TRUE(first.Await({"ServerInfo"}, 1000ms).empty());
  first.sessionID = own;

  TConsole second(server_);
  // A second login under the same name from another connection replaces the first session.
  ASSERT_EQ(second.Login("Administrator", first.lastNext.empty() ? kPassword : kPassword).Value("Command"),
            "AdminLogin");
  // The first console is told it was ended before its connection is closed.
  const TNameValues out = first.Await({"AdminLogout"});
  // AdminLogout's Message is a plain string, not an array, so it is wrapped into a one-line array
  // to reuse FirstLine.
  EXPECT_EQ(FirstLine(TNameValues{{"Message", JsonArray(std::vector<std::string>{out.Value("Message")}, true)}}),
            "Your session has been terminated. Another user with this ID (Administrator) has logged in from "
            "another location.");
  // The server closes the replaced connection itself.
  EXPECT_TRUE(first.WaitClosed());
  second.Send("ServerInfo");
  // The surviving session answers with its own ID.
  EXPECT_EQ(second.Await({"ServerInfo"}).Value("SessionID"), second.sessionID);
}

TEST_F(AdminIT, SecretSettingsAreMaskedAndKeptWhenTheMaskComesBack) {
  // The secret goes in through the settings, so it lives in System.db before any console reads it.
  StartWith({{"SMTPPassword", "mail secret"}});
  TConsole console(server_);
  ASSERT_EQ(console.Login("Administrator", kPassword).Value("Command"), "AdminLogin");

  console.Send("SystemInit");
  const TNameValues init = console.Await({"SystemInit"});
  const auto keys = ReadJsonArray(init.Value("Key"));
  const auto values = ReadJsonArray(init.Value("Value"));
  ASSERT_EQ(keys.size(), values.size());
  // Every value is searched, not only SMTPPassword's, so the secret must not appear under any
  // other setting either.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == "SMTPPassword") {
      EXPECT_EQ(values[i], "**********");
    }
    EXPECT_EQ(values[i].find("mail secret"), std::string::npos) << keys[i];
  }
  console.Send("SystemEditRequest", {{"Key", "\"SMTPPassword\""}});
  // The edit dialog's value is masked as well, so the secret never reaches the console in either
  // view.
  EXPECT_EQ(console.Await({"SystemEdit"}).Value("Value"), "**********");
  // The mask sent back as the new value must leave the secret as it is. SystemUpdate arrives only
  // for the SiteName edit, so Await's first SystemUpdate is SiteName's.
  console.Send("SystemEdit", {{"Key", "\"SMTPPassword\""}, {"Value", "\"**********\""}});
  console.Send("SystemEdit", {{"Key", "\"SiteName\""}, {"Value", "\"Renamed Site\""}});
  const TNameValues update = console.Await({"SystemUpdate"});
  EXPECT_EQ(update.Value("Key"), "SiteName");
  EXPECT_EQ(update.Value("Value"), "Renamed Site");
  // The stored password is still the original, so the mask was not written.
  EXPECT_EQ(QueryRows(server_.DataFolder() + "System.db", "SELECT Value FROM Settings WHERE Property = 'SMTPPassword'"),
            std::vector<std::string>{"mail secret"});

  struct TCase {
    const char* key;
    const char* message;
  };
  // AdminHash can only be changed in the service manager, and an unknown key gets its own message.
  for (const TCase& c : {TCase{"AdminHash", "This property can only be changed in the service manager"},
                         TCase{"NoSuchSetting", "System setting not found"}}) {
    console.Send("SystemEditRequest", {{"Key", JsonQuote(c.key)}});
    EXPECT_EQ(console.Message(), c.message) << c.key;
  }
}

// A player account that names a rights profile logs in with its own
// password and is held to the profile, family by family.
TEST_F(AdminIT, RemoteOperatorIsHeldToItsProfile) {
  // Vera may read the event log and the site name, and the admin button's empty value grants
  // nothing.
  StartWithOperator(R"({"logEvent":"ReadOnly","sysSiteName":"ReadOnly","sysAdminButton":""})");
  TConsole vera(server_);
  // A wrong password for an operator gets the same refusal as the administrator's.
  EXPECT_EQ(FirstLine(vera.Login("Vera", "wrong")), "Password is incorrect");
  // The operator logs in with her own player password, and the lower-case name is matched to the
  // stored spelling.
  ASSERT_EQ(vera.Login("vera", "vera pass").Value("UserName"), "Vera");

  struct TCase {
    const char* command;
    std::vector<std::pair<std::string, std::string>> members;
    const char* refusal;
  };
  // Each command is refused with the message of its feature, and the members are only enough to
  // pass parsing; the refusal comes from the missing right.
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
    // After each refusal the permitted event log read must still be answered, so a refusal does
    // not end the session.
    EXPECT_FALSE(vera.Await({"EventLogInit"}).empty()) << c.command;
  }
  // The refused AdminRightsSet left Vera's own profile exactly as the administrator stored it.
  EXPECT_EQ(AdminRightsOf("Viewer"), R"({"logEvent":"ReadOnly","sysSiteName":"ReadOnly","sysAdminButton":""})");
  vera.Send("SystemEditRequest", {{"Key", "\"SiteName\""}});
  // Read-only access to the site name is enough for the edit dialog to be answered with the value.
  EXPECT_EQ(vera.Await({"SystemEdit"}).Value("Value"), "Test Site");
}

// The login and the reconnect tell the console the operator's rights on
// each toolbar button, so that it shows only those he may use: the
// administrator may use all of them, an operator what his profile grants.
TEST_F(AdminIT, LoginTellsTheConsoleTheToolbarRights) {
  // The profile grants three toolbar buttons and a property (trnyBuyIn); only the buttons may
  // appear in the login's Rights.
  StartWithOperator(R"({"trnyAddButton":"ReadWrite","trnyViewButton":"ReadOnly","ringDeleteButton":"ReadWrite",)"
                    R"("acctChipsRegister":"ReadOnly","trnyBuyIn":"ReadWrite"})");
  TConsole admin(server_);
  // The administrator's Rights object must not be empty, and every button in it is ReadWrite.
  const TNameValues all = ReadJsonObject(admin.Login("Administrator", kPassword).Value("Rights"));
  ASSERT_FALSE(all.empty());
  for (const auto& [key, value] : all) EXPECT_EQ(value, "ReadWrite") << key;

  TConsole vera(server_);
  const TNameValues login = vera.Login("Vera", "vera pass");
  ASSERT_EQ(login.Value("UserName"), "Vera");
  const TNameValues rights = ReadJsonObject(login.Value("Rights"));
  // Buttons the profile does not name are still listed, with an empty right, so the console can
  // hide them.
  const std::pair<const char*, const char*> cases[] = {
      {"trnyAddButton", "ReadWrite"},    {"trnyViewButton", "ReadOnly"},    {"trnyDeleteButton", ""},
      {"trnyActionButton", ""},          {"ringDeleteButton", "ReadWrite"}, {"ringAddButton", ""},
      {"acctChipsRegister", "ReadOnly"}, {"sysStartButton", ""},            {"langImportButton", ""},
  };
  for (const auto& [key, value] : cases) {
    EXPECT_TRUE(rights.Has(key)) << key;
    EXPECT_EQ(rights.Value(key), value) << key;
  }
  // Only the toolbar: neither properties nor the creator right.
  EXPECT_FALSE(rights.Has("trnyBuyIn"));
  // trnyNonCreator is the creator right, and it is kept out of the toolbar rights along with
  // properties.
  EXPECT_FALSE(rights.Has("trnyNonCreator"));
  // Vera gets the same set of button keys as the administrator, so her list has as many entries.
  EXPECT_EQ(rights.size(), all.size());

  TConsole back(server_);
  // The reconnect uses the key from Vera's login and must repeat her rights exactly, so the
  // console rebuilds the same toolbar after a reconnect.
  back.Send("AdminReconnect", {{"UserName", "\"Vera\""}, {"Hash", JsonQuote(vera.reconKey)}});
  const TNameValues again = back.Await({"AdminReconnect"});
  ASSERT_EQ(again.Value("UserName"), "Vera");
  EXPECT_EQ(ReadJsonObject(again.Value("Rights")), rights);
}

TEST_F(AdminIT, BlacklistAndEMailListEditors) {
  StartWith();
  TConsole console(server_);
  ASSERT_EQ(console.Login("Administrator", kPassword).Value("Command"), "AdminLogin");
  console.Send("BlacklistInit");
  // A fresh server has no blacklist entries, so the ID column is an empty array.
  EXPECT_EQ(console.Await({"BlacklistInit"}).Value("ID"), "[]");

  struct TCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> fields;
    std::string refusal;  // "" when added
  };
  // An entry without player, address or machine would bar everyone.
  const TCase cases[] = {
      {"no criteria", {{"Player", "\"  \""}, {"IP", "\"\""}, {"PC", "\"\""}, {"Note", "\"all\""}},
       "No blacklist parameters specified"},
      {"player", {{"Player", "\"Mallory\""}, {"Match", "\"Any\""}}, ""},
      {"address", {{"IP", "\"10.1.*\""}, {"Match", "\"All\""}}, ""},
  };
  std::vector<std::string> ids;
  for (const TCase& c : cases) {
    auto members = c.fields;
    // Action is put first among the members; each case only lists its own fields.
    members.insert(members.begin(), {"Action", "\"Add\""});
    console.Send("BlacklistAction", members);
    // A refused entry produces no BlacklistUpdate, so the loop skips the update and the ID.
    if (!c.refusal.empty()) {
      EXPECT_EQ(console.Message(), c.refusal) << c.name;
      continue;
    }
    const TNameValues update = console.Await({"BlacklistUpdate"});
    EXPECT_EQ(update.Value("Action"), "Add") << c.name;
    ids.push_back(update.Value("ID"));
  }
  // Only the two accepted entries are stored; ORDER BY IP puts the player entry, with its empty
  // IP, first.
  EXPECT_EQ(QueryRows(server_.DataFolder() + "Blacklist.db", "SELECT Player, IP FROM Blacklist ORDER BY IP"),
            (std::vector<std::string>{"Mallory=", "=10.1.*"}));
  // Removal uses the ID from the Add update, and the update that follows calls the action "Del".
  console.Send("BlacklistAction", {{"Action", "\"Remove\""}, {"BLIDs", JsonArray(std::vector<std::string>{ids[0]}, true)}});
  EXPECT_EQ(console.Await({"BlacklistUpdate"}).Value("Action"), "Del");
  EXPECT_EQ(QueryRows(server_.DataFolder() + "Blacklist.db", "SELECT IP FROM Blacklist"),
            std::vector<std::string>{"10.1.*"});

  console.Send("EMailListsInit");
  ASSERT_EQ(console.Await({"EMailListsInit"}).Value("Names"), "[]");
  // Adding a list answers with its addresses in the update.
  console.Send("EMailListsAction", {{"Action", "\"Add\""}, {"Name", "\"News\""}, {"List", "\"a@example.com\""}});
  EXPECT_EQ(console.Await({"EMailListsUpdate"}).Value("List"), "a@example.com");
  // A second Add under an existing name is refused rather than merged or replaced.
  console.Send("EMailListsAction", {{"Action", "\"Add\""}, {"Name", "\"News\""}, {"List", "\"b@example.com\""}});
  EXPECT_EQ(console.Message(), "Error: EMail list \"News\" already exists");
  // "Ref" on a list that does not exist is refused with its name.
  console.Send("EMailListsAction", {{"Action", "\"Ref\""}, {"Name", "\"Old\""}, {"List", "\"\""}});
  EXPECT_EQ(console.Message(), "Error: EMail list \"Old\" not found");
}

TEST_F(AdminIT, RingGameAddedPutOnlineAndDeletedOnlyOffline) {
  StartWith();
  TConsole console(server_);
  ASSERT_EQ(console.Login("Administrator", kPassword).Value("Command"), "AdminLogin");
  console.Send("RingGamesInit");
  // A fresh server has no ring games, so the grid starts at 0.
  EXPECT_EQ(console.Await({"RingGamesInit"}).Value("Count"), "0");

  // The Add dialog offers the defaults, a numbered name first; its keys, values and types are
  // parallel arrays.
  console.Send("RingGamesEditRequest", {{"Action", "\"Add\""}});
  const TNameValues dialog = console.Await({"RingGamesEditRequest"});
  const auto keys = ReadJsonArray(dialog.Value("Key"));
  auto values = ReadJsonArray(dialog.Value("Val"));
  ASSERT_EQ(keys.size(), values.size());
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.front(), "GameID");
  EXPECT_EQ(values.front(), "Ring Game #01");
  EXPECT_EQ(ReadJsonArray(dialog.Value("Type")).front(), "ptStr");
  // The defaults are sent back unchanged, so the game is added as offered.
  console.Send("RingGamesEdit", {{"Action", "\"Add\""}, {"Keys", JsonArray(keys, true)}, {"Values", JsonArray(values, true)}});
  // The edit is confirmed to the sender first, then the grid update follows for the consoles.
  ASSERT_FALSE(console.Await({"RingGamesEditOk"}).empty());
  EXPECT_EQ(console.Await({"RingGamesUpdate"}).Value("Action"), "Add");
  // The same name again is refused.
  console.Send("RingGamesEdit", {{"Action", "\"Add\""}, {"Keys", JsonArray(keys, true)}, {"Values", JsonArray(values, true)}});
  // The refusal names the game, so names are unique among ring games.
  EXPECT_EQ(console.Message(), "Ring game already exists: Ring Game #01");

  const std::string table = JsonArray(std::vector<std::string>{"Ring Game #01"}, true);
  // Going online is asynchronous; the grid updates are read until the status begins with
  // "Waiting".
  console.Send("RingGamesAction", {{"Action", "\"Online\""}, {"Tables", table}});
  EXPECT_TRUE(WaitFor([&] {
    const TNameValues m = console.Await({"RingGamesUpdate"}, 500ms);
    return ReadJsonObject(m.Value("Values")).Value("Status").find("Waiting") == 0;
  }, 10s));
  console.Send("RingGamesDelete", {{"Tables", table}});
  // Only an offline game can be deleted, and the answer counts both outcomes in separate lines.
  EXPECT_EQ(ReadJsonArray(console.Await({"AdminMessage"}).Value("Message")),
            (std::vector<std::string>{"Ring games deleted: 0", "Ring games not offline: 1"}));
  // The lower-case action takes the game offline, as the next one finds it already offline, so
  // action names are matched without regard to case.
  console.Send("RingGamesAction", {{"Action", "\"offlinenow\""}, {"Tables", table}});
  console.Send("RingGamesAction", {{"Action", "\"OfflineNow\""}, {"Tables", table}});
  EXPECT_EQ(console.Message(), "Ring game Ring Game #01 is already offline");
  console.Send("RingGamesDelete", {{"Tables", table}});
  // Once offline the game is deleted, and its row is gone from RingGames.db.
  EXPECT_EQ(console.Message(), "Ring games deleted: 1");
  EXPECT_TRUE(QueryRows(server_.DataFolder() + "RingGames.db", "SELECT GameID FROM Games").empty());
}

// Without the all-folders right the browser and the download stay inside
// the data folder, whatever the path says.
TEST_F(AdminIT, BrowsingStaysInTheDataFolderWithoutTheRight) {
  // Vera may browse the data folder and download, but holds no right for all folders.
  StartWithOperator(R"({"sysDataFolder":"ReadOnly","sysDownload":"ReadOnly"})");
  // The outside folder is a sibling of the data folder, and the symlink inside Export points to
  // it.
  const std::string outside = server_.DataFolder() + "../outside";
  std::filesystem::create_directories(outside);
  WriteText(outside + "/secret.txt", "secret");
  std::filesystem::create_symlink(outside, server_.DataFolder() + "Export/link");
  // The data folder's canonical path is what every refused path falls back to, so the comparison
  // uses the form the server reports.
  const std::string data = std::filesystem::canonical(server_.DataFolder()).string();

  TConsole vera(server_);
  ASSERT_EQ(vera.Login("Vera", "vera pass").Value("UserName"), "Vera");
  // An absolute path outside, a ".." climb, a symlink out and a path that does not exist each put
  // the browser back at the data folder.
  for (const std::string& path : {outside, server_.DataFolder() + "Export/../..", server_.DataFolder() + "Export/link",
                                  std::string("/nowhere")}) {
    vera.Send("SystemBrowseStart", {{"Title", "\"t\""}, {"Type", "\"File\""}, {"Path", JsonQuote(path)}});
    EXPECT_EQ(vera.Await({"SystemBrowse"}).Value("Path"), data) << path;
  }
  // Browsing ".." from the data folder itself does not climb out of it.
  vera.Send("SystemEditBrowse", {{"Title", "\"t\""}, {"Type", "\"File\""}, {"Path", JsonQuote(data)}, {"Name", "\"..\""}});
  EXPECT_EQ(vera.Await({"SystemBrowse"}).Value("Path"), data);

  // Through the link the file lies outside: nothing is handed out.
  vera.Send("SystemBrowseDownload", {{"Path", JsonQuote(server_.DataFolder() + "Export/link")}, {"Name", "\"secret.txt\""}});
  // A file reached through the symlink lies outside, so no download answer comes within a second.
  EXPECT_TRUE(vera.Await({"SystemBrowseDownload"}, 1000ms).empty());

  // A file inside is served once for its key.
  WriteText(server_.DataFolder() + "Export/list.txt", "rows");
  vera.Send("SystemBrowseDownload", {{"Path", JsonQuote(server_.DataFolder() + "Export")}, {"Name", "\"list.txt\""}});
  const std::string href = vera.Await({"SystemBrowseDownload"}).Value("HRef");
  // rfind with start 0 tests that the link begins with the download path and its key.
  ASSERT_EQ(href.rfind("AdminDownload?Key=", 0), 0u) << href;
  EXPECT_EQ(HttpGet(server_.HttpPort(), "/" + href), std::make_pair(200, std::string("rows")));
  // The second request with the same key gets 404, so a download key works once.
  EXPECT_EQ(HttpGet(server_.HttpPort(), "/" + href).first, 404);
}

// Deleting an account never deletes chips: a logged-in account is refused,
// and a deleted one's balance goes to the house master account.
TEST_F(AdminIT, AccountDeletionKeepsTheChips) {
  // The 250 starting balance is paid from the master account, which the end of the test relies on.
  StartWith({{"BalanceStarting", "250"}});
  TConsole console(server_);
  ASSERT_EQ(console.Login("Administrator", kPassword).Value("Command"), "AdminLogin");
  TPlayerClient player(server_);
  ASSERT_TRUE(CreateAccount(player, "Amy", "amy pass"));
  // The player's login mirrors the console's: a salt request, then a proof against that salt and a
  // fresh next verifier.
  player.Send("LoginRequest", {{"Player", "\"Amy\""}});
  std::string salt;
  ASSERT_TRUE(WaitFor([&] {
    const auto text = player.Next(500ms);
    if (text && ReadJsonObject(*text).Value("Command") == "LoginSalt") salt = ReadJsonObject(*text).Value("Salt");
    return !salt.empty();
  }, 10s));
  player.Send("Login", {{"Player", "\"Amy\""}, {"Hash", JsonQuote(Sha256Hex("amy pass" + salt))},
                        {"NextHash", JsonQuote(SaltedHash("amy pass", "0BADCAFE"))}, {"ValCode", "\"\""}});
  // NextCommand reads one message at a time; the wait ends once the Login answer arrives.
  ASSERT_TRUE(WaitFor([&] { return player.NextCommand(500ms) == "Login"; }, 10s));
  console.Send("AccountsInit");
  const TNameValues grid = console.Await({"AccountsInit"});
  // The grid lists the one account, with Amy in its first row's first cell.
  EXPECT_EQ(grid.Value("Count"), "1");
  EXPECT_EQ(ReadJsonArray(grid.Value("Values1")).front(), "Amy");

  // One request names a logged-in account and a missing one; each is refused in its own line, and
  // the count of deletions comes last.
  const std::string amy = JsonArray(std::vector<std::string>{"Amy", "Nobody"}, true);
  console.Send("AccountsDelete", {{"Accounts", amy}});
  EXPECT_EQ(ReadJsonArray(console.Await({"AdminMessage"}).Value("Message")),
            (std::vector<std::string>{"Amy is currently logged in (delete failed)", "Nobody account not found (delete failed)",
                                      "Account deleted: 0"}));
  // Logout is asynchronous, so the deletion is retried until the server no longer counts Amy as
  // logged in.
  player.Send("Logout");
  ASSERT_TRUE(WaitFor([&] {
    console.Send("AccountsDelete", {{"Accounts", JsonArray(std::vector<std::string>{"Amy"}, true)}});
    return console.Message(2s) == "Account deleted: 1";
  }, 10s));
  // The server is stopped before the store is read, so all its writes have reached the file.
  ASSERT_EQ(server_.Stop(), 0);
  EXPECT_TRUE(QueryRows(server_.DataFolder() + "Accounts.db", "SELECT Player FROM Players").empty());
  // The starting balance came from the master account and went back to it.
  const auto master = QueryRows(server_.DataFolder() + "Accounts.db", "SELECT Value FROM House WHERE Name = 'MasterAccount'");
  ASSERT_EQ(master.size(), 1u);
  // The stored value is text, so it is parsed as a number before comparing; the master got back
  // all 250 it paid out.
  EXPECT_EQ(std::stod(master.front()), 0.0) << master.front();
}

// An operator's column choice is kept in AdminData.db and shapes his grid
// after a restart; names that are no columns are dropped.
TEST_F(AdminIT, GridColumnChoicesAreKeptPerOperator) {
  StartWith();
  {
    TConsole console(server_);
    ASSERT_EQ(console.Login("Administrator", kPassword).Value("Command"), "AdminLogin");
    // Each entry reads as name, shown and width. The unknown "Gone" is dropped, and the answer
    // keeps Status and Name first with the remaining columns after them.
    console.Send("RingGamesGrid", {{"Fields", R"(["Status|No|80","Gone|Yes|10","Name|Yes|200"])"}});
    const TNameValues grid = console.Await({"RingGamesGrid"});
    const auto fields = ReadJsonArray(grid.Value("Fields"));
    ASSERT_GE(fields.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(fields.begin(), fields.begin() + 3),
              (std::vector<std::string>{"Status", "Name", "Creator"}));
  }
  // The restart shows the choice comes from AdminData.db rather than from the session.
  ASSERT_EQ(server_.Stop(), 0);
  ASSERT_TRUE(server_.Start()) << server_.Stderr();
  TConsole console(server_);
  ASSERT_EQ(console.Login("Administrator", kPassword).Value("Command"), "AdminLogin");
  console.Send("RingGamesInit");
  const TNameValues init = console.Await({"RingGamesInit"});
  EXPECT_EQ(ReadJsonArray(init.Value("Fields")).front(), "Status");
  EXPECT_EQ(ReadJsonArray(init.Value("Show")).front(), "No");
  // Name's width is at index 1, since Gone was dropped and Name now follows Status.
  EXPECT_EQ(ReadJsonArray(init.Value("Widths"))[1], "200");

  struct TCase {
    const char* name;
    const char* answer;
  };
  // Vacuuming is done per named file, and the name is matched exactly; "accounts.db" in lower case
  // is an unknown database.
  for (const TCase& c : {TCase{"Accounts.db", "Accounts.db successfully vacuumed"},
                         TCase{"AdminData.db", "AdminData.db successfully vacuumed"},
                         TCase{"Tournaments.db", "Tournaments.db successfully vacuumed"},
                         TCase{"accounts.db", "Unknown database: accounts.db"}}) {
    console.Send("VacuumDatabases", {{"Databases", JsonArray(std::vector<std::string>{c.name}, true)}});
    EXPECT_EQ(console.Message(), c.answer) << c.name;
  }
  // The vacuum reaches the file itself: one gone since the start cannot be.
  std::filesystem::remove(std::filesystem::path(server_.DataFolder()) / "Tournaments.db");
  console.Send("VacuumDatabases", {{"Databases", R"(["Tournaments.db"])"}});
  // The answer only has to begin with the error text; rfind with start 0 checks that prefix.
  EXPECT_EQ(console.Message().rfind("Tournaments.db vacuum error", 0), 0u);
}

TEST_F(AdminIT, LanguageEditReachesTheStoreAndEveryConsole) {
  StartWith();
  // The console is held by pointer and used through a reference; the pointer keeps it alive for
  // the whole test.
  auto held = Administrator();
  TConsole& console = *held;
  console.Send("LanguageInit");
  const TNameValues init = console.Await({"LanguageInit"});
  const auto keys = ReadJsonArray(init.Value("Key"));
  ASSERT_FALSE(keys.empty());
  // Count matches the number of keys, and each language column has a value for every key.
  EXPECT_EQ(std::to_string(keys.size()), init.Value("Count"));
  EXPECT_EQ(ReadJsonArray(init.Value("Value3")).size(), keys.size());

  // Column 2 is one of the language columns, which the administrator may write.
  console.Send("LanguageEdit", {{"Key", JsonQuote(keys.front())}, {"Value", "\"Hallo\""}, {"Language", "\"2\""}});
  const TNameValues update = console.Await({"LanguageUpdate"});
  EXPECT_EQ(update.Value("Keys"), JsonArray(std::vector<std::string>{keys.front()}, true));
  EXPECT_EQ(update.Value("Values"), R"(["Hallo"])");
  EXPECT_EQ(update.Value("Language"), "2");
  // Column 0 is not writable even for the administrator.
  console.Send("LanguageEdit", {{"Key", JsonQuote(keys.front())}, {"Value", "\"x\""}, {"Language", "\"0\""}});
  EXPECT_EQ(console.Message(), "You do not have write access to Language 0 column");
  // After a restart the edited text is still in column 2, so the edit reached the store and not
  // only the session.
  ASSERT_EQ(server_.Stop(), 0);
  ASSERT_TRUE(server_.Start()) << server_.Stderr();
  auto again = Administrator();
  again->Send("LanguageInit");
  EXPECT_EQ(ReadJsonArray(again->Await({"LanguageInit"}).Value("Value2")).front(), "Hallo");
}

TEST_F(AdminIT, StatusFiguresInTheirOrder) {
  StartWith();
  auto held = Administrator();
  TConsole& console = *held;
  console.Send("StatusUpdate");
  const TNameValues status = console.Await({"StatusUpdate"});
  std::vector<std::string> names;
  // The members are read in the order received, so the comparison checks the order of the figures
  // as well as their names.
  for (const auto& [name, value] : status) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Command", "Running", "Logins", "FilledSeats", "RunningRing",
                                             "RunningTrny", "Memory", "Threads", "CPU", "UpSeconds", "UpTime"}));
  EXPECT_EQ(status.Value("Running"), "Yes");
  EXPECT_GT(std::stoll(status.Value("Memory")), 0);
  // More than three threads are expected from a running service.
  EXPECT_GT(std::stoi(status.Value("Threads")), 3);
  // A fresh server has run less than an hour, so the up time starts with zero days and zero hours,
  // spaced as the server formats it.
  EXPECT_EQ(status.Value("UpTime").find("0 days  0 hrs  "), 0u) << status.Value("UpTime");

  // Stopping from the console: the figures follow.
  console.Send("ServerStop");
  EXPECT_TRUE(WaitFor([&] {
    const TNameValues m = console.Await({"StatusUpdate"}, 500ms);
    // Once stopped, Running reads "No" and the up time is empty; updates are read until one shows
    // both.
    return m.Value("Running") == "No" && m.Value("UpTime").empty();
  }, 15s));
}

// The player client's colour theme: read in its order, stored colour by
// colour with a live update each, and refused whole when one colour is
// invalid or not the operator's to change.
TEST_F(AdminIT, ColorThemeReadAndStoredWhole) {
  // Vera may only read the background colour and may change the admin chat colour; every other
  // colour is outside her profile.
  StartWithOperator(R"({"sysClientColorBackground":"ReadOnly","sysChatColorAdmin":"ReadWrite"})");
  auto admin = Administrator();
  TConsole vera(server_);
  ASSERT_EQ(vera.Login("Vera", "vera pass").Value("Command"), "AdminLogin");
  auto theme = [](TConsole& c) {
    c.Send("SystemColorTheme", {{"Action", "\"Get\""}});
    return c.Await({"SystemColorTheme"});
  };
  auto set = [](TConsole& c, const std::vector<std::string>& colors) {
    c.Send("SystemColorTheme", {{"Action", "\"Set\""}, {"Color", JsonArray(colors, true)}});
  };

  const TNameValues got = theme(*admin);
  // The theme has 16 colours, in a fixed order that the Setting names follow.
  EXPECT_EQ(got.Value("Count"), "16");
  EXPECT_EQ(ReadJsonArray(got.Value("Setting")),
            (std::vector<std::string>{"Background color", "Background text color", "Window frame color",
                                      "Window frame text color", "List color", "List text color",
                                      "List disabled text color", "Admin chat color", "System chat color",
                                      "Dealer chat color", "Player chat color", "Observer chat color", "Button color",
                                      "Button border color", "Button text color", "Button disabled text color"}));
  const std::vector<std::string> initial = ReadJsonArray(got.Value("Color"));
  ASSERT_EQ(initial.size(), 16u);
  // The first and last defaults are pinned, so a change to the default theme shows here.
  EXPECT_EQ(initial.front(), "#C9BBA1");
  EXPECT_EQ(initial.back(), "#6C6049");

  std::vector<std::string> colors = initial;
  // Index 0 is the background and index 8 the system chat colour, so the set below must produce
  // exactly these two updates.
  colors[0] = "#102030";
  colors[8] = "#405060";
  set(*admin, colors);
  using TUpdate = std::pair<const char*, const char*>;
  // One SystemUpdate per changed colour arrives, in theme order, under the settings key and not
  // the display name.
  for (const auto& [key, value] : {TUpdate{"ClientColorBackground", "#102030"}, TUpdate{"ChatColorSystem", "#405060"}}) {
    const TNameValues update = admin->Await({"SystemUpdate"});
    EXPECT_EQ(update.Value("Key"), key);
    EXPECT_EQ(update.Value("Value"), value);
  }
  // The change reached System.db, not only the live updates.
  EXPECT_EQ(QueryRows(server_.DataFolder() + "System.db", "SELECT Value FROM Settings WHERE Property = 'ChatColorSystem'"),
            std::vector<std::string>{"#405060"});
  // What Vera may not read is left empty.
  const auto seen = ReadJsonArray(theme(vera).Value("Color"));
  ASSERT_EQ(seen.size(), 16u);
  EXPECT_EQ(seen[0], "#102030");
  // Index 7 (admin chat) is readable for Vera and still has its default, while index 8 (system
  // chat) is outside her profile and shows empty.
  EXPECT_EQ(seen[7], "#FF0000");
  EXPECT_EQ(seen[8], "");

  // Each refused case starts from the stored theme and changes only the listed indexes.
  auto with = [&](std::initializer_list<std::pair<std::size_t, const char*>> changes) {
    std::vector<std::string> out = colors;
    for (const auto& [i, value] : changes) out[i] = value;
    return out;
  };
  struct TCase {
    TConsole* console;
    std::vector<std::string> colors;
    std::string refusal;
  };
  // The cases refuse a theme for one bad colour, a short list, a read-only colour and an
  // unreadable one. Each refusal names the first offending colour, so valid changes in the same
  // request are not kept either.
  const TCase refused[] = {
      {admin.get(), with({{1, "#000001"}, {3, "blue"}}), "Window frame text color must be in HTML color format: #RRGGBB"},
      {admin.get(), std::vector<std::string>(colors.begin(), colors.end() - 1), "The colour theme needs 16 colours"},
      {&vera, with({{7, "#00FF00"}, {0, "#000002"}}), "Background color: You do not have write access to this property"},
      {&vera, with({{9, "#000003"}}), "Dealer chat color: You do not have read or write access to this property"},
  };
  for (const TCase& c : refused) {
    set(*c.console, c.colors);
    EXPECT_EQ(c.console->Message(), c.refusal);
  }
  EXPECT_EQ(ReadJsonArray(theme(*admin).Value("Color")), colors);  // nothing of a refused theme was kept

  set(vera, with({{7, "#00FF00"}}));
  // With only her writable colour changed the theme is accepted, and Vera gets its update.
  EXPECT_EQ(vera.Await({"SystemUpdate"}).Value("Value"), "#00FF00");
}

// Switching languages on and off in the settings (offline only) tells the
// consoles which language columns are in use, the default column while no
// language is on.
TEST_F(AdminIT, LanguageSwitchesSendTheLanguageStatus) {
  StartWith();
  auto admin = Administrator();
  // Language switches can only change while the game server is stopped, so it is stopped and its
  // status awaited first.
  admin->Send("ServerStop");
  ASSERT_TRUE(WaitFor([&] { return admin->Await({"StatusUpdate"}, 500ms).Value("Running") == "No"; }, 15s));

  struct TCase {
    const char* key;
    const char* value;
    const char* enable;  // the LanguageStatus's Enable; none when empty
  };
  // The six Enable entries are the default column followed by five language columns. With
  // Language1 on, the default is off; with both off again, the default is back. SiteName sends no
  // status.
  const TCase cases[] = {
      {"Language1", "Yes", R"(["No","Yes","No","No","No","No"])"},
      {"Language2", "Yes", R"(["No","Yes","Yes","No","No","No"])"},
      {"SiteName", "Another Site", ""},
      {"Language1", "No", R"(["No","No","Yes","No","No","No"])"},
      {"Language2", "No", R"(["Yes","No","No","No","No","No"])"},
  };
  for (const TCase& c : cases) {
    admin->Send("SystemEdit", {{"Key", JsonQuote(c.key)}, {"Value", JsonQuote(c.value)}});
    EXPECT_EQ(admin->Await({"SystemUpdate"}).Value("Key"), c.key);
    // A short wait where no status is expected, so a missing message costs one second, not five.
    const TNameValues status = admin->Await({"LanguageStatus"}, std::string(c.enable).empty() ? 1s : 5s);
    EXPECT_EQ(status.Value("Enable"), c.enable) << c.key << "=" << c.value;
  }
  admin->Send("SystemEdit", {{"Key", "\"Language3\""}, {"Value", "\"Yes\""}});
  admin->Await({"LanguageStatus"});
  admin->Send("LanguageInit");
  // LanguageInit reports the same Enable array as the last LanguageStatus.
  EXPECT_EQ(admin->Await({"LanguageInit"}).Value("Enable"), R"(["No","No","No","Yes","No","No"])");
}

}  // namespace
// The player connections screen: search, debug round trip, lobby chat and
// termination, each refused without its right.
TEST_F(AdminIT, PlayerConnectionsSearchDebugTerminateAndLobbyChat) {
  // Vera may only read the event log, so each connection command is refused.
  StartWithOperator(R"({"logEvent":"ReadOnly"})");
  {
    TConsole vera(server_);
    ASSERT_EQ(vera.Login("Vera", "vera pass").Value("UserName"), "Vera");
    const std::pair<const char*, const char*> refusals[] = {
        {"ConnectionsTerminate", "You do not have write access to the Terminate feature"},
        {"ConnectionsSearch", "You do not have access to the Search feature"},
        {"ConnectionsDebug", "You do not have read access to the Debug feature"},
        {"LobbyMessage", "You do not have write access to the Message feature"},
    };
    for (const auto& [command, refusal] : refusals) {
      // One member set carries every field the four commands might read, so only the missing right
      // decides the answer.
      vera.Send(command, {{"Connections", "[]"}, {"Player", "\"Vera\""}, {"Connection", "\"x\""}, {"Message", "\"hi\""}});
      EXPECT_EQ(vera.Message(), refusal) << command;
      vera.Send("EventLogInit");
      EXPECT_FALSE(vera.Await({"EventLogInit"}).empty()) << command;
    }
  }

  TPlayer milo(server_);
  ASSERT_TRUE(milo.CreateAndLogin("Milo"));
  // The player's session ID is used to address the debug and terminate commands.
  const std::string id = milo.Raw().id;
  auto admin = Administrator();

  struct TCase {
    const char* command;
    std::vector<std::pair<std::string, std::string>> members;
    const char* answer;
  };
  const TCase cases[] = {
      {"ConnectionsSearch", {{"Player", "\" Milo \""}}, "Milo is logged in"},
      {"ConnectionsSearch", {{"Player", "\"Nobody\""}}, "Nobody is not logged in"},
      {"ConnectionsDebug", {{"Connection", "\"P-none\""}}, "Session ID not found: P-none"},
      {"LobbyMessage", {{"Message", "\"  \""}}, "Error: No message specified"},
      {"LobbyMessage", {{"Message", "\"<Closing soon>\""}}, "Message broadcast to lobby chat"},
  };
  for (const TCase& c : cases) {
    admin->Send(c.command, c.members);
    EXPECT_EQ(admin->Message(), c.answer) << c.command;
  }
  // The lobby message reaches the logged-in player as "*Admin*", with the angle brackets escaped
  // as HTML entities.
  const TNameValues chat = milo.Await({"LobbyChat"});
  EXPECT_EQ(chat.Value("Player"), "*Admin*");
  EXPECT_EQ(chat.Value("Text"), "&lt;Closing soon&gt;");

  // The client's debug answer reaches the console that asked, and only it.
  admin->Send("ConnectionsDebug", {{"Connection", JsonQuote(id)}});
  // The client is asked with the console's session ID as AdminID, and its answer is routed back by
  // that ID.
  EXPECT_EQ(milo.Await({"Debug"}).Value("AdminID"), admin->sessionID);
  milo.Raw().Send("Debug", {{"AdminID", JsonQuote(admin->sessionID)}, {"Info", "\"tables: 0\""}});
  const TNameValues debug = admin->Await({"ConnectionsDebug"});
  EXPECT_EQ(debug.Value("ID"), id);
  EXPECT_EQ(debug.Value("Info"), "tables: 0");
  // A report of several lines comes as an array, one line each; a line
  // break inside a line is no line of its own.
  admin->Send("ConnectionsDebug", {{"Connection", JsonQuote(id)}});
  ASSERT_FALSE(milo.Await({"Debug"}).empty());
  // The array's lines are joined with newlines. The escaped newline inside the third line becomes
  // a space, so "  a\nb" arrives as "  a b".
  milo.Raw().Send("Debug", {{"AdminID", JsonQuote(admin->sessionID)}, {"Info", R"(["Client: 7.31","Log:","  a\nb"])"}});
  EXPECT_EQ(admin->Await({"ConnectionsDebug"}).Value("Info"), "Client: 7.31\nLog:\n  a b");

  admin->Send("ConnectionsInit");
  // Only Milo is connected, as Vera's console closed with its block.
  EXPECT_EQ(admin->Await({"ConnectionsInit"}).Value("Count"), "1");
  // The unknown ID is reported first and the count of terminated sessions last.
  admin->Send("ConnectionsTerminate", {{"Connections", JsonArray(std::vector<std::string>{id, "P-none"}, true)}});
  EXPECT_EQ(ReadJsonArray(admin->Await({"AdminMessage"}).Value("Message")),
            (std::vector<std::string>{"Session ID not found: P-none", "Sessions terminated: 1"}));
  // The grid hears of the removal by the terminated ID, and the player's connection is closed by
  // the server.
  const TNameValues gone = admin->Await({"ConnectionsUpdate"});
  EXPECT_EQ(gone.Value("ID"), id);
  EXPECT_EQ(gone.Value("Action"), "Del");
  EXPECT_TRUE(milo.Raw().WaitClosed());
  admin->Send("ConnectionsSearch", {{"Player", "\"Milo\""}});
  EXPECT_EQ(admin->Message(), "Milo is not logged in");

  admin->Send("ServerStop");
  // After the stop, lobby messages are refused; the message is retried until the stop has taken
  // effect.
  EXPECT_TRUE(WaitFor([&] {
    admin->Send("LobbyMessage", {{"Message", "\"hello\""}});
    return admin->Message(1s) == "Error: Game server is not running";
  }, 10s));
}

// Balance changes are booked against the house master account (chips never
// appear or vanish); permission and ticket tokens; each refused without the
// right.
TEST_F(AdminIT, AccountBalancesTokensAndTransactions) {
  // Vera may only read balances and permissions; DBTransLog turns on the transaction log that
  // AccountsTransactions reads.
  StartWithOperator(R"({"acctBalance":"ReadOnly","acctPermissions":"ReadOnly","logEvent":"ReadOnly"})",
                    {{"DBTransLog", "Yes"}});
  {
    TConsole vera(server_);
    ASSERT_EQ(vera.Login("Vera", "vera pass").Value("UserName"), "Vera");
    // Each entry holds the command as its first member and that command's own members after it.
    const std::pair<std::vector<std::pair<std::string, std::string>>, const char*> refusals[] = {
        {{{"Command", "\"AccountsBalance\""}, {"Primary", "\"Yes\""}}, "You do not have write access to this feature (acctBalance)"},
        {{{"Command", "\"AccountsBalance\""}, {"Primary", "\"No\""}}, "You do not have write access to this feature (acctBalance2)"},
        {{{"Command", "\"AccountsPermission\""}, {"Action", "\"Add\""}}, "You do not have write access to account permissions"},
        {{{"Command", "\"AccountsTicket\""}, {"Action", "\"Find\""}}, "You do not have access to account tickets"},
        {{{"Command", "\"AccountsTransactions\""}}, "You do not have read access to the Transactions feature"},
    };
    for (const auto& [members, refusal] : refusals) {
      // The command name is read back out of the JSON form, which strips its quotes.
      const std::string command = ReadJsonObject(JsonObject(TNameValues{members.front()})).Value("Command");
      std::vector<std::pair<std::string, std::string>> rest(members.begin() + 1, members.end());
      // Every command gets the same accounts, amount and permission, so only the missing right
      // decides the refusal.
      rest.emplace_back("Accounts", R"(["Vera"])");
      rest.emplace_back("Amount", "\"5\"");
      rest.emplace_back("Permission", "\"vip\"");
      vera.Send(command, rest);
      EXPECT_EQ(vera.Message(), refusal) << command;
      vera.Send("EventLogInit");
      EXPECT_FALSE(vera.Await({"EventLogInit"}).empty()) << command;
    }
    // A permission search needs only read access and finds no account with "vip" yet.
    vera.Send("AccountsPermission", {{"Action", "\"Find\""}, {"Permission", "\"vip\""}});
    EXPECT_EQ(vera.Await({"AccountsPermission"}).Value("Accounts"), "[]");
  }

  TPlayer milo(server_);
  ASSERT_TRUE(milo.CreateAndLogin("Milo"));
  auto admin = Administrator();
  struct TCase {
    const char* command;
    std::vector<std::pair<std::string, std::string>> members;
    std::vector<std::string> lines;
  };
  const std::string both = R"(["Vera","Milo"])";
  // Starting from zero balances, Vera is raised to 100 and lowered to 70, while Milo's decrease
  // stops at 0. Milo is then set to 42.50 and his secondary balance taken to -10. Bad amounts and
  // unknown accounts are reported without stopping the rest.
  const TCase cases[] = {
      {"AccountsBalance", {{"Action", "\"Inc\""}, {"Amount", "\"abc\""}, {"Accounts", both}}, {"Amount is invalid: abc"}},
      {"AccountsBalance", {{"Action", "\"Inc\""}, {"Amount", "\"-5\""}, {"Accounts", both}}, {"Amount is invalid: -5"}},
      {"AccountsBalance",
       {{"Action", "\"Inc\""}, {"Amount", "\"100\""}, {"Accounts", R"(["Vera","Nobody"])"}},
       {"Unknown account: Nobody", "Accounts updated: 1"}},
      {"AccountsBalance", {{"Action", "\"DecZero\""}, {"Amount", "\"30\""}, {"Accounts", both}}, {"Accounts updated: 2"}},
      {"AccountsBalance", {{"Action", "\"Set\""}, {"Amount", "\"42.50\""}, {"Accounts", R"(["Milo"])"}}, {"Accounts updated: 1"}},
      {"AccountsBalance",
       {{"Action", "\"DecAllow\""}, {"Primary", "\"No\""}, {"Amount", "\"10\""}, {"Accounts", R"(["Milo"])"}},
       {"Accounts updated: 1"}},
      {"AccountsPermission", {{"Action", "\"Add\""}, {"Permission", "\"vip, gold\""}, {"Accounts", both}}, {"Accounts affected: 2 of 2"}},
      {"AccountsPermission",
       {{"Action", "\"Add\""}, {"Permission", "\"bad token!\""}, {"Accounts", both}},
       {"Permission token \"bad token!\" is invalid (15 alphanumeric characters max)"}},
      {"AccountsPermission", {{"Action", "\"Remove\""}, {"Permission", "\"gold\""}, {"Accounts", R"(["Milo"])"}}, {"Accounts affected: 1 of 1"}},
      {"AccountsTicket", {{"Action", "\"Add\""}, {"Ticket", "\"free1\""}, {"Accounts", both}}, {"Accounts affected: 2 of 2"}},
      {"AccountsTicket",
       {{"Action", "\"RemoveAll\""}, {"Ticket", "\"free1\""}, {"Accounts", R"(["Vera","Milo","Nobody"])"}},
       {"Unknown account: Nobody", "Accounts affected: 2 of 3", "Total tickets removed: 2"}},
  };
  for (const TCase& c : cases) {
    admin->Send(c.command, c.members);
    EXPECT_EQ(ReadJsonArray(admin->Await({"AdminMessage"}).Value("Message")), c.lines) << c.command;
  }
  // The store writes on its own thread; a listing asked for straight after
  // a booking still has it.
  admin->Send("AccountsBalance", {{"Action", "\"Inc\""}, {"Amount", "\"1\""}, {"Accounts", R"(["Vera"])"}});
  admin->Send("AccountsTransactions", {{"DateStart", "\"2000-01-01 00:00:00\""},
                                       {"DateEnd", "\"2999-01-01 00:00:00\""}, {"Player", "\"vera\""}});
  // The Inc's own answer arrives before the transaction listing, and the listing already includes
  // it.
  EXPECT_EQ(ReadJsonArray(admin->Await({"AdminMessage"}).Value("Message")),
            std::vector<std::string>{"Accounts updated: 1"});
  const TNameValues t = admin->Await({"AccountsTransactions"});
  // Vera's five entries are the +100, the -30, the ticket added and removed, and the +1 just
  // booked.
  EXPECT_EQ(t.Value("Count"), "5");
  EXPECT_EQ(t.Value("Currency"), R"(["Primary","Primary","Ticket","Ticket","Primary"])");
  EXPECT_EQ(t.Value("Change"), R"(["100","-30","+free1","-free1","1"])");
  admin->Send("AccountsPermission", {{"Action", "\"Find\""}, {"Permission", "\"gold\""}});
  // Only Vera still holds "gold"; Milo's was removed.
  EXPECT_EQ(admin->Await({"AccountsPermission"}).Value("Accounts"), R"(["Vera"])");
  // The logged-in player hears of each change to its permissions, with the
  // lobby lists again (the games it may see may have changed).
  EXPECT_EQ(milo.Await({"Permissions"}).Value("Perms"), "gold, vip");
  // Milo's first Permissions message lists "vip, gold" added together as "gold, vip", and the
  // lobby lists follow it.
  EXPECT_FALSE(milo.Await({"RingGameLobby"}).empty());
  // The second Permissions message follows the removal of "gold".
  EXPECT_EQ(milo.Await({"Permissions"}).Value("Perms"), "vip");

  // The console is dropped before the stop so the final counts come from the stored rows alone.
  admin.reset();
  ASSERT_EQ(server_.Stop(), 0);
  const std::string db = server_.DataFolder() + "Accounts.db";
  EXPECT_EQ(QueryRows(db, "SELECT Player || ' ' || Balance || ' ' || Balance2 || ' ' || Permissions FROM Players ORDER BY Player"),
            (std::vector<std::string>{"Milo 42.50 -10 vip", "Vera 71 0 gold, vip"}));
  // Whatever the players hold, the house master accounts gave.
  const auto house = QueryRows(db, "SELECT Name || ' ' || Value FROM House WHERE Name LIKE 'Master%' ORDER BY Name");
  // Master paid 100 + 42.50 + 1 and got back 30 from Vera: -100 + 30 - 42.50 - 1 = -113.50. The
  // secondary master is +10, the mirror of Milo's -10.
  EXPECT_EQ(house, (std::vector<std::string>{"MasterAccount -113.50", "MasterAccount2 10"}));
}

// Accounts added and edited through the account form: its checks, the
// creator, and balances booked against the house master account.
TEST_F(AdminIT, AccountsAddedAndEditedThroughTheForm) {
  // Vera holds only the event log right, so she may neither add nor edit accounts.
  StartWithOperator(R"({"logEvent":"ReadOnly"})");
  {
    TConsole vera(server_);
    ASSERT_EQ(vera.Login("Vera", "vera pass").Value("UserName"), "Vera");
    vera.Send("AccountsEditRequest", {{"Action", "\"Add\""}});
    EXPECT_EQ(vera.Message(), "You do not have access rights to the Add feature");
    vera.Send("AccountsEdit", {{"Action", "\"Edit\""}, {"Accounts", R"(["Vera"])"}, {"Keys", R"(["Title"])"}, {"Values", R"(["Boss"])"}});
    EXPECT_EQ(vera.Message(), "You do not have write access to the Edit feature");
  }
  auto admin = Administrator();
  admin->Send("AccountsEditRequest", {{"Action", "\"Add\""}});
  const TNameValues dialog = admin->Await({"AccountsEditRequest"});
  const auto keys = ReadJsonArray(dialog.Value("Key"));
  const auto values = ReadJsonArray(dialog.Value("Val"));
  ASSERT_EQ(keys.size(), values.size());
  // The Add dialog fills in the creator with the operator's name and includes a Password field.
  const auto at = std::find(keys.begin(), keys.end(), "Creator");
  ASSERT_NE(at, keys.end());
  EXPECT_EQ(values[at - keys.begin()], "Administrator");
  EXPECT_NE(std::find(keys.begin(), keys.end(), "Password"), keys.end());

  // edit returns "Ok" on success or the refusal's first line, so each case compares one string.
  const auto edit = [&](const char* action, std::vector<std::string> k, std::vector<std::string> v,
                        const char* accounts = nullptr) {
    std::vector<std::pair<std::string, std::string>> m{
        {"Action", JsonQuote(action)}, {"Keys", JsonArray(k, true)}, {"Values", JsonArray(v, true)}};
    if (accounts) m.emplace_back("Accounts", accounts);
    admin->Send("AccountsEdit", m);
    const TNameValues answer = admin->Await({"AccountsEditOk", "AdminMessage"});
    return answer.Value("Command") == "AccountsEditOk" ? std::string("Ok") : FirstLine(answer);
  };
  // The same four keys are used for each case; only the values change.
  const std::vector<std::string> nina{"Player", "Password", "Email", "Balance"};
  struct TCase {
    const char* action;
    std::vector<std::string> values;
    const char* accounts;
    const char* answer;
  };
  // Adds are refused for an empty password, a malformed address, a name already taken in another
  // case and a two-letter name. The edit from 75 to 50 is booked against the house, and Vera's
  // address cannot be reused.
  const TCase cases[] = {
      {"Add", {"Nina", "", "nina@example.com", "75"}, nullptr, "No password specified"},
      {"Add", {"Nina", "nina pass", "nina-example.com", "75"}, nullptr, "Email address is invalid or incomplete"},
      {"Add", {"Nina", "nina pass", "nina@example.com", "75"}, nullptr, "Ok"},
      {"Add", {"nina", "nina pass", "other@example.com", "75"}, nullptr, "Player nina already exists"},
      {"Add", {"Al", "al pass", "al@example.com", "0"}, nullptr, "Player name must from 3 to 12 characters in length"},
      {"Edit", {"Nina", "", "nina@example.com", "50"}, R"(["Nina"])", "Ok"},
      {"Edit", {"Nina", "", "Vera@example.com", "50"}, R"(["Nina"])", "Email address already used by another player"},
      {"Edit", {"Nobody", "", "n@example.com", "1"}, R"(["Nobody"])", "Error locating account data for Nobody"},
  };
  for (const TCase& c : cases) EXPECT_EQ(edit(c.action, nina, c.values, c.accounts), c.answer) << c.values.front();

  // Several at once: only the values sent, never the name.
  EXPECT_EQ(edit("Edit", {"Player", "Title"}, {"Zed", "Regular"}, R"(["Nina","Vera","Nobody"])"), "Ok");
  // With several accounts the name is not changed and the title is set on the accounts found; the
  // missing one is reported in a separate message after the Ok.
  EXPECT_EQ(admin->Message(), "Nobody not found");
  // The console is dropped before the stop so the stored rows can be read.
  admin.reset();
  ASSERT_EQ(server_.Stop(), 0);
  const std::string db = server_.DataFolder() + "Accounts.db";
  EXPECT_EQ(QueryRows(db, "SELECT Player || ' ' || Creator || ' ' || Title || ' ' || Balance FROM Players ORDER BY Player"),
            (std::vector<std::string>{"Nina Administrator Regular 50", "Vera  Regular 0"}));
  // Nina's balance was booked at 75 and then lowered to 50, so the master paid 75 and got back 25:
  // -50.
  EXPECT_EQ(QueryRows(db, "SELECT Value FROM House WHERE Name = 'MasterAccount'"), (std::vector<std::string>{"-50"}));
}

// A name changed in the account form takes the account's notes and client
// settings with it: the renamed player logs in to his own, and a note
// written about him follows him.
TEST_F(AdminIT, RenamedAccountKeepsItsNotesAndSettings) {
  // All players connect from this machine, so duplicate addresses and machines are allowed.
  StartWith({{"AllowDupeIPs", "Yes"}, {"AllowDupePCs", "Yes"}});
  {
    TPlayer amy(server_), bob(server_);
    ASSERT_TRUE(amy.CreateAndLogin("Amy"));
    ASSERT_TRUE(bob.CreateAndLogin("Bob"));
    // Amy's settings and her note about Bob are stored under her name; Bob's note names her in
    // lower case.
    amy.Raw().Send("PlayerSettings", {{"Settings", R"({"LobbyTab":"sng"})"}});
    amy.Raw().Send("PlayerNote",
                   {{"Subject", "\"Bob\""}, {"Color", "\"4\""}, {"Chat", "\"Yes\""}, {"Note", "\"raises\""}});
    bob.Raw().Send("PlayerNote",
                   {{"Subject", "\"amy\""}, {"Color", "\"2\""}, {"Chat", "\"No\""}, {"Note", "\"folds\""}});
    const std::string data = server_.DataFolder() + "PlayerData.db";
    // Notes are written on the store's thread, so the two rows are waited for before the clients
    // leave.
    ASSERT_TRUE(WaitFor([&] { return QueryRows(data, "SELECT count(*) FROM Notes").front() == "2"; }, 5s));
    amy.Raw().Send("Logout");
    bob.Raw().Send("Logout");
  }
  auto admin = Administrator();
  // The test client's new accounts have no avatar, which the form requires.
  admin->Send("AccountsEdit", {{"Action", "\"Edit\""},
                               {"Accounts", R"(["Amy"])"},
                               {"Keys", R"(["Player","Avatar"])"},
                               {"Values", R"(["Amelia","1"])"}});
  // The edit must be accepted; the refusal text is shown if not.
  const TNameValues edited = admin->Await({"AccountsEditOk", "AdminMessage"});
  ASSERT_EQ(edited.Value("Command"), "AccountsEditOk") << edited.Value("Message");
  // The moved rows are written with the writer's next batch.
  const std::string data = server_.DataFolder() + "PlayerData.db";
  // The settings row moves to the new name once the writer's batch runs.
  ASSERT_TRUE(WaitFor(
      [&] { return QueryRows(data, "SELECT Player FROM Settings") == std::vector<std::string>{"Amelia"}; }, 5s));

  TPlayer amelia(server_);
  ASSERT_TRUE(amelia.Login("Amelia", "pw"));
  // Amelia gets Amy's settings at login.
  EXPECT_EQ(amelia.Await({"PlayerSettings"}).Value("Settings"), R"({"LobbyTab":"sng"})");
  const TNameValues notes = amelia.Await({"PlayerNotes"});
  EXPECT_EQ(notes.Value("Subject"), R"(["Bob"])");
  EXPECT_EQ(notes.Value("Note"), R"(["raises"])");
  TPlayer bob(server_);
  ASSERT_TRUE(bob.Login("Bob", "pw"));
  const TNameValues bobs = bob.Await({"PlayerNotes"});
  // Bob's note, written about "amy", is now shown about "Amelia", so the subject was renamed as
  // well.
  EXPECT_EQ(bobs.Value("Subject"), R"(["Amelia"])");
  EXPECT_EQ(bobs.Value("Note"), R"(["folds"])");
}

// Language columns copied, deleted, and carried through an exported file
// into another column.
TEST_F(AdminIT, LanguageColumnsCopiedDeletedExportedAndImported) {
  StartWith();
  auto admin = Administrator();
  // Each call fetches the whole LanguageInit and returns one column's values by its number.
  const auto column = [&](int n) {
    admin->Send("LanguageInit");
    return ReadJsonArray(admin->Await({"LanguageInit"}).Value("Value" + std::to_string(n)));
  };
  // Column 0 holds the defaults, which the copies below fall back to.
  const std::vector<std::string> defaults = column(0);
  ASSERT_GE(defaults.size(), 2u);
  admin->Send("LanguageInit");
  const std::string firstKey = ReadJsonArray(admin->Await({"LanguageInit"}).Value("Key")).front();
  // The text holds characters that need escaping in XML, so the export and import must carry them
  // intact.
  admin->Send("LanguageEdit", {{"Key", JsonQuote(firstKey)}, {"Value", "\"Hallo <&>\""}, {"Language", "\"2\""}});
  ASSERT_FALSE(admin->Await({"LanguageUpdate"}).empty());

  const std::string data = server_.DataFolder();
  const std::string file = data + "lang3.xml", bad = data + "bad.xml";
  // The file has the expected root element and a known key, yet is still refused as an invalid
  // settings file.
  WriteText(bad, "<?xml version=\"1.0\"?>\r\n<Velloran_Language_Settings>\r\n  <" + firstKey + ">x</" + firstKey +
                     ">\r\n</Velloran_Language_Settings>\r\n");
  // count is the number of items, which every "all keys" copy and delete reports.
  const std::string all = R"(["*"])", count = std::to_string(defaults.size());
  struct TCase {
    const char* command;
    std::vector<std::pair<std::string, std::string>> members;
    std::string answer;
  };
  // Copying rejects the same column, a source beyond the language columns and the default column
  // as target. A full copy, an export, a refused overwrite, a refused .db target and the deletes
  // follow. The imports check a bad file, a missing one and the good one.
  const TCase cases[] = {
      {"LanguageCopy", {{"Source", "\"2\""}, {"Destination", "\"2\""}, {"Keys", all}}, "Destination column must be different than source column"},
      {"LanguageCopy", {{"Source", "\"7\""}, {"Destination", "\"3\""}, {"Keys", all}}, "Only items in the Default or Language columns can be copied"},
      {"LanguageCopy", {{"Source", "\"2\""}, {"Destination", "\"0\""}, {"Keys", all}}, "You do not have write access to Language 0 column"},
      {"LanguageCopy", {{"Source", "\"2\""}, {"Destination", "\"3\""}, {"Keys", all}}, "Items copied: " + count},
      {"LanguageExport", {{"Language", "\"3\""}, {"File", JsonQuote(file)}}, "Language 3 settings saved to " + file},
      {"LanguageExport", {{"Language", "\"3\""}, {"File", JsonQuote(file)}}, "You did not give permission to overwrite existing file"},
      {"LanguageExport",
       {{"Language", "\"3\""}, {"File", JsonQuote(data + "Accounts.db")}, {"Overwrite", "\"Yes\""}},
       "Cannot overwrite database (.db) files"},
      {"LanguageDelete", {{"Language", "\"0\""}, {"Keys", all}}, "Only items in the Language columns can be deleted"},
      {"LanguageDelete", {{"Language", "\"3\""}, {"Keys", all}}, "Items deleted: " + count},
      {"LanguageImport", {{"Language", "\"4\""}, {"File", JsonQuote(bad)}}, "Selected file is not a valid Velloran language settings file"},
      {"LanguageImport", {{"Language", "\"4\""}, {"File", JsonQuote(data + "none.xml")}}, "Error loading: " + data + "none.xml"},
      {"LanguageImport", {{"Language", "\"4\""}, {"File", JsonQuote(file)}}, "Language 4 settings imported"},
  };
  for (const TCase& c : cases) {
    admin->Send(c.command, c.members);
    EXPECT_EQ(admin->Message(), c.answer) << c.command;
  }
  // Column 3 took column 2's texts, the defaults where it had none, and
  // handed them through the file to column 4 before it was cleared.
  std::vector<std::string> expected = defaults;
  expected.front() = "Hallo <&>";
  // Column 4 got column 2's text for the first key and the defaults for the rest, by way of column
  // 3 and the file.
  EXPECT_EQ(column(4), expected);
  // Deleting column 3 left an empty string for every key.
  EXPECT_EQ(column(3), std::vector<std::string>(defaults.size()));
  // The exported file begins with the UTF-8 byte order mark, then the XML declaration and root
  // element, each line ended with CRLF.
  EXPECT_EQ(ReadFile(file).rfind("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<Velloran_Language_Settings>\r\n", 0), 0u);
}

// A ring game's seats viewed, a player's removal queued to the running
// table, and the administrator's chat line reaching its watchers.
TEST_F(AdminIT, RingGameViewRemovalAndChat) {
  // Vera holds only the event log right, so each ring game view command is refused.
  StartWithOperator(R"({"logEvent":"ReadOnly"})");
  {
    TConsole vera(server_);
    ASSERT_EQ(vera.Login("Vera", "vera pass").Value("UserName"), "Vera");
    const std::pair<const char*, const char*> refusals[] = {
        {"RingGamesView", "You do not have access rights to the View feature"},
        {"RingGamesUnseat", "You do not have write access for the View feature"},
        {"RingGamesUnregister", "You do not have write access for the View feature"},
        {"RingGamesMessage", "You do not have write access to the Message feature"},
    };
    for (const auto& [command, refusal] : refusals) {
      // One member set carries every field the four commands might read, so only the missing right
      // decides.
      vera.Send(command, {{"Action", "\"Open\""}, {"Table", "\"Ring Game #01\""}, {"Tables", R"(["Ring Game #01"])"},
                          {"Player", "\"Vera\""}, {"Message", "\"hi\""}});
      EXPECT_EQ(vera.Message(), refusal) << command;
      vera.Send("EventLogInit");
      EXPECT_FALSE(vera.Await({"EventLogInit"}).empty()) << command;
    }
  }
  auto admin = Administrator();
  admin->Send("RingGamesEditRequest", {{"Action", "\"Add\""}});
  const TNameValues dialog = admin->Await({"RingGamesEditRequest"});
  // The dialog's key and value arrays are sent back as raw JSON, adding the game with its
  // defaults.
  admin->Send("RingGamesEdit", {{"Action", "\"Add\""}, {"Keys", dialog.Value("Key")}, {"Values", dialog.Value("Val")}});
  ASSERT_FALSE(admin->Await({"RingGamesEditOk"}).empty());
  const std::string game = "Ring Game #01";
  const std::vector<std::pair<std::string, std::string>> unseat{{"Table", JsonQuote(game)}, {"Player", "\"Milo\""}};
  admin->Send("RingGamesUnseat", unseat);
  // Removal is only queued to a running table, and an offline one refuses it.
  EXPECT_EQ(admin->Message(), "Ring game is not running: " + game);
  admin->Send("RingGamesAction", {{"Action", "\"Online\""}, {"Tables", R"(["Ring Game #01"])"}});

  TPlayer milo(server_);
  ASSERT_TRUE(milo.CreateAndLogin("Milo"));
  // Opening the table is retried, because the game may not yet be online when Milo first asks.
  ASSERT_TRUE(WaitFor([&] {
    milo.Raw().Send("OpenTable", {{"Table", JsonQuote(game)}, {"Type", "\"R\""}, {"Password", "\"\""}});
    return !milo.Await({"OpenTable"}, 1s).empty();
  }, 10s));

  struct TCase {
    const char* command;
    std::vector<std::pair<std::string, std::string>> members;
    std::string answer;
  };
  // Unknown tables are refused per command, and both removal commands queue Milo for the running
  // table.
  const TCase cases[] = {
      {"RingGamesView", {{"Action", "\"Open\""}, {"Table", "\"Nowhere\""}}, "Error locating ring game player data for \"Nowhere\""},
      {"RingGamesUnseat", {{"Table", "\"Nowhere\""}, {"Player", "\"Milo\""}}, "Error locating ring game: Nowhere"},
      {"RingGamesUnseat", unseat, "Milo has been queued for removal from " + game},
      {"RingGamesUnregister", unseat, "Milo has been queued for removal from " + game},
      {"RingGamesMessage", {{"Tables", R"(["Nowhere"])"}, {"Message", "\"x\""}}, "Ring game not found: Nowhere"},
  };
  for (const TCase& c : cases) {
    admin->Send(c.command, c.members);
    EXPECT_EQ(admin->Message(), c.answer) << c.command;
  }
  admin->Send("RingGamesView", {{"Action", "\"Open\""}, {"Table", JsonQuote(game)}});
  const TNameValues playing = admin->Await({"RingGamesPlaying"});
  EXPECT_EQ(playing.Value("Table"), game);
  // Milo has opened the table but not sat or registered, so both lists are empty.
  EXPECT_EQ(playing.Value("Count"), "0");
  const TNameValues waiting = admin->Await({"RingGamesWaiting"});
  EXPECT_EQ(waiting.Value("Table"), game);
  EXPECT_EQ(waiting.Value("Players"), "[]");

  // The message is trimmed and HTML-escaped, and it reaches the table's watchers under the name
  // Administrator.
  admin->Send("RingGamesMessage", {{"Tables", R"(["Ring Game #01"])"}, {"Message", "\" Closing <soon> \""}});
  const TNameValues chat = milo.Await({"Chat"});
  EXPECT_EQ(chat.Value("Player"), "Administrator");
  EXPECT_EQ(chat.Value("Text"), "Closing &lt;soon&gt;");
}

// A console viewing a ring game follows its lists live: seats taken, the
// stacks and nets after a hand, the waiting list and a player leaving. The
// administrator's start deals below the start minimum and is refused once
// the table runs.
TEST_F(AdminIT, RingGameViewFollowsTheTableLiveAndStartDealsBelowTheMinimum) {
  // Each player starts with 1000, enough for the buy-ins and for the balance check at the end.
  StartWith({{"BalanceStarting", "1000"}, {"AllowDupeIPs", "Yes"}, {"AllowDupePCs", "Yes"}});
  auto admin = Administrator();
  admin->Send("RingGamesInit");  // the grid too: its status column follows the table
  ASSERT_FALSE(admin->Await({"RingGamesInit"}).empty());
  admin->Send("RingGamesEditRequest", {{"Action", "\"Add\""}});
  const TNameValues dialog = admin->Await({"RingGamesEditRequest"});
  const auto keys = ReadJsonArray(dialog.Value("Key"));
  auto values = ReadJsonArray(dialog.Value("Val"));
  // Three seats, with three players wanted before the table starts by itself.
  for (std::size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == "Seats" || keys[i] == "StartMin") values[i] = "3";
  admin->Send("RingGamesEdit", {{"Action", "\"Add\""}, {"Keys", dialog.Value("Key")}, {"Values", JsonArray(values, true)}});
  ASSERT_FALSE(admin->Await({"RingGamesEditOk"}).empty());
  const std::string game = "Ring Game #01", tables = R"(["Ring Game #01"])";
  auto action = [&](const char* name) {
    admin->Send("RingGamesAction", {{"Action", JsonQuote(name)}, {"Tables", tables}});
  };
  action("Start");
  EXPECT_EQ(admin->Message(), "Ring game is not in wait mode: " + game);  // offline
  // Online; the view opens with both lists empty.
  action("Online");
  admin->Send("RingGamesView", {{"Action", "\"Open\""}, {"Table", JsonQuote(game)}});
  EXPECT_EQ(admin->Await({"RingGamesPlaying"}).Value("Count"), "0");
  EXPECT_EQ(admin->Await({"RingGamesWaiting"}).Value("Count"), "0");

  // The next list of the kind whose players are those given, in seat order.
  auto next = [&](const char* command, const std::string& players) {
    TNameValues m;
    const bool seen = WaitFor([&] {
      m = admin->Await({command}, 500ms);
      return m.Value("Players") == players;
    }, 10s);
    EXPECT_TRUE(seen) << command << " " << players << ", last: " << m.Value("Players");
    return m;
  };
  TTablePlayer amy(server_, "Amy"), bob(server_, "Bob"), cid(server_, "Cid"), wes(server_, "Wes");
  ASSERT_TRUE(amy.Ok() && bob.Ok() && cid.Ok() && wes.Ok());
  // Each player opens the table before sitting or registering.
  for (TTablePlayer* p : {&amy, &bob, &cid, &wes}) {
    p->Play(false);
    p->OpenTable(game);
    ASSERT_FALSE(p->Expect("OpenTable").empty()) << p->Name();
  }
  // Amy and Bob take seats 1 and 2, with 500 each.
  ASSERT_FALSE(amy.Sit(game, 1, "500").empty());
  ASSERT_FALSE(bob.Sit(game, 2, "500").empty());
  // The view's list and the grid's status both follow the seating by
  // themselves: nothing the administrator does sends either.
  TNameValues playing;
  std::string gridStatus;
  ASSERT_TRUE(WaitFor([&] {
    const TNameValues m = admin->Await({"RingGamesPlaying", "RingGamesUpdate"}, 500ms);
    if (m.Value("Command") == "RingGamesPlaying" && m.Value("Players") == R"(["Amy","Bob"])") playing = m;
    if (m.Value("Command") == "RingGamesUpdate") gridStatus = ReadJsonObject(m.Value("Values")).Value("Status");
    // The grid reports two of three seated and waiting; the loop ends only when the player list
    // and the grid status have both arrived.
    return !playing.empty() && gridStatus == "Waiting: 2/3";
  }, 10s)) << "grid status: " << gridStatus << ", players: " << playing.Value("Players");
  EXPECT_EQ(playing.Value("Table"), game);
  EXPECT_EQ(playing.Value("Count"), "2");
  EXPECT_EQ(playing.Value("Chips"), R"(["500","500"])");
  EXPECT_EQ(playing.Value("Nets"), R"(["0","0"])");

  // Two of the three wanted: the table waits until the administrator starts
  // it, and a running table is refused. The hand: the first to act folds.
  action("Start");
  // The first Start dealt below the minimum; the second finds the table running and is refused.
  action("Start");
  EXPECT_EQ(admin->Message(), "Ring game is not in wait mode: " + game);
  // The table pauses after this hand, so the seating changes below happen between hands.
  action("PauseAfter");
  bool folded = false;
  // The first player offered buttons folds and no other action is sent, so the hand ends at once.
  ASSERT_TRUE(WaitFor([&] {
    for (TTablePlayer* p : {&amy, &bob})
      for (const auto& m : p->Pump(5))
        if (m.Value("Command") == "Buttons" && !folded) {
          p->Send("Button", {{"Table", JsonQuote(game)}, {"Type", "\"R\""}, {"Button", "\"Fold\""}, {"Amount", "\"\""}});
          folded = true;
        }
    return folded;
  }, 10s));
  TNameValues after;
  ASSERT_TRUE(WaitFor([&] {
    after = admin->Await({"RingGamesPlaying"}, 500ms);
    // Lists are read until the chips change from the starting stacks.
    return after.Value("Chips") != R"(["500","500"])" && !after.empty();
  }, 10s));
  // The small blind (10) went to the big blind; nothing is raked.
  const auto chips = ReadJsonArray(after.Value("Chips")), nets = ReadJsonArray(after.Value("Nets"));
  ASSERT_EQ(chips.size(), 2u);
  // Which player posted the small blind decides the winner, so the expected stacks are chosen from
  // the first seat's chips.
  const bool amyWon = chips[0] == "510";
  EXPECT_EQ(chips, (std::vector<std::string>{amyWon ? "510" : "490", amyWon ? "490" : "510"}));
  EXPECT_EQ(nets, (std::vector<std::string>{amyWon ? "10" : "-10", amyWon ? "-10" : "10"}));

  // Paused after the hand: a third player sits, filling the table, so the
  // fourth waits; the first leaves, and the waiting one is invited.
  ASSERT_FALSE(cid.Sit(game, 3, "600").empty());
  // Cid takes the third seat with 600, his net is 0, and the others keep their nets.
  playing = next("RingGamesPlaying", R"(["Amy","Bob","Cid"])");
  EXPECT_EQ(ReadJsonArray(playing.Value("Nets")), (std::vector<std::string>{nets[0], nets[1], "0"}));
  // The table is full, so Wes's registration puts him on the waiting list.
  wes.Send("Register", {{"Table", JsonQuote(game)}, {"Type", "\"R\""}, {"Password", "\"\""}});
  EXPECT_EQ(next("RingGamesWaiting", R"(["Wes"])").Value("Count"), "1");
  amy.Send("LeaveSeat", {{"Table", JsonQuote(game)}, {"Type", "\"R\""}});
  // Amy's leave drops her from the list, and Bob and Cid keep their chips and nets.
  playing = next("RingGamesPlaying", R"(["Bob","Cid"])");
  EXPECT_EQ(playing.Value("Chips"), JsonArray(std::vector<std::string>{chips[1], "600"}, true));
  EXPECT_EQ(playing.Value("Nets"), JsonArray(std::vector<std::string>{nets[1], "0"}, true));
  // The waiting list is emptied once Wes is invited to the free seat.
  EXPECT_EQ(next("RingGamesWaiting", "[]").Value("Count"), "0");
  // Amy took 500 to the table and came back with 510 or 490, so her balance is 1000 - 500 + 510 =
  // 1010 or 990.
  EXPECT_EQ(amy.Balance(), amyWon ? "1010" : "990");

  // A console that closed its view hears no more.
  admin->Send("RingGamesView", {{"Action", "\"Close\""}, {"Table", JsonQuote(game)}});
  bob.Send("LeaveSeat", {{"Table", JsonQuote(game)}, {"Type", "\"R\""}});
  // Once the view is closed, Bob's leave sends no list within 2.5 s.
  EXPECT_TRUE(admin->Await({"RingGamesPlaying"}, 2500ms).empty());
}

// A ring game exported to a server file comes back by import, once.
TEST_F(AdminIT, RingGamesExportedAndImported) {
  StartWith();
  auto admin = Administrator();
  admin->Send("RingGamesEditRequest", {{"Action", "\"Add\""}});
  const TNameValues dialog = admin->Await({"RingGamesEditRequest"});
  admin->Send("RingGamesEdit", {{"Action", "\"Add\""}, {"Keys", dialog.Value("Key")}, {"Values", dialog.Value("Val")}});
  ASSERT_FALSE(admin->Await({"RingGamesEditOk"}).empty());
  const std::string data = server_.DataFolder(), file = data + "rings.txt", bad = data + "bad.txt";
  // The file's header names another file type, so it is refused as a ring game import.
  WriteText(bad, "{\"FileType\":\"TournamentSettings\",\"Version\":\"7.31\"}\r\n");
  const std::string tables = R"(["Ring Game #01","Nowhere"])";
  struct TCase {
    const char* command;
    std::vector<std::pair<std::string, std::string>> members;
    std::vector<std::string> lines;
  };
  // The export reports the missing game and counts one. A second export without overwrite is
  // refused, and an import of an existing game is refused by name. After the delete, the bad file
  // is refused and the good file brings the game back.
  const TCase cases[] = {
      {"RingGamesExport", {{"File", JsonQuote(file)}, {"Tables", tables}}, {"Ring game not found: Nowhere", "Ring games exported: 1"}},
      {"RingGamesExport", {{"File", JsonQuote(file)}, {"Tables", tables}}, {"You did not give permission to overwrite existing file"}},
      {"RingGamesImport", {{"File", JsonQuote(file)}}, {"Error importing \"Ring Game #01\": Ring game already exists", "Ring Games imported: 0"}},
      {"RingGamesDelete", {{"Tables", R"(["Ring Game #01"])"}}, {"Ring games deleted: 1"}},
      {"RingGamesImport", {{"File", JsonQuote(bad)}}, {"Invalid ring game import file"}},
      {"RingGamesImport", {{"File", JsonQuote(file)}}, {"Ring Games imported: 1"}},
  };
  for (const TCase& c : cases) {
    admin->Send(c.command, c.members);
    EXPECT_EQ(ReadJsonArray(admin->Await({"AdminMessage"}).Value("Message")), c.lines) << c.command;
  }
  // The export begins with the byte order mark, a header line and then one JSON object per game.
  EXPECT_EQ(ReadFile(file).rfind("\xEF\xBB\xBF{\"FileType\":\"RingGameSettings\",\"Version\":\"7.31\"}\r\n{", 0), 0u);
  ASSERT_EQ(server_.Stop(), 0);
  EXPECT_EQ(QueryRows(data + "RingGames.db", "SELECT GameID FROM Games"), (std::vector<std::string>{"Ring Game #01"}));
}

// The lines of the next AdminMessage.
std::vector<std::string> Lines(TConsole& console) {
  // The answer's lines as a vector, for cases that check more than the first line.
  return ReadJsonArray(console.Await({"AdminMessage"}).Value("Message"));
}

// A house figure as a number (the currency mask and separators dropped).
double Figure(const TNameValues& house, const char* name) {
  // Only digits, points and minus signs are kept, so "-$1,234.50" becomes "-1234.50", which is
  // -1234.5.
  std::string digits;
  for (char c : house.Value(name)) {
    if ((c >= '0' && c <= '9') || c == '.' || c == '-') digits += c;
  }
  // A missing or digitless figure gives -1e9, which matches no expected value.
  return digits.empty() ? -1e9 : std::stod(digits);
}

// An account and its notes leave through the export files and come back
// whole through the imports; the imported balance is paid by the house
// master account again. Broken files and lines are refused with reasons.
TEST_F(AdminIT, AccountAndNotesFilesRoundTrip) {
  // Amy's 250 comes from the master account, so the books can be checked through the whole round
  // trip.
  StartWith({{"BalanceStarting", "250"}});
  auto admin = Administrator();
  {
    // The player client is closed with its block; the account stays.
    TPlayerClient player(server_);
    ASSERT_TRUE(CreateAccount(player, "Amy", "amy pass"));
  }
  const std::string data = server_.DataFolder();
  const std::string accounts = data + "accounts.txt", notes = data + "notes.txt", notesIn = data + "notes-in.txt";
  // The Amy line with Count 1 is taken. The Nobody line names no account, and the second Amy line
  // says 2 notes but has one of each.
  WriteText(notesIn,
            "{\"FileType\":\"AccountNotes\",\"Version\":\"7.31\",\"Encrypted\":\"No\"}\r\n"
            R"({"Player":"Amy","Count":1,"Label":["Fish","Shark"],"Subject":["Bob"],"Color":["2"],"Chat":["No"],"Note":["calls \"everything\""]})" "\r\n"
            R"({"Player":"Nobody","Count":0,"Label":[],"Subject":[],"Color":[],"Chat":[],"Note":[]})" "\r\n"
            R"({"Player":"Amy","Count":2,"Label":[],"Subject":["Bob"],"Color":["1"],"Chat":["Yes"],"Note":["x"]})" "\r\n");
  WriteText(data + "bad-header.txt", "{\"FileType\":\"RingGameSettings\",\"Version\":\"7.31\"}\r\n");
  // Bea's hash is malformed, and Dealer is refused for the name.
  WriteText(data + "bad-hash.txt", "{\"FileType\":\"AccountSettings\",\"Version\":\"7.31\"}\r\n"
                                   R"({"Player":"Bea","PasswordHash":"abc","Email":"bea@example.com"})" "\r\n"
                                   R"({"Player":"Dealer","PasswordHash":"0A1B2C3D-)" + std::string(64, 'A') + "\"}\r\n");
  // house asks for the current primary figures and returns the answer, so each check sees fresh
  // books.
  const auto house = [&] {
    admin->Send("HouseAction", {{"Action", "\"UpdateBalances\""}, {"Primary", "\"Yes\""}});
    return admin->Await({"HouseAction"});
  };
  const std::string amyRow = "SELECT Player || ' ' || Balance || ' ' || Email || ' ' || PasswordHash FROM Players";
  const std::string noteRows = "SELECT Subject || ' ' || Color || ' ' || Chat || ' ' || Note FROM Notes ORDER BY Subject";
  std::vector<std::string> row, stored;
  struct TCase {
    const char* command;
    std::vector<std::pair<std::string, std::string>> members;
    std::vector<std::string> lines;
  };
  const std::string amy = R"(["Amy","Nobody"])";
  // Replace "No" merges the notes; the two errors come first, then the count of accounts affected.
  admin->Send("AccountsImportNotes", {{"File", JsonQuote(notesIn)}, {"Replace", "\"No\""}});
  EXPECT_EQ(Lines(*admin), (std::vector<std::string>{"Error importing notes for \"Nobody\": Account not found",
                                                     "Error importing notes for \"Amy\": Array count mismatch",
                                                     "Accounts affected: 1"}));
  // The store writes on its own thread: the notes are there shortly.
  ASSERT_TRUE(WaitFor([&] { return QueryRows(data + "PlayerData.db", noteRows).size() == 2; }, 5s));
  // The export skips the missing account, and the import of an existing one is refused by name.
  // Both imports refuse the wrong header, and Bea and Dealer are refused with the count at 0.
  const TCase before[] = {
      {"AccountsExport", {{"File", JsonQuote(accounts)}, {"Accounts", amy}}, {"Player account not found: Nobody", "Accounts exported: 1"}},
      {"AccountsExportNotes", {{"File", JsonQuote(notes)}, {"Accounts", R"(["Amy"])"}}, {"Accounts exported: 1"}},
      {"AccountsImport", {{"File", JsonQuote(accounts)}}, {"Error importing \"Amy\": Account already exists", "Accounts imported: 0"}},
      {"AccountsImport", {{"File", JsonQuote(data + "bad-header.txt")}}, {"Invalid account settings import file"}},
      {"AccountsImportNotes", {{"File", JsonQuote(data + "bad-header.txt")}}, {"Invalid player notes import file"}},
      {"AccountsImport", {{"File", JsonQuote(data + "bad-hash.txt")}},
       {"Error importing \"Bea\": Invalid password hash", "Error importing \"Dealer\": Dealer is a reserved player name",
        "Accounts imported: 0"}},
  };
  for (const TCase& c : before) {
    admin->Send(c.command, c.members);
    EXPECT_EQ(Lines(*admin), c.lines) << c.command;
  }
  // The notes and account row are captured before the deletion, to be compared after the imports.
  stored = QueryRows(data + "PlayerData.db", noteRows);
  row = QueryRows(data + "Accounts.db", amyRow);
  ASSERT_EQ(row.size(), 1u);
  // Amy's starting balance is the master's only payment: -250.
  EXPECT_EQ(Figure(house(), "Master"), -250);

  admin->Send("AccountsDelete", {{"Accounts", R"(["Amy"])"}});
  EXPECT_EQ(admin->Message(), "Account deleted: 1");
  // Deleting the account returns its 250 to the master.
  EXPECT_EQ(Figure(house(), "Master"), 0);
  // The notes go with the account, written by the store's thread shortly after.
  ASSERT_TRUE(WaitFor([&] { return QueryRows(data + "PlayerData.db", noteRows).empty(); }, 5s));

  const TCase after[] = {
      {"AccountsImport", {{"File", JsonQuote(accounts)}}, {"Accounts imported: 1"}},
      {"AccountsImportNotes", {{"File", JsonQuote(notes)}, {"Replace", "\"Yes\""}}, {"Accounts affected: 1"}},
  };
  for (const TCase& c : after) {
    admin->Send(c.command, c.members);
    EXPECT_EQ(Lines(*admin), c.lines) << c.command;
  }
  const TNameValues books = house();
  // The imported balance is paid by the master again, so the books match those before the
  // deletion.
  EXPECT_EQ(Figure(books, "Master"), -250);
  EXPECT_EQ(Figure(books, "Players"), 250);
  EXPECT_TRUE(WaitFor([&] { return QueryRows(data + "PlayerData.db", noteRows) == stored; }, 5s))
      << ::testing::PrintToString(QueryRows(data + "PlayerData.db", noteRows));
  // Amy's row, password hash included, comes back as it was exported.
  EXPECT_TRUE(WaitFor([&] { return QueryRows(data + "Accounts.db", amyRow) == row; }, 5s));
  EXPECT_EQ(QueryRows(data + "Accounts.db", "SELECT Creator FROM Players"), (std::vector<std::string>{"Administrator"}));
  // The exported notes file marks itself as encrypted, unlike the plain input file.
  EXPECT_EQ(ReadFile(notes).rfind("\xEF\xBB\xBF{\"FileType\":\"AccountNotes\",\"Version\":\"7.31\",\"Encrypted\":\"Yes\"}\r\n", 0), 0u);
}

// Each account file, balance and house command refused without its right;
// files outside the data folder refused without the all-folders right.
TEST_F(AdminIT, AccountFilesAndHouseRefusedWithoutTheRights) {
  // Vera may use the export button and read house figures, but holds no import, balance, email or
  // all-folders right.
  StartWithOperator(R"({"logEvent":"ReadOnly","acctExportButton":"ReadWrite","acctHouseButton":"ReadOnly"})");
  TConsole vera(server_);
  ASSERT_EQ(vera.Login("Vera", "vera pass").Value("UserName"), "Vera");
  // The file lies outside the data folder, so export to it needs the all-folders right.
  const std::string outside = server_.DataFolder() + "../outside.txt";
  struct TCase {
    const char* command;
    std::vector<std::pair<std::string, std::string>> members;
    std::vector<std::string> lines;
  };
  // Each command is refused with its own message. AccountsCalcTotal still answers, with no
  // selected players and no totals.
  const TCase cases[] = {
      {"AccountsImport", {{"File", "\"a.txt\""}}, {"You do not have write access to the Import feature"}},
      {"AccountsImportNotes", {{"File", "\"a.txt\""}}, {"You do not have write access to the Import feature"}},
      {"AccountsLogBalance", {{"Accounts", R"(["Vera"])"}}, {"You do not have access to account balances"}},
      {"HouseAction", {{"Action", "\"IncMasterBalance\""}, {"Amount", "\"5\""}}, {"You do not have write to the House feature"}},
      {"EMailListsSend", {{"To", "\"a@example.com\""}}, {"You do not have access to account email addresses"}},
      {"AccountsExportEmails", {{"File", "\"e.txt\""}}, {"You do not have access to account email addresses"}},
      {"AccountsExport", {{"File", JsonQuote(outside)}, {"Accounts", "[]"}},
       {"Files outside the data folder need the all folders right: " + outside}},
      {"AccountsExportNotes", {{"File", JsonQuote(outside)}, {"Accounts", "[]"}},
       {"Files outside the data folder need the all folders right: " + outside}},
      {"AccountsCalcTotal", {{"Accounts", R"(["Vera"])"}},
       {"Selected players: 0", "Primary balance total: (no access rights)", "Secondary balance total: (no access rights)"}},
  };
  for (const TCase& c : cases) {
    vera.Send(c.command, c.members);
    EXPECT_EQ(Lines(vera), c.lines) << c.command;
    vera.Send("EventLogInit");
    EXPECT_FALSE(vera.Await({"EventLogInit"}).empty()) << c.command;
  }
  // The refused exports created no file outside the data folder.
  EXPECT_FALSE(std::filesystem::exists(outside));
  vera.Send("HouseAction", {{"Action", "\"UpdateBalances\""}, {"Primary", "\"Yes\""}});
  // Reading house figures needs only read access, and Vera's zero balance is the players' total.
  EXPECT_EQ(Figure(vera.Await({"HouseAction"}), "Players"), 0);
}

// House account changes: the master account is the bank and changes alone;
// any other house account takes its change from the master, so the chips of
// the house and the players change only by what the master gave. The totals
// and the audit lines of the accounts go to the event log.
TEST_F(AdminIT, HouseActionsKeepTheBooks) {
  // Milo starts with 100 taken from the master, so the books begin at -100 and 100.
  StartWith({{"BalanceStarting", "100"}});
  {
    TPlayerClient player(server_);
    ASSERT_TRUE(CreateAccount(player, "Milo", "milo pass"));
  }
  auto admin = Administrator();
  struct TCase {
    const char* action;
    const char* amount;
    const char* primary;
    std::string message;  // or, when empty, the figures that follow
    double master, ring, rake, fee, players;
  };
  // Each change to another house account moves the same amount out of or into the master: +40 ring
  // gives -140, -15 ring gives -125, rake set from 0 to 10 gives -135. Master changes alone, and
  // the fee increase is booked in the secondary books.
  const TCase cases[] = {
      {"UpdateBalances", "", "Yes", "", -100, 0, 0, 0, 100},
      {"IncRingBalance", "40", "Yes", "", -140, 40, 0, 0, 100},
      {"DecRingBalance", "15", "Yes", "", -125, 25, 0, 0, 100},
      {"SetRakeBalance", "10", "Yes", "", -135, 25, 10, 0, 100},
      {"IncMasterBalance", "1000", "Yes", "", 865, 25, 10, 0, 100},
      {"SetMasterBalance", "-135", "Yes", "", -135, 25, 10, 0, 100},
      {"DecMasterBalance", "5", "Yes", "", -140, 25, 10, 0, 100},
      {"IncFeeBalance", "7", "No", "", -7, 0, 0, 7, 0},
      {"IncRingBalance", "x", "Yes", "Amount is invalid: x"},
      {"Bogus", "1", "Yes", "Unknown House Action: Bogus"},
      {"LogBalances", "", "Yes", "Primary house balances recorded to event log"},
  };
  for (const TCase& c : cases) {
    admin->Send("HouseAction", {{"Action", JsonQuote(c.action)}, {"Amount", JsonQuote(c.amount)}, {"Primary", JsonQuote(c.primary)}});
    if (!c.message.empty()) {
      // Refused actions answer with a message instead of figures.
      EXPECT_EQ(admin->Message(), c.message) << c.action;
      continue;
    }
    const TNameValues f = admin->Await({"HouseAction"});
    EXPECT_EQ(Figure(f, "Master"), c.master) << c.action;
    EXPECT_EQ(Figure(f, "Ring"), c.ring) << c.action;
    EXPECT_EQ(Figure(f, "Rake"), c.rake) << c.action;
    EXPECT_EQ(Figure(f, "Fee"), c.fee) << c.action;
    EXPECT_EQ(Figure(f, "Players"), c.players) << c.action;
    // The house total is the sum of its four accounts.
    EXPECT_EQ(Figure(f, "House"), c.master + c.ring + c.rake + c.fee) << c.action;
  }
  admin->Send("AccountsCalcTotal", {{"Accounts", R"(["Milo","Nobody"])"}});
  EXPECT_EQ(Lines(*admin), (std::vector<std::string>{"Selected players: 1", "Primary balance total: 100", "Secondary balance total: 0"}));
  admin->Send("AccountsLogBalance", {{"Accounts", R"(["Milo"])"}});
  EXPECT_EQ(admin->Message(), "Balance recorded to event log for Milo");
  // The house total in the log is -140 + 25 + 10 + 0 = -105.
  for (const char* line : {"Ring Account balance is 25", "Entry Fee Account balance is 0", "Total House balance is -105",
                           "Total Player balance is 100", "Balance for player Milo is 100", "Balance2 for player Milo is 0"}) {
    EXPECT_TRUE(WaitFor([&] { return server_.EventLog().find(line) != std::string::npos; }, 3s)) << line;
  }
  admin.reset();
  ASSERT_EQ(server_.Stop(), 0);
  // The secondary master holds the fee's -7, apart from the primary books.
  EXPECT_EQ(QueryRows(server_.DataFolder() + "Accounts.db",
                      "SELECT Name || ' ' || Value FROM House WHERE Name IN ('MasterAccount', 'RingAccount', 'MasterAccount2') ORDER BY Name"),
            (std::vector<std::string>{"MasterAccount -140", "MasterAccount2 -7", "RingAccount 25"}));
}

// Mail to a list goes through the mail server: one message per address, or
// one to all. Sent one by one, a refused address is reported with its error
// and the addresses after it still get their message.
TEST_F(AdminIT, EMailListsSendThroughTheMailServer) {
  TempFolder temp;
  // Addresses containing "bad" are refused with 550, as the third case shows.
  SmtpTestServer smtp(temp.Path() / "smtp.jsonl", {"--reject", "bad"});
  // The service sends through the local test server, and the SMTP settings point at it.
  StartWith({{"SMTPHost", "127.0.0.1"}, {"SMTPPort", smtp.PortText()}, {"SMTPFrom", "poker@example.com"}});
  auto admin = Administrator();
  struct TCase {
    const char* to;
    const char* cc;
    const char* separate;
    std::vector<std::string> lines;
    std::size_t messages;  // recorded by the server so far
  };
  // Sent separately, two addresses make two messages; sent together with CC, three addresses make
  // one. In the last case two of four are refused, and the two accepted raise the total to 5.
  const TCase cases[] = {
      {"a@example.com, b@example.com", "", "Yes", {"Emails sent: 2"}, 2},
      {"a@example.com, b@example.com", "c@example.com", "No", {"Emails sent: 1"}, 3},
      {"d@example.com, bad@example.com, e@example.com, bad2@x.com",
       "",
       "Yes",
       {"Emails sent: 2", "Error: bad@example.com: 550 ", "Error: bad2@x.com: 550 "},
       5},
  };
  for (const TCase& c : cases) {
    admin->Send("EMailListsSend", {{"To", JsonQuote(c.to)}, {"CC", JsonQuote(c.cc)}, {"BCC", "\"\""},
                                   {"Subject", "\"News\""}, {"Body", "\"Hello all\""}, {"Separate", JsonQuote(c.separate)}});
    const auto lines = Lines(*admin);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.to;
    // Only the start of each line is compared, since the refused ones go on with the server's
    // reply text.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].rfind(c.lines[i], 0), 0u) << lines[i];
    EXPECT_EQ(smtp.Events("message").size(), c.messages) << c.to;
  }
  const auto messages = smtp.Events("message");
  // Message 2 is the combined one, addressed to all three recipients.
  EXPECT_EQ(messages[2].Field("subject"), "News");
  for (const char* address : {"a@example.com", "b@example.com", "c@example.com"})
    EXPECT_NE(messages[2].Field("rcpt_tos").find(address), std::string::npos) << address;
  EXPECT_EQ(ReadJsonArray(messages[4].Field("rcpt_tos")), std::vector<std::string>{"e@example.com"});
}

// ---- Tournaments.

// The Add dialog's keys and values with the changes given.
std::pair<std::vector<std::string>, std::vector<std::string>> TourneyForm(
    TConsole& console, const std::map<std::string, std::string>& changes) {
  // The form's defaults come from the server, and only the named keys are changed; names not in
  // the dialog are ignored.
  console.Send("TournamentsEditRequest", {{"Action", "\"Add\""}});
  const TNameValues dialog = console.Await({"TournamentsEditRequest"});
  const auto keys = ReadJsonArray(dialog.Value("Key"));
  auto values = ReadJsonArray(dialog.Value("Val"));
  for (std::size_t i = 0; i < keys.size() && i < values.size(); ++i)
    if (auto it = changes.find(keys[i]); it != changes.end()) values[i] = it->second;
  return {keys, values};
}

TAmount StoredBalance(const ServerProcess& server, const std::string& player) {
  // The balance is read straight from the store, -1 when the player is missing. It is compared in
  // kChip units, as ParseAmount returns.
  const auto rows = QueryRows(server.DataFolder() + "Accounts.db", "SELECT Balance FROM Players WHERE Player = '" + player + "'");
  return rows.empty() ? -1 : ParseAmount(rows.front());
}

// The next grid update of the tournament whose status starts with prefix.
bool AwaitTourneyStatus(TConsole& console, const std::string& prefix) {
  return WaitFor([&] {
    // Any tournament's grid update counts; rfind with start 0 checks the status's prefix.
    const TNameValues m = console.Await({"TournamentsUpdate"}, 500ms);
    return ReadJsonObject(m.Value("Values")).Value("Status").rfind(prefix, 0) == 0;
  }, 10s);
}

// A definition the form refuses never reaches the registry, and the
// operator reads why.
TEST_F(AdminIT, TournamentFormRefusesBadValues) {
  StartWith();
  auto admin = Administrator();
  struct TCase {
    std::map<std::string, std::string> changes;
    const char* refusal;
  };
  // Each case changes the defaults in one way and expects its own refusal. Where two keys change,
  // the second is needed to reach the check.
  const TCase cases[] = {
      {{{"GameID", " Daily"}}, "Tournament name cannot have leading or trailing spaces"},
      {{{"GameID", ""}}, "No tournament name specified"},
      {{{"GameID", "*"}}, "Invalid tournament name specified"},
      {{{"Seats", "11"}}, "Seat count must be from 2 to 10"},
      {{{"Seats", "6"}, {"MaxEntrants", "8"}}, "Max entrants must be a multiple of the seats per table setting"},
      {{{"Ticket", "not a token!"}}, "Invalid ticket token (non-alphanumeric or exceeds 15 char limit)"},
      {{{"Ticket", ""}, {"TicketRequired", "Yes"}}, "Ticket Required must be No when Ticket is blank"},
      {{{"Private", "Yes"}}, "Private setting must be \"No\" if password is blank"},
      {{{"GameType", "Canasta"}}, "Invalid Game Type specified"},
  };
  for (const TCase& c : cases) {
    const auto [keys, values] = TourneyForm(*admin, c.changes);
    admin->Send("TournamentsEdit", {{"Action", "\"Add\""}, {"Keys", JsonArray(keys, true)}, {"Values", JsonArray(values, true)}});
    // The failure is labelled with the map's first key in sorted order.
    EXPECT_EQ(admin->Message(), c.refusal) << c.changes.begin()->first;
  }
  const auto [keys, values] = TourneyForm(*admin, {{"Blinds", "10/20/0, 20/x/0"}});
  admin->Send("TournamentsEdit", {{"Action", "\"Add\""}, {"Keys", JsonArray(keys, true)}, {"Values", JsonArray(values, true)}});
  // The second level has "x" for its big blind, and the refusal names that level.
  EXPECT_EQ(admin->Message().rfind("Blinds schedule level 2 is invalid", 0), 0u);
  // None of the refused definitions reached Tournaments.db.
  EXPECT_TRUE(QueryRows(server_.DataFolder() + "Tournaments.db", "SELECT GameID FROM Games").empty());
  admin->Send("TournamentsPick");
  EXPECT_EQ(admin->Await({"TournamentsPick"}).Value("Tournaments"), "[]");
}

// A sit-and-go made in the console goes online, takes a player's own
// registration and one from the console (each booked the same way: buy-in
// and fee off, all back when unregistered), is started, paused and
// resumed, watched live, and deleted only once closed.
TEST_F(AdminIT, TournamentLifecycleFromTheConsole) {
  StartWith({{"BalanceStarting", "1000"}, {"AllowDupeIPs", "Yes"}, {"AllowDupePCs", "Yes"}});
  auto admin = Administrator();
  admin->Send("TournamentsInit");
  EXPECT_EQ(admin->Await({"TournamentsInit"}).Value("Count"), "0");
  // The buy-in is 100 plus a fee of 10, there are nine seats at one table, and StartFull "No" lets
  // a manual start deal with fewer entrants.
  const auto [keys, values] = TourneyForm(*admin, {{"BuyIn", "100"}, {"EntryFee", "10"}, {"Seats", "9"}, {"MaxEntrants", "9"},
                                                   {"StartFull", "No"}, {"TurnClock", "30"}});
  // The default name is numbered, the first one "Tournament #01".
  EXPECT_EQ(values.front(), "Tournament #01");
  const std::string game = "Tournament #01", tables = R"(["Tournament #01"])";
  admin->Send("TournamentsEdit", {{"Action", "\"Add\""}, {"Keys", JsonArray(keys, true)}, {"Values", JsonArray(values, true)}});
  const TNameValues added = admin->Await({"TournamentsEditOk", "AdminMessage"});
  ASSERT_EQ(added.Value("Command"), "TournamentsEditOk") << added.Value("Message");
  EXPECT_EQ(admin->Await({"TournamentsUpdate"}).Value("Action"), "Add");
  // A second Add under the same name is refused.
  admin->Send("TournamentsEdit", {{"Action", "\"Add\""}, {"Keys", JsonArray(keys, true)}, {"Values", JsonArray(values, true)}});
  EXPECT_EQ(admin->Message(), "Tournament already exists: " + game);

  auto action = [&](const char* name) {
    admin->Send("TournamentsAction", {{"Action", JsonQuote(name)}, {"Tables", tables}});
  };
  action("Start");
  EXPECT_EQ(admin->Message(), game + " is not online");
  // The lower-case action is accepted, and the grid soon shows registration open.
  action("online");
  EXPECT_TRUE(AwaitTourneyStatus(*admin, "Registered: 0 of "));
  // An online definition is not edited.
  admin->Send("TournamentsEdit", {{"Action", "\"Edit\""}, {"Tables", tables}, {"Keys", R"(["BuyIn"])"}, {"Values", R"(["5"])"}});
  EXPECT_EQ(admin->Message(), "Tournament is online: " + game);

  admin->Send("TournamentsView", {{"Action", "\"Open\""}, {"Table", JsonQuote(game)}});
  EXPECT_EQ(admin->Await({"TournamentsWaiting"}).Value("Count"), "0");
  // waiting reads lists until one has exactly these players, and reports the last one seen if none
  // matches.
  auto waiting = [&](const std::string& players) {
    TNameValues m;
    const bool seen = WaitFor([&] {
      m = admin->Await({"TournamentsWaiting"}, 500ms);
      return m.Value("Players") == players;
    }, 10s);
    EXPECT_TRUE(seen) << players << ", last: " << m.Value("Players");
  };
  TTablePlayer amy(server_, "Amy"), bob(server_, "Bob");
  ASSERT_TRUE(amy.Ok() && bob.Ok());
  const std::map<std::string, std::string> own = {{"Table", JsonQuote(game)}, {"Type", "\"T\""}, {"Password", "\"\""}, {"IgnoreTicket", "\"No\""}};
  amy.Send("Register", own);
  waiting(R"(["Amy"])");
  // Nobody is reported as unable to pay and Amy as already registered; only Bob is added.
  admin->Send("TournamentsRegister", {{"Tournament", JsonQuote(game)}, {"Accounts", R"(["Bob","Nobody","Amy"])"}});
  EXPECT_EQ(ReadJsonArray(admin->Await({"AdminMessage"}).Value("Message")),
            (std::vector<std::string>{"Player cannot meet the buy-in requirement: Nobody", "Player already registered: Amy",
                                      "Players registered: 1"}));
  waiting(R"(["Amy","Bob"])");
  // Both entries took the same: buy-in and fee.
  EXPECT_EQ(StoredBalance(server_, "Amy"), 890 * kChip);
  EXPECT_EQ(StoredBalance(server_, "Bob"), 890 * kChip);
  admin->Send("TournamentsUnregister", {{"Table", JsonQuote(game)}, {"Players", R"(["Bob"])"}});
  amy.Send("Unregister", {{"Table", JsonQuote(game)}, {"Type", "\"T\""}, {"Password", "\"\""}});
  waiting("[]");
  // Amy's own unregistration returns her 110 shortly after; Bob's is read at once.
  EXPECT_TRUE(WaitFor([&] { return StoredBalance(server_, "Amy") == 1000 * kChip; }, 5s));
  EXPECT_EQ(StoredBalance(server_, "Bob"), 1000 * kChip);

  admin->Send("TournamentsRegister", {{"Tournament", JsonQuote(game)}, {"Accounts", R"(["Amy","Bob"])"}});
  EXPECT_EQ(admin->Message(), "Players registered: 2");
  waiting(R"(["Amy","Bob"])");
  // The waiting list saved to a file and loaded again registers (and
  // charges) the same players; loaded twice, the second load is refused.
  const std::string regs = server_.DataFolder() + "regs.txt";
  // Overwrite "No" is enough, since the file does not exist yet.
  admin->Send("TournamentsAction", {{"Action", "\"SaveRegs\""}, {"Tables", tables}, {"File", JsonQuote(regs)}, {"Overwrite", "\"No\""}});
  EXPECT_EQ(admin->Message(), "Tournaments with registrations saved: 1");
  admin->Send("TournamentsUnregister", {{"Table", JsonQuote(game)}, {"Players", R"(["Amy","Bob"])"}});
  waiting("[]");
  EXPECT_EQ(StoredBalance(server_, "Amy"), 1000 * kChip);
  // Loading the saved list registers both again, and charges them again.
  admin->Send("TournamentsAction", {{"Action", "\"LoadRegs\""}, {"File", JsonQuote(regs)}});
  EXPECT_EQ(ReadJsonArray(admin->Await({"AdminMessage"}).Value("Message")),
            (std::vector<std::string>{"Tournaments affected: 1", "Total registrations: 2"}));
  waiting(R"(["Amy","Bob"])");
  EXPECT_EQ(StoredBalance(server_, "Amy"), 890 * kChip);
  EXPECT_EQ(StoredBalance(server_, "Bob"), 890 * kChip);
  // The second load is refused for both players, in one line, with no registrations counted.
  admin->Send("TournamentsAction", {{"Action", "\"LoadRegs\""}, {"File", JsonQuote(regs)}});
  EXPECT_EQ(ReadJsonArray(admin->Await({"AdminMessage"}).Value("Message")),
            (std::vector<std::string>{"Player already registered: Amy\nPlayer already registered: Bob: " + game,
                                      "Tournaments affected: 0", "Total registrations: 0"}));
  // A tournament still registering cannot be paused.
  action("PauseNow");
  EXPECT_EQ(admin->Message(), game + " cannot be paused during registration");
  // The manual start deals with two of nine, since StartFull is "No".
  action("Start");
  TNameValues playing;
  ASSERT_TRUE(WaitFor([&] {
    playing = admin->Await({"TournamentsPlaying"}, 500ms);
    return playing.Value("Count") == "2";
  }, 10s));
  // Both sit at table 1 and are ranked 1 and 2.
  EXPECT_EQ(ReadJsonArray(playing.Value("Tables")), (std::vector<std::string>{"1", "1"}));
  EXPECT_EQ(ReadJsonArray(playing.Value("Ranks")), (std::vector<std::string>{"1", "2"}));
  // PauseNow and Resume each refuse a second try in the same state.
  action("PauseNow");
  EXPECT_TRUE(AwaitTourneyStatus(*admin, "Paused"));
  action("PauseNow");
  EXPECT_EQ(admin->Message(), game + " is already paused");
  action("Resume");
  EXPECT_TRUE(AwaitTourneyStatus(*admin, "Playing: 2 of 2"));
  action("Resume");
  EXPECT_EQ(admin->Message(), game + " is not paused");

  // An online tournament is not deleted, and the answer's second line counts it.
  admin->Send("TournamentsDelete", {{"Tables", tables}});
  EXPECT_EQ(ReadJsonArray(admin->Await({"AdminMessage"}).Value("Message")),
            (std::vector<std::string>{"Tournaments deleted: 0", "Tournaments offline: 1"}));
  action("OfflineNow");
  // OfflineNow takes it offline, and a second try is refused.
  EXPECT_TRUE(AwaitTourneyStatus(*admin, "Offline"));
  action("OfflineNow");
  EXPECT_EQ(admin->Message(), game + " is already offline");
  admin->Send("TournamentsDelete", {{"Tables", tables}});
  EXPECT_EQ(admin->Message(), "Tournaments deleted: 1");
  // The grid is told of the deletion, and the row is gone from the store.
  EXPECT_TRUE(WaitFor([&] { return admin->Await({"TournamentsUpdate"}, 500ms).Value("Action") == "Del"; }, 5s));
  EXPECT_TRUE(QueryRows(server_.DataFolder() + "Tournaments.db", "SELECT GameID FROM Games").empty());
}

// A start time already past still lets the tournament go online, with a
// warning; one in the future does not warn.
TEST_F(AdminIT, TournamentOnlineWarnsOfAnExpiredStartTime) {
  StartWith();
  auto admin = Administrator();
  struct TCase {
    const char* start;
    std::vector<std::string> lines;
  };
  // A past start time gets one warning line; a future one gets none.
  const TCase cases[] = {
      {"2020-01-01 12:00", {"Warning: Tournament #01 has an expired Start Time setting"}},
      {"2099-01-01 12:00", {}},
  };
  for (const TCase& c : cases) {
    const auto [keys, values] = TourneyForm(*admin, {{"StartTime", c.start}});
    admin->Send("TournamentsEdit", {{"Action", "\"Add\""}, {"Keys", JsonArray(keys, true)}, {"Values", JsonArray(values, true)}});
    const TNameValues added = admin->Await({"TournamentsEditOk", "AdminMessage"});
    ASSERT_EQ(added.Value("Command"), "TournamentsEditOk") << added.Value("Message");
    admin->Send("TournamentsAction", {{"Action", "\"Online\""}, {"Tables", R"(["Tournament #01"])"}});
    // The pick answer comes after any warning of the action.
    admin->Send("TournamentsPick");
    // If TournamentsPick arrives first there was no warning, and its Message is absent, giving an
    // empty list.
    const TNameValues m = admin->Await({"AdminMessage", "TournamentsPick"});
    EXPECT_EQ(ReadJsonArray(m.Value("Message")), c.lines) << c.start;
    // Each round takes the tournament offline and deletes it, so the next round reuses the same
    // name.
    admin->Send("TournamentsAction", {{"Action", "\"OfflineNow\""}, {"Tables", R"(["Tournament #01"])"}});
    admin->Send("TournamentsDelete", {{"Tables", R"(["Tournament #01"])"}});
    EXPECT_EQ(admin->Message(), "Tournaments deleted: 1") << c.start;
  }
}

// Each tournament property has its right in the profiles: the operator
// sees a property he may read, cannot change one he may only read, and
// gets "?" for the others, in the dialog and the grid alike.
TEST_F(AdminIT, TournamentPropertiesFollowTheProfile) {
  // Vera may add and edit, write the name and fee, and only read the buy-in; every other property
  // is outside her profile.
  StartWithOperator(R"({"trnyAddButton":"ReadWrite","trnyEditButton":"ReadWrite","trnyGameID":"ReadWrite",)"
                    R"("trnyBuyIn":"ReadOnly","trnyEntryFee":"ReadWrite"})");
  TConsole vera(server_);
  ASSERT_EQ(vera.Login("Vera", "vera pass").Value("UserName"), "Vera");
  vera.Send("AdminRightsInit");
  // The rights catalog holds a key for each tournament property, the status last.
  const auto catalog = ReadJsonArray(vera.Await({"AdminRightsInit"}).Value("TrnyKey"));
  for (const char* key : {"trnyGameID", "trnyBuyIn", "trnyBlinds", "trnyPayout", "trnyGameStatus"})
    EXPECT_NE(std::find(catalog.begin(), catalog.end(), key), catalog.end()) << key;
  EXPECT_EQ(catalog.back(), "trnyGameStatus");

  // The form is filled as Vera sees it, asking for a buy-in of 100 and a fee of 10.
  auto [keys, values] = TourneyForm(vera, {{"BuyIn", "100"}, {"EntryFee", "10"}});
  // A second request is read for its Edit flags, which TourneyForm does not return.
  vera.Send("TournamentsEditRequest", {{"Action", "\"Add\""}});
  const TNameValues dialog = vera.Await({"TournamentsEditRequest"});
  const auto edit = ReadJsonArray(dialog.Value("Edit"));
  const auto shown = ReadJsonArray(dialog.Value("Val"));
  // at finds a key's index in the dialog's arrays.
  auto at = [&](const std::string& key) {
    return static_cast<std::size_t>(std::find(keys.begin(), keys.end(), key) - keys.begin());
  };
  EXPECT_EQ(edit[at("BuyIn")], "No");
  EXPECT_EQ(edit[at("EntryFee")], "Yes");
  // Seats is outside the profile, so it shows "?" and cannot be edited.
  EXPECT_EQ(shown[at("Seats")], "?");
  EXPECT_EQ(edit[at("Seats")], "No");
  vera.Send("TournamentsEdit", {{"Action", "\"Add\""}, {"Keys", JsonArray(keys, true)}, {"Values", JsonArray(values, true)}});
  ASSERT_FALSE(vera.Await({"TournamentsEditOk"}).empty());
  // The read-only buy-in kept its default; the fee was taken.
  const auto stored = QueryRows(server_.DataFolder() + "Tournaments.db", "SELECT Settings FROM Games");
  ASSERT_EQ(stored.size(), 1u);
  const TNameValues row = ReadJsonObject(stored.front());
  EXPECT_EQ(row.Value("EntryFee"), "10");
  // The read-only buy-in kept its default instead of the 100 sent, and the creator is Vera.
  EXPECT_NE(row.Value("BuyIn"), "100");
  EXPECT_EQ(row.Value("Creator"), "Vera");

  vera.Send("TournamentsInit");
  const TNameValues grid = vera.Await({"TournamentsInit"});
  const auto fields = ReadJsonArray(grid.Value("Fields"));
  const auto cells = ReadJsonArray(grid.Value("Values1"));
  ASSERT_EQ(fields.size(), cells.size());
  // The grid shows Vera the name but "?" for the status she may not read.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i] == "Name") EXPECT_EQ(cells[i], "Tournament #01");
    if (fields[i] == "Status") EXPECT_EQ(cells[i], "?");
  }
}

// An operator whose profile names no tournament right is refused each
// tournament command, and sees none of the administrator's tournaments.
TEST_F(AdminIT, TournamentCommandsRefusedWithoutTheRights) {
  StartWithOperator(R"({"logEvent":"ReadOnly"})");
  {
    auto admin = Administrator();
    // The tournament is made by the administrator, so it is not Vera's.
    const auto [keys, values] = TourneyForm(*admin, {});
    admin->Send("TournamentsEdit", {{"Action", "\"Add\""}, {"Keys", JsonArray(keys, true)}, {"Values", JsonArray(values, true)}});
    ASSERT_FALSE(admin->Await({"TournamentsEditOk"}).empty());
  }
  TConsole vera(server_);
  ASSERT_EQ(vera.Login("Vera", "vera pass").Value("UserName"), "Vera");
  const std::string tables = R"(["Tournament #01"])";
  struct TCase {
    const char* command;
    std::vector<std::pair<std::string, std::string>> members;
    const char* refusal;
  };
  // Each command is refused by its feature, whatever its members.
  const TCase cases[] = {
      {"TournamentsEditRequest", {{"Action", "\"Add\""}}, "You do not have access rights to the Add feature"},
      {"TournamentsEdit", {{"Action", "\"Edit\""}, {"Tables", tables}}, "You do not have write access to the Edit feature"},
      {"TournamentsDelete", {{"Tables", tables}}, "You do not have write access to the Delete feature"},
      {"TournamentsAction", {{"Action", "\"Online\""}, {"Tables", tables}}, "You do not have write access to the Action feature"},
      {"TournamentsImport", {{"File", "\"x.txt\""}}, "You do not have write access to the Import feature"},
      {"TournamentsMessage", {{"Tables", tables}, {"Message", "\"hi\""}}, "You do not have write access to the Message feature"},
      {"TournamentsView", {{"Action", "\"Open\""}, {"Table", "\"Tournament #01\""}}, "You do not have access rights to the View feature"},
      {"TournamentsRegister", {{"Tournament", "\"Tournament #01\""}, {"Accounts", "[\"Vera\"]"}},
       "You do not have write access for the Chips|Register feature"},
      {"TournamentsUnregister", {{"Table", "\"Tournament #01\""}, {"Players", "[\"Vera\"]"}},
       "You do not have write access for the View feature"},
  };
  for (const TCase& c : cases) {
    vera.Send(c.command, c.members);
    EXPECT_EQ(vera.Message(), c.refusal) << c.command;
    vera.Send("EventLogInit");
    EXPECT_FALSE(vera.Await({"EventLogInit"}).empty()) << c.command;
  }
  vera.Send("TournamentsInit");
  // Vera sees none of the administrator's tournaments, neither in the grid nor in the pick list.
  EXPECT_EQ(vera.Await({"TournamentsInit"}).Value("Count"), "0");
  vera.Send("TournamentsPick");
  EXPECT_EQ(vera.Await({"TournamentsPick"}).Value("Tournaments"), "[]");
}

// The tournaments grid's lines up to the end of the next batch: the first
// line must open it ("Pause"), each later one is Action + " " + GameID,
// until "Resume".
std::vector<std::string> GridBatch(TConsole& console) {
  // GridBatch collects updates from a batch's opening "Pause *" through its "Resume *".
  std::vector<std::string> lines;
  for (;;) {
    const TNameValues m = console.Await({"TournamentsUpdate"});
    if (m.empty()) return lines;
    lines.push_back(m.Value("Action") + " " + m.Value("GameID"));
    // An update that does not open with "Pause *" is returned alone, and an empty one ends the
    // collection with what was read.
    if (m.Value("Action") == "Resume" || lines.front() != "Pause *") return lines;
  }
}

// Import and delete of several tournaments reach the consoles as one batch:
// the grid holds its rows from "Pause" to "Resume". A rename is told at
// once as the old row gone and the new one added.
TEST_F(AdminIT, TournamentImportAndDeleteReachTheGridAsOneBatch) {
  StartWith();
  auto admin = Administrator();
  admin->Send("TournamentsInit");
  ASSERT_FALSE(admin->Await({"TournamentsInit"}).empty());
  for (const char* name : {"Alpha", "Beta"}) {
    const auto [keys, values] = TourneyForm(*admin, {{"GameID", name}});
    admin->Send("TournamentsEdit", {{"Action", "\"Add\""}, {"Keys", JsonArray(keys, true)}, {"Values", JsonArray(values, true)}});
    ASSERT_FALSE(admin->Await({"TournamentsEditOk"}).empty()) << name;
    EXPECT_EQ(admin->Await({"TournamentsUpdate"}).Value("Action"), "Add") << name;
  }
  const std::string both = R"(["Alpha","Beta"])", file = server_.DataFolder() + "tourneys.txt";
  // Overwrite "No" is enough, since the file does not exist yet.
  admin->Send("TournamentsExport", {{"File", JsonQuote(file)}, {"Overwrite", "\"No\""}, {"Tables", both}});
  EXPECT_EQ(admin->Message(), "Tournaments exported: 2");

  admin->Send("TournamentsDelete", {{"Tables", both}});
  EXPECT_EQ(admin->Message(), "Tournaments deleted: 2");
  // Both deletions reach the grid between one Pause and one Resume.
  EXPECT_EQ(GridBatch(*admin), (std::vector<std::string>{"Pause *", "Del Alpha", "Del Beta", "Resume *"}));
  admin->Send("TournamentsImport", {{"File", JsonQuote(file)}});
  EXPECT_EQ(admin->Message(), "Tournaments imported: 2");
  // The import arrives the same way, in its own batch.
  EXPECT_EQ(GridBatch(*admin), (std::vector<std::string>{"Pause *", "Add Alpha", "Add Beta", "Resume *"}));

  admin->Send("TournamentsEdit", {{"Action", "\"Edit\""}, {"Tables", R"(["Alpha"])"}, {"Keys", R"(["GameID"])"},
                                  {"Values", R"(["Gamma"])"}});
  ASSERT_FALSE(admin->Await({"TournamentsEditOk"}).empty());
  // The rename is told at once as two updates, Del under the old name and then Add under the new,
  // with no batch around them.
  const TNameValues gone = admin->Await({"TournamentsUpdate"});
  EXPECT_EQ(gone.Value("Action") + " " + gone.Value("GameID"), "Del Alpha");
  const TNameValues added = admin->Await({"TournamentsUpdate"});
  EXPECT_EQ(added.Value("Action") + " " + added.Value("GameID"), "Add Gamma");
  admin->Send("TournamentsPick");
  // The pick list is in name order.
  EXPECT_EQ(admin->Await({"TournamentsPick"}).Value("Tournaments"), R"(["Beta","Gamma"])");
}

// Start on a tournament between runs ends the wait for the next run and
// acts on what follows: the next run registering wants its two players.
TEST_F(AdminIT, StartOnAResettingTournamentEndsTheReset) {
  StartWith({{"BalanceStarting", "1000"}, {"AllowDupeIPs", "Yes"}, {"AllowDupePCs", "Yes"}});
  auto admin = Administrator();
  admin->Send("TournamentsInit");
  ASSERT_FALSE(admin->Await({"TournamentsInit"}).empty());
  // Two seats and a 3600 s reset: once a run ends, the tournament waits an hour before the next.
  const auto [keys, values] = TourneyForm(*admin, {{"GameID", "Duel"}, {"BuyIn", "100"}, {"Seats", "2"}, {"MaxEntrants", "2"},
                                                   {"StartFull", "Yes"}, {"StartingChips", "1000"}, {"TurnClock", "20"},
                                                   {"ResetSeconds", "3600"}});
  admin->Send("TournamentsEdit", {{"Action", "\"Add\""}, {"Keys", JsonArray(keys, true)}, {"Values", JsonArray(values, true)}});
  const TNameValues added = admin->Await({"TournamentsEditOk", "AdminMessage"});
  ASSERT_EQ(added.Value("Command"), "TournamentsEditOk") << added.Value("Message");
  auto action = [&](const char* name) {
    admin->Send("TournamentsAction", {{"Action", JsonQuote(name)}, {"Tables", R"(["Duel"])"}});
  };
  action("Online");
  ASSERT_TRUE(AwaitTourneyStatus(*admin, "Registered: 0 of 2"));

  std::vector<std::unique_ptr<TTablePlayer>> players;
  for (const char* name : {"Amy", "Bob"}) {
    players.push_back(std::make_unique<TTablePlayer>(server_, name));
    ASSERT_TRUE(players.back()->Ok()) << name;
    players.back()->SetType("T");
    // Both players go all in every hand, so the run ends within a few hands.
    players.back()->SetStrategy(TTablePlayer::TStrategy::AllIn);
    players.back()->Send("Register", {{"Table", "\"Duel\""}, {"Type", "\"T\""}, {"Password", "\"\""}, {"IgnoreTicket", "\"No\""}});
  }
  // All in every hand: the run ends within a few hands and waits an hour.
  std::string status;
  ASSERT_TRUE(WaitFor([&] {
    // The players are pumped so they act, and the grid is read briefly in each round.
    for (auto& p : players) p->Pump(5);
    const TNameValues m = admin->Await({"TournamentsUpdate"}, 50ms);
    if (!m.empty()) status = ReadJsonObject(m.Value("Values")).Value("Status");
    // The status must read exactly "Resetting"; up to 90 s are allowed for the run to end.
    return status == "Resetting";
  }, 90s)) << status;

  action("Start");
  // Start ends the reset and acts on the next run, which has no registered players and so refuses
  // the manual start.
  EXPECT_EQ(admin->Message(), "Duel cannot be manually started until it has at least 2 registered players");
  EXPECT_TRUE(AwaitTourneyStatus(*admin, "Registered: 0 of 2"));
  action("OfflineNow");
  // The tournament can be taken offline from the new run.
  EXPECT_TRUE(AwaitTourneyStatus(*admin, "Offline"));
}

}  // namespace vl::testing
