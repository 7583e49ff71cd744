#pragma once
// A blocking TLS client for the HTTPS and WSS tests, and a self-signed
// certificate made with the openssl tool.

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include <cstdlib>
#include <string>

namespace vl::testing {

// Writes key.pem and cert.pem into the folder; false when openssl fails.
inline bool MakeSelfSignedCert(const std::string& folder) {
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -keyout '" + folder +
                          "/key.pem' -out '" + folder + "/cert.pem' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

class TTlsClient {
 public:
  explicit TTlsClient(int port) : ctx_(boost::asio::ssl::context::tls_client), stream_(io_, ctx_) {
    ctx_.set_verify_mode(boost::asio::ssl::verify_none);
    boost::asio::ip::tcp::endpoint ep(boost::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
    stream_.next_layer().connect(ep);
    stream_.handshake(boost::asio::ssl::stream_base::client);
  }

  void Send(const std::string& bytes) { boost::asio::write(stream_, boost::asio::buffer(bytes)); }

  // Reads until the text has arrived or the stream ends; everything read.
  std::string ReadUntil(const std::string& text) {
    char buf[4096];
    while (in_.find(text) == std::string::npos) {
      boost::system::error_code ec;
      const std::size_t n = stream_.read_some(boost::asio::buffer(buf), ec);
      if (ec) break;
      in_.append(buf, n);
    }
    return in_;
  }
  std::string ReadToEnd() {
    char buf[4096];
    for (;;) {
      boost::system::error_code ec;
      const std::size_t n = stream_.read_some(boost::asio::buffer(buf), ec);
      if (ec) break;
      in_.append(buf, n);
    }
    return in_;
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ssl::context ctx_;
  boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream_;
  std::string in_;
};

}  // namespace vl::testing
