#pragma once
// The four listeners (HTTP, HTTPS, WS, WSS). They live for the whole service
// run on one Asio io_context served by a small pool of threads; each accepted
// connection is handed to the handler installed for its kind (the web front).
// Without a handler a connection is closed at once.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vl {

enum class TListenerKind { lkHTTP, lkHTTPS, lkWS, lkWSS };
const char* ListenerName(TListenerKind kind);

struct TListenerConfig {
  std::string localIP = "All";  // "All" or addresses joined by ", "
  std::string httpPort = "80", wsPort = "8080", httpsPort = "443", wssPort = "8443";
  bool ssl = false;
  std::string sslKey, sslCert, sslRoot;
  // Asked for the key's password when the key file is encrypted.
  std::function<std::string()> sslPassword;
  bool keepAlive = true;
};

// One accepted connection. `tls` is set for HTTPS and WSS; the handshake is
// the handler's job.
using TAcceptHandler = std::function<void(TListenerKind kind, boost::asio::ip::tcp::socket socket,
                                          std::shared_ptr<boost::asio::ssl::context> tls)>;

// The shared io_context and its threads.
class TIoPool {
 public:
  explicit TIoPool(unsigned threads = 0);
  ~TIoPool();
  TIoPool(const TIoPool&) = delete;
  TIoPool& operator=(const TIoPool&) = delete;

  boost::asio::io_context& Context() { return io_; }
  void Stop();

 private:
  boost::asio::io_context io_;
  std::unique_ptr<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
};

class TListeners {
 public:
  // Receives every failure text ("Error starting game server: " + reason).
  using TErrorSink = std::function<void(const std::string&)>;

  TListeners(boost::asio::io_context& io, TErrorSink onError);
  ~TListeners();
  TListeners(const TListeners&) = delete;
  TListeners& operator=(const TListeners&) = delete;

  void SetHandler(TListenerKind kind, TAcceptHandler handler);
  // Creates the TLS context (when ssl) and opens HTTP, WS, then HTTPS, WSS.
  // Failures are reported and the listeners that did open stay open.
  void Open(const TListenerConfig& config);
  void Close();

  void SetKeepAlive(bool on) { keepAlive_.store(on); }
  bool KeepAlive() const { return keepAlive_.load(); }

  // Bound local endpoints of one listener kind ("address:port"), for status
  // and tests.
  std::vector<boost::asio::ip::tcp::endpoint> Endpoints(TListenerKind kind) const;

  // The bindings for a LocalIP value: empty address = all local addresses.
  static std::vector<std::string> BindAddresses(const std::string& localIP);
  // A port setting as a number; throws with a clear reason when outside 1-65535.
  static unsigned short ParsePort(const std::string& text, const char* caption);

 private:
  struct Acceptor;
  void OpenKind(TListenerKind kind, const std::string& portText, const std::vector<std::string>& addresses,
                std::shared_ptr<boost::asio::ssl::context> tls);
  void StartAccept(const std::shared_ptr<Acceptor>& acceptor);

  boost::asio::io_context& io_;
  TErrorSink onError_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Acceptor>> acceptors_;
  TAcceptHandler handlers_[4];
  std::atomic<bool> keepAlive_{true};
};

// A TLS server context for the HTTPS and WSS listeners: TLS 1.2 or newer,
// the key, certificate chain and optional root from the config.
std::shared_ptr<boost::asio::ssl::context> MakeServerTlsContext(const TListenerConfig& config);

}  // namespace vl
