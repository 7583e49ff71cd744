/*
 * Builds the starter ring game and sit-and-go definitions as settings objects and writes them
 * through the ring games and tournaments stores. OperatorSeedTables checks the copy count,
 * resolves the registry to find the data folder, and opens a ring games store over a list of its
 * own. When that list comes back empty it saves the requested sets of starter tables, validating
 * each one first. SeedTournaments then does the same once for Tournaments.db. A store that already
 * holds rows is left alone, and the first failure returns 1 with nothing written after it.
 */
#include "service/seed_tables.h"

#include <filesystem>
#include <iostream>

#include "ring/ring_games.h"
#include "tourney/tournaments.h"
#include "service/registry_file.h"

namespace vl {

namespace {

// Values common to every starter table: open to all, starting with the game
// server, a 5% rake capped at a few big blinds, a 30 second turn clock.
TRingSettings Starter(const std::string& name, const std::string& game, int seats, const std::string& description) {
  // Every field is set as text through its Value, so numbers go in as strings; fields not set here
  // keep what a new TRingSettings holds.
  TRingSettings s;
  s.GameID.Value = name;
  s.GameType.Value = game;
  s.Seats.Value = std::to_string(seats);
  s.Description.Value = description;
  s.AutoStart.Value = "Yes";
  s.SmallestChip.Value = "1";
  s.RakePercent.Value = "5";
  s.TurnClock.Value = "30";
  s.TurnWarning.Value = "10";
  return s;
}

// The callers keep min ≤ def ≤ max: for the 1/2 hold'em table, 40, 200 and 100 are 20, 100 and 50
// big blinds.
void BuyIns(TRingSettings& s, int min, int max, int def) {
  s.BuyInMin.Value = std::to_string(min);
  s.BuyInMax.Value = std::to_string(max);
  s.BuyInDef.Value = std::to_string(def);
}

// The starter tournaments into Tournaments.db unless it holds some already.
int SeedTournaments(const std::string& dataFolder, std::ostream& out, std::ostream& err) {
  // The store is built over `found`, and after Open the key list of `found` decides whether the
  // file already holds tournaments.
  TTournamentList found;
  TTournamentsStore store(found);
  if (std::string message = store.Open(dataFolder); !message.empty()) {
    err << message << "\n";
    return 1;
  }
  // Any tournament already in the file, even one that is not a starter, means none is added, and
  // this still counts as success.
  if (const auto names = found.GetKeyList(); !names.empty()) {
    out << store.Path().string() << " already holds " << names.size() << " tournaments; none added\n";
    return 0;
  }
  // A failed validation or write returns 1 at once, so tournaments later in the list are not
  // written while earlier ones stay in the file.
  for (const TTrnySettings& t : StarterTournaments()) {
    if (std::string problem = t.Validate(false); !problem.empty()) {
      err << t.GameID.Value << ": " << problem << "\n";
      return 1;
    }
    if (!t.SaveToDB(store)) {
      err << t.GameID.Value << ": could not be written to " << store.Path().string() << "\n";
      return 1;
    }
    out << t.GameID.Value << " (sit-and-go) added\n";
  }
  return 0;
}

}  // namespace

std::vector<TRingSettings> StarterRingGames() {
  std::vector<TRingSettings> games;

  TRingSettings nl = Starter("Hold'em 1/2", "No Limit Hold'em", 6, "No-limit hold'em, six seats");
  nl.SmallBlind.Value = "1";
  nl.BigBlind.Value = "2";
  BuyIns(nl, 40, 200, 100);
  // A rake cap of 6 is three big blinds at 1/2; the omaha table's 12 is likewise three of its 4
  // big blinds.
  nl.RakeCap.Value = "6";
  nl.AllowStraddle.Value = "Yes";
  nl.RunItTwice.Value = "Yes";
  games.push_back(nl);

  TRingSettings plo = Starter("Omaha Hi-Lo 2/4", "Pot Limit Omaha Hi-Lo", 9, "Pot-limit omaha hi/lo, nine seats");
  plo.SmallBlind.Value = "2";
  plo.BigBlind.Value = "4";
  BuyIns(plo, 80, 400, 200);
  plo.RakeCap.Value = "12";
  plo.RunItTwice.Value = "Yes";
  games.push_back(plo);

  TRingSettings stud = Starter("Stud 4/8", "Limit Stud", 8, "Fixed-limit seven-card stud, eight seats");
  stud.Ante.Value = "1";
  stud.BringIn.Value = "2";
  stud.SmallBet.Value = "4";
  stud.BigBet.Value = "8";
  BuyIns(stud, 40, 400, 160);
  stud.RakeCap.Value = "8";
  games.push_back(stud);

  TRingSettings six = Starter("6+ Hold'em", "No Limit 6+Hold'em", 6, "Short-deck no-limit hold'em with antes");
  // This table sets only an ante, so its blinds stay as Starter left them.
  six.Ante.Value = "2";
  BuyIns(six, 40, 200, 100);
  six.RakeCap.Value = "6";
  games.push_back(six);

  TRingSettings mixed = Starter("Mixed Game", "Mixed", 8, "Limit hold'em, omaha hi/lo and stud in turn");
  mixed.MixedList.Value = "Limit Hold'em, Limit Omaha Hi-Lo, Limit Stud";
  mixed.MixedHands.Value = "8";
  mixed.SmallBlind.Value = "2";
  mixed.BigBlind.Value = "4";
  mixed.SmallBet.Value = "4";
  mixed.BigBet.Value = "8";
  mixed.Ante.Value = "1";
  mixed.AnteAll.Value = "Yes";
  mixed.BringIn.Value = "2";
  BuyIns(mixed, 40, 400, 160);
  mixed.RakeCap.Value = "8";
  games.push_back(mixed);

  return games;
}

std::vector<TTrnySettings> StarterTournaments() {
  // Sit-and-gos: they start when full, pay the top places and open again
  // after each run; blinds rise every five minutes.
  const auto sitAndGo = [](const std::string& name, int seats, const std::string& buyIn, const std::string& fee,
                           const std::string& payout, const std::string& description) {
    TTrnySettings t;
    t.GameID.Value = name;
    t.Description.Value = description;
    t.AutoStart.Value = "Yes";
    t.GameType.Value = "No Limit Hold'em";
    t.Seats.Value = std::to_string(seats);
    // MaxEntrants equals Seats, so with StartFull each run fills exactly one table.
    t.MaxEntrants.Value = std::to_string(seats);
    t.StartFull.Value = "Yes";
    t.BuyIn.Value = buyIn;
    t.EntryFee.Value = fee;
    t.StartingChips.Value = "1500";
    t.LevelDuration.Value = "5";
    // There are twelve levels of five minutes each, so the last level, 800/1600/200, begins after
    // 55 minutes.
    t.Blinds.Value = "10/20/0, 15/30/0, 25/50/0, 50/100/0, 75/150/0, 100/200/25, 150/300/25, 200/400/50, "
                     "300/600/75, 400/800/100, 600/1200/150, 800/1600/200";
    t.Payout.Value = payout;
    t.ResetSeconds.Value = "30";
    return t;
  };
  // The buy-in and fee are passed as text: 10 + 1 for heads-up and 20 + 2 for six-max.
  return {sitAndGo("Heads-Up Sit & Go", 2, "10", "1", "2, 100", "Heads-up no-limit hold'em, winner takes all"),
          sitAndGo("Six-Max Sit & Go", 6, "20", "2", "6, 65, 35", "Six-handed no-limit hold'em, two places paid")};
}

std::string StarterCopyName(const std::string& name, int copy) {
  // For example, copy 1 of "Stud 4/8" keeps its name and copy 3 becomes "Stud 4/8 #3"; 0 and
  // negative numbers also keep the name.
  return copy <= 1 ? name : name + " #" + std::to_string(copy);
}

int OperatorSeedTables(const std::string& registryPath, int copies, std::ostream& out, std::ostream& err) {
  // The range is checked before the registry is read; exit code 2 marks a bad argument, unlike the
  // 1 used for store failures.
  if (copies < 1 || copies > 1000) {
    err << "The number of table sets must be from 1 to 1000\n";
    return 2;
  }
  TRegistryFile reg(ResolveRegistryPath(registryPath));
  // A read error throws out of this function, because nothing here catches it.
  reg.Load();
  // A missing DataFolder falls back to the default, but the registry is never saved here, so the
  // default is not written back.
  const std::string dataFolder = WithTrailingSlash(reg.GetOr("DataFolder", DefaultDataFolder()));
  std::filesystem::create_directories(dataFolder);

  // A store of its own over a registry of its own: the service's registry is
  // not in use in an operator command.
  TRingGameList found;
  TRingGamesStore store(found);
  if (std::string message = store.Open(dataFolder); !message.empty()) {
    err << message << "\n";
    return 1;
  }
  // Existing games skip every ring table, but the tournaments are still seeded, so an earlier
  // tables-only seed still gets its sit-and-gos.
  if (const auto names = found.GetKeyList(); !names.empty()) {
    out << store.Path().string() << " already holds " << names.size() << " games; none added\n";
    return SeedTournaments(dataFolder, out, err);
  }
  int added = 0;
  // StarterRingGames is rebuilt for each copy and iterated by value, so renaming `game` never
  // changes the list. With copies = 3 this saves 15 tables.
  for (int copy = 1; copy <= copies; ++copy)
    for (TRingSettings game : StarterRingGames()) {
      game.GameID.Value = StarterCopyName(game.GameID.Value, copy);
      if (std::string problem = game.Validate(false); !problem.empty()) {
        err << game.GameID.Value << ": " << problem << "\n";
        return 1;
      }
      if (!game.SaveToDB(store)) {
        err << game.GameID.Value << ": could not be written to " << store.Path().string() << "\n";
        return 1;
      }
      // With one set each table is named as it is added; with more, only the total is printed at
      // the end, e.g. "15 tables added".
      if (copies == 1) out << game.GameID.Value << " (" << game.GameType.Value << ") added\n";
      ++added;
    }
  if (copies > 1) out << added << " tables added\n";
  return SeedTournaments(dataFolder, out, err);
}

}  // namespace vl
