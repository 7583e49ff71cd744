/*
 * Runs the network side of the game server. TIoPool owns one io_context and the threads that run
 * it. TListeners opens TCP acceptors on that context for each configured address and port and
 * passes every accepted socket to the handler set for its kind. Open builds the TLS context once
 * and shares it among the HTTPS and WSS acceptors; each acceptor re-arms its accept after every
 * completion until Close cancels it. Handlers need to be set before connections arrive, since a
 * connection with no handler is closed, and opening failures go to the error sink instead of
 * throwing.
 */
#include "service/listeners.h"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>

#include <charconv>
#include <stdexcept>

#include "core/helpers/number.h"
#include "platform/thread.h"

namespace vl {

namespace asio = boost::asio;
using asio::ip::tcp;

const char* ListenerName(TListenerKind kind) {
  switch (kind) {
    case TListenerKind::lkHTTP: return "HTTP";
    case TListenerKind::lkHTTPS: return "HTTPS";
    case TListenerKind::lkWS: return "WS";
    case TListenerKind::lkWSS: return "WSS";
  }
  return "?";
}

TIoPool::TIoPool(unsigned threads) {
  // Zero means the hardware thread count, with at least two; a hardware_concurrency of 0 also
  // yields 2.
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
  // The work guard keeps run() from returning while no handler is pending, so the threads stay up
  // until Stop resets it.
  work_ = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(io_.get_executor());
  for (unsigned i = 0; i < threads; ++i) {
    threads_.emplace_back([this, i] {
      SetThreadName("VL_Net #" + std::to_string(i + 1));
      for (;;) {
        try {
          // After a handler throws, the catch takes it and the loop enters run() again; only a
          // normal return from run(), after stop, ends the thread.
          io_.run();
          break;
        } catch (...) {
          // A handler that throws must not take the pool down; handlers log
          // their own failures.
        }
      }
    });
  }
}

TIoPool::~TIoPool() { Stop(); }

// Releases the guard, stops the context and joins every thread. The list is then cleared, so the
// destructor's second call joins nothing. Must not be called from a pool thread, which would try
// to join itself.
void TIoPool::Stop() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

struct TListeners::Acceptor {
  TListenerKind kind;
  // The 1-based position of this binding's address in the list from BindAddresses.
  int bindingNumber;
  tcp::acceptor acceptor;
  // Passed with each accepted socket to the handler; null for HTTP and WS.
  std::shared_ptr<asio::ssl::context> tls;
  Acceptor(asio::io_context& io, TListenerKind k, int n, std::shared_ptr<asio::ssl::context> t)
      : kind(k), bindingNumber(n), acceptor(io), tls(std::move(t)) {}
};

TListeners::TListeners(asio::io_context& io, TErrorSink onError) : io_(io), onError_(std::move(onError)) {}

TListeners::~TListeners() { Close(); }

void TListeners::SetHandler(TListenerKind kind, TAcceptHandler handler) {
  std::lock_guard lock(mutex_);
  handlers_[static_cast<int>(kind)] = std::move(handler);
}

std::vector<std::string> TListeners::BindAddresses(const std::string& localIP) {
  if (localIP == "All") return {""};
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= localIP.size()) {
    const auto sep = localIP.find(", ", start);
    const auto piece = localIP.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
    if (!piece.empty()) out.push_back(piece);
    if (sep == std::string::npos) break;
    start = sep + 2;
  }
  return out;
}

unsigned short TListeners::ParsePort(const std::string& text, const char* caption) {
  // Text that does not parse becomes 0 and fails the range check, as "0" or "70000" do.
  const int port = ParseWholeAs<int>(text).value_or(0);
  if (port < 1 || port > 65535)
    throw std::runtime_error(std::string(caption) + " \"" + text + "\" is not a port number from 1 to 65535");
  return static_cast<unsigned short>(port);
}

std::shared_ptr<asio::ssl::context> MakeServerTlsContext(const TListenerConfig& config) {
  auto ctx = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_server);
  // TLS 1.2 is the oldest version offered (1.1 is obsolete and unsafe, and
  // OpenSSL's own defaults refuse it anyway); the highest both sides know wins.
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  ctx->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                   asio::ssl::context::no_sslv3 | asio::ssl::context::single_dh_use);
  if (config.sslPassword) {
    // The callback keeps its own copy of the function, so it does not depend on config outliving
    // the context.
    auto ask = config.sslPassword;
    ctx->set_password_callback(
        [ask](std::size_t, asio::ssl::context::password_purpose) { return ask(); });
  }
  // These Asio calls throw on a bad or unreadable file; Open catches that and reports it.
  ctx->use_certificate_chain_file(config.sslCert);
  ctx->use_private_key_file(config.sslKey, asio::ssl::context::pem);
  if (!config.sslRoot.empty()) {
    ctx->load_verify_file(config.sslRoot);
    // Send the root along with the chain so clients can build the path.
    if (BIO* bio = BIO_new_file(config.sslRoot.c_str(), "r")) {
      while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        // On success the context takes ownership of the certificate; only a refused one is freed
        // here.
        if (SSL_CTX_add_extra_chain_cert(ctx->native_handle(), cert) != 1) X509_free(cert);
      }
      // The read loop ends on an end-of-file error left in OpenSSL's error queue, which is cleared
      // so later TLS calls do not pick it up.
      ERR_clear_error();
      BIO_free(bio);
    }
  }
  return ctx;
}

void TListeners::Open(const TListenerConfig& config) {
  keepAlive_.store(config.keepAlive);
  const auto addresses = BindAddresses(config.localIP);
  std::shared_ptr<asio::ssl::context> tls;
  if (config.ssl) {
    try {
      tls = MakeServerTlsContext(config);
    } catch (const std::exception& e) {
      // A TLS failure leaves tls null, which skips HTTPS and WSS below while HTTP and WS still
      // open.
      onError_(std::string("Error starting game server: ") + e.what());
    }
  }
  OpenKind(TListenerKind::lkHTTP, config.httpPort, addresses, nullptr);
  OpenKind(TListenerKind::lkWS, config.wsPort, addresses, nullptr);
  if (config.ssl && tls) {
    OpenKind(TListenerKind::lkHTTPS, config.httpsPort, addresses, tls);
    OpenKind(TListenerKind::lkWSS, config.wssPort, addresses, tls);
  }
}

void TListeners::OpenKind(TListenerKind kind, const std::string& portText,
                          const std::vector<std::string>& addresses, std::shared_ptr<asio::ssl::context> tls) {
  const std::string caption = std::string(ListenerName(kind)) + " port";
  unsigned short port = 0;
  // An invalid port is reported once and opens no binding of this kind.
  try {
    port = ParsePort(portText, caption.c_str());
  } catch (const std::exception& e) {
    onError_(std::string("Error starting game server: ") + e.what());
    return;
  }
  int n = 0;
  for (const auto& address : addresses) {
    ++n;
    auto acc = std::make_shared<Acceptor>(io_, kind, n, tls);
    try {
      if (address.empty()) {
        // All local addresses: one dual-stack socket, or IPv4 where IPv6 is off.
        boost::system::error_code ec;
        acc->acceptor.open(tcp::v6(), ec);
        if (!ec) {
          // An error from turning off v6-only is ignored, and the bind goes ahead either way.
          acc->acceptor.set_option(asio::ip::v6_only(false), ec);
          acc->acceptor.set_option(asio::socket_base::reuse_address(true));
          acc->acceptor.bind(tcp::endpoint(tcp::v6(), port));
        } else {
          // Where no IPv6 socket can be opened, the binding falls back to IPv4 on the same port;
          // these calls throw on failure.
          acc->acceptor.open(tcp::v4());
          acc->acceptor.set_option(asio::socket_base::reuse_address(true));
          acc->acceptor.bind(tcp::endpoint(tcp::v4(), port));
        }
      } else {
        // make_address throws for text that is not an IP address; the catch below reports that
        // binding and moves on to the next.
        const tcp::endpoint ep(asio::ip::make_address(address), port);
        acc->acceptor.open(ep.protocol());
        acc->acceptor.set_option(asio::socket_base::reuse_address(true));
        acc->acceptor.bind(ep);
      }
      acc->acceptor.listen(asio::socket_base::max_listen_connections);
    } catch (const std::exception& e) {
      onError_(std::string("Error starting game server: ") + ListenerName(kind) + " binding " +
               (address.empty() ? std::string("All") : address) + ":" + std::to_string(port) + ": " + e.what());
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      // An acceptor is kept only once it is listening, so Endpoints and Close see only working
      // bindings.
      acceptors_.push_back(acc);
    }
    StartAccept(acc);
  }
}

void TListeners::StartAccept(const std::shared_ptr<Acceptor>& acc) {
  // The lambda's copy of acc keeps the acceptor alive while an accept is pending, even after Close
  // has taken it out of acceptors_.
  acc->acceptor.async_accept([this, acc](const boost::system::error_code& ec, tcp::socket socket) {
    // Close cancels the pending accept, which ends the chain here without re-arming.
    if (ec == asio::error::operation_aborted || !acc->acceptor.is_open()) return;
    if (!ec) {
      TAcceptHandler handler;
      {
        std::lock_guard lock(mutex_);
        // The handler is copied under the lock and called outside it, so SetHandler may run at the
        // same time.
        handler = handlers_[static_cast<int>(acc->kind)];
      }
      if (handler) {
        try {
          handler(acc->kind, std::move(socket), acc->tls);
        } catch (...) {
          // The handler owns its error reporting; the listener keeps accepting.
        }
      } else {
        boost::system::error_code ignored;
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
      }
    }
    // Any other accept error is passed over and accepting continues.
    StartAccept(acc);
  });
}

void TListeners::Close() {
  std::vector<std::shared_ptr<Acceptor>> acceptors;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties acceptors_ at once, so Endpoints reports nothing after Close.
    acceptors.swap(acceptors_);
  }
  for (auto& acc : acceptors) {
    // Close on the io thread so no accept handler runs concurrently with it.
    asio::post(io_, [acc] {
      boost::system::error_code ignored;
      acc->acceptor.close(ignored);
    });
  }
}

std::vector<tcp::endpoint> TListeners::Endpoints(TListenerKind kind) const {
  std::lock_guard lock(mutex_);
  std::vector<tcp::endpoint> out;
  for (const auto& acc : acceptors_) {
    if (acc->kind != kind) continue;
    boost::system::error_code ec;
    // A binding whose local endpoint cannot be read is left out.
    auto ep = acc->acceptor.local_endpoint(ec);
    if (!ec) out.push_back(ep);
  }
  return out;
}

}  // namespace vl
