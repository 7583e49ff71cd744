#include "web/ws/ws_session.h"

#include <mutex>

namespace vl {

namespace {

struct TSessionHosts {
  std::mutex lock;
  std::shared_ptr<IPlayerSessions> players;
  std::shared_ptr<IAdminSessions> admins;
};

TSessionHosts& Hosts() {
  static TSessionHosts hosts;
  return hosts;
}

}  // namespace

std::string KillMessage(std::string_view text) {
  return "{\"Command\":\"Message\",\"Text\":" + JsonQuote(text) + ",\"Disconnect\":\"Yes\"}";
}

void SetPlayerSessions(std::shared_ptr<IPlayerSessions> sessions) {
  std::lock_guard lock(Hosts().lock);
  Hosts().players = std::move(sessions);
}

void SetAdminSessions(std::shared_ptr<IAdminSessions> sessions) {
  std::lock_guard lock(Hosts().lock);
  Hosts().admins = std::move(sessions);
}

std::shared_ptr<IPlayerSessions> PlayerSessions() {
  std::lock_guard lock(Hosts().lock);
  return Hosts().players;
}

std::shared_ptr<IAdminSessions> AdminSessions() {
  std::lock_guard lock(Hosts().lock);
  return Hosts().admins;
}

}  // namespace vl
