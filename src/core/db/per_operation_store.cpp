/*
 * Keeps only a path and a version flag between calls, opens a fresh connection for every save,
 * rewrite and vacuum, and holds one plain mutex across each call. Open sets the flag only after
 * the file was created or found with the right version and LoadRows has read it, and Execute and
 * RewriteTable refuse the file until then. TDefinitionStore puts one Games table on top, passing
 * each stored row to LoadGame and logging each deletion in its category.
 */
#include "core/db/per_operation_store.h"

#include <stdexcept>

namespace vl {

TPerOperationStore::TPerOperationStore(std::string fileName, std::vector<std::string> createStatements,
                                       TLogData& log)
    : fileName_(std::move(fileName)), createStatements_(std::move(createStatements)), log_(log) {}

TPerOperationStore::~TPerOperationStore() = default;

void TPerOperationStore::LoadRows(TDatabase&, bool) {}

std::string TPerOperationStore::Open(const std::filesystem::path& dataFolder) {
  std::lock_guard lock(lock_);
  // Reset first so that a failed or wrong-version open leaves saves refused, even after an earlier
  // good open.
  versionOk_ = false;
  path_ = dataFolder / fileName_;
  TDatabase db;
  TDbOpenResult result;
  std::error_code ec;
  // The error-code form of exists does not throw; a failed check returns false, so the create
  // branch is taken.
  if (!std::filesystem::exists(path_, ec)) {
    try {
      result = OpenOrCreateDatabase(db, path_, fileName_, createStatements_);
    } catch (const std::exception&) {
      return "Error creating database file: " + path_.string();
    }
  } else {
    result = OpenOrCreateDatabase(db, path_, fileName_, createStatements_);
  }
  if (!result.ready) return result.message;
  // Runs with lock_ held, so an override, or a LoadGame it calls, that uses Execute, RewriteTable
  // or any other locking member of this store deadlocks on the non-recursive mutex.
  LoadRows(db, result.created);
  versionOk_ = true;
  return {};
}

bool TPerOperationStore::VersionOk() const {
  std::lock_guard lock(lock_);
  return versionOk_;
}

std::filesystem::path TPerOperationStore::Path() const {
  std::lock_guard lock(lock_);
  return path_;
}

bool TPerOperationStore::Execute(std::string_view sql, std::span<const std::string> values) {
  std::lock_guard lock(lock_);
  if (!versionOk_) return false;
  try {
    // A file removed since start-up is not made again, empty and unversioned.
    TDatabase db(path_, TDatabase::OpenMode::kExisting);
    TStatement st = db.Prepare(sql);
    st.BindTexts(values);
    // A step that yields a row instead of finishing gives false, just like a failure.
    return st.Step() == kSqliteDone;
  } catch (const std::exception&) {
    return false;
  }
}

std::string TPerOperationStore::RewriteTable(std::string_view deleteSql, std::string_view insertSql,
                                             const std::vector<std::vector<std::string>>& rows) {
  std::lock_guard lock(lock_);
  const std::string failure = "Error updating " + fileName_;
  if (!versionOk_) return failure;
  try {
    // With an empty rows list the delete still runs, so the committed table is left empty.
    TDatabase db(path_, TDatabase::OpenMode::kExisting);
    // The delete belongs to the same transaction: a failed insert must not
    // leave the table empty.
    TTransaction tx(db);
    db.Exec(deleteSql);
    TStatement insert = db.Prepare(insertSql);
    for (const auto& row : rows) {
      // Reset and ClearBindings run before every row so that a row with fewer values does not
      // inherit the previous row's bindings.
      insert.Reset();
      insert.ClearBindings();
      insert.BindTexts(row);
      insert.Run();
    }
    tx.Commit();
    return {};
  } catch (const std::exception&) {
    return failure;
  }
}

std::string TPerOperationStore::Vacuum() {
  std::lock_guard lock(lock_);
  try {
    // An empty path means Open has not run; the thrown text ends up in the usual vacuum error
    // text.
    if (path_.empty()) throw std::runtime_error("file not opened");
    TDatabase db(path_, TDatabase::OpenMode::kExisting);
    return VacuumDatabase(db, fileName_);
  } catch (const std::exception& e) {
    return VacuumErrorText(fileName_, e.what());
  }
}

std::unique_lock<std::mutex> TPerOperationStore::LockDatabase() { return std::unique_lock(lock_); }

// ---- TDefinitionStore ----

const std::vector<std::string>& TDefinitionStore::Tables() {
  // Built once on the first call and shared by every definition store.
  static const std::vector<std::string> kTables = {"CREATE TABLE Games (GameID TEXT PRIMARY KEY, Settings TEXT)"};
  return kTables;
}

TDefinitionStore::TDefinitionStore(std::string fileName, std::string category, TLogData& log)
    : TPerOperationStore(std::move(fileName), Tables(), log), category_(std::move(category)) {}

std::string DefinitionSaveRefusal(TDefinitionSave result, std::string_view nameTaken, const TPerOperationStore& store) {
  switch (result) {
    case TDefinitionSave::dsSaved:
      return {};
    case TDefinitionSave::dsNameTaken:
      return std::string(nameTaken);
    case TDefinitionSave::dsNotWritten:
      break;
  }
  // dsNotWritten ends here, and so does any value outside the three named ones.
  return "Error updating " + store.FileName();
}

bool TDefinitionStore::SaveGame(const std::string& gameId, const std::string& settings) {
  const std::string values[] = {gameId, settings};
  return Execute("REPLACE INTO Games (GameID, Settings) VALUES (?, ?)", values);
}

bool TDefinitionStore::DeleteGame(const std::string& gameId, const std::string& deletedBy) {
  const std::string values[] = {gameId};
  // A DELETE of an ID with no row still finishes with done, so it is reported and logged as a
  // deletion.
  if (!Execute("DELETE FROM Games WHERE GameID = ?", values)) return false;
  Log().AddEvent(category_, gameId + " deleted (" + deletedBy + ")");
  return true;
}

void TDefinitionStore::LoadGame(const std::string&, const std::string&) {}

void TDefinitionStore::LoadRows(TDatabase& db, bool) {
  // An empty table means LoadGame is never called.
  TStatement st = db.Prepare("SELECT GameID, Settings FROM Games");
  while (st.NextRow()) LoadGame(st.ColumnText(0), st.ColumnText(1));
}

}  // namespace vl
