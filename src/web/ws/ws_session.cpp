#include "web/ws/ws_session.h"

#include <atomic>

namespace vl {

namespace {

// Read on every pass of every connection, written at start and stop: held
// in atomic pointers, so readers never queue on a lock.
struct TSessionHosts {
  std::atomic<std::shared_ptr<IPlayerSessions>> players;
  std::atomic<std::shared_ptr<IAdminSessions>> admins;
};

TSessionHosts& Hosts() {
  static TSessionHosts hosts;
  return hosts;
}

}  // namespace

std::string KillMessage(std::string_view text) {
  return "{\"Command\":\"Message\",\"Text\":" + JsonQuote(text) + ",\"Disconnect\":\"Yes\"}";
}

void SetPlayerSessions(std::shared_ptr<IPlayerSessions> sessions) { Hosts().players.store(std::move(sessions)); }

void SetAdminSessions(std::shared_ptr<IAdminSessions> sessions) { Hosts().admins.store(std::move(sessions)); }

std::shared_ptr<IPlayerSessions> PlayerSessions() { return Hosts().players.load(); }

std::shared_ptr<IAdminSessions> AdminSessions() { return Hosts().admins.load(); }

}  // namespace vl
