// The HTTP connection over a real loopback socket: keep-alive, the byte
// counters, the admission check with its 429 page and the admin exemption,
// and the bounds on what a client may send.

#include "web/http/http_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/logs/log_data.h"
#include "lang/lang_list.h"
#include "web/connect/connect_data.h"
#include "web_http/test_server.h"
#include "web_http/web_client.h"
#include "web_http/web_test_support.h"

namespace vl::testing {
namespace {

using namespace std::chrono_literals;

bool WaitForCount(std::size_t n) {
  return ConnectData().WaitForCounts([n](std::size_t http, std::size_t) { return http >= n; }, 5s);
}

class HttpServerTest : public ::testing::Test {
 protected:
  THttpLimits limits_;
  std::atomic<bool> keepAlive_{true};
  TOnlineServer online_;
  std::unique_ptr<TTestServer> server_;

  void StartServer(const char* address = "127.0.0.1") {
    server_ = std::make_unique<TTestServer>(
        [this](boost::asio::ip::tcp::socket socket) {
          ServeHttp(online_.Front(), std::move(socket), nullptr, [this] { return keepAlive_.load(); }, limits_);
        },
        address);
  }
  int Port() const { return server_->Port(); }
};

TEST_F(HttpServerTest, KeepAliveFollowsTheSwitchAtEachAnswer) {
  StartServer();
  TRawClient client(Port());
  const std::string request = "GET /image?Name=Seat HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  client.Send(request + request);  // two pipelined requests
  for (int i = 0; i < 2; ++i) {
    auto reply = ReadHttpReply(client);
    ASSERT_TRUE(reply) << i;
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->Header("Connection"), "keep-alive");
    EXPECT_EQ(reply->Header("Content-Type"), "image/png; charset=utf-8");
  }
  keepAlive_ = false;
  client.Send(request);
  auto last = ReadHttpReply(client);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->Header("Connection"), "close");
  EXPECT_TRUE(client.WaitClosed(5s));

  // An HTTP/1.0 client without keep-alive is closed after its answer.
  keepAlive_ = true;
  TRawClient old(Port());
  old.Send("GET /admin HTTP/1.0\r\n\r\n");
  ASSERT_TRUE(ReadHttpReply(old));
  EXPECT_TRUE(old.WaitClosed(5s));
}

TEST_F(HttpServerTest, EveryBufferCountsInTheByteTotals) {
  keepAlive_ = false;
  StartServer();
  GlobalVar().ResetBytesIn();
  GlobalVar().ResetBytesOut();
  const std::string request = "GET /source?Name=PokerMinCss HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  TRawClient client(Port());
  client.Send(request);
  ASSERT_TRUE(client.WaitClosed(5s));
  const std::size_t received = client.Buffer().size();
  ASSERT_GT(received, 100u);
  // The counters move on the server's threads just before the close.
  EXPECT_EQ(GlobalVar().BytesIn(), request.size());
  EXPECT_EQ(GlobalVar().BytesOut(), received);
}

TEST_F(HttpServerTest, MappedIPv4PeersAreWrittenAsDottedQuads) {
  ScopedSetting logResources(vtLogResource, "Yes");
  TLogWatch log;
  try {
    StartServer("::");
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no IPv6 here: " << e.what();
  }
  auto reply = HttpGet(Port(), "/image?Name=Seat");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_TRUE(log.WaitFor("|Resource|Seat served to 127.0.0.1 in ")) << LogData().GetAllEvents();
}

TEST_F(HttpServerTest, HeadAnswersWithoutTheBody) {
  StartServer();
  TRawClient client(Port());
  client.Send("HEAD /image?Name=Seat HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /admin HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(client.WaitFor("\r\n\r\n"));
  const std::string head = client.Take(client.Buffer().find("\r\n\r\n") + 4);
  EXPECT_NE(head.find("Content-Length: "), std::string::npos);
  // The next bytes are the second answer, not an image.
  auto second = ReadHttpReply(client);
  ASSERT_TRUE(second);
  EXPECT_NE(second->body.find("Velloran Admin"), std::string::npos);
}

TEST_F(HttpServerTest, RefusedConnectionsGetThe429PageAndAdminIsExempt) {
  ScopedSetting max(vtMaxHTTPConnections, "1");
  limits_.refuseDelayMs = 100;
  StartServer();
  TRawClient first(Port());
  first.Send("GET / HTTP/1.1\r\n");  // admitted, still sending its head
  ASSERT_TRUE(WaitForCount(1));

  TRawClient refused(Port());
  refused.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(refused.WaitClosed(5s));
  EXPECT_EQ(refused.Buffer(),
            "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/html\r\n\r\n"
            "<html><body><h1>Exceeded Max HTTP Connections</h1></body></html>\r\n");

  for (const char* line : {"GET /admin HTTP/1.1", "get /AdminSource?Name=AdminMinJs HTTP/1.1"}) {
    TRawClient admin(Port());
    admin.Send(std::string(line) + "\r\nHost: x\r\n\r\n");
    auto reply = ReadHttpReply(admin);
    ASSERT_TRUE(reply) << line;
    EXPECT_EQ(reply->status, 200) << line;
  }

  ScopedSetting total(vtMaxHTTPConnections, "0"), perIP(vtMaxHTTPConnectionsIP, "1");
  TRawClient refusedIP(Port());
  refusedIP.Send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(refusedIP.WaitClosed(5s));
  EXPECT_NE(refusedIP.Buffer().find("<h1>Exceeded Max HTTP Connections per IP</h1>"), std::string::npos);
}

TEST_F(HttpServerTest, ClientsCannotHoldMemoryOrTheConnection) {
  limits_.requestMs = 300;
  StartServer();
  // A first line that never ends.
  TRawClient endless(Port());
  endless.Send(std::string(20000, 'A'));
  ASSERT_TRUE(endless.WaitClosed(5s));
  EXPECT_TRUE(endless.Buffer().starts_with("HTTP/1.1 4")) << endless.Buffer().substr(0, 40);

  // A head larger than the limit.
  TRawClient big(Port());
  big.Send("GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'b') + "\r\n\r\n");
  auto reply = ReadHttpReply(big);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 431);

  // A body over the limit.
  limits_.body = 1000;
  TRawClient post(Port());
  post.Send("POST /api HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'x'));
  reply = ReadHttpReply(post);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 413);

  // Silence, before the first line and between requests.
  TRawClient silent(Port());
  EXPECT_TRUE(silent.WaitClosed(3s));
  TRawClient idle(Port());
  idle.Send("GET /admin HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_TRUE(ReadHttpReply(idle));
  EXPECT_TRUE(idle.WaitClosed(3s));

  TRawClient garbage(Port());
  garbage.Send("NOT HTTP AT ALL\r\n\r\n");
  reply = ReadHttpReply(garbage);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 400);
}

// A client still sending an oversized body when its 413 comes must be able
// to finish sending and read the answer: the server reads and drops the
// rest instead of closing on it (which would reset the connection).
TEST_F(HttpServerTest, ARefusedBodyStillArrivingIsDrainedNotReset) {
  limits_.body = 1000;
  StartServer();
  TRawClient post(Port());
  post.Send("POST /api HTTP/1.1\r\nHost: x\r\nContent-Length: 400000\r\n\r\n" + std::string(2000, 'x'));
  ASSERT_TRUE(post.WaitFor("\r\n\r\n"));
  EXPECT_TRUE(post.Buffer().starts_with("HTTP/1.1 413")) << post.Buffer().substr(0, 40);
  // The rest of the body goes on arriving after the answer.
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(20ms);
    ASSERT_NO_THROW(post.Send(std::string(19900, 'x'))) << "chunk " << i;
  }
  post.Shutdown();
  EXPECT_TRUE(post.WaitClosed(5s));
  EXPECT_TRUE(post.Buffer().starts_with("HTTP/1.1 413"));
}

}  // namespace
}  // namespace vl::testing
