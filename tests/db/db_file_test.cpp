/*
 * Checks OpenOrCreateDatabase, which opens a database file or creates it with a Meta table holding
 * Version 7.00 plus the given schema, and reports created, ready and a message. Version problems
 * leave the file byte for byte as it was and give texts built from the name argument, not the
 * path. A failed creation or a file that is not a database raises TDbError. VacuumDatabase and
 * VacuumErrorText turn vacuum outcomes into message strings, empty on success.
 */
#include "core/db/db_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder.h"

namespace vl {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

// Schema for the store's own table, run only when the file is created.
const std::vector<std::string> kGamesSchema = {
    "CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)"};

// Makes a file with a Meta table holding the given rows.
void MakeFile(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& meta) {
  // Builds the Meta table directly rather than through OpenOrCreateDatabase, so each test controls
  // exactly which rows it holds.
  TDatabase db(path);
  db.Exec("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
  db.Exec("CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)");
  for (const auto& [name, value] : meta) {
    const std::string row[] = {name, value};
    db.Run("INSERT INTO Meta (Name, Value) VALUES (?, ?)", row);
  }
}

TEST(DbFileTest, CreatesMissingFileWithVersionAndSchema) {
  TempFolder dir;
  TDatabase db;
  // The path and the display name are separate arguments; only the name appears in messages.
  auto result = OpenOrCreateDatabase(db, dir / "RingGames.db", "RingGames.db", kGamesSchema);
  EXPECT_TRUE(result.created);
  EXPECT_TRUE(result.ready);
  EXPECT_EQ(result.message, "");
  auto meta = ReadMeta(db);
  // A new file's Meta table has the Version row and nothing else.
  EXPECT_EQ(meta, (std::map<std::string, std::string>{{"Version", "7.00"}}));
  // The store's own table exists and is empty.
  TStatement st = db.Prepare("SELECT COUNT(*) FROM Games");
  ASSERT_TRUE(st.NextRow());
  EXPECT_EQ(st.ColumnText(0), "0");

  // Closing releases the file; reopening finds the expected version, so the result is ready
  // without being created.
  db.Close();
  TDatabase again;
  auto reopened = OpenOrCreateDatabase(again, dir / "RingGames.db", "RingGames.db", kGamesSchema);
  EXPECT_FALSE(reopened.created);
  EXPECT_TRUE(reopened.ready);
}

TEST(DbFileTest, VersionProblemsGiveTheirMessageAndLeaveTheFileAlone) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> meta;
    bool withMeta;
    std::string message;
  };
  // A version other than 7.00 is named in the message, while an empty value, a missing Version row
  // or a missing Meta table all count as an unknown format.
  const std::vector<Case> cases = {
      {"other version", {{"Version", "6.00"}}, true, "Unexpected System.db version found: 6.00"},
      {"empty version", {{"Version", ""}}, true, "Unknown System.db format found"},
      {"no version row", {{"Other", "x"}}, true, "Unknown System.db format found"},
      {"no Meta table", {}, false, "Unknown System.db format found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    auto path = dir / "System.db";
    if (c.withMeta) {
      MakeFile(path, c.meta);
    } else {
      TDatabase raw(path);
      raw.Exec("CREATE TABLE Other (A TEXT)");
    }
    // The bytes are read before and after to show that a refused file is not written at all.
    const std::string before = ReadFileBytes(path);
    {
      // The handle is scoped so that it is closed before the file is read again.
      TDatabase db;
      auto result = OpenOrCreateDatabase(db, path, "System.db", kGamesSchema);
      EXPECT_FALSE(result.created);
      EXPECT_FALSE(result.ready);
      EXPECT_EQ(result.message, c.message);
    }
    EXPECT_EQ(ReadFileBytes(path), before);
  }
}

TEST(DbFileTest, FailedCreationRaisesAndLeavesNoFile) {
  TempFolder dir;
  TDatabase db;
  // The second statement creates a table that already exists, so the schema fails after the file
  // has been made.
  const std::vector<std::string> bad = {"CREATE TABLE Games (GameID TEXT PRIMARY KEY)",
                                        "CREATE TABLE Games (Again TEXT)"};
  EXPECT_THROW(OpenOrCreateDatabase(db, dir / "X.db", "X.db", bad), TDbError);
  // A failed creation closes the handle and removes the partial file before the error reaches the
  // caller.
  EXPECT_FALSE(std::filesystem::exists(dir / "X.db"));
  EXPECT_FALSE(db.IsOpen());
}

TEST(DbFileTest, NotADatabaseRaises) {
  TempFolder dir;
  // The file exists but holds only text, not a SQLite database.
  testing::WriteFileBytes(dir / "X.db", std::string(4096, 'z'));
  TDatabase db;
  EXPECT_THROW(OpenOrCreateDatabase(db, dir / "X.db", "X.db", kGamesSchema), TDbError);
}

TEST(DbFileTest, VacuumTexts) {
  TempFolder dir;
  TDatabase db;
  OpenOrCreateDatabase(db, dir / "A.db", "A.db", kGamesSchema);
  // A successful vacuum returns an empty message.
  EXPECT_EQ(VacuumDatabase(db, "A.db"), "");
  // VACUUM cannot run inside a transaction.
  db.Exec("BEGIN");
  // The failure text carries SQLite's result code and message, here the generic error code 1.
  EXPECT_EQ(VacuumDatabase(db, "A.db"),
            "A.db vacuum error, SQLite code 1 (cannot VACUUM from within a transaction)");
  db.Exec("ROLLBACK");
  // VacuumErrorText joins the file name and the reason after "vacuum error:".
  EXPECT_EQ(VacuumErrorText("A.db", "boom"), "A.db vacuum error: boom");
}

}  // namespace
}  // namespace vl
