#include "ring/ring_games.h"

#include "ring/ring_settings.h"

namespace vl {

TRingGamesStore::TRingGamesStore(TRingGameList& registry, TLogData& log)
    : TDefinitionStore("RingGames.db", "Table", log), registry_(registry) {}

void TRingGamesStore::LoadGame(const std::string& gameId, const std::string& settings) {
  TRingSettings form;
  form.LoadSettingsJson(settings);
  // The row's key is the table's name, whatever the stored object says.
  form.GameID.Value = gameId;
  auto game = std::make_shared<TRingGame>(gameId);
  form.SaveTo(*game);
  game->SetGameStatus(rsClosed);
  // Rows whose names differ only in letter case would share one table (and
  // one file name derived from it): the first row keeps the name.
  if (!registry_.AddKeyObject(gameId, std::move(game)))
    Log().AddError("RingGames.db: ring game \"" + gameId + "\" not loaded, its name is already in use");
}

std::string OpenRingGames(TRingGameList& registry, TRingGamesStore& store, const std::string& dataFolder) {
  registry.Clear();
  return store.Open(dataFolder);
}

}  // namespace vl
