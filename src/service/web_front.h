#pragma once
// The web front inside the service: the handlers of the four listeners and
// the server part that loads the client file tables while the game server
// is online.

#include <memory>

#include "core/lifecycle/server_part.h"
#include "service/listeners.h"
#include "web/http/http_server.h"
#include "web/ws/ws_server.h"

namespace vl {

// Client sources, images and sounds: loaded at each game-server start,
// freed at its stop.
class TWebFilesPart : public IServerPart {
 public:
  explicit TWebFilesPart(TWebFiles& files) : files_(files) {}
  void LoadFiles() override;
  void FreeFiles() override;

 private:
  TWebFiles& files_;
};

std::shared_ptr<IServerPart> MakeWebFilesPart(TWebFiles& files);

// Makes the web front the handler of every listener kind; HTTP answers come
// from front, WebSocket connections hand their messages to ws's sessions. HTTP keep-alive follows the listeners' KeepAlive switch at each
// answer.
inline void InstallWebFront(TListeners& listeners, THttpFront front, TWsFront& ws) {
  using boost::asio::ip::tcp;
  using TTls = std::shared_ptr<boost::asio::ssl::context>;
  auto keepAlive = [&listeners] { return listeners.KeepAlive(); };
  for (auto kind : {TListenerKind::lkHTTP, TListenerKind::lkHTTPS})
    listeners.SetHandler(kind, [keepAlive, front](TListenerKind, tcp::socket socket, TTls tls) {
      ServeHttp(front, std::move(socket), std::move(tls), keepAlive);
    });
  for (auto kind : {TListenerKind::lkWS, TListenerKind::lkWSS})
    listeners.SetHandler(kind, [&ws](TListenerKind, tcp::socket socket, TTls tls) {
      ServeWebSocket(ws, std::move(socket), std::move(tls));
    });
}

}  // namespace vl
