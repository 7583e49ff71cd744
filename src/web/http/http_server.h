#pragma once
// The HTTP and HTTPS connections: the admission check at connect, then one
// request after another (keep-alive) routed by RouteRequest.
//
// Use: the web front hands each accepted socket to ServeHttp with the
// service's connection tracker (web/connect/connect_data.h).
//
// Failure: a network error ends the connection quietly; any other failure
// of a step is logged ("HTTPServer error: ...") and ends the connection.
//
// Threading: each connection runs on a strand of its socket's io_context;
// the tracker is thread-safe and is only called from that strand.

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <functional>
#include <memory>

#include "web/http/routes.h"

namespace vl {

class TConnectData;

// Limits that keep a connection from holding memory or a socket forever.
struct THttpLimits {
  std::size_t firstLine = 8 * 1024;    // bytes looked at for the request line at connect
  std::size_t header = 16 * 1024;      // the whole request head
  std::size_t body = 1024 * 1024;      // a request body (form posts, API calls)
  int requestMs = 30000;               // to receive the first line, or each whole request
  int refuseDelayMs = 1000;            // the 429 page stays this long before the close
};

// Serves one accepted socket until it closes, answering from front. tls
// set: an HTTPS connection (the TLS handshake starts at once). keepAlive is
// asked after each answer. The connection is admitted, counted and ticked on
// connects. Both must outlive the socket's io_context threads.
void ServeHttp(THttpFront front, TConnectData& connects, boost::asio::ip::tcp::socket socket,
               std::shared_ptr<boost::asio::ssl::context> tls, std::function<bool()> keepAlive,
               THttpLimits limits = {});

}  // namespace vl
