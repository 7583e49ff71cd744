/*
 * Serves one accepted HTTP or HTTPS socket per THttpConnection, running every step on its strand.
 * After the handshake it peeks at the request line to tell admin requests, which get an uncounted
 * record, from counted ones that the tracker admits or refuses with a 429. Each request is read by
 * a size-limited parser, routed, possibly held on a timer, and answered from a body, file memory,
 * shared bytes or a disk file sent in pieces. Keep-alive loops back to reading; Close cancels both
 * timers, closes the stream and releases the tracker record.
 */
#include "core/helpers/strings.h"
#include "web/http/http_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/helpers/amount.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "lang/lang_list.h"
#include "lang/lang_settings.h"
#include "platform/clock.h"
#include "platform/stacktrace.h"
#include "web/connect/connect_data.h"
#include "web/connect/peer_address.h"
#include "web/http/net_stream.h"
#include "web/http/routes.h"

namespace vl {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// A file descriptor closed with its owner.
class TFileHandle {
 public:
  TFileHandle() = default;
  explicit TFileHandle(int fd) : fd_(fd) {}
  // Moving leaves the source at -1, so only one owner ever closes the descriptor.
  TFileHandle(TFileHandle&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  TFileHandle& operator=(TFileHandle&& o) noexcept {
    if (this != &o) {
      Reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~TFileHandle() { Reset(); }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int Get() const { return fd_; }

 private:
  int fd_ = -1;
};

class THttpConnection : public std::enable_shared_from_this<THttpConnection> {
 public:
  // strand_ is declared, and so built, before stream_, so it takes the socket's executor before
  // the socket is moved into the stream.
  THttpConnection(THttpFront front, tcp::socket socket, std::shared_ptr<asio::ssl::context> tls,
                  std::function<bool()> keepAlive, THttpLimits limits)
      : front_(front),
        strand_(asio::make_strand(socket.get_executor())),
        deadline_(strand_),
        delay_(strand_),
        keepAlive_(std::move(keepAlive)),
        limits_(limits),
        httpsBinding_(tls != nullptr),
        stream_(std::move(socket), std::move(tls)) {
    boost::system::error_code ec;
    const auto peer = stream_.Socket().remote_endpoint(ec);
    // When the remote endpoint cannot be read, peerIP_ stays empty and admission and the logs see
    // the empty string.
    peerIP_ = ec ? std::string() : NormalizePeerAddress(peer.address());
  }

  // Needs the connection to be owned by a shared_ptr, since shared_from_this is used; the deadline
  // armed here bounds the handshake and the wait for the first request line together.
  void Start() {
    asio::dispatch(strand_, [self = shared_from_this()] {
      self->Guard([&] {
        self->ArmDeadline(self->limits_.requestMs);
        self->stream_.AsyncHandshake(asio::bind_executor(self->strand_, [self](const boost::system::error_code& ec) {
          self->Guard([&] {
            if (ec) return self->Close();
            self->Peek();
          });
        }));
      });
    });
  }

 private:
  // Runs a step; a failure other than a network one is logged and ends
  // the connection.
  template <class F>
  void Guard(F&& step) {
    try {
      step();
    } catch (const std::exception& e) {
      LogData().AddError(std::string("HTTPServer error: ") + e.what());
      LogData().AddError("HTTPServer stack trace 7.31: " + StackTraceLine());
      Close();
    }
  }

  // expires_after cancels a pending wait, whose handler then gets operation_aborted and does
  // nothing; only a real expiry closes. The handler holds a shared pointer, keeping the connection
  // alive until it runs.
  void ArmDeadline(int ms) {
    deadline_.expires_after(std::chrono::milliseconds(ms));
    deadline_.async_wait(asio::bind_executor(strand_, [self = shared_from_this()](const boost::system::error_code& ec) {
      if (!ec) self->Close();
    }));
  }

  // Reads more input into in_, then calls next.
  template <class Next>
  void ReadMore(Next next) {
    // Each call reads at most 4096 bytes and appends them to in_, which may still hold bytes of a
    // pipelined request; next captures a raw this, kept valid by the self captured alongside.
    stream_.AsyncReadSome(asio::buffer(readBuf_), asio::bind_executor(strand_, [self = shared_from_this(), next](
                                                                                   const boost::system::error_code& ec,
                                                                                   std::size_t n) {
                            self->Guard([&] {
                              if (ec) return self->Close();
                              self->in_.append(self->readBuf_.data(), n);
                              next();
                            });
                          }));
  }

  // At connect: wait (bounded) for the request line to tell an admin
  // connection, which is never limited, from a counted one.
  void Peek() {
    // Waits until a newline arrives or firstLine bytes are buffered, then judges whatever is
    // buffered as the line; lowercasing makes "GET /Admin/x" match "get /admin".
    const auto lf = in_.find('\n');
    if (lf == std::string::npos && in_.size() < limits_.firstLine) return ReadMore([this] { Peek(); });
    const std::string line = AsciiLower(Trim(std::string_view(in_).substr(0, lf == std::string::npos ? in_.size() : lf)));
    const std::string adminPath = AsciiLower(Trim(SysVar(vtAdminPath).GetsValue()));
    // A blank admin path would match every request line and lift every limit.
    if (line.starts_with("get /admin") || (!adminPath.empty() && line.starts_with("get /" + adminPath))) {
      record_ = TConnectData::AddAdmin("", "", peerIP_);
      return ReadRequest();
    }
    // The tracker gets a closer so that a sweep can end this connection without holding it.
    auto admission = ConnectData().AddHTTP(peerIP_, Closer());
    if (admission.result != TConnectData::kAdmitted) return Refuse(admission.result);
    record_ = std::move(admission.record);
    ReadRequest();
  }

  // Holds only a weak reference, so the tracker's copy keeps no connection alive; Close is posted
  // onto the strand because members are touched only from there, never from the sweeping thread.
  TConnCloser Closer() {
    return [weak = weak_from_this()] {
      if (auto self = weak.lock()) asio::post(self->strand_, [self] { self->Close(); });
    };
  }

  // No record is held, so nothing is counted. kTotalLimit gets the ConnectHTTPMax text, any other
  // refusal the per-address one; out_ is a member so the buffer outlives the write, and the
  // connection closes after refuseDelayMs whatever the wait's outcome.
  void Refuse(int result) {
    deadline_.cancel();
    const LangKey key = result == TConnectData::kTotalLimit ? LangKey::ConnectHTTPMax : LangKey::ConnectHTTPMaxIP;
    out_ = "HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/html\r\n\r\n<html><body><h1>" +
           LangText(key, DefaultLanguage()) + "</h1></body></html>\r\n";
    stream_.AsyncWrite(asio::buffer(out_), asio::bind_executor(strand_, [self = shared_from_this()](
                                                                            const boost::system::error_code& ec,
                                                                            std::size_t) {
                         if (ec) return self->Close();
                         self->delay_.expires_after(std::chrono::milliseconds(self->limits_.refuseDelayMs));
                         self->delay_.async_wait(asio::bind_executor(
                             self->strand_, [self](const boost::system::error_code&) { self->Close(); }));
                       }));
  }

  void ReadRequest() {
    // A fresh parser per request, since a beast parser reads one message; bytes already in in_ are
    // fed to it first.
    parser_ = std::make_unique<http::request_parser<http::string_body>>();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.header));
    parser_->body_limit(limits_.body);
    ArmDeadline(limits_.requestMs);
    Parse();
  }

  // put consumes only what it can use; that prefix is erased and the rest stays for the next put
  // or the next request. need_more asks for input, the two limit errors map to 431 and 413, and
  // any other error to 400.
  void Parse() {
    while (!parser_->is_done()) {
      if (in_.empty()) return ReadMore([this] { Parse(); });
      boost::system::error_code ec;
      const std::size_t n = parser_->put(asio::buffer(in_), ec);
      in_.erase(0, n);
      if (ec == http::error::need_more) return ReadMore([this] { Parse(); });
      if (ec == http::error::header_limit) return Fail(431);
      if (ec == http::error::body_limit) return Fail(413);
      if (ec) return Fail(400);
    }
    // Cancelled here so that routing and any held answer are not cut short by the request
    // deadline.
    deadline_.cancel();
    Handle();
  }

  // A request that cannot be read: answer and close.
  void Fail(int status) {
    // keep_ goes false because the stream cannot be parsed further, head_ false so the error page
    // is sent, and refused_ makes Sent linger instead of closing at once.
    deadline_.cancel();
    THttpAnswer answer;
    answer.status = status;
    refused_ = true;
    keep_ = false;
    head_ = false;
    Send(std::move(answer));
  }

  void Handle() {
    const auto& msg = parser_->get();
    THttpRequest request;
    request.method = std::string(msg.method_string());
    request.target = std::string(msg.target());
    for (const auto& field : msg) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    request.body = msg.body();
    request.peerIP = peerIP_;
    request.httpsBinding = httpsBinding_;
    // Keep-alive needs both the client's wish and a set keepAlive_ callback that returns true; an
    // empty callback means close after the answer.
    keep_ = msg.keep_alive() && keepAlive_ && keepAlive_();
    head_ = msg.method() == http::verb::head;
    startTick_ = TickCount();
    Answer(std::move(request));
  }

  void Answer(THttpRequest request) {
    THttpAnswer answer;
    try {
      // A routing exception is logged with the target and answered 500 rather than ending the
      // connection.
      answer = RouteRequest(front_, request);
    } catch (const std::exception& e) {
      LogData().AddError("HTTP request error (" + request.target + "): " + e.what());
      answer = THttpAnswer{};
      answer.status = 500;
    }
    if (answer.holdMs == 0) return Send(std::move(answer));
    // A held answer waits on the connection's timer, never on a thread of
    // the pool that every connection shares.
    const bool again = answer.routeAgain && !request.paced;
    delay_.expires_after(std::chrono::milliseconds(answer.holdMs));
    delay_.async_wait(asio::bind_executor(
        strand_, [self = shared_from_this(), request = std::move(request), answer = std::move(answer),
                  again](const boost::system::error_code& ec) mutable {
          self->Guard([&] {
            // closed_ catches a Close that happened while the wait was already complete, so its
            // handler still saw no error.
            if (ec || self->closed_) return self->Close();
            if (!again) {
              answer.holdMs = 0;
              return self->Send(std::move(answer));
            }
            request.paced = true;
            self->Answer(std::move(request));
          });
        }));
  }

  // A 304 carries no Content-Type or Content-Length; for HEAD the length is still that of the full
  // body. The answer's own headers follow as given.
  std::string Head(const THttpAnswer& a, std::uint64_t length) const {
    std::string h = "HTTP/1.1 " + std::to_string(a.status) + " " + std::string(StatusText(a.status)) + "\r\n";
    h += keep_ ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    if (a.status != 304) {
      h += "Content-Type: " + a.contentType + (a.charset.empty() ? "" : "; charset=" + a.charset) + "\r\n";
      h += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    for (const auto& [name, value] : a.headers) h += name + ": " + value + "\r\n";
    h += "\r\n";
    return h;
  }

  // The answer is kept in answer_ because the write buffers point into its body, bytes and file
  // memory until the write completes.
  void Send(THttpAnswer answer) {
    answer_ = std::move(answer);
    THttpAnswer& a = answer_;
    // Errors without a text of their own get the usual short page.
    if (a.status >= 400 && a.body.empty() && !a.file && !a.bytes && a.diskPath.empty())
      a.body = "<HTML><BODY><B>" + std::to_string(a.status) + " " + std::string(StatusText(a.status)) +
               "</B></BODY></HTML>";

    std::vector<asio::const_buffer> buffers;
    std::uint64_t length = 0;
    // The body source is chosen in a fixed order: 304, file, bytes, disk path, then body.
    if (a.status == 304) {
      length = 0;
    } else if (a.file) {
      length = a.file->FSize;
    } else if (a.bytes) {
      length = a.bytes->size();
    } else if (!a.diskPath.empty()) {
      // When the open fails, the error is logged and the connection closed with nothing sent, as
      // the head is not yet written.
      file_ = TFileHandle(::open(a.diskPath.c_str(), O_RDONLY | O_CLOEXEC));
      if (file_.Get() < 0) {
        SendError(std::strerror(errno));
        return;
      }
      // The announced length is diskSize, not the file's size; a shorter file ends in "file
      // shorter than announced", and a longer one has only diskSize bytes sent.
      length = a.diskSize;
      diskLeft_ = a.diskSize;
    } else {
      length = a.body.size();
    }
    out_ = Head(a, length);
    buffers.push_back(asio::buffer(out_));
    if (!head_ && a.status != 304) {
      if (a.file)
        buffers.push_back(asio::buffer(a.file->FMem, a.file->FSize));
      else if (a.bytes)
        buffers.push_back(asio::buffer(*a.bytes));
      else if (a.diskPath.empty())
        buffers.push_back(asio::buffer(a.body));
    } else {
      // For HEAD and 304 only the head goes out, and a zero diskLeft_ lets SendDisk finish at
      // once.
      diskLeft_ = 0;
    }
    stream_.AsyncWrite(buffers, asio::bind_executor(strand_, [self = shared_from_this()](
                                                                 const boost::system::error_code& ec, std::size_t) {
                         self->Guard([&] {
                           if (ec) return self->Close();
                           self->SendDisk();
                         });
                       }));
  }

  void SendError(const std::string& message) {
    const std::string name = answer_.servedName.empty() ? answer_.diskPath : answer_.servedName;
    if (!answer_.afterSendEvent.empty())
      LogData().AddError("Admin file download error (" + message + ") - " + answer_.diskPath);
    else
      LogData().AddError("Error sending file to " + answer_.address + ": " + name + " (" + message + ")");
    Close();
  }

  // The next piece of a disk file, or the end of the answer.
  void SendDisk() {
    // Each piece is read synchronously, at most 64 KiB: a diskSize of 150000 goes out as 65536,
    // 65536 and 18928 bytes, or in more pieces when read returns less.
    if (diskLeft_ == 0) return Sent();
    chunk_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(diskLeft_, 64 * 1024)));
    const ssize_t n = ::read(file_.Get(), chunk_.data(), chunk_.size());
    if (n <= 0) return SendError(n == 0 ? "file shorter than announced" : std::strerror(errno));
    diskLeft_ -= static_cast<std::uint64_t>(n);
    stream_.AsyncWrite(asio::buffer(chunk_.data(), static_cast<std::size_t>(n)),
                       asio::bind_executor(strand_, [self = shared_from_this()](const boost::system::error_code& ec,
                                                                               std::size_t) {
                         self->Guard([&] {
                           if (ec) return self->Close();
                           self->SendDisk();
                         });
                       }));
  }

  // Closes the file, logs the served time in seconds from startTick_, and ticks the tracker only
  // for answers marked as activity on a counted record; answer_ is cleared to free its body before
  // the next request.
  void Sent() {
    file_.Reset();
    const THttpAnswer& a = answer_;
    if (!a.servedCategory.empty())
      LogData().AddEvent(a.servedCategory, a.servedName + " served to " + a.address + " in " +
                                               FormatThousandths(static_cast<std::int64_t>(TickCount() - startTick_)) +
                                               " seconds");
    if (!a.afterSendEvent.empty()) LogData().AddEvent(a.afterSendCategory, a.afterSendEvent);
    if (a.activity && record_ && !record_->isAdmin()) ConnectData().TickHTTP(*record_);
    answer_ = THttpAnswer{};
    if (!keep_) return refused_ ? Linger() : Close();
    ReadRequest();
  }

  // A refused request may still be arriving (an oversized header or body):
  // closed with it unread, the connection would be reset and the answer
  // just sent could be lost to the client. The sending side is shut and
  // what still comes is read and dropped, for two seconds at most.
  void Linger() {
    // The two-second deadline closes even a peer that keeps sending.
    boost::system::error_code ignored;
    stream_.Socket().shutdown(tcp::socket::shutdown_send, ignored);
    ArmDeadline(2000);
    Drain();
  }

  // Reads the raw socket beneath any TLS layer, since the bytes are only discarded; end of input
  // or any error closes.
  void Drain() {
    stream_.Socket().async_read_some(
        asio::buffer(readBuf_),
        asio::bind_executor(strand_, [self = shared_from_this()](const boost::system::error_code& ec, std::size_t) {
          if (ec || self->closed_) return self->Close();
          self->Drain();
        }));
  }

  // Safe to call repeatedly; pending handlers hold the connection, receive errors or aborts, and
  // call Close again, which returns at once. Resetting record_ takes the record off the tracker's
  // list.
  void Close() {
    if (closed_) return;
    closed_ = true;
    deadline_.cancel();
    delay_.cancel();
    stream_.Close();
    record_.Reset();
  }

  const THttpFront front_;
  asio::strand<asio::any_io_executor> strand_;
  asio::steady_timer deadline_;
  asio::steady_timer delay_;
  std::function<bool()> keepAlive_;
  THttpLimits limits_;
  bool httpsBinding_;
  TNetStream stream_;
  std::string peerIP_;
  TConnectHandle record_;
  // Shared by ReadMore and Drain, whose reads never overlap.
  std::array<char, 4096> readBuf_;
  // Bytes read but not yet consumed by the parser.
  std::string in_;
  std::unique_ptr<http::request_parser<http::string_body>> parser_;
  THttpAnswer answer_;
  std::string out_;
  TFileHandle file_;
  std::uint64_t diskLeft_ = 0;
  std::vector<char> chunk_;
  std::uint64_t startTick_ = 0;
  bool keep_ = false;
  bool refused_ = false;  // the request was refused unread: linger before closing
  bool head_ = false;
  bool closed_ = false;
};

}  // namespace

// The shared_ptr made here is held only by pending handlers; once the last finishes without
// starting another, the connection is destroyed, releasing its file and tracker record.
void ServeHttp(THttpFront front, tcp::socket socket, std::shared_ptr<asio::ssl::context> tls,
               std::function<bool()> keepAlive, THttpLimits limits) {
  std::make_shared<THttpConnection>(front, std::move(socket), std::move(tls), std::move(keepAlive), limits)->Start();
}

}  // namespace vl
