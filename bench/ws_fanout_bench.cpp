// Fan-out through the WebSocket transport: one table message queued to every
// watcher's session and written by each connection's own pass, read back over
// loopback by the watchers' sockets (one epoll loop). Every frame's latency is
// taken from the moment its message was queued to the moment its last byte
// was read; the counters give the median, 99th percentile and worst of those
// in milliseconds, and items are frames delivered. cpu_us_per_frame is the
// whole process's CPU time per frame (readers included), io_cpu_us_per_frame
// that of the transport's I/O threads alone.
//
// BM_FanoutToWatchers/W/B queues one B-byte message to W watchers and waits
// until all have read it (latency to the last watcher bounds the iteration).
// BM_FanoutAtRate/W/R queues messages to W watchers at R frames per second
// in all, without waiting, for two seconds: latency under a steady load.
// Frame coding is measured on its own.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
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
  // Looked up on every pass: a shared lock, as the server's registry takes.
  std::shared_ptr<IPlayerSession> Find(const std::string& id) override {
    std::shared_lock lock(m_);
    auto it = all_.find(id);
    return it == all_.end() ? nullptr : it->second;
  }
  void Broadcast(const std::string& text) {
    std::vector<std::shared_ptr<TWatcher>> list;
    {
      std::shared_lock lock(m_);
      for (auto& [id, w] : all_) list.push_back(w);
    }
    for (auto& w : list) w->Post(text);
  }

 private:
  std::shared_mutex m_;
  std::map<std::string, std::shared_ptr<TWatcher>> all_;
};

// The transport on its own io_context, and the watchers' sockets.
class TFanout {
 public:
  explicit TFanout(int watchers) : acceptor_(io_) {
    SysVar(vtMaxSessions).SetiValue(1000000);
    SysVar(vtSameOriginPolicy).SetbValue(false);
    GlobalVar().SetRunning(true);
    front_.Hosts().SetPlayerSessions(sessions_);
    const tcp::endpoint ep(boost::asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(ep.protocol());
    acceptor_.bind(ep);
    acceptor_.listen();
    Accept();
    // As many I/O threads as the server runs; VL_BENCH_IO_THREADS overrides.
    unsigned ioThreads = std::max(2u, std::thread::hardware_concurrency());
    if (const char* n = std::getenv("VL_BENCH_IO_THREADS"); n != nullptr && std::atoi(n) > 0)
      ioThreads = static_cast<unsigned>(std::atoi(n));
    for (unsigned i = 0; i < ioThreads; ++i) threads_.emplace_back([this] { io_.run(); });
    const int port = acceptor_.local_endpoint().port();
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    for (int i = 0; i < watchers; ++i) {
      auto c = std::make_unique<testing::TRawClient>(port);
      testing::WsOpen(*c, testing::WsRequest("/", "127.0.0.1", ""));
      c->Send(testing::ClientFrame(R"({"Response":"Session"})"));
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u32 = static_cast<std::uint32_t>(i);
      ::epoll_ctl(epoll_, EPOLL_CTL_ADD, c->Fd(), &ev);
      clients_.push_back(std::move(c));
    }
    while (sessions_->Count() < watchers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A few messages first, so buffers and connections are warm when timing starts.
    for (std::uint32_t i = 0; i < kWarmUp; ++i) {
      Queue(i, MessageText(i, 300));
      for (std::size_t got = 0; got < clients_.size();) got += Read(100);
    }
    latencies_.clear();
    cpuStart_ = CpuSeconds();
    ioCpuStart_ = IoCpuSeconds();
  }
  ~TFanout() {
    clients_.clear();
    ::close(epoll_);
    io_.stop();
    for (auto& t : threads_) t.join();
    front_.Hosts().SetPlayerSessions(nullptr);
  }

  int Watchers() const { return static_cast<int>(clients_.size()); }

  // Queues message number seq (its text from MessageText) to everyone.
  void Queue(std::uint32_t seq, const std::string& text) {
    if (queued_.size() <= seq) queued_.resize(seq + 1);
    queued_[seq] = TClock::now();
    sessions_->Broadcast(text);
  }

  // Reads what has arrived, waiting up to waitMs for the first bytes; records
  // the latency of every whole frame. Returns the frames read.
  std::size_t Read(int waitMs) {
    epoll_event events[256];
    const int n = ::epoll_wait(epoll_, events, 256, waitMs);
    std::size_t frames = 0;
    char buf[65536];
    for (int i = 0; i < n; ++i) {
      auto& c = *clients_[events[i].data.u32];
      const ssize_t got = ::recv(c.Fd(), buf, sizeof buf, MSG_DONTWAIT);
      if (got <= 0) continue;
      const auto now = TClock::now();
      std::string& in = c.Buffer();
      in.append(buf, static_cast<std::size_t>(got));
      // Server frames are unmasked text frames with a 16-bit length here.
      while (in.size() >= 4) {
        const std::size_t len = (static_cast<unsigned char>(in[2]) << 8) | static_cast<unsigned char>(in[3]);
        if (in.size() < 4 + len) break;
        const std::uint32_t seq = static_cast<std::uint32_t>(std::stoul(in.substr(4 + kSeqAt, 10)));
        latencies_.push_back(std::chrono::duration<double, std::milli>(now - queued_.at(seq)).count());
        in.erase(0, 4 + len);
        ++frames;
      }
    }
    return frames;
  }

  // The readers stand in for remote browsers: a short pause between reads
  // while frames are still due lets them collect, so reading takes less of
  // the CPU the transport is measured on (the latencies include the pause).
  static void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

  // Median, 99th percentile and worst latency (ms) since the last call, and
  // the process's CPU time (transport and readers) per frame in microseconds.
  void Report(benchmark::State& state) {
    auto& l = latencies_;
    if (l.empty()) return;
    const double frames = static_cast<double>(l.size());
    state.counters["cpu_us_per_frame"] = (CpuSeconds() - cpuStart_) * 1e6 / frames;
    state.counters["io_cpu_us_per_frame"] = (IoCpuSeconds() - ioCpuStart_) * 1e6 / frames;
    std::sort(l.begin(), l.end());
    auto at = [&](double p) { return l[std::min(l.size() - 1, static_cast<std::size_t>(p * l.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = l.back();
    l.clear();
  }

  // A JSON chat line of exactly bytes bytes carrying seq.
  static std::string MessageText(std::uint32_t seq, std::size_t bytes) {
    char number[11];
    std::snprintf(number, sizeof number, "%010u", seq);
    std::string text = std::string(R"({"Command":"Chat","Seq":")") + number +
                       R"(","Table":"Holdem 1","Type":"R","Player":"Dealer","Text":")";
    const std::string tail = R"("})";
    text.append(bytes > text.size() + tail.size() ? bytes - text.size() - tail.size() : 0, 'x');
    return text + tail;
  }
  static constexpr std::size_t kSeqAt = 25;  // where the number starts in MessageText
  static constexpr std::uint32_t kWarmUp = 5;  // messages sent before timing starts

 private:
  using TClock = std::chrono::steady_clock;

  // The transport's share: the CPU time of the I/O threads alone.
  double IoCpuSeconds() {
    double sum = 0;
    for (auto& t : threads_) {
      clockid_t clock;
      timespec ts{};
      if (::pthread_getcpuclockid(t.native_handle(), &clock) == 0 && ::clock_gettime(clock, &ts) == 0)
        sum += static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }
    return sum;
  }

  static double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
  }

  void Accept() {
    acceptor_.async_accept([this](const boost::system::error_code& ec, tcp::socket s) {
      if (ec) return;
      ServeWebSocket(front_, std::move(s), nullptr);
      Accept();
    });
  }

  TWsFront front_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
  tcp::acceptor acceptor_;
  std::vector<std::thread> threads_;
  std::shared_ptr<TWatchers> sessions_ = std::make_shared<TWatchers>();
  std::vector<std::unique_ptr<testing::TRawClient>> clients_;
  int epoll_ = -1;
  std::vector<TClock::time_point> queued_;
  std::vector<double> latencies_;
  double cpuStart_ = 0, ioCpuStart_ = 0;
};

void BM_FanoutToWatchers(benchmark::State& state) {
  TFanout fanout(static_cast<int>(state.range(0)));
  const auto bytes = static_cast<std::size_t>(state.range(1));
  std::uint32_t seq = TFanout::kWarmUp;
  for (auto _ : state) {
    const std::string text = TFanout::MessageText(seq, bytes);
    fanout.Queue(seq++, text);
    const auto want = static_cast<std::size_t>(fanout.Watchers());
    for (std::size_t got = fanout.Read(100); got < want; got += fanout.Read(100)) TFanout::Pause();
  }
  state.SetItemsProcessed(state.iterations() * fanout.Watchers());
  fanout.Report(state);
}
BENCHMARK(BM_FanoutToWatchers)
    ->Args({10, 300})
    ->Args({100, 300})
    ->Args({1000, 300})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_FanoutAtRate(benchmark::State& state) {
  using TClock = std::chrono::steady_clock;
  TFanout fanout(static_cast<int>(state.range(0)));
  const double framesPerSecond = static_cast<double>(state.range(1));
  const auto gap = std::chrono::duration_cast<TClock::duration>(
      std::chrono::duration<double>(fanout.Watchers() / framesPerSecond));
  std::uint32_t seq = TFanout::kWarmUp;
  std::size_t expected = 0, got = 0;
  for (auto _ : state) {
    // Two seconds of messages at the rate, read as they arrive.
    auto next = TClock::now();
    const auto end = next + std::chrono::seconds(2);
    while (next < end) {
      fanout.Queue(seq, TFanout::MessageText(seq, 300));
      ++seq;
      expected += static_cast<std::size_t>(fanout.Watchers());
      next += gap;
      for (auto now = TClock::now(); now < next; now = TClock::now()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
        const std::size_t frames = fanout.Read(static_cast<int>(std::max<long long>(1, left)));
        got += frames;
        if (frames > 0 && got < expected) TFanout::Pause();
      }
    }
    while (got < expected) {
      got += fanout.Read(100);
      TFanout::Pause();
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(got));
  fanout.Report(state);
}
BENCHMARK(BM_FanoutAtRate)
    ->Args({1000, 100000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
