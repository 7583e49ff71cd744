#pragma once
// The ring games registry and RingGames.db. At service start every stored
// definition becomes a TRingGame registered under its table name; saves and
// deletions write one row each.
//
// Use: the server owns one registry and its store (service/system.h) and
// hands them to whatever reads or changes the games.

#include <string>

#include "core/db/per_operation_store.h"
#include "core/objects/vl_object.h"
#include "ring/ring_game.h"

namespace vl {

using TRingGameList = VLObjectList<TRingGame>;

// Keyed by table name (letter case ignored).

class TRingGamesStore : public TDefinitionStore {
 public:
  explicit TRingGamesStore(TRingGameList& registry, TLogData& log = LogData());

 protected:
  // Defaults, then the row's known members; the row's GameID names the table.
  void LoadGame(const std::string& gameId, const std::string& settings) override;

 private:
  TRingGameList& registry_;
};

// Opens RingGames.db in the data folder through the store and registers
// every stored game in the registry (the store's own), replacing whatever it
// held. Returns "" or the version message; raises when the file cannot be
// opened.
std::string OpenRingGames(TRingGameList& registry, TRingGamesStore& store, const std::string& dataFolder);

}  // namespace vl
