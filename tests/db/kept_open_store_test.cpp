/*
 * Checks TKeptOpenStore through small subclasses: a store opens its file once in a given folder,
 * creates it with the schema if missing, then calls the subclass's LoadRows with the open database
 * and whether it was just created. Write, Modify, Read and Vacuum use that kept handle and do
 * nothing while the store is not ready, which is the case after a version mismatch or a failed
 * load. A lock taken with LockDatabase holds off a vacuum until it is released, and error texts
 * are built from the file name and SQLite's code.
 */
#include "core/db/kept_open_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace vl {
namespace {

using testing::ReadFileBytes;
using testing::TempFolder;

// A small store of the System.db kind: Property -> Value rows kept in memory.
class TSettingsLikeStore : public TKeptOpenStore {
 public:
  // Only the file name varies between subclasses; the schema creates the Settings table in a new
  // file.
  explicit TSettingsLikeStore(std::string fileName = "System.db")
      : TKeptOpenStore(std::move(fileName),
                       {"CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT NOT NULL)"}) {}

  // Write binds the values to the statement's placeholders in order and returns an error text,
  // empty on success.
  std::string Save(const std::string& key, const std::string& value) {
    const std::string values[] = {key, value};
    return Write("REPLACE INTO Settings (Property, Value) VALUES(?, ?)", values);
  }
  // Binds NULL into the NOT NULL Value column, which gives the constraint failure the step-error
  // test needs.
  std::string SaveNull(const std::string& key) {
    const std::string values[] = {key};
    return Write("REPLACE INTO Settings (Property, Value) VALUES(?, NULL)", values);
  }

  // Left public so tests can see what LoadRows read, how often it ran and with which created flag.
  std::map<std::string, std::string> rows;
  int loads = 0;
  bool lastCreated = false;

 protected:
  // Called from Open once the file is ready; the call count shows that a refused version never
  // gets this far.
  void LoadRows(TDatabase& db, bool created) override {
    ++loads;
    lastCreated = created;
    TStatement st = db.Prepare("SELECT Property, Value FROM Settings");
    while (st.NextRow()) rows[st.ColumnText(0)] = st.ColumnText(1);
  }
};

class TLanguageLikeStore : public TSettingsLikeStore {
 public:
  TLanguageLikeStore() : TSettingsLikeStore("Language.db") {}

 protected:
  // Replaces the text a not-open store returns from Vacuum; the tests expect exactly this
  // spelling.
  std::string NotOpenText() const override { return "Langauge.db not open"; }
};

// Opens an existing file with its own handle to change the stored version behind the store's back.
void WriteVersion(const std::filesystem::path& path, const std::string& version) {
  TDatabase db(path, TDatabase::OpenMode::kExisting);
  const std::string values[] = {version};
  db.Run("UPDATE Meta SET Value = ? WHERE Name = 'Version'", values);
}

TEST(KeptOpenStoreTest, CreatesThenReadsItsRowsBack) {
  TempFolder dir;
  {
    TSettingsLikeStore store;
    EXPECT_FALSE(store.DBReady());
    EXPECT_EQ(store.Open(dir.Path()), "");
    EXPECT_TRUE(store.DBReady());
    EXPECT_TRUE(store.lastCreated);
    EXPECT_EQ(store.Save("AutoStart", "Yes"), "");
    // Quotes in keys and values are bound as parameters, so they come back unchanged.
    EXPECT_EQ(store.Save("Quote\"d", "it's"), "");
    EXPECT_EQ(store.Path(), dir / "System.db");
  }
  TSettingsLikeStore store;
  EXPECT_EQ(store.Open(dir.Path()), "");
  // The second open finds the file, so created is false and LoadRows reads the saved rows.
  EXPECT_FALSE(store.lastCreated);
  EXPECT_EQ(store.rows, (std::map<std::string, std::string>{{"AutoStart", "Yes"}, {"Quote\"d", "it's"}}));
}

TEST(KeptOpenStoreTest, WrongVersionReadsNothingAndIgnoresWrites) {
  TempFolder dir;
  {
    TSettingsLikeStore store;
    store.Open(dir.Path());
    store.Save("Kept", "1");
  }
  // The version is changed after creation, so the next open must refuse the file.
  WriteVersion(dir / "System.db", "6.00");
  const std::string before = ReadFileBytes(dir / "System.db");

  TSettingsLikeStore store;
  EXPECT_EQ(store.Open(dir.Path()), "Unexpected System.db version found: 6.00");
  EXPECT_FALSE(store.DBReady());
  EXPECT_EQ(store.loads, 0);
  EXPECT_TRUE(store.rows.empty());
  // A write to a store that is not ready is skipped and reports no error.
  EXPECT_EQ(store.Save("New", "2"), "");
  // Modify and Read return false when they did not run the callback.
  EXPECT_FALSE(store.Modify([](TDatabase& db) { db.Exec("DELETE FROM Settings"); }));
  EXPECT_FALSE(store.Read([](TDatabase&) {}));
  EXPECT_EQ(store.Vacuum(), "System.db not open");
  store.Close();
  // Closing the refused store leaves the file unchanged as well.
  EXPECT_EQ(ReadFileBytes(dir / "System.db"), before);
}

TEST(KeptOpenStoreTest, StepAndWriteErrorTexts) {
  TempFolder dir;
  TSettingsLikeStore store;
  store.Open(dir.Path());
  // Code 19 is SQLite's constraint error, here from the NOT NULL on Value.
  EXPECT_EQ(store.SaveNull("K"), "System.db step error, code 19");
  const std::string values[] = {"x"};
  // A bad statement gives the write-error prefix followed by SQLite's text; only the prefix is
  // checked.
  EXPECT_EQ(store.Write("INSERT INTO Nowhere VALUES(?)", values).rfind("System.db write error: ", 0), 0u);
}

TEST(KeptOpenStoreTest, VacuumTextsAndLock) {
  TempFolder dir;
  TLanguageLikeStore language;
  EXPECT_EQ(language.Vacuum(), "Langauge.db not open");
  EXPECT_EQ(language.Open(dir.Path()), "");
  EXPECT_EQ(language.Vacuum(), "");

  // A vacuum waits while someone holds the store's lock.
  auto held = language.LockDatabase();
  auto vacuum = std::async(std::launch::async, [&] { return language.Vacuum(); });
  // The vacuum waits on the held lock, so after 50 ms it still has not returned.
  EXPECT_EQ(vacuum.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  held.unlock();
  // Once the lock is released the vacuum finishes and succeeds.
  EXPECT_EQ(vacuum.get(), "");
}

TEST(KeptOpenStoreTest, FailedLoadLeavesStoreNotReady) {
  TempFolder dir;
  struct TFailingStore : TSettingsLikeStore {
    // A throwing LoadRows makes Open throw too.
    void LoadRows(TDatabase&, bool) override { throw std::runtime_error("bad row"); }
  } store;
  EXPECT_THROW(store.Open(dir.Path()), std::runtime_error);
  EXPECT_FALSE(store.DBReady());
  // After a failed load the store is not ready, so writes are ignored and Vacuum reports the file
  // as not open.
  EXPECT_EQ(store.Save("K", "V"), "");
  EXPECT_EQ(store.Vacuum(), "System.db not open");
}

}  // namespace
}  // namespace vl
