// The HTTP front of the real server: the admin page while offline and 503
// for the client side, the client page with its headers and parameters,
// 304, the 404 texts, the 429 page, WebRoot containment, keep-alive and
// HTTPS.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "integration/server_process.h"
#include "web_http/tls_client.h"
#include "web_http/web_client.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Settings stored before the first start, so one start sees them.
void PresetSettings(const ServerProcess& server, const std::map<std::string, std::string>& settings) {
  fs::create_directories(server.DataFolder());
  std::string sql =
      "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '7.00');"
      "CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT);";
  for (const auto& [key, value] : settings) sql += "INSERT INTO Settings VALUES (" + Quote(key) + ", " + Quote(value) + ");";
  ExecSql(server.DataFolder() + "System.db", sql);
}

// True once the server has read everything the client sent on its
// connection: the server's side holds nothing unread (its receive queue in
// /proc/net/tcp). The server counts a connection in the same step in which
// it reads its request line.
bool ServerHasReadAll(int serverPort, const TRawClient& client) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(client.Fd(), reinterpret_cast<sockaddr*>(&local), &length) != 0) return false;
  const unsigned long clientPort = ntohs(local.sin_port);
  const auto port = [](const std::string& address) { return std::stoul(address.substr(address.find(':') + 1), nullptr, 16); };
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, here, there, state, queues;
    fields >> slot >> here >> there >> state >> queues;
    if (port(here) == static_cast<unsigned long>(serverPort) && port(there) == clientPort)
      return std::stoul(queues.substr(queues.find(':') + 1), nullptr, 16) == 0;
  }
  return false;
}

// Online with a site name.
std::map<std::string, std::string> Online(std::map<std::string, std::string> more = {}) {
  more.emplace("AutoStart", "Yes");
  more.emplace("SiteName", "Test Site");
  return more;
}

std::string RawGet(int port, const std::string& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

TEST(Http, AdminPageWhileOfflineAnd503ForTheClientSide) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Stderr();

  auto admin = HttpGet(server.HttpPort(), "/admin");
  ASSERT_TRUE(admin);
  EXPECT_EQ(admin->status, 200);
  EXPECT_EQ(admin->Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(admin->body.find("<title>Velloran Admin</title>"), std::string::npos);
  EXPECT_NE(admin->body.find("params.wsPort = " + std::to_string(server.WsPort()) + ";"), std::string::npos);
  auto script = HttpGet(server.HttpPort(), "/AdminSource?Name=AdminMinJs");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->Header("Content-Type"), "application/javascript; charset=utf-8");

  for (const char* target : {"/", "/Image?Name=Logo", "/Source?Name=PokerMinJs", "/api?Command=Ping", "/index.html"}) {
    auto reply = HttpGet(server.HttpPort(), target);
    ASSERT_TRUE(reply) << target;
    EXPECT_EQ(reply->status, 503) << target;
  }
  EXPECT_EQ(server.Stop(), 0);
}

TEST(Http, ClientPageHeadersParametersAndFiles) {
  ServerProcess server;
  PresetSettings(server, Online({{"KeepAlive", "Yes"}, {"LogResource", "Yes"}}));
  ASSERT_TRUE(server.Start()) << server.Stderr();
  const int port = server.HttpPort();

  TRawClient client(port);
  client.Send(RawGet(port, "/?LoginName=alice&TableName=Table%201&TableType=R&GUIMode=Mobile"));
  auto page = ReadHttpReply(client);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(page->Header("Cache-Control"), "no-cache, no-store, must-revalidate");
  EXPECT_TRUE(std::regex_match(page->Header("Last-Modified"),
                               std::regex(R"([A-Z][a-z]{2}, \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d GMT)")))
      << page->Header("Last-Modified");
  EXPECT_EQ(page->Header("Connection"), "keep-alive");
  for (const std::string& text : std::vector<std::string>{
           "<title>Test Site</title>", "params.packetPort = " + std::to_string(server.WsPort()) + ";",
        std::string("params.useSSL = \"No\";"), std::string("params.loginName = \"alice\";"),
        std::string("params.tableName = \"Table 1\";"), std::string("params.tableType = \"R\";"),
        std::string("params.guiMode = \"mobile\";"), std::string("params.language = 0;")})
    EXPECT_NE(page->body.find(text), std::string::npos) << text;

  // Every source link of the page answers, on the same kept-alive connection.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page->body, m, std::regex(R"(Source\?Name=PokerMinJs&amp;Ver=7\.31&amp;Crc=([0-9A-F]{8}))")));
  const std::string crc = m[1];
  for (const char* name : {"PokerMinJs", "PokerMinCss", "JQueryMinJs", "ClientHtm", "Manifest"}) {
    client.Send(RawGet(port, std::string("/Source?Name=") + name + "&Ver=7.31&Crc=" + crc));
    auto source = ReadHttpReply(client);
    ASSERT_TRUE(source) << name;
    EXPECT_EQ(source->status, 200) << name;
    EXPECT_FALSE(source->body.empty()) << name;
  }

  // A repeated request with the file's time gets 304.
  auto image = HttpGet(port, "/Image?Name=Logo");
  ASSERT_TRUE(image);
  ASSERT_EQ(image->status, 200);
  EXPECT_EQ(image->Header("Content-Type"), "image/png; charset=utf-8");
  EXPECT_EQ(image->body.substr(1, 3), "PNG");
  auto again = HttpGet(port, "/Image?Name=Logo", {"If-Modified-Since: " + image->Header("Last-Modified")});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_TRUE(again->body.empty());
  EXPECT_TRUE(WaitFor([&] { return server.EventLog().find("|Resource|Logo served to 127.0.0.1 in ") != std::string::npos; }, 5s))
      << server.EventLog();

  // The 404 texts.
  struct NotFound {
    const char* target;
    const char* body;
  };
  for (const NotFound nf : {NotFound{"/NoSuchPage.html", "Invalid command: /nosuchpage.html"},
                            NotFound{"/adminstuff", "Invalid admin command: /adminstuff"},
                            NotFound{"/Image?Name=Nope", ""}, NotFound{"/Sound?Name=beep.wav", ""}}) {
    auto reply = HttpGet(port, nf.target);
    ASSERT_TRUE(reply) << nf.target;
    EXPECT_EQ(reply->status, 404) << nf.target;
    if (*nf.body) {
      EXPECT_EQ(reply->body, nf.body) << nf.target;
    }
  }
  EXPECT_EQ(server.Stop(), 0);
}

TEST(Http, RefusedConnectionGetsThe429PageInTheDefaultLanguage) {
  ServerProcess server;
  PresetSettings(server, {{"MaxHTTPConnections", "1"}, {"Language1", "Yes"}});
  ExecSql(server.DataFolder() + "Language.db",
          "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '7.00');"
          "CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, Lang4 TEXT, Lang5 TEXT);"
          "INSERT INTO Language VALUES ('ConnectHTTPMax', 'Zu viele Verbindungen', '', '', '', '');");
  ASSERT_TRUE(server.Start()) << server.Stderr();
  const int port = server.HttpPort();

  // A connection that has sent its request line is counted while it is
  // still sending its head; the next one is then refused. The probe follows
  // once the server has read the first one's line; should the probe still
  // be counted first, the pair is tried again.
  std::string refusedText;
  ASSERT_TRUE(WaitFor(
      [&] {
        TRawClient first(port);
        first.Send("GET / HTTP/1.1\r\n");
        if (!WaitFor([&] { return ServerHasReadAll(port, first); }, 5s)) return false;
        TRawClient next(port);
        next.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n");
        next.WaitClosed(5s);
        refusedText = next.Buffer();
        return refusedText.starts_with("HTTP/1.1 429");
      },
      30s));
  EXPECT_EQ(refusedText,
            "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/html\r\n\r\n"
            "<html><body><h1>Zu viele Verbindungen</h1></body></html>\r\n");

  // The console's requests are never counted.
  auto admin = HttpGet(port, "/admin");
  ASSERT_TRUE(admin);
  EXPECT_EQ(admin->status, 200);
  EXPECT_EQ(server.Stop(), 0);
}

// A connection whose first line asks for the admin path is the console's:
// it is let in while the connection limit refuses everyone else. A blank
// admin path exempts only what starts with "/admin" (it would match every
// request).
TEST(Http, TheAdminPathIsExemptFromTheConnectionLimit) {
  struct Case {
    std::string adminPath, target, shows;
  };
  const Case cases[] = {{"Back0ffice", "/back0FFICE", "<title>Velloran Admin</title>"},
                        {"", "/AdminSource?Name=AdminMinJs", "function"}};
  for (const auto& [adminPath, target, shows] : cases) {
    SCOPED_TRACE("AdminPath \"" + adminPath + "\"");
    ServerProcess server;
    server.SetRegistry("AdminPath", adminPath);
    PresetSettings(server, {{"MaxHTTPConnections", "1"}});
    ASSERT_TRUE(server.Start()) << server.Stderr();
    const int port = server.HttpPort();
    const auto ask = [port](const std::string& path) {
      TRawClient client(port);
      client.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nConnection: close\r\n\r\n");
      client.WaitClosed(5s);
      return client.Buffer();
    };
    // While one counted connection is held: another player's request is
    // refused, the admin path in any letter case is served.
    std::string admin;
    ASSERT_TRUE(WaitFor(
        [&] {
          TRawClient held(port);
          held.Send("GET / HTTP/1.1\r\n");
          if (!WaitFor([&] { return ServerHasReadAll(port, held); }, 5s)) return false;
          if (!ask("/").starts_with("HTTP/1.1 429")) return false;
          admin = ask(target);
          return true;
        },
        15s));
    EXPECT_TRUE(admin.starts_with("HTTP/1.1 200")) << admin.substr(0, 200);
    EXPECT_NE(admin.find(shows), std::string::npos);
    EXPECT_EQ(server.Stop(), 0);
  }
}

TEST(Http, WebRootRefusesEverythingOutsideItsFolder) {
  ServerProcess server;
  PresetSettings(server, Online());
  fs::create_directories(server.DataFolder() + "WebRoot/docs");
  std::ofstream(server.DataFolder() + "WebRoot/docs/help.html") << "<p>help</p>";
  std::ofstream(server.DataFolder() + "secret.txt") << "secret";
  fs::create_symlink(server.DataFolder() + "secret.txt", server.DataFolder() + "WebRoot/link.txt");
  ASSERT_TRUE(server.Start()) << server.Stderr();
  const int port = server.HttpPort();

  auto help = HttpGet(port, "/docs/help.html");
  ASSERT_TRUE(help);
  EXPECT_EQ(help->status, 200);
  EXPECT_EQ(help->body, "<p>help</p>");
  EXPECT_EQ(help->Header("Content-Type"), "text/html; charset=utf-8");

  for (const char* target : {"/../secret.txt", "/docs/../../secret.txt", "/%2e%2e/secret.txt", "/..%5csecret.txt",
                             "/..%2fsecret.txt", "/link.txt", "/docs", "/../System.db"}) {
    auto reply = HttpGet(port, target);
    ASSERT_TRUE(reply) << target;
    EXPECT_EQ(reply->status, 404) << target;
    EXPECT_TRUE(reply->body.starts_with("Invalid command: ")) << target << ": " << reply->body;
    EXPECT_NE(reply->body, "secret") << target;
  }

  // Names are UTF-8; a path holding a control character or bytes that are
  // not UTF-8 is refused before any route, and never echoed.
  std::ofstream(server.DataFolder() + "WebRoot/docs/caf\xC3\xA9.html") << "<p>accent</p>";
  auto cafe = HttpGet(port, "/docs/caf%C3%A9.html");
  ASSERT_TRUE(cafe);
  EXPECT_EQ(cafe->status, 200);
  EXPECT_EQ(cafe->body, "<p>accent</p>");
  for (const char* target : {"/docs/help.html%00.txt", "/docs/caf%E9.html", "/a%0d%0aSet-Cookie:%20x=1", "/a%7F",
                             "/a%C2%9B31m"}) {
    auto reply = HttpGet(port, target);
    ASSERT_TRUE(reply) << target;
    EXPECT_EQ(reply->status, 400) << target;
    EXPECT_EQ(reply->body, "Invalid path") << target;
  }
  EXPECT_EQ(server.Stop(), 0);
}

TEST(Http, HttpsServesTheAdminPageWithTheSecureParameters) {
  ServerProcess server;
  TempDir certs;
  TTlsPorts tlsPorts;
  ASSERT_TRUE(EnableTls(server, certs.Path(), tlsPorts));
  const int httpsPort = tlsPorts.https, wssPort = tlsPorts.wss;
  ASSERT_TRUE(server.Start()) << server.Stderr();

  TTlsClient tls(httpsPort);
  tls.Send("GET /admin HTTP/1.1\r\nHost: localhost:" + std::to_string(httpsPort) + "\r\nConnection: close\r\n\r\n");
  const std::string answer = tls.ReadToEnd();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer.substr(0, 200);
  EXPECT_NE(answer.find("params.useSSL = \"Yes\";"), std::string::npos);
  EXPECT_NE(answer.find("params.wsPort = " + std::to_string(wssPort) + ";"), std::string::npos);
  EXPECT_EQ(server.Stop(), 0);
}

}  // namespace
}  // namespace vl::testing
