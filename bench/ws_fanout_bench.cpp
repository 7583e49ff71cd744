// Fan-out through the WebSocket transport: one table message queued to every
// watcher's session and written by each connection's own pass. An iteration
// ends when every watcher has read the whole frame, so its time is the
// latency to the last watcher; items are messages delivered. Frame coding is
// measured on its own.

#include <benchmark/benchmark.h>
#include <poll.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/settings/global_var.h"
#include "core/settings/settings_table.h"
#include "web/ws/ws_frame.h"
#include "web/ws/ws_server.h"
#include "web/ws/ws_session.h"
#include "web_http/web_client.h"

namespace {

using namespace vl;
using tcp = boost::asio::ip::tcp;

// A watcher's session: a queue drained by its connection's passes.
class TWatcher : public IPlayerSession {
 public:
  explicit TWatcher(TWsConnectionPtr c) : connection_(std::move(c)) {}
  bool QueueSend(IWsConnection& via) override {
    std::string text;
    {
      std::lock_guard lock(m_);
      if (queue_.empty()) return false;
      text = std::move(queue_.front());
      queue_.pop_front();
    }
    return via.SendText(text);
  }
  void ProcessPacket(const TNameValues&, const TWsConnectionPtr&) override {}
  void SetReconnection(const TWsConnectionPtr&) override {}
  void Disconnected(IWsConnection&) override {}
  void Post(const std::string& text) {
    {
      std::lock_guard lock(m_);
      queue_.push_back(text);
    }
    connection_->Wake();
  }

 private:
  std::mutex m_;
  std::deque<std::string> queue_;
  TWsConnectionPtr connection_;
};

class TWatchers : public IPlayerSessions {
 public:
  int Count() override {
    std::lock_guard lock(m_);
    return static_cast<int>(all_.size());
  }
  std::shared_ptr<IPlayerSession> Create(const TWsConnectionPtr& c, const std::string&, const std::string&,
                                         const std::string& id) override {
    auto w = std::make_shared<TWatcher>(c);
    std::lock_guard lock(m_);
    all_[id] = w;
    return w;
  }
  std::shared_ptr<IPlayerSession> Find(const std::string& id) override {
    std::lock_guard lock(m_);
    auto it = all_.find(id);
    return it == all_.end() ? nullptr : it->second;
  }
  void Broadcast(const std::string& text) {
    std::vector<std::shared_ptr<TWatcher>> list;
    {
      std::lock_guard lock(m_);
      for (auto& [id, w] : all_) list.push_back(w);
    }
    for (auto& w : list) w->Post(text);
  }

 private:
  std::mutex m_;
  std::map<std::string, std::shared_ptr<TWatcher>> all_;
};

// The transport on its own io_context, and the watchers' sockets.
class TFanout {
 public:
  explicit TFanout(int watchers) : acceptor_(io_) {
    SysVar(vtMaxSessions).SetiValue(1000000);
    SysVar(vtSameOriginPolicy).SetbValue(false);
    GlobalVar().SetRunning(true);
    SetPlayerSessions(sessions_);
    const tcp::endpoint ep(boost::asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(ep.protocol());
    acceptor_.bind(ep);
    acceptor_.listen();
    Accept();
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
      threads_.emplace_back([this] { io_.run(); });
    const int port = acceptor_.local_endpoint().port();
    for (int i = 0; i < watchers; ++i) {
      auto c = std::make_unique<testing::TRawClient>(port);
      testing::WsOpen(*c, testing::WsRequest("/", "127.0.0.1", ""));
      c->Send(testing::ClientFrame(R"({"Response":"Session"})"));
      clients_.push_back(std::move(c));
    }
    while (sessions_->Count() < watchers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TFanout() {
    clients_.clear();
    io_.stop();
    for (auto& t : threads_) t.join();
    SetPlayerSessions(nullptr);
  }

  // Queues the message to everyone and waits until every watcher read it.
  void SendAndWait(const std::string& text, std::size_t frameSize) {
    sessions_->Broadcast(text);
    std::vector<testing::TRawClient*> waiting;
    for (auto& c : clients_) waiting.push_back(c.get());
    std::vector<pollfd> fds;
    while (!waiting.empty()) {
      fds.clear();
      for (auto* c : waiting) fds.push_back({c->Fd(), POLLIN, 0});
      ::poll(fds.data(), fds.size(), 100);
      std::vector<testing::TRawClient*> still;
      for (std::size_t i = 0; i < waiting.size(); ++i) {
        auto* c = waiting[i];
        if (fds[i].revents != 0) c->ReadSome(std::chrono::milliseconds(0));
        if (c->Buffer().size() >= frameSize)
          c->Take(frameSize);
        else
          still.push_back(c);
      }
      waiting.swap(still);
    }
  }

 private:
  void Accept() {
    acceptor_.async_accept([this](const boost::system::error_code& ec, tcp::socket s) {
      if (ec) return;
      ServeWebSocket(std::move(s), nullptr);
      Accept();
    });
  }

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
  tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
  std::shared_ptr<TWatchers> sessions_ = std::make_shared<TWatchers>();
  std::vector<std::unique_ptr<testing::TRawClient>> clients_;
};

void BM_FanoutToWatchers(benchmark::State& state) {
  const int watchers = static_cast<int>(state.range(0));
  TFanout fanout(watchers);
  const std::string message =
      R"({"Command":"Chat","Table":"Holdem 1","Type":"R","Player":"Dealer","Text":"Alice bets 25","Color":"#000080"})";
  const std::size_t frameSize = EncodeTextFrame(message).size();
  for (auto _ : state) fanout.SendAndWait(message, frameSize);
  state.SetItemsProcessed(state.iterations() * watchers);
}
BENCHMARK(BM_FanoutToWatchers)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_EncodeTextFrame(benchmark::State& state) {
  const std::string payload(static_cast<std::size_t>(state.range(0)), 'x');
  for (auto _ : state) benchmark::DoNotOptimize(EncodeTextFrame(payload));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeTextFrame)->Arg(100)->Arg(4000)->Arg(65536);

void BM_ReadFrame(benchmark::State& state) {
  const std::string frame = testing::ClientFrame(std::string(static_cast<std::size_t>(state.range(0)), 'x'));
  for (auto _ : state) benchmark::DoNotOptimize(ReadFrame(frame));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadFrame)->Arg(100)->Arg(4000)->Arg(65536);

}  // namespace
