#include "tourney/tournament.h"

#include <mutex>
#include <shared_mutex>

namespace vl {

TTournament::TTournament(std::string gameId) { def_.FGameID = std::move(gameId); }

TTrnyDefinition TTournament::Definition() const {
  std::shared_lock guard(Lock);
  return def_;
}

void TTournament::SetDefinition(TTrnyDefinition definition) {
  std::unique_lock guard(Lock);
  def_ = std::move(definition);
}

std::string TTournament::GetGameID() const {
  std::shared_lock guard(Lock);
  return def_.FGameID;
}

bool TTournament::GetAutoStart() const {
  std::shared_lock guard(Lock);
  return def_.FAutoStart;
}

TTrnyStatus TTournament::GetGameStatus() const {
  std::shared_lock guard(Lock);
  return FGameStatus;
}

void TTournament::SetGameStatus(TTrnyStatus status) {
  std::unique_lock guard(Lock);
  FGameStatus = status;
}

}  // namespace vl
