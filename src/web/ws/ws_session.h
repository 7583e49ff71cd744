#pragma once
// How the player and admin sessions plug into the WebSocket transport.
//
// The transport owns the connections. Each connection runs passes on its own
// strand: it asks its session for up to 100 queued messages (QueueSendSome,
// or ReleasePacket until the first false), then reads and hands over at
// most one incoming frame (ProcessPacket). A session that queues a message
// from another thread calls Wake() on its connection so a pass runs soon;
// nothing polls. When no message went out for 20 seconds a pass runs anyway,
// so the session can send its keep-alive.
//
// The session subsystems install their registries on the transport's
// TWsHosts (owned by the composition root, handed to every connection).
// Without a player registry, frames on player connections
// are ignored; without an admin registry, admin connections are accepted and
// their frames ignored.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/helpers/json.h"

namespace vl {

// One WebSocket connection as a session sees it. Every member may be called
// from any thread.
class IWsConnection {
 public:
  virtual ~IWsConnection() = default;

  // Writes one text frame (the session's SendString). The frame goes out in
  // order with everything else written to this connection. False when the
  // connection is closing or closed.
  virtual bool SendText(std::string_view utf8) = 0;
  // Writes a close frame with the code (4000 to 4003), then closes after a
  // second.
  virtual void SendClose(std::uint16_t code) = 0;
  // Writes {"Command":"Message","Text":<text>,"Disconnect":"Yes"}, waits a
  // second and closes this connection only; no session is touched.
  virtual void SendKillMessage(std::string_view text) = 0;
  // Closes after a second (afterDelay) or at once; unread input is dropped.
  virtual void Close(bool afterDelay) = 0;
  // Messages were queued for this connection: run a pass soon.
  virtual void Wake() = 0;

  // The player session bound to this connection ("" before one is). A
  // session that accepts a Reconnect calls BindSession on the new
  // connection: from then on only that connection writes the session's
  // queue or reports its disconnection; the old connection loses the ID.
  virtual void BindSession(const std::string& id) = 0;
  virtual std::string SessionID() const = 0;
  // Activity for connection control (after each message sent to a player).
  virtual void Tick() = 0;

  // The player's address (the proxy header's value behind a proxy), the
  // proxy's address ("" without one) and the socket's peer address.
  virtual std::string IP() const = 0;
  virtual std::string ProxyIP() const = 0;
  virtual std::string PeerIP() const = 0;
  virtual bool IsAdmin() const = 0;
  virtual bool IsOpen() const = 0;
};
using TWsConnectionPtr = std::shared_ptr<IWsConnection>;

// The kill message text: {"Command":"Message","Text":"...","Disconnect":"Yes"}.
std::string KillMessage(std::string_view text);

class IPlayerSession {
 public:
  virtual ~IPlayerSession() = default;
  // Sends at most one queued message, or the keep-alive, with
  // via.SendText. False when nothing was sent, the session is disconnected,
  // or via is not the session's current connection.
  virtual bool QueueSend(IWsConnection& via) = 0;
  // Up to `most` queued messages as QueueSend would send them one by one,
  // stopping at the first that is not sent; returns how many were.
  virtual unsigned QueueSendSome(IWsConnection& via, unsigned most) {
    unsigned sent = 0;
    while (sent < most && QueueSend(via)) ++sent;
    return sent;
  }
  // One incoming message. Throws on failure; the transport logs it and
  // closes via.
  virtual void ProcessPacket(const TNameValues& packet, const TWsConnectionPtr& via) = 0;
  // via claims this session with a Reconnect message, handed over next.
  virtual void SetReconnection(const TWsConnectionPtr& via) = 0;
  // via, the session's current connection, has ended.
  virtual void Disconnected(IWsConnection& via) = 0;
};

class IPlayerSessions {
 public:
  virtual ~IPlayerSessions() = default;
  virtual int Count() = 0;
  // Whether a new session from ip may be registered now, with maxSessions
  // the limit of registered sessions. A registry may limit each address
  // further and first let go of sessions it no longer needs.
  virtual bool AdmitFrom(const std::string& ip, int maxSessions) {
    (void)ip;
    return Count() < maxSessions;
  }
  // Creates the session and registers it under id.
  virtual std::shared_ptr<IPlayerSession> Create(const TWsConnectionPtr& connection, const std::string& proxyIP,
                                                 const std::string& ip, const std::string& id) = 0;
  // The registered session (a held reference), or null.
  virtual std::shared_ptr<IPlayerSession> Find(const std::string& id) = 0;
};

class IAdminSession {
 public:
  virtual ~IAdminSession() = default;
  // As IPlayerSession::QueueSend, for the admin queue and its keep-alive.
  virtual bool ReleasePacket(IWsConnection& via) = 0;
  virtual void ProcessPacket(const TNameValues& packet, const TWsConnectionPtr& via) = 0;
};

class IAdminSessions {
 public:
  virtual ~IAdminSessions() = default;
  // Creates the session and registers it under id.
  virtual std::shared_ptr<IAdminSession> Create(const TWsConnectionPtr& connection, const std::string& proxyIP,
                                                const std::string& ip, const std::string& id) = 0;
  virtual std::shared_ptr<IAdminSession> Find(const std::string& id) = 0;
  struct TRemoved {
    std::string userName;  // "" when nobody logged in
    std::string ip;
  };
  // Takes the session out of the registry; nullopt when it was already gone.
  virtual std::optional<TRemoved> Remove(const std::string& id) = 0;
};

// The two registries. Read on every pass of every connection, written at
// start and stop: held in atomic pointers, so readers never queue on a lock.
class TWsHosts {
 public:
  void SetPlayerSessions(std::shared_ptr<IPlayerSessions> sessions) { players_.store(std::move(sessions)); }
  void SetAdminSessions(std::shared_ptr<IAdminSessions> sessions) { admins_.store(std::move(sessions)); }
  std::shared_ptr<IPlayerSessions> PlayerSessions() const { return players_.load(); }
  std::shared_ptr<IAdminSessions> AdminSessions() const { return admins_.load(); }

 private:
  std::atomic<std::shared_ptr<IPlayerSessions>> players_;
  std::atomic<std::shared_ptr<IAdminSessions>> admins_;
};

}  // namespace vl
