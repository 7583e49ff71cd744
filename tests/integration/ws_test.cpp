// The WebSocket transport of the real server: the accept key, offline and
// rogue connections, the close codes 4000 to 4003, protocol errors, the
// frame size limit and WSS.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "integration/server_process.h"
#include "web_http/tls_client.h"
#include "web_http/web_client.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Client nonce sent as Sec-WebSocket-Key in the admin handshakes; the accept value the tests
// expect is the one the standard WebSocket handshake derives from this exact key, so changing it
// means changing both expected values.
const char* const kSampleKey = "dGhlIHNhbXBsZSBub25jZQ==";

// Settings stored before the first start, so one start sees them; the game
// server goes online.
void PresetOnline(const ServerProcess& server, std::map<std::string, std::string> settings) {
  // emplace keeps a value the caller already passed, so a test can override AutoStart or SiteName
  // through the map.
  settings.emplace("AutoStart", "Yes");
  settings.emplace("SiteName", "Test Site");
  // The data folder may not exist before the first start, and ExecSql needs it to create System.db
  // there.
  fs::create_directories(server.DataFolder());
  std::string sql =
      "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '7.00');"
      "CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT);";
  // Each setting becomes one more INSERT in the single SQL batch that ExecSql runs.
  for (const auto& [key, value] : settings) sql += "INSERT INTO Settings VALUES ('" + key + "', '" + value + "');";
  ExecSql(server.DataFolder() + "System.db", sql);
}

// Each test owns one ServerProcess; the test starts it and expects Stop to return 0 at the end.
class WsTest : public ::testing::Test {
 protected:
  std::string Host() const { return "127.0.0.1:" + std::to_string(server_.WsPort()); }
  // A player connection that passes the same-origin check.
  std::unique_ptr<TRawClient> Player(int* status) {
    auto c = std::make_unique<TRawClient>(server_.WsPort());
    *status = WsOpen(*c, WsRequest("/", Host(), "http://127.0.0.1:" + std::to_string(server_.HttpPort())));
    return c;
  }
  // The close code the server sends next, or -1 when it just closes.
  static int NextCloseCode(TRawClient& client) {
    auto frame = ReadServerFrame(client, 5s);
    if (!frame) return -1;
    // Opcode 8 is the WebSocket close frame; any other frame arriving first gives -2, which no
    // test expects.
    return frame->opcode == 8 ? frame->CloseCode() : -2;
  }

  ServerProcess server_;
};

TEST_F(WsTest, AdminAcceptedWhileOfflinePlayerAndRogueRefused) {
  ASSERT_TRUE(server_.Start()) << server_.Stderr();

  TRawClient admin(server_.WsPort());
  // The /admin path is upgraded even while the game server is offline, unlike the player path
  // below.
  admin.Send(WsRequest("/admin", Host(), "http://127.0.0.1", kSampleKey));
  auto reply = ReadHttpReply(admin);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 101);
  EXPECT_EQ(reply->Header("Upgrade"), "websocket");
  EXPECT_EQ(reply->Header("Connection"), "Upgrade");
  EXPECT_EQ(reply->Header("Sec-WebSocket-Accept"), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  // False here means the admin connection is still open half a second after the upgrade.
  EXPECT_FALSE(admin.WaitClosed(500ms));

  int status = -1;
  auto player = Player(&status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(player->Eof());

  TRawClient rogue(server_.WsPort());
  // This Origin lacks the HTTP port, so the same-origin check fails. The rejection shows only in
  // the event log, so the test polls it for up to 5 seconds.
  EXPECT_EQ(WsOpen(rogue, WsRequest("/", Host(), "http://127.0.0.1", "")), 0);
  EXPECT_TRUE(WaitFor(
      [&] {
        return server_.EventLog().find("|Connect|Rogue connection on port " + std::to_string(server_.WsPort()) +
                                       " rejected from 127.0.0.1") != std::string::npos;
      },
      5s))
      << server_.EventLog();
  EXPECT_TRUE(WaitFor([&] { return server_.EventLog().find("|Admin|Admin connection A-") != std::string::npos; }, 5s));
  EXPECT_EQ(server_.Stop(), 0);
}

TEST_F(WsTest, OriginTotalLimitAndSessionLimitCloseCodes) {
  // MaxWSConnections 1 leaves room for one player connection. MaxSessions 0 makes every Session
  // request end with 4003.
  PresetOnline(server_, {{"MaxWSConnections", "1"}, {"MaxSessions", "0"}});
  ASSERT_TRUE(server_.Start()) << server_.Stderr();

  // No Origin: answered, then closed with 4000.
  TRawClient noOrigin(server_.WsPort());
  // The upgrade itself succeeds; the refusal comes afterwards as a close frame.
  EXPECT_EQ(WsOpen(noOrigin, WsRequest("/", Host(), "")), 101);
  EXPECT_EQ(NextCloseCode(noOrigin), 4000);
  EXPECT_TRUE(noOrigin.WaitClosed(5s));

  int status = 0;
  auto first = Player(&status);
  ASSERT_EQ(status, 101);
  auto second = Player(&status);
  ASSERT_EQ(status, 101);
  // The no-origin connection has closed, so first holds the only slot and second is refused with
  // 4001.
  EXPECT_EQ(NextCloseCode(*second), 4001);
  EXPECT_TRUE(second->WaitClosed(5s));

  // A message other than Session is ignored; Session finds no room.
  first->Send(ClientFrame(R"({"Response":"Chat","Text":"hi"})"));
  // An ignored message must leave the connection open for at least 300 ms.
  EXPECT_FALSE(first->WaitClosed(300ms));
  first->Send(ClientFrame(R"({"Response":"Session","PNum":1})"));
  EXPECT_EQ(NextCloseCode(*first), 4003);
  EXPECT_TRUE(first->WaitClosed(5s));
  EXPECT_EQ(server_.Stop(), 0);
}

TEST_F(WsTest, PerAddressLimitProtocolErrorsAndTheFrameSizeLimit) {
  PresetOnline(server_, {{"MaxWSConnectionsIP", "1"}, {"MaxSessions", "0"}});
  ASSERT_TRUE(server_.Start()) << server_.Stderr();

  int status = 0;
  {
    auto first = Player(&status);
    ASSERT_EQ(status, 101);
    auto second = Player(&status);
    ASSERT_EQ(status, 101);
    EXPECT_EQ(NextCloseCode(*second), 4002);

    // 65536 bytes are one accepted message: the Session after it is read.
    const std::string prefix = R"({"Response":"Chat","Pad":")", suffix = "\"}";
    // The pad is sized so the whole JSON text is exactly 65536 bytes: prefix plus (65536 minus
    // prefix and suffix) padding bytes plus suffix.
    first->Send(ClientFrame(prefix + std::string(65536 - prefix.size() - suffix.size(), 'p') + suffix));
    first->Send(ClientFrame(R"({"Response":"Session"})"));
    // Getting 4003 proves the Session frame after the maximum-size frame was parsed as a message
    // of its own.
    EXPECT_EQ(NextCloseCode(*first), 4003);
  }

  struct Bad {
    const char* what;
    std::string frame;
  };
  // Three frames the server is expected to drop the connection on: one byte over the limit, an
  // opcode 9 frame, and a client frame sent without masking (the false argument).
  const Bad bad[] = {{"65537 bytes", ClientFrame(std::string(65537, 'x'))},
                     {"ping", ClientFrame("are you there", 9)},
                     {"unmasked", ClientFrame(R"({"Response":"Session"})", 1, false)}};
  for (const auto& b : bad) {
    // The per-address slot frees once the previous connection has ended.
    std::unique_ptr<TRawClient> client;
    ASSERT_TRUE(WaitFor(
        [&] {
          client = Player(&status);
          // A slot counts as won only when the upgrade succeeded, no frame such as a 4002 close
          // arrives within 300 ms, and the socket is still open. Each retry replaces client, so
          // the previous attempt is destroyed.
          return status == 101 && !ReadServerFrame(*client, 300ms) && !client->Eof();
        },
        10s))
        << b.what;
    client->Send(b.frame);
    // Had the bad frame been tolerated, this Session would draw 4003; getting -1 shows the server
    // closed on the bad frame.
    client->Send(ClientFrame(R"({"Response":"Session"})"));
    EXPECT_EQ(NextCloseCode(*client), -1) << b.what;  // closed without a close frame
    EXPECT_TRUE(client->Eof()) << b.what;
  }
  EXPECT_EQ(server_.Stop(), 0);
}

TEST_F(WsTest, WssAcceptsTheAdminHandshake) {
  TempDir certs;
  TTlsPorts tlsPorts;
  ASSERT_TRUE(EnableTls(server_, certs.Path(), tlsPorts));
  // EnableTls writes certificates into the temporary folder and fills tlsPorts; the wss port is
  // read before the server starts.
  const int wssPort = tlsPorts.wss;
  ASSERT_TRUE(server_.Start()) << server_.Stderr();

  TTlsClient tls(wssPort);
  tls.Send(WsRequest("/admin", "localhost:" + std::to_string(wssPort), "https://localhost", kSampleKey));
  const std::string head = tls.ReadUntil("\r\n\r\n");
  // The raw response head is read up to the blank line. The accept header is matched together with
  // its CRLF, so a longer value would also fail.
  EXPECT_TRUE(head.starts_with("HTTP/1.1 101 Switching Protocols\r\n")) << head;
  EXPECT_NE(head.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"), std::string::npos) << head;
  EXPECT_EQ(server_.Stop(), 0);
}

}  // namespace
}  // namespace vl::testing
