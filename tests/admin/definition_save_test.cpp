// Saving a ring game's or a tournament's definition from the console or the
// API when the file refuses the row: nothing changes, in memory or in the
// file, and the caller hears of it. A trigger in the file refuses every row
// whose settings hold "refuse me".

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "accounts/accounts_manager.h"
#include "admin/admin_shared.h"
#include "admin/admin_tourney.h"
#include "core/db/sqlite.h"
#include "ring/ring_settings.h"
#include "tables/ring_tables.h"
#include "tables/tourney_runners.h"
#include "temp_folder.h"
#include "tourney/tourney_results.h"
#include "tourney/tourney_settings.h"

namespace vl {
namespace {

using testing::TempFolder;

// The ring games over RingGames.db.
struct RingKind {
  // The file name opens the database for the trigger and appears in the expected refusal text.
  static constexpr const char* kFile = "RingGames.db";
  struct TObjects {
    // games is declared before store, so it is built before the store is constructed from it.
    explicit TObjects(TLogData& log) : store(games, log) {}
    TRingGameList games;
    TRingGamesStore store;
    TRingTables tables{games, AccountsManager()};
    // The context is built anew on each call from references to these members.
    TRingAdminContext Context() { return {games, store, tables}; }
  };
  // Only the name and description are set; every other setting keeps the form's default.
  static TDefinitionSave Create(TObjects& o, const std::string& name, const std::string& description) {
    TRingSettings form;
    form.GameID.Value = name;
    form.Description.Value = description;
    return CreateRingGame(o.Context(), form, "admin");
  }
  static TDefinitionSave Edit(TObjects& o, const std::string& name, const std::string& newName,
                              const std::string& description) {
    // The game must exist: it is dereferenced without a check. Loading it into the form first
    // means that only the name and description change.
    auto game = o.games.GetKeyObject(name);
    TRingSettings form;
    form.LoadFrom(*game);
    form.GameID.Value = newName;
    form.Description.Value = description;
    return SaveRingGameEdit(o.Context(), form, *game, "admin");
  }
  // The description, or "(none)" when no game has the name.
  static std::string Description(TObjects& o, const std::string& name) {
    auto game = o.games.GetKeyObject(name);
    return game ? game->Definition().FDescription : "(none)";
  }
};

// The tournaments over Tournaments.db.
struct TourneyKind {
  static constexpr const char* kFile = "Tournaments.db";
  struct TObjects {
    explicit TObjects(TLogData& log) : store(tournaments, log) {}
    TTournamentList tournaments;
    TTournamentsStore store;
    TTourneyResultsCache results;
    TTourneyRunners runners{tournaments, store, results, AccountsManager()};
    TTourneyAdminContext Context() { return {tournaments, store, runners, results}; }
  };
  static TDefinitionSave Create(TObjects& o, const std::string& name, const std::string& description) {
    TTrnySettings form;
    form.GameID.Value = name;
    form.Description.Value = description;
    return CreateTourney(o.Context(), form, "admin");
  }
  static TDefinitionSave Edit(TObjects& o, const std::string& name, const std::string& newName,
                              const std::string& description) {
    auto tourney = o.tournaments.GetKeyObject(name);
    TTrnySettings form;
    // As with the ring games, the current definition is loaded so that the edit changes only the
    // name and description.
    form.LoadFrom(tourney->Definition(), "");
    form.GameID.Value = newName;
    form.Description.Value = description;
    return SaveTourneyEdit(o.Context(), form, *tourney, "admin");
  }
  static std::string Description(TObjects& o, const std::string& name) {
    auto tourney = o.tournaments.GetKeyObject(name);
    return tourney ? tourney->Definition().FDescription : "(none)";
  }
};

// TYPED_TEST_SUITE runs each test once with RingKind and once with TourneyKind.
template <typename Kind>
class DefinitionSaveTest : public ::testing::Test {
 protected:
  // Fresh objects over the same folder, as after a restart.
  void Reopen() {
    // The old objects are destroyed before the new ones open the same folder, so two stores never
    // hold the file at once.
    objects_.reset();
    objects_ = std::make_unique<typename Kind::TObjects>(log_);
    ASSERT_EQ(objects_->store.Open(dir_.Path()), "");
  }

  TempFolder dir_;
  TLogData log_{{}, false};
  // objects_ is declared last, so it is destroyed before log_, which its store was given.
  std::unique_ptr<typename Kind::TObjects> objects_;
};

using Kinds = ::testing::Types<RingKind, TourneyKind>;
TYPED_TEST_SUITE(DefinitionSaveTest, Kinds);

TYPED_TEST(DefinitionSaveTest, ARowTheFileRefusesChangesNothing) {
  using K = TypeParam;
  this->Reopen();
  {
    // The handle is scoped so that it closes before the store writes again.
    TDatabase db(this->dir_ / K::kFile, TDatabase::OpenMode::kExisting);
    db.Exec(
        "CREATE TRIGGER Refuse BEFORE INSERT ON Games WHEN NEW.Settings LIKE '%refuse me%' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  auto& o = *this->objects_;
  const std::string refusal = "Error updating " + std::string(K::kFile);

  EXPECT_EQ(K::Create(o, "Lost", "refuse me"), TDefinitionSave::dsNotWritten);
  EXPECT_EQ(K::Description(o, "Lost"), "(none)");
  // For dsNotWritten, the refusal text names the store's file, not the "taken" argument.
  EXPECT_EQ(DefinitionSaveRefusal(TDefinitionSave::dsNotWritten, "taken", o.store), refusal);

  ASSERT_EQ(K::Create(o, "Kept", "first"), TDefinitionSave::dsSaved);
  // A second create with an existing name is reported as taken, before any row is tried.
  EXPECT_EQ(K::Create(o, "Kept", "again"), TDefinitionSave::dsNameTaken);
  EXPECT_EQ(K::Edit(o, "Kept", "Kept", "refuse me"), TDefinitionSave::dsNotWritten);
  EXPECT_EQ(K::Description(o, "Kept"), "first");
  // A rename whose new row is refused keeps the old name and the old row.
  EXPECT_EQ(K::Edit(o, "Kept", "Renamed", "refuse me"), TDefinitionSave::dsNotWritten);
  EXPECT_EQ(K::Description(o, "Kept"), "first");
  EXPECT_EQ(K::Description(o, "Renamed"), "(none)");

  // Fresh objects read only what reached the file, so a row refused earlier cannot reappear here.
  this->Reopen();
  auto& after = *this->objects_;
  EXPECT_EQ(K::Description(after, "Lost"), "(none)");
  EXPECT_EQ(K::Description(after, "Kept"), "first");
  ASSERT_EQ(K::Edit(after, "Kept", "Renamed", "second"), TDefinitionSave::dsSaved);

  this->Reopen();
  // After a saved rename, only the new name survives a reopen.
  EXPECT_EQ(K::Description(*this->objects_, "Kept"), "(none)");
  EXPECT_EQ(K::Description(*this->objects_, "Renamed"), "second");
}

}  // namespace
}  // namespace vl
