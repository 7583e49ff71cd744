#pragma once
// The ring games registry and RingGames.db. At service start every stored
// definition becomes a TRingGame registered under its table name; saves and
// deletions write one row each.

#include <string>

#include "core/db/per_operation_store.h"
#include "core/objects/vl_object.h"
#include "ring/ring_game.h"

namespace vl {

using TRingGameList = VLObjectList<TRingGame>;

// The process-wide registry, keyed by table name (letter case ignored).
TRingGameList& RingGames();

class TRingGamesStore : public TDefinitionStore {
 public:
  explicit TRingGamesStore(TRingGameList& registry, TLogData& log = LogData());

 protected:
  // Defaults, then the row's known members; the row's GameID names the table.
  void LoadGame(const std::string& gameId, const std::string& settings) override;

 private:
  TRingGameList& registry_;
};

// The process-wide store over RingGames() in the logbook LogData().
TRingGamesStore& RingGamesStore();

// Opens RingGames.db in the data folder and registers every stored game,
// replacing whatever the registry held. Returns "" or the version message;
// raises when the file cannot be opened.
std::string OpenRingGames(const std::string& dataFolder);

}  // namespace vl
