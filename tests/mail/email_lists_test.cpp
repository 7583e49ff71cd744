/*
 * Checks TEMailLists against a real SQLite file in a temporary folder. Load creates or reads
 * EMailLists.db. AddList, SetList and RemoveList edit the registry in memory, and Save rewrites
 * the Emails table from it. The fixture reads the file back on its own through TDatabase, so each
 * test can compare the stored rows with the registry. The tests cover the Meta version check,
 * names that ignore letter case, the order rows are stored in, saves that fail as a whole, and a
 * file that cannot be created.
 */
#include "integration/mail/email_lists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/db/sqlite.h"
#include "core/logs/log_data.h"
#include "temp_folder.h"

namespace vl {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

class EMailListsTest : public ::testing::Test {
 protected:
  // Path of the database that Load opens or creates in the folder it is given.
  std::filesystem::path File() const { return folder_ / "EMailLists.db"; }

  // Turns the registry into (ID, EList) pairs in snapshot order, so it can be compared directly
  // with the (Name, List) rows read from the file.
  static Rows Lists(const TEMailLists& lists) {
    Rows out;
    for (const auto& l : lists.List().Snapshot()) out.emplace_back(l->ID(), l->EList());
    return out;
  }
  Rows StoredRows() const {
    // kExisting keeps this check from creating a file that Save did not leave behind.
    TDatabase db(File(), TDatabase::OpenMode::kExisting);
    Rows rows;
    // Ordering by rowid gives the order in which Save inserted the rows, so the tests see the
    // order Save wrote them in.
    for (TStatement st = db.Prepare("SELECT Name, List FROM Emails ORDER BY rowid"); st.NextRow();) {
      rows.emplace_back(st.ColumnText(0), st.ColumnText(1));
    }
    return rows;
  }

  testing::TempFolder folder_;
  TLogData log_{{}, false};
  // Members are built in declaration order, so log_ already exists when lists_ is given it.
  TEMailLists lists_{log_};
};

TEST_F(EMailListsTest, MissingFileIsCreatedWithItsTablesAndTheVersion) {
  // Throughout these tests an empty string means success and any other text is the error message.
  EXPECT_EQ(lists_.Load(folder_.Folder()), "");
  EXPECT_EQ(lists_.List().Count(), 0);
  TDatabase db(File(), TDatabase::OpenMode::kExisting);
  std::set<std::string> tables;
  for (TStatement st = db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table'"); st.NextRow();) {
    tables.insert(st.ColumnText(0));
  }
  // A fresh file holds exactly these two tables and nothing else.
  EXPECT_EQ(tables, (std::set<std::string>{"Meta", "Emails"}));
  TStatement meta = db.Prepare("SELECT Name, Value FROM Meta");
  ASSERT_TRUE(meta.NextRow());
  EXPECT_EQ(meta.ColumnText(0), "Version");
  EXPECT_EQ(meta.ColumnText(1), "7.00");
  EXPECT_FALSE(meta.NextRow());
}

TEST_F(EMailListsTest, ListsSurviveSaveAndLoadInRegistryOrder) {
  ASSERT_EQ(lists_.Load(folder_.Folder()), "");
  // Addresses inside one list are separated by CRLF and are stored exactly as given.
  ASSERT_EQ(lists_.AddList("VIP", "ann@x.test\r\nbob@x.test"), "");
  ASSERT_EQ(lists_.AddList("Ärzte-Runde", "jürgen@x.test"), "");
  ASSERT_EQ(lists_.AddList("beta", ""), "");
  ASSERT_EQ(lists_.AddList("Gone", "x@x.test"), "");
  // Name lookup ignores letter case, so "vip" collides with "VIP"; the error quotes the name the
  // caller gave.
  EXPECT_EQ(lists_.AddList("vip", "dup@x.test"), "Error: EMail list \"vip\" already exists");
  // "Beta" finds the list added as "beta", and the stored name keeps its first spelling, as the
  // expected rows show.
  EXPECT_EQ(lists_.SetList("Beta", "carl@x.test\r\ndora@x.test"), "");
  EXPECT_EQ(lists_.SetList("Nobody", "x"), "Error: EMail list \"Nobody\" not found");
  EXPECT_TRUE(lists_.RemoveList("gone"));
  // The second removal finds nothing and reports false.
  EXPECT_FALSE(lists_.RemoveList("gone"));
  ASSERT_EQ(lists_.Save(), "");

  // The rows follow the registry's key order, not insertion order: by lower-cased code point,
  // "beta" < "vip" < "ärzte", because "ä" sorts after every ASCII letter.
  const Rows expected = {{"beta", "carl@x.test\r\ndora@x.test"},
                         {"VIP", "ann@x.test\r\nbob@x.test"},
                         {"Ärzte-Runde", "jürgen@x.test"}};
  EXPECT_EQ(StoredRows(), expected);
  TEMailLists reloaded(log_);
  ASSERT_EQ(reloaded.Load(folder_.Folder()), "");
  EXPECT_EQ(Lists(reloaded), expected);
  // A second load (another service start) does not double the lists.
  ASSERT_EQ(reloaded.Load(folder_.Folder()), "");
  EXPECT_EQ(Lists(reloaded), expected);

  // Saving an emptied registry empties the table.
  for (const auto& [name, list] : expected) ASSERT_TRUE(reloaded.RemoveList(name));
  ASSERT_EQ(reloaded.Save(), "");
  EXPECT_TRUE(StoredRows().empty());
  // An emptied file can still be vacuumed.
  EXPECT_EQ(reloaded.Vacuum(), "");
}

// Each case hand-builds a file with an unexpected version row. Load must refuse it and leave the
// registry empty, and Save must refuse to overwrite the old row.
TEST_F(EMailListsTest, FileOfAnotherVersionIsNeitherReadNorWritten) {
  const struct {
    const char* version;  // nullptr: no Version row
    const char* message;
  } cases[] = {{"6.00", "Unexpected EMailLists.db version found: 6.00"},
               {nullptr, "Unknown EMailLists.db format found"},
               {"", "Unknown EMailLists.db format found"}};
  for (const auto& c : cases) {
    // Each case starts from a fresh file. TDatabase without kExisting creates it.
    std::filesystem::remove(File());
    {
      // This scope closes the handle before TEMailLists opens the same file.
      TDatabase db(File());
      db.Exec("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
      if (c.version) {
        const std::string v[] = {"Version", c.version};
        // Run binds the two strings to the two placeholders in order.
        db.Run("INSERT INTO Meta (Name, Value) VALUES (?, ?)", v);
      }
      db.Exec("CREATE TABLE Emails (Name TEXT PRIMARY KEY, List TEXT)");
      db.Exec("INSERT INTO Emails VALUES ('Old', 'old@x.test')");
    }
    TEMailLists lists(log_);
    EXPECT_EQ(lists.Load(folder_.Folder()), c.message);
    EXPECT_EQ(lists.List().Count(), 0);
    // The registry still takes changes in memory; only writing them to the file is refused.
    ASSERT_EQ(lists.AddList("New", "new@x.test"), "");
    EXPECT_EQ(lists.Save(), "Error updating EMailLists.db");
    // The hand-made row is untouched, so nothing was written to the file.
    EXPECT_EQ(StoredRows(), (Rows{{"Old", "old@x.test"}}));
  }
}

TEST_F(EMailListsTest, FailedSaveKeepsTheFileAndTheRegistry) {
  ASSERT_EQ(lists_.Load(folder_.Folder()), "");
  ASSERT_EQ(lists_.AddList("Kept", "k@x.test"), "");
  ASSERT_EQ(lists_.Save(), "");
  {
    TDatabase db(File(), TDatabase::OpenMode::kExisting);
    // The trigger aborts only the insert of "Boom". Save therefore fails after it has already
    // deleted the old rows inside its transaction.
    db.Exec("CREATE TRIGGER refuse BEFORE INSERT ON Emails WHEN NEW.Name = 'Boom' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  ASSERT_EQ(lists_.AddList("Boom", "b@x.test"), "");
  EXPECT_EQ(lists_.Save(), "Error updating EMailLists.db");
  // The delete belongs to the failed transaction: the old rows survive.
  EXPECT_EQ(StoredRows(), (Rows{{"Kept", "k@x.test"}}));
  // A failed Save does not undo the in-memory change: both lists are still in the registry.
  EXPECT_EQ(lists_.List().Count(), 2);

  // A file gone since start-up is not made again, and cannot be vacuumed.
  std::filesystem::remove(File());
  EXPECT_EQ(lists_.Save(), "Error updating EMailLists.db");
  // Save opens the file without creating it, so the removed file stays gone.
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_THAT(lists_.Vacuum(), ::testing::StartsWith("EMailLists.db vacuum error"));
}

TEST_F(EMailListsTest, UncreatableFileGivesTheCreationMessage) {
  // Load appends the file name to the folder string as given. With the trailing slash, the message
  // shows the full path of the file that could not be made.
  const std::string missing = (folder_ / "no-such-folder").string() + "/";
  EXPECT_EQ(lists_.Load(missing), "Error creating database file: " + missing + "EMailLists.db");
}

}  // namespace
}  // namespace vl
