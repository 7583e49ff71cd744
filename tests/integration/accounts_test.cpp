// Accounts.db and PlayerData.db in the real service: created with their
// tables at a first start, and left untouched when they carry another version
// (the game server then stays offline).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "integration/server_process.h"

namespace vl::testing {
namespace {

// A first start on an empty data folder. Stop returning 0 counts as a clean exit, so the database
// files are read directly after the server has ended.
TEST(AccountsService, FirstStartCreatesTheAccountStores) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  const std::string accounts = server.DataFolder() + "Accounts.db";
  // Each House row becomes one "Name=Value" string, sorted by name so creation order does not
  // matter. All twelve figures, the hand and tournament counters included, must start at 0.
  EXPECT_EQ(QueryRows(accounts, "SELECT Name || '=' || Value FROM House ORDER BY Name"),
            (std::vector<std::string>{"EntryFeeAccount=0", "EntryFeeAccount2=0", "LastHandNumber=0",
                                      "LastTournamentNumber=0", "MasterAccount=0", "MasterAccount2=0", "RakeAccount=0",
                                      "RakeAccount2=0", "RingAccount=0", "RingAccount2=0", "TourneyAccount=0",
                                      "TourneyAccount2=0"}));
  const auto columns = QueryRows(accounts, "SELECT name FROM pragma_table_info('Players')");
  ASSERT_EQ(columns.size(), 42u);
  EXPECT_EQ(columns.front() + " " + columns.back(), "Player TFees2");
  // sqlite_master also lists the indexes SQLite creates by itself for UNIQUE or PRIMARY KEY
  // columns (the sqlite_autoindex_ names), so this list checks the keys of Meta, Notes and
  // Settings as well as the tables.
  EXPECT_EQ(QueryRows(server.DataFolder() + "PlayerData.db",
                      "SELECT name FROM sqlite_master WHERE type IN ('table', 'index') ORDER BY name"),
            (std::vector<std::string>{"Date_Player", "Meta", "Notes", "Settings", "Transactions",
                                      "sqlite_autoindex_Meta_1", "sqlite_autoindex_Notes_1",
                                      "sqlite_autoindex_Settings_1"}));
  EXPECT_EQ(server.ErrorLog(), "");
}

// A first run creates valid stores. They are then given a wrong Accounts.db version and an empty
// PlayerData.db Meta before the second start.
TEST(AccountsService, StoresOfAnotherVersionAreLoggedAndLeftAlone) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  const std::string accounts = server.DataFolder() + "Accounts.db";
  const std::string playerData = server.DataFolder() + "PlayerData.db";
  // The added player row gives the file data beyond its version, so the byte comparison at the end
  // would catch a rewrite of the table contents.
  ExecSql(accounts,
          "UPDATE Meta SET Value = '6.00';"
          "INSERT INTO Players (Player, Balance) VALUES ('amy', '10')");
  ExecSql(playerData, "DELETE FROM Meta");
  // The game server would book into a store that cannot write: it stays offline.
  ExecSql(server.DataFolder() + "System.db",
          "UPDATE Settings SET Value = 'Yes' WHERE Property = 'AutoStart';"
          "UPDATE Settings SET Value = 'Test Site' WHERE Property = 'SiteName'");
  // The snapshots are taken after every edit and before the second start, so any write by the
  // server, even one that keeps the same rows, shows up as a difference.
  const std::string accountsBefore = ReadFile(accounts);
  const std::string playerDataBefore = ReadFile(playerData);

  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  const std::string errors = server.ErrorLog();
  EXPECT_NE(errors.find("Unexpected Accounts.db version found: 6.00"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Unknown PlayerData.db format found"), std::string::npos) << errors;
  EXPECT_NE(errors.find("Autostart error: Accounts.db is not loaded (Unexpected Accounts.db version found: 6.00): "
                        "the game server cannot start"),
            std::string::npos)
      << errors;
  // The offline game server is shown by the start message being absent from the event log.
  EXPECT_EQ(server.EventLog().find("Game server started"), std::string::npos) << server.EventLog();
  EXPECT_EQ(ReadFile(accounts), accountsBefore);
  EXPECT_EQ(ReadFile(playerData), playerDataBefore);
}

}  // namespace
}  // namespace vl::testing
