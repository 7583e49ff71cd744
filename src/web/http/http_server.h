#pragma once
// The HTTP and HTTPS connections: the admission check at connect, then one
// request after another (keep-alive) routed by RouteRequest.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <functional>
#include <memory>

#include "web/http/routes.h"

namespace vl {

// Limits that keep a connection from holding memory or a socket forever.
struct THttpLimits {
  std::size_t firstLine = 8 * 1024;    // bytes looked at for the request line at connect
  std::size_t header = 16 * 1024;      // the whole request head
  std::size_t body = 1024 * 1024;      // a request body (form posts, API calls)
  int requestMs = 30000;               // to receive the first line, or each whole request
  int refuseDelayMs = 1000;            // the 429 page stays this long before the close
};

// Serves one accepted socket until it closes, answering from front (which
// must outlive the connection). tls set: an HTTPS connection (the TLS
// handshake starts at once). keepAlive is asked after each answer.
void ServeHttp(THttpFront front, boost::asio::ip::tcp::socket socket, std::shared_ptr<boost::asio::ssl::context> tls,
               std::function<bool()> keepAlive, THttpLimits limits = {});

}  // namespace vl
