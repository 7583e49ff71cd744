#pragma once
// The opening handshake's request head, read line by line.

#include <cstddef>
#include <string>
#include <string_view>

namespace vl {

// Bounds on the head, so that a client that never ends a line or the head
// cannot hold memory or the connection.
struct THandshakeLimits {
  std::size_t maxLines = 51;        // the empty line included
  std::size_t maxLine = 8 * 1024;   // bytes of one line
  std::size_t maxHead = 16 * 1024;  // bytes of the whole head
  int lineMs = 10000;               // wait for each line
};

struct TWsHandshake {
  bool isAdmin = false;     // a "GET /admin..." line
  std::string host;         // host part of the Host header
  bool hasOrigin = false;
  std::string originHost;   // host part of the Origin header
  std::string key;          // Sec-WebSocket-Key, trimmed
  bool hasProxyIP = false;
  std::string proxyIP;      // the proxy header's value, trimmed

  // Takes one head line (without its line end). proxyHeader is the
  // ProxyIPHeader setting; empty when none is configured.
  void AddLine(std::string_view line, std::string_view proxyHeader);
  // The same-origin rule: Host and Origin name the same host; a missing
  // Origin never does.
  bool SameOrigin() const { return hasOrigin && originHost == host; }
};

// The 101 answer for an accepted handshake.
std::string HandshakeAnswer(std::string_view key);

}  // namespace vl
