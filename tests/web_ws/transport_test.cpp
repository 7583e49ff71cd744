// The WebSocket transport over real loopback sockets with stand-in session
// registries: session creation, the pass limit, reconnection (accepted and
// refused), keep-alive passes, failures, admin sessions, and the bounds on
// what a client may send.

#include "web/ws/ws_server.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "lang/lang_list.h"
#include "web/connect/connect_data.h"
#include "web/ws/ws_session.h"
#include "web_http/test_server.h"
#include "web_http/web_client.h"
#include "web_http/web_test_support.h"

namespace vl::testing {
namespace {

using namespace std::chrono_literals;

// Every change the transport makes to the fakes below signals it.
TSignal& Changes() {
  // One signal shared by every fake and every test in this file; a function-local static so all of
  // them reach the same object.
  static TSignal signal;
  return signal;
}

// Waits until what the transport does on its threads makes pred true.
template <class Pred>
bool Eventually(Pred pred, std::chrono::milliseconds limit = 5s) {
  // Rechecks pred after each Notify from a fake, so a test wakes as soon as the state it needs
  // appears, or fails after the limit.
  return Changes().WaitUntil(pred, limit);
}

// A player session that records what the transport asks of it. It does not
// check which connection calls it, so the transport's own guarantees show.
class FakeSession : public IPlayerSession {
 public:
  explicit FakeSession(std::string id, TWsConnectionPtr connection) : id_(std::move(id)), connection_(std::move(connection)) {}

  // Counts each call per connection, then takes at most one queued message; returns true only when
  // a message was taken and the write succeeded, so false tells the transport the queue is empty
  // or the write failed.
  bool QueueSend(IWsConnection& via) override {
    std::string text;
    bool taken = false;
    {
      std::lock_guard lock(m_);
      sendCalls_[&via]++;
      if (!queue_.empty()) {
        text = queue_.front();
        queue_.pop_front();
        ++sent_;
        taken = true;
      }
    }
    // Notified after leaving m_, as TSignal asks, so a waiter whose predicate takes m_ is not
    // blocked by this call.
    Changes().Notify();
    // The write happens outside the lock, so a connection calling back into the session cannot
    // deadlock on m_.
    return taken && via.SendText(text);
  }

  void ProcessPacket(const TNameValues& packet, const TWsConnectionPtr& via) override {
    const std::string response = packet.Value("Response");
    TWsConnectionPtr wake;
    {
      std::lock_guard lock(m_);
      // Records each response with the count of messages already sent, so "Probe@100" shows the
      // probe arrived after exactly 100 writes.
      processed_.push_back(response + "@" + std::to_string(sent_));
      processedBy_.push_back(via.get());
      // The record above is kept before the throw; the lock_guard releases m_ as the exception
      // leaves.
      if (response == "Boom") throw std::runtime_error("bad packet");
      if (response == "Session") {
        // A Session packet fills the queue with msg0, msg1, ... up to Queue entries (none when
        // Queue is absent).
        const int n = std::stoi(packet.Value("Queue", "0"));
        for (int i = 0; i < n; ++i) queue_.push_back("msg" + std::to_string(i));
        // The connection is woken only after m_ is released, so its pass can call QueueSend
        // without deadlock.
        wake = connection_;
      }
      // Only the connection named by SetReconnection is judged, and only once: the reset makes a
      // second Reconnect on it skip this block.
      if (response == "Reconnect" && via == reconnection_) {
        reconnection_.reset();
        if (packet.Value("ReconKey") == "good") {
          connection_ = via;
        } else {
          rejected_ = via;
        }
      }
    }
    Changes().Notify();
    if (wake) wake->Wake();
    if (response == "Reconnect") {
      // A rejected connection is told to disconnect; any other Reconnect binds that connection to
      // this session's ID.
      if (rejected_ == via)
        via->SendKillMessage("Connection error. Refresh your browser page and login again.");
      else
        via->BindSession(id_);
    }
  }

  // The transport calls this before handing over a Reconnect packet, marking which connection may
  // take the session over.
  void SetReconnection(const TWsConnectionPtr& via) override {
    {
      std::lock_guard lock(m_);
      reconnection_ = via;
    }
    Changes().Notify();
  }

  void Disconnected(IWsConnection& via) override {
    {
      std::lock_guard lock(m_);
      disconnectedBy_.push_back(&via);
    }
    Changes().Notify();
  }

  // Queues a text and wakes the current connection, as a table thread would.
  void Post(const std::string& text) {
    // The connection is read under the lock but woken outside it, matching what a table thread
    // would do.
    TWsConnectionPtr c;
    {
      std::lock_guard lock(m_);
      queue_.push_back(text);
      c = connection_;
    }
    c->Wake();
  }

  std::vector<std::string> Processed() {
    std::lock_guard lock(m_);
    return processed_;
  }
  std::vector<const IWsConnection*> DisconnectedBy() {
    std::lock_guard lock(m_);
    return disconnectedBy_;
  }
  int SendCalls(const IWsConnection* via) {
    std::lock_guard lock(m_);
    return sendCalls_[via];
  }
  TWsConnectionPtr Connection() {
    std::lock_guard lock(m_);
    return connection_;
  }
  const std::string& ID() const { return id_; }

 private:
  std::mutex m_;
  std::string id_;
  TWsConnectionPtr connection_, reconnection_, rejected_;
  std::deque<std::string> queue_;
  int sent_ = 0;
  std::vector<std::string> processed_;
  std::vector<const IWsConnection*> processedBy_, disconnectedBy_;
  std::map<const IWsConnection*, int> sendCalls_;
};

// A registry keyed by session ID; Create also logs each creation so tests can check the arguments
// it was given.
class FakeSessions : public IPlayerSessions {
 public:
  int Count() override {
    std::lock_guard lock(m_);
    return static_cast<int>(sessions_.size());
  }
  std::shared_ptr<IPlayerSession> Create(const TWsConnectionPtr& connection, const std::string& proxyIP,
                                         const std::string& ip, const std::string& id) override {
    auto s = std::make_shared<FakeSession>(id, connection);
    {
      std::lock_guard lock(m_);
      sessions_[id] = s;
      // Each record reads "id|ip|proxyIP|connection's SessionID"; OpenSession and the first test
      // split on '|'.
      created_.push_back(id + "|" + ip + "|" + proxyIP + "|" + connection->SessionID());
    }
    Changes().Notify();
    return s;
  }
  std::shared_ptr<IPlayerSession> Find(const std::string& id) override { return Get(id); }

  std::shared_ptr<FakeSession> Get(const std::string& id) {
    std::lock_guard lock(m_);
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second;
  }
  std::shared_ptr<FakeSession> Only() {
    std::lock_guard lock(m_);
    // Returns null unless exactly one session exists, so a test using it also checks that no extra
    // session was made.
    return sessions_.size() == 1 ? sessions_.begin()->second : nullptr;
  }
  std::vector<std::string> Created() {
    std::lock_guard lock(m_);
    return created_;
  }

 private:
  std::mutex m_;
  std::map<std::string, std::shared_ptr<FakeSession>> sessions_;
  std::vector<std::string> created_;
};

// Answers each packet with "echo " plus its Command, handed out one per ReleasePacket call after
// waking the connection.
class FakeAdmin : public IAdminSession {
 public:
  bool ReleasePacket(IWsConnection& via) override {
    std::lock_guard lock(m_);
    if (queue_.empty()) return false;
    const std::string text = queue_.front();
    queue_.pop_front();
    return via.SendText(text);
  }
  void ProcessPacket(const TNameValues& packet, const TWsConnectionPtr& via) override {
    {
      std::lock_guard lock(m_);
      queue_.push_back("echo " + packet.Value("Command"));
    }
    via->Wake();
  }

 private:
  std::mutex m_;
  std::deque<std::string> queue_;
};

class FakeAdmins : public IAdminSessions {
 public:
  std::shared_ptr<IAdminSession> Create(const TWsConnectionPtr&, const std::string&, const std::string& ip,
                                        const std::string& id) override {
    std::shared_ptr<IAdminSession> session = std::make_shared<FakeAdmin>();
    {
      std::lock_guard lock(m_);
      sessions_[id] = {session, ip};
      lastID_ = id;
    }
    Changes().Notify();
    return session;
  }
  std::shared_ptr<IAdminSession> Find(const std::string& id) override {
    std::lock_guard lock(m_);
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : it->second.first;
  }
  std::optional<TRemoved> Remove(const std::string& id) override {
    std::optional<TRemoved> removed;
    {
      std::lock_guard lock(m_);
      auto it = sessions_.find(id);
      if (it == sessions_.end()) return std::nullopt;
      // Reports "root" as the user together with the IP stored at creation; the admin test looks
      // for both in the disconnect log line.
      removed = TRemoved{"root", it->second.second};
      sessions_.erase(it);
    }
    Changes().Notify();
    return removed;
  }
  std::string LastID() {
    std::lock_guard lock(m_);
    return lastID_;
  }

 private:
  std::mutex m_;
  std::string lastID_;
  std::map<std::string, std::pair<std::shared_ptr<IAdminSession>, std::string>> sessions_;
};

// Members are destroyed in reverse order, so online_ and its restored settings outlive the server,
// the registries and maxSessions_.
class TransportTest : public ::testing::Test {
 protected:
  TransportTest() {
    // A short close delay keeps the protocol-error tests quick; tests that change limits_ do so
    // before Start.
    limits_.closeDelayMs = 100;
    front_.Hosts().SetPlayerSessions(sessions_);
    front_.Hosts().SetAdminSessions(admins_);
  }
  // Releasing the registries before server_ ends the sessions, and with them their connections,
  // first.
  ~TransportTest() override {
    // Sessions hold their connections, whose timers belong to the server's
    // io_context: let them go while that context still exists.
    front_.Hosts().SetPlayerSessions(nullptr);
    front_.Hosts().SetAdminSessions(nullptr);
    sessions_.reset();
    admins_.reset();
    server_.reset();
  }

  void Start() {
    // Each accepted loopback socket is served by the WebSocket transport with this fixture's front
    // and limits.
    server_ = std::make_unique<TTestServer>(
        [this](boost::asio::ip::tcp::socket socket) { ServeWebSocket(front_, std::move(socket), nullptr, limits_); });
  }
  std::unique_ptr<TRawClient> Open(const std::string& path = "/") {
    auto client = std::make_unique<TRawClient>(server_->Port());
    const int status = WsOpen(*client, WsRequest(path, "127.0.0.1:" + std::to_string(server_->Port()), "http://127.0.0.1"));
    EXPECT_EQ(status, 101);
    return client;
  }
  // A client with a new session whose queue starts with `queued` messages.
  std::unique_ptr<TRawClient> OpenSession(std::shared_ptr<FakeSession>& session, int queued = 0) {
    auto client = Open();
    const auto before = sessions_->Created().size();
    client->Send(ClientFrame(R"({"Response":"Session","Queue":")" + std::to_string(queued) + "\"}"));
    EXPECT_TRUE(Eventually([&] { return sessions_->Created().size() > before; }));
    // The session ID is the first field of the newest creation record.
    const std::string id = sessions_->Created().back().substr(0, sessions_->Created().back().find('|'));
    session = sessions_->Get(id);
    // Created before it handles the packet that created it: wait for that too,
    // so what the test sends next comes after it.
    EXPECT_TRUE(Eventually([&] { return !session->Processed().empty(); }));
    return client;
  }

  TOnlineServer online_;
  TWsFront front_;
  ScopedSetting maxSessions_{vtMaxSessions, "10"};
  TWsLimits limits_;
  std::shared_ptr<FakeSessions> sessions_ = std::make_shared<FakeSessions>();
  std::shared_ptr<FakeAdmins> admins_ = std::make_shared<FakeAdmins>();
  std::unique_ptr<TTestServer> server_;
};

// A chat sent before any session exists must be dropped, and a pass must write no more than 100
// messages.
TEST_F(TransportTest, SessionMessageCreatesTheSessionAndPassesWriteAtMost100) {
  Start();
  auto client = Open();
  client->Send(ClientFrame(R"({"Response":"Chat","Text":"early"})"));
  // Both frames in one write: the probe is read in the pass after the
  // session's 250 messages were queued.
  client->Send(ClientFrame(R"({"Response":"Session","Queue":"250"})") + ClientFrame(R"({"Response":"Probe"})"));
  for (int i = 0; i < 250; ++i) {
    auto frame = ReadServerFrame(*client);
    ASSERT_TRUE(frame) << i;
    EXPECT_EQ(frame->opcode, 1u);
    EXPECT_EQ(frame->payload, "msg" + std::to_string(i));
  }
  auto session = sessions_->Only();
  ASSERT_TRUE(session);
  // The early chat went nowhere; the probe waited for one full pass.
  EXPECT_EQ(session->Processed(), (std::vector<std::string>{"Session@0", "Probe@100"}));
  const auto created = sessions_->Created();
  ASSERT_EQ(created.size(), 1u);
  // No proxy address was given, so that field is empty, and the connection's SessionID equals the
  // new session's ID.
  EXPECT_EQ(created[0], session->ID() + "|127.0.0.1||" + session->ID());

  // A message from another thread is written at once, without polling.
  session->Post("late");
  auto late = ReadServerFrame(*client, 2s);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->payload, "late");

  client->Close();
  ASSERT_TRUE(Eventually([&] { return session->DisconnectedBy().size() == 1; }));
  // The disconnection comes from the connection that still owns the session.
  EXPECT_EQ(session->DisconnectedBy()[0], session->Connection().get());
}

// 5000 messages of about 4004 bytes each, roughly 20 MB, so writes must stop when the socket is
// full and resume in order.
TEST_F(TransportTest, AClientThatFallsBehindStillGetsEveryMessageInOrder) {
  Start();
  std::shared_ptr<FakeSession> session;
  auto client = OpenSession(session);
  // Far more than the socket buffers hold while the client reads nothing:
  // writes stop part-way and go on where they stopped once there is room.
  const std::string pad(4000, 'x');
  constexpr int kMessages = 5000;
  for (int i = 0; i < kMessages; ++i) session->Post(std::to_string(i) + pad);
  // The client is slow on purpose (what is tested): it reads nothing for a while.
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < kMessages; ++i) {
    auto frame = ReadServerFrame(*client, 5s);
    ASSERT_TRUE(frame) << i;
    ASSERT_EQ(frame->payload, std::to_string(i) + pad) << i;
  }
}

// The server side of a loopback connection lives in this process: find it by
// its two ports.
int ServerSideFd(int serverPort, int clientFd) {
  sockaddr_in client{};
  socklen_t len = sizeof client;
  if (::getsockname(clientFd, reinterpret_cast<sockaddr*>(&client), &len) != 0) return -1;
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_in local{}, peer{};
    socklen_t a = sizeof local, b = sizeof peer;
    if (fd == clientFd || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &a) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &b) != 0 || local.sin_family != AF_INET)
      continue;
    if (ntohs(local.sin_port) == serverPort && peer.sin_port == client.sin_port) return fd;
  }
  return -1;
}

// The server's side of the socket must have TCP_NODELAY set, so small frames are not held back
// waiting for an ACK.
TEST_F(TransportTest, FramesLeaveWithoutWaitingForTheClientsAck) {
  Start();
  auto client = Open();
  const int fd = ServerSideFd(server_->Port(), client->Fd());
  ASSERT_GE(fd, 0);
  int noDelay = 0;
  socklen_t len = sizeof noDelay;
  ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
  EXPECT_NE(noDelay, 0);
}

TEST_F(TransportTest, SessionLimitClosesWith4003) {
  // Overrides the fixture's limit of 10 for this test only; the first Session is then already over
  // the limit.
  ScopedSetting max(vtMaxSessions, "0");
  Start();
  auto client = Open();
  client->Send(ClientFrame(R"({"Response":"Session"})"));
  auto frame = ReadServerFrame(*client);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->opcode, 8u);
  EXPECT_EQ(frame->CloseCode(), 4003);
  EXPECT_TRUE(client->WaitClosed(3s));
  // Refused before any session was created.
  EXPECT_TRUE(sessions_->Created().empty());
}

TEST_F(TransportTest, ReconnectToAnUnknownSessionGetsTheExpiredKillMessage) {
  Start();
  auto client = Open();
  client->Send(ClientFrame(R"({"Response":"Reconnect","ID":"0000FFFF","ReconKey":"x"})"));
  auto frame = ReadServerFrame(*client);
  ASSERT_TRUE(frame);
  // An unknown ID gets the session-expired text in language 0, wrapped as a kill message, and then
  // the connection closes.
  EXPECT_EQ(frame->payload, KillMessage(LangText(LangKey::MessageSessionExpired, 0)));
  EXPECT_TRUE(client->WaitClosed(3s));
}

TEST_F(TransportTest, AcceptedReconnectMovesTheSessionToTheNewConnectionOnly) {
  Start();
  std::shared_ptr<FakeSession> session;
  auto oldClient = OpenSession(session);
  ASSERT_TRUE(session);
  const IWsConnection* oldConn = session->Connection().get();

  auto newClient = Open();
  // Reconnect names the existing session and the key the fake accepts.
  newClient->Send(ClientFrame(R"({"Response":"Reconnect","ID":")" + session->ID() + R"(","ReconKey":"good"})"));
  ASSERT_TRUE(Eventually([&] { return session->Connection().get() != oldConn; }));
  const IWsConnection* newConn = session->Connection().get();
  ASSERT_TRUE(Eventually([&] { return session->SendCalls(newConn) > 0; }));

  // The old connection no longer writes the session's queue nor hands it frames.
  const int oldCalls = session->SendCalls(oldConn);
  oldClient->Send(ClientFrame(R"({"Response":"Chat"})"));
  session->Post("for the new one");
  auto frame = ReadServerFrame(*newClient, 3s);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload, "for the new one");
  EXPECT_FALSE(ReadServerFrame(*oldClient, 300ms));
  // The chat from the old client was not handed on and the old connection made no further
  // QueueSend calls, so it no longer serves the session.
  EXPECT_EQ(session->SendCalls(oldConn), oldCalls);
  // Reconnect@0: nothing had been queued, so no message was sent before it.
  EXPECT_EQ(session->Processed(), (std::vector<std::string>{"Session@0", "Reconnect@0"}));

  // Only the current connection's end counts as the session's disconnection.
  // The old connection's record goes once its end has been handled.
  const std::size_t open = ConnectData().TCPCount();
  oldClient->Close();
  ASSERT_TRUE(ConnectData().WaitForCounts([open](std::size_t, std::size_t tcp) { return tcp < open; }, 5s));
  EXPECT_TRUE(session->DisconnectedBy().empty());
  newClient->Close();
  ASSERT_TRUE(Eventually([&] { return !session->DisconnectedBy().empty(); }));
  EXPECT_EQ(session->DisconnectedBy(), std::vector<const IWsConnection*>{newConn});
}

// A bad key must end only the connection that tried it, leaving the owner's connection and its
// queue untouched.
TEST_F(TransportTest, RefusedReconnectClosesOnlyTheNewConnection) {
  Start();
  std::shared_ptr<FakeSession> session;
  auto owner = OpenSession(session);
  ASSERT_TRUE(session);
  const IWsConnection* ownerConn = session->Connection().get();

  auto intruder = Open();
  intruder->Send(ClientFrame(R"({"Response":"Reconnect","ID":")" + session->ID() + R"(","ReconKey":"bad"})"));
  auto kill = ReadServerFrame(*intruder);
  ASSERT_TRUE(kill);
  EXPECT_NE(kill->payload.find("\"Disconnect\":\"Yes\""), std::string::npos);
  EXPECT_TRUE(intruder->WaitClosed(3s));

  EXPECT_EQ(session->Connection().get(), ownerConn);
  EXPECT_TRUE(session->DisconnectedBy().empty());
  session->Post("still here");
  auto frame = ReadServerFrame(*owner, 3s);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->payload, "still here");
}

// The thrown error must be logged by both the player handler and the server loop, with the
// stack-trace line, and the connection must close with one disconnection reported.
TEST_F(TransportTest, HandlerFailureIsLoggedAndClosesTheConnection) {
  Start();
  std::shared_ptr<FakeSession> session;
  auto client = OpenSession(session);
  ASSERT_TRUE(session);
  client->Send(ClientFrame(R"({"Response":"Boom"})"));
  EXPECT_TRUE(client->WaitClosed(3s));
  const std::string errors = LogData().GetAllErrors();
  EXPECT_NE(errors.find("PlayerExecute error: bad packet"), std::string::npos) << errors;
  EXPECT_NE(errors.find("WSServerExecute error: bad packet"), std::string::npos) << errors;
  EXPECT_NE(errors.find("WSServerExecute stack trace 7.31: "), std::string::npos) << errors;
  EXPECT_TRUE(Eventually([&] { return session->DisconnectedBy().size() == 1; }));
}

// With no traffic at all, a 150 ms keep-alive must still drive at least three more QueueSend calls
// within 3 s.
TEST_F(TransportTest, IdleConnectionsStillGetPassesForTheKeepAlive) {
  limits_.keepAliveMs = 150;
  Start();
  std::shared_ptr<FakeSession> session;
  auto client = OpenSession(session);
  ASSERT_TRUE(session);
  const IWsConnection* conn = session->Connection().get();
  const int before = session->SendCalls(conn);
  EXPECT_TRUE(Eventually([&] { return session->SendCalls(conn) >= before + 3; }, 3s));
}

// Ping, unmasked, oversized and binary frames must each close the connection without the server
// writing any bytes.
TEST_F(TransportTest, ProtocolErrorsCloseAfterTheDelay) {
  Start();
  const std::string big(65536, 'x');
  const std::string bad[] = {ClientFrame("ping", 9), ClientFrame("{}", 1, false), ClientFrame(big + "x", 1),
                             ClientFrame("bin", 2)};
  for (const auto& frame : bad) {
    auto client = Open();
    client->Send(frame);
    EXPECT_TRUE(client->WaitClosed(3s)) << (frame[0] & 15);
    EXPECT_TRUE(client->Buffer().empty());
  }
  // The largest frame is read whole, and the next frame after it.
  ScopedSetting max(vtMaxSessions, "0");
  auto client = Open();
  const std::string prefix = R"({"Response":"Chat","Pad":")", suffix = "\"}";
  client->Send(ClientFrame(prefix + std::string(65536 - prefix.size() - suffix.size(), 'p') + suffix));
  client->Send(ClientFrame(R"({"Response":"Session"})"));
  auto frame = ReadServerFrame(*client);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->CloseCode(), 4003);
}

TEST_F(TransportTest, StalledFramesAndHeadsAreDropped) {
  // Short limits on a frame's arrival and on each head line, so stalls are dropped quickly.
  limits_.frameMs = 200;
  limits_.handshake.lineMs = 200;
  Start();
  std::shared_ptr<FakeSession> session;
  auto client = OpenSession(session);
  ASSERT_TRUE(session);
  const std::string frame = ClientFrame(R"({"Response":"Chat"})");
  // Five bytes of a frame, and then nothing: the frame timer closes the connection and the session
  // reports the disconnection.
  client->Send(frame.substr(0, 5));
  EXPECT_TRUE(client->WaitClosed(3s));
  EXPECT_TRUE(Eventually([&] { return session->DisconnectedBy().size() == 1; }));

  // A head line that never ends, a head that never ends, and silence.
  TRawClient endless(server_->Port());
  // 9000 bytes with no line end must close the connection.
  endless.Send("GET / HTTP/1.1\r\nX: " + std::string(9000, 'a'));
  EXPECT_TRUE(endless.WaitClosed(3s));
  TRawClient longHead(server_->Port());
  std::string head = "GET / HTTP/1.1\r\n";
  // 400 header lines of about 55 bytes each, roughly 22 KB of head, must close the connection with
  // no answer written.
  for (int i = 0; i < 400; ++i) head += "X-Filler-" + std::to_string(i) + ": " + std::string(40, 'f') + "\r\n";
  longHead.Send(head);
  EXPECT_TRUE(longHead.WaitClosed(3s));
  EXPECT_TRUE(longHead.Buffer().empty());
  TRawClient silent(server_->Port());
  // A request line, then silence: the per-line timer ends it.
  silent.Send("GET / HTTP/1.1\r\n");
  EXPECT_TRUE(silent.WaitClosed(3s));
}

TEST_F(TransportTest, AdminConnectionsLiveAndEndWithTheirSession) {
  // Admin connections are still accepted while the game server is marked offline.
  GlobalVar().SetRunning(false);  // the console works while the game server is offline
  Start();
  auto client = Open("/admin");
  ASSERT_TRUE(Eventually([&] { return !admins_->LastID().empty(); }));
  const std::string id = admins_->LastID();
  EXPECT_TRUE(id.starts_with("A-")) << id;
  // Accepted admin connections get an ID starting with "A-" and an event-log line naming it and
  // the IP.
  EXPECT_NE(LogData().GetAllEvents().find("Admin connection " + id + " accepted from IP 127.0.0.1"), std::string::npos);

  client->Send(ClientFrame(R"({"Command":"AdminLoginRequest","SessionID":""})"));
  auto echo = ReadServerFrame(*client);
  ASSERT_TRUE(echo);
  EXPECT_EQ(echo->payload, "echo AdminLoginRequest");

  // The watch is made before Close, so the disconnect log line written on a server thread wakes
  // WaitFor.
  TLogWatch log;
  client->Close();
  ASSERT_TRUE(Eventually([&] { return !admins_->Find(id); }));
  EXPECT_TRUE(log.WaitFor("root disconnects/logged out session " + id + " from IP 127.0.0.1"));
  bool add = false, del = false;
  // Drains the admin-connection updates, which must include both an Add and a Del for this ID.
  while (auto line = AdminConnectionsUpdate().QueueNext()) {
    add |= *line == TGUIUpdateLine{"Add", id};
    del |= *line == TGUIUpdateLine{"Del", id};
  }
  EXPECT_TRUE(add);
  EXPECT_TRUE(del);

  // A player connection is refused while offline.
  TRawClient player(server_->Port());
  // While offline a player upgrade is refused: WsOpen reports status 0 and the server closes the
  // socket.
  EXPECT_EQ(WsOpen(player, WsRequest("/", "127.0.0.1", "http://127.0.0.1")), 0);
  EXPECT_TRUE(player.Eof());
}

}  // namespace
}  // namespace vl::testing
