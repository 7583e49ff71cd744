#include "tourney/tournaments.h"

#include "tourney/tourney_settings.h"

namespace vl {

TTournamentsStore::TTournamentsStore(TTournamentList& registry, TLogData& log)
    : TDefinitionStore("Tournaments.db", "Table", log), registry_(registry) {}

void TTournamentsStore::LoadGame(const std::string& gameId, const std::string& settings) {
  TTrnySettings form;
  form.LoadSettingsJson(settings);
  // The row's key is the tournament's name, whatever the stored object says.
  form.GameID.Value = gameId;
  auto tournament = std::make_shared<TTournament>(gameId);
  tournament->SetDefinition(form.SaveTo());
  // Rows whose names differ only in letter case would share one tournament
  // (and one crash file name): the first row keeps the name.
  if (!registry_.AddKeyObject(gameId, std::move(tournament)))
    Log().AddError("Tournaments.db: tournament \"" + gameId + "\" not loaded, its name is already in use");
}

std::string OpenTournaments(TTournamentList& registry, TTournamentsStore& store, const std::string& dataFolder) {
  registry.Clear();
  return store.Open(dataFolder);
}

}  // namespace vl
