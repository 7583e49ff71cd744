/*
 * Builds the console status text for a table and implements TRingGame's accessors. Each getter
 * holds Lock shared and each setter holds it exclusively, and every one returns or takes a copy,
 * so a caller never keeps a reference into the object after the lock is released. SetDefinition
 * keeps the game list and its index in step with the game type and mixed list.
 */
#include "ring/ring_game.h"

#include <mutex>
#include <shared_mutex>

#include "rules/game_types.h"

namespace vl {

// Example: waiting with 5 seated, 3 ready and a start minimum of 4 gives "Waiting: 3/4 +2"; with
// all 5 ready the " +" part is left off.
std::string RingStatusText(TRingStatus status, const TRingCounts& counts, int startMin) {
  switch (status) {
    case rsClosed:
      return "Offline";
    case rsCloseNow:
    case rsCloseHand:
      return "Closing...";
    case rsPaused:
      return "Paused: " + std::to_string(counts.seated);
    case rsRunning:
      return "Playing: " + std::to_string(counts.seated);
    case rsWaiting: {
      std::string text = "Waiting: " + std::to_string(counts.ready) + "/" + std::to_string(startMin);
      const int notReady = counts.seated - counts.ready;
      if (notReady > 0) text += " +" + std::to_string(notReady);
      return text;
    }
  }
  // Reached only for a value outside the enumerators, and gives an empty text.
  return {};
}

// Starts from the TRingDefinition defaults with only the name set; the game list comes from the
// default game type and an empty mixed list.
TRingGame::TRingGame(std::string gameId) {
  def_.FGameID = std::move(gameId);
  GameList = SplitGameList({}, def_.FGameType);
}

TRingDefinition TRingGame::Definition() const {
  std::shared_lock guard(Lock);
  return def_;
}

void TRingGame::SetDefinition(TRingDefinition definition) {
  // The list is built before the lock is taken, so SplitGameList runs outside it and other threads
  // wait only for the assignments.
  std::vector<std::string> list = IsMixedType(definition.FGameType)
                                      ? SplitGameList(definition.FMixedList, definition.FGameType)
                                      : std::vector<std::string>{definition.FGameType};
  std::unique_lock guard(Lock);
  def_ = std::move(definition);
  GameList = std::move(list);
  // The old index survives when it still fits the new list; otherwise it restarts at 0, e.g. index
  // 2 after a three-game rotation becomes a two-game one.
  if (FGameListIndex < 0 || FGameListIndex >= static_cast<int>(GameList.size())) FGameListIndex = 0;
}

std::string TRingGame::GetGameID() const {
  std::shared_lock guard(Lock);
  return def_.FGameID;
}

void TRingGame::SetGameID(std::string gameId) {
  std::unique_lock guard(Lock);
  def_.FGameID = std::move(gameId);
}

bool TRingGame::GetAutoStart() const {
  std::shared_lock guard(Lock);
  return def_.FAutoStart;
}

std::string TRingGame::GetGameType() const {
  std::shared_lock guard(Lock);
  return def_.FGameType;
}

int TRingGame::GetStartMin() const {
  std::shared_lock guard(Lock);
  return def_.FStartMin;
}

TRingStatus TRingGame::GetGameStatus() const {
  std::shared_lock guard(Lock);
  return FGameStatus;
}

void TRingGame::SetGameStatus(TRingStatus status) {
  std::unique_lock guard(Lock);
  FGameStatus = status;
}

TRingCounts TRingGame::GetCounts() const {
  std::shared_lock guard(Lock);
  return counts_;
}

void TRingGame::SetCounts(TRingCounts counts) {
  std::unique_lock guard(Lock);
  counts_ = counts;
}

std::vector<std::string> TRingGame::GetGameList() const {
  std::shared_lock guard(Lock);
  return GameList;
}

int TRingGame::GetGameListIndex() const {
  std::shared_lock guard(Lock);
  return FGameListIndex;
}

void TRingGame::SetGameListIndex(int index) {
  std::unique_lock guard(Lock);
  // An index outside the list, negative included, is ignored and the current one stays.
  if (index >= 0 && index < static_cast<int>(GameList.size())) FGameListIndex = index;
}

bool TRingGame::IsMixed() const {
  std::shared_lock guard(Lock);
  return IsMixedType(def_.FGameType);
}

std::string TRingGame::GetCurrentGame() const {
  std::shared_lock guard(Lock);
  // The result is a std::string built while the lock is held, so it owns its characters once the
  // lock is released.
  return std::string(CurrentGame(def_.FGameType, GameList, FGameListIndex));
}

}  // namespace vl
