/*
 * Holds one tournament's definition and status behind the object's shared lock: getters take it
 * shared and setters take it exclusive. The constructor and every SetDefinition draw a fresh
 * number from one process-wide counter, so a reader that keeps a copy can ask DefinitionSince
 * whether that copy is still current.
 */
#include "tourney/tournament.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace vl {

namespace {

std::uint64_t NextDefinitionVersion() {
  static std::atomic<std::uint64_t> last{0};
  // Numbers start at 1, so a reader whose version starts at 0 always gets a first copy. Relaxed
  // order is enough here because the lock orders the definition itself.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

TTournament::TTournament(std::string gameId) : defVersion_(NextDefinitionVersion()) {
  def_.FGameID = std::move(gameId);
}

TTrnyDefinition TTournament::Definition() const {
  std::shared_lock guard(Lock);
  return def_;
}

void TTournament::SetDefinition(TTrnyDefinition definition) {
  std::unique_lock guard(Lock);
  def_ = std::move(definition);
  defVersion_ = NextDefinitionVersion();
}

bool TTournament::DefinitionSince(std::uint64_t& version, TTrnyDefinition& out) const {
  std::shared_lock guard(Lock);
  if (version == defVersion_) return false;
  out = def_;
  version = defVersion_;
  return true;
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
