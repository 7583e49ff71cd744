#pragma once
// One accepted connection's byte stream, plain or TLS, as the HTTP and
// WebSocket connections use it. Every read and write is counted in
// TGlobalVar's byte totals. Completion handlers must be bound to the
// connection's strand by the caller.

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/settings/global_var.h"

namespace vl {

class TNetStream {
 public:
  using tcp = boost::asio::ip::tcp;

  // tls set: the stream speaks TLS with that server context.
  TNetStream(tcp::socket socket, std::shared_ptr<boost::asio::ssl::context> tls)
      : tlsContext_(std::move(tls)) {
    if (tlsContext_)
      tls_.emplace(std::move(socket), *tlsContext_);
    else
      plain_.emplace(std::move(socket));
  }

  bool IsTls() const { return tls_.has_value(); }
  tcp::socket& Socket() { return tls_ ? tls_->next_layer() : *plain_; }
  boost::asio::any_io_executor Executor() { return Socket().get_executor(); }

  // The TLS server handshake; completes at once (posted) on a plain stream.
  template <class Handler>
  void AsyncHandshake(Handler&& handler) {
    if (tls_) {
      tls_->async_handshake(boost::asio::ssl::stream_base::server, std::forward<Handler>(handler));
    } else {
      auto executor = boost::asio::get_associated_executor(handler);
      boost::asio::post(executor, [h = std::forward<Handler>(handler)]() mutable { h(boost::system::error_code{}); });
    }
  }

  template <class Buffers, class Handler>
  void AsyncReadSome(const Buffers& buffers, Handler&& handler) {
    auto counted = Counted(std::forward<Handler>(handler), true);
    if (tls_)
      tls_->async_read_some(buffers, std::move(counted));
    else
      plain_->async_read_some(buffers, std::move(counted));
  }

  // Writes all of the buffers.
  template <class Buffers, class Handler>
  void AsyncWrite(const Buffers& buffers, Handler&& handler) {
    auto counted = Counted(std::forward<Handler>(handler), false);
    if (tls_)
      boost::asio::async_write(*tls_, buffers, std::move(counted));
    else
      boost::asio::async_write(*plain_, buffers, std::move(counted));
  }

  // Closes the socket at once; unread input is discarded and pending
  // operations end with operation_aborted.
  void Close() {
    boost::system::error_code ignored;
    Socket().shutdown(tcp::socket::shutdown_both, ignored);
    Socket().close(ignored);
  }
  bool IsOpen() { return Socket().is_open(); }

 private:
  // Wraps a handler so the bytes moved are counted, keeping the handler's
  // executor (the strand).
  template <class Handler>
  auto Counted(Handler&& handler, bool in) {
    auto executor = boost::asio::get_associated_executor(handler);
    return boost::asio::bind_executor(
        executor, [h = std::forward<Handler>(handler), in](const boost::system::error_code& ec,
                                                           std::size_t n) mutable {
          if (n > 0) {
            if (in)
              GlobalVar().SumBytesIn(n);
            else
              GlobalVar().SumBytesOut(n);
          }
          h(ec, n);
        });
  }

  std::shared_ptr<boost::asio::ssl::context> tlsContext_;
  std::optional<boost::asio::ssl::stream<tcp::socket>> tls_;
  std::optional<tcp::socket> plain_;
};

}  // namespace vl
