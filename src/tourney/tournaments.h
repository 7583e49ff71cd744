#pragma once
// The tournament registry and Tournaments.db. At service start every stored
// definition becomes a TTournament registered under its name (stored
// definitions are not validated on load); saves and deletions write one row
// each through the definition store that ring games use too.
//
// Use: the service's object graph (service/system.h) owns one registry and
// one store over it; whoever reads or changes tournaments is handed them.
//
// Threading: the registry has its own lock (VLObjectList); the store opens
// a connection per operation.

#include <string>

#include "core/db/per_operation_store.h"
#include "core/objects/vl_object.h"
#include "tourney/tournament.h"

namespace vl {

using TTournamentList = VLObjectList<TTournament>;

// The registry, keyed by tournament name (letter case ignored).

class TTournamentsStore : public TDefinitionStore {
 public:
  explicit TTournamentsStore(TTournamentList& registry, TLogData& log = LogData());

 protected:
  // Defaults, then the row's known members; the row's GameID names the
  // tournament.
  void LoadGame(const std::string& gameId, const std::string& settings) override;

 private:
  TTournamentList& registry_;
};

// Opens Tournaments.db in the data folder through the store over the
// registry and registers every stored tournament, replacing whatever the
// registry held. Returns "" or the version message; raises when the file
// cannot be opened.
std::string OpenTournaments(TTournamentList& registry, TTournamentsStore& store, const std::string& dataFolder);

}  // namespace vl
