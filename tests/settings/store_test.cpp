/*
 * Exercises the System.db side of TSettingsTable. Build opens or creates the database in a folder,
 * checks its version, loads stored values and writes missing defaults in one transaction; after
 * that, each setter writes its row at once. Helpers read the Settings table directly and read the
 * header change counter from the raw file, which tells a test whether a write transaction was
 * committed. Further tests cover refusal of foreign versions, the open failure message, display
 * list order, ValidateAll, logged save failures, vacuum and the database lock.
 */
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "core/db/sqlite.h"
#include "core/logs/log_data.h"
#include "core/settings/settings_table.h"
#include "temp_folder.h"

namespace vl {
namespace {

using testing::TempFolder;

// Reads every stored Property and Value pair into a map keyed by property.
std::map<std::string, std::string> StoredRows(const std::filesystem::path& file) {
  TDatabase db(file, TDatabase::OpenMode::kExisting);
  TStatement st = db.Prepare("SELECT Property, Value FROM Settings");
  std::map<std::string, std::string> rows;
  while (st.NextRow()) rows[st.ColumnText(0)] = st.ColumnText(1);
  return rows;
}

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// SQLite's file change counter: bumped once per committed write transaction
// (rollback journal).
std::uint32_t ChangeCounter(const std::filesystem::path& file) {
  const std::string bytes = FileBytes(file);
  std::uint32_t n = 0;
  // Bytes 24 to 27 of the file header hold the counter big-endian, so each byte shifts the result
  // left by eight bits.
  for (int i = 24; i < 28; ++i)
    n = (n << 8) | static_cast<unsigned char>(bytes.at(static_cast<std::size_t>(i)));
  return n;
}

// Builds a file with the expected tables. A null version leaves Meta without a Version row, and
// the LogDays row lets a test see whether stored values were read.
void MakeSystemDb(const std::filesystem::path& file, const char* version) {
  TDatabase db(file);
  db.Exec("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
  db.Exec("CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT)");
  if (version != nullptr) {
    const std::array<std::string, 1> v{version};
    db.Run("INSERT INTO Meta (Name, Value) VALUES('Version', ?)", v);
  }
  db.Exec("INSERT INTO Settings (Property, Value) VALUES('LogDays', '9')");
}

TEST(SystemDb, FirstStartStoresEveryDefaultInOneTransaction) {
  TempFolder folder;
  TGlobalVar globals;
  TSettingsTable table(globals);
  const auto file = folder.Path() / "System.db";
  // LoadSettings alone creates the file first, so the counter can be read before Build writes the
  // defaults.
  ASSERT_EQ(table.Store().LoadSettings(folder.Folder()), "");
  const std::uint32_t before = ChangeCounter(file);

  ASSERT_EQ(table.Build(folder.Folder()), "");
  EXPECT_TRUE(table.Built());
  // A single increment means all defaults went in through one committed transaction.
  EXPECT_EQ(ChangeCounter(file), before + 1);

  const auto rows = StoredRows(file);
  // One row per setting, including the unlisted SiteNewsDate, and none for headings.
  EXPECT_EQ(rows.size(), static_cast<std::size_t>(kSettingCount));
  EXPECT_EQ(rows.count(""), 0u) << "headings are never stored";
  ASSERT_EQ(rows.count("SiteNewsDate"), 1u);
  for (int vt = 0; vt < kSettingCount; ++vt) {
    const auto& e = CatalogueEntry(static_cast<TVarType>(vt));
    auto it = rows.find(std::string(e.key));
    ASSERT_NE(it, rows.end()) << e.key;
    EXPECT_EQ(it->second, e.defaultValue) << e.key;
  }
}

TEST(SystemDb, LaterStartReadsStoredValuesAndSettersWriteAtOnce) {
  TempFolder folder;
  const auto file = folder.Path() / "System.db";
  {
    TGlobalVar globals;
    TSettingsTable table(globals);
    ASSERT_EQ(table.Build(folder.Folder()), "");
    // Each setter writes its row straight away, as the check before the table goes out of scope
    // shows.
    table.Var(vtLogDays).SetiValue(30);
    table.Var(vtSSL).SetbValue(true);
    table.Var(vtBalanceStarting).SetcValue(12 * kChip + 5000);
    EXPECT_EQ(StoredRows(file).at("LogDays"), "30");
  }
  // Taken after the first table is gone: the second Build must leave the counter unchanged because
  // every key already has a row.
  const std::uint32_t counter = ChangeCounter(file);
  TGlobalVar globals;
  TSettingsTable table(globals);
  ASSERT_EQ(table.Build(folder.Folder()), "");
  EXPECT_EQ(table.Var(vtLogDays).GetiValue(), 30);
  EXPECT_TRUE(table.Var(vtSSL).GetbValue());
  EXPECT_EQ(table.Var(vtSSL).GetsValue(), "Yes");
  // 5000 is half of a chip here, so 12 * kChip + 5000 reads back as "12.50".
  EXPECT_EQ(table.Var(vtBalanceStarting).GetsValue(), "12.50");
  EXPECT_EQ(table.Var(vtAdminPath).GetsValue(), "admin");
  // Nothing was missing, so nothing was written.
  EXPECT_EQ(ChangeCounter(file), counter);
}

TEST(SystemDb, AnotherVersionIsReportedAndLeftUntouched) {
  struct Case {
    const char* version;
    const char* message;
  };
  // A foreign version and a file with no Version row each get their own message.
  for (const Case& c : {Case{"6.00", "Unexpected System.db version found: 6.00"},
                        Case{nullptr, "Unknown System.db format found"}}) {
    TempFolder folder;
    const auto file = folder.Path() / "System.db";
    MakeSystemDb(file, c.version);
    // The raw bytes are kept to prove that the setters, SaveSetting and Vacuum below leave the
    // file unchanged.
    const std::string before = FileBytes(file);

    TGlobalVar globals;
    TSettingsTable table(globals);
    EXPECT_EQ(table.Build(folder.Folder()), c.message);
    EXPECT_FALSE(table.Built());
    EXPECT_FALSE(table.Store().DBReady());
    EXPECT_TRUE(table.DisplayList().empty());
    // The stored row was not read, and no write reaches the file.
    EXPECT_EQ(table.Var(vtLogDays).GetsValue(), "0");
    // With the store not ready, the setter still changes memory, but nothing reaches the file.
    table.Var(vtLogDays).SetsValue("5");
    table.Store().SaveSetting("LogDays", "7");
    EXPECT_EQ(table.Store().Vacuum(), "System.db not open");
    EXPECT_EQ(FileBytes(file), before);
  }
}

TEST(SystemDb, OpenFailureGivesTheOpeningMessage) {
  TempFolder folder;
  TGlobalVar globals;
  TSettingsTable table(globals);
  // The trailing empty part makes the path end in a delimiter, pointing Build at a folder that
  // does not exist.
  const std::string message = table.Build((folder.Path() / "missing" / "").string());
  EXPECT_EQ(message.rfind("Error opening System.db: ", 0), 0u) << message;
  EXPECT_FALSE(table.Built());
}

TEST(SystemDb, DisplayListHasHeadingsThenTheirSettings) {
  TempFolder folder;
  TGlobalVar globals;
  TSettingsTable table(globals);
  ASSERT_EQ(table.Build(folder.Folder()), "");
  const auto list = table.DisplayList();
  ASSERT_FALSE(list.empty());
  EXPECT_TRUE(list.front()->IsHeading());
  EXPECT_EQ(list.front()->Desc(), "Site Information");
  EXPECT_EQ(list.front()->Help(), "These settings are used to identify your Poker Site.");
  EXPECT_EQ(list[1]->Key(), "SiteName");
  EXPECT_EQ(list.back()->Key(), "CallbackLobbyChatRegEx");
  std::map<std::string, int> seen;
  int headings = 0;
  for (const TSysVar* var : list) {
    if (var->IsHeading()) {
      ++headings;
      EXPECT_EQ(var->Key(), "");
      EXPECT_EQ(var->EditType(), etNone);
      EXPECT_EQ(var->DisplayValue(), "");
      continue;
    }
    // Display entries point at the table's own variables, not at copies.
    EXPECT_EQ(var, &table.Var(var->VarType()));
    ++seen[var->Key()];
  }
  EXPECT_EQ(headings, 14);
  // Every setting except SiteNewsDate appears, each exactly once.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kSettingCount - 1));
  EXPECT_EQ(seen.count("SiteNewsDate"), 0u);
  for (const auto& [key, n] : seen) EXPECT_EQ(n, 1) << key;
}

TEST(SystemDb, FullCheckStopsAtTheFirstFailingSettingInDisplayOrder) {
  TempFolder folder;
  TGlobalVar globals;
  TSettingsTable table(globals);
  ASSERT_EQ(table.Build(folder.Folder()), "");
  // The defaults leave the site without a name.
  EXPECT_EQ(table.ValidateAll(), "Site name must be from 1 to 50 characters");
  table.Var(vtSiteName).SetsValue("Velloran Test");
  EXPECT_EQ(table.ValidateAll(), "");
  // Two settings now fail; the message names the first in display order, not the one set first.
  table.Var(vtLogErrorDupes).SetsValue("9999");
  table.Var(vtWebMinWidth).SetsValue("10");
  EXPECT_EQ(table.ValidateAll(), "Value for Log Error Dupes must be from 0 to 3600");
}

TEST(SystemDb, AFailedSaveIsLoggedAndTheValueKept) {
  TempFolder folder;
  TGlobalVar globals;
  TSettingsTable table(globals);
  ASSERT_EQ(table.Build(folder.Folder()), "");
  {
    // A second connection drops the Settings table, so the next save fails.
    TDatabase other(folder.Path() / "System.db", TDatabase::OpenMode::kExisting);
    other.Exec("DROP TABLE Settings");
  }
  // The log reads this very setting through the view while it is logged.
  SetSettingsView(&table);
  const int errors = LogData().ErrorCount();
  table.Var(vtLogErrorDupes).SetsValue("5");
  InstallSettingsView();
  // The in-memory value survives the failed write, and exactly one error naming System.db is
  // logged.
  EXPECT_EQ(table.Var(vtLogErrorDupes).GetsValue(), "5");
  ASSERT_EQ(LogData().ErrorCount(), errors + 1);
  EXPECT_NE(LogData().GetError(errors).find("System.db"), std::string::npos) << LogData().GetError(errors);
}

TEST(SystemDb, VacuumAndLockDatabase) {
  TempFolder folder;
  TGlobalVar globals;
  TSettingsTable table(globals);
  ASSERT_EQ(table.Build(folder.Folder()), "");
  EXPECT_EQ(table.Store().Vacuum(), "");
  {
    // The lock is released when this scope ends, after which the setter below writes normally.
    auto quiet = table.Store().LockDatabase();
    EXPECT_TRUE(quiet.owns_lock());
  }
  table.Var(vtSiteName).SetsValue("After");
  EXPECT_EQ(StoredRows(folder.Path() / "System.db").at("SiteName"), "After");
}

}  // namespace
}  // namespace vl
