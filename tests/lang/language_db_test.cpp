/*
 * Tests TLanguageDB and StartLanguages, which open or create Language.db in a folder and load it
 * into a TLangList, with one row per key holding the texts for languages 1 to 5. A first start
 * writes Meta version 7.00 and empty rows. Later starts load the stored texts, add rows for new
 * keys and keep rows for unknown keys. A file with another or no version is left byte for byte
 * untouched, and every later write is refused with TLanguageDBError. The helpers read the table
 * directly, bypassing TLanguageDB, and build files by hand with a chosen version and table
 * definition.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/db/sqlite.h"
#include "core/logs/log_data.h"
#include "temp_folder.h"
#include "lang/lang_list.h"
#include "lang/lang_start.h"
#include "lang/language_db.h"

namespace vl {
namespace {

using Row = std::vector<std::string>;  // Lang1..Lang5

std::map<std::string, Row> ReadRows(const std::filesystem::path& file) {
  TDatabase db(file, TDatabase::OpenMode::kExisting);
  std::map<std::string, Row> rows;
  TStatement st = db.Prepare("SELECT Property, Lang1, Lang2, Lang3, Lang4, Lang5 FROM Language");
  while (st.NextRow()) {
    Row row;
    // Row index 0 is Lang1, so rows.at(key)[3] is the Lang4 text.
    for (int i = 1; i <= 5; ++i) row.push_back(st.ColumnText(i));
    rows[st.ColumnText(0)] = row;
  }
  return rows;
}

// A Language.db made by hand: the given Meta version ("" for none) and table.
void MakeFile(const std::filesystem::path& file, const std::string& version,
              const std::string& createTable, const std::map<std::string, Row>& rows) {
  // Opened with the default mode, which creates the file here, unlike the kExisting opens used
  // when reading.
  TDatabase db(file);
  db.Exec("CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT)");
  // An empty version leaves Meta without a Version row, which StartLanguages reports as an unknown
  // format.
  if (!version.empty()) {
    const std::string meta[] = {"Version", version};
    db.Run("INSERT INTO Meta (Name, Value) VALUES(?, ?)", meta);
  }
  db.Exec(createTable);
  for (const auto& [key, row] : rows) {
    std::vector<std::string> values{key};
    values.insert(values.end(), row.begin(), row.end());
    // Each row is the key followed by its five texts, matching the six columns of the table.
    db.Run("INSERT INTO Language VALUES(?, ?, ?, ?, ?, ?)", values);
  }
}

bool HasError(const std::string& text) {
  for (const std::string& line : LogData().ErrorLines()) {
    // Error lines end with "|" and the message, so the suffix match checks the whole message text.
    if (line.ends_with("|" + text)) return true;
  }
  return false;
}

const std::string kTable =
    "CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, "
    "Lang4 TEXT, Lang5 TEXT)";

class LanguageDBTest : public ::testing::Test {
 protected:
  std::filesystem::path File() const { return folder.Path() / "Language.db"; }
  testing::TempFolder folder;
};

TEST_F(LanguageDBTest, FirstStartWritesAnEmptyRowForEveryKey) {
  TLangList list;
  TLanguageDB db;
  // An empty string from StartLanguages means the start succeeded.
  EXPECT_EQ(StartLanguages(list, db, folder.Path()), "");
  EXPECT_TRUE(db.Ready());
  db.Close();

  TDatabase check(File(), TDatabase::OpenMode::kExisting);
  TStatement meta = check.Prepare("SELECT Value FROM Meta WHERE Name = 'Version'");
  ASSERT_TRUE(meta.NextRow());
  EXPECT_EQ(meta.ColumnText(0), "7.00");

  const auto rows = ReadRows(File());
  EXPECT_EQ(rows.size(), kLangKeyCount);
  for (const TLangVar* var : list.Strings()) {
    auto it = rows.find(var->GetKey());
    ASSERT_NE(it, rows.end()) << var->GetKey();
    // Row(5, "") is five empty strings: a first start stores no translations, only a row for each
    // key.
    EXPECT_EQ(it->second, Row(5, "")) << var->GetKey();
  }
  EXPECT_EQ(rows.count(""), 0u);  // headings have no row
}

TEST_F(LanguageDBTest, TranslationsSurviveARestart) {
  {
    TLangList list;
    TLanguageDB db;
    ASSERT_EQ(StartLanguages(list, db, folder.Path()), "");
    const TLangEdit edits[] = {
        {&list[LangKey::DialogOK], 2, "D'accord"},
        {&list[LangKey::DialogOK], 3, "%blank%"},
        {&list[LangKey::DealerWins], 1, "%1% gana %2% (%3%)"},
    };
    // The list goes out of scope at the end of the block, so the second start below must reload
    // these texts from the file.
    db.ApplyEdits(edits);
    EXPECT_EQ(list[LangKey::DialogOK].Value(2), "D'accord");
  }
  TLangList list;
  TLanguageDB db;
  ASSERT_EQ(StartLanguages(list, db, folder.Path()), "");
  EXPECT_EQ(list[LangKey::DialogOK].Value(2), "D'accord");
  // Slot 3 stores %blank%, which Value reads as empty while the exact read returns the marker.
  // Unset slot 1 falls back to English.
  EXPECT_EQ(list[LangKey::DialogOK].Value(3), "");
  EXPECT_EQ(list[LangKey::DialogOK].Value(3, true), "%blank%");
  EXPECT_EQ(list[LangKey::DialogOK].Value(1), "OK");
  EXPECT_EQ(list[LangKey::DialogOK].Value(0), "OK");
  EXPECT_EQ(list[LangKey::DealerWins].Value(1), "%1% gana %2% (%3%)");
  EXPECT_EQ(ReadRows(File()).at("DialogOK"), (Row{"", "D'accord", "%blank%", "", ""}));
}

TEST_F(LanguageDBTest, NewKeysGetEmptyRowsAndOldRowsStay) {
  // RetiredKey has no catalogue entry; its row must survive the start and count in KeyList.
  MakeFile(File(), "7.00", kTable,
           {{"DialogOK", {"Si", "", "", "", ""}}, {"RetiredKey", {"old", "", "", "", ""}}});
  TLangList list;
  TLanguageDB db;
  ASSERT_EQ(StartLanguages(list, db, folder.Path()), "");
  EXPECT_EQ(list[LangKey::DialogOK].Value(1), "Si");
  EXPECT_EQ(list[LangKey::DialogCancel].Value(1), "Cancel");

  const auto keys = db.KeyList();
  EXPECT_EQ(keys.size(), kLangKeyCount + 1);
  db.Close();
  const auto rows = ReadRows(File());
  EXPECT_EQ(rows.size(), kLangKeyCount + 1);
  EXPECT_EQ(rows.at("DialogOK"), (Row{"Si", "", "", "", ""}));
  EXPECT_EQ(rows.at("RetiredKey"), (Row{"old", "", "", "", ""}));
  EXPECT_EQ(rows.at("DialogCancel"), Row(5, ""));
}

TEST_F(LanguageDBTest, OtherVersionIsLeftUntouchedAndRefusesEdits) {
  struct Case {
    std::string version;
    std::string message;
  };
  const Case cases[] = {
      {"6.00", "Unexpected Language.db version found: 6.00"},
      {"", "Unknown Language.db format found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    std::filesystem::remove(File());
    MakeFile(File(), c.version, kTable, {{"DialogOK", {"Si", "Ja", "", "", ""}}});
    // Byte snapshot of the file, compared after Close to prove that a refused file is never
    // written.
    const std::string before = testing::ReadFileBytes(File());

    TLangList list;
    TLanguageDB db;
    EXPECT_EQ(StartLanguages(list, db, folder.Path()), c.message);
    EXPECT_FALSE(db.Ready());
    for (const TLangVar* var : list.Strings()) {
      // Nothing is loaded from a refused file: every translation slot stays empty.
      for (int n = 1; n <= 5; ++n) ASSERT_EQ(var->Value(n, true), "") << var->GetKey();
    }
    EXPECT_EQ(list[LangKey::DialogOK].Value(1), "OK");

    // Edits are refused whole, in memory too, instead of vanishing silently.
    const TLangEdit edit[] = {{&list[LangKey::DialogOK], 1, "Vale"}};
    try {
      db.ApplyEdits(edit);
      ADD_FAILURE() << "edit accepted";
    } catch (const TLanguageDBError& e) {
      EXPECT_EQ(std::string(e.what()), TLanguageDB::kNotReadyText);
    }
    EXPECT_EQ(list[LangKey::DialogOK].Value(1, true), "");
    // Writing memory directly still works, but every way of saving it throws.
    list[LangKey::DialogOK].SetValue(1, "Vale");
    EXPECT_THROW(db.SaveSettings(list[LangKey::DialogOK]), TLanguageDBError);
    const TLangVar* all[] = {&list[LangKey::DialogOK]};
    EXPECT_THROW(db.SaveSettingsList(all), TLanguageDBError);
    // Vacuum reports the not-ready state through its returned text instead of throwing.
    EXPECT_EQ(db.Vacuum(), "Langauge.db not open");

    db.Close();
    EXPECT_EQ(testing::ReadFileBytes(File()), before);
  }
}

TEST_F(LanguageDBTest, AFailedWriteChangesNothing) {
  // A table that rejects one value stands in for a write that fails halfway.
  MakeFile(File(), "7.00",
           "CREATE TABLE Language (Property TEXT PRIMARY KEY, Lang1 TEXT CHECK (Lang1 <> 'bad'), "
           "Lang2 TEXT, Lang3 TEXT, Lang4 TEXT, Lang5 TEXT)",
           {});
  TLangList list;
  TLanguageDB db;
  ASSERT_EQ(StartLanguages(list, db, folder.Path()), "");

  const TLangEdit edits[] = {
      {&list[LangKey::DialogOK], 1, "good"},
      {&list[LangKey::DialogCancel], 1, "bad"},
  };
  try {
    db.ApplyEdits(edits);
    ADD_FAILURE() << "edit accepted";
  } catch (const TLanguageDBError& e) {
    // Code 19 is SQLite's constraint-violation result.
    EXPECT_EQ(std::string(e.what()), "Language.db write error, code 19");
  }
  // Neither edit reaches memory or the file: the successful first write is undone together with
  // the failed second.
  EXPECT_EQ(list[LangKey::DialogOK].Value(1, true), "");
  EXPECT_EQ(list[LangKey::DialogCancel].Value(1, true), "");
  EXPECT_EQ(ReadRows(File()).at("DialogOK"), Row(5, ""));

  list[LangKey::DialogCancel].SetValue(1, "bad");
  try {
    // SaveSettings writes a value already in memory, so only the file write fails, reported as a
    // step error and also written to the error log.
    db.SaveSettings(list[LangKey::DialogCancel]);
    ADD_FAILURE() << "save accepted";
  } catch (const TLanguageDBError& e) {
    EXPECT_EQ(std::string(e.what()), "Language.db step error, code 19");
  }
  EXPECT_TRUE(HasError("Language.db step error, code 19"));
}

TEST_F(LanguageDBTest, FirstStartRowsAreWrittenTogether) {
  // One rejected key keeps every other new row out too: a single transaction.
  MakeFile(File(), "7.00",
           "CREATE TABLE Language (Property TEXT PRIMARY KEY CHECK (Property <> 'DialogCancel'), "
           "Lang1 TEXT, Lang2 TEXT, Lang3 TEXT, Lang4 TEXT, Lang5 TEXT)",
           {});
  TLangList list;
  TLanguageDB db;
  // The start still succeeds and the database is ready; the rejected row is only logged, and no
  // new row is kept.
  EXPECT_EQ(StartLanguages(list, db, folder.Path()), "");
  EXPECT_TRUE(HasError("Language.db write error, code 19"));
  EXPECT_TRUE(db.Ready());
  EXPECT_TRUE(db.KeyList().empty());
  EXPECT_EQ(list[LangKey::DialogOK].Value(1), "OK");
  db.Close();
  EXPECT_TRUE(ReadRows(File()).empty());
}

TEST_F(LanguageDBTest, SaveAndVacuumWhenReady) {
  TLangList list;
  TLanguageDB db;
  ASSERT_EQ(StartLanguages(list, db, folder.Path()), "");
  list[LangKey::HandPair].SetValue(4, "une Paire");
  list[LangKey::HandFlush].SetValue(5, "ein Flush");
  db.SaveSettings(list[LangKey::HandPair]);
  // Headings have no row; SaveSettings and SaveSettingsList skip them without failing.
  db.SaveSettings(*list.Entries().front());  // a heading: nothing to store
  const TLangVar* both[] = {&list[LangKey::HandFlush], list.Entries().front().get()};
  db.SaveSettingsList(both);
  EXPECT_EQ(db.Vacuum(), "");
  db.Close();
  const auto rows = ReadRows(File());
  EXPECT_EQ(rows.at("HandPair")[3], "une Paire");
  EXPECT_EQ(rows.at("HandFlush")[4], "ein Flush");
  EXPECT_EQ(rows.count(""), 0u);
}

TEST_F(LanguageDBTest, UnopenableFileRaises) {
  TLangList list;
  TLanguageDB db;
  // The folder doesn't exist, so the file can't be opened. StartLanguages throws, the database
  // stays not ready and the list keeps its English defaults.
  EXPECT_THROW(StartLanguages(list, db, folder.Path() / "missing" / "folder"), std::exception);
  EXPECT_FALSE(db.Ready());
  EXPECT_EQ(list[LangKey::DialogOK].Value(1), "OK");
}

}  // namespace
}  // namespace vl
