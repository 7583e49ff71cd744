/*
 * Keeps the process's player sessions in a list keyed by session ID and runs lookups, broadcasts,
 * admission and ending over it. Most operations iterate a Snapshot of held references, so a
 * session removed by another thread during a loop stays alive until the loop drops it. Expiry,
 * Terminate and LogoutAllSessions end a session under its PlayerLock. They withdraw a player
 * through the session hooks, queue the grid row's deletion, log the event and raise the Logout
 * callback. They then remove a disconnected session from the registry or send a connected one the
 * kill message.
 */
#include "sessions/player_sessions.h"

#include <algorithm>
#include <stdexcept>

#include "core/helpers/strings.h"
#include "core/logs/log_data.h"
#include "core/objects/gui_update.h"
#include "core/settings/settings_table.h"
#include "integration/callbacks/callbacks.h"
#include "lang/lang_list.h"
#include "platform/stacktrace.h"
#include "sessions/login.h"
#include "sessions/session_handlers.h"
#include "sessions/session_hooks.h"
#include "web/connect/connect_data.h"

namespace vl {

namespace {

// A registry reference handed to the transport as a shared_ptr: the counted
// reference goes when the last copy does.
std::shared_ptr<IPlayerSession> Share(VLRef<TPlayerSession> ref) {
  // An empty reference gives nullptr, so Find on an unknown ID hands the transport no session.
  if (!ref) return nullptr;
  // Taken before the move, since ref is empty afterwards.
  TPlayerSession* session = ref.get();
  auto holder = std::make_shared<VLRef<TPlayerSession>>(std::move(ref));
  // Aliasing constructor: the control block owns the held reference, while the pointer itself
  // points at the session seen as IPlayerSession.
  return std::shared_ptr<IPlayerSession>(holder, static_cast<IPlayerSession*>(session));
}

void RaiseLogoutCallback(const std::string& player) { RaiseCallback("Logout", {{"Player", player}}); }

// Ends a session for the administrator or the server's stop.
void EndTerminated(TPlayerSession& session) {
  // Expire takes the same lock, so one session is never ended by both paths at once.
  std::lock_guard guard(session.PlayerLock);
  const std::string player = session.GetPlayer();
  const std::string& id = session.GetID();
  // A visitor has no player name, so there is nothing to withdraw, announce or report to the
  // Logout callback.
  if (!player.empty()) {
    const auto hooks = SessionHooks();
    if (hooks->unregisterRingGames) hooks->unregisterRingGames(player);
    if (hooks->unregisterTournaments) hooks->unregisterTournaments(player, false);
    AnnounceLogout(player);
    RaiseLogoutCallback(player);
  }
  ConnectionsUpdate().QueueAdd("Del", id);
  // A visitor is logged by its address instead of a name.
  LogData().AddEvent("Logout", (player.empty() ? session.AddressText() : player) + " logged out session " + id +
                                   ", PC " + session.Identity().pc);
  // A session already disconnected, or without a live connection, cannot receive the kill message,
  // so it leaves the registry directly.
  if (session.GetDisconnected() != 0 || !session.IsConnected())
    session.RemoveFromRegistry();
  else
    session.SendKillMessage(LangText(LangKey::MessageTerminated, session.GetLanguage()));
}

}  // namespace

int TPlayerSessions::Count() { return list_.Count(); }

std::shared_ptr<IPlayerSession> TPlayerSessions::Create(const TWsConnectionPtr& connection, const std::string& proxyIP,
                                                        const std::string& ip, const std::string& id) {
  auto session = std::make_shared<TPlayerSession>(weak_from_this(), connection, proxyIP, ip, id);
  // On a duplicate ID the new session is never registered and the caller gets the exception
  // instead.
  if (!list_.AddKeyObject(id, session)) throw std::runtime_error("Session ID already registered: " + id);
  return Share(HoldObject(session));
}

std::shared_ptr<IPlayerSession> TPlayerSessions::Find(const std::string& id) { return Share(list_.GetKeyObject(id)); }

VLRef<TPlayerSession> TPlayerSessions::Get(std::string_view id) const { return list_.GetKeyObject(id); }

std::vector<VLRef<TPlayerSession>> TPlayerSessions::Snapshot() const { return list_.Snapshot(); }

bool TPlayerSessions::Remove(TPlayerSession& session) { return list_.RemoveObject(session); }

void TPlayerSessions::Clear() { list_.Clear(); }

std::string TPlayerSessions::FindPlayerSession(std::string_view player) const {
  for (const auto& session : Snapshot())
    if (const std::string name = session->GetPlayer(); !name.empty() && AsciiEqualsNoCase(name, player))
      return session->GetID();
  return {};
}

int TPlayerSessions::PlayerLanguage(std::string_view player) const {
  const std::string id = FindPlayerSession(player);
  if (id.empty()) return -1;
  // Looked up again by ID because the session may have gone since the search; -1 then.
  auto session = Get(id);
  return session ? session->GetLanguage() : -1;
}

TDateTime TPlayerSessions::PlayerLastAction(std::string_view player, bool ping) const {
  for (const auto& session : Snapshot()) {
    // Unlike FindPlayerSession this compares exactly, letter case included; an empty query always
    // ends in 0.
    if (session->GetPlayer() != player || player.empty()) continue;
    // The values are already JSON text, hence the inner quotes.
    if (ping) session->SendPacket({{"Command", "\"Ping\""}, {"Pong", "\"Yes\""}});
    return session->Identity().lastAction;
  }
  return 0;
}

int TPlayerSessions::LoggedInCount() const {
  int count = 0;
  for (const auto& session : Snapshot())
    if (!session->GetPlayer().empty()) ++count;
  return count;
}

void TPlayerSessions::SendToObservers(std::string_view table, std::string_view type, const TNameValues& entries) const {
  // Nothing to send: no JSON is written and no session is visited.
  if (entries.empty()) return;
  const std::string text = JsonObject(entries);  // written once for every watcher
  for (const auto& session : Snapshot())
    if (session->IsTableOpen(table, type)) session->SendPacketText(text);
}

void TPlayerSessions::KillInactiveSessions() { Expire(false); }

void TPlayerSessions::ExpireVisitors() { Expire(true); }

bool TPlayerSessions::AdmitFrom(const std::string& ip, int maxSessions) {
  // Stale visitor sessions are let go of first so they do not count against the limits below.
  ExpireVisitors();
  const auto sessions = Snapshot();
  // A maxSessions of 0 or less refuses every address, since the size is never negative.
  if (static_cast<std::int64_t>(sessions.size()) >= maxSessions) return false;
  // For example, maxSessions 10 gives a share of 2; maxSessions 3 gives 0, raised to 1.
  const std::size_t share = static_cast<std::size_t>(std::max(1, maxSessions / 4));
  std::size_t fromIP = 0;
  for (const auto& session : sessions)
    if (session->GetIP() == ip) ++fromIP;
  // The whitelist may look up host names: asked only when it matters.
  return fromIP < share || TConnectData::IsWhitelisted(ip);
}

void TPlayerSessions::Expire(bool visitorsOnly) {
  const TDateTime now = NowLocal();
  const TDateTime disconLimit = now - SysVar(vtMaxDisconMinutes).GetiValue() * kMsPerMinute;
  const TDateTime visitorLimit = now - kVisitorDisconMs;
  // The visitors-only pass ignores idleness entirely.
  const int idleMinutes = visitorsOnly ? 0 : SysVar(vtMaxIdleMinutes).GetiValue();
  // MaxIdleMinutes 0 (or less) switches the idle test off; with 30 the limit is now minus 30
  // minutes.
  const TDateTime idleLimit = idleMinutes > 0 ? now - idleMinutes * kMsPerMinute : 0;
  const auto hooks = SessionHooks();
  for (const auto& session : Snapshot()) {
    try {
      // Cheap test first: admission runs this for every new session.
      if (visitorsOnly && (session->GetDisconnected() == 0 || !session->GetPlayer().empty())) continue;
      // The cheap test ran unlocked, so the disconnect time and player are read again under the
      // lock.
      std::lock_guard guard(session->PlayerLock);
      const TDateTime disconnected = session->GetDisconnected();
      const std::string player = session->GetPlayer();
      // Visitors get the short limit, players MaxDisconMinutes; in the visitors-only pass a player
      // is never lost. For example, a visitor disconnected 20 s ago is past the 15 s limit and
      // ends here.
      const bool lost = disconnected != 0 && disconnected < (player.empty() ? visitorLimit : disconLimit) &&
                        (!visitorsOnly || player.empty());
      const bool idle =
          idleMinutes > 0 && session->ReadIdentity([](const TSessionIdentity& i) { return i.lastAction; }) < idleLimit;
      if (!lost && !idle) continue;

      const std::string& id = session->GetID();
      if (!player.empty()) {
        if (hooks->unregisterRingGames) hooks->unregisterRingGames(player);
        if (hooks->unregisterTournaments) hooks->unregisterTournaments(player, false);
      }
      ConnectionsUpdate().QueueAdd("Del", id);
      LogData().AddEvent("Connect", "Connection " + id + " expired" + (idle ? " (max idle)" : "") + " for " +
                                        (player.empty() ? "IP " + session->GetIP() : player) + ", PC " +
                                        session->Identity().pc);
      if (!player.empty()) RaiseLogoutCallback(player);
      if (disconnected != 0 || !session->IsConnected())
        session->RemoveFromRegistry();
      else
        session->SendKillMessage(LangText(LangKey::MessageSessionExpired, session->GetLanguage()));
      // Lurkers never counted as logins, so only a player's end is one.
      if (!player.empty()) AnnounceLogout(player);
    } catch (const std::exception& e) {
      // Each session has its own try, so one failing session does not stop the rest being checked.
      LogData().AddError(std::string("KillInactiveSessions error: ") + e.what());
      LogData().AddError("KillInactiveSessions stack trace 7.31: " + StackTraceLine());
    }
  }
}

void TPlayerSessions::LogoutAllSessions() {
  for (const auto& session : Snapshot()) {
    try {
      // Each session is ended in its own try, so one failure does not keep the others logged in.
      EndTerminated(*session);
    } catch (const std::exception& e) {
      LogData().AddError(std::string("LogoutAllSessions error: ") + e.what());
    }
  }
}

bool TPlayerSessions::Terminate(const std::string& id) {
  auto session = Get(id);
  // The session may already have gone; nothing is ended then.
  if (!session) return false;
  EndTerminated(*session);
  return true;
}

void TPlayerSessions::WakeAll() const {
  for (const auto& session : Snapshot())
    if (auto connection = session->GetConnection()) connection->Wake();
}

std::shared_ptr<TPlayerSessions> SessionsPtr() {
  // Created once on first call; held by shared_ptr because Create passes weak_from_this to each
  // session, which needs a shared owner.
  static const std::shared_ptr<TPlayerSessions> sessions = std::make_shared<TPlayerSessions>();
  return sessions;
}

TPlayerSessions& Sessions() { return *SessionsPtr(); }

void BindSessionHandlers(const TBlacklist& blacklist) {
  TSessionHandlers& table = SessionHandlers();
  table.Bind("Session", [&blacklist](const TSessionCall& call) {
    call.session.ProcessSession(call.packet, call.via, blacklist);
  });
  table.Bind("Reconnect", [](const TSessionCall& call) { call.session.ProcessReconnect(call.packet, call.via); });
  // A Pong needs no answer, so its handler does nothing.
  table.Bind("Pong", [](const TSessionCall&) {});
  table.Bind("Debug", [](const TSessionCall& call) { call.session.ProcessDebug(call.packet); });
}

}  // namespace vl
