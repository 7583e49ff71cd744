// The HTTP API of the real server over real HTTP: the dispatcher's refusals
// and their order, the Accounts and System commands in both answer forms,
// an operator's site flow (account, credit, session key, the player's login
// with it over WebSocket, the transactions), attacks (guessed passwords,
// spoofed proxy headers, oversized requests) and a burst of concurrent
// balance changes that must leave the books exact.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/helpers/amount.h"
#include "core/helpers/hash.h"
#include "core/helpers/json.h"
#include "integration/api_client.h"
#include "integration/player_client.h"
#include "integration/server_process.h"
#include "web_http/web_client.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;

// The API password the fixture installs as a salted hash. It holds a space and an ampersand, so
// every request depends on form encoding: sent raw, the '&' would split it and the server would
// see only "s3cret pass".
const std::string kPassword = "s3cret pass&word";

using TParams = std::vector<std::pair<std::string, std::string>>;

// Joins the pairs in their given order as name=value separated by '&', with each side passed
// through UrlEncode. Duplicates are kept, which the first-occurrence check relies on, and an empty
// list gives an empty string.
std::string FormEncode(const TParams& params) {
  std::string out;
  for (const auto& [name, value] : params) {
    if (!out.empty()) out += '&';
    out += UrlEncode(name) + "=" + UrlEncode(value);
  }
  return out;
}

// One request on its own connection: GET with the query, or POST with the
// form body.
struct TRequest {
  // True sends a POST with the encoded form as its body; false sends a GET with the form as the
  // query string.
  bool post = true;
  // The local address the connection is opened from, or the default when null. The server sees and
  // logs the request as coming from it, so tests give each scenario its own 127.0.0.x and
  // per-address counters stay apart.
  const char* from = nullptr;
  // Extra header lines without their CRLF, added after Host, such as a proxy header.
  std::vector<std::string> headers;
};

// Writes the HTTP/1.1 request by hand so tests control every byte. Content-Length is the encoded
// form's size, and the form is ASCII after encoding. It waits up to 20 seconds, which leaves room
// for the server's one-second pacing of wrong passwords queued from one address.
THttpReply Send(TRawClient& client, int port, const std::string& form, const TRequest& how) {
  std::string request;
  if (how.post) {
    request = "POST /api HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
              "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(form.size()) +
              "\r\n";
  } else {
    // The form is already URL-encoded, so it goes after "?" unchanged.
    request = "GET /api?" + form + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  }
  for (const auto& h : how.headers) request += h + "\r\n";
  // The blank line ends the headers; only a POST then carries the form.
  request += "\r\n";
  if (how.post) request += form;
  client.Send(request);
  auto reply = ReadHttpReply(client, std::chrono::seconds(20));
  // With no reply, the failure is recorded with the form and an empty THttpReply is returned, so
  // later comparisons fail instead of dereferencing nothing.
  EXPECT_TRUE(reply) << form;
  return reply ? *reply : THttpReply{};
}

// Each call opens a fresh connection, so its source address is always how.from.
THttpReply Call(int port, const TParams& params, const TRequest& how = {}) {
  TRawClient client(port, how.from);
  return Send(client, port, FormEncode(params), how);
}

// The name=value lines of a plain-text answer.
std::map<std::string, std::string> Lines(const std::string& body) { return PlainFields(body); }

// Starts one real server per test with the API enabled and talks to it through the helpers above.
class ApiTest : public ::testing::Test {
 protected:
  // emplace never overwrites a key the test passed, so a test can override a default (the
  // concurrent test sets DBTransLog to No) while the rest are filled in. BadPasswordMax 3 is what
  // the attack test counts against.
  void StartServer(std::map<std::string, std::string> settings = {}) {
    settings.emplace("EnableAPI", "Yes");
    // A fixed salt makes the stored value reproducible, so SystemGet can be compared with the same
    // SaltedHash call.
    settings.emplace("APIHash", SaltedHash(kPassword, "0A1B2C3D"));
    settings.emplace("BadPasswordMax", "3");
    settings.emplace("DBTransLog", "Yes");
    settings.emplace("KeepAlive", "Yes");
    StartOnlineWith(server_, settings);
  }
  // The HTTP port of the running server_, used by every request.
  int Port() const { return server_.HttpPort(); }

  // A command with the right password; the answer body.
  std::string Api(const std::string& command, TParams params = {}, bool json = false, const TRequest& how = {}) {
    // Command and Password go first so they are the first occurrences, which is the occurrence the
    // dispatcher uses.
    params.insert(params.begin(), {{"Command", command}, {"Password", kPassword}});
    if (json) params.emplace_back("JSON", "Yes");
    const THttpReply reply = Call(Port(), params, how);
    // Every API answer, errors included, comes with status 200 and a text/plain content type, even
    // in JSON form. rfind(..., 0) == 0 is a starts-with test, so a charset suffix is allowed.
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.Header("Content-Type").rfind("text/plain", 0), 0u) << reply.Header("Content-Type");
    return reply.body;
  }
  // operator[] on the returned map gives an empty string for an absent name, so an answer without
  // Result fails a comparison with "Ok" instead of throwing.
  std::map<std::string, std::string> Plain(const std::string& command, const TParams& params = {}) {
    return Lines(Api(command, params));
  }
  // Creates an account with password "pw" and a distinct email, expecting Ok.
  void AddAccount(const std::string& player) {
    EXPECT_EQ(Plain("AccountsAdd", {{"Player", player}, {"PW", "pw"}, {"Email", player + "@example.com"}})["Result"],
              "Ok");
  }

  ServerProcess server_;
};

// ---- The dispatcher.

TEST(ApiDisabled, EveryRequestIsRefusedAndLogged) {
  // Started without EnableAPI, so the API is off.
  ServerProcess server;
  StartOnlineWith(server, {});
  const THttpReply reply = Call(server.HttpPort(), {{"Command", "SystemStats"}, {"Password", kPassword}});
  EXPECT_EQ(reply.body, "Result=Error\r\nError=API access is not enabled");
  // The reply can arrive before the log line is written, so WaitFor polls the error log for up to
  // 5 seconds.
  EXPECT_TRUE(WaitFor([&] { return server.ErrorLog().find("Failed API attempt from 127.0.0.1 (API not enabled)") !=
                                   std::string::npos; },
                      5s))
      << server.ErrorLog();
}

// Each refusal is checked in the plain form, in the JSON form and in the error log, all from
// 127.0.0.9.
TEST_F(ApiTest, DispatchRefusalsInOrderInBothForms) {
  StartServer();
  struct Case {
    TParams params;
    std::string message, logReason;
  };
  const Case cases[] = {
      {{{"Password", kPassword}}, "Command parameter missing", "no command"},
      {{{"Command", "SystemStats"}}, "Password parameter missing", "no password"},
      // The password is checked before the command is looked at.
      {{{"Command", "NoSuchCommand"}, {"Password", "wrong"}}, "Password is incorrect", "incorrect password"},
      {{{"Command", "NoSuchCommand"}, {"Password", kPassword}}, "Invalid Command: NoSuchCommand",
       "invalid command: NoSuchCommand"},
  };
  for (const Case& c : cases) {
    const THttpReply plain = Call(Port(), c.params, {.from = "127.0.0.9"});
    EXPECT_EQ(plain.body, "Result=Error\r\nError=" + c.message);
    TParams json = c.params;
    // A lower-case "json" name with the value "YES" still selects JSON, so both name and value are
    // matched regardless of letter case.
    json.emplace_back("json", "YES");
    EXPECT_EQ(Call(Port(), json, {.from = "127.0.0.9"}).body, R"({"Result":"Error","Error":")" + c.message + "\"}");
    // Each refusal must appear in the error log with its reason and the source address.
    EXPECT_TRUE(WaitFor([&] { return server_.ErrorLog().find("Failed API attempt from 127.0.0.9 (" + c.logReason + ")") !=
                                     std::string::npos; },
                        5s))
        << c.logReason;
  }
  // Names and command in any letter case; JSON only for "yes"; GET works too.
  EXPECT_EQ(Call(Port(), {{"COMMAND", "systembalance"}, {"password", kPassword}, {"Json", "true"}}, {.post = false})
                .body.rfind("Result=Ok\r\nMaster=", 0),
            0u);
  // The first occurrence of a name counts.
  EXPECT_EQ(Call(Port(), {{"Command", "SystemBalance"}, {"Password", kPassword}, {"Password", "wrong"}}).body.rfind(
                "Result=Ok", 0),
            0u);
  // A success writes the API event line, with the Log text; "no" is exempt
  // only while LogAPIExempt is on (it is off here).
  EXPECT_EQ(Plain("SystemBalance", {{"Log", " nightly audit "}})["Result"], "Ok");
  // With LogAPIExempt off, "No" is logged like any other text.
  EXPECT_EQ(Plain("SystemBalance", {{"Log", "No"}})["Result"], "Ok");
  EXPECT_TRUE(WaitFor([&] {
    const std::string log = server_.EventLog();
    return log.find("SystemBalance from 127.0.0.1 (nightly audit)") != std::string::npos &&
           log.find("SystemBalance from 127.0.0.1 (No)") != std::string::npos;
  }, 5s)) << server_.EventLog();
}

// With LogAPIExempt on, a Log value of "no" suppresses the event line, even padded and in upper
// case as " NO ".
TEST_F(ApiTest, LogNoIsExemptWhileTheSettingSaysSo) {
  StartServer({{"LogAPIExempt", "Yes"}});
  EXPECT_EQ(Plain("SystemBalance", {{"Log", " NO "}})["Result"], "Ok");
  // A second, logged command acts as a marker for the polling below.
  EXPECT_EQ(Plain("SystemBalance2", {{"Log", "after"}})["Result"], "Ok");
  // The log keeps the order of its lines: once the later one is there, the
  // exempt one would be too.
  ASSERT_TRUE(WaitFor([&] { return server_.EventLog().find("SystemBalance2 from 127.0.0.1 (after)") != std::string::npos; },
                      5s));
  // "SystemBalance2 from" does not contain "SystemBalance from" because the "2" sits between them,
  // so this search finds only the exempt line.
  EXPECT_EQ(server_.EventLog().find("SystemBalance from"), std::string::npos) << server_.EventLog();
}

TEST_F(ApiTest, WhitelistAndTheProxyHeaderOnlyFromProxies) {
  StartServer({{"ProxyIPHeader", "X-Forwarded-For"}});
  EXPECT_EQ(Plain("SystemSet", {{"Property", "APIWhitelist"}, {"Value", "10.0.0.*, 192.168.1.5"}})["Result"], "Ok");
  struct Case {
    const char* from;
    std::string header;  // the proxy header's address, or none
    bool admitted;
    std::string seenAs;
  };
  const Case cases[] = {
      {"127.0.0.1", "", true, ""},                  // loopback always
      {"127.0.0.1", "10.0.0.7", true, ""},          // through a local proxy
      {"127.0.0.1", "192.168.1.5", true, ""},
      {"127.0.0.1", "192.168.1.6", false, "192.168.1.6"},
      {"127.0.0.1", "10.0.1.7", false, "10.0.1.7"},
      {"127.0.0.2", "", false, "127.0.0.2"},
      // Not a proxy: its header is ignored, so it cannot pose as 10.0.0.7.
      {"127.0.0.2", "10.0.0.7", false, "127.0.0.2"},
  };
  for (const Case& c : cases) {
    TRequest how{.from = c.from};
    // An empty header field means no proxy header is sent at all.
    if (!c.header.empty()) how.headers.push_back("X-Forwarded-For: " + c.header);
    const std::string body = Call(Port(), {{"Command", "SystemBalance"}, {"Password", kPassword}}, how).body;
    if (c.admitted) {
      EXPECT_EQ(body.rfind("Result=Ok", 0), 0u) << c.from << " " << c.header << ": " << body;
    } else {
      EXPECT_EQ(body, "Result=Error\r\nError=Your IP (" + c.seenAs + ") is not whitelisted for API access")
          << c.from << " " << c.header;
    }
  }
}

TEST_F(ApiTest, AttacksArePacedBlockedOrRefused) {
  StartServer();
  // Wrong passwords: each answered only after a second, the address
  // blocked after BadPasswordMax (3) of them whatever it sends next.
  const TParams wrong = {{"Command", "SystemStats"}, {"Password", "guess"}};
  for (int i = 0; i < 3; ++i) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Call(Port(), wrong, {.from = "127.0.0.3"}).body, "Result=Error\r\nError=Password is incorrect");
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1000ms);
  }
  EXPECT_EQ(Call(Port(), {{"Command", "SystemStats"}, {"Password", kPassword}}, {.from = "127.0.0.3"}).body,
            "Result=Error\r\nError=Bad password max exceeded");
  // Another address is not affected.
  EXPECT_EQ(Call(Port(), {{"Command", "SystemStats"}, {"Password", kPassword}}, {.from = "127.0.0.4"}).body.rfind(
                "Result=Ok", 0),
            0u);
  // Guesses in parallel from one address take their turns a second apart,
  // as many connections as it opens.
  {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> guessers;
    std::atomic<int> refused{0};
    for (int i = 0; i < 3; ++i)
      guessers.emplace_back([&] {
        // The counter is atomic because the three threads update it together.
        if (Call(Port(), wrong, {.from = "127.0.0.5"}).body == "Result=Error\r\nError=Password is incorrect") ++refused;
      });
    for (auto& t : guessers) t.join();
    EXPECT_EQ(refused, 3);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 3000ms);
  }
  // Oversized requests are refused with their status and the server goes on.
  {
    TRawClient client(Port());
    // A request line padded with 1,048,576 bytes must be refused with 431 rather than served, and
    // the connection still gets an answer.
    client.Send("GET /api?Command=SystemStats&Password=x&Pad=" + std::string(1 << 20, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n");
    auto reply = ReadHttpReply(client);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 431);
    EXPECT_NE(reply->body.find("Request Header Fields Too Large"), std::string::npos);
  }
  {
    TRawClient client(Port());
    // Only the headers are sent, announcing a body of 1,048,586 bytes. The 413 arrives without any
    // body bytes, so the refusal rests on the declared Content-Length alone.
    const std::string body = "Command=SystemStats&Password=x&Pad=" + std::string((1 << 20) + 10, 'a');
    client.Send("POST /api HTTP/1.1\r\nHost: a\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n");
    auto reply = ReadHttpReply(client);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 413);
    EXPECT_NE(reply->body.find("Payload Too Large"), std::string::npos);
  }
  // Unknown parameters are ignored; unknown commands named.
  EXPECT_EQ(Plain("SystemBalance", {{"Bogus", "1"}, {"../../etc/passwd", "x"}})["Result"], "Ok");
  // FormEncode turns "%" into "%25", so the server decodes the command to the literal
  // "Accounts%2FGet" and names it back. It does not decode it a second time into a real command.
  EXPECT_EQ(Api("Accounts%2FGet"), "Result=Error\r\nError=Invalid Command: Accounts%2FGet");
  // The server still answers normally after the oversized requests.
  EXPECT_EQ(Plain("SystemBalance")["Result"], "Ok");
}

// ---- Accounts.

TEST_F(ApiTest, AccountsCommandsAndTheirRefusals) {
  // A starting balance of 100 and no duplicate emails unless the request allows one.
  StartServer({{"BalanceStarting", "100"}, {"AllowDupeEmails", "No"}});
  struct Case {
    std::string command;
    TParams params;
    // A trailing "..." marks an answer checked only up to that point.
    std::string plain;  // the whole plain-text answer, or its start when it ends in "..."
  };
  // The cases run in order on shared state, so moving one changes later answers. amy exists from
  // the fourth case on; bob is deleted later, so the list shows one account. Balance: 100 + 25.5 =
  // 125.50, shown with two decimals, then 125.50 - 0.5 = 125, shown bare. Balance2 is 30:
  // Negative=Skip takes nothing from a debit of 50, while Negative=zero takes the 30 there is.
  const Case cases[] = {
      {"AccountsAdd", {{"Player", "amy"}, {"Email", "amy@example.com"}}, "Result=Error\r\nError=No password (or invalid hash) specified"},
      {"AccountsAdd", {{"Player", "amy"}, {"PWHash", "nothex-123"}, {"Email", "amy@example.com"}}, "Result=Error\r\nError=No password (or invalid hash) specified"},
      {"AccountsAdd", {{"Player", "amy"}, {"PW", "pw"}, {"Email", "nowhere"}}, "Result=Error\r\nError=Email address is invalid or incomplete"},
      {"AccountsAdd", {{"Player", "amy"}, {"PW", "pw"}, {"Email", "amy@example.com"}, {"Title", "Queen"}}, "Result=Ok\r\nBalance=100\r\nBalance2=0\r\n"},
      {"AccountsAdd", {{"Player", "AMY"}, {"PW", "pw"}, {"Email", "amy2@example.com"}}, "Result=Error\r\nError=Account already exists"},
      {"AccountsAdd", {{"Player", "bob"}, {"PW", "pw"}, {"Email", "AMY@example.com"}}, "Result=Error\r\nError=Email address already used by another player"},
      {"AccountsAdd", {{"Player", "bob"}, {"PW", "pw"}, {"Email", "AMY@example.com"}, {"AllowDupeEmail", "Yes"}}, "Result=Ok\r\nBalance=100\r\nBalance2=0\r\n"},
      {"AccountsGet", {{"Player", "nobody"}}, "Result=Error\r\nError=Unknown account"},
      {"AccountsEdit", {{"Player", "nobody"}, {"Title", "x"}}, "Result=Error\r\nError=Account not found"},
      {"AccountsEdit", {{"Player", "amy"}, {"Title", "Much too long a title"}}, "Result=Error\r\nError=Title cannot exceed 15 characters in length"},
      {"AccountsEdit", {{"Player", "amy"}, {"Title", "Duchess"}, {"Log", "promoted"}}, "Result=Ok"},
      {"AccountsIncBalance", {{"Player", "amy"}, {"Amount", "0"}}, "Result=Error\r\nError=Invalid Amount"},
      {"AccountsIncBalance", {{"Player", "amy"}, {"Amount", "-5"}}, "Result=Error\r\nError=Invalid Amount"},
      {"AccountsIncBalance", {{"Player", "nobody"}, {"Amount", "5"}}, "Result=Error\r\nError=Unknown account"},
      {"AccountsIncBalance", {{"Player", "amy"}, {"Amount", "25.5"}}, "Result=Ok\r\nBalance=125.50\r\n"},
      {"AccountsIncBalance2", {{"Player", "amy"}, {"Amount", "30"}}, "Result=Ok\r\nBalance2=30\r\n"},
      {"AccountsDecBalance", {{"Player", "amy"}, {"Amount", "-5"}}, "Result=Error\r\nError=Invalid Amount"},
      {"AccountsDecBalance", {{"Player", "amy"}, {"Amount", "5"}, {"Negative", "maybe"}}, "Result=Error\r\nError=Invalid Negative"},
      {"AccountsDecBalance2", {{"Player", "amy"}, {"Amount", "50"}, {"Negative", "Skip"}}, "Result=Ok\r\nAmount=0\r\nBalance2=30\r\n"},
      {"AccountsDecBalance2", {{"Player", "amy"}, {"Amount", "50"}, {"Negative", "zero"}}, "Result=Ok\r\nAmount=30\r\nBalance2=0\r\n"},
      {"AccountsDecBalance", {{"Player", "amy"}, {"Amount", "0.5"}}, "Result=Ok\r\nAmount=0.50\r\nBalance=125\r\n"},
      {"AccountsPassword", {{"Player", "amy"}}, "Result=Error\r\nError=Missing PW parameter"},
      {"AccountsPassword", {{"Player", "nobody"}, {"PW", "pw"}}, "Result=Error\r\nError=Unknown player"},
      {"AccountsPassword", {{"Player", "amy"}, {"PW", "pw"}}, "Result=Ok\r\nVerified=Yes\r\n"},
      {"AccountsPassword", {{"Player", "amy"}, {"PW", "PW"}}, "Result=Ok\r\nVerified=No\r\n"},
      {"AccountsPermission", {{"Player", "amy"}, {"Action", "add"}}, "Result=Error\r\nError=No Permission specified"},
      {"AccountsPermission", {{"Player", "amy"}, {"Permission", "VIP"}}, "Result=Error\r\nError=No Action specified"},
      {"AccountsPermission", {{"Player", "nobody"}, {"Permission", "VIP"}, {"Action", "add"}}, "Result=Error\r\nError=Unknown Player specified"},
      {"AccountsPermission", {{"Player", "amy"}, {"Permission", "-VIP"}, {"Action", "add"}}, "Result=Error\r\nError=Permission is invalid"},
      {"AccountsPermission", {{"Player", "amy"}, {"Permission", "VIP"}, {"Action", " ADD "}}, "Result=Ok"},
      {"AccountsPermission", {{"Player", "amy"}, {"Permission", "VIP"}, {"Action", "add"}}, "Result=Error\r\nError=Permission already assigned"},
      {"AccountsPermission", {{"Player", "amy"}, {"Permission", "VIP"}, {"Action", "query"}}, "Result=Ok\r\nQuery=Yes\r\n"},
      {"AccountsPermission", {{"Player", "amy"}, {"Permission", "VIP"}, {"Action", "remove"}}, "Result=Ok"},
      {"AccountsPermission", {{"Player", "amy"}, {"Permission", "VIP"}, {"Action", "remove"}}, "Result=Error\r\nError=Permission not found"},
      {"AccountsPermission", {{"Player", "amy"}, {"Permission", "VIP"}, {"Action", "toggle"}}, "Result=Error\r\nError=Action parameter is invalid"},
      {"AccountsTicket", {{"Player", "amy"}, {"Ticket", "FREEROLL"}, {"Action", "add"}}, "Result=Ok"},
      {"AccountsTicket", {{"Player", "amy"}, {"Ticket", "FREEROLL"}, {"Action", "query"}}, "Result=Ok\r\nQuery=Yes\r\nCount=1\r\n"},
      {"AccountsTicket", {{"Player", "amy"}, {"Ticket", "FREEROLL"}, {"Action", "remove"}}, "Result=Ok"},
      {"AccountsTicket", {{"Player", "amy"}, {"Ticket", "FREEROLL"}, {"Action", "remove"}}, "Result=Error\r\nError=Ticket not found"},
      {"AccountsTicket", {{"Player", "amy"}, {"Ticket", "x y"}, {"Action", "add"}}, "Result=Error\r\nError=Ticket is invalid"},
      {"AccountsSearch", {{"Player", "nobody"}}, "Result=Error\r\nError=Unknown player"},
      {"AccountsSearch", {{"Player", "AMY"}}, "Result=Ok\r\nPlayer=amy\r\nLoggedIn=No\r\nRingWaitCount=0\r\nRingPlayCount=0\r\nTrnyRegCount=0\r\nTrnyPlayCount=0\r\n"},
      {"AccountsSessionKey", {{"Player", "nobody"}}, "Result=Error\r\nError=Unknown player"},
      {"AccountsVerifyKey", {{"Key", "x"}}, "Result=Error\r\nError=No Player specified"},
      {"AccountsVerifyKey", {{"Player", "amy"}}, "Result=Error\r\nError=No Key specified"},
      {"AccountsVerifyKey", {{"Player", "amy"}, {"Key", "x"}}, "Result=Error\r\nError=Player not logged in"},
      {"AccountsNotes", {{"Player", "amy"}}, "Result=Error\r\nError=No Action specified"},
      {"AccountsNotes", {{"Player", "amy"}, {"Action", "set"}}, "Result=Error\r\nError=Missing Encrypted parameter"},
      {"AccountsNotes", {{"Player", "nobody"}, {"Action", "get"}}, "Result=Error\r\nError=Unknown account in Player parameter"},
      {"AccountsNotes", {{"Player", "amy"}, {"Action", "drop"}}, "Result=Error\r\nError=Action parameter is invalid"},
      {"AccountsNotes", {{"Player", "amy"}, {"Action", "set"}, {"Encrypted", "No"}, {"Data", R"({"Player":"bob","Count":0})"}}, "Result=Error\r\nError=Player name mismatch in Data parameter"},
      {"AccountsNotes", {{"Player", "amy"}, {"Action", "set"}, {"Encrypted", "No"}, {"Data", R"({"Player":"AMY","Count":2,"Subject":["bob"],"Color":["1"],"Chat":["Yes"],"Note":["x"]})"}}, "Result=Error\r\nError=Array count mismatch in Data parameter"},
      {"AccountsNotes", {{"Player", "amy"}, {"Action", "set"}, {"Encrypted", "No"}, {"Data", R"({"Player":"AMY","Count":1,"Label":["fish"],"Subject":["zed"],"Color":["1"],"Chat":["Yes"],"Note":["calls too much"]})"}}, "Result=Ok"},
      {"AccountsNotes", {{"Player", "amy"}, {"Action", "get"}}, "Result=Ok\r\nPlayer=amy\r\nCount=1\r\nEncrypted=Yes\r\nLabel1=fish\r\n..."},
      {"AccountsDelete", {{"Player", "nobody"}}, "Result=Error\r\nError=Unknown account"},
      {"AccountsDelete", {{"Player", "bob"}}, "Result=Ok"},
      {"AccountsGet", {{"Player", "bob"}}, "Result=Error\r\nError=Unknown account"},
      {"AccountsList", {{"Players", "nobody"}}, "Result=Ok\r\nAccounts=1\r\n"},  // no Fields: Players ignored
      {"AccountsList", {{"Players", "nobody"}, {"Fields", "Player"}}, "Result=Ok\r\nAccounts=0\r\n"},
      {"AccountsList", {{"Fields", "player,BALANCE, Title,nosuchfield"}}, "Result=Ok\r\nAccounts=1\r\nPlayer1=amy\r\nTitle1=Duchess\r\nBalance1=125\r\n"},
  };
  // For the notes answer only the fixed fields up to "Label1=fish" are compared. The note text
  // after them is scrambled and not predictable.
  for (const Case& c : cases) {
    const std::string body = Api(c.command, c.params);
    if (c.plain.ends_with("...")) {
      EXPECT_EQ(body.substr(0, c.plain.size() - 3), c.plain.substr(0, c.plain.size() - 3)) << c.command;
    } else {
      EXPECT_EQ(body, c.plain) << c.command;
    }
  }
  // JSON: the same answers typed; numbers raw, texts quoted, lists as arrays.
  EXPECT_EQ(Api("AccountsIncBalance", {{"Player", "amy"}, {"Amount", "1"}}, true), R"({"Result":"Ok","Balance":126})");
  EXPECT_EQ(Api("AccountsDecBalance", {{"Player", "amy"}, {"Amount", "1"}}, true),
            R"({"Result":"Ok","Amount":1,"Balance":125})");
  EXPECT_EQ(Api("AccountsGet", {{"Player", "nobody"}}, true), R"({"Result":"Error","Error":"Unknown account"})");
  EXPECT_EQ(Api("AccountsList", {{"Fields", "Player,Balance"}}, true),
            R"({"Result":"Ok","Accounts":1,"Player":["amy"],"Balance":[125]})");
  // Empty lists are still present in JSON as [] rather than left out.
  EXPECT_EQ(Api("AccountsSearch", {{"Player", "amy"}}, true),
            R"({"Result":"Ok","Player":"amy","LoggedIn":"No","RingWaitCount":0,"RingPlayCount":0,)"
            R"("TrnyRegCount":0,"TrnyPlayCount":0,"RingWaitName":[],"RingPlayName":[],"RingPlayChips":[],)"
            R"("TrnyRegName":[],"TrnyRegChips":[],"TrnyPlayName":[],"TrnyPlayTable":[]})");
  // ReadJsonObject reads the answer into name/value pairs, so the number 125 reads back as the
  // text "125".
  const TNameValues get = ReadJsonObject(Api("AccountsGet", {{"Player", "amy"}}, true));
  EXPECT_EQ(get.Value("Player"), "amy");
  EXPECT_EQ(get.Value("Title"), "Duchess");
  EXPECT_EQ(get.Value("Balance"), "125");
  // The password is never among the fields returned.
  EXPECT_FALSE(get.Has("PW"));
  EXPECT_TRUE(get.Has("RingChips"));
  // The notes were set with Encrypted=No, yet they come back marked Encrypted=Yes with a note
  // differing from the text sent.
  const std::string notesBody = Api("AccountsNotes", {{"Player", "amy"}, {"Action", "get"}});
  const auto notes = Lines(notesBody);
  ASSERT_TRUE(notes.contains("Subject1")) << notesBody;
  EXPECT_EQ(notes.at("Subject1"), "zed");
  EXPECT_NE(notes.at("Note1"), "calls too much");  // stored scrambled
  // Edits and deletions are written to the event log with their origin.
  EXPECT_TRUE(WaitFor([&] { return server_.EventLog().find("amy edited (*API*)") != std::string::npos; }, 5s));
}

// The operator's site: a new account is funded, its player logs in with a
// one-time key, reads the balance, and the site reads the transactions.
TEST_F(ApiTest, SiteFlowFromNewAccountToTransactions) {
  // With a starting balance of 0, the balance after the credit equals the credit, 42.
  StartServer({{"BalanceStarting", "0"}});
  AddAccount("carol");
  // The Log text reappears later as the transaction's Source, prefixed "API: ".
  EXPECT_EQ(Plain("AccountsIncBalance", {{"Player", "carol"}, {"Amount", "42"}, {"Log", "deposit 7"}})["Balance"], "42");
  const auto key = Plain("AccountsSessionKey", {{"Player", "carol"}});
  // The key must be exactly 20 characters long.
  ASSERT_EQ(key.at("SessionKey").size(), 20u);
  EXPECT_EQ(key.at("Player"), "carol");

  // TPlayerClient opens a WebSocket to the server; 101 is the switching-protocols status.
  TPlayerClient client(server_);
  ASSERT_EQ(client.Status(), 101);
  client.Handshake();
  // Values are JSON literals: the player name is quoted by hand, the key through JsonQuote.
  client.Send("Login", {{"Player", "\"carol\""}, {"SessionKey", JsonQuote(key.at("SessionKey"))}});
  const TNameValues login = client.Await({"Login"});
  ASSERT_EQ(login.Value("Status"), "Ok");
  client.Send("Balance", {});
  EXPECT_EQ(client.Await({"Balance"}).Value("Available"), "42");

  // The site checks that the client talking to it is that player.
  EXPECT_EQ(Api("AccountsVerifyKey", {{"Player", "carol"}, {"Key", login.Value("PlayerKey")}}), "Result=Ok");
  // A well-formed 20-character key that is not the issued one is refused as a mismatch.
  EXPECT_EQ(Api("AccountsVerifyKey", {{"Player", "carol"}, {"Key", "0123456789ABCDEF0123"}}),
            "Result=Error\r\nError=Player key mismatch");
  EXPECT_EQ(Plain("AccountsSearch", {{"Player", "carol"}})["LoggedIn"], "Yes");
  // A logged-in account cannot be deleted.
  EXPECT_EQ(Api("AccountsDelete", {{"Player", "carol"}}), "Result=Error\r\nError=Player currently logged in");

  // The key works once.
  TPlayerClient again(server_);
  // A second login with the same key on a new connection. Either reply is awaited, and all that is
  // required is that it is not Ok, since the first login used the key up.
  again.Handshake();
  again.Send("Login", {{"Player", "\"carol\""}, {"SessionKey", JsonQuote(key.at("SessionKey"))}});
  EXPECT_NE(again.Await({"Login", "LoginError"}).Value("Status"), "Ok");

  // Only the credit is booked as a transaction, so Count is 1. This rests on DBTransLog being Yes
  // from the fixture's defaults.
  const auto t = Plain("AccountsTransactions", {{"Player", "carol"}});
  ASSERT_EQ(t.at("Count"), "1");
  EXPECT_EQ(t.at("Player1"), "carol");
  EXPECT_EQ(t.at("Change1"), "42");
  EXPECT_EQ(t.at("Balance1"), "42");
  EXPECT_EQ(t.at("Source1"), "API: deposit 7");
  const TNameValues json = ReadJsonObject(Api("AccountsTransactions", {{"Player", "carol"}}, true));
  EXPECT_EQ(json.Value("Count"), "1");
  // In JSON the per-transaction fields are arrays, one element per transaction.
  EXPECT_EQ(ReadJsonArray(json.Value("Source")), std::vector<std::string>{"API: deposit 7"});
  // The house master paid for it.
  EXPECT_EQ(Plain("SystemBalance")["Master"], "-42");
}

// Concurrent credits and debits from many connections: every booking is
// one movement between the player and the house master, so the books add
// up exactly whatever the interleaving.
TEST_F(ApiTest, ConcurrentBalanceChangesLeaveTheBooksExact) {
  // DBTransLog No overrides the fixture's Yes, because emplace keeps the test's value.
  StartServer({{"BalanceStarting", "1000"}, {"DBTransLog", "No"}});
  AddAccount("dave");
  AddAccount("erin");
  const auto before = Plain("SystemBalance");
  // 16 connections times 63 requests gives 1,008 balance changes.
  constexpr int kConnections = 16, kPerConnection = 63;  // 1,008 requests
  // Running totals in cents, counted only for answers that were Ok.
  std::atomic<long long> davePlus{0}, erinPlus{0};
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kConnections; ++w) {
    workers.emplace_back([&, w] {
      // Each worker keeps one connection and sends all 63 requests over it, which relies on
      // KeepAlive from the fixture.
      TRawClient client(Port());
      for (int i = 0; i < kPerConnection; ++i) {
        // Credits and debits alternate with the parity of i + w.
        const bool credit = (i + w) % 2 == 0;
        // erin takes i = 0, 3, ..., 60, which is 21 of each worker's 63 requests; dave takes the
        // other 42.
        const std::string player = i % 3 == 0 ? "erin" : "dave";
        // Cents range from 1 to 500. For example, i = 2 and w = 1 give 1 + (74 + 11) % 500 = 86
        // cents. The text pads the fraction: 105 cents gives "1.05" and 7 cents gives "0.07".
        const int cents = 1 + (i * 37 + w * 11) % 500;
        const std::string amount = std::to_string(cents / 100) + "." + (cents % 100 < 10 ? "0" : "") +
                                   std::to_string(cents % 100);
        const TParams params = {{"Command", credit ? "AccountsIncBalance" : "AccountsDecBalance"},
                                {"Password", kPassword},
                                {"Player", player},
                                {"Amount", amount}};
        const auto answer = Lines(Send(client, Port(), FormEncode(params), {}).body);
        // A missing or non-Ok Result counts as a failure and is left out of the totals.
        if (answer.count("Result") == 0 || answer.at("Result") != "Ok") {
          ++failures;
          continue;
        }
        (player == "dave" ? davePlus : erinPlus) += credit ? cents : -cents;
      }
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(failures, 0);
  const auto after = Plain("SystemBalance");
  // ParseAmount's result divided by 100 yields cents, as the expectations require: the starting
  // balance of 1000 must read as 100'000.
  const auto cents = [](const std::string& text) { return ParseAmount(text, 0) / 100; };
  EXPECT_EQ(cents(Plain("AccountsGet", {{"Player", "dave"}})["Balance"]), 100'000 + davePlus);
  EXPECT_EQ(cents(Plain("AccountsGet", {{"Player", "erin"}})["Balance"]), 100'000 + erinPlus);
  // Every booking moves chips between a player and the master, so the players' total rises by
  // exactly what the master's falls.
  EXPECT_EQ(cents(after.at("Players")) - cents(before.at("Players")), davePlus + erinPlus);
  EXPECT_EQ(cents(after.at("Master")) - cents(before.at("Master")), -(davePlus + erinPlus));
  // House is compared as text. The tally in cents times 100 is in ParseAmount's units, which
  // FormatAmount turns back into text.
  EXPECT_EQ(after.at("House") , FormatAmount(ParseAmount(before.at("House")) - (davePlus + erinPlus) * 100));
  // And so the file after a clean stop.
  EXPECT_EQ(server_.Stop(), 0);
  // ORDER BY Player puts dave before erin, so rows[0] is dave and rows[1] is erin.
  const auto rows = QueryRows(server_.DataFolder() + "Accounts.db",
                              "SELECT Balance FROM Players WHERE Player IN ('dave','erin') ORDER BY Player");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(cents(rows[0]), 100'000 + davePlus);
  EXPECT_EQ(cents(rows[1]), 100'000 + erinPlus);
}

// ---- System.

TEST_F(ApiTest, SystemCommandsAndTheirRefusals) {
  // LobbyChatSave makes lobby messages appear in LobbyChatLog, which is checked at the end.
  StartServer({{"LobbyChatSave", "Yes"}, {"LogAdminChat", "Yes"}});
  AddAccount("fay");
  struct Case {
    std::string command;
    TParams params;
    std::string plain;
  };
  // Ordered, shared state again. Ring goes 0, then +10 to 10, then 15: Dec with -5 adds 5. Set 4
  // reports a Change of -11. The master pays for Ring and EntryFee: Master -5 + Ring 4 + EntryFee
  // 1 gives House 0. The master2 credit came from nowhere, so House2 is 7. Property names are
  // trimmed and matched regardless of case. An empty Value is accepted except for APIHash, and
  // parameter order does not matter.
  const Case cases[] = {
      {"SystemAccount", {{"Account", "Vault"}, {"Action", "Get"}}, "Result=Error\r\nError=Invalid Account parameter"},
      {"SystemAccount", {{"Account", "Ring"}, {"Action", "Steal"}}, "Result=Error\r\nError=Invalid Action parameter"},
      {"SystemAccount", {{"Account", "Ring"}, {"Action", "Inc"}, {"Amount", "lots"}}, "Result=Error\r\nError=Invalid Amount parameter"},
      {"SystemAccount", {{"Account", "ring"}, {"Action", "get"}}, "Result=Ok\r\nBalance=0\r\nChange=0\r\n"},
      {"SystemAccount", {{"Account", "Ring"}, {"Action", "Inc"}, {"Amount", "10"}}, "Result=Ok\r\nBalance=10\r\nChange=10\r\n"},
      {"SystemAccount", {{"Account", "Ring"}, {"Action", "Dec"}, {"Amount", "-5"}}, "Result=Ok\r\nBalance=15\r\nChange=5\r\n"},
      {"SystemAccount", {{"Account", "Ring"}, {"Action", "Set"}, {"Amount", "4"}}, "Result=Ok\r\nBalance=4\r\nChange=-11\r\n"},
      {"SystemAccount", {{"Account", "EntryFee"}, {"Action", "Inc"}, {"Amount", "1"}}, "Result=Ok\r\nBalance=1\r\nChange=1\r\n"},
      {"SystemAccount2", {{"Account", "Master"}, {"Action", "Inc"}, {"Amount", "7"}}, "Result=Ok\r\nBalance=7\r\nChange=7\r\n"},
      // The house accounts other than the master take their chips from it.
      {"SystemBalance", {}, "Result=Ok\r\nMaster=-5\r\nRing=4\r\nRake=0\r\nTourney=0\r\nEntryFee=1\r\nHouse=0\r\nPlayers=0\r\n"},
      {"SystemBalance2", {}, "Result=Ok\r\nMaster2=7\r\nRing2=0\r\nRake2=0\r\nTourney2=0\r\nEntryFee2=0\r\nHouse2=7\r\nPlayers2=0\r\n"},
      {"SystemGet", {{"Property", ""}}, "Result=Error\r\nError=Invalid System Property"},
      {"SystemGet", {{"Property", "NoSuchSetting"}}, "Result=Error\r\nError=Invalid System Property"},
      {"SystemGet", {{"Property", " sitename "}}, "Result=Ok\r\nValue=Test Site\r\n"},
      {"SystemSet", {{"Property", "Nope"}, {"Value", "x"}}, "Result=Error\r\nError=Invalid System Property"},
      {"SystemSet", {{"Property", "SiteName"}}, "Result=Error\r\nError=Value parameter missing"},
      {"SystemSet", {{"Property", "LogAPI"}, {"Value", "No"}}, "Result=Error\r\nError=Property is read-only from API"},
      {"SystemSet", {{"Property", "HTTPPort"}, {"Value", "81"}}, "Result=Error\r\nError=Property is read-only"},
      {"SystemSet", {{"Property", "APIPath"}, {"Value", "other"}}, "Result=Error\r\nError=Property is read-only"},
      {"SystemSet", {{"Property", "APIHash"}, {"Value", ""}}, "Result=Error\r\nError=You must specify an API Password if you want to enable the API feature"},
      {"SystemSet", {{"Value", "New Name"}, {"Property", "SiteName"}}, "Result=Ok"},
      {"SystemGet", {{"Property", "SiteName"}}, "Result=Ok\r\nValue=New Name\r\n"},
      {"SystemSet", {{"Property", "SiteDescription"}, {"Value", ""}}, "Result=Ok"},
      {"SystemLobbyMessage", {{"Message", "  "}}, "Result=Error\r\nError=Missing Message Property"},
      {"SystemLobbyMessage", {{"Message", "hi"}, {"Player", "nobody"}}, "Result=Error\r\nError=Account not found for nobody"},
      {"SystemLobbyMessage", {{"Message", "from fay"}, {"Player", "FAY"}}, "Result=Ok"},
      {"SystemLobbyMessage", {{"Message", "from the house"}}, "Result=Ok"},
      // No RebootCommand in the registry file: refused, nothing run.
      {"SystemReboot", {}, "Result=Error\r\nError=No restart command configured (RebootCommand in the registry file)"},
  };
  // Each plain answer is compared whole.
  for (const Case& c : cases) EXPECT_EQ(Api(c.command, c.params), c.plain) << c.command;

  // In JSON the numbers are raw; Ring is still 4 and a Get changes nothing.
  EXPECT_EQ(Api("SystemAccount", {{"Account", "Ring"}, {"Action", "Get"}}, true),
            R"({"Result":"Ok","Balance":4,"Change":0})");
  // "*" returns every property at once.
  const auto all = Lines(Api("SystemGet", {{"Property", "*"}}));
  EXPECT_EQ(all.at("SiteName"), "New Name");
  EXPECT_EQ(all.at("EnableAPI"), "Yes");
  // APIHash is returned exactly as stored, so it equals the fixture's hash with the same salt.
  EXPECT_EQ(all.at("APIHash"), SaltedHash(kPassword, "0A1B2C3D"));
  const auto stats = Lines(Api("SystemStats"));
  for (const char* name : {"Logins", "FilledSeats", "RunningRing", "RunningTrny", "Memory", "Threads", "CPU",
                           "UpSeconds", "UpTime", "LocalTime", "UTCTime", "DiskFree"})
    EXPECT_TRUE(stats.contains(name)) << name;
  // SystemStats reports the server's version string.
  EXPECT_EQ(stats.at("Version"), "7.31");
  // Only the length of LocalTime is fixed, 19 characters; its content changes.
  EXPECT_EQ(stats.at("LocalTime").size(), 19u);
  const TNameValues statsJson = ReadJsonObject(Api("SystemStats", {}, true));
  EXPECT_EQ(statsJson.Value("Version"), "7.31");
  // A password set through the API is stored as its salted hash, and
  // replaces the old one at once.
  EXPECT_EQ(Api("SystemSet", {{"Property", "APIHash"}, {"Value", "new password"}}), "Result=Ok");
  // The new password is accepted on the very next request. Reading APIHash back with it shows a
  // salted hash that CheckSaltedHash verifies against the plain text.
  const std::string stored =
      Lines(Call(Port(), {{"Command", "SystemGet"}, {"Password", "new password"}, {"Property", "APIHash"}}).body)["Value"];
  EXPECT_TRUE(CheckSaltedHash("new password", stored)) << stored;
  EXPECT_EQ(Call(Port(), {{"Command", "SystemStats"}, {"Password", kPassword}}, {.from = "127.0.0.8"}).body,
            "Result=Error\r\nError=Password is incorrect");
  // Both lobby messages, the one sent as fay and the house's, must reach the saved lobby chat.
  EXPECT_TRUE(WaitFor([&] {
    const std::string chat = server_.LobbyChatLog();
    return chat.find("from fay") != std::string::npos && chat.find("from the house") != std::string::npos;
  }, 5s)) << server_.LobbyChatLog();
}

// Needs its own server because the registry setting must be in place before start.
TEST(ApiReboot, RunsTheOperatorsCommandApartFromTheServer) {
  ServerProcess server;
  // The command's only effect is to create this file, so its appearance proves the command ran.
  const std::string marker = server.DataFolder() + "restart-requested";
  // The path is single-quoted so the shell sees it as one argument.
  server.SetRegistry("RebootCommand", "touch '" + marker + "'");
  StartOnlineWith(server, {{"EnableAPI", "Yes"}, {"APIHash", SaltedHash(kPassword, "0A1B2C3D")}});
  // Ok comes back on its own; the command's effect is awaited separately.
  EXPECT_EQ(Call(server.HttpPort(), {{"Command", "SystemReboot"}, {"Password", kPassword}}).body, "Result=Ok");
  // Polls up to 10 seconds for the marker file.
  EXPECT_TRUE(WaitFor([&] { return fs::exists(marker); }, 10s));
  // The server is still running, so running the command does not stop it.
  EXPECT_TRUE(server.Running());
}

}  // namespace
}  // namespace vl::testing
