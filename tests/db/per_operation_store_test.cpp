/*
 * Checks stores that open their file for each operation instead of keeping it open.
 * TDefinitionStore keeps game definitions as id and settings text, calls LoadGame for each row on
 * open and logs an event when a game is deleted; TPerOperationStore offers RewriteTable, which
 * replaces a whole table in one transaction. A wrong version, an unknown format or a failed
 * creation makes Open return a message and leaves VersionOk false, after which saves fail without
 * touching the file.
 */
#include "core/db/per_operation_store.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace vl {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

class TRingGamesLike : public TDefinitionStore {
 public:
  // The second argument is the word used in logged event lines, as the "|Table|" part of the
  // delete event shows.
  explicit TRingGamesLike(TLogData& log) : TDefinitionStore("RingGames.db", "Table", log) {}
  std::map<std::string, std::string> loaded;

 protected:
  // Receives each stored game on Open; the map keeps one settings text per id.
  void LoadGame(const std::string& id, const std::string& settings) override { loaded[id] = settings; }
};

class TBlacklistLike : public TPerOperationStore {
 public:
  explicit TBlacklistLike(TLogData& log)
      : TPerOperationStore("Blacklist.db", {"CREATE TABLE Blacklist (Player TEXT PRIMARY KEY, Note TEXT)"}, log) {}

  std::string Save(const std::vector<std::vector<std::string>>& rows) {
    // Deletes every row, then inserts the given rows in order, all in one transaction, so a
    // failing insert leaves the old rows in place.
    return RewriteTable("DELETE FROM Blacklist", "INSERT INTO Blacklist (Player, Note) VALUES(?, ?)", rows);
  }
};

// Reads the table through a separate handle in insertion order, each row joined as Player=Note.
std::vector<std::string> Players(const std::filesystem::path& path) {
  std::vector<std::string> out;
  TDatabase db(path, TDatabase::OpenMode::kExisting);
  TStatement st = db.Prepare("SELECT Player || '=' || Note FROM Blacklist ORDER BY rowid");
  while (st.NextRow()) out.push_back(st.ColumnText(0));
  return out;
}

class PerOperationStoreTest : public ::testing::Test {
 protected:
  TempFolder dir_;
  TLogData log_{{}, false};
};

TEST_F(PerOperationStoreTest, GamesAreSavedDeletedAndLoaded) {
  {
    TRingGamesLike games(log_);
    EXPECT_EQ(games.Open(dir_.Path()), "");
    EXPECT_TRUE(games.VersionOk());
    EXPECT_TRUE(games.SaveGame("Table 1", "{\"Seats\":\"10\"}"));
    EXPECT_TRUE(games.SaveGame("Table 2", "{}"));
    // Saving an id that already exists replaces its settings.
    EXPECT_TRUE(games.SaveGame("Table 1", "{\"Seats\":\"9\"}"));
    // The second argument names who deleted the game and appears in the logged event.
    EXPECT_TRUE(games.DeleteGame("Table 2", "admin"));
  }
  // Saves log nothing; only the delete adds an event line.
  EXPECT_EQ(log_.EventLines().size(), 1u);
  EXPECT_NE(log_.GetEvent(0).find("|Table|Table 2 deleted (admin)"), std::string::npos);

  TRingGamesLike again(log_);
  EXPECT_EQ(again.Open(dir_.Path()), "");
  // Only the surviving game is loaded, with its latest settings.
  EXPECT_EQ(again.loaded, (std::map<std::string, std::string>{{"Table 1", "{\"Seats\":\"9\"}"}}));
  TDatabase db(dir_ / "RingGames.db");
  // The file keeps the Meta version it was created with.
  EXPECT_EQ(ReadMeta(db), (std::map<std::string, std::string>{{"Version", "7.00"}}));
}

TEST_F(PerOperationStoreTest, WrongVersionRefusesToSaveAndLeavesTheFileAlone) {
  {
    TBlacklistLike list(log_);
    list.Open(dir_.Path());
    list.Save({{"cheat", "old"}});
    TDatabase db(dir_ / "Blacklist.db");
    // No handle is kept between operations, so the version can be changed while the store object
    // still exists.
    db.Exec("UPDATE Meta SET Value = '6.00'");
  }
  const std::string before = ReadFileBytes(dir_ / "Blacklist.db");
  TBlacklistLike list(log_);
  EXPECT_EQ(list.Open(dir_.Path()), "Unexpected Blacklist.db version found: 6.00");
  EXPECT_FALSE(list.VersionOk());
  // Even an empty rewrite reports the update error once the version has been refused.
  EXPECT_EQ(list.Save({}), "Error updating Blacklist.db");
  const std::string row[] = {"x", "y"};
  // Execute refuses as well, returning false.
  EXPECT_FALSE(list.Execute("INSERT INTO Blacklist (Player, Note) VALUES(?, ?)", row));
  EXPECT_EQ(ReadFileBytes(dir_ / "Blacklist.db"), before);

  TRingGamesLike games(log_);
  {
    TDatabase db(dir_ / "RingGames.db");
    db.Exec("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
    db.Exec("CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)");
    db.Exec("INSERT INTO Games VALUES ('Old', '{}')");
  }
  // A Meta table without a Version row is an unknown format, and the existing Old game is not
  // loaded.
  EXPECT_EQ(games.Open(dir_.Path()), "Unknown RingGames.db format found");
  EXPECT_TRUE(games.loaded.empty());
  EXPECT_FALSE(games.SaveGame("New", "{}"));
  EXPECT_FALSE(games.DeleteGame("Old", "admin"));
  // The refused delete logs no event.
  EXPECT_EQ(log_.EventCount(), 0);
}

TEST_F(PerOperationStoreTest, CreationFailureGivesItsMessage) {
  const auto missing = dir_ / "no such folder";
  TBlacklistLike list(log_);
  // The folder does not exist, so the file cannot be made; the message gives its full path.
  EXPECT_EQ(list.Open(missing), "Error creating database file: " + (missing / "Blacklist.db").string());
  EXPECT_FALSE(list.VersionOk());
}

TEST_F(PerOperationStoreTest, WholeTableRewriteIsOneTransaction) {
  TBlacklistLike list(log_);
  ASSERT_EQ(list.Open(dir_.Path()), "");
  EXPECT_EQ(list.Save({{"b", "1"}, {"a", "2"}}), "");
  // Rows keep the order they were given, as the rowid order shows.
  EXPECT_EQ(Players(dir_ / "Blacklist.db"), (std::vector<std::string>{"b=1", "a=2"}));
  EXPECT_EQ(list.Save({{"c", "3"}, {"d", "4"}, {"e", "5"}}), "");
  EXPECT_EQ(Players(dir_ / "Blacklist.db"), (std::vector<std::string>{"c=3", "d=4", "e=5"}));

  // A failing insert (duplicate key) leaves the previous rows in place.
  EXPECT_EQ(list.Save({{"x", "1"}, {"x", "2"}}), "Error updating Blacklist.db");
  EXPECT_EQ(Players(dir_ / "Blacklist.db"), (std::vector<std::string>{"c=3", "d=4", "e=5"}));
  // An empty row list clears the table.
  EXPECT_EQ(list.Save({}), "");
  EXPECT_TRUE(Players(dir_ / "Blacklist.db").empty());
}

TEST_F(PerOperationStoreTest, VacuumAndARemovedFile) {
  TRingGamesLike games(log_);
  // Before Open there is no file to vacuum.
  EXPECT_EQ(games.Vacuum(), "RingGames.db vacuum error: file not opened");
  ASSERT_EQ(games.Open(dir_.Path()), "");
  EXPECT_EQ(games.Vacuum(), "");
  std::filesystem::remove(dir_ / "RingGames.db");
  // Each vacuum opens the file anew, so a removed file gives SQLite's open error.
  EXPECT_EQ(games.Vacuum(), "RingGames.db vacuum error: unable to open database file");
  EXPECT_FALSE(games.SaveGame("Table 1", "{}"));
  // The failed save does not create the file again.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "RingGames.db"));
}

}  // namespace
}  // namespace vl
