/*
 * Serves a local control socket of Unix seqpacket type. Start checks the path, reclaims a stale
 * socket file, binds and listens, then posts the accept loop onto a strand. TImpl holds every
 * piece of state, and all its handlers run on that strand, so the client set, the queues and the
 * stopped flag take no lock. A client cycles through waiting for input, Receive of one whole
 * packet, and Handle answering "Debug" through Send. Flush then writes queued messages one at a
 * time. Stop posts Close, waits up to five seconds, and removes the socket file only if it is
 * still the one this pipe bound.
 */
#include "service/control_pipe.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/generic/seq_packet_protocol.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/socket_base.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <set>
#include <sstream>

#include "admin/admin_status.h"
#include "core/helpers/json.h"
#include "core/helpers/strings.h"
#include "core/settings/global_var.h"
#include "platform/process_info.h"
#include "platform/stacktrace.h"

namespace vl {

namespace asio = boost::asio;
using TPacket = asio::generic::seq_packet_protocol;

namespace {

// Packets longer than this (1 MiB) are discarded unread.
constexpr std::size_t kMaxIncoming = 1 << 20;
// Asked of the kernel for each client, so that a long report fits one
// packet (the kernel caps it at its own limit).
constexpr int kSendBuffer = 4 << 20;
// Messages waiting for a client that does not read; more are dropped.
constexpr std::size_t kMaxQueued = 64;

// 0 when a process accepts on the socket at path, else the connect error.
int ConnectError(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path plus its terminating NUL must fit sun_path, so a path exactly as long as the field is
  // rejected.
  if (path.size() >= sizeof addr.sun_path) return ENAMETOOLONG;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno;
  // A successful connect means a live listener. ECONNREFUSED means no process is accepting.
  const int rc = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
  close(fd);
  return rc;
}

std::string ReportLine(std::string label, const std::string& value) {
  // Labels are padded to 19 characters so the colons line up. Longer labels are kept whole.
  if (label.size() < 19) label.resize(19, ' ');
  return label + ": " + value + "\r\n";
}

}  // namespace

// Handlers capture shared_from_this, so TImpl outlives the TControlPipe until its pending
// operations have run.
struct TControlPipe::TImpl : std::enable_shared_from_this<TImpl> {
  struct TClient {
    explicit TClient(TPacket::socket s) : socket(std::move(s)) {}
    TPacket::socket socket;
    std::deque<std::string> out;
    // True while an async_send is in flight, which keeps each client to one send at a time.
    bool sending = false;
  };
  using TClientPtr = std::shared_ptr<TClient>;

  // The acceptor and the retry timer are bound to the strand, so their completions run there too.
  explicit TImpl(asio::io_context& io) : strand(asio::make_strand(io)), acceptor(strand), retry(strand) {}

  // Everything below runs on the strand.

  void Accept() {
    acceptor.async_accept([self = shared_from_this()](const boost::system::error_code& ec, TPacket::socket socket) {
      // Once Close has run, the loop ends without being rearmed.
      if (self->stopped || ec == asio::error::operation_aborted) return;
      if (ec) {
        // Out of descriptors or the like: try again shortly.
        self->retry.expires_after(std::chrono::milliseconds(200));
        self->retry.async_wait([self](const boost::system::error_code& e) {
          if (!e && !self->stopped) self->Accept();
        });
        return;
      }
      boost::system::error_code ignored;
      // A refused buffer size is ignored, and the client is served with the kernel default.
      socket.set_option(asio::socket_base::send_buffer_size(kSendBuffer), ignored);
      auto client = std::make_shared<TClient>(std::move(socket));
      self->clients.insert(client);
      self->Wait(client);
      // Accepting is rearmed after each client, so clients are taken one after another.
      self->Accept();
    });
  }

  void Wait(const TClientPtr& c) {
    c->socket.async_wait(asio::socket_base::wait_read, [self = shared_from_this(), c](const boost::system::error_code& ec) {
      if (ec || self->stopped) return self->Drop(c);
      self->Receive(c);
    });
  }

  // One whole packet: its length first (peeked), then the packet. A packet
  // of no bytes cannot be told from the client's close and ends the client.
  void Receive(const TClientPtr& c) {
    const int fd = c->socket.native_handle();
    // A peek with MSG_TRUNC returns the full packet length without consuming it. MSG_DONTWAIT
    // keeps the strand from blocking.
    const ssize_t size = recv(fd, nullptr, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
    // Spurious wakeups and interrupts go back to waiting for the same client.
    if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return Wait(c);
    if (size <= 0) return Drop(c);
    if (static_cast<std::size_t>(size) > kMaxIncoming) {
      char discard;
      // On a seqpacket socket, reading one byte removes the whole oversized packet.
      recv(fd, &discard, 1, MSG_DONTWAIT);  // the rest of the packet goes with it
      return Wait(c);
    }
    std::string message(static_cast<std::size_t>(size), '\0');
    const ssize_t got = recv(fd, message.data(), message.size(), MSG_DONTWAIT);
    if (got <= 0) return Drop(c);
    // The message is trimmed to the bytes actually received.
    message.resize(static_cast<std::size_t>(got));
    Handle(c, message);
    Wait(c);
  }

  void Handle(const TClientPtr& c, std::string_view message) {
    // The member's name and value are both taken in any letter case.
    const TNameValues request = ReadJsonObject(message);
    const auto command = std::find_if(request.begin(), request.end(),
                                      [](const auto& entry) { return AsciiEqualsNoCase(entry.first, "Command"); });
    // Requests without a "Debug" command are ignored without any reply.
    if (command == request.end() || !AsciiEqualsNoCase(command->second, "Debug")) return;
    Send(c, JsonObject({{"Command", JsonQuote("Debug")}, {"Report", JsonQuote(PipeDebugReport())}}));
  }

  void Send(const TClientPtr& c, std::string message) {
    // Once 64 messages are waiting, further ones are dropped silently.
    if (c->out.size() >= kMaxQueued) return;
    c->out.push_back(std::move(message));
    if (!c->sending) Flush(c);
  }

  void Flush(const TClientPtr& c) {
    // Recomputed on every call: an empty queue or a closed socket ends the send chain.
    c->sending = !c->out.empty() && c->socket.is_open();
    if (!c->sending) return;
    c->socket.async_send(asio::buffer(c->out.front()), 0,
                         [self = shared_from_this(), c](const boost::system::error_code& ec, std::size_t) {
                           // The front message is removed whether the send succeeded or failed.
                           c->out.pop_front();
                           // A message too large for the socket is lost; the client stays.
                           if (ec && ec != asio::error::message_size) {
                             c->sending = false;
                             return self->Drop(c);
                           }
                           self->Flush(c);
                         });
  }

  void Drop(const TClientPtr& c) {
    boost::system::error_code ignored;
    c->socket.close(ignored);
    // Removing the client from the set drops that reference. Handlers still pending keep the
    // client alive until they run.
    clients.erase(c);
  }

  void Close() {
    // Set first, so handlers already queued see it and stop.
    stopped = true;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    retry.cancel();
    for (const TClientPtr& c : clients) c->socket.close(ignored);
    clients.clear();
  }

  asio::strand<asio::io_context::executor_type> strand;
  asio::basic_socket_acceptor<TPacket> acceptor;
  asio::steady_timer retry;
  std::set<TClientPtr> clients;
  bool stopped = false;
  // Set before the first accept, read by Stop only.
  std::string path;
  // Identifies the socket file this pipe bound, for Stop's check.
  ino_t inode = 0;
  // Lets a second Stop, including the one from the destructor, return at once.
  bool closed = false;
};

std::shared_ptr<TControlPipe> TControlPipe::Start(asio::io_context& io, const std::string& path, std::string& error) {
  struct stat st{};
  // lstat does not follow links, so a symlink at the path counts as "not a socket".
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      error = path + " exists and is not a socket";
      return nullptr;
    }
    const int rc = ConnectError(path);
    if (rc == 0) {
      error = "another process serves " + path;
      return nullptr;
    }
    // Nobody accepts: the file of a process that ended without removing it.
    if (rc != ECONNREFUSED) {
      error = path + ": " + std::strerror(rc);
      return nullptr;
    }
    // The stale file is removed so that bind can create the path again.
    unlink(path.c_str());
  }
  auto impl = std::make_shared<TImpl>(io);
  boost::system::error_code ec;
  try {
    impl->acceptor.open(TPacket(AF_UNIX, 0), ec);
    if (!ec) impl->acceptor.bind(TPacket::endpoint(asio::local::stream_protocol::endpoint(path)), ec);
    if (!ec) impl->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  } catch (const std::exception& e) {  // a path too long for a socket address
    error = path + ": " + e.what();
    return nullptr;
  }
  if (ec) {
    error = path + ": " + ec.message();
    return nullptr;
  }
  impl->path = path;
  // The inode is read after bind, from the file this pipe just created.
  if (lstat(path.c_str(), &st) == 0) impl->inode = st.st_ino;
  // Posted so that the first accept also runs on the strand.
  asio::post(impl->strand, [impl] { impl->Accept(); });
  return std::shared_ptr<TControlPipe>(new TControlPipe(impl));
}

TControlPipe::TControlPipe(std::shared_ptr<TImpl> impl) : impl_(std::move(impl)) {}

TControlPipe::~TControlPipe() { Stop(); }

void TControlPipe::Broadcast(std::string message) {
  // The message is moved into the handler once, and each client's queue gets a copy.
  asio::post(impl_->strand, [impl = impl_, message = std::move(message)] {
    if (impl->stopped) return;
    const std::vector<TImpl::TClientPtr> clients(impl->clients.begin(), impl->clients.end());
    for (const auto& c : clients) impl->Send(c, message);
  });
}

void TControlPipe::Stop() {
  if (impl_->closed) return;
  impl_->closed = true;
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> closed = done->get_future();
  asio::post(impl_->strand, [impl = impl_, done] {
    impl->Close();
    done->set_value();
  });
  // Waits at most five seconds. If the io_context is not running, Stop continues and unlinks
  // anyway.
  closed.wait_for(std::chrono::seconds(5));
  // Only the file this pipe made: a later owner's stays.
  struct stat st{};
  // A file with another inode belongs to a later owner and is left in place.
  if (lstat(impl_->path.c_str(), &st) == 0 && st.st_ino == impl_->inode) unlink(impl_->path.c_str());
}

std::string PipeStatusMessage(const TStatusFigures& f) {
  char cpu[32];
  // The CPU figure is formatted with one decimal.
  std::snprintf(cpu, sizeof cpu, "%.1f", f.cpuPercent);
  // Numbers go out bare, while texts go out as JSON strings.
  return JsonObject({{"Command", JsonQuote("Status")},
                     {"Running", JsonQuote(f.running ? "Yes" : "No")},
                     {"Memory", std::to_string(f.memoryKb)},
                     {"Threads", std::to_string(f.threads)},
                     {"CPU", cpu},
                     {"UpTime", JsonQuote(f.upTime)}});
}

std::string PipeDebugReport() {
  const std::int64_t up = ProcessUpSeconds();
  const std::vector<TThreadInfo> threads = ProcessThreads();
  std::string out = ReportLine("vl version", "7.31-32");
  out += ReportLine("Process ID", std::to_string(getpid()));
  out += ReportLine("Process uptime", UpTimeText(up) + " (" + std::to_string(up) + " s)");
  out += ReportLine("Game server", GlobalVar().Running() ? "online" : "offline");
  out += ReportLine("Memory", std::to_string(ResidentKb()) + " kb");
  out += ReportLine("Open descriptors", std::to_string(OpenDescriptorCount()));
  out += ReportLine("Threads", std::to_string(threads.size()));
  // Threads without a name are listed as "kernel thread".
  for (const TThreadInfo& t : threads) out += "  " + t.id + " " + (t.name.empty() ? "kernel thread" : t.name) + "\r\n";
  out += "Stack of the reporting thread:\r\n";
  std::istringstream frames(StackTrace());
  // Each stack frame is one indented line, ending in CRLF like the rest of the report.
  for (std::string frame; std::getline(frames, frame);) out += "  " + frame + "\r\n";
  return out;
}

}  // namespace vl
