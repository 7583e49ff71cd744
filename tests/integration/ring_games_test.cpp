// RingGames.db as the real binary uses it: a file of another version, stored
// rows loaded over defaults, and the automatic-start validation of ring games.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "integration/server_process.h"

namespace vl::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RingGames, FileOfAnotherVersionIsLoggedAndLeftAlone) {
  ServerProcess server;
  fs::create_directories(server.DataFolder());
  const std::string path = server.DataFolder() + "RingGames.db";
  ExecSql(path,
       "CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Meta VALUES ('Version', '6.00');"
       "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT);"
       "INSERT INTO Games VALUES ('Old', '{\"GameID\":\"Old\",\"Seats\":\"12\"}')");
  const std::string before = ReadFile(path);
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_TRUE(Contains(server.ErrorLog(), "Unexpected RingGames.db version found: 6.00")) << server.ErrorLog();
  EXPECT_EQ(ReadFile(path), before);
}

TEST(RingGames, StoredRowsLoadOverDefaultsAndAutoStartIsValidated) {
  ServerProcess server;
  ASSERT_TRUE(server.Start()) << server.Stderr();
  ASSERT_EQ(server.Stop(), 0);
  ExecSql(server.DataFolder() + "System.db",
       "UPDATE Settings SET Value = 'Yes' WHERE Property = 'AutoStart';"
       "UPDATE Settings SET Value = 'Test Site' WHERE Property = 'SiteName'");

  // No "AutoStart" member: the default starts it automatically, so its bad
  // seat count keeps the game server offline. "Retired" is not a property.
  const std::string games = server.DataFolder() + "RingGames.db";
  ExecSql(games,
       "INSERT INTO Games VALUES ('Table 2', '{\"GameID\":\"Table 2\",\"Seats\":\"12\",\"Retired\":\"x\"}');"
       "INSERT INTO Games VALUES ('Table 1', '{\"GameID\":\"Table 1\",\"GameType\":\"Limit Stud\"}')");
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  // Registry order: Table 1 first, a stud game with the default nine seats.
  EXPECT_TRUE(Contains(server.ErrorLog(),
                       "Autostart error: Error in ring game Table 1: Seat count cannot exceed 8 for Stud and Razz games"))
      << server.ErrorLog();
  EXPECT_FALSE(Contains(server.EventLog(), "Game server started")) << server.EventLog();

  ExecSql(games, "UPDATE Games SET Settings = '{\"GameID\":\"Table 1\",\"AutoStart\":\"No\",\"GameType\":\"Limit Stud\"}'"
              " WHERE GameID = 'Table 1'");
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_TRUE(Contains(server.ErrorLog(), "Autostart error: Error in ring game Table 2: Seat count must be from 2 to 10"))
      << server.ErrorLog();
  EXPECT_FALSE(Contains(server.EventLog(), "Game server started")) << server.EventLog();

  // Every other member at its default is a valid table: the server comes online.
  ExecSql(games, "UPDATE Games SET Settings = '{\"GameID\":\"Table 2\",\"Seats\":\"6\",\"Retired\":\"x\"}'"
              " WHERE GameID = 'Table 2'");
  ASSERT_TRUE(server.Start()) << server.Stderr();
  EXPECT_EQ(server.Stop(), 0);
  EXPECT_TRUE(Contains(server.EventLog(), "Game server started")) << server.EventLog();
  EXPECT_EQ(QueryRows(games, "SELECT GameID FROM Games ORDER BY GameID"),
            (std::vector<std::string>{"Table 1", "Table 2"}));
}

}  // namespace
}  // namespace vl::testing
