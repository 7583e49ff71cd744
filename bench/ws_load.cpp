// Load generator for a running server: opens many WebSocket connections,
// holds them, and reports how many the server kept, its memory and CPU while
// holding them (from /proc/<pid>), the handshake latencies and the traffic
// the server sent.
//
//   ws_load --port 8080 --pid 1234 [--host 127.0.0.1] [--connections 1000]
//           [--hold 10] [--inflight 200] [--path /] [--session]
//
// --session sends each connection's first client message so that a player
// session is created (the server must be online and allow that many
// sessions); the messages the server then sends are counted per second.

#include <sys/resource.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "load_common.h"

namespace {

using namespace vl_load;

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using TClock = std::chrono::steady_clock;

// Command-line settings. A pid of 0 turns off all /proc sampling in Run and the memory and CPU
// lines in Report. inflight caps how many handshakes are in progress at once, not how many
// connections are held.
struct TOptions {
  std::string host = "127.0.0.1";
  int port = 0;
  int pid = 0;
  int connections = 1000;
  int holdSeconds = 10;
  int inflight = 200;
  std::string path = "/";
  bool session = false;
};

// Counters shared by every connection through TLoad::stats; all updates run on the one thread
// driving io, so they take no lock.
struct TStats {
  int opened = 0;      // answered 101
  int refused = 0;     // closed or answered otherwise before 101
  int closedLater = 0; // closed by the server while held
  // frames counts whole frames over the whole run, including any that arrived together with the
  // handshake reply; bytes grows only by what ReadFrames reads after the handshake.
  std::uint64_t frames = 0, bytes = 0;
  // Milliseconds from Start to the 101 reply, one entry per opened connection; Report sorts it in
  // place for the percentiles.
  std::vector<double> handshakeMs;
};

class TLoad;

// One client socket that performs the upgrade handshake and then reads until the server closes it.
// Every pending handler captures shared_from_this, so the object stays alive while any operation
// is outstanding and is freed with its socket after the final read error.
class TConnection : public std::enable_shared_from_this<TConnection> {
 public:
  TConnection(asio::io_context& io, TLoad& load, int index) : socket_(io), load_(load), index_(index) {}
  void Start(const tcp::endpoint& ep);

 private:
  void ReadFrames();
  void CountFrames();

  tcp::socket socket_;
  TLoad& load_;
  int index_;
  TClock::time_point started_;
  // Kept as members because async_write reads from these buffers until it completes, and a local
  // string would be gone by then.
  std::string request_, hello_;
  // Receives the HTTP reply; read_until may pull bytes beyond the blank line into it.
  asio::streambuf head_;
  std::array<char, 4096> buf_;
  // Bytes that do not yet form a whole frame; CountFrames strips complete frames from its front
  // and leaves any tail for the next read.
  std::string pending_;
};

// Owns the io_context and drives both phases. Launch keeps up to inflight handshakes running, and
// each connection reports back through Opened or Failed, which free a slot and launch the next
// one.
class TLoad {
 public:
  TLoad(const TOptions& o) : options(o), endpoint(asio::ip::make_address(o.host), static_cast<unsigned short>(o.port)) {}

  // Server RSS is sampled before opening, right after opening and after holding. CPU ticks are
  // sampled only around the hold, so the CPU figure covers holding alone.
  void Run() {
    const long rssBefore = options.pid ? ReadRssKb(options.pid) : -1;
    const auto begin = TClock::now();
    Launch();
    // Open everything, then hold. run_one() returns 0 once nothing is left to wait for.
    while ((started_ < options.connections || active_ > 0) && io.run_one() > 0) {
    }
    // openSeconds includes time spent waiting on failures, since the loop above ends only once
    // every started connection has answered or failed.
    const double openSeconds = std::chrono::duration<double>(TClock::now() - begin).count();
    const long rssOpen = options.pid ? ReadRssKb(options.pid) : -1;
    const long long cpuBefore = options.pid ? ReadCpuTicks(options.pid) : -1;
    // Frames counted while opening are subtracted so that the per-second rate covers the hold
    // only.
    const std::uint64_t framesBefore = stats.frames;
    // A run_one that returned 0 leaves io stopped, and run_for would then return at once without
    // this restart.
    io.restart();
    // Only the reads of held connections and any leftover handlers run now; each server close
    // arrives here as Failed(true).
    io.run_for(std::chrono::seconds(options.holdSeconds));
    const long long cpuAfter = options.pid ? ReadCpuTicks(options.pid) : -1;
    const long rssHeld = options.pid ? ReadRssKb(options.pid) : -1;
    Report(openSeconds, rssBefore, rssOpen, rssHeld, cpuBefore, cpuAfter, stats.frames - framesBefore);
  }

  // active_ counts handshakes in progress, so it drops on success as well, even though the socket
  // stays open.
  void Opened(double ms) {
    ++stats.opened;
    stats.handshakeMs.push_back(ms);
    --active_;
    Launch();
  }
  // held=true comes from a read error after a successful handshake. That connection already left
  // active_ in Opened, so only closedLater moves.
  void Failed(bool held) {
    if (held) {
      ++stats.closedLater;
    } else {
      ++stats.refused;
      --active_;
      Launch();
    }
  }

  TOptions options;
  tcp::endpoint endpoint;
  asio::io_context io;
  TStats stats;

 private:
  // Each connection takes its index from started_ at creation, giving indexes 0 to connections-1.
  // Example: with connections 1000 and inflight 200, indexes 0 to 199 start at once, and each
  // Opened or Failed(false) then starts one more until 1000 have started.
  void Launch() {
    while (active_ < options.inflight && started_ < options.connections) {
      ++active_;
      std::make_shared<TConnection>(io, *this, started_++)->Start(endpoint);
    }
  }

  void Report(double openSeconds, long rssBefore, long rssOpen, long rssHeld, long long cpuBefore,
              long long cpuAfter, std::uint64_t heldFrames) {
    auto& h = stats.handshakeMs;
    std::sort(h.begin(), h.end());
    // Nearest rank by truncation, clamped to the last element. With 1000 samples p99 reads index
    // 990; with 3 samples p50 reads index 1.
    auto pct = [&](double p) { return h.empty() ? 0.0 : h[std::min(h.size() - 1, static_cast<std::size_t>(p * h.size()))]; };
    // Connections that answered 101 minus those the server closed during opening or the hold.
    const int held = stats.opened - stats.closedLater;
    std::printf("connections requested  %d\n", options.connections);
    std::printf("answered 101           %d in %.2f s\n", stats.opened, openSeconds);
    std::printf("refused or failed      %d\n", stats.refused);
    std::printf("held after %d s        %d (closed by the server: %d)\n", options.holdSeconds, held, stats.closedLater);
    std::printf("handshake ms           p50 %.2f  p90 %.2f  p99 %.2f  max %.2f\n", pct(0.5), pct(0.9), pct(0.99),
                h.empty() ? 0.0 : h.back());
    std::printf("frames received        %llu (%.1f per second while held), %llu bytes in all\n",
                static_cast<unsigned long long>(stats.frames),
                static_cast<double>(heldFrames) / std::max(1, options.holdSeconds),
                static_cast<unsigned long long>(stats.bytes));
    if (options.pid) {
      std::printf("server VmRSS kB        before %ld, open %ld, held %ld", rssBefore, rssOpen, rssHeld);
      // Memory per connection uses the growth from before opening to after holding, and is skipped
      // when nothing was held or rssBefore is not positive.
      if (held > 0 && rssBefore > 0) std::printf("  (%.1f kB per held connection)", double(rssHeld - rssBefore) / held);
      std::printf("\n");
      // /proc CPU times are in clock ticks, and sysconf(_SC_CLK_TCK) gives ticks per second.
      // Example: 250 ticks at 100 per second over a 10 s hold is 2.5 s, shown as 25.0% of one
      // core.
      const double cpuSeconds = double(cpuAfter - cpuBefore) / double(sysconf(_SC_CLK_TCK));
      std::printf("server CPU while held  %.2f s (%.1f%% of one core)\n", cpuSeconds,
                  100.0 * cpuSeconds / std::max(1, options.holdSeconds));
    }
  }

  // Connections created so far, and handshakes currently in progress.
  int started_ = 0;
  int active_ = 0;
};

// Builds the upgrade request, then chains connect, write and read_until. Any error, or a reply not
// starting with the 101 status line, counts as refused; success records the handshake time before
// frames are read.
void TConnection::Start(const tcp::endpoint& ep) {
  started_ = TClock::now();
  request_ = "GET " + load_.options.path + " HTTP/1.1\r\nHost: " + load_.options.host + ":" +
             std::to_string(load_.options.port) + "\r\nOrigin: http://" + load_.options.host +
             "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
             "Sec-WebSocket-Version: 13\r\n\r\n";
  socket_.async_connect(ep, [self = shared_from_this()](const boost::system::error_code& ec) {
    if (ec) return self->load_.Failed(false);
    asio::async_write(self->socket_, asio::buffer(self->request_), [self](const boost::system::error_code& ec, std::size_t) {
      if (ec) return self->load_.Failed(false);
      asio::async_read_until(self->socket_, self->head_, "\r\n\r\n",
                             [self](const boost::system::error_code& ec, std::size_t n) {
                               // n is the length up to and including the blank line; whatever
                               // follows stays in head_ after consume.
                               std::string head(asio::buffers_begin(self->head_.data()),
                                                asio::buffers_begin(self->head_.data()) + static_cast<long>(n));
                               self->head_.consume(n);
                               // rfind from position 0 can only match at the start, so this is a
                               // prefix test on the status line.
                               if (ec || head.rfind("HTTP/1.1 101", 0) != 0) return self->load_.Failed(false);
                               const double ms =
                                   std::chrono::duration<double, std::milli>(TClock::now() - self->started_).count();
                               self->load_.Opened(ms);
                               // Bytes read past the head belong to the first frames.
                               self->pending_.assign(asio::buffers_begin(self->head_.data()),
                                                     asio::buffers_end(self->head_.data()));
                               // Run before the first read so that frames which arrived with the
                               // handshake reply are counted too.
                               self->CountFrames();
                               // The write handler ignores errors; a broken connection shows up
                               // through the read chain instead.
                               if (self->load_.options.session) {
                                 self->hello_ = MaskedText(
                                     R"({"Response":"Session","PNum":1,"Version":"7.31","Language":0,"PC":"load-)" +
                                     std::to_string(self->index_) + R"(","SitePassword":""})");
                                 asio::async_write(self->socket_, asio::buffer(self->hello_),
                                                   [self](const boost::system::error_code&, std::size_t) {});
                               }
                               self->ReadFrames();
                             });
    });
  });
}

// Re-arms itself after each chunk, so each held connection has one read pending at a time. The
// chain ends at the first error, which releases the last shared reference.
void TConnection::ReadFrames() {
  socket_.async_read_some(asio::buffer(buf_), [self = shared_from_this()](const boost::system::error_code& ec, std::size_t n) {
    if (ec) return self->load_.Failed(true);
    self->load_.stats.bytes += n;
    self->pending_.append(self->buf_.data(), n);
    self->CountFrames();
    self->ReadFrames();
  });
}

// Counts whole server frames (unmasked) in pending_.
void TConnection::CountFrames() {
  for (;;) {
    if (pending_.size() < 2) return;
    // The low seven bits of the second byte give the length, and 126 or 127 mean a 16-bit or
    // 64-bit big-endian length follows. Example: bytes 81 05 mean a 5-byte payload after a 2-byte
    // head, so 7 bytes must be present before the frame is removed. The mask bit is not read
    // because server frames carry no mask key.
    std::uint64_t len = static_cast<unsigned char>(pending_[1]) & 0x7F;
    std::size_t head = 2;
    if (len == 126) {
      if (pending_.size() < 4) return;
      len = (std::uint64_t(static_cast<unsigned char>(pending_[2])) << 8) | static_cast<unsigned char>(pending_[3]);
      head = 4;
    } else if (len == 127) {
      if (pending_.size() < 10) return;
      len = 0;
      for (std::size_t i = 2; i < 10; ++i) len = (len << 8) | static_cast<unsigned char>(pending_[i]);
      head = 10;
    }
    // A partial frame stays in pending_ until more bytes arrive.
    if (pending_.size() < head + len) return;
    pending_.erase(0, head + len);
    ++load_.stats.frames;
  }
}

// next() yields an empty string when a flag comes last; std::stoi then throws, and main reports
// that with exit code 1. An unknown flag returns false, which leads to the usage message.
bool ParseArgs(int argc, char** argv, TOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--host") o.host = next();
    else if (a == "--port") o.port = std::stoi(next());
    else if (a == "--pid") o.pid = std::stoi(next());
    else if (a == "--connections") o.connections = std::stoi(next());
    else if (a == "--hold") o.holdSeconds = std::stoi(next());
    else if (a == "--inflight") o.inflight = std::max(1, std::stoi(next()));
    else if (a == "--path") o.path = next();
    else if (a == "--session") o.session = true;
    else return false;
  }
  // Only port is required.
  return o.port > 0;
}

}  // namespace

int main(int argc, char** argv) {
  TOptions options;
  try {
    if (!ParseArgs(argc, argv, options)) {
      std::cerr << "usage: ws_load --port N [--pid PID] [--host H] [--connections N] [--hold S] [--inflight N] "
                   "[--path P] [--session]\n";
      return 2;
    }
    // Raised before any socket opens, since each held connection keeps one descriptor.
    RaiseOpenFileLimit(options.connections);
    TLoad load(options);
    load.Run();
  } catch (const std::exception& e) {
    std::cerr << "ws_load: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
