#pragma once
// The session registry (keyed by session ID) and the directory operations
// over it. Each operation takes a reference to every session it visits and
// lets go of it; a session removed meanwhile is skipped. Emptying the
// registry never frees a session that another thread still holds.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/objects/vl_object.h"
#include "sessions/player_session.h"

namespace vl {

class TPlayerSessions final : public IPlayerSessions, public std::enable_shared_from_this<TPlayerSessions> {
 public:
  TPlayerSessions() = default;
  TPlayerSessions(const TPlayerSessions&) = delete;
  TPlayerSessions& operator=(const TPlayerSessions&) = delete;

  // IPlayerSessions: the transport's view.
  int Count() override;
  // Admits a new session from ip when fewer than maxSessions are registered
  // and ip holds fewer than a quarter of maxSessions (at least one), its
  // disconnected sessions included; an address on MaxWhitelist has no share
  // of its own. Visitors' sessions disconnected for kVisitorDisconMs are let
  // go of first, so one address cannot lock others out of the registry.
  bool AdmitFrom(const std::string& ip, int maxSessions) override;
  std::shared_ptr<IPlayerSession> Create(const TWsConnectionPtr& connection, const std::string& proxyIP,
                                         const std::string& ip, const std::string& id) override;
  std::shared_ptr<IPlayerSession> Find(const std::string& id) override;

  // A held reference, empty when the session is gone.
  VLRef<TPlayerSession> Get(std::string_view id) const;
  std::vector<VLRef<TPlayerSession>> Snapshot() const;
  bool Remove(TPlayerSession& session);
  // Removes every session (at each game-server start and stop).
  void Clear();
  VLObjectList<TPlayerSession>& List() { return list_; }

  // ID of the first session whose player equals the name (any letter case);
  // "" when none.
  std::string FindPlayerSession(std::string_view player) const;
  // That session's language, or -1.
  int PlayerLanguage(std::string_view player) const;
  // LastAction of the session whose player equals the name exactly, 0 when
  // none; with ping that session is also asked for a Pong.
  TDateTime PlayerLastAction(std::string_view player, bool ping) const;
  int LoggedInCount() const;
  // Queues the message to every session that has the table open.
  void SendToObservers(std::string_view table, std::string_view type, const TNameValues& entries) const;
  // Once a minute: ends the sessions disconnected longer than
  // MaxDisconMinutes (a session that never logged in: kVisitorDisconMs) or
  // idle longer than MaxIdleMinutes (0: never).
  void KillInactiveSessions();
  // Ends the sessions that never logged in and are disconnected since
  // before now - kVisitorDisconMs.
  void ExpireVisitors();

  // A visitor's session outlives its connection this long, for a reconnect
  // after a network hiccup; a player's keeps MaxDisconMinutes.
  static constexpr std::int64_t kVisitorDisconMs = 15'000;
  // When the game server stops: ends every session.
  void LogoutAllSessions();
  // Ends one session as an administrator's terminate does: a player is
  // withdrawn from waiting lists and tournaments and logged out, the grid
  // row goes and the client gets the kill message (a disconnected session
  // simply leaves the registry). False when there is no such session.
  bool Terminate(const std::string& id);
  // Asks every connection for a pass (queued messages and keep-alives).
  void WakeAll() const;

 private:
  // KillInactiveSessions with the visitors' limit only (visitorsOnly).
  void Expire(bool visitorsOnly);

  VLObjectList<TPlayerSession> list_;
};

// The process's registry, installed into the transport by the sessions'
// server part.
TPlayerSessions& Sessions();
std::shared_ptr<TPlayerSessions> SessionsPtr();

// Binds the handlers this subsystem implements (Session, Reconnect, Pong,
// Debug) into SessionHandlers(); the handshake checks blacklist, which must
// outlive the binding (the next call replaces it). Safe to call more than
// once.
void BindSessionHandlers(const TBlacklist& blacklist);

}  // namespace vl
