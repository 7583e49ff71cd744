/*
 * Tests the player blacklist kept in a SQLite file, Blacklist.db. Load creates a missing file with
 * a Meta table holding Version 7.00 and a Blacklist table, or reads an existing file into the
 * in-memory registry under keys taken from the global counters. Save writes the registry back, but
 * only to a file Load accepted; editors refuse entries that have no player, address or machine.
 * Separate tests cover input normalisation and matching against a player, address and machine.
 * Each fixture test works in its own temporary folder, which is removed afterwards.
 */
#include "web/connect/blacklist.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/db/sqlite.h"
#include "core/helpers/datetime.h"
#include "core/logs/log_data.h"
#include "core/settings/global_var.h"
#include "platform/clock.h"

namespace vl {
namespace {

namespace fs = std::filesystem;

class BlacklistTest : public ::testing::Test {
 protected:
  BlacklistTest() {
    // mkdtemp replaces the XXXXXX in place, giving a folder unique to this test.
    std::string pattern = (fs::temp_directory_path() / "vl_blacklist_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
  }
  ~BlacklistTest() override {
    std::error_code ec;
    // The error_code overload of remove_all does not throw, so cleanup cannot fail inside the
    // destructor.
    fs::remove_all(folder_, ec);
  }

  fs::path File() const { return folder_ / "Blacklist.db"; }

  static std::vector<TBlacklistFields> Entries(const TBlacklist& bl) {
    std::vector<TBlacklistFields> out;
    for (const auto& e : bl.List().Snapshot()) out.push_back(e->Fields());
    return out;
  }
  // Reads the stored rows in rowid order, which is the order they were inserted; kExisting opens
  // only an existing file.
  std::vector<std::vector<std::string>> StoredRows() const {
    TDatabase db(File(), TDatabase::OpenMode::kExisting);
    TStatement st = db.Prepare("SELECT Date, Player, IP, PC, Match, Note FROM Blacklist ORDER BY rowid");
    std::vector<std::vector<std::string>> rows;
    while (st.NextRow()) {
      rows.push_back({st.ColumnText(0), st.ColumnText(1), st.ColumnText(2), st.ColumnText(3), st.ColumnText(4),
                      st.ColumnText(5)});
    }
    return rows;
  }

  fs::path folder_;
  TGlobalVar globals_;
  TLogData log_{{}, false};
  // Declared after globals_ and log_ because it is built from them, and members are initialised in
  // declaration order.
  TBlacklist blacklist_{globals_, log_};
};

TEST_F(BlacklistTest, MissingFileIsCreatedWithItsTwoTablesAndTheVersion) {
  EXPECT_EQ(blacklist_.Load(folder_), "");
  EXPECT_EQ(blacklist_.List().Count(), 0);
  TDatabase db(File(), TDatabase::OpenMode::kExisting);
  std::set<std::string> tables;
  for (TStatement st = db.Prepare("SELECT name FROM sqlite_master WHERE type = 'table'"); st.NextRow();) {
    tables.insert(st.ColumnText(0));
  }
  EXPECT_EQ(tables, (std::set<std::string>{"Meta", "Blacklist"}));
  TStatement meta = db.Prepare("SELECT Name, Value FROM Meta");
  ASSERT_TRUE(meta.NextRow());
  EXPECT_EQ(meta.ColumnText(0), "Version");
  EXPECT_EQ(meta.ColumnText(1), "7.00");
  EXPECT_FALSE(meta.NextRow());
}

TEST_F(BlacklistTest, SavedEntriesLoadBackInOrderUnderNewKeys) {
  ASSERT_EQ(blacklist_.Load(folder_), "");
  std::vector<TBlacklistFields> made;
  for (int i = 0; i < 20; ++i) {
    // The twenty entries alternate between Any and All; their keys run from 00000001 on, so key
    // 00000003 is made[2] and 00000005 is made[4].
    TBlacklistFields f{"2024-05-01 10:" + std::to_string(10 + i), "Player" + std::to_string(i), "10.0.0.*", "",
                       i % 2 ? "Any" : "All", "note " + std::to_string(i)};
    auto added = blacklist_.AddEntry(f);
    ASSERT_EQ(added.error, "");
    made.push_back(f);
  }
  // Key order past nine entries still follows creation ("0000000A" < "00000010").
  ASSERT_EQ(blacklist_.EditEntry("00000003", [](TBlacklistFields& f) { f.PC = "PC-3"; }), "");
  made[2].PC = "PC-3";
  ASSERT_TRUE(blacklist_.RemoveEntry("00000005"));
  made.erase(made.begin() + 4);
  ASSERT_EQ(blacklist_.Save(), "");
  EXPECT_EQ(StoredRows().size(), made.size());

  TGlobalVar otherGlobals;
  // Uses up one key first, so the reloaded entries begin at 00000002, which shows the keys come
  // from the counters and not from the file.
  otherGlobals.NextBlackListKey();  // keys come from the counters, not the file
  TBlacklist reloaded(otherGlobals, log_);
  ASSERT_EQ(reloaded.Load(folder_), "");
  EXPECT_EQ(Entries(reloaded), made);
  EXPECT_EQ(reloaded.List().GetKeyList().front(), "00000002");

  // Loading again (a second service start) does not double the entries.
  ASSERT_EQ(reloaded.Load(folder_), "");
  EXPECT_EQ(Entries(reloaded), made);
}

// A version other than 7.00, a missing Version row and an empty one are each refused. Load then
// leaves the registry empty, and Save refuses too, so the old row stays untouched.
TEST_F(BlacklistTest, FileOfAnotherVersionIsNeitherReadNorWritten) {
  const struct {
    const char* version;  // nullptr: no Version row
    const char* message;
  } cases[] = {{"6.00", "Unexpected Blacklist.db version found: 6.00"},
               {nullptr, "Unknown Blacklist.db format found"},
               {"", "Unknown Blacklist.db format found"}};
  for (const auto& c : cases) {
    fs::remove(File());
    {
      // The inner scope closes this connection before the blacklist opens the file.
      TDatabase db(File());
      db.Exec("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
      if (c.version) {
        const std::string v[] = {"Version", c.version};
        db.Run("INSERT INTO Meta (Name, Value) VALUES (?, ?)", v);
      }
      db.Exec("CREATE TABLE Blacklist (Date TEXT, Player TEXT, IP TEXT, PC TEXT, Match TEXT, Note TEXT)");
      db.Exec("INSERT INTO Blacklist VALUES ('2020-01-01 00:00', 'Old', '', '', 'Any', '')");
    }
    TBlacklist bl(globals_, log_);
    EXPECT_EQ(bl.Load(folder_), c.message);
    EXPECT_EQ(bl.List().Count(), 0);
    ASSERT_EQ(bl.AddEntry({"", "New", "", "", "Any", ""}).error, "");
    EXPECT_EQ(bl.Save(), "Error updating Blacklist.db");
    EXPECT_EQ(StoredRows(), (std::vector<std::vector<std::string>>{{"2020-01-01 00:00", "Old", "", "", "Any", ""}}));
  }
}

TEST_F(BlacklistTest, FailedSaveKeepsTheFileAndTheRegistry) {
  ASSERT_EQ(blacklist_.Load(folder_), "");
  ASSERT_EQ(blacklist_.AddEntry({"d", "Kept", "", "", "Any", ""}).error, "");
  ASSERT_EQ(blacklist_.Save(), "");
  {
    TDatabase db(File(), TDatabase::OpenMode::kExisting);
    // The trigger aborts any insert for Boom, so Save fails partway through its rewrite.
    db.Exec("CREATE TRIGGER refuse BEFORE INSERT ON Blacklist WHEN NEW.Player = 'Boom' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
  ASSERT_EQ(blacklist_.AddEntry({"d", "Boom", "", "", "Any", ""}).error, "");
  EXPECT_EQ(blacklist_.Save(), "Error updating Blacklist.db");
  // The delete is part of the failed transaction: the old rows survive.
  EXPECT_EQ(StoredRows(), (std::vector<std::vector<std::string>>{{"d", "Kept", "", "", "Any", ""}}));
  // The registry keeps both entries although they were not saved.
  EXPECT_EQ(blacklist_.List().Count(), 2);

  // A file gone since start-up is not made again.
  fs::remove(File());
  EXPECT_EQ(blacklist_.Save(), "Error updating Blacklist.db");
  EXPECT_FALSE(fs::exists(File()));
}

TEST_F(BlacklistTest, OpenAndCreateFailures) {
  const fs::path missing = folder_ / "no" / "such" / "folder";
  // A folder that does not exist gives a create error naming the full file path.
  EXPECT_EQ(blacklist_.Load(missing), "Error creating database file: " + (missing / "Blacklist.db").string());
  std::ofstream(File()) << "this is not a database file, just text that is long enough to be read";
  // A file that is not a database makes Load throw rather than return a message.
  EXPECT_THROW(blacklist_.Load(folder_), std::exception);
}

TEST_F(BlacklistTest, Vacuum) {
  ASSERT_EQ(blacklist_.Load(folder_), "");
  EXPECT_EQ(blacklist_.Vacuum(), "");
  fs::remove(File());
  // The starts-with check passes once the file is gone; the second Vacuum call only prints the
  // text if the check fails.
  EXPECT_EQ(blacklist_.Vacuum().rfind("Blacklist.db vacuum error: ", 0), 0u) << blacklist_.Vacuum();
}

TEST_F(BlacklistTest, EditorsRefuseEntriesWithoutPlayerAddressOrMachine) {
  // All three of Player, IP and PC are empty or whitespace only, so both entries are refused with
  // no id.
  const TBlacklistFields empties[] = {{"2024-01-01 00:00", "", "", "", "All", "note"},
                                      {"", " ", "\t", "  ", "Any", ""}};
  for (const auto& f : empties) {
    const auto added = blacklist_.AddEntry(f);
    EXPECT_EQ(added.error, "No blacklist parameters specified");
    EXPECT_EQ(added.id, "");
  }
  EXPECT_EQ(blacklist_.List().Count(), 0);

  const auto added = blacklist_.AddEntry({"", "", "", "PC-9", "All", ""});
  ASSERT_EQ(added.error, "");
  // The counters are fresh, so the first accepted entry gets 00000001.
  EXPECT_EQ(added.id, "00000001");
  // An edit that would blank the only criterion is refused, and the entry keeps its old fields.
  EXPECT_EQ(blacklist_.EditEntry(added.id, [](TBlacklistFields& f) { f.PC = ""; }),
            "No blacklist parameters specified");
  EXPECT_EQ(blacklist_.List().GetKeyObject(added.id)->PC(), "PC-9") << "a refused edit changes nothing";
  EXPECT_EQ(blacklist_.EditEntry(added.id, TBlacklistFields{"d", "Bob", "", "", "Any", "n"}), "");
  EXPECT_EQ(blacklist_.List().GetKeyObject(added.id)->Fields(), (TBlacklistFields{"d", "Bob", "", "", "Any", "n"}));
  EXPECT_EQ(blacklist_.EditEntry("0000FFFF", TBlacklistFields{"d", "Bob", "", "", "Any", ""}),
            "Blacklist entry not found for ID \"0000FFFF\"");
  EXPECT_FALSE(blacklist_.RemoveEntry("0000FFFF"));
}

// An empty Date becomes the current time cut to 16 characters, while a given Date is kept. Player,
// IP and PC are trimmed, but Note is not. Only the exact text ANY in any case becomes Any, and
// everything else becomes All, including "Any " with its trailing space.
TEST(BlacklistInput, ApiParametersAreNormalised) {
  ManualClock clock(EncodeDateTime(2024, 7, 1, 12, 0));
  ScopedClock scoped(clock);
  const TBlacklistFields given{"", " Alice ", " 10.0.0.* ", "\tPC ", "ANY", " note "};
  const TBlacklistFields got = NormalizeBlacklistInput(given);
  EXPECT_EQ(got.Date, FormatDateTime(16, NowLocal()));
  EXPECT_EQ(got.Player, "Alice");
  EXPECT_EQ(got.IP, "10.0.0.*");
  EXPECT_EQ(got.PC, "PC");
  EXPECT_EQ(got.Match, "Any");
  EXPECT_EQ(got.Note, " note ");
  for (const char* other : {"All", "", "anything", "Any "}) {
    EXPECT_EQ(NormalizeBlacklistInput({"d", "x", "", "", other, ""}).Match, "All") << other;
  }
  EXPECT_EQ(NormalizeBlacklistInput({"2020-02-02 02:02", "x", "", "", "", ""}).Date, "2020-02-02 02:02");
}

// Any bars when one non-empty criterion matches, and All bars only when every non-empty criterion
// does. Players compare in any letter case, non-ASCII ones included; addresses match by '*'
// patterns with no name look-up; machines compare exactly. An entry with no criteria, or with no
// mode, bars nobody.
TEST(BlacklistMatching, EntriesMatchByTheirModeAndNonEmptyCriteria) {
  TGlobalVar globals;
  TLogData log({}, false);
  const struct {
    TBlacklistFields entry;
    const char* player;
    const char* ip;
    const char* pc;
    bool barred;
  } cases[] = {
      {{"", "Alice", "", "", "Any", ""}, "ALICE", "1.2.3.4", "x", true},
      {{"", "Alice", "", "", "All", ""}, "alice", "1.2.3.4", "x", true},
      {{"", "Alice", "", "", "All", ""}, "", "1.2.3.4", "x", false},  // before login
      {{"", "Ärger", "", "", "Any", ""}, "äRGER", "", "", true},
      {{"", "", "10.0.0.*", "", "Any", ""}, "", "10.0.0.7", "", true},
      {{"", "", "10.0.0.*", "", "Any", ""}, "", "10.0.1.7", "", false},
      {{"", "", "0:0:0:0:0:0:0:*", "", "Any", ""}, "", "0:0:0:0:0:0:0:1", "", true},
      {{"", "", "localhost", "", "Any", ""}, "", "127.0.0.1", "", false},  // no name look-up
      {{"", "", "", "PC-1", "Any", ""}, "", "", "pc-1", false},           // machines compare exactly
      {{"", "", "", "PC-1", "Any", ""}, "", "", "PC-1", true},
      {{"", "Bob", "10.0.0.*", "", "All", ""}, "bob", "10.0.0.9", "", true},
      {{"", "Bob", "10.0.0.*", "", "All", ""}, "bob", "10.9.0.9", "", false},
      {{"", "Bob", "10.0.0.*", "PC-2", "Any", ""}, "carol", "10.9.0.9", "PC-2", true},
      {{"", "Bob", "10.0.0.*", "PC-2", "Any", ""}, "carol", "10.9.0.9", "PC-3", false},
      {{"", "", "", "", "All", ""}, "anyone", "1.2.3.4", "PC", false},  // a criterion-less entry
      {{"", "", "", "", "Any", ""}, "anyone", "1.2.3.4", "PC", false},
      {{"", "Alice", "", "", "", ""}, "Alice", "", "", false},  // no mode
  };
  for (const auto& c : cases) {
    TBlacklist bl(globals, log);
    // Entries straight into the registry, as a stored file may hold them.
    bl.List().AddKeyObject("1", std::make_shared<TBlacklistData>("1", c.entry));
    EXPECT_EQ(bl.Match(c.player, c.ip, c.pc), c.barred)
        << c.entry.Player << "/" << c.entry.IP << "/" << c.entry.PC << "/" << c.entry.Match << " vs " << c.player
        << "/" << c.ip << "/" << c.pc;
  }

  // Any one matching entry bars, wherever it stands in the list.
  TBlacklist bl(globals, log);
  ASSERT_EQ(bl.AddEntry({"", "Alice", "", "", "All", ""}).error, "");
  ASSERT_EQ(bl.AddEntry({"", "", "", "PC-7", "Any", ""}).error, "");
  // The entry with PC-7 alone is enough here, although the Alice entry comes before it.
  EXPECT_TRUE(bl.Match("", "", "PC-7"));
  EXPECT_FALSE(bl.Match("", "", "PC-8"));
  // The Alice entry bars in any letter case under All, since its only non-empty criterion is the
  // player.
  EXPECT_TRUE(bl.Match("alice", "", "PC-8"));
}

}  // namespace
}  // namespace vl
