#pragma once
// The WS and WSS connections: the opening handshake with its rejections,
// then passes that write queued messages and read one frame, handing
// messages to the player or admin session (web/ws/ws_session.h).

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include <memory>

#include "web/ws/ws_handshake.h"
#include "web/ws/ws_session.h"

namespace vl {

struct TWsLimits {
  THandshakeLimits handshake;
  int frameMs = 10000;            // a frame that has begun must be complete by then
  int closeDelayMs = 1000;        // a refusal or kill message stays this long before the close
  int keepAliveMs = 20000;        // a pass runs at least this long after the last write
  unsigned messagesPerPass = 100;
};

class TSessionOwners;

// What the connections share: the session registries they hand messages to,
// and which connection carries each player session (after a reconnect only
// the newest one may). Owned by the composition root; outlives every
// connection.
class TWsFront {
 public:
  TWsFront();
  ~TWsFront();
  TWsFront(const TWsFront&) = delete;
  TWsFront& operator=(const TWsFront&) = delete;

  TWsHosts& Hosts() { return hosts_; }
  TSessionOwners& Owners() { return *owners_; }

 private:
  TWsHosts hosts_;
  std::unique_ptr<TSessionOwners> owners_;
};

// Serves one accepted socket until it closes. tls set: a WSS connection.
void ServeWebSocket(TWsFront& front, boost::asio::ip::tcp::socket socket,
                    std::shared_ptr<boost::asio::ssl::context> tls, TWsLimits limits = {});

}  // namespace vl
