/*
 * Collects the handshake fields from the head lines and builds the 101 answer. Header names are
 * matched on a lowered copy, so case does not matter. Values are cut from the original line, so
 * their case is kept.
 */
#include "core/helpers/strings.h"
#include "web/ws/ws_handshake.h"

#include "core/helpers/net.h"
#include "web/ws/ws_frame.h"

namespace vl {

namespace {

}  // namespace

void TWsHandshake::AddLine(std::string_view line, std::string_view proxyHeader) {
  const std::string lower = AsciiLower(line);
  // This is checked on every line, independently of the header branches below.
  if (lower.starts_with("get /admin")) isAdmin = true;
  if (lower.starts_with("host:")) {
    // A Host value has no scheme, so one is prepended for UrlHost; an Origin value already carries
    // its own.
    host = UrlHost("http://" + std::string(Trim(line.substr(5))));
  } else if (lower.starts_with("origin:")) {
    hasOrigin = true;
    originHost = UrlHost(Trim(line.substr(7)));
  } else if (lower.starts_with("sec-websocket-key:")) {
    key = std::string(Trim(line.substr(18)));
  } else if (!proxyHeader.empty()) {
    const std::string name = AsciiLower(proxyHeader) + ":";
    if (lower.starts_with(name)) {
      hasProxyIP = true;
      proxyIP = std::string(Trim(line.substr(name.size())));
    }
  }
}

std::string HandshakeAnswer(std::string_view key) {
  return "HTTP/1.1 101 Switching Protocols\r\n"
         "Upgrade: websocket\r\n"
         "Connection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " +
         WebSocketAccept(key) + "\r\n\r\n";
}

}  // namespace vl
