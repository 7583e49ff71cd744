/*
 * Keeps one SQLite connection open between Open and Close and guards it with a shared mutex:
 * DBReady, Path and Read take it shared, while Open, Close, Vacuum, Write, Modify and LockDatabase
 * take it exclusively. Open is the only place ready_ becomes true, and only after the derived
 * LoadRows has run, so the other calls act on the connection only once rows are loaded.
 */
#include "core/db/kept_open_store.h"

namespace vl {

TKeptOpenStore::TKeptOpenStore(std::string fileName, std::vector<std::string> createStatements)
    : fileName_(std::move(fileName)), createStatements_(std::move(createStatements)) {}

TKeptOpenStore::~TKeptOpenStore() = default;

void TKeptOpenStore::LoadRows(TDatabase&, bool) {}

std::string TKeptOpenStore::Open(const std::filesystem::path& dataFolder) {
  std::unique_lock lock(lock_);
  // Cleared before the old connection closes, so a reopen that throws or returns a version message
  // leaves every write refused.
  ready_ = false;
  db_.Close();
  path_ = dataFolder / fileName_;
  try {
    TDbOpenResult result = OpenOrCreateDatabase(db_, path_, fileName_, createStatements_);
    if (!result.ready) return result.message;
    LoadRows(db_, result.created);
    ready_ = true;
    return {};
  } catch (...) {
    // A throw from opening or from LoadRows closes the connection and passes on; ready_ is still
    // false from above.
    db_.Close();
    throw;
  }
}

void TKeptOpenStore::Close() {
  std::unique_lock lock(lock_);
  ready_ = false;
  db_.Close();
}

bool TKeptOpenStore::DBReady() const {
  std::shared_lock lock(lock_);
  return ready_;
}

std::filesystem::path TKeptOpenStore::Path() const {
  std::shared_lock lock(lock_);
  return path_;
}

std::unique_lock<std::shared_mutex> TKeptOpenStore::LockDatabase() {
  return std::unique_lock(lock_);
}

std::string TKeptOpenStore::Vacuum() {
  std::unique_lock lock(lock_);
  if (!ready_) return NotOpenText();
  try {
    return VacuumDatabase(db_, fileName_);
  } catch (const std::exception& e) {
    return VacuumErrorText(fileName_, e.what());
  }
}

std::string TKeptOpenStore::Write(std::string_view sql, std::span<const std::string> values) {
  std::unique_lock lock(lock_);
  if (!ready_) return {};
  try {
    TStatement st = db_.Prepare(sql);
    st.BindTexts(values);
    int rc = st.Step();
    // Only these two codes count as success, so a statement whose step yields a row is reported as
    // a step error.
    if (rc != kSqliteOk && rc != kSqliteDone) {
      return fileName_ + " step error, code " + std::to_string(rc);
    }
    return {};
  } catch (const std::exception& e) {
    return fileName_ + " write error: " + e.what();
  }
}

bool TKeptOpenStore::Read(const std::function<void(TDatabase&)>& fn) {
  std::shared_lock lock(lock_);
  if (!ready_) return false;
  fn(db_);
  return true;
}

bool TKeptOpenStore::Modify(const std::function<void(TDatabase&)>& fn) {
  std::unique_lock lock(lock_);
  if (!ready_) return false;
  fn(db_);
  return true;
}

}  // namespace vl
